// The plug-in library as the engine sees it: loaded by its extension-less
// path, asked through GetFactory, serving each of its names from its own
// factory, exporting only GetFactory and the threshold tables under plain C
// names.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <diz/movement.h>
#include <diz/printhead.h>
#include <mech/dmbase.h>
#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>

#include <cctype>
#include <cstdlib>
#include <memory>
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

// The library opened by its path as the engine opens it, closed at the end.
struct OpenedPlugin {
  OpenedPlugin() : handle(dlopen(PluginPath().c_str(), RTLD_NOW)) {}
  ~OpenedPlugin() {
    if (handle) dlclose(handle);
  }
  ZYTA::PluginFactory* Factory() const {
    auto get = handle ? reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetFactory")) : nullptr;
    return get ? get() : nullptr;
  }
  void* handle;
};

TEST(HpehPlugin, FactoryListServesOnlyItsNamesAndKindsOfObject) {
  OpenedPlugin opened;
  ASSERT_NE(nullptr, opened.handle) << dlerror();
  ZYTA::PluginFactory* factory = opened.Factory();
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(factory, opened.Factory());  // one static object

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
  // The colour correction: the fifth factory, by object name only.
  void* coco = list[4]->CreateObject("BrackwenCoCo");
  ASSERT_NE(nullptr, coco);
  delete static_cast<CoCoWrapper*>(coco);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nullptr, list[i]->CreateObject("BrackwenCoCo")) << i;
  EXPECT_EQ(nullptr, factory->CreateObject("brackwencoco"));
  EXPECT_EQ(nullptr, factory->CreateElement("BrackwenCoCo"));
}

// ---- Mechanics ----

enum class Kind { kObject, kElement };

struct Served {
  int slot;  // place in the factory list
  Kind kind;
  const char* name;
};

const Served kMechanics[] = {
    {1, Kind::kObject, "BrackwenMovement"},
    {2, Kind::kObject, "BrackwenDotManagement"},
    {2, Kind::kElement, "EDotManagement"},
    {3, Kind::kObject, "BrackwenColorPrinthead"},
    {3, Kind::kObject, "BrackwenPhotoPrinthead"},
    {3, Kind::kObject, "BrackwenMonoPrinthead"},
};

void* Create(ZYTA::Factory* factory, Kind kind, const char* name) {
  return kind == Kind::kElement ? static_cast<void*>(factory->CreateElement(name)) : factory->CreateObject(name);
}

// Deletes what a factory made, through the seam it was answered as.
void Release(const Served& s, void* made) {
  if (s.kind == Kind::kElement) {
    delete static_cast<ZYTA::EObject*>(made);
  } else if (s.slot == 1) {
    delete static_cast<Movement*>(made);
  } else if (s.slot == 2) {
    delete static_cast<DmBase*>(made);
  } else {
    delete static_cast<Printhead*>(made);
  }
}

std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

TEST(HpehPlugin, MechanicsComeOnlyFromTheirFactoryByTheirOwnOperation) {
  OpenedPlugin opened;
  ZYTA::PluginFactory* plugin = opened.Factory();
  ASSERT_NE(nullptr, plugin) << dlerror();
  ZYTA::Factory** list = plugin->GetFactories();
  for (const Served& s : kMechanics) {
    const Kind crossed = s.kind == Kind::kObject ? Kind::kElement : Kind::kObject;
    for (int slot = 0; list[slot]; ++slot) {
      void* made = Create(list[slot], s.kind, s.name);
      EXPECT_EQ(slot == s.slot, made != nullptr) << s.name << " from factory " << slot;
      if (made) Release(s, made);
      EXPECT_EQ(nullptr, Create(list[slot], crossed, s.name)) << s.name << " from factory " << slot;
      EXPECT_EQ(nullptr, list[slot]->CreateQObject(s.name)) << s.name;
      EXPECT_EQ(nullptr, Create(list[slot], s.kind, Upper(s.name).c_str())) << s.name;
      EXPECT_EQ(nullptr, Create(list[slot], s.kind, (std::string(s.name) + " ").c_str())) << s.name;
    }
    // Through the plug-in's own factory: the first in the list that knows
    // the name makes it.
    void* made = Create(plugin, s.kind, s.name);
    EXPECT_NE(nullptr, made) << s.name;
    if (made) Release(s, made);
  }
  // Made by name, each answers as the class it was asked for.
  std::unique_ptr<Printhead> mono(static_cast<Printhead*>(plugin->CreateObject("BrackwenMonoPrinthead")));
  ASSERT_TRUE(mono);
  EXPECT_EQ(0x31, mono->GetHeadData(0));
  EXPECT_EQ(5, mono->MapNozzleNumToRLN(325));
  std::unique_ptr<Movement> movement(static_cast<Movement*>(plugin->CreateObject("BrackwenMovement")));
  ASSERT_TRUE(movement);
  const unsigned advances[] = {39};
  const unsigned short min[] = {0, 0}, max[] = {311, 311};
  movement->InitializeMovement(advances, 1, 1, min, max, 0, 0);
  EXPECT_EQ(39, movement->GetVerticalMovement(-1));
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
