// Both builds of the pb08/pc08 halftoning and mechanics plug-in, loaded by
// path as the engine loads them: each class name in its factory's place, and
// nothing exported but the entry point, the printheads and the threshold
// tables.
#include <diz/movement.h>
#include <diz/printhead.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mech/dmbase.h>
#include <zyta/eobject.h>
#include <zyta/factory.h>

#include <set>
#include <string>
#include <vector>

#include "cvntest/dynamicsymbols.h"
#include "qdsdthresholds.h"

namespace {

// Selects both the call that makes an object and the type it is deleted as: kElement goes through
// CreateElement and is deleted as ZYTA::EObject, kObject goes through CreateObject.
enum class Kind { kObject, kElement };

struct Served {
  // Zero-based index into the list from GetFactories. Release also picks the base class by it, so
  // an object row with a new slot needs a branch there; otherwise it is deleted as a Printhead.
  unsigned slot;  // place in the factory list: halftone, movement, dot management, printheads
  Kind kind;
  const char* name;
};

// Slot 2 stands under both kinds: the same factory answers CreateObject for one name and
// CreateElement for the other.
const Served kServed[] = {
    {0, Kind::kElement, "EHalftoneModule"},
    {1, Kind::kObject, "DorminthMovement"},
    {2, Kind::kObject, "DorminthDotManagement"},
    {2, Kind::kElement, "EDotManagement"},
    {3, Kind::kObject, "DorminthColorPrinthead"},
    {3, Kind::kObject, "DorminthPhotoPrinthead"},
    {3, Kind::kObject, "DorminthMonoPrinthead"},
};

// Deletes what a factory made, through the seam it was answered as.
void Release(const Served& s, void* object) {
  // The kind is tested before the slot because slot 2 holds both kinds: EDotManagement has to be
  // deleted as an EObject, not as a DmBase. A void pointer carries no type, so a wrong cast here
  // would run the wrong destructor.
  if (s.kind == Kind::kElement) {
    delete static_cast<ZYTA::EObject*>(object);
  } else if (s.slot == 1) {
    delete static_cast<Movement*>(object);
  } else if (s.slot == 2) {
    delete static_cast<DmBase*>(object);
  } else {
    delete static_cast<Printhead*>(object);
  }
}

void* Create(ZYTA::Factory* factory, const Served& s) {
  return s.kind == Kind::kElement ? static_cast<void*>(factory->CreateElement(s.name)) : factory->CreateObject(s.name);
}

class Plugin : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here, with its text in dlerror, instead of at a
    // first call. RTLD_LOCAL keeps the names of one build from resolving references in libraries
    // loaded later.
    handle = dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto get = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetFactory"));
    ASSERT_NE(nullptr, get);
    plugin = get();
    ASSERT_NE(nullptr, plugin);
  }
  // The libraries stay loaded until the process ends, as the engine's do: the
  // core keeps its table of live heads for the life of the process.
  void* handle = nullptr;
  ZYTA::PluginFactory* plugin = nullptr;
};

TEST_P(Plugin, EachNameInItsPlaceAndNowhereElse) {
  ZYTA::Factory** list = plugin->GetFactories();
  ASSERT_NE(nullptr, list);
  // The list ends with a null pointer, so its length has to be counted.
  unsigned count = 0;
  while (list[count]) ++count;
  ASSERT_EQ(4u, count);
  for (const Served& s : kServed)
    for (unsigned slot = 0; slot < count; ++slot) {
      void* made = Create(list[slot], s);
      // With 7 names and 4 factories this makes 28 attempts, of which 7 may succeed.
      // EDotManagement, for example, must come from factory 2 and give null from 0, 1 and 3.
      EXPECT_EQ(slot == s.slot, made != nullptr) << s.name << " from factory " << slot;
      if (made) Release(s, made);
    }
  // No factory serves other names.
  for (unsigned slot = 0; slot < count; ++slot) {
    // Near misses: a name cut by one letter, an element's name asked for as an object, another
    // movement's name, and a request for a QObject.
    EXPECT_EQ(nullptr, list[slot]->CreateElement("EHalftoneModul"));
    EXPECT_EQ(nullptr, list[slot]->CreateObject("EHalftoneModule"));
    EXPECT_EQ(nullptr, list[slot]->CreateObject("BrackwenMovement"));
    EXPECT_EQ(nullptr, list[slot]->CreateQObject("QStartPage"));
  }
}

TEST_P(Plugin, ThePluginFactoryAsksTheListInOrder) {
  for (const Served& s : kServed) {
    // The plug-in factory is itself passed as a Factory, so one call has to find the name
    // whichever slot serves it.
    void* made = Create(plugin, s);
    EXPECT_NE(nullptr, made) << s.name;
    if (made) Release(s, made);
  }
  EXPECT_EQ(1, plugin->Initialize(nullptr));
}

TEST_P(Plugin, OnlyTheEntryPointThePrintheadsAndTheTablesAreExported) {
  // dlsym takes mangled names. C1 marks a complete-object constructor, C2 a base-object
  // constructor and D2 a base-object destructor; the number before a name is its length.
  const char* exported[] = {
      "_ZN22DorminthColorPrintheadC1Ev",  // DorminthColorPrinthead::DorminthColorPrinthead()
      "_ZN22DorminthPhotoPrintheadC1Ev",
      "_ZN21DorminthMonoPrintheadC1Ev",
      "_ZN21DorminthMonoPrinthead12SetNozzleMapEtPh",
  };
  const char* hidden[] = {
      "_ZN16DorminthMovementC1Ev",       // DorminthMovement::DorminthMovement()
      "_ZN21DorminthDotManagementC1EPFP16RasterFilterBase14DorminthFilterE",
      "_ZN14EDotManagementC1Ev",
      "_ZN14ColorPrintheadC2Ev",
      "_ZN13MonoPrintheadC2Ev",
      "_ZN6DmBaseD2Ev",
      "_ZTI16DorminthMovement",          // type information
      "_ZN15EHalftoneModuleC1Ev",
      "_ZN4qdsd11kK2QDSD_100E",
  };
  for (const char* name : exported) EXPECT_NE(nullptr, dlsym(handle, name)) << name;
  // dlsym on a handle also searches the libraries this one depends on, so a hidden name must be
  // missing there too.
  for (const char* name : hidden) EXPECT_EQ(nullptr, dlsym(handle, name)) << name;

  std::set<std::string> functions, data;
  // dlsym can only confirm names that are asked for; comparing the whole symbol sets also catches
  // an export nobody listed.
  ASSERT_TRUE(cvntest::DynamicSymbols(GetParam(), functions, data));
  // Names the linker adds by itself. Erasing one that is absent does nothing, so the test does not
  // depend on whether they appear.
  for (const char* linker : {"_init", "_fini"}) functions.erase(linker);
  for (const char* linker : {"_edata", "_end"}) data.erase(linker);
  EXPECT_EQ(std::set<std::string>{"GetFactory"}, functions);
  const std::set<std::string> tables = {
      "rand_nos",       "Startup6_25_1x1", "Startup12_5_1x1", "Startup25_1x1", "Startup25_4x1", "Startup50_2x1",
      "Startup50_1x1",  "Startup100_1x1",  "Startup100_1x2",  "Startup200_1x1", "Startup50_1x2", "Random25",
      "Random50",       "Random100",       "Random200",       "Random50_1x2",   "ConsecDots"};
  EXPECT_EQ(tables, data);
}

// Both builds carry the same tables, the ones the kernels are prepared from,
// so a page halftones alike in either.
TEST_P(Plugin, ExportsTheTablesTheKernelsAreBuiltFrom) {
  // Nine of the 17 exported tables are compared here and ConsecDots below; the other seven are
  // checked by name alone, in the export test.
  const struct {
    const char* name;
    const int32_t* values;
    size_t count;
  } kTables[] = {
      {"rand_nos", qdsd::kNoise.data(), qdsd::kNoise.size()},
      {"Startup6_25_1x1", qdsd::kStartup6_25_1x1.data(), 256},
      {"Startup25_1x1", qdsd::kStartup25_1x1.data(), 256},
      {"Startup25_4x1", qdsd::kStartup25_4x1.data(), 256},
      {"Startup50_1x1", qdsd::kStartup50_1x1.data(), 256},
      {"Startup100_1x1", qdsd::kStartup100_1x1.data(), 256},
      {"Random25", qdsd::kRandom25.data(), 256},
      {"Random50", qdsd::kRandom50.data(), 256},
      {"Random100", qdsd::kRandom100.data(), 256},
  };
  for (const auto& t : kTables) {
    // dlsym gives a bare address without type or length, so the row's count alone bounds the read
    // that follows.
    const auto* exported = static_cast<const int32_t*>(dlsym(handle, t.name));
    ASSERT_NE(nullptr, exported) << t.name;
    EXPECT_EQ(std::vector<int32_t>(t.values, t.values + t.count), std::vector<int32_t>(exported, exported + t.count))
        << t.name;
  }
  // ConsecDots holds bytes, not 32-bit values, so it cannot share the loop above.
  const auto* pairs = static_cast<const uint8_t*>(dlsym(handle, "ConsecDots"));
  ASSERT_NE(nullptr, pairs);
  EXPECT_EQ(std::vector<uint8_t>(qdsd::kConsecDots.begin(), qdsd::kConsecDots.end()),
            std::vector<uint8_t>(pairs, pairs + 256));
}

INSTANTIATE_TEST_SUITE_P(Builds, Plugin, ::testing::Values(CVN_PB08_HPEH, CVN_PC08_HPEH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // The suffix follows the position in Values, so reordering the two
                           // paths would swap the test names.
                           return std::string(info.index == 0 ? "pb08" : "pc08");
                         });

}  // namespace
