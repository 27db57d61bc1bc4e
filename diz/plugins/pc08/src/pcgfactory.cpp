/*
 * Creates the plugin's objects by name, as an untyped pointer or as a pipeline element, and yields
 * null for an unknown name or when memory runs out.
 */
#include <diz/printercommand.h>
#include <pcg/eprintcommandgenerator.h>
#include <pcg/marrowenprintercommand.h>
#include <pcg/pcgfactory.h>

#include <new>

namespace FACTORY {

void* PCGMarrowenFactory::CreateObject(const char* name) {
  static const char* const pchNames[] = {"SendCommand", "MarrowenPrinterCommand", nullptr};
  switch (ZYTA::FindFactoryName(pchNames, name)) {
    case 0: return static_cast<void*>(new (std::nothrow) SendCommand());
    // The inner cast fixes the address that void* carries, so it must be read back as
    // PrinterCommand*.
    case 1: return static_cast<void*>(static_cast<PrinterCommand*>(new (std::nothrow) MarrowenPrinterCommand()));
    default: return nullptr;
  }
}

ZYTA::EObject* PCGMarrowenFactory::CreateElement(const char* name) {
  static const char* const pchNames[] = {"EPrintCommandGenerator", nullptr};
  if (ZYTA::FindFactoryName(pchNames, name) != 0) return nullptr;
  return new (std::nothrow) EPrintCommandGenerator();
}

}  // namespace FACTORY
