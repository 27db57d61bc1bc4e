// The values of the exported threshold tables, computed at compile time so
// that the kernels' prepared levels can be built from them too.
//
// rand_nos: bank 0 is the noise arrangement of <diz/halftonetables.h>
// (178, 192, 37, 86, 55, 50, 160, 50, ...); banks 1 and 2 are bank 0
// times 2 and 4.
//
// Startup tables: linear between anchors (rounded to the nearest integer).
// The anchors are level 0 (value 0), the levels whose values are fixed (1,
// 16 where given, 64, 128 and 255) and:
//   - where a table's maximum lies above its value at 255, the maximum at a
//     level of its own: 224 for the 6.25 % and 50 % tables, 248 for 25 %,
//     127 for the three-level table, whose upper half starts again at 1;
//   - where the fixed values rise throughout, a shoulder at level 112 of
//     1/16 above the value at 128.
// So no table is monotonic, each reaches its maximum and none exceeds it.
// Startup50_1x2 is all 0.
//
// Random tables: the bank of every level range, as the tables are given.
#pragma once

#include <diz/halftonetables.h>

#include <array>
#include <cstdint>

namespace qdsd {

using dizht::LevelTable;

namespace anchors {
using dizht::Anchor;
constexpr Anchor k6_25_1x1[] = {{0, 0}, {1, 15}, {16, 61}, {64, 165}, {128, 283}, {224, 495}, {255, 479}};
constexpr Anchor k12_5_1x1[] = {{0, 0}, {1, 15}, {16, 101}, {64, 283}, {112, 511}, {128, 481}, {255, 907}};
constexpr Anchor k25_1x1[] = {{0, 0}, {1, 29}, {16, 165}, {64, 481}, {128, 823}, {248, 1331}, {255, 1169}};
constexpr Anchor k25_4x1[] = {{0, 0}, {1, 79}, {64, 974}, {112, 1569}, {128, 1477}, {255, 2231}};
constexpr Anchor k50_2x1[] = {{0, 0}, {1, 71}, {64, 1151}, {112, 3020}, {128, 2843}, {255, 4016}};
constexpr Anchor k50_1x1[] = {{0, 0}, {1, 47}, {16, 283}, {64, 911}, {128, 1161}, {224, 2233}, {255, 1573}};
constexpr Anchor k100_1x1[] = {{0, 0}, {1, 61}, {16, 481}, {64, 1161}, {112, 1577}, {128, 1485}, {255, 3823}};
constexpr Anchor k100_1x2[] = {{0, 0}, {1, 45}, {16, 725}, {64, 2107}, {112, 4042}, {128, 3805}, {255, 6502}};
constexpr Anchor k200_1x1[] = {{0, 0}, {1, 101}, {64, 1493}, {127, 3813}, {128, 1}, {255, 3807}};
}  // namespace anchors

namespace banks {
using dizht::BankRange;
constexpr BankRange k25[] = {{0, 248, 0}, {249, 255, 2}};
constexpr BankRange k50[] = {{0, 124, 0},   {125, 139, 2}, {140, 167, 0}, {168, 173, 2},
                             {174, 175, 1}, {176, 244, 0}, {245, 246, 1}, {247, 255, 2}};
constexpr BankRange k100[] = {{0, 62, 0},    {63, 69, 2},   {70, 83, 0},   {84, 86, 2},   {87, 87, 1},
                              {88, 121, 0},  {122, 123, 1}, {124, 131, 2}, {132, 133, 1}, {134, 167, 0},
                              {168, 168, 1}, {169, 171, 2}, {172, 185, 0}, {186, 192, 2}, {193, 255, 0}};
constexpr BankRange k200[] = {
    {0, 31, 0},    {32, 34, 2},   {35, 41, 0},   {42, 43, 2},   {44, 60, 0},   {61, 61, 1},   {62, 65, 2},
    {66, 66, 1},   {67, 83, 0},   {84, 84, 1},   {85, 85, 2},   {86, 92, 0},   {93, 96, 2},   {97, 159, 0},
    {160, 162, 2}, {163, 169, 0}, {170, 171, 2}, {172, 188, 0}, {189, 189, 1}, {190, 193, 2}, {194, 194, 1},
    {195, 211, 0}, {212, 212, 1}, {213, 213, 2}, {214, 220, 0}, {221, 224, 2}, {225, 255, 0}};
constexpr BankRange k50_1x2[] = {{0, 81, 0}, {82, 122, 1}, {123, 255, 2}};
// A bank for every level.
constexpr BankRange kFixed0[] = {{0, 255, 0}};
constexpr BankRange kFixed2[] = {{0, 255, 2}};
}  // namespace banks

constexpr std::array<int32_t, 3072> MakeNoise() {
  const std::array<int32_t, 1024> bank = dizht::NoiseBank();
  std::array<int32_t, 3072> noise{};
  for (size_t b = 0; b < 3; ++b)
    for (size_t p = 0; p < 1024; ++p) noise[b * 1024 + p] = bank[p] << b;
  return noise;
}

inline constexpr std::array<int32_t, 3072> kNoise = MakeNoise();

inline constexpr LevelTable kStartup6_25_1x1 = dizht::Interpolate(anchors::k6_25_1x1);
inline constexpr LevelTable kStartup12_5_1x1 = dizht::Interpolate(anchors::k12_5_1x1);
inline constexpr LevelTable kStartup25_1x1 = dizht::Interpolate(anchors::k25_1x1);
inline constexpr LevelTable kStartup25_4x1 = dizht::Interpolate(anchors::k25_4x1);
inline constexpr LevelTable kStartup50_2x1 = dizht::Interpolate(anchors::k50_2x1);
inline constexpr LevelTable kStartup50_1x1 = dizht::Interpolate(anchors::k50_1x1);
inline constexpr LevelTable kStartup100_1x1 = dizht::Interpolate(anchors::k100_1x1);
inline constexpr LevelTable kStartup100_1x2 = dizht::Interpolate(anchors::k100_1x2);
inline constexpr LevelTable kStartup200_1x1 = dizht::Interpolate(anchors::k200_1x1);
inline constexpr LevelTable kStartup50_1x2 = {};

inline constexpr LevelTable kRandom25 = dizht::Banks(banks::k25);
inline constexpr LevelTable kRandom50 = dizht::Banks(banks::k50);
inline constexpr LevelTable kRandom100 = dizht::Banks(banks::k100);
inline constexpr LevelTable kRandom200 = dizht::Banks(banks::k200);
inline constexpr LevelTable kRandom50_1x2 = dizht::Banks(banks::k50_1x2);
inline constexpr LevelTable kBank0 = dizht::Banks(banks::kFixed0);
inline constexpr LevelTable kBank2 = dizht::Banks(banks::kFixed2);

inline constexpr std::array<uint8_t, 256> kConsecDots = dizht::PairRuleBytes();

}  // namespace qdsd
