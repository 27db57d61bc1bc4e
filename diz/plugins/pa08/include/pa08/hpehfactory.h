// Library factories of the pa08 halftoning and mechanics plug-in, asked in
// the order of hpehfactory::hpehfactorylist; the first that knows a name
// builds it, and the caller owns what it builds.
#pragma once

#include <brackwen/factories.h>
#include <zyta/factory.h>

namespace FACTORY {

// Element "EHalftoneModule".
class HalftoneBrackwenFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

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
