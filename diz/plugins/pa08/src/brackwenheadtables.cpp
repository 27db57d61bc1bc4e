#include <brackwen/headtables.h>

using namespace brackwen;

namespace {

// Bit j of fire-group byte b fires nozzle (141 or 301 for even or odd bytes)
// + (3 x (b div 2) mod 20) - 20 j: every byte steps down the head by 20
// nozzles, and byte pairs start three nozzles further on.
constexpr ColorMap MakeColorMap() {
  ColorMap map{};
  for (unsigned b = 0; b < kFiregroupBytes; ++b)
    for (unsigned j = 0; j < 8; ++j)
      map[8 * b + j] = static_cast<uint16_t>((b % 2 == 0 ? 141 : 301) + (3 * (b / 2)) % 20 - 20 * j);
  return map;
}

constexpr MonoMap MakeMonoMap() {
  const ColorMap row = MakeColorMap();
  MonoMap map{};
  for (unsigned i = 0; i < kColorMapEntries; ++i) {
    map[i] = row[i];
    map[kColorMapEntries + i] = static_cast<uint16_t>(row[i] + kRowNozzles);
  }
  return map;
}

constexpr OffsetTable Filled(uint16_t value) {
  OffsetTable table{};
  for (uint16_t& entry : table) entry = value;
  return table;
}

}  // namespace

const ColorMap BRACKWEN_COLOR_NOZZLE_BIT_MAP = MakeColorMap();
const ColorMap BRACKWEN_PHOTO_NOZZLE_BIT_MAP = MakeColorMap();
const OffsetTable BRACKWEN_COLOR_NOZZLE_HORIZONTAL_OFFSET = Filled(0);
const OffsetTable BRACKWEN_PHOTO_NOZZLE_HORIZONTAL_OFFSET = Filled(0);
const MonoMap BRACKWEN_MONO_NOZZLE_BIT_MAP = MakeMonoMap();
const OffsetTable BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_1 = Filled(27);
const OffsetTable BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_2 = Filled(0);
