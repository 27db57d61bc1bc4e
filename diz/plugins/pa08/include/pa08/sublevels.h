// Sub-level tables of the Azurline kernels: for each input level v one row of
// N sub-levels, one per cell of the kernel's tile. A row adds up to N * v, so
// a tile keeps the ink of its level; from the cap level on every entry is v.
// Below the cap the entries fill group after group in a fixed order, every
// entry of a group rising together by N / (group size) per level until it
// reaches the cap; entries not yet reached are 0. Light tones thus print on
// a coarser, regular grid of dot positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pa08ht {

template <unsigned N>
struct SubLevelTable {
  static constexpr unsigned kCells = N;
  uint8_t level[256][N];
};

// `groups`: bit masks of the entries that fill together, in filling order;
// together they name every entry once.
template <unsigned N, size_t G>
constexpr SubLevelTable<N> MakeSubLevels(unsigned cap, const uint16_t (&groups)[G]) {
  SubLevelTable<N> t{};
  for (unsigned v = 0; v < 256; ++v) {
    if (v >= cap) {
      for (unsigned k = 0; k < N; ++k) t.level[v][k] = static_cast<uint8_t>(v);
      continue;
    }
    unsigned ink = N * v;
    for (uint16_t mask : groups) {
      unsigned size = 0;
      for (unsigned k = 0; k < N; ++k) size += (mask >> k) & 1u;
      const unsigned each = ink / size < cap ? ink / size : cap;
      for (unsigned k = 0; k < N; ++k)
        if ((mask >> k) & 1u) t.level[v][k] = static_cast<uint8_t>(each);
      ink -= each * size;
    }
  }
  return t;
}

namespace subleveltables {
constexpr uint16_t kOneThenTwo[] = {0x1, 0x2};
constexpr uint16_t kRowByRow4[] = {0x1, 0x4, 0x2, 0x8};
constexpr uint16_t kRowByRow4Pairs[] = {0x1, 0x4, 0xA};
constexpr uint16_t kRowByRow8[] = {0x01, 0x10, 0x04, 0x40, 0x22, 0x88};
constexpr uint16_t kTwins16[] = {0x0101, 0x1010, 0x0404, 0x4040, 0x0202, 0x2020, 0x0808, 0x8080};
}  // namespace subleveltables

// Named "cells/cap". The four- and six-plane Azurline kernels take 2/24,
// 4/16 and 8/32 as well.
inline constexpr SubLevelTable<2> kSubLevels2x24 = MakeSubLevels<2>(24, subleveltables::kOneThenTwo);
inline constexpr SubLevelTable<4> kSubLevels4x16 = MakeSubLevels<4>(16, subleveltables::kRowByRow4);
inline constexpr SubLevelTable<4> kSubLevels4x32 = MakeSubLevels<4>(32, subleveltables::kRowByRow4Pairs);
inline constexpr SubLevelTable<4> kSubLevels4x48 = MakeSubLevels<4>(48, subleveltables::kRowByRow4);
inline constexpr SubLevelTable<8> kSubLevels8x32 = MakeSubLevels<8>(32, subleveltables::kRowByRow8);
inline constexpr SubLevelTable<8> kSubLevels8x128 = MakeSubLevels<8>(128, subleveltables::kRowByRow8);
inline constexpr SubLevelTable<16> kSubLevels16x64 = MakeSubLevels<16>(64, subleveltables::kTwins16);

}  // namespace pa08ht
