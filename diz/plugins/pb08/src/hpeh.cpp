// Plug-in entry of the pb08/pc08 halftoning and mechanics library (built once
// per family): the factory list the framework asks when the library is
// loaded as the "hpeh" plug-in.
#include <dorminth/factories.h>
#include <zyta/factory.h>

namespace FACTORY {

// Element "EHalftoneModule": keeps its place at the head of the list and
// serves nothing until the halftone element is part of this library.
class HalftoneDorminthFactory : public ZYTA::LibraryFactory {};

}  // namespace FACTORY

// The factory GetFactory hands out.
class hpehfactory : public ZYTA::PluginFactory {
 public:
  // Null-terminated: halftone, movement, dot management, printheads.
  static ZYTA::Factory* hpehfactorylist[];
  hpehfactory() : ZYTA::PluginFactory(hpehfactorylist) {}
};

namespace {

FACTORY::HalftoneDorminthFactory cHalftone;
FACTORY::MovementDorminthFactory cMovement;
FACTORY::DotManagementDorminthFactory cDotManagement;
FACTORY::DorminthHeadFactory ph;

}  // namespace

ZYTA::Factory* hpehfactory::hpehfactorylist[] = {&cHalftone, &cMovement, &cDotManagement, &ph, nullptr};

namespace {
hpehfactory hpehfactoryobject;
}

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &hpehfactoryobject; }
