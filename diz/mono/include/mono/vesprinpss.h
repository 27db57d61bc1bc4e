// The swath-setup object of the Vesprin printers (printer family 6), made by
// the name "PSS" from slot 16 of the engine's factory list: the printer
// identifiers the engine serves and their sub-families, the fixed class names
// of the Pellion and Vesprin companions, and for every page the print mode
// written as the binary-descriptor bag with the dual-head and fade-black
// options. The checks, the compression type and the element chain are the
// shared swath setup's.
//
// Both deliverables compile it; the second (CVN_MONO_PE) also serves printer
// 445 and keeps image-sharpening level 11.
//
// The factory hands the object out as PSSBase*, then void* (pssbase.h); the
// caller owns it.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

class PSSVesprinFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

}  // namespace FACTORY
