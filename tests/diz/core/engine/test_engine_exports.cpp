// Both core libraries export the C interface, the name tables and GetFactory
// under their plain C names, as `nm -D` lists them.
#include "hpecapi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "cvntest/dynamicsymbols.h"

namespace {

// The exported plain C functions of every core library are exactly the C
// interface (76 functions, GetFactory among them): nothing more (the name
// tables' link anchor stays inside) and nothing less. Its name tables are
// exported beside other data tables (the shinglers' mask sets).
TEST(EngineExports, ExactlyTheInterfaceInEveryCoreLibrary) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  ASSERT_NE(nullptr, stage);
#define HPEC_NAME(name) #name,
  const std::set<std::string> functions = {HPEC_FUNCTIONS(HPEC_NAME)};
  const std::set<std::string> tables = {HPEC_TABLES(HPEC_NAME)};
#undef HPEC_NAME
  ASSERT_EQ(76u, functions.size());
  int libraries = 0;
  for (const char* family : {"pa08", "pb08", "pc08"}) {
    const std::string library = std::string(stage) + "/lib/libcvn" + family + "hpec.so";
    // pa08 and pb08 are always built; further core builds are checked when present.
    if (std::string(family) == "pc08" && access(library.c_str(), F_OK) != 0) continue;
    SCOPED_TRACE(library);
    ++libraries;
    std::set<std::string> exported, data;
    ASSERT_TRUE(cvntest::DynamicSymbols(library, exported, data));
    EXPECT_EQ(functions, exported);
    for (const std::string& t : tables) EXPECT_EQ(1u, data.count(t)) << t;

    void* handle = dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle) << dlerror();
    HpecApi api;
    api.Bind(handle);
    EXPECT_EQ(0, api.missing);
    dlclose(handle);
  }
  EXPECT_GE(libraries, 2);
}

}  // namespace

#include "enginefixture.h"

#include <zyta/eobject.h>
#include <zyta/qobject.h>

namespace {

// The core's plug-in entry answers the names of its factory list.
TEST(EngineFactory, CoreFactoryListServesItsNames) {
  EngineTree tree;
  ASSERT_TRUE(tree.Loaded());
  ZYTA::PluginFactory* factory = tree.api.GetFactory();
  ASSERT_NE(nullptr, factory);

  auto* engine = static_cast<HostPrintEngine*>(factory->CreateObject("HostPrintEngine"));
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(0u, engine->GetState());
  tree.api.DestroyHostPrintEngine(engine);

  for (const char* element :
       {"EProcessedData", "EDS", "EImageSharpen", "EColorInline", "ERasterExpansionAlgorithm"}) {
    ZYTA::EObject* e = factory->CreateElement(element);
    EXPECT_NE(nullptr, e) << element;
    delete e;
  }
  ZYTA::QObject* item = factory->CreateQObject("QStartDoc");
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(1, item->GetType());
  delete item;

  EXPECT_EQ(nullptr, factory->CreateObject("PSS"));
  EXPECT_EQ(nullptr, factory->CreateElement("HostPrintEngine"));
  EXPECT_EQ(nullptr, factory->CreateElement("QStartDoc"));
}

// The pb08 build runs the same document as the pa08 build.
TEST(EngineFamilies, Pb08PrintsAPage) {
  EngineHarness e("pb08");
  e.Start();
  ASSERT_EQ(0u, e.Initialize());
  ASSERT_EQ(0u, e.StartDoc());
  ASSERT_EQ(0u, e.Configure(2));
  ASSERT_EQ(0u, e.api().DIZStartPage(e.h));
  unsigned char line[6] = {0, 0, 0, 255, 255, 255};
  ASSERT_EQ(0u, e.api().DIZSendBand(e.h, 0, 3, 1, 2, 6, line));
  ASSERT_EQ(0u, e.api().DIZEndPage(e.h, 0));
  ASSERT_EQ(0u, e.api().DIZEndDoc(e.h, 0));
  EXPECT_EQ("STUBDOC\nSTUBPAGE 2\n" + StubRasterCommand(3, line, 6) + "STUBENDPAGE\nSTUBENDDOC\n", e.sink.Text());
}

}  // namespace
