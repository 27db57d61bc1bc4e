// The command-generator plug-in as the framework sees it: loaded by dlopen
// under its "hpep" name, one factory, the "HPEP" class names, the objects it
// serves by exact name, and one unmangled export.
#include <gtest/gtest.h>
#include <diz/printercommand.h>
#include <diz/printmodeinfo.h>
#include <diz/pssbase.h>
#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <cvntest/dynamicsymbols.h>
#include <dlfcn.h>

#include <set>
#include <string>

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

  std::string Hpep(ZYTA::FRAMEWORK& framework, const char* key) {
    char value[64];
    if (!framework.m_Properties.GetProperty(key, value, sizeof value, "", "HPEP")) return "<missing>";
    return value;
  }

  void* m_pHandle = nullptr;
  ZYTA::PluginFactory* m_pFactory = nullptr;
};

TEST_F(HpepPlugin, InitializeRegistersTheClassNames) {
  ZYTA::FRAMEWORK framework;
  framework.m_Properties.SetProperty("PCG", "KarstPrinterCommand", "HPEP");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(m_pFactory->Initialize(&framework), 1);
    EXPECT_EQ(Hpep(framework, "PSS"), "SordavelPSS");
    EXPECT_EQ(Hpep(framework, "PMI"), "SordavelPMI");
    EXPECT_EQ(Hpep(framework, "PCG"), "MarrowenPrinterCommand");
  }
}

TEST_F(HpepPlugin, ServesItsNamesExactly) {
  ZYTA::FRAMEWORK framework;
  m_pFactory->Initialize(&framework);

  void* command = m_pFactory->CreateObject("MarrowenPrinterCommand");
  ASSERT_NE(command, nullptr);
  delete static_cast<PrinterCommand*>(command);
  void* sink = m_pFactory->CreateObject("SendCommand");
  ASSERT_NE(sink, nullptr);
  delete static_cast<SendCommand*>(sink);
  void* pmi = m_pFactory->CreateObject("SordavelPMI");
  ASSERT_NE(pmi, nullptr);
  PrintModeInfo::PrinterInfo info{};
  static_cast<PrintModeInfo*>(pmi)->GetPrinterInfo(&info);
  delete static_cast<PrintModeInfo*>(pmi);
  void* pss = m_pFactory->CreateObject("PSS");
  ASSERT_NE(pss, nullptr);
  delete static_cast<PSSBase*>(pss);
  ZYTA::EObject* element = m_pFactory->CreateElement("EPrintCommandGenerator");
  ASSERT_NE(element, nullptr);
  delete element;

  const char* objectMisses[] = {"marrowenPrinterCommand", "SordavelPMI ", "PSSx", "sendcommand",
                                "EPrintCommandGenerator", "SordavelPSS", "KarstPrinterCommand", ""};
  for (const char* name : objectMisses) EXPECT_EQ(m_pFactory->CreateObject(name), nullptr) << name;
  EXPECT_EQ(m_pFactory->CreateObject(nullptr), nullptr);
  const char* elementMisses[] = {"MarrowenPrinterCommand", "EPrintCommandGenerator ", "eprintcommandgenerator",
                                 "PSS"};
  for (const char* name : elementMisses) EXPECT_EQ(m_pFactory->CreateElement(name), nullptr) << name;
  const char* qobjects[] = {"SordavelPMI", "EPrintCommandGenerator", "MarrowenPrinterCommand", "QEOF"};
  for (const char* name : qobjects) EXPECT_EQ(m_pFactory->CreateQObject(name), nullptr) << name;
}

TEST(HpepPluginSymbols, GetFactoryIsTheOnlyUnmangledFunction) {
  std::set<std::string> functions, data;
  ASSERT_TRUE(cvntest::DynamicSymbols(CVN_HPEP_PLUGIN, functions, data));
  EXPECT_EQ(functions, std::set<std::string>{"GetFactory"});
}

}  // namespace
