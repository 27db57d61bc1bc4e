// Plug-in entry of the pb08/pc08 halftoning and mechanics library (built once
// per family): the factory list the framework asks when the library is
// loaded as the "hpeh" plug-in.
#include <dorminth/factories.h>
#include <zyta/factory.h>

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
