/*
 * Describes the three Brackwen print heads as constant geometry records, which the constructors
 * hand to the BrackwenHead base. The colour head sits in slot 1, while the photo and black heads
 * both name slot 2. The code beyond that data covers the colour bank offsets and the black head's
 * nozzle numbering.
 */
#include <brackwen/headtables.h>
#include <brackwen/printheads.h>

using namespace brackwen;

namespace {

//                                   slot      type  nozzles reads vres colours fg bytes, per byte, x, segments,
//                                   colours in a fire group, offset resolution, head data, maps, offsets
const PrintheadGeometry kColorHead = {
    CL_SLOT1, CT_CMY, 312, 1, 600, 3, kFiregroupBytes, 8, 1, 1, 1, 1200, 0x33,
    BRACKWEN_COLOR_NOZZLE_BIT_MAP.data(), BRACKWEN_COLOR_NOZZLE_BIT_MAP.data(),
    {BRACKWEN_COLOR_NOZZLE_HORIZONTAL_OFFSET.data(), BRACKWEN_COLOR_NOZZLE_HORIZONTAL_OFFSET.data(),
     BRACKWEN_COLOR_NOZZLE_HORIZONTAL_OFFSET.data()},
};
const PrintheadGeometry kPhotoHead = {
    CL_SLOT2, CT_Kcm, 312, 1, 600, 3, kFiregroupBytes, 8, 1, 1, 1, 1200, 0x32,
    BRACKWEN_PHOTO_NOZZLE_BIT_MAP.data(), BRACKWEN_PHOTO_NOZZLE_BIT_MAP.data(),
    {BRACKWEN_PHOTO_NOZZLE_HORIZONTAL_OFFSET.data(), BRACKWEN_PHOTO_NOZZLE_HORIZONTAL_OFFSET.data(),
     BRACKWEN_PHOTO_NOZZLE_HORIZONTAL_OFFSET.data()},
};
// Two colours: the black head's two nozzle rows.
const PrintheadGeometry kMonoHead = {
    CL_SLOT2, CT_K, kRowNozzles, 1, 1200, 2, kFiregroupBytes, 8, 1, 1, 1, 1200, 0x31,
    BRACKWEN_MONO_NOZZLE_BIT_MAP.data(), BRACKWEN_MONO_NOZZLE_BIT_MAP.data(),
    {BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_1.data(), BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_2.data(), nullptr},
};

struct BankOffsets {
  uint16_t offsets[3];
};
constexpr BankOffsets kColorBanks = {{120, 60, 0}};
constexpr BankOffsets kColorBanksVariant1 = {{108, 54, 0}};

}  // namespace

BrackwenColorPrinthead::BrackwenColorPrinthead() : BrackwenHead(kColorHead, 0x53) {
  for (unsigned bank = 0; bank < 3; ++bank) m_ab2ColorbankOffset[bank] = kColorBanks.offsets[bank];
}
BrackwenColorPrinthead::~BrackwenColorPrinthead() {}

// Fills three entries, so the caller's array needs room for them; a null pointer is ignored.
// Variant 1 answers 108, 54, 0 and every other variant 120, 60, 0, whatever the member array
// holds.
void BrackwenColorPrinthead::GetColorbankOffset(unsigned short* offsets, unsigned char variant, unsigned char) {
  if (!offsets) return;
  const BankOffsets& banks = variant == 1 ? kColorBanksVariant1 : kColorBanks;
  for (unsigned bank = 0; bank < 3; ++bank) offsets[bank] = banks.offsets[bank];
}

BrackwenPhotoPrinthead::BrackwenPhotoPrinthead() : BrackwenHead(kPhotoHead, 0x52) {}
BrackwenPhotoPrinthead::~BrackwenPhotoPrinthead() {}

BrackwenMonoPrinthead::BrackwenMonoPrinthead() : BrackwenHead(kMonoHead, 0x51) {}
BrackwenMonoPrinthead::~BrackwenMonoPrinthead() {}

// Interleaves the two nozzle rows once the head has more than one row's worth of nozzles. The
// first row lands on even numbers (nozzle 5 gives 10) and the second on odd ones: nozzle
// kRowNozzles gives 1, the next gives 3. The final modulo keeps the answer below the nozzle count.
unsigned short BrackwenMonoPrinthead::MapNozzleNumToRLN(unsigned short nozzle) {
  const uint32_t count = m_b2NozzlesPerColor;
  if (count == 0) return nozzle;
  if (count <= kRowNozzles) return static_cast<unsigned short>(nozzle % count);
  const uint32_t row = nozzle < kRowNozzles ? 2u * nozzle : 2u * nozzle - (2 * kRowNozzles - 1);
  return static_cast<unsigned short>(row % count);
}
