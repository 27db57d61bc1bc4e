// Library factories of the core for the engine object, its processed-data
// sink and its entry element.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

// Object "HostPrintEngine" (a new engine in state 0); element
// "EProcessedData".
class HPESFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
  void* CreateObject(const char* name) override;
};

// Element "EDS": the pass-through at the entry of every document pipeline.
class EDSFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

}  // namespace FACTORY
