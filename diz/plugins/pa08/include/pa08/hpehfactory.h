// Library factories of the pa08 halftoning and mechanics plug-in, asked in
// the order of hpehfactory::hpehfactorylist; the first that knows a name
// builds it, and the caller owns what it builds.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

// Element "EHalftoneModule".
class HalftoneBrackwenFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

// The factories below keep their places in the list for the Brackwen
// mechanics (object "BrackwenMovement"; object "BrackwenDotManagement" and
// element "EDotManagement"; objects "BrackwenColorPrinthead",
// "BrackwenPhotoPrinthead", "BrackwenMonoPrinthead"). Until those classes
// are part of this library they serve nothing.
class MovementBrackwenFactory : public ZYTA::LibraryFactory {};
class DotManagementBrackwenFactory : public ZYTA::LibraryFactory {};
class BrackwenHeadFactory : public ZYTA::LibraryFactory {};

// Object "BrackwenCoCo", the printhead colour correction (a CoCoWrapper*).
class CoCoBrackwenFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

}  // namespace FACTORY

// The factory GetFactory hands out.
class hpehfactory : public ZYTA::PluginFactory {
 public:
  // Null-terminated: halftone, movement, dot management, printheads, colour
  // correction.
  static ZYTA::Factory* hpehfactorylist[];
  hpehfactory() : ZYTA::PluginFactory(hpehfactorylist) {}
};
