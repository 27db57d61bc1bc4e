/*
 * Computes the firing order and offset tables of a colour and a black printhead and maps nozzle
 * numbers to lines. The geometry blocks hold pointers into the tables, which therefore have to
 * live as long as the heads do. Each head passes its block to SetGeometry when constructed; its
 * line mapping asks for the head height anew on each call.
 */
#include <mono/pellionheads.h>

namespace pellion {

namespace {

// Pair k of runs starts from t = b[k / 10] + (12 (k mod 10)) mod 40: every
// residue 1 to 40 once.
constexpr uint16_t kRunBase[4] = {1, 3, 4, 2};
// Pair 13 starts from 3 + 36 = 39.
constexpr uint16_t RunStart(unsigned k) { return static_cast<uint16_t>(kRunBase[k / 10] + (12 * (k % 10)) % 40); }

// Run 2k fires s, s - 40, ..., s - 280 and run 2k + 1 s + 40, ..., s + 320,
// with s = t + 280.
constexpr HeadTable MakeColorMap() {
  // Each pair covers t to t + 600 in steps of 40, so the 40 pairs name every number from 1 to 640
  // once. Pair 0 has s = 281: it fires 281 down to 1, then 321 up to 601.
  HeadTable m{};
  for (unsigned k = 0; k < 40; ++k) {
    const unsigned s = RunStart(k) + 280u;
    for (unsigned i = 0; i < 8; ++i) {
      m[16 * k + i] = static_cast<uint16_t>(s - 40 * i);
      m[16 * k + 8 + i] = static_cast<uint16_t>(s + 40 * (i + 1));
    }
  }
  return m;
}

// Run 2k fires t, t + 40, ..., t + 280 and run 2k + 1 t + 600 down to t + 320.
constexpr HeadTable MakeMonoMap() {
  // Holds the same numbers as the colour map in another order: pair 0 fires 1 up to 281, then 601
  // down to 321.
  HeadTable m{};
  for (unsigned k = 0; k < 40; ++k) {
    const unsigned t = RunStart(k);
    for (unsigned i = 0; i < 8; ++i) {
      m[16 * k + i] = static_cast<uint16_t>(t + 40 * i);
      m[16 * k + 8 + i] = static_cast<uint16_t>(t + 600 - 40 * i);
    }
  }
  return m;
}

constexpr HeadTable Halves(uint16_t first, uint16_t second) {
  HeadTable t{};
  for (unsigned i = 0; i < kNozzles; ++i) t[i] = i < kNozzles / 2 ? first : second;
  return t;
}

}  // namespace

const HeadTable kColorMap = MakeColorMap();
const HeadTable kMonoMap = MakeMonoMap();
const HeadTable kCyanMagentaOffsets = Halves(18, 0);
const HeadTable kYellowOffsets = Halves(17, 0);
const HeadTable kMonoSegmentOneOffsets = Halves(85, 67);
const HeadTable kMonoSegmentTwoOffsets = Halves(18, 0);

unsigned short InterleavedLine(unsigned short nozzle, unsigned short height) {
  // Up to half height the numbers simply repeat every height nozzles. Height 0 must not reach the
  // modulo and counts as full height.
  if (height != 0 && height <= kNozzles / 2) return static_cast<unsigned short>(nozzle % height);
  if (nozzle < kNozzles / 2) return static_cast<unsigned short>(2u * nozzle);
  return static_cast<unsigned short>(2u * nozzle - (kNozzles - 1));
}

}  // namespace pellion

using namespace pellion;

namespace {

const PrintheadGeometry kColorHead = {
    CL_SLOT1, CT_CMY, kNozzles, 1, 1200, 3, 80, 8, 1, 1, 1, 1200, 67,
    kColorMap.data(), kColorMap.data(),
    {kCyanMagentaOffsets.data(), kCyanMagentaOffsets.data(), kYellowOffsets.data()},
};

const PrintheadGeometry kMonoHead = {
    CL_SLOT2, CT_K, kNozzles, 1, 1200, 2, 80, 8, 1, 1, 1, 1200, 65,
    kMonoMap.data(), kMonoMap.data(),
    {kMonoSegmentOneOffsets.data(), kMonoSegmentTwoOffsets.data(), nullptr},
};

}  // namespace

PellionColorPrinthead::PellionColorPrinthead() { SetGeometry(kColorHead); }
PellionColorPrinthead::~PellionColorPrinthead() {}

unsigned short PellionColorPrinthead::MapNozzleNumToRLN(unsigned short nozzle) {
  return InterleavedLine(nozzle, GetTotalHeadHeight());
}

// The caller provides room for three offsets. A second argument of 1 halves them, rounding down:
// 142, 71, 0 becomes 71, 35, 0.
void PellionColorPrinthead::GetColorbankOffset(unsigned short* offsets, unsigned char first, unsigned char second) {
  if (!offsets) return;
  static const unsigned short kFirstOne[3] = {134, 66, 0};
  static const unsigned short kOther[3] = {142, 71, 0};
  const unsigned short* from = first == 1 ? kFirstOne : kOther;
  for (int i = 0; i < 3; ++i) offsets[i] = static_cast<unsigned short>(second == 1 ? from[i] >> 1 : from[i]);
}

PellionMonoPrinthead::PellionMonoPrinthead() { SetGeometry(kMonoHead); }
PellionMonoPrinthead::~PellionMonoPrinthead() {}

unsigned short PellionMonoPrinthead::MapNozzleNumToRLN(unsigned short nozzle) {
  return InterleavedLine(nozzle, GetTotalHeadHeight());
}
