// A slow, plain QDSD kernel written from the family's description alone:
// 16-bit values, one pixel after another, the weight sets as formulas and
// the switches as level ranges. It shares no code with the plug-in's loop,
// only the exported threshold tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "dorminth/qdsdtables.h"

namespace ref {

inline int16_t W16(int32_t v) { return static_cast<int16_t>(v); }

// Below share B(e) and behind share H(e) of set W1 ... W15.
inline void Shares(int set, int16_t e, int16_t& below, int16_t& behind) {
  const int32_t s2 = e >> 2, s3 = e >> 3, s4 = e >> 4;
  int32_t b = 0, h = 0;
  switch (set) {
    case 1: b = s4, h = 0; break;
    case 2: b = s4, h = s4; break;
    case 3: b = 2 * s4, h = s4; break;
    case 4: b = s4, h = 2 * s4; break;
    case 5: b = s3, h = s3; break;
    case 6: b = s3, h = s3 + s4; break;
    case 7: b = s3, h = s2; break;
    case 8: b = s3, h = s2 + s4; break;
    case 9: b = s3, h = s2 + s3; break;
    case 10: b = s3 + s4, h = s2 + s4; break;
    case 11: b = s3 + s4, h = s2 + s3; break;
    case 12: b = s2, h = s2; break;
    case 13: b = s2, h = s2 + s4; break;
    case 14: b = s2, h = s2 + s3; break;
    case 15: b = s2 + s4, h = s2 + s4; break;
    default: break;
  }
  below = W16(b);
  behind = W16(h);
}

struct Range {
  int first, last, set;
};
struct Switch {
  int set[256] = {};
  Switch(std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
      for (int v = r.first; v <= r.last; ++v) set[v] = r.set;
  }
};

// The members' switches, level 0 included.
inline const Switch& S100() {
  static const Switch s{{0, 1, 5},     {254, 255, 5}, {2, 2, 6},     {253, 253, 6}, {3, 5, 7},     {250, 252, 7},
                        {6, 14, 8},    {82, 83, 8},   {172, 173, 8}, {241, 249, 8}, {70, 71, 9},   {184, 185, 9},
                        {79, 81, 10},  {174, 176, 10}, {41, 49, 11}, {206, 214, 11}, {15, 32, 12}, {63, 66, 12},
                        {72, 78, 12},  {84, 117, 12}, {138, 171, 12}, {177, 183, 12}, {189, 192, 12},
                        {223, 240, 12}, {33, 33, 13}, {222, 222, 13}, {125, 130, 14}, {34, 40, 15}, {50, 62, 15},
                        {67, 69, 15},  {118, 124, 15}, {131, 137, 15}, {186, 188, 15}, {193, 205, 15},
                        {215, 221, 15}};
  return s;
}
inline const Switch& S50Fast() {
  static const Switch s{{0, 0, 4},     {1, 1, 4},     {2, 2, 5},     {3, 4, 6},     {5, 10, 7},    {11, 28, 8},
                        {164, 167, 8}, {140, 143, 9}, {158, 163, 10}, {82, 99, 11}, {29, 64, 12},  {126, 133, 12},
                        {144, 157, 12}, {168, 235, 12}, {65, 66, 13}, {249, 255, 14}, {67, 81, 15}, {100, 125, 15},
                        {134, 139, 15}, {236, 248, 15}};
  return s;
}
inline const Switch& S25() {
  static const Switch s{{0, 0, 4},     {1, 2, 4},     {3, 4, 5},     {5, 9, 6},     {10, 20, 7},  {21, 57, 8},
                        {163, 199, 11}, {58, 127, 12}, {251, 255, 12}, {128, 132, 13}, {133, 162, 15},
                        {200, 250, 15}};
  return s;
}
inline const Switch& S6_25() {
  static const Switch s{{0, 0, 4},     {1, 8, 4},     {9, 22, 5},    {23, 40, 6},    {41, 84, 7},
                        {103, 103, 7}, {121, 121, 7}, {85, 102, 8},  {104, 120, 8},  {122, 162, 8},
                        {164, 170, 8}, {172, 228, 8}, {163, 163, 12}, {171, 171, 12}, {229, 255, 12}};
  return s;
}
inline const Switch& S25_4x1() {
  static const Switch s{{0, 0, 1}, {1, 3, 1}, {4, 25, 2}, {26, 58, 3}, {59, 255, 5}};
  return s;
}

// One plane of a reference member.
struct Plane {
  int input;               // input plane (the dark one when merged)
  bool merge;              // level (3 * dark + light) >> 2 of planes input, input + 1
  int shiftGroup;          // 0 ShiftCMY, 1 Shiftcmy, 2 ShiftK
  const int32_t* startup;  // base table
  const int32_t* banks;    // bank table; null: always `bank`
  int bank;
  const Switch* weights;
  bool halve;  // level 0 halves instead of * 31 / 32
  int slot, counter, line;
};

struct Member {
  std::vector<Plane> planes;
  int lines, declaredLines;
  bool readsTwoPass;
  bool pairRule;
};

struct State {
  uint32_t numPix = 1, width = 0;
  int shift[3] = {0, 0, 0};
  bool twoPass = false;
  uint32_t noise = 0;
  int16_t carry[9] = {};
  std::vector<int16_t> rows[9];
  uint32_t count[9] = {};
  std::vector<uint8_t> out;
  uint32_t bytesPerRaster = 0;
};

// One output pixel x of one plane at level v; `behind` is entry x or x + 2.
inline void Step(const Plane& p, State& s, uint8_t v, uint32_t x, uint32_t behind, uint32_t B, uint32_t noise) {
  int16_t& carry = s.carry[p.slot];
  std::vector<int16_t>& row = s.rows[p.slot];
  carry = W16(carry + W16(v << s.shift[p.shiftGroup]) + row[x + 1]);
  if (v == 0) {
    carry = p.halve ? W16(carry / 2) : W16(int32_t{carry} * 31 / 32);
  } else {
    const int bank = p.banks ? p.banks[v] : p.bank;
    const int32_t threshold = rand_nos[bank * 1024 + noise] + p.startup[v];
    if (carry > threshold) {
      s.out[p.line * B + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      ++s.count[p.counter];
      carry = W16(carry - 4080);
    }
  }
  int16_t below, add;
  Shares(p.weights->set[v], carry, below, add);
  row[x + 1] = below;
  row[behind] = W16(row[behind] + add);
  carry = W16(carry - below - add);
}

inline uint8_t Level(const Plane& p, const uint8_t* in, uint32_t width, uint32_t i) {
  if (!p.merge) return in[p.input * width + i];
  return static_cast<uint8_t>((3 * in[p.input * width + i] + in[(p.input + 1) * width + i]) >> 2);
}

inline void Run(const Member& m, State& s, const uint8_t* in, uint32_t line, uint32_t first, uint32_t end) {
  const uint32_t W = s.numPix * s.width, B = ((W - 1) >> 3) + 1, N = s.numPix;
  s.bytesPerRaster = m.declaredLines * B;
  for (uint32_t b = 0; b < m.lines * B; ++b) s.out[b] = 0;
  const bool both = m.readsTwoPass && s.twoPass;
  for (int pass = 0; pass < 2; ++pass) {
    const bool leftToRight = pass == 0;
    if (leftToRight ? !(line % 2 == 1 || both) : !(line % 2 == 0 || both)) continue;
    for (const Plane& p : m.planes) {
      std::vector<int16_t>& row = s.rows[p.slot];
      if (leftToRight)
        for (uint32_t e = 0; e <= first * N; ++e) row[e] = 0;
      else
        for (uint32_t e = end * N + 1; e <= W + 1; ++e) row[e] = 0;
    }
    uint32_t noise = s.noise;
    for (uint32_t k = 0; k < end - first; ++k) {
      const uint32_t i = leftToRight ? first + k : end - 1 - k;
      for (uint32_t j = 0; j < N; ++j) {
        const uint32_t x = leftToRight ? i * N + j : i * N + N - 1 - j;
        for (const Plane& p : m.planes) Step(p, s, Level(p, in, s.width, i), x, leftToRight ? x : x + 2, B, noise);
        noise = (noise + 1) % 1024;
      }
    }
    s.noise = noise;
    for (const Plane& p : m.planes) {
      std::vector<int16_t>& row = s.rows[p.slot];
      if (leftToRight) {
        row[first * N + 1] = W16(row[first * N + 1] + row[first * N]);
        row[first * N] = 0;
      } else {
        row[end * N] = W16(row[end * N] + row[end * N + 1]);
        row[end * N + 1] = 0;
      }
    }
  }
  if (m.pairRule)
    for (uint32_t b = 0; b < m.lines * B; ++b) s.out[b] = ConsecDots[s.out[b]];
}

// The black members: plane K from input plane 0 at ShiftK.
inline Member Black(const int32_t* startup, const int32_t* banks, int bank, const Switch& weights, bool halve,
                    bool pairRule) {
  return Member{{Plane{0, false, 2, startup, banks, bank, &weights, halve, 6, 6, 0}}, 1, 1, true, pairRule};
}

}  // namespace ref
