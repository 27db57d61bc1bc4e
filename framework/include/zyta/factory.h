// Factories: how a plug-in library tells the framework which classes it can
// build by name.
//
// Every plug-in library exports one C entry point, GetFactory, returning its
// static PluginFactory. A PluginFactory holds a null-terminated list of
// library factories (classes in namespace FACTORY deriving from
// LibraryFactory), asked in list order; each library factory keeps one static
// null-terminated name table per create operation and compares names exactly.
//
// An object created by name belongs to the caller and is destroyed through
// its virtual destructor before the framework that loaded the library is
// deleted. Factory objects are static and never deleted.
#pragma once

#include "zyta/types.h"

namespace ZYTA {

class Factory {
 public:
  virtual EObject* CreateElement(const char* name) = 0;
  virtual QObject* CreateQObject(const char* name) = 0;
  // The caller knows the class from the name.
  virtual void* CreateObject(const char* name) = 0;
  virtual int Initialize(FRAMEWORK* framework) = 0;

 protected:
  ~Factory() = default;
};

// Base of every library factory: serves nothing, Initialize answers 1.
class LibraryFactory : public Factory {
 public:
  EObject* CreateElement(const char* name) override;
  QObject* CreateQObject(const char* name) override;
  void* CreateObject(const char* name) override;
  int Initialize(FRAMEWORK* framework) override;

 protected:
  ~LibraryFactory() = default;
};

// The factory a plug-in library hands out: asks its library factories in
// list order, the first non-null answer wins. Initialize calls Initialize of
// every library factory (results ignored) and answers 1; a plug-in may
// override it to put entries into the framework property list.
class PluginFactory : public Factory {
 public:
  constexpr explicit PluginFactory(Factory** factories) : m_ppFactories(factories) {}
  EObject* CreateElement(const char* name) override;
  QObject* CreateQObject(const char* name) override;
  void* CreateObject(const char* name) override;
  int Initialize(FRAMEWORK* framework) override;

  Factory** GetFactories() const { return m_ppFactories; }

 protected:
  ~PluginFactory() = default;
  Factory** m_ppFactories;  // null-terminated, not owned
};

// Index of `name` in a null-terminated name table, or -1. Exact,
// case-sensitive comparison; a null name or table gives -1.
int FindFactoryName(const char* const* names, const char* name);

}  // namespace ZYTA

// The entry point of every plug-in library.
extern "C" {
typedef ZYTA::PluginFactory* (*GetFactoryFunction)(void);
ZYTA::PluginFactory* GetFactory(void) __attribute__((visibility("default")));
}
