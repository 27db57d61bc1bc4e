// The swath-setup object of the Sordavel printers (printer family 4): which
// printer identifiers the engine serves and their sub-families, the class
// names of the Dorminth companions, and for every page the print mode written
// as the binary-descriptor bag (17 decimal keys in section "Standard") with
// the dual-head and fade-black options.
//
// One source makes both builds: with CVN_FAMILY_PB08 it is the earlier pb08
// revision (41 identifiers, its own sub-family numbers above 28, its dual-head
// set and clearing rule).
//
// The plug-in's factory hands it out as PSSBase*, then void* (pssbase.h).
#pragma once

#include <pcg/pssgeneric.h>

#include <cstdint>

class PSS : public PSSGeneric {
 public:
  PSS();

  // "PCG" and "PMI" of the framework's section "HPEP" name the printer-command
  // and print-mode classes; the Dorminth movement and dot management are fixed.
  unsigned Initialize() override;
  // The sub-family of the printer's identifier, kept for later pages; 49
  // (nothing changes) for an identifier this build does not serve.
  unsigned GetPrinterSubFamily(tagPrinterSubFamily* subFamily) override;
  // 1 when edge-to-edge pages on this media get their rasters expanded; some
  // printers then spray equally on both sides for the rest of the document.
  unsigned GetExpandEdgeToEdgeRasters(unsigned int* value) override;
  // Requested quality 5 is 4 on glossy media and 2 on any other.
  unsigned MapRequestedPrintQuality() override;
  unsigned ValidatePrinterID(unsigned int printerId) override;

 protected:
  void GenerateBinaryCMYKDescriptor() override;

 private:
  struct PageFacts;
  void ChooseDualHead(unsigned subFamily);
  void ClearDualHead(const PageFacts& page, unsigned subFamily);
  void ChooseEffectivePair();
};
