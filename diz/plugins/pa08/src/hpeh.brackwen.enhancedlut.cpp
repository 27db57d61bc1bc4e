// Plug-in entry of the pa08 halftoning and mechanics library: the factory
// list the framework asks when the library is loaded as the "hpeh" plug-in.
#include <zyta/factory.h>

#include "pa08/hpehfactory.h"

namespace {

FACTORY::HalftoneBrackwenFactory cHalftone;
FACTORY::MovementBrackwenFactory cMovement;
FACTORY::DotManagementBrackwenFactory cDotManagement;
FACTORY::BrackwenHeadFactory ph;
FACTORY::CoCoBrackwenFactory cCoCo;

}  // namespace

ZYTA::Factory* hpehfactory::hpehfactorylist[] = {
    &cHalftone, &cMovement, &cDotManagement, &ph, &cCoCo, nullptr,
};

namespace {
hpehfactory hpehfactoryobject;
}

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &hpehfactoryobject; }
