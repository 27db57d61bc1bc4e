// The library factory of the Marrowen command generator: the element
// "EPrintCommandGenerator", the command sink "SendCommand" and the printer
// commands "MarrowenPrinterCommand". Every hpep plug-in that speaks Marrowen
// puts a static one into its factory list.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

class PCGMarrowenFactory : public ZYTA::LibraryFactory {
 public:
  // A new SendCommand, or a new MarrowenPrinterCommand as PrinterCommand*;
  // null for any other name.
  void* CreateObject(const char* name) override;
  // A new EPrintCommandGenerator; null for any other name.
  ZYTA::EObject* CreateElement(const char* name) override;
};

}  // namespace FACTORY
