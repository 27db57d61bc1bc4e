// The two deliverables as loaded libraries: the one factory list (order,
// slots, names), what they export, and the link anchor.
#include <diz/printercommand.h>
#include <diz/printhead.h>
#include <diz/printmodeinfo.h>
#include <diz/pssbase.h>
#include <diz/movement.h>
#include <diz/shingle.h>
#include <gtest/gtest.h>
#include <mech/dmbase.h>
#include <zyta/eobject.h>
#include <zyta/qobject.h>

#include <functional>
#include <set>

#include "cvntest/dynamicsymbols.h"
#include "monotree.h"

namespace {

// Asks each slot of a library's factory list for each name in a table and expects an object only
// from the slot the table gives. The kind picks the factory call, and kind and name then travel
// with the untyped pointer from Create to Release, which need them to restore its type. The
// library's own factory must give the same yes or no for each name. The other tests compare the
// symbols of the two builds and call the anchor function, which is looked up by its mangled name.
enum class Kind { kElement, kQObject, kObject };

// Names may share a slot: slot 3 makes HostPrintEngine as an object and EProcessedData as an
// element.
struct Entry {
  unsigned slot;  // 1-based place in the list; 0: no slot answers
  Kind kind;
  const char* name;
};

// Names and the slot that must answer them (0: no slot does).
const Entry kEntries[] = {
    {1, Kind::kQObject, "QObject"},
    {2, Kind::kElement, "EPassthrough"},
    {2, Kind::kElement, "ESerialize"},
    {3, Kind::kObject, "HostPrintEngine"},
    {3, Kind::kElement, "EProcessedData"},
    {4, Kind::kQObject, "QStartPage"},
    {4, Kind::kQObject, "QCMYKBinaryRaster"},
    {5, Kind::kElement, "ESwathBuilder"},
    {5, Kind::kObject, "Shingle50"},
    {6, Kind::kElement, "ERasterExpansionAlgorithm"},
    {7, Kind::kElement, "EImageSharpen"},
    {8, Kind::kElement, "EDS"},
    {9, Kind::kElement, "EColorInline"},
    {10, Kind::kElement, "EHalftoneModule"},
    {11, Kind::kObject, "PellionMovement"},
    {12, Kind::kObject, "PellionColorPrinthead"},
    {12, Kind::kObject, "PellionMonoPrinthead"},
    {13, Kind::kObject, "BrackwenDotManagement"},
    {13, Kind::kElement, "EDotManagement"},
    {14, Kind::kObject, "MarrowenPrinterCommand"},
    {14, Kind::kElement, "EPrintCommandGenerator"},
    {15, Kind::kObject, "VesprinPMI"},
    {16, Kind::kObject, "PSS"},
    {0, Kind::kElement, "ehalftonemodule"},
    {0, Kind::kObject, "Shingle50_tapering"},
    {0, Kind::kObject, "Shingle_taperedge"},
    {0, Kind::kObject, "DorminthMovement"},
    {0, Kind::kElement, "Unknown"},
};

// The pointer loses its type here, so the caller must hand the same kind and name to Release.
void* Create(ZYTA::Factory* f, Kind kind, const char* name) {
  switch (kind) {
    case Kind::kElement: return f->CreateElement(name);
    case Kind::kQObject: return f->CreateQObject(name);
    default: return f->CreateObject(name);
  }
}

// Deletes what a factory made through the seam its name belongs to.
void Release(const MonoTree& tree, Kind kind, const std::string& name, void* object) {
  // Null is the usual case, as at most one of the 16 slots answers a name.
  if (!object) return;
  // Each cast must name the type the pointer had before it became void*. A kObject name without a
  // branch below is not deleted, so a new table entry of that kind needs its own branch.
  if (kind == Kind::kElement) delete static_cast<ZYTA::EObject*>(object);
  else if (kind == Kind::kQObject) delete static_cast<ZYTA::QObject*>(object);
  else if (name == "HostPrintEngine") tree.api.DestroyHostPrintEngine(static_cast<HostPrintEngine*>(object));
  else if (name == "Shingle50") delete static_cast<Shingler*>(object);
  else if (name == "PellionMovement") delete static_cast<Movement*>(object);
  else if (name.find("Printhead") != std::string::npos) delete static_cast<Printhead*>(object);
  else if (name == "MarrowenPrinterCommand") delete static_cast<PrinterCommand*>(object);
  else if (name == "BrackwenDotManagement") delete static_cast<DmBase*>(object);
  else if (name == "VesprinPMI") delete static_cast<PrintModeInfo*>(object);
  else if (name == "PSS") delete static_cast<PSSBase*>(object);
}

// The symbol is the array flibfactory::flibfactorylist itself, so its address already points to
// the first entry and needs no further dereference. The result is null when the library does not
// export it.
ZYTA::Factory** FactoryList(void* library) {
  return static_cast<ZYTA::Factory**>(dlsym(library, "_ZN11flibfactory15flibfactorylistE"));
}

}  // namespace

TEST(MonoLibrary, FactoryListAnswersEachNameFromItsSlot) {
  for (const char* library : {"libcvnpd08hpec", "libcvnpe08hpec"}) {
    MonoTree tree(library);
    ASSERT_TRUE(tree.Loaded()) << library << ": " << dlerror();
    ZYTA::Factory** list = FactoryList(tree.Library());
    ASSERT_NE(nullptr, list);
    // A null entry ends the list, so counting stops there.
    unsigned count = 0;
    while (list[count]) ++count;
    // This has to hold before the slot loop, which reads up to list[15].
    ASSERT_EQ(16u, count);
    ZYTA::Factory* all = tree.api.GetFactory();
    ASSERT_NE(nullptr, all);
    for (const Entry& e : kEntries) {
      for (unsigned slot = 1; slot <= 16; ++slot) {
        void* object = Create(list[slot - 1], e.kind, e.name);
        // This checks both ways: EDS must come from slot 8 and be null from the other 15. An entry
        // with slot 0 equals no slot from 1 to 16, so it must be null throughout.
        EXPECT_EQ(slot == e.slot, object != nullptr) << library << " " << e.name << " slot " << slot;
        Release(tree, e.kind, e.name, object);
      }
      // The library's factory asks the list in order: the same answer.
      void* object = Create(all, e.kind, e.name);
      EXPECT_EQ(e.slot != 0, object != nullptr) << library << " " << e.name;
      Release(tree, e.kind, e.name, object);
    }
  }
}

TEST(MonoLibrary, BothBuildsExportTheSameNames) {
  std::set<std::string> pdFunctions, pdData, peFunctions, peData;
  ASSERT_TRUE(cvntest::DynamicSymbols(StagedLibrary("libcvnpd08hpec"), pdFunctions, pdData));
  ASSERT_TRUE(cvntest::DynamicSymbols(StagedLibrary("libcvnpe08hpec"), peFunctions, peData));
  // With equal sets, looking up the required names in the first build alone covers both.
  EXPECT_EQ(pdFunctions, peFunctions);
  EXPECT_EQ(pdData, peData);
  std::set<std::string> required = {"GetFactory", "GetDocumentName", "SetDocumentName", "GetPhysicalHeight",
                                    "SetPhysicalHeight"};
// HPEC_FUNCTIONS applies this to each of its names and #name makes it a string, so a function
// added to that list is required here without another edit.
#define MONO_NAME(name) required.insert(#name);
  HPEC_FUNCTIONS(MONO_NAME)
#undef MONO_NAME
  for (const std::string& name : required) EXPECT_EQ(1u, pdFunctions.count(name)) << name;
  // The list and the anchor keep their C++ names.
  MonoTree tree("libcvnpd08hpec");
  ASSERT_TRUE(tree.Loaded());
  EXPECT_NE(nullptr, FactoryList(tree.Library()));
  // The mangled form of Pullin(): a six-letter name with no parameters.
  EXPECT_NE(nullptr, dlsym(tree.Library(), "_Z6Pullinv"));
}

TEST(MonoLibrary, PullinFreesWhatItMakes) {
  // Under the leak checker a leak fails the test run.
  MonoTree tree("libcvnpd08hpec");
  ASSERT_TRUE(tree.Loaded());
  // The mangled name does not carry the return type, so this cast alone states that nothing is
  // returned.
  auto pullin = reinterpret_cast<void (*)()>(dlsym(tree.Library(), "_Z6Pullinv"));
  ASSERT_NE(nullptr, pullin);
  pullin();
}
