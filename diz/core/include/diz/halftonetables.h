// Rules the halftoning plug-ins build their exported threshold tables from,
// all computed at compile time.
//
// Interpolate: a table by level, linear between anchors (rounded to the
// nearest integer). Banks: a table by level from level ranges.
//
// NoiseBank: the one noise arrangement of every "rand_nos" table, 1024
// values in which each of 1 ... 256 stands exactly four times. Only the
// first 24 values are fixed; the rest of the multiset, in ascending order,
// is shuffled by Fisher-Yates with the 64-bit linear congruential generator
//   x = x * 6364136223846793005 + 1442695040888963407,  x0 = 0x7061303848540000
// (index j = (top 32 bits of x) * (i + 1) >> 32 for position i, counting
// down). Computed at compile time; each plug-in scales it into its banks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dizht {

using LevelTable = std::array<int32_t, 256>;

struct Anchor {
  int level;
  int value;
};

constexpr int RoundedQuotient(long num, long den) {
  return static_cast<int>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

// Linear between the anchors, which must start at level 0 and end at 255.
template <size_t N>
constexpr LevelTable Interpolate(const Anchor (&anchors)[N]) {
  LevelTable t{};
  for (size_t a = 0; a + 1 < N; ++a) {
    const Anchor lo = anchors[a], hi = anchors[a + 1];
    for (int level = lo.level; level <= hi.level; ++level)
      t[level] = lo.value + RoundedQuotient(static_cast<long>(hi.value - lo.value) * (level - lo.level),
                                            hi.level - lo.level);
  }
  return t;
}

// Each range [first, last] gets its value; the ranges cover 0 ... 255.
struct BankRange {
  int first, last, bank;
};
template <size_t N>
constexpr LevelTable Banks(const BankRange (&ranges)[N]) {
  LevelTable t{};
  for (const BankRange& r : ranges)
    for (int level = r.first; level <= r.last; ++level) t[level] = r.bank;
  return t;
}

constexpr int32_t kNoisePrefix[24] = {178, 192, 37, 86, 55, 50, 160, 50, 162, 164, 169, 117,
                                      247, 7,   169, 170, 100, 153, 159, 229, 67, 50, 223, 213};
constexpr uint64_t kNoiseSeed = 0x7061303848540000ull;

constexpr std::array<int32_t, 1024> NoiseBank() {
  std::array<int32_t, 1024> bank{};
  int count[257] = {};
  size_t n = 0;
  for (int32_t v : kNoisePrefix) {
    bank[n++] = v;
    ++count[v];
  }
  const size_t fixed = n;
  for (int v = 1; v <= 256; ++v)
    for (; count[v] < 4; ++count[v]) bank[n++] = v;
  uint64_t x = kNoiseSeed;
  for (size_t i = 1024 - fixed; i-- > 1;) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const size_t j = static_cast<size_t>(((x >> 32) * (i + 1)) >> 32);
    const int32_t t = bank[fixed + i];
    bank[fixed + i] = bank[fixed + j];
    bank[fixed + j] = t;
  }
  return bank;
}

// The pair rule: output byte b with each of its four aligned pixel pairs
// (bits 7-6, 5-4, 3-2, 1-0) that holds a dot reduced to a dot on the pair's
// first (higher) pixel.
constexpr std::array<uint8_t, 256> PairRuleBytes() {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned out = 0;
    for (unsigned pair = 0; pair < 4; ++pair)
      if (b & (0x3u << (2 * pair))) out |= 0x2u << (2 * pair);
    t[b] = static_cast<uint8_t>(out);
  }
  return t;
}

}  // namespace dizht

// The exported tables are plain C data: these spell a computed table out
// element by element in an initialiser, as DIZHT_E256(table, 0).
#define DIZHT_E4(t, i) t[(i)], t[(i) + 1], t[(i) + 2], t[(i) + 3]
#define DIZHT_E16(t, i) DIZHT_E4(t, i), DIZHT_E4(t, (i) + 4), DIZHT_E4(t, (i) + 8), DIZHT_E4(t, (i) + 12)
#define DIZHT_E64(t, i) DIZHT_E16(t, i), DIZHT_E16(t, (i) + 16), DIZHT_E16(t, (i) + 32), DIZHT_E16(t, (i) + 48)
#define DIZHT_E256(t, i) DIZHT_E64(t, i), DIZHT_E64(t, (i) + 64), DIZHT_E64(t, (i) + 128), DIZHT_E64(t, (i) + 192)
#define DIZHT_E1024(t, i) \
  DIZHT_E256(t, i), DIZHT_E256(t, (i) + 256), DIZHT_E256(t, (i) + 512), DIZHT_E256(t, (i) + 768)
