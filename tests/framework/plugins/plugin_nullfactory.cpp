// A plug-in whose entry point hands out no factory.
#include <zyta/factory.h>

extern "C" ZYTA::PluginFactory* GetFactory(void) { return nullptr; }
