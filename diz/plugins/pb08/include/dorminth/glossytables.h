// Bitmap tables of the glossy raster filters. An entry says, for one input
// pixel and its neighbourhood, which of its two output pixels each plane
// sets (a pair of bits, the higher one the left pixel) and carries in bit 7
// (bit 15) the feedback the next lookup of its chain reads; bit 6 (bits 6 and
// 14) is not read.
//
// The Better and cm24to48 tables are the printer's own. Of the Best and
// three-level tables only a few rows are known: those are kept as they are,
// and every other entry comes from the rule below (BestRuleEntry,
// ThreeLevelRuleEntry), which keeps what the known rows show: an empty pixel
// sets nothing and leaves the feedback alone; a set pixel sets exactly one of
// its two output pixels per plane; at three levels the first plane of a pair
// alone sets one pixel in one of the two lines, the second plane one pixel in
// each line. A measured table replaces this file.
#pragma once

#include <array>
#include <cstdint>

using BetterBitMap = std::array<uint8_t, 128>;
using BestBitMap = std::array<uint8_t, 1024>;
using ExpansionMap = std::array<uint8_t, 32>;
using ThreeLevelBitMap = std::array<uint16_t, 1024>;

extern const BetterBitMap BetterBitMap0, BetterBitMap1, BetterBitMap4, BetterBitMap5;
extern const BestBitMap BestBitMap0, BestBitMap1, BestBitMap2, BestBitMap3;
extern const ExpansionMap cm24to48_maphex0, cm24to48_maphex2;
extern const ThreeLevelBitMap Better_6x6_to_24x12_BitMap0, Better_6x6_to_24x12_BitMap1,
    Better_6x6_to_24x12_BitMap2, Better_6x6_to_24x12_BitMap3, Better_6x6_to_24x12_BitMap4,
    Better_6x6_to_24x12_BitMap5, Better_6x6_to_24x12_BitMap6, Better_6x6_to_24x12_BitMap7;

namespace glossy {

// By number, as the filters' cycles name them (BetterBitMap: 0, 1, 4, 5).
const BetterBitMap& BetterMap(unsigned number);
extern const BestBitMap* const kBestMaps[4];
extern const ThreeLevelBitMap* const kThreeLevelMaps[8];

// Pair bits of a plane in an entry: plane j of a three-plane entry sits at
// bits 5-2j (left pixel) and 4-2j (right pixel).
constexpr unsigned PairShift(unsigned plane) { return 4 - 2 * plane; }
constexpr unsigned kLeft = 2, kRight = 1;

// The rule. The feedback f says where the chain's last dot went: 1 after a
// left dot, so the next goes right. Each set pixel of a plane takes the side
// f prefers, exchanged on odd tables so that the cycle alternates, and
// placed away from a single set neighbour (Best: the side with the set
// neighbour is known; three levels: any neighbour exchanges the side). Every
// dot placed updates f for the next plane and pixel.
//
// Best index: 512f + per plane j (0, 1, 2) l (pixel x - 2) at bit 8-3j,
// c (pixel x) at 7-3j, r (pixel x + 2) at 6-3j.
constexpr uint8_t BestRuleEntry(unsigned table, unsigned index) {
  unsigned f = (index >> 9) & 1;
  unsigned entry = 0;
  for (unsigned j = 0; j < 3; ++j) {
    const unsigned l = (index >> (8 - 3 * j)) & 1, c = (index >> (7 - 3 * j)) & 1, r = (index >> (6 - 3 * j)) & 1;
    if (!c) continue;
    bool right = (f ^ (table & 1)) != 0;
    if (l && !r) right = true;
    if (r && !l) right = false;
    entry |= (right ? kRight : kLeft) << PairShift(j);
    f = right ? 0 : 1;
  }
  return static_cast<uint8_t>(entry | (f << 7));
}

// Three-level index: 512f + per pair j: a (first plane) at bit 8-3j, b
// (second plane) at 7-3j, s (a neighbour set in either plane) at 6-3j. The
// high byte is line 1, the low byte line 2; bit 7 repeats the feedback.
constexpr uint16_t ThreeLevelRuleEntry(unsigned table, unsigned index) {
  unsigned f = (index >> 9) & 1;
  unsigned line1 = 0, line2 = 0;
  for (unsigned j = 0; j < 3; ++j) {
    const unsigned a = (index >> (8 - 3 * j)) & 1, b = (index >> (7 - 3 * j)) & 1, s = (index >> (6 - 3 * j)) & 1;
    if (!a && !b) continue;
    const bool right = (f ^ (table & 1) ^ s) != 0;
    const unsigned side = right ? kRight : kLeft, other = right ? kLeft : kRight;
    if (b) {
      line1 |= side << PairShift(j);
      line2 |= other << PairShift(j);
    } else if (((table >> 1) ^ f) & 1) {
      line2 |= side << PairShift(j);
    } else {
      line1 |= side << PairShift(j);
    }
    f ^= 1;
  }
  return static_cast<uint16_t>(((line1 | (f << 7)) << 8) | line2 | (f << 7));
}

}  // namespace glossy
