// Plug-in entry of the pa08 command-generator library: the factory list the
// framework asks when the library is loaded as the "hpep" plug-in.
#include <pcg/pcgfactory.h>
#include <tessik/hpepfactory.h>

namespace {

FACTORY::PCGMarrowenFactory pcg;
FACTORY::PMITessikFactory pmi;
FACTORY::PSSTessikFactory pss;

}  // namespace

ZYTA::Factory* hpepfactory::hpepfactorylist[] = {&pcg, &pmi, &pss, nullptr};

namespace {
hpepfactory hpepfactoryobject;
}

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &hpepfactoryobject; }
