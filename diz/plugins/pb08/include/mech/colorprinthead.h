// Base of every three-colour and photo printhead: three colour banks with
// their bank offsets (97, 55, 0 nozzle rows), head data 35, and a stagger
// amount per bank that alignment settings add to the colour delays. The
// engines' heads derive from it and fill the geometry in their constructors.
#pragma once

#include <diz/printhead.h>

#include <cstdint>

class ColorPrinthead : public Printhead {
 public:
  static constexpr unsigned kBanks = 3;

  ColorPrinthead();
  ~ColorPrinthead() override;

  // One delay per colour on the head.
  void GetColorDelays(int* delays) override;
  // Reads the three amounts from section "ESwathBuilder" of the property list
  // the print mode gave the head ("StaggerAmountSlot1Bank1" ... for a slot-1
  // head, "StaggerAmountSlot2Bank1" ... for any other), the current amounts
  // as defaults, and adds bank k's amount to colour k's delay. Every call
  // adds again.
  void SetStaggerAmount() override;
  void GetStaggerAmount(unsigned int* amounts) override;

 protected:
  uint32_t m_ab4StaggerAmount[kBanks];
};
