// Plug-in entry of the core library: the factory list that the framework
// asks when the core is loaded as the "hpec" plug-in.
#include <diz/hpec.h>
#include <diz/hpes.factory.h>
#include <diz/qobjectsfactory.h>
#include <diz/swathbuilder.h>
#include <zyta/factory.h>

#include "hpestrings.h"
#ifdef CVN_WITH_COLOR
#include "dizcolor/colorfactories.h"
#endif

namespace {

FACTORY::HPESFactory cHPES;
FACTORY::QObjectsFactory cQObjects;
FACTORY::EDSFactory cCDS;
FACTORY::SwathBuilderFactory cSwathBuilder;
#ifdef CVN_WITH_COLOR
FACTORY::REAFactory cREA;
FACTORY::ImageSharpenFactory cImageSharpen;
FACTORY::ColorInlineEnhancedLUTFactory cCC;
#endif

}  // namespace

class hpecfactory : public ZYTA::PluginFactory {
 public:
  // Asked in this order; the first factory that knows a name builds it.
  static ZYTA::Factory* hpecfactorylist[];
  hpecfactory() : ZYTA::PluginFactory(hpecfactorylist) {}
};

ZYTA::Factory* hpecfactory::hpecfactorylist[] = {
    &cHPES,
    &cQObjects,
    &cSwathBuilder,
#ifdef CVN_WITH_COLOR
    &cREA,
    &cImageSharpen,
#endif
    &cCDS,
#ifdef CVN_WITH_COLOR
    &cCC,
#endif
    nullptr,
};

namespace {
hpecfactory hpecfactoryobject;
}

// Link anchor: keeps the C interface and the name tables in the library.
// Nothing calls it.
void Pullin() {
  void* volatile keep[] = {reinterpret_cast<void*>(&CreateHostPrintEngine),
                           reinterpret_cast<void*>(&PullInDIZStrings)};
  (void)keep;
}

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &hpecfactoryobject; }
