// Read-only tables of the pb08/pc08 printheads: nozzle maps in firing order
// (1-based nozzle numbers, each a permutation; fire groups take consecutive
// runs), horizontal offsets in pixels at 600 dpi, and the black head's skew
// settings.
#pragma once

#include <array>
#include <cstdint>

namespace dorminth {

constexpr unsigned kColorNozzles = 160;
constexpr unsigned kMonoNozzles = 640;

extern const std::array<uint16_t, kColorNozzles> kColorMapLeftToRight;
extern const std::array<uint16_t, kColorNozzles> kColorMapRightToLeft;
extern const std::array<uint16_t, kColorNozzles> kColorMapBothWays;
extern const std::array<uint16_t, kColorNozzles> kOffsetPatternA;
extern const std::array<uint16_t, kColorNozzles> kOffsetPatternB;
extern const std::array<uint16_t, kMonoNozzles> kMonoMap;
extern const std::array<uint16_t, kMonoNozzles> kMonoOffsets;
// 255: the nozzle takes the odd part of a skew correction.
extern const std::array<uint8_t, kMonoNozzles> kMonoSkewMarks;

// Skew settings of the black head: per quarter of each column (nozzles
// 0-79, 80-159, 160-239, 240-319 and again from 320) a correction in half
// pixels, and the pattern code that says which map columns change places.
struct SkewRow {
  uint16_t first, last;  // settings of the row
  uint8_t correction[4];
  uint8_t code;
};
// The row of a setting; settings in no row correct nothing and give code 0.
const SkewRow* FindSkewRow(unsigned setting);

// Map columns exchanged for each bit pair of a pattern code, lowest pair
// first.
constexpr unsigned kSkewPairColumns[4] = {4, 0, 12, 8};
constexpr unsigned kMapRows = 10, kMapColumns = 16, kQuarterNozzles = 160;

}  // namespace dorminth
