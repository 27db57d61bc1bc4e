// The threshold tables, computed at compile time from a few fixed values.
//
// Bank 0 of the noise table is the arrangement of <diz/halftonetables.h>;
// banks 1 to 3 are bank 0 times 2, 4 and 6.
//
// Each Startup table is fixed at a handful of levels (the anchors below:
// level 0 is 0, and the values at 1, 2, 4, ... 255 and at the table's
// maximum) and linear between them, rounded to the nearest integer, with
// two tables derived from the next denser one so that neighbouring
// densities sample one curve:
//   Startup50_1x1[2L] = Startup100_1x1[L] and
//   Startup6_25_1x1[2L] = Startup12_5_1x1[L] for L = 0 ... 127,
// their odd levels being the rounded mean of the two even neighbours
// unless anchored; Startup25_1x1[2L] takes Startup50_1x1[L] for the low
// levels L < 64 where no anchor of its own stands. The anchors at 96 of
// Startup100_1x1 and at 96 and 114 of Startup12_5_1x1 carry values that
// the derived tables must show at 192 and at 192 and 228.
//
// The Random tables and ConsecDots are complete rules, not samples.
#include "pa08/thresholds.h"

#include <diz/halftonetables.h>

#include <array>
#include <cstddef>

namespace {

using Table = dizht::LevelTable;
using Noise = std::array<int32_t, 4096>;
using dizht::Anchor;
using dizht::BankRange;
using dizht::Banks;
using dizht::Interpolate;
using dizht::RoundedQuotient;

// Half the density of `denser`: level 2L samples denser[L]; odd levels are
// anchored or the mean of their even neighbours (level 255 must be anchored).
template <size_t N>
constexpr Table HalfDensity(const Table& denser, const Anchor (&oddAnchors)[N]) {
  Table t{};
  for (int level = 0; level < 256; level += 2) t[level] = denser[level / 2];
  for (int level = 1; level < 255; level += 2) t[level] = RoundedQuotient(long{t[level - 1]} + t[level + 1], 2);
  for (const Anchor& a : oddAnchors) t[a.level] = a.value;
  return t;
}

constexpr Anchor k100_1x1[] = {{0, 0},      {1, 62},     {2, 102},    {4, 166},    {8, 283},  {16, 482},
                               {32, 911},   {64, 1162},  {96, 1672},  {128, 1293}, {192, 1896}, {255, 3824}};
constexpr Anchor k50_1x1Odd[] = {{1, 47}, {223, 1906}, {255, 1286}};
constexpr Anchor k12_5[] = {{0, 0},     {1, 15},    {2, 29},    {4, 47},    {8, 61},    {16, 101},  {32, 165},
                            {64, 283},  {96, 419},  {114, 495}, {128, 481}, {192, 703}, {253, 907}, {255, 907}};
constexpr Anchor k6_25Odd[] = {{1, 15}, {255, 479}};
constexpr Anchor k25_1x1[] = {{0, 0},    {1, 29},    {2, 47},     {4, 61},     {8, 101},    {16, 165},
                              {32, 283}, {64, 481},  {128, 823},  {192, 1157}, {248, 1331}, {255, 1169}};
constexpr Anchor k25_2x1[] = {{0, 0},    {1, 35},    {2, 71},    {4, 95},     {8, 191},    {16, 285},
                              {32, 532}, {64, 575},  {128, 1421}, {192, 1766}, {255, 2008}};
constexpr Anchor k25_4x1[] = {{0, 0},    {1, 79},    {2, 159},   {4, 159},    {8, 316},    {16, 573},
                              {32, 720}, {64, 974},  {128, 1477}, {192, 1874}, {255, 2231}};
constexpr Anchor k50_2x1[] = {{0, 0},     {1, 71},     {2, 143},    {4, 191},    {8, 383},    {16, 571},
                              {32, 1064}, {64, 1151},  {128, 2843}, {192, 3532}, {255, 4016}};
constexpr Anchor k50_4x1[] = {{0, 0},     {1, 143},    {2, 287},    {4, 287},    {8, 568},    {16, 745},
                              {32, 1064}, {64, 1754},  {128, 2659}, {192, 3374}, {255, 4016}};
// 21 and 22: the peak and dip where the family-6 split kernels' phase 1
// starts to print.
constexpr Anchor k100_1x2[] = {{0, 0},     {1, 45},     {2, 90},     {4, 181},    {8, 362},    {16, 725},
                               {21, 950},  {22, 747},   {32, 1085}, {64, 2107},  {128, 3805}, {192, 5227}, {255, 6502}};
constexpr Anchor k200_1x1[] = {{0, 0},     {1, 101},    {2, 165},   {4, 283},   {8, 481},    {16, 911},
                               {32, 1163}, {64, 1493},  {127, 3813}, {128, 1},  {192, 1467}, {255, 3807}};

constexpr Table kStartup100_1x1 = Interpolate(k100_1x1);
constexpr Table kStartup50_1x1 = HalfDensity(kStartup100_1x1, k50_1x1Odd);
constexpr Table kStartup12_5_1x1 = Interpolate(k12_5);
constexpr Table kStartup6_25_1x1 = HalfDensity(kStartup12_5_1x1, k6_25Odd);

constexpr bool IsAnchor(const Anchor* anchors, size_t n, int level) {
  for (size_t i = 0; i < n; ++i)
    if (anchors[i].level == level) return true;
  return false;
}

constexpr Table QuarterSamplesHalf() {
  Table t = Interpolate(k25_1x1);
  constexpr size_t n = sizeof k25_1x1 / sizeof k25_1x1[0];
  for (int level = 1; level < 64; ++level)
    if (!IsAnchor(k25_1x1, n, 2 * level)) t[2 * level] = kStartup50_1x1[level];
  return t;
}
constexpr Table kStartup25_1x1 = QuarterSamplesHalf();

constexpr BankRange kRandom25[] = {{0, 248, 0}, {249, 255, 2}};
constexpr BankRange kRandom50[] = {{0, 123, 0}, {124, 125, 1}, {126, 173, 2}, {174, 223, 1}, {224, 255, 3}};
constexpr BankRange kRandom100[] = {{0, 61, 0},    {62, 62, 1},   {63, 86, 2},   {87, 111, 1},  {112, 143, 3},
                                    {144, 168, 1}, {169, 192, 2}, {193, 193, 1}, {194, 255, 0}};
constexpr BankRange kRandom200[] = {
    {0, 31, 0},    {32, 34, 2},   {35, 41, 0},   {42, 43, 2},   {44, 60, 0},   {61, 61, 1},   {62, 65, 2},
    {66, 66, 1},   {67, 83, 0},   {84, 84, 1},   {85, 85, 2},   {86, 92, 0},   {93, 96, 2},   {97, 159, 0},
    {160, 162, 2}, {163, 169, 0}, {170, 171, 2}, {172, 188, 0}, {189, 189, 1}, {190, 193, 2}, {194, 194, 1},
    {195, 211, 0}, {212, 212, 1}, {213, 213, 2}, {214, 220, 0}, {221, 224, 2}, {225, 255, 0}};
constexpr BankRange kRandom50_1x2[] = {{0, 81, 0}, {82, 122, 1}, {123, 255, 2}};

constexpr Noise MakeNoise() {
  const std::array<int32_t, 1024> bank = dizht::NoiseBank();
  Noise noise{};
  const int32_t factors[4] = {1, 2, 4, 6};
  for (size_t b = 0; b < 4; ++b)
    for (size_t p = 0; p < 1024; ++p) noise[b * 1024 + p] = bank[p] * factors[b];
  return noise;
}
constexpr Noise kNoise = MakeNoise();

constexpr std::array<uint8_t, 256> kConsecDots = dizht::PairRuleBytes();

constexpr Table kStartup25_2x1 = Interpolate(k25_2x1);
constexpr Table kStartup25_4x1 = Interpolate(k25_4x1);
constexpr Table kStartup50_2x1 = Interpolate(k50_2x1);
constexpr Table kStartup50_4x1 = Interpolate(k50_4x1);
constexpr Table kStartup100_1x2 = Interpolate(k100_1x2);
constexpr Table kStartup200_1x1 = Interpolate(k200_1x1);
constexpr Table kRandom25Table = Banks(kRandom25);
constexpr Table kRandom50Table = Banks(kRandom50);
constexpr Table kRandom100Table = Banks(kRandom100);
constexpr Table kRandom200Table = Banks(kRandom200);
constexpr Table kRandom50_1x2Table = Banks(kRandom50_1x2);

}  // namespace

extern "C" {

const int32_t rand_nos[4096] = {DIZHT_E1024(kNoise, 0), DIZHT_E1024(kNoise, 1024), DIZHT_E1024(kNoise, 2048),
                                DIZHT_E1024(kNoise, 3072)};

const int32_t Startup6_25_1x1[256] = {DIZHT_E256(kStartup6_25_1x1, 0)};
const int32_t Startup12_5_1x1[256] = {DIZHT_E256(kStartup12_5_1x1, 0)};
const int32_t Startup25_1x1[256] = {DIZHT_E256(kStartup25_1x1, 0)};
const int32_t Startup25_2x1[256] = {DIZHT_E256(kStartup25_2x1, 0)};
const int32_t Startup25_4x1[256] = {DIZHT_E256(kStartup25_4x1, 0)};
const int32_t Startup50_1x1[256] = {DIZHT_E256(kStartup50_1x1, 0)};
const int32_t Startup50_1x2[256] = {};
const int32_t Startup50_2x1[256] = {DIZHT_E256(kStartup50_2x1, 0)};
const int32_t Startup50_4x1[256] = {DIZHT_E256(kStartup50_4x1, 0)};
const int32_t Startup100_1x1[256] = {DIZHT_E256(kStartup100_1x1, 0)};
const int32_t Startup100_1x2[256] = {DIZHT_E256(kStartup100_1x2, 0)};
const int32_t Startup200_1x1[256] = {DIZHT_E256(kStartup200_1x1, 0)};

const int32_t Random25[256] = {DIZHT_E256(kRandom25Table, 0)};
const int32_t Random50[256] = {DIZHT_E256(kRandom50Table, 0)};
const int32_t Random100[256] = {DIZHT_E256(kRandom100Table, 0)};
const int32_t Random200[256] = {DIZHT_E256(kRandom200Table, 0)};
const int32_t Random50_1x2[256] = {DIZHT_E256(kRandom50_1x2Table, 0)};

const uint8_t ConsecDots[256] = {DIZHT_E256(kConsecDots, 0)};

}  // extern "C"
