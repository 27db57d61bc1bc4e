// The swath-setup object of the Tessik printers (printer family 5, the pa08
// plug-in): which printer identifiers the engine serves and their
// sub-families, the class names of the Brackwen companions and the Tessik
// print modes, the family's limits and edge-to-edge over-sprays, and for
// every page the print mode written as the binary-descriptor bag (17 decimal
// keys in section "Standard") with the dual-head and fade-black options.
//
// The plug-in's factory hands it out as PSSBase*, then void* (pssbase.h).
#pragma once

#include <pcg/pssgeneric.h>

class PSS : public PSSGeneric {
 public:
  PSS();

  // The sub-family of the printer record's identifier, kept for later pages;
  // 49 (nothing written) for an identifier this plug-in does not serve, 1
  // without a printer record.
  unsigned GetPrinterSubFamily(tagPrinterSubFamily* subFamily) override;
  // 1 when edge-to-edge pages get their rasters expanded (glossy media with
  // the colour head in use). Some printers change their over-spray amounts
  // here, once and for the rest of the document.
  unsigned GetExpandEdgeToEdgeRasters(unsigned int* value) override;
  // Requested quality 5 prints as 2; 1 to 4 as asked; others keep the
  // effective quality.
  unsigned MapRequestedPrintQuality() override;
  unsigned ValidatePrinterID(unsigned int printerId) override;
  // With the debugging settings on, "BuildSwaths" and "Azurline" of section
  // "Configuration"; 0 when that file no longer reads.
  int ReadConfigFile() override;

 protected:
  void GenerateBinaryCMYKDescriptor() override;

 private:
  void ResetBag();
  void ChooseDualHead(unsigned subFamily);
  void ChooseEffectiveCartridges();
};
