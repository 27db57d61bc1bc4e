// The nozzle window a head prints the next swath with, as the print modes
// set it after each paper move: on normal pages the union of the head's three
// bank windows, inside the edge-to-edge phases the window the movement
// answers for the head's slot.
#pragma once

#include <diz/movement.h>
#include <diz/printhead.h>

#include <algorithm>

namespace mech {

inline void UseBankWindows(Printhead* head) {
  if (!head) return;
  unsigned short lo = head->GetMinNozzleForTheMode(0), hi = head->GetMaxNozzleForTheMode(0);
  for (unsigned char bank = 1; bank < Printhead::kModeEntries; ++bank) {
    lo = std::min(lo, head->GetMinNozzleForTheMode(bank));
    hi = std::max(hi, head->GetMaxNozzleForTheMode(bank));
  }
  head->SetMinNozzle(lo);
  head->SetMaxNozzle(hi);
}

// heads[0] prints from slot 1, heads[1] from slot 2; either may be absent.
inline void UseMovementWindows(Movement& movement, Printhead* const* heads) {
  for (unsigned slot = 0; slot < 2; ++slot) {
    if (!heads[slot]) continue;
    const auto where = static_cast<tagDIZCartridgeLocationType>(slot);
    heads[slot]->SetMaxNozzle(movement.GetMaxNozzle(where));
    heads[slot]->SetMinNozzle(movement.GetMinNozzle(where));
  }
}

}  // namespace mech
