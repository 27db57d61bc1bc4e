// The QDSD error-diffusion family of the Dorminth halftone element: every
// member turns one contone line into binary plane lines by one rule.
//
// A plane is diffused serpentine (odd lines left to right, even lines right
// to left; with the two-pass flag both, left to right first) along a signed
// 16-bit carry and down to the next line through its error row (entry x + 1
// belongs to output pixel x). At output pixel x of level v:
//   e := carry + (v << shift) + below entry                (16-bit wrap)
//   v = 0: e := e * 31 / 32 (or e / 2), no test
//   else:  a dot when e > Startup[v] + rand_nos[bank[v] * 1024 + noise];
//          a dot sets the pixel's bit and takes 4080 from e
//   below entry := B(e), behind entry += H(e), carry := e - B(e) - H(e)
// with the weight set (B, H) that the plane's switch gives for v; then the
// noise index advances. The behind entry is the one of the pixel visited
// just before x.
//
// A member is data: its planes (input plane, density, level-0 rule, slot,
// counter, output line) and its line rules. Its planes share only the noise
// sequence of the line, each starting from the noise index at which the
// pass began, so they may be diffused in any order or side by side: up to
// eight at once in the lanes of one register where the pass suits that (a
// few output pixels per input pixel), else one after another.
#pragma once

#include <diz/diffusionstep.h>
#include <diz/halftonetables.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace qdsd {

// Carry, error-row and counter slots of the element, named after the planes
// that normally use them.
enum Slot : uint8_t { kC, kc, kM, km, kY, ky, kK, kcd, kmd, kSlots };

// What one dot takes from the carry (255 * 16).
constexpr int32_t kDotCharge = dizht::kDotCharge;

// A share of the error is a sum of its arithmetic right shifts e >> 2,
// e >> 3 and e >> 4, each taken as often as its count says (2 * (e >> 4)
// is not e >> 3).
struct Share {
  uint8_t e2, e3, e4;
};
struct WeightSet {
  Share below;   // B(e), written into the below entry
  Share behind;  // H(e), added to the behind entry
  // What the carry loses, where it is not both shares: W17 keeps
  // e - 2 * (e >> 2), one unit of error less than e - B - H.
  Share taken = {0, 0, 0};
};

// W1 ... W17 by number (0 is not a set). W4 to W15 and W16, W17 are also
// the share cases of the six-plane kernels: A W4, B W5, C W6, D W7, E W8,
// F W12, G W13, H W15, I W11, J W9, K W10, L W14, M W16, N W17. W18 to W21
// belong to the switch of the 2x1 member alone; W18 and W20 keep a carry
// of their own (e - (e >> 3), e - 3 * (e >> 3)).
constexpr int kWeightSetCount = 22;
constexpr WeightSet kWeightSets[kWeightSetCount] = {
    {{0, 0, 0}, {0, 0, 0}},
    {{0, 0, 1}, {0, 0, 0}},  // W1
    {{0, 0, 1}, {0, 0, 1}},  // W2
    {{0, 0, 2}, {0, 0, 1}},  // W3
    {{0, 0, 1}, {0, 0, 2}},  // W4
    {{0, 1, 0}, {0, 1, 0}},  // W5
    {{0, 1, 0}, {0, 1, 1}},  // W6
    {{0, 1, 0}, {1, 0, 0}},  // W7
    {{0, 1, 0}, {1, 0, 1}},  // W8
    {{0, 1, 0}, {1, 1, 0}},  // W9
    {{0, 1, 1}, {1, 0, 1}},  // W10
    {{0, 1, 1}, {1, 1, 0}},  // W11
    {{1, 0, 0}, {1, 0, 0}},  // W12
    {{1, 0, 0}, {1, 0, 1}},  // W13
    {{1, 0, 0}, {1, 1, 0}},  // W14
    {{1, 0, 1}, {1, 0, 1}},  // W15
    {{1, 0, 0}, {0, 1, 0}},  // W16
    {{1, 1, 0}, {0, 1, 0}, {2, 0, 0}},  // W17
    {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}},  // W18
    {{0, 1, 1}, {0, 1, 0}},             // W19
    {{0, 1, 1}, {0, 1, 1}, {0, 3, 0}},  // W20
    {{1, 0, 0}, {0, 1, 1}},             // W21
};

// A weight switch: the set number of every level 0 ... 255, from ranges of
// levels that cover 0 ... 255 once.
using Switch = dizht::LevelTable;
using SwitchRange = dizht::BankRange;
template <size_t N>
constexpr Switch MakeSwitch(const SwitchRange (&ranges)[N]) {
  return dizht::Banks(ranges);
}

// S100, the switch of K2QDSD_100 (levels v and 255 - v share a set).
constexpr SwitchRange kS100Ranges[] = {
    {0, 1, 5},     {254, 255, 5}, {2, 2, 6},     {253, 253, 6}, {3, 5, 7},     {250, 252, 7}, {6, 14, 8},
    {82, 83, 8},   {172, 173, 8}, {241, 249, 8}, {70, 71, 9},   {184, 185, 9}, {79, 81, 10},  {174, 176, 10},
    {41, 49, 11},  {206, 214, 11}, {15, 32, 12}, {63, 66, 12},  {72, 78, 12},  {84, 117, 12}, {138, 171, 12},
    {177, 183, 12}, {189, 192, 12}, {223, 240, 12}, {33, 33, 13}, {222, 222, 13}, {125, 130, 14}, {34, 40, 15},
    {50, 62, 15},  {67, 69, 15},  {118, 124, 15}, {131, 137, 15}, {186, 188, 15}, {193, 205, 15}, {215, 221, 15}};
// The switch of K2QDSD_50_Fast (level 0: W4).
constexpr SwitchRange kS50Ranges[] = {
    {0, 1, 4},     {2, 2, 5},     {3, 4, 6},     {5, 10, 7},    {11, 28, 8},   {164, 167, 8},  {140, 143, 9},
    {158, 163, 10}, {82, 99, 11}, {29, 64, 12},  {126, 133, 12}, {144, 157, 12}, {168, 235, 12}, {65, 66, 13},
    {249, 255, 14}, {67, 81, 15}, {100, 125, 15}, {134, 139, 15}, {236, 248, 15}};
// The switch of K2QDSD_25 (level 0: W4).
constexpr SwitchRange kS25Ranges[] = {{0, 2, 4},     {3, 4, 5},     {5, 9, 6},    {10, 20, 7},
                                      {21, 57, 8},   {163, 199, 11}, {58, 127, 12}, {251, 255, 12},
                                      {128, 132, 13}, {133, 162, 15}, {200, 250, 15}};
// The switch of K2QDSD_6_25 (level 0: W4).
constexpr SwitchRange kS6_25Ranges[] = {{0, 8, 4},     {9, 22, 5},    {23, 40, 6},   {41, 84, 7},
                                        {103, 103, 7}, {121, 121, 7}, {85, 102, 8},  {104, 120, 8},
                                        {122, 162, 8}, {164, 170, 8}, {172, 228, 8}, {163, 163, 12},
                                        {171, 171, 12}, {229, 255, 12}};
// The switch of K2QDSD_25_4x1 (level 0: W1).
constexpr SwitchRange kS25_4x1Ranges[] = {{0, 3, 1}, {4, 25, 2}, {26, 58, 3}, {59, 255, 5}};

// The tone tables of the six-plane kernels that no black member shares
// (Weights12_5_1x1, Weights50_1x2, Weights100_1x2); level 0 has the set of
// level 1.
constexpr SwitchRange kS12_5Ranges[] = {{0, 4, 4},     {5, 11, 5},    {12, 20, 6},   {21, 42, 7},
                                        {43, 114, 8},  {115, 208, 12}, {209, 217, 11}, {218, 255, 12}};
constexpr SwitchRange kS50_1x2Ranges[] = {{0, 4, 7}, {5, 25, 12}, {26, 255, 15}};
constexpr SwitchRange kS100_1x2Ranges[] = {{0, 21, 16},   {22, 77, 12},  {78, 80, 17},   {81, 117, 12},
                                           {118, 157, 17}, {158, 160, 12}, {161, 213, 17}, {214, 255, 12}};

// The switch of CcMmYyK22QDSD_50_50_50_2x1 (level 0: W18).
constexpr SwitchRange kS50_2x1Ranges[] = {{0, 2, 18},    {3, 14, 3},   {121, 200, 3}, {15, 34, 5},
                                          {201, 255, 5}, {35, 44, 19}, {45, 63, 20},  {64, 120, 21}};
// S200, the switch of the three-level planes, by residual v mod 128 (0 ...
// 127): levels v and v + 128 share a set.
constexpr SwitchRange kS200Ranges[] = {
    {0, 0, 5},     {127, 127, 5},  {1, 1, 6},     {2, 2, 7},     {125, 126, 7}, {3, 7, 8},     {41, 41, 8},
    {86, 86, 8},   {121, 124, 8},  {35, 35, 9},   {92, 92, 9},   {40, 40, 10},  {87, 88, 10},  {21, 24, 11},
    {103, 107, 11}, {8, 16, 12},   {32, 33, 12},  {36, 39, 12},  {42, 58, 12},  {69, 85, 12},  {89, 91, 12},
    {95, 96, 12},  {112, 120, 12}, {111, 111, 13}, {63, 65, 14}, {17, 20, 15},  {25, 31, 15},  {34, 34, 15},
    {59, 62, 15},  {66, 68, 15},   {93, 94, 15},  {97, 102, 15}, {108, 110, 15}};
template <size_t N>
constexpr Switch MakeResidualSwitch(const SwitchRange (&ranges)[N]) {
  const Switch low = MakeSwitch(ranges);
  Switch s{};
  for (int v = 0; v < 256; ++v) s[v] = low[v & 127];
  return s;
}

constexpr Switch kS100 = MakeSwitch(kS100Ranges);
constexpr Switch kS50 = MakeSwitch(kS50Ranges);
constexpr Switch kS25 = MakeSwitch(kS25Ranges);
constexpr Switch kS6_25 = MakeSwitch(kS6_25Ranges);
constexpr Switch kS25_4x1 = MakeSwitch(kS25_4x1Ranges);
constexpr Switch kS12_5 = MakeSwitch(kS12_5Ranges);
constexpr Switch kS50_1x2 = MakeSwitch(kS50_1x2Ranges);
constexpr Switch kS100_1x2 = MakeSwitch(kS100_1x2Ranges);
constexpr Switch kS50_2x1 = MakeSwitch(kS50_2x1Ranges);
constexpr Switch kS200 = MakeResidualSwitch(kS200Ranges);

// What a dot of a three-level plane takes from the carry (127 * 32: the
// largest residual at shift 5).
constexpr int32_t kThreeLevelCharge = 4064;

// Everything the pixel step needs of one level, prepared so that one
// product per term gives all three results of the split and nothing waits
// for the dot. The step keeps the error e in the top 16 bits of a 64-bit
// word X, where sums wrap to 16 bits by themselves and e >> k is X shifted
// right by 48 + k; and, 4080 being a multiple of 16, a share of e - 4080 is
// the share of e less that of 4080. With dot 0 or 1,
//   P = (e << 48) + (e >> 2) * share[0] + (e >> 3) * share[1]
//       + (e >> 4) * share[2] + offset - dot * dotTake      (modulo 2^64)
// holds the carry e - B - H in bits 48 ... 63, B + 2^23 in bits 24 ... 47
// and H + 2^23 in bits 0 ... 23; B and H are the low 16 bits of P >> 24
// and of P.
struct alignas(64) Level {
  uint64_t share[3];
  uint64_t offset;
  uint64_t dotTake;
  int64_t limit;         // (Startup[v] + 1) << 48, less 1: a dot where X > limit + (noise << 48)
  const int32_t* noise;  // the level's bank of rand_nos
  int32_t startup;       // Startup[v]
};

// The same level for the lane walk, which decides up to eight planes side
// by side, one 16-bit register lane each: eight fields, a lane apiece once
// eight records are transposed. A term e >> k of a share is taken as the
// high half of e * (1 << (16 - k)); no share has more than two terms.
struct alignas(16) LaneLevel {
  int16_t startup;    // Startup[v]
  int16_t factor;     // the level's noise bank over bank 0: 1, 2 or 4
  int16_t below[2];   // the terms of B(e), 0 for none
  int16_t behind[2];  // the terms of H(e)
  int16_t dotBelow;   // B and H of the dot's charge
  int16_t dotBehind;
};

// A density: the prepared levels of one base table, bank table and switch,
// for the scan loop and for the lane walk.
struct Density {
  std::array<Level, 256> levels;
  std::array<LaneLevel, 256> lanes;
  // Where the carry keeps less than e - B - H (W17, W18, W20), the
  // (e >> j) - 2 * (e >> (j + 1)) it loses besides, as 1 << (16 - j);
  // else 0.
  std::array<int16_t, 256> laneExtra;
  bool extra;      // some level has one
  int16_t charge;  // what a dot takes
};

// Where a plane's level comes from.
enum class Source : uint8_t {
  kPlane,  // the input plane's byte
  kMerge,  // (3 * input plane + the plane after it) >> 2: a dark and its light ink as one
};
enum class ZeroLevel : uint8_t {
  kDecay,  // carry * 31 / 32, toward zero
  kHalve,  // carry / 2, toward zero
};
// How many dots a plane puts on one output pixel.
//   kTwoLevel: 0 or 1, in the plane's line.
//   kThreeLevel: 0, 1 or 2, in its one-dot line or the two-dot line after
//   it (never both); only the residual v mod 128 is diffused, a level of
//   128 or more always gives at least one dot, a test that passes takes
//   kThreeLevelCharge and a two-dot pixel counts 2.
enum class Dots : uint8_t { kTwoLevel, kThreeLevel };
// Which density shift of the element a plane takes.
enum class Group : uint8_t { kDark, kLight, kBlack };  // ShiftCMY, Shiftcmy, ShiftK

struct Plane {
  Source source;
  uint8_t input;  // input plane (the dark one of a merge)
  Group group;
  const Density* density;
  ZeroLevel zero;
  Slot slot;     // carry and error row
  Slot counter;  // dot counter
  uint8_t line;  // output line (the one-dot line of a three-level plane)
  Dots dots = Dots::kTwoLevel;
  uint8_t twoDotLine = 0;  // a three-level plane's second line
};

enum class Passes : uint8_t {
  kParityOrTwoPass,  // odd lines left to right, even right to left; the two-pass flag runs both
  kParity,           // the two-pass flag is not read
};

// Two planes decided together while both levels are at most kJointLevel:
// one test of the summed errors against the thresholds of the summed level;
// the dot, if any, goes to the plane with the larger error (b on a tie) that
// has ink there. Both then spread by the set of the summed level.
constexpr uint32_t kJointLevel = 47;
struct PlanePair {
  uint8_t a, b;  // indices into Member::planes
};

struct Member {
  const char* name;
  uint8_t inputPlanes;    // contone planes read, line width bytes each
  uint8_t lines;          // output lines cleared and written
  uint8_t declaredLines;  // lines the output item declares
  Passes passes;
  bool pairRule;  // after the passes every byte of the lines goes through ConsecDots
  uint8_t planeCount;
  Plane planes[kSlots];
  uint8_t pairCount = 0;
  PlanePair pairs[2] = {};
};

// The element's state the members work on. Rows hold W + 2 entries, the
// output line `lines` * B bytes (W = numPix * width, B = ((W - 1) >> 3) + 1).
struct State {
  uint32_t numPix = 0;
  uint32_t width = 0;  // input pixels per line
  uint16_t shiftCMY = 0, shiftcmy = 0, shiftK = 0;
  uint16_t twoPass = 0;
  uint32_t noise = 0;  // 0 ... 1023
  int16_t carry[kSlots] = {};
  int16_t* rows[kSlots] = {};
  uint32_t count[kSlots] = {};
  unsigned char* out = nullptr;
  uint32_t bytesPerRaster = 0;  // set by every call: declaredLines * B
};

// How Run decides a member's planes: side by side in the lanes of one
// register, built for the processor's features (the default) or for SSE2
// alone, or one plane after another. Each gives the same dots. For tests
// and benchmarks.
enum class PlaneWalk : uint8_t { kLanes, kLanesSse2, kOneByOne };
void SetPlaneWalk(PlaneWalk walk);

// Halftones input pixels [first, end) of one line (0 <= first <= end <=
// width, numPix >= 1: the caller's to check). Answers 1.
unsigned char Run(const Member& member, State& state, const unsigned char* in, uint32_t line, uint32_t first,
                  uint32_t end);

// The densities of the black members.
extern const Density kDensity100;     // Startup100_1x1, Random100, S100
extern const Density kDensity50;      // Startup50_1x1, Random50, switch of K2QDSD_50_Fast
extern const Density kDensity25;      // Startup25_1x1, Random25, switch of K2QDSD_25
extern const Density kDensity6_25;    // Startup6_25_1x1, bank 0, switch of K2QDSD_6_25
extern const Density kDensity25_4x1;  // Startup25_4x1, bank 2, switch of K2QDSD_25_4x1
extern const Density kDensity12_5;    // Startup12_5_1x1, bank 0, Weights12_5_1x1
extern const Density kDensity50_1x2;  // Startup50_1x2 (all 0), Random50_1x2, Weights50_1x2
extern const Density kDensity100_1x2; // Startup100_1x2, bank 0, Weights100_1x2
extern const Density kDensity50_2x1;  // Startup50_2x1, bank 0, the 2x1 switch (W18 ... W21)
extern const Density kDensity200;     // Startup200_1x1, Random200, S200; dots take 4064 (three-level)

// The black members: one plane K from input plane 0, shift ShiftK, slot and
// counter K, one line.
extern const Member kK2QDSD_100;
extern const Member kK2QDSD_50_Fast;
extern const Member kK2QDSD_25;
extern const Member kK2QDSD_6_25;
extern const Member kK2QDSD_25_4x1;

// The six-plane members (ink set C c M m Y y K cd md, descriptors 108 and
// 109): nine input planes, nine output lines with K last (cd, md, K in
// lines 6, 7, 8).
extern const Member kCcMmYyKcm22QDSD_25_25_50;
extern const Member kCcMmYyKcm22QDSD_50_50_100_1x2;
extern const Member kCcMmYyKcm22QDSD_25_50_100_Coupled;
extern const Member kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled;

// The colour members of the seven-plane ink set. The contone line holds
// C, c, M, m, Y, y, K; the format-17 members halftone K too, into a line
// behind the six the item declares (only the K counter sees it).
extern const Member kCMY22QDSD_100;            // C, M, Y merged with their light inks
extern const Member kCcMmYy22QDSD_25_25_Fast;  // pair rule on all seven lines
extern const Member kCcMmYy22QDSD_50_50_1x2;   // six lines, no K
extern const Member kCcMmYy22QDSD_100_50;
extern const Member kCcMmYy22QDSD_25_25;
extern const Member kCcMmYy22QDSD_50_50;  // selected by no descriptor
// c and m decided together while both are at most 47; every level 0 halves.
extern const Member kCcMmYy22QDSD_25_50_Coupled;
extern const Member kCcMmYy22QDSD_12_5_25_Coupled;
// Each colour in the first line of a two-line slot (plane p in line 2p).
extern const Member kCcMmYy32QDSD_100_100;

// The colour-and-black members: every line, K included, in the item.
extern const Member kCMYK22QDSD_100_100;  // C, M, Y merged, then K
extern const Member kCcMmYyK22QDSD_25_25_50_Fast;
extern const Member kCcMmYyK22QDSD_50_50_100;
extern const Member kCcMmYyK32QDSD_100_100_100;  // the paired slots, K in the thirteenth line
extern const Member kCcMmYyK22QDSD_25_25_50;
extern const Member kCcMmYyK22QDSD_25_25_25;

extern const Member kCcMmYyK22QDSD_50_50_50_2x1;  // selected by no descriptor
extern const Member kCcMmYyK22QDSD_50_50_50_1x2;

// The members of the nine-plane contone line C, c, M, m, Y, y, K, cd, md.
// They follow the line parity alone (the two-pass flag is not read).
// cd in carry and row slot c, md in slot m; counted as cd and md.
extern const Member kCMYKcm22QDSD_100_100;  // C, M, Y merged, then cd, md, K
// Twelve lines: C c M m Y y, then cd, md, K each followed by an empty line;
// the pair rule on all of them.
extern const Member kCcMmYyKKccmm23QDSD_25_25_50_Fast;
// cd, md and K three-level into one-dot and two-dot lines after the six.
extern const Member kCcMmYyKKccmm23QDSD_50_50_200;
// The paired-line colours, then cd, md and K three-level.
extern const Member kCCccMMmmYYyyKKccmm33QDSD_100_100_200;

}  // namespace qdsd
