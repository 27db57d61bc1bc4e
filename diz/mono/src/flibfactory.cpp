// Entry of the one-library engine: the one factory list every creation by
// name is answered from, GetFactory, and the link anchor Pullin. The engine
// registers this library as its only plug-in ("common prefix" + "hpec").
#include <diz/diz.h>
#include <diz/hpec.h>
#include <diz/hpes.factory.h>
#include <diz/qobjectsfactory.h>
#include <diz/swathbuilder.h>
#include <mono/factories.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/fwfactories.h>
#include <zyta/mfcolortable.h>
#include <zyta/pad.h>
#include <zyta/sobject.h>

#include <brackwen/factories.h>
#include <pcg/pcgfactory.h>

#include <memory>

#include "dizcolor/colorfactories.h"
#include "hpestrings.h"

namespace {

FACTORY::FWLibFactory cFWLib;
FACTORY::FWElementsFactory cFWElements;
FACTORY::HPESFactory cHPES;
FACTORY::QObjectsFactory cQObjects;
FACTORY::SwathBuilderFactory cSwathBuilder;
FACTORY::REAFactory cREA;
FACTORY::ImageSharpenFactory cImageSharpen;
FACTORY::EDSFactory cEDS;
FACTORY::ColorInlineEnhancedLUTFactory cColorInline;
FACTORY::HalftonePellionFactory cHalftonePellion;
FACTORY::MovementPellionFactory cMovementPellion;
FACTORY::PellionHeadFactory cPellionHeads;
FACTORY::DotManagementBrackwenFactory cDotManagementBrackwen;
FACTORY::PCGMarrowenFactory cPCGMarrowen;
FACTORY::PMIVesprinFactory cPMIVesprin;

}  // namespace

ZYTA::Factory* flibfactory::flibfactorylist[] = {
    &cFWLib,
    &cFWElements,
    &cHPES,
    &cQObjects,
    &cSwathBuilder,
    &cREA,
    &cImageSharpen,
    &cEDS,
    &cColorInline,
    &cHalftonePellion,
    &cMovementPellion,
    &cPellionHeads,
    &cDotManagementBrackwen,
    &cPCGMarrowen,
    &cPMIVesprin,
    mono::SwathSetupFactory(),
    nullptr,
};

static flibfactory flibfactoryobject;

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &flibfactoryobject; }

// Link anchor: keeps the framework and core classes in the library. Nothing
// calls it; whatever it makes it frees again.
DIZ_EXPORT void Pullin() {
  std::unique_ptr<ZYTA::FRAMEWORK> framework(new ZYTA::FRAMEWORK());
  std::unique_ptr<ZYTA::EPipeline> pipeline(new ZYTA::EPipeline());
  std::unique_ptr<ZYTA::MFColorTable> table(new ZYTA::MFColorTable());
  std::unique_ptr<ZYTA::SOURCEPAD> pad(new ZYTA::SOURCEPAD());
  std::unique_ptr<ZYTA::SFileRead> reader(new ZYTA::SFileRead());
  DestroyHostPrintEngine(CreateHostPrintEngine());
  PullInDIZStrings();
}
