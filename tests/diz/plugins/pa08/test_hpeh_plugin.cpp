// The plug-in library as the engine sees it: loaded by its extension-less
// path, asked through GetFactory, exporting only GetFactory and the
// threshold tables under plain C names.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>

#include <cstdlib>
#include <set>
#include <string>

#include "cvntest/dynamicsymbols.h"
#include "dizcolor/cocowrapper.h"

namespace {

std::string PluginPath() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib/libcvnpa08hpeh";
}

TEST(HpehPlugin, TheFrameworkCreatesTheHalftoneElementByName) {
  ZYTA::FRAMEWORK fw;
  ASSERT_EQ(1, fw.AddPlugin(PluginPath().c_str()));
  ZYTA::EObject* element = fw.CreateElement("EHalftoneModule");
  ASSERT_NE(nullptr, element);
  EXPECT_EQ(&fw, element->GetFramework());
  char type[64] = {0};
  element->GetProperties()->GetProperty("EObjectType", type, sizeof type, "", "Standard");
  EXPECT_STREQ("EHalftoneModule", type);
  EXPECT_EQ(1, element->Initialize());
  EXPECT_EQ(1, element->GetSourcePadCount());
  EXPECT_EQ(1, element->GetSinkPadCount());
  delete element;
}

TEST(HpehPlugin, FactoryListServesOnlyItsNamesAndKindsOfObject) {
  void* handle = dlopen(PluginPath().c_str(), RTLD_NOW);
  ASSERT_NE(nullptr, handle) << dlerror();
  auto get = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetFactory"));
  ASSERT_NE(nullptr, get);
  ZYTA::PluginFactory* factory = get();
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(factory, get());  // one static object

  // Halftone, movement, dot management, printheads, colour correction.
  ZYTA::Factory** list = factory->GetFactories();
  int count = 0;
  while (list[count]) ++count;
  EXPECT_EQ(5, count);
  ZYTA::EObject* element = list[0]->CreateElement("EHalftoneModule");
  EXPECT_NE(nullptr, element);
  delete element;

  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(nullptr, list[i]->CreateObject("EHalftoneModule")) << i;
    EXPECT_EQ(nullptr, list[i]->CreateElement("ehalftonemodule")) << i;
    EXPECT_EQ(nullptr, list[i]->CreateQObject("EHalftoneModule")) << i;
    EXPECT_EQ(1, list[i]->Initialize(nullptr)) << i;
  }
  // The mechanics are not part of the library yet: their names answer
  // nothing.
  for (const char* name : {"BrackwenMovement", "BrackwenDotManagement", "BrackwenColorPrinthead",
                           "BrackwenPhotoPrinthead", "BrackwenMonoPrinthead"})
    EXPECT_EQ(nullptr, factory->CreateObject(name)) << name;
  // The colour correction: the fifth factory, by object name only.
  void* coco = list[4]->CreateObject("BrackwenCoCo");
  ASSERT_NE(nullptr, coco);
  delete static_cast<CoCoWrapper*>(coco);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nullptr, list[i]->CreateObject("BrackwenCoCo")) << i;
  EXPECT_EQ(nullptr, factory->CreateObject("brackwencoco"));
  EXPECT_EQ(nullptr, factory->CreateElement("BrackwenCoCo"));
  EXPECT_EQ(nullptr, factory->CreateElement("EDotManagement"));
  dlclose(handle);
}

TEST(HpehPlugin, ExportsGetFactoryAndTheThresholdTablesAsCNames) {
  std::set<std::string> functions, data;
  ASSERT_TRUE(cvntest::DynamicSymbols(PluginPath() + ".so", functions, data));
  // _init and _fini come with every shared object; _edata, _end and
  // __bss_start are the linker's.
  functions.erase("_init");
  functions.erase("_fini");
  EXPECT_EQ(std::set<std::string>{"GetFactory"}, functions);
  for (const char* linker : {"_edata", "_end"}) data.erase(linker);
  const std::set<std::string> tables = {
      "rand_nos",      "Startup6_25_1x1", "Startup12_5_1x1", "Startup25_1x1", "Startup25_2x1",
      "Startup25_4x1", "Startup50_1x1",   "Startup50_1x2",   "Startup50_2x1", "Startup50_4x1",
      "Startup100_1x1", "Startup100_1x2", "Startup200_1x1",  "Random25",      "Random50",
      "Random100",     "Random200",       "Random50_1x2",    "ConsecDots"};
  EXPECT_EQ(tables, data);
}

}  // namespace
