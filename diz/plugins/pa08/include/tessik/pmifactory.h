// Library factory of the Tessik print modes: the object "TessikPMI", handed
// out converted to PrintModeInfo* first; the caller owns it. Its place is the
// print-mode entry of the pa08 command-generator plug-in's factory list.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

class PMITessikFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

}  // namespace FACTORY
