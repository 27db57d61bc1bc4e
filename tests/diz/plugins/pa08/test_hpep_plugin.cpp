// The pa08 command-generator plug-in as the framework and the engine core see
// it: loaded by dlopen under its "hpep" name, one factory that registers
// nothing, the objects it serves by exact name, one unmangled export, and a
// document start of the core that loads it.
#include <cvntest/dynamicsymbols.h>
#include <diz/dizenums.h>
#include <diz/printercommand.h>
#include <diz/printmodeinfo.h>
#include <diz/pssbase.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <set>
#include <string>

#include "enginefixture.h"

namespace {

class HpepPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pHandle = dlopen(CVN_HPEP_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pHandle, nullptr) << dlerror();
    auto get = reinterpret_cast<GetFactoryFunction>(dlsym(m_pHandle, "GetFactory"));
    ASSERT_NE(get, nullptr);
    m_pFactory = get();
    ASSERT_NE(m_pFactory, nullptr);
    EXPECT_EQ(get(), m_pFactory);  // the same factory on every call
  }
  void TearDown() override {
    if (m_pHandle) dlclose(m_pHandle);
  }

  void* m_pHandle = nullptr;
  ZYTA::PluginFactory* m_pFactory = nullptr;
};

TEST_F(HpepPlugin, InitializeRegistersNothing) {
  ZYTA::FRAMEWORK framework;
  const unsigned short before = framework.m_Properties.GetNumberOfProperties();
  EXPECT_EQ(m_pFactory->Initialize(&framework), 1);
  EXPECT_EQ(before, framework.m_Properties.GetNumberOfProperties());
  char value[64];
  for (const char* key : {"PSS", "PMI", "PCG"})
    EXPECT_EQ(0, framework.m_Properties.GetProperty(key, value, sizeof value, "", "HPEP")) << key;
}

TEST_F(HpepPlugin, ServesItsNamesExactly) {
  ZYTA::FRAMEWORK framework;
  m_pFactory->Initialize(&framework);

  // The swath setup, as PSSBase*: the Tessik one.
  void* object = m_pFactory->CreateObject("PSS");
  ASSERT_NE(object, nullptr);
  PSSBase* pss = static_cast<PSSBase*>(object);
  tagPrinterFamily family = PF_NOT_SET;
  EXPECT_EQ(0u, pss->GetPrinterFamily(&family));
  EXPECT_EQ(5u, family);
  EXPECT_EQ(0u, pss->ValidatePrinterID(255));
  EXPECT_EQ(49u, pss->ValidatePrinterID(267));
  char name[PSSBase::kNameSize];
  EXPECT_EQ(0u, pss->GetPrintModeInfoClassName(name, sizeof name));
  EXPECT_STREQ("TessikPMI", name);
  delete pss;

  // The command generator's names come from its own factory, first in the list.
  ZYTA::EObject* element = m_pFactory->CreateElement("EPrintCommandGenerator");
  ASSERT_NE(element, nullptr);
  delete element;
  void* command = m_pFactory->CreateObject("MarrowenPrinterCommand");
  ASSERT_NE(command, nullptr);
  delete static_cast<PrinterCommand*>(command);
  void* sink = m_pFactory->CreateObject("SendCommand");
  ASSERT_NE(sink, nullptr);
  delete static_cast<SendCommand*>(sink);

  // The print modes, as PrintModeInfo*.
  void* modes = m_pFactory->CreateObject("TessikPMI");
  ASSERT_NE(modes, nullptr);
  delete static_cast<PrintModeInfo*>(modes);

  const char* objectMisses[] = {"pss", "PSS ", "PSSx", "SordavelPSS", "TessikPSS", "tessikpmi", "SordavelPMI", "EPrintCommandGenerator", ""};
  for (const char* miss : objectMisses) EXPECT_EQ(m_pFactory->CreateObject(miss), nullptr) << miss;
  EXPECT_EQ(m_pFactory->CreateObject(nullptr), nullptr);
  for (const char* miss : {"PSS", "eprintcommandgenerator", "EPrintCommandGenerator "})
    EXPECT_EQ(m_pFactory->CreateElement(miss), nullptr) << miss;
  for (const char* miss : {"PSS", "TessikPMI", "EPrintCommandGenerator"})
    EXPECT_EQ(m_pFactory->CreateQObject(miss), nullptr) << miss;
}

TEST(HpepPluginSymbols, GetFactoryIsTheOnlyUnmangledFunction) {
  std::set<std::string> functions, data;
  ASSERT_TRUE(cvntest::DynamicSymbols(CVN_HPEP_PLUGIN, functions, data));
  EXPECT_EQ(functions, std::set<std::string>{"GetFactory"});
  EXPECT_TRUE(data.empty());
}

// The core starts a document only for the printers the plug-in serves; the
// refusal's status, beyond the named statuses, comes back as it is.
TEST(HpepPluginEngine, DocumentStartAsksThePlugin) {
  EngineHarness engine("pa08", "libcvnpa08hpeh.so", "libcvnpa08hpep.so");
  engine.Start();
  ASSERT_EQ(0u, engine.Initialize());
  EXPECT_EQ(49u, engine.StartDoc(267));
  EXPECT_EQ(static_cast<uint32_t>(DIZ_STATE_INITIALIZED), engine.State());
  EXPECT_EQ(0u, engine.StartDoc(255));
  EXPECT_EQ(static_cast<uint32_t>(DIZ_STATE_DOC_STARTED), engine.State());
  EXPECT_EQ(0u, engine.api().DIZEndDoc(engine.h, 0));
}

}  // namespace
