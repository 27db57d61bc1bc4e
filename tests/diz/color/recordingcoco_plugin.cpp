// A plug-in library that serves the recording colour-correction stand-in
// under the name "RecordingCoCo".
#include <zyta/factory.h>

#include <new>

#include "recordingcoco.h"

namespace {

// GetFactory hands out the static pluginFactory, whose list leads to this factory, which makes a
// new RecordingCoCo for each matching request.
class RecordingCoCoFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override {
    static const char* const pchNames[] = {"RecordingCoCo", nullptr};
    if (ZYTA::FindFactoryName(pchNames, name) != 0) return nullptr;
    // The cast comes before the change to void*, so the pointer is that of the CoCoWrapper base. A
    // failed allocation gives null.
    return static_cast<CoCoWrapper*>(new (std::nothrow) RecordingCoCo());
  }
};

RecordingCoCoFactory cRecordingCoCo;
ZYTA::Factory* factoryList[] = {&cRecordingCoCo, nullptr};

class RecordingPluginFactory : public ZYTA::PluginFactory {
 public:
  RecordingPluginFactory() : ZYTA::PluginFactory(factoryList) {}
};
RecordingPluginFactory pluginFactory;

}  // namespace

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &pluginFactory; }
