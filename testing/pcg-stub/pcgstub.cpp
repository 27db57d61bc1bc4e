// The command generator's element and printer-command objects by name, for
// frameworks of tests and tools (the plug-in entry point is the only symbol
// it shows).
#include <pcg/eprintcommandgenerator.h>
#include <pcg/marrowenprintercommand.h>
#include <pcgstub/recorder.h>
#include <zyta/factory.h>

#include <new>

namespace {

const char* const kElements[] = {"EPrintCommandGenerator", nullptr};
// The position in this list is the case number in CreateObject, so a new name needs a matching
// case; the null entry ends the list.
const char* const kObjects[] = {"MarrowenPrinterCommand", "RecordingPrinterCommand", nullptr};

class PcgStubFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override {
    if (ZYTA::FindFactoryName(kElements, name) != 0) return nullptr;
    return new (std::nothrow) EPrintCommandGenerator();
  }

  void* CreateObject(const char* name) override {
    PrinterCommand* object = nullptr;
    // Both objects are held as PrinterCommand pointers before becoming void, so a caller must cast
    // back to PrinterCommand and not to the derived class.
    switch (ZYTA::FindFactoryName(kObjects, name)) {
      case 0: object = new (std::nothrow) MarrowenPrinterCommand(); break;
      case 1: object = new (std::nothrow) pcgstub::RecordingPrinterCommand(); break;
      default: return nullptr;
    }
    return static_cast<void*>(object);
  }
};

PcgStubFactory cPcgStub;
// Defined after cPcgStub and before the plug-in object, which takes this list in its constructor;
// globals in one file are constructed in that order.
ZYTA::Factory* pcgstubfactorylist[] = {&cPcgStub, nullptr};

class PcgStubPluginFactory : public ZYTA::PluginFactory {
 public:
  PcgStubPluginFactory() : ZYTA::PluginFactory(pcgstubfactorylist) {}
};
PcgStubPluginFactory pcgstubfactoryobject;

}  // namespace

// C linkage keeps the symbol name unmangled for lookup by name. The object is static, so the
// caller must not delete it.
extern "C" ZYTA::PluginFactory* GetFactory(void) { return &pcgstubfactoryobject; }
