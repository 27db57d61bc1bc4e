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
    case 16: b = s2, h = s3; break;
    case 17: b = s2 + s3, h = s3; break;
    // The 2x1 switch's own rows.
    case 18: b = s4, h = s4; break;
    case 19: b = s3 + s4, h = s3; break;
    case 20: b = s3 + s4, h = s3 + s4; break;
    case 21: b = s2, h = s3 + s4; break;
    default: break;
  }
  below = W16(b);
  behind = W16(h);
}

// The carry after the shares: e - B - H, but e - 2 * (e >> 2) for W17,
// e - (e >> 3) for W18 and e - 3 * (e >> 3) for W20.
inline int16_t Carry(int set, int16_t e, int16_t below, int16_t behind) {
  switch (set) {
    case 17: return W16(e - 2 * (e >> 2));
    case 18: return W16(e - (e >> 3));
    case 20: return W16(e - 3 * (e >> 3));
    default: return W16(e - below - behind);
  }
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
inline const Switch& S12_5() {
  static const Switch s{{0, 4, 4},     {5, 11, 5},     {12, 20, 6},    {21, 42, 7},
                        {43, 114, 8},  {115, 208, 12}, {209, 217, 11}, {218, 255, 12}};
  return s;
}
inline const Switch& S50_1x2() {
  static const Switch s{{0, 4, 7}, {5, 25, 12}, {26, 255, 15}};
  return s;
}
inline const Switch& S100_1x2() {
  static const Switch s{{0, 21, 16},   {22, 77, 12},   {78, 80, 17},   {81, 117, 12},
                        {118, 157, 17}, {158, 160, 12}, {161, 213, 17}, {214, 255, 12}};
  return s;
}
// The switch of CcMmYyK22QDSD_50_50_50_2x1, its table written as sets 18
// to 21 where W1 ... W17 have no row of it.
inline const Switch& S50_2x1() {
  static const Switch s{{0, 2, 18},  {3, 14, 3},   {121, 200, 3}, {15, 34, 5},
                        {201, 255, 5}, {35, 44, 19}, {45, 63, 20},  {64, 120, 21}};
  return s;
}
// S200 by residual, written out for both halves of the levels.
inline const Switch& S200() {
  static const Switch s = [] {
    Switch low{{0, 0, 5},     {127, 127, 5}, {1, 1, 6},     {2, 2, 7},      {125, 126, 7}, {3, 7, 8},
               {41, 41, 8},   {86, 86, 8},   {121, 124, 8}, {35, 35, 9},    {92, 92, 9},   {40, 40, 10},
               {87, 88, 10},  {21, 24, 11},  {103, 107, 11}, {8, 16, 12},   {32, 33, 12},  {36, 39, 12},
               {42, 58, 12},  {69, 85, 12},  {89, 91, 12},  {95, 96, 12},   {112, 120, 12}, {111, 111, 13},
               {63, 65, 14},  {17, 20, 15},  {25, 31, 15},  {34, 34, 15},   {59, 62, 15},  {66, 68, 15},
               {93, 94, 15},  {97, 102, 15}, {108, 110, 15}};
    for (int v = 128; v < 256; ++v) low.set[v] = low.set[v - 128];
    return low;
  }();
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
  int twoDotLine = -1;  // a three-level plane: 0, 1 or 2 dots, into line or twoDotLine
};

struct Member {
  std::vector<Plane> planes;
  int lines, declaredLines;
  bool readsTwoPass;
  bool pairRule;
  std::vector<std::pair<int, int>> pairs = {};  // planes decided together at levels up to 47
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

inline void Spread(const Plane& p, State& s, int set, uint32_t x, uint32_t behind);

inline void Put(State& s, int line, uint32_t x, uint32_t B) {
  s.out[line * B + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// One output pixel of a three-level plane: only v mod 128 is diffused;
// from 128 a passed test makes two dots and a failed one one.
inline void ThreeLevelStep(const Plane& p, State& s, uint8_t v, uint32_t x, uint32_t behind, uint32_t B,
                           uint32_t noise) {
  int16_t& carry = s.carry[p.slot];
  const int r = v % 128;
  carry = W16(carry + W16(r << s.shift[p.shiftGroup]) + s.rows[p.slot][x + 1]);
  const int32_t threshold = Startup200_1x1[v] + rand_nos[Random200[v] * 1024 + noise];
  if (v >= 128) {
    if (carry > threshold) {
      Put(s, p.twoDotLine, x, B);
      s.count[p.counter] += 2;
      carry = W16(carry - 4064);
    } else {
      Put(s, p.line, x, B);
      s.count[p.counter] += 1;
    }
  } else if (v == 0) {
    carry = W16(int32_t{carry} * 31 / 32);
  } else if (carry > threshold) {
    Put(s, p.line, x, B);
    s.count[p.counter] += 1;
    carry = W16(carry - 4064);
  }
  Spread(p, s, S200().set[r], x, behind);
}

// One output pixel x of one plane at level v; `behind` is entry x or x + 2.
inline void Step(const Plane& p, State& s, uint8_t v, uint32_t x, uint32_t behind, uint32_t B, uint32_t noise) {
  if (p.twoDotLine >= 0) return ThreeLevelStep(p, s, v, x, behind, B, noise);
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
  Spread(p, s, p.weights->set[v], x, behind);
}

// Spreads the plane's carry by weight set `set`.
inline void Spread(const Plane& p, State& s, int set, uint32_t x, uint32_t behind) {
  int16_t& carry = s.carry[p.slot];
  std::vector<int16_t>& row = s.rows[p.slot];
  int16_t below, add;
  Shares(set, carry, below, add);
  row[x + 1] = below;
  row[behind] = W16(row[behind] + add);
  carry = Carry(set, carry, below, add);
}

inline void Dot(const Plane& p, State& s, uint32_t x, uint32_t B) {
  s.out[p.line * B + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  ++s.count[p.counter];
  s.carry[p.slot] = W16(s.carry[p.slot] - 4080);
}

inline int32_t Threshold(const Plane& p, int level, uint32_t noise) {
  const int bank = p.banks ? p.banks[level] : p.bank;
  return rand_nos[bank * 1024 + noise] + p.startup[level];
}

// Planes a and b at one output pixel: joint while both levels are at most
// 47, else each on its own.
inline void PairStep(const Plane& a, const Plane& b, State& s, uint8_t va, uint8_t vb, uint32_t x,
                     uint32_t behind, uint32_t B, uint32_t noise) {
  if (va > 47 || vb > 47) {
    Step(a, s, va, x, behind, B, noise);
    Step(b, s, vb, x, behind, B, noise);
    return;
  }
  int16_t& ea = s.carry[a.slot];
  int16_t& eb = s.carry[b.slot];
  ea = W16(ea + W16(va << s.shift[a.shiftGroup]) + s.rows[a.slot][x + 1]);
  eb = W16(eb + W16(vb << s.shift[b.shiftGroup]) + s.rows[b.slot][x + 1]);
  const int sum = va + vb;
  if (int32_t{ea} + int32_t{eb} > Threshold(a, sum, noise)) {
    if (ea > eb && va != 0)
      Dot(a, s, x, B);
    else if (vb != 0)
      Dot(b, s, x, B);
  }
  if (va == 0) ea = a.halve ? W16(ea / 2) : W16(int32_t{ea} * 31 / 32);
  if (vb == 0) eb = b.halve ? W16(eb / 2) : W16(int32_t{eb} * 31 / 32);
  Spread(a, s, a.weights->set[sum], x, behind);
  Spread(b, s, b.weights->set[sum], x, behind);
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
        const uint32_t behind = leftToRight ? x : x + 2;
        std::vector<bool> paired(m.planes.size(), false);
        for (const auto& [a, b] : m.pairs) {
          paired[a] = paired[b] = true;
          PairStep(m.planes[a], m.planes[b], s, Level(m.planes[a], in, s.width, i), Level(m.planes[b], in, s.width, i),
                   x, behind, B, noise);
        }
        for (size_t k = 0; k < m.planes.size(); ++k)
          if (!paired[k]) Step(m.planes[k], s, Level(m.planes[k], in, s.width, i), x, behind, B, noise);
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

// A six-plane member: C c M m Y y K cd md from input planes 0 ... 8 into
// slots 0 ... 8, lines 0 ... 5 and cd 6, md 7, K 8.
struct Density {
  const int32_t* startup;
  const int32_t* banks;  // null: bank 0
  const Switch* weights;
};
inline Member SixPlanes(Density upper, Density lower, Density black, std::vector<bool> halve, bool coupled,
                        bool readsTwoPass) {
  Member m;
  const int groups[9] = {0, 1, 0, 1, 0, 1, 2, 2, 2};
  const int lines[9] = {0, 1, 2, 3, 4, 5, 8, 6, 7};
  for (int k = 0; k < 9; ++k) {
    const Density& d = groups[k] == 0 ? upper : groups[k] == 1 ? lower : black;
    m.planes.push_back(Plane{k, false, groups[k], d.startup, d.banks, 0, d.weights, halve[k], k, k, lines[k]});
  }
  m.lines = m.declaredLines = 9;
  m.readsTwoPass = readsTwoPass;
  m.pairRule = false;
  if (coupled) m.pairs = {{1, 3}, {7, 8}};
  return m;
}

// The densities of the seven-plane members.
inline Density D100() { return {Startup100_1x1, Random100, &S100()}; }
inline Density D50() { return {Startup50_1x1, Random50, &S50Fast()}; }
inline Density D25() { return {Startup25_1x1, Random25, &S25()}; }
inline Density D12_5() { return {Startup12_5_1x1, nullptr, &S12_5()}; }
inline Density D50_1x2() { return {Startup50_1x2, Random50_1x2, &S50_1x2()}; }
inline Density D50_2x1() { return {Startup50_2x1, nullptr, &S50_2x1()}; }

// Contone plane p (C, c, M, m, Y, y, K) into slot and counter p, line
// `line`; dark inks at ShiftCMY, light at Shiftcmy, K at ShiftK; level 0
// decays.
inline Plane Own(int p, const Density& d, int line) {
  const int group = p >= 6 ? 2 : p % 2;
  return Plane{p, false, group, d.startup, d.banks, 0, d.weights, false, p, p, line};
}
// C, c, M, m, Y, y, K into seven lines of which the item declares
// `declared`.
inline Member Seven(const Density& dark, const Density& light, const Density& black, bool pairRule,
                    int declared = 6) {
  Member m{{}, 7, declared, true, pairRule};
  for (int p = 0; p < 6; ++p) m.planes.push_back(Own(p, p % 2 ? light : dark, p));
  m.planes.push_back(Own(6, black, 6));
  return m;
}
// C, M, Y, each (3 * dark + light) >> 2 at 100 %, into three lines; K in a
// fourth when asked.
inline Member CMY(bool black) {
  Member m{{}, black ? 4 : 3, black ? 4 : 3, true, false};
  for (int k = 0; k < 3; ++k)
    m.planes.push_back(Plane{2 * k, true, 0, Startup100_1x1, Random100, 0, &S100(), false, 2 * k, 2 * k, k});
  if (black) m.planes.push_back(Own(6, D100(), 3));
  return m;
}
// Plane p in line 2p of twelve, K (when there is one) in the thirteenth.
inline Member Paired(bool black) {
  Member m{{}, black ? 13 : 12, black ? 13 : 12, true, false};
  for (int p = 0; p < (black ? 7 : 6); ++p) m.planes.push_back(Own(p, D100(), 2 * p));
  return m;
}
inline Member Six(const Density& d) {
  Member m{{}, 6, 6, true, false};
  for (int p = 0; p < 6; ++p) m.planes.push_back(Own(p, d, p));
  return m;
}
// Seven planes halving at level 0, c and m coupled.
inline Member Coupled(const Density& dark, const Density& light) {
  Member m = Seven(dark, light, dark, false);
  for (Plane& p : m.planes) p.halve = true;
  m.pairs = {{1, 3}};
  return m;
}

// The black members: plane K from input plane 0 at ShiftK.
inline Member Black(const int32_t* startup, const int32_t* banks, int bank, const Switch& weights, bool halve,
                    bool pairRule) {
  return Member{{Plane{0, false, 2, startup, banks, bank, &weights, halve, 6, 6, 0}}, 1, 1, true, pairRule};
}

// The nine-plane members: C, c, M, m, Y, y, K, cd, md in; the line parity
// alone chooses the pass.
inline Member CMYKcm() {
  Member m = CMY(false);
  m.planes.push_back(Plane{7, false, 2, Startup100_1x1, Random100, 0, &S100(), false, 1, 7, 3});  // cd in slot c
  m.planes.push_back(Plane{8, false, 2, Startup100_1x1, Random100, 0, &S100(), false, 3, 8, 4});  // md in slot m
  m.planes.push_back(Own(6, D100(), 5));
  m.lines = m.declaredLines = 6;
  m.readsTwoPass = false;
  return m;
}
// Colours in line p * stride; cd, md, K in lines a, a + 2, a + 4 (a = 6 *
// stride), three-level into those and the line after each, or two-level
// at 50 %.
inline Member NinePlanes(const Density& colours, int stride, bool threeLevel, bool pairRule) {
  Member m{{}, 0, 0, false, pairRule};
  for (int p = 0; p < 6; ++p) m.planes.push_back(Own(p, colours, p * stride));
  const int a = 6 * stride, inputs[3] = {7, 8, 6};
  for (int k = 0; k < 3; ++k) {
    Plane q = Own(inputs[k], threeLevel ? Density{} : D50(), a + 2 * k);
    if (threeLevel) q.twoDotLine = a + 2 * k + 1;
    m.planes.push_back(q);
  }
  m.lines = m.declaredLines = a + 6;
  return m;
}

}  // namespace ref
