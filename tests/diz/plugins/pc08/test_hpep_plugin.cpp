// The command-generator plug-ins as the framework sees them: loaded by dlopen
// under their "hpep" names, one factory, the class names they register in
// section "HPEP", the objects they serve by exact name, and one unmangled
// export. One row per plug-in; each test binary loads the plug-in of its
// build (CVN_HPEP_PLUGIN) and checks the row of CVN_HPEP_FAMILY.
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

#include <cstring>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

namespace {

struct HpepRow {
  const char* family;
  // Section "HPEP" after Initialize on a framework whose "PCG" was
  // "KarstPrinterCommand": "PSS", "PMI", "PCG" ("<missing>": no such key).
  const char* registered[3];
  // The swath setup's printer family, a printer it serves and one it
  // refuses (with 49).
  unsigned printerFamily;
  uint32_t served, refused;
  const char* printModes;  // the print-mode object it serves
  std::vector<const char*> objectMisses;
};

const HpepRow kRows[] = {
    {"pa08",
     {"<missing>", "<missing>", "KarstPrinterCommand"},
     5,
     255,
     267,
     "TessikPMI",
     {"pss", "PSS ", "TessikPSS", "tessikpmi", "SordavelPMI"}},
    {"pc08",
     {"SordavelPSS", "SordavelPMI", "MarrowenPrinterCommand"},
     PF_SORDAVEL,
     246,
     255,
     "SordavelPMI",
     {"SordavelPMI ", "TessikPMI", "sordavelpmi"}},
    {"pb08",
     {"SordavelPSS", "SordavelPMI", "MarrowenPrinterCommand"},
     PF_SORDAVEL,
     69,
     246,
     "SordavelPMI",
     {"SordavelPMI ", "TessikPMI", "sordavelpmi"}},
};

const HpepRow& Row() {
  for (const HpepRow& row : kRows)
    if (std::strcmp(row.family, CVN_HPEP_FAMILY) == 0) return row;
  throw std::runtime_error("no row for " CVN_HPEP_FAMILY);
}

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

TEST_F(HpepPlugin, InitializeRegistersItsClassNames) {
  const HpepRow& row = Row();
  ZYTA::FRAMEWORK framework;
  framework.m_Properties.SetProperty("PCG", "KarstPrinterCommand", "HPEP");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(m_pFactory->Initialize(&framework), 1);
    EXPECT_EQ(Hpep(framework, "PSS"), row.registered[0]);
    EXPECT_EQ(Hpep(framework, "PMI"), row.registered[1]);
    EXPECT_EQ(Hpep(framework, "PCG"), row.registered[2]);
  }
}

TEST_F(HpepPlugin, ServesItsNamesExactly) {
  const HpepRow& row = Row();
  ZYTA::FRAMEWORK framework;
  m_pFactory->Initialize(&framework);

  // The swath setup, as PSSBase*.
  void* object = m_pFactory->CreateObject("PSS");
  ASSERT_NE(object, nullptr);
  PSSBase* pss = static_cast<PSSBase*>(object);
  tagPrinterFamily family = PF_NOT_SET;
  EXPECT_EQ(0u, pss->GetPrinterFamily(&family));
  EXPECT_EQ(row.printerFamily, static_cast<unsigned>(family));
  EXPECT_EQ(0u, pss->ValidatePrinterID(row.served));
  EXPECT_EQ(49u, pss->ValidatePrinterID(row.refused));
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
  void* modes = m_pFactory->CreateObject(row.printModes);
  ASSERT_NE(modes, nullptr);
  PrintModeInfo::PrinterInfo info{};
  static_cast<PrintModeInfo*>(modes)->GetPrinterInfo(&info);
  delete static_cast<PrintModeInfo*>(modes);

  std::vector<const char*> objectMisses = {"PSSx",        "SordavelPSS", "EPrintCommandGenerator", "marrowenPrinterCommand",
                                           "sendcommand", "KarstPrinterCommand", ""};
  objectMisses.insert(objectMisses.end(), row.objectMisses.begin(), row.objectMisses.end());
  for (const char* miss : objectMisses) EXPECT_EQ(m_pFactory->CreateObject(miss), nullptr) << miss;
  EXPECT_EQ(m_pFactory->CreateObject(nullptr), nullptr);
  for (const char* miss : {"PSS", "MarrowenPrinterCommand", "eprintcommandgenerator", "EPrintCommandGenerator "})
    EXPECT_EQ(m_pFactory->CreateElement(miss), nullptr) << miss;
  for (const char* miss : {"PSS", row.printModes, "EPrintCommandGenerator", "MarrowenPrinterCommand", "QEOF"})
    EXPECT_EQ(m_pFactory->CreateQObject(miss), nullptr) << miss;
}

TEST(HpepPluginSymbols, GetFactoryIsTheOnlyUnmangledFunction) {
  std::set<std::string> functions, data;
  ASSERT_TRUE(cvntest::DynamicSymbols(CVN_HPEP_PLUGIN, functions, data));
  EXPECT_EQ(functions, std::set<std::string>{"GetFactory"});
  EXPECT_TRUE(data.empty());
}

}  // namespace
