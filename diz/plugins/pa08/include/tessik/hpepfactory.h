// Library factories of the pa08 command-generator plug-in, asked in the order
// of hpepfactory::hpepfactorylist (after the Marrowen command generator's
// FACTORY::PCGMarrowenFactory); the first that knows a name builds it, and
// the caller owns what it builds.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

// Object "TessikPMI", the Tessik print-mode information (as PrintModeInfo*,
// tessik/tessikpmi.h).
class PMITessikFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

// Object "PSS", the Tessik swath setup (as PSSBase*, pssbase.h).
class PSSTessikFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

}  // namespace FACTORY

// The factory GetFactory hands out. Unlike the pc08 plug-in's it registers
// no class names with the framework: the Tessik swath setup names its
// companions itself.
class hpepfactory : public ZYTA::PluginFactory {
 public:
  // Null-terminated: printer commands, print mode, swath setup.
  static ZYTA::Factory* hpepfactorylist[];
  hpepfactory() : ZYTA::PluginFactory(hpepfactorylist) {}
};
