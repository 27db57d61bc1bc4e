/*
 * Adds a stagger amount per bank to the head's colour offsets, and hands out both the offsets and
 * the amounts.
 */
#include <mech/colorprinthead.h>
#include <zyta/properties.h>

#include "colordelays.h"

namespace {

const char* const kStaggerKeys[2][ColorPrinthead::kBanks] = {
    {"StaggerAmountSlot1Bank1", "StaggerAmountSlot1Bank2", "StaggerAmountSlot1Bank3"},
    {"StaggerAmountSlot2Bank1", "StaggerAmountSlot2Bank2", "StaggerAmountSlot2Bank3"},
};

}  // namespace

ColorPrinthead::ColorPrinthead() : m_ab4StaggerAmount{} {
  m_ab2ColorbankOffset[0] = 97;
  m_ab2ColorbankOffset[1] = 55;
  m_ab2ColorbankOffset[2] = 0;
  m_bHeadData = 35;
}

ColorPrinthead::~ColorPrinthead() {}

void ColorPrinthead::GetColorDelays(int* delays) { CopyColorDelays(m_asb4ColorOffset, m_b2ColorsOnHead, delays); }

void ColorPrinthead::SetStaggerAmount() {
  const char* const* keys = kStaggerKeys[m_eSlotType == CL_SLOT1 ? 0 : 1];
  for (unsigned bank = 0; bank < kBanks; ++bank) {
    if (m_pDebugProperties) {
      int32_t amount = 0;
      // The amount already held is passed as the default, so a bank without the property keeps it.
      m_pDebugProperties->GetProperty(keys[bank], &amount, static_cast<int32_t>(m_ab4StaggerAmount[bank]),
                                      "ESwathBuilder");
      m_ab4StaggerAmount[bank] = static_cast<uint32_t>(amount);
    }
    // Adds to the offset in place, so each further call shifts it again. Unsigned arithmetic
    // wraps, so an amount read as -3 still takes an offset of 10 to 7.
    m_asb4ColorOffset[bank] = static_cast<int32_t>(static_cast<uint32_t>(m_asb4ColorOffset[bank]) + m_ab4StaggerAmount[bank]);
  }
}

void ColorPrinthead::GetStaggerAmount(unsigned int* amounts) {
  if (!amounts) return;
  for (unsigned bank = 0; bank < kBanks; ++bank) amounts[bank] = m_ab4StaggerAmount[bank];
}
