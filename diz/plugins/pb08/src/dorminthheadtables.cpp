/*
 * Holds the nozzle maps, offsets and skew corrections that the printheads use. Most tables are
 * computed by constexpr functions from a few start values, so they are constants in place before
 * any constructor runs. FindSkewRow is the one lookup made at run time.
 */
#include <dorminth/headtables.h>

namespace dorminth {

namespace {

using ColorTable = std::array<uint16_t, kColorNozzles>;
using MonoTable = std::array<uint16_t, kMonoNozzles>;

// Left to right: 20 runs of 8, run g counting down by 4 from its start.
constexpr uint16_t kLeftToRightStarts[20] = {64,  96,  128, 160, 94, 126, 158, 32, 127, 159,
                                             30,  62,  157, 31,  63, 95,  29,  61, 93,  125};

// Run 0 goes 64, 60, ... 36. The lowest start is 29, which ends at 1, and the highest is 160;
// together the runs hold each number from 1 to 160 once, so a changed start would repeat some
// nozzles and lose others.
constexpr ColorTable MakeLeftToRight() {
  ColorTable t{};
  for (unsigned g = 0; g < 20; ++g)
    for (unsigned k = 0; k < 8; ++k) t[8 * g + k] = static_cast<uint16_t>(kLeftToRightStarts[g] - 4 * k);
  return t;
}

// Right to left: run g is 32 x (g mod 5) plus the pattern g div 5.
constexpr uint16_t kRightToLeftPatterns[4][8] = {
    {26, 30, 18, 22, 10, 14, 2, 6},
    {28, 32, 20, 24, 4, 8, 12, 16},
    {25, 29, 17, 21, 9, 13, 1, 5},
    {27, 31, 19, 23, 3, 7, 11, 15},
};

// Run 7 has 7 mod 5 = 2 and 7 div 5 = 1, so its first entry is 64 + 28 = 92. Each pattern covers
// one remainder modulo 4, which again gives every number from 1 to 160 once.
constexpr ColorTable MakeRightToLeft() {
  ColorTable t{};
  for (unsigned g = 0; g < 20; ++g)
    for (unsigned k = 0; k < 8; ++k) t[8 * g + k] = static_cast<uint16_t>(32 * (g % 5) + kRightToLeftPatterns[g / 5][k]);
  return t;
}

// Blocks of 32 nozzles: even nozzles take `even`; odd nozzles `oddInEvenBlocks`
// in blocks 0, 2, 4 and `oddInOddBlocks` in blocks 1, 3.
constexpr ColorTable MakeOffsetPattern(uint16_t even, uint16_t oddInEvenBlocks, uint16_t oddInOddBlocks) {
  ColorTable t{};
  for (unsigned i = 0; i < kColorNozzles; ++i) {
    // With pattern A (2, 0, 1), nozzle 1 lies in block 0 and gets 0, nozzle 33 lies in block 1 and
    // gets 1, and nozzle 34 is even and gets 2.
    const bool oddBlock = (i / 32) % 2 == 1;
    t[i] = (i % 2 == 0) ? even : (oddBlock ? oddInOddBlocks : oddInEvenBlocks);
  }
  return t;
}

// Entry (quarter q, row r, column j) = R(j) + D(r) + Q(q); row 7 of the last
// two quarters goes 40 nozzles further up.
constexpr int kMonoColumn[16] = {448, 128, 408, 88, 368, 48, 328, 8, 608, 288, 568, 248, 528, 208, 488, 168};
constexpr int kMonoRow[10] = {0, 28, 16, 4, 32, 20, 8, -4, 24, 12};
constexpr int kMonoQuarter[4] = {0, -1, -6, -7};

constexpr MonoTable MakeMonoMap() {
  MonoTable t{};
  for (unsigned q = 0; q < 4; ++q)
    for (unsigned r = 0; r < kMapRows; ++r)
      for (unsigned j = 0; j < kMapColumns; ++j) {
        // Row 7 has the one negative step, -4. In quarter 3 the column starting at 8 would come to
        // 8 - 4 - 7 = -3 and wrap to a huge unsigned value; with 36 it gives 37.
        const int row = (r == 7 && q >= 2) ? 36 : kMonoRow[r];
        t[q * kQuarterNozzles + r * kMapColumns + j] = static_cast<uint16_t>(kMonoColumn[j] + row + kMonoQuarter[q]);
      }
  return t;
}

constexpr MonoTable MakeMonoOffsets() {
  // The four values repeat along each half, and the second half lies 19 below the first
  // throughout.
  constexpr uint16_t first[4] = {20, 19, 21, 20}, second[4] = {1, 0, 2, 1};
  MonoTable t{};
  for (unsigned i = 0; i < kMonoNozzles; ++i) t[i] = i < kMonoNozzles / 2 ? first[i % 4] : second[i % 4];
  return t;
}

// Even nozzles carry 255, the value the black head tests for when it hands out the half-pixel
// rest.
constexpr std::array<uint8_t, kMonoNozzles> MakeSkewMarks() {
  std::array<uint8_t, kMonoNozzles> t{};
  for (unsigned i = 0; i < kMonoNozzles; ++i) t[i] = i % 2 == 0 ? 255 : 1;
  return t;
}

// Both bounds of a row are inclusive. Settings 6 to 10 and those above 16 fall in no row, so they
// get no correction.
constexpr SkewRow kSkewRows[] = {
    {0, 2, {2, 1, 1, 0}, 60},
    {3, 5, {1, 1, 0, 0}, 15},
    {11, 13, {0, 0, 1, 1}, 240},
    {14, 16, {0, 1, 1, 2}, 60},
};

}  // namespace

const ColorTable kColorMapLeftToRight = MakeLeftToRight();
const ColorTable kColorMapRightToLeft = MakeRightToLeft();
// Written out by hand. Entry i + 80 is the neighbour of entry i within the pairs 1-2, 3-4 and so
// on: entry 0 is 124 and entry 80 is 123. A change in one half needs its match in the other.
const ColorTable kColorMapBothWays = {
    124, 98,  91,  65,  60,  34,  27,  1,   81,  71,  50,  40,  17,  7,   155, 129, 56,  46,  23,  13,
    145, 135, 114, 104, 29,  3,   151, 141, 120, 110, 87,  77,  157, 131, 126, 100, 93,  67,  62,  36,
    116, 106, 83,  73,  52,  42,  19,  9,   89,  79,  58,  48,  25,  15,  147, 137, 64,  38,  31,  5,
    153, 143, 122, 112, 21,  11,  159, 133, 128, 102, 95,  69,  149, 139, 118, 108, 85,  75,  54,  44,
    123, 97,  92,  66,  59,  33,  28,  2,   82,  72,  49,  39,  18,  8,   156, 130, 55,  45,  24,  14,
    146, 136, 113, 103, 30,  4,   152, 142, 119, 109, 88,  78,  158, 132, 125, 99,  94,  68,  61,  35,
    115, 105, 84,  74,  51,  41,  20,  10,  90,  80,  57,  47,  26,  16,  148, 138, 63,  37,  32,  6,
    154, 144, 121, 111, 22,  12,  160, 134, 127, 101, 96,  70,  150, 140, 117, 107, 86,  76,  53,  43,
};
const ColorTable kOffsetPatternA = MakeOffsetPattern(2, 0, 1);
const ColorTable kOffsetPatternB = MakeOffsetPattern(0, 1, 2);
const MonoTable kMonoMap = MakeMonoMap();
const MonoTable kMonoOffsets = MakeMonoOffsets();
const std::array<uint8_t, kMonoNozzles> kMonoSkewMarks = MakeSkewMarks();

const SkewRow* FindSkewRow(unsigned setting) {
  for (const SkewRow& row : kSkewRows)
    if (row.first <= setting && setting <= row.last) return &row;
  return nullptr;
}

}  // namespace dorminth
