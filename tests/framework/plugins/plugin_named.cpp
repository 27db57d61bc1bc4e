// A test plug-in; built twice, as "A" and "B", serving the same names.
#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>
#include <zyta/qobject.h>

#include "qprobe.h"
#include "testthing.h"

#ifndef PLUGIN_NAME
#error PLUGIN_NAME must be defined
#endif

namespace {

class NamedThing : public TestThing {
 public:
  const char* Who() const override { return PLUGIN_NAME; }
};

class TestElement : public ZYTA::EObject {
 public:
  TestElement() {
    m_Properties.SetProperty("EObjectType", "TestElement", "Standard");
    // Origin tells the two builds apart, since both serve the element under the same name.
    m_Properties.SetProperty("Origin", PLUGIN_NAME, "Standard");
  }
  int Initialize() override { return AddSinkPad(new ZYTA::SINKPAD(this, 0)); }
  int DataArrived(ZYTA::QObject*, unsigned short) override { return 1; }
};

class TestFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override {
    static const char* const names[] = {"TestElement", "ESink", nullptr};
    // Either listed name yields a TestElement: the test is >= 0 because ESink sits at index 1.
    return ZYTA::FindFactoryName(names, name) >= 0 ? new TestElement() : nullptr;
  }
  ZYTA::QObject* CreateQObject(const char* name) override {
    static const char* const names[] = {"QProbe", nullptr};
    return ZYTA::FindFactoryName(names, name) == 0 ? new QProbe() : nullptr;
  }
  void* CreateObject(const char* name) override {
    static const char* const names[] = {"Thing", nullptr};
    // The cast to TestThing* comes before the conversion to void*, so a caller that casts back to
    // TestThing* gets the right base pointer.
    return ZYTA::FindFactoryName(names, name) == 0 ? static_cast<TestThing*>(new NamedThing()) : nullptr;
  }
  // Adjacent literals join, so build "A" posts the key "LoadedByA" and the two builds leave
  // separate entries.
  int Initialize(ZYTA::FRAMEWORK* framework) override {
    // Plug-ins may post entries on the framework's bulletin board.
    framework->m_Properties.SetProperty("LoadedBy" PLUGIN_NAME, "yes", "Standard");
    return 1;
  }
};

TestFactory cTest;
// The null entry ends the list. cTest stands above it, and factoryObject below, so that within
// this file they are constructed in that order.
ZYTA::Factory* factoryList[] = {&cTest, nullptr};

class TestPluginFactory : public ZYTA::PluginFactory {
 public:
  TestPluginFactory() : ZYTA::PluginFactory(factoryList) {}
};

TestPluginFactory factoryObject;

}  // namespace

// Returns the address of a static object, which the library keeps: callers must not delete it, nor
// use it after unloading.
extern "C" ZYTA::PluginFactory* GetFactory(void) { return &factoryObject; }
