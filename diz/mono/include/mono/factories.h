// The library factories of the one-library engine's own classes, and the
// slots whose classes the engine does not carry yet. The engine's list
// (flibfactory::flibfactorylist, 16 entries, src/flibfactory.cpp) asks them in
// order with the framework's, the core's, the colour pipeline's, the Brackwen
// dot management's and the Marrowen command generator's factories. Objects
// come back converted to their seam pointer first (Movement*, Printhead*);
// the caller owns them.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

// Object "PellionMovement".
class MovementPellionFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

// Objects "PellionColorPrinthead", "PellionMonoPrinthead".
class PellionHeadFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

// Element "EHalftoneModule": the Pellion halftone element.
class HalftonePellionFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

// Object "VesprinPMI".
class PMIVesprinFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;  // "VesprinPMI", src/vesprinpmi.cpp
};

}  // namespace FACTORY

namespace mono {

// The factory of list slot 16 (the swath setup). The shipped libraries link
// the Vesprin slot; test builds link a stand-in "PSS" there instead.
ZYTA::Factory* SwathSetupFactory();

// How many factories the list holds (the terminating null not counted).
constexpr unsigned kFactoryCount = 16;

}  // namespace mono
