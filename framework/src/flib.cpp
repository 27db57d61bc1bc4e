// Entry of the framework library as a plug-in: its factory list and
// GetFactory. The statics are constant-initialised, so they are ready before
// anybody can call GetFactory.
#include "zyta/fwfactories.h"

namespace {
FACTORY::FWLibFactory cFWlib;
FACTORY::FWElementsFactory cFWElements;
}  // namespace

ZYTA::Factory* flibfactory::flibfactorylist[] = {&cFWlib, &cFWElements, nullptr};

static flibfactory flibfactoryobject;

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &flibfactoryobject; }
