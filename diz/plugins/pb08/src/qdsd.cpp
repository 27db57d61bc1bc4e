// The one scan loop of the QDSD family, its prepared densities and the
// black members.
#include "dorminth/qdsd.h"

#include <atomic>
#include <cstring>

#include "dorminth/qdsdtables.h"
#include "qdsdlanes.h"
#include "qdsdthresholds.h"

namespace qdsd {

namespace {

// One unit of the carry's field: the error e is kept as e << 48.
constexpr uint64_t kTop = uint64_t{1} << 48;

// A word of the three fields of P: the carry from bit 48, B from bit 24, H
// from bit 0 (the offset adds the biases of the last two).
constexpr uint64_t Packed(int64_t carry, int64_t below, int64_t behind) {
  return static_cast<uint64_t>(carry) * kTop + static_cast<uint64_t>(below) * (uint64_t{1} << 24) +
         static_cast<uint64_t>(behind);
}

constexpr Level MakeLevel(int32_t startup, const int32_t* noise, const WeightSet& w, int32_t charge) {
  Level l{};
  l.noise = noise;
  l.startup = startup;
  l.limit = static_cast<int64_t>(static_cast<uint64_t>(startup + 1) * kTop - 1);
  const uint8_t below[3] = {w.below.e2, w.below.e3, w.below.e4};
  const uint8_t behind[3] = {w.behind.e2, w.behind.e3, w.behind.e4};
  const bool ownTake = w.taken.e2 || w.taken.e3 || w.taken.e4;
  const uint8_t taken[3] = {ownTake ? w.taken.e2 : static_cast<uint8_t>(below[0] + behind[0]),
                            ownTake ? w.taken.e3 : static_cast<uint8_t>(below[1] + behind[1]),
                            ownTake ? w.taken.e4 : static_cast<uint8_t>(below[2] + behind[2])};
  // carry = e - B(e) - H(e) takes every term of either share (W17 its own).
  for (int k = 0; k < 3; ++k) l.share[k] = Packed(-taken[k], below[k], behind[k]);
  // B and H lie within +-2^15: the biases keep their fields from borrowing.
  l.offset = Packed(0, 1 << 23, 1 << 23);
  auto share = [](int32_t e, const uint8_t (&n)[3]) -> int64_t { return dizht::ShareOf(e, n[0], n[1], n[2]); };
  l.dotTake = Packed(charge - share(charge, taken), share(charge, below), share(charge, behind));
  return l;
}

// A share's terms as lane factors, 1 << (16 - k) for each e >> k; false
// when it has more than two.
constexpr bool LaneTerms(const Share& s, int16_t (&terms)[2]) {
  const uint8_t counts[3] = {s.e2, s.e3, s.e4};
  int n = 0;
  terms[0] = terms[1] = 0;
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < counts[k]; ++c) {
      if (n == 2) return false;
      terms[n++] = static_cast<int16_t>(1 << (14 - k));
    }
  return true;
}

// What the carry loses besides B and H, as Density::laneExtra; false when
// that is not (e >> j) - 2 * (e >> (j + 1)).
constexpr bool LaneExtra(const WeightSet& w, int16_t& extra) {
  extra = 0;
  if (!(w.taken.e2 || w.taken.e3 || w.taken.e4)) return true;
  const int d2 = w.taken.e2 - w.below.e2 - w.behind.e2;
  const int d3 = w.taken.e3 - w.below.e3 - w.behind.e3;
  const int d4 = w.taken.e4 - w.below.e4 - w.behind.e4;
  if (d2 == 1 && d3 == -2 && d4 == 0) extra = 1 << 14;
  else if (d2 == 0 && d3 == 1 && d4 == -2) extra = 1 << 13;
  else return d2 == 0 && d3 == 0 && d4 == 0;
  return true;
}

constexpr bool LaneReady(const WeightSet& w) {
  int16_t terms[2] = {}, extra = 0;
  return LaneTerms(w.below, terms) && LaneTerms(w.behind, terms) && LaneExtra(w, extra);
}
constexpr bool EveryLaneReady() {
  for (const WeightSet& w : kWeightSets)
    if (!LaneReady(w)) return false;
  return true;
}
static_assert(EveryLaneReady(), "every weight set fits the lane walk's record");

constexpr LaneLevel MakeLaneLevel(int32_t startup, int32_t bank, const WeightSet& w, int32_t charge) {
  LaneLevel l{};
  l.startup = static_cast<int16_t>(startup);
  l.factor = static_cast<int16_t>(1 << bank);
  LaneTerms(w.below, l.below);
  LaneTerms(w.behind, l.behind);
  l.dotBelow = static_cast<int16_t>(dizht::ShareOf(charge, w.below.e2, w.below.e3, w.below.e4));
  l.dotBehind = static_cast<int16_t>(dizht::ShareOf(charge, w.behind.e2, w.behind.e3, w.behind.e4));
  return l;
}

// Both charges are multiples of 16, so a share of e - charge is the share
// of e less that of the charge.
static_assert(kDotCharge % 16 == 0 && kThreeLevelCharge % 16 == 0, "charges split exactly");
constexpr Density MakeDensity(const LevelTable& startup, const LevelTable& bank, const Switch& weights,
                              int32_t charge = kDotCharge) {
  Density d{};
  for (int v = 0; v < 256; ++v) {
    const WeightSet& w = kWeightSets[weights[v]];
    d.levels[v] = MakeLevel(startup[v], rand_nos + 1024 * bank[v], w, charge);
    d.lanes[v] = MakeLaneLevel(startup[v], bank[v], w, charge);
    LaneExtra(w, d.laneExtra[v]);
    d.extra = d.extra || d.laneExtra[v] != 0;
  }
  d.charge = static_cast<int16_t>(charge);
  return d;
}

// Bit j of a byte at bit 7 - j.
constexpr std::array<uint8_t, 256> MakeReverse() {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned j = 0; j < 8; ++j)
      if (b & (1u << j)) t[b] = static_cast<uint8_t>(t[b] | (0x80u >> j));
  return t;
}
constexpr std::array<uint8_t, 256> kReverse = MakeReverse();

template <Source S>
inline uint32_t LevelAt(const PlaneLine& p, ptrdiff_t i) {
  if (S == Source::kMerge) return (3u * p.in[i] + p.light[i]) >> 2;
  return p.in[i];
}

using dizht::Decay;
using dizht::Halve;

// Dots in a byte.
constexpr std::array<uint8_t, 256> MakeBitCount() {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned j = 0; j < 8; ++j) t[b] = static_cast<uint8_t>(t[b] + ((b >> j) & 1));
  return t;
}
constexpr std::array<uint8_t, 256> kBitCount = MakeBitCount();

// Where the walk stands: its carry, the noise index, and the dots of the
// current output byte behind a marker bit that reaches bit 8 when the byte
// is full (the two-dot pixels of a three-level plane behind a marker of
// their own, always at the same place).
struct Walk {
  uint64_t split;  // the last split: its top field is the carry
  uint32_t noise;
  uint32_t bits;
  uint32_t dots;  // counted: a two-dot pixel twice
  uint32_t twoDotBits;
};

// A value in the error's field (modulo 2^64).
inline uint64_t Top(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)) << 48; }
// The error of a word, with the sign of its top field.
inline int64_t ErrorOf(uint64_t x) { return static_cast<int64_t>(x) >> 48; }

// The first marker of a walk that starts at output pixel x: the byte is
// full after 8 - (x mod 8) pixels left to right, x mod 8 + 1 right to left.
template <int Dir>
inline uint32_t FirstMarker(ptrdiff_t x) {
  return 1u << (Dir > 0 ? (x & 7) : 7 - (x & 7));
}

// The byte of output pixel x is full: its dots, first visited first, go
// into the line; answers how many.
template <int Dir>
inline uint32_t PutFullByte(uint8_t* line, ptrdiff_t x, uint32_t marked) {
  const uint32_t bits = marked & 0xFF;
  line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | (Dir > 0 ? bits : kReverse[bits]));
  return kBitCount[bits];
}

// The walk ended at output pixel `last` inside a byte: the dots it has are
// the last ones visited; the marker says how many.
template <int Dir>
inline uint32_t PutPartByte(uint8_t* line, ptrdiff_t last, uint32_t marked) {
  const uint32_t used = 31 - static_cast<uint32_t>(__builtin_clz(marked));  // dots behind the marker
  const uint32_t bits = marked ^ (1u << used);
  const uint32_t aligned = Dir > 0 ? bits << (7 - (last & 7)) : bits << (last & 7);
  line[last >> 3] = static_cast<uint8_t>(line[last >> 3] | (Dir > 0 ? aligned : kReverse[aligned & 0xFF]));
  return kBitCount[bits];
}

template <int Dir, bool Three>
inline void FlushByte(const PlaneLine& p, ptrdiff_t x, Walk& w) {
  w.dots += PutFullByte<Dir>(p.line, x, w.bits);
  w.bits = 1;
  if (Three) {
    w.dots += 2 * PutFullByte<Dir>(p.twoDotLine, x, w.twoDotBits);
    w.twoDotBits = 1;
  }
}

// The split of the error e (the top field of x; its low bits do not
// count) by the level's set, less the dot's charge where `dot` is -1: the
// three shares at once, as one share of e by the packed counts.
__attribute__((always_inline)) inline uint64_t Split(const Level& l, uint64_t x, int64_t dot) {
  const uint64_t kept = (x & ~(kTop - 1)) + l.offset - (l.dotTake & static_cast<uint64_t>(dot));
  return dizht::ShareOf(ErrorOf(x), l.share[0], l.share[1], l.share[2], kept);
}

// Puts the split's below and behind shares into their entries (the biases
// vanish in the low 16 bits).
template <int Dir>
__attribute__((always_inline)) inline void Spread(uint64_t split, int16_t* below) {
  below[0] = static_cast<int16_t>(split >> 24);
  below[-Dir] = static_cast<int16_t>(below[-Dir] + static_cast<int16_t>(split));
}

// The pixel step of a level other than 0; `gathered` is the level's weight
// plus the below entry.
template <int Dir>
__attribute__((always_inline)) inline void Step(const Level& l, int32_t gathered, int16_t* below, Walk& w) {
  const uint64_t x = w.split + Top(gathered);
  const int64_t threshold = l.limit + int64_t{l.noise[w.noise]} * int64_t{kTop};
  const int64_t dot = -static_cast<int64_t>(static_cast<int64_t>(x) > threshold);
  w.split = Split(l, x, dot);
  Spread<Dir>(w.split, below);
  w.bits = w.bits * 2 - static_cast<uint32_t>(dot);
  w.noise = (w.noise + 1) & 1023;
}

// The pixel step of level 0: no test, the carry fades first. The faded
// error's shares come straight from the scaled one.
template <int Dir, ZeroLevel Z>
__attribute__((always_inline)) inline void ZeroStep(const Level& l, int16_t* below, Walk& w) {
  const int64_t e = ErrorOf(w.split + Top(*below));
  const int64_t faded = Z == ZeroLevel::kDecay ? dizht::DecayScaled(e) >> dizht::kDecayShift
                                               : dizht::HalveScaled(e) >> dizht::kHalveShift;
  const uint64_t kept = (static_cast<uint64_t>(faded) << 48) + l.offset;
  w.split = dizht::ShareOf(faded, l.share[0], l.share[1], l.share[2], kept);
  Spread<Dir>(w.split, below);
  w.bits *= 2;
  w.noise = (w.noise + 1) & 1023;
}

// The scan loop: one plane over input pixels [first, end) in direction Dir,
// NumPix output pixels each; everything it keeps lives in locals. A
// three-level plane (Three) diffuses the residual; at levels from 128 the
// step's test decides between two dots and one.
template <int Dir, Source S, ZeroLevel Z, bool OnePixel, bool Three>
__attribute__((always_inline)) inline void ScanBody(const PlaneLine& p, const Span& s) {
  if (s.first == s.end) return;
  const PlaneLine plane = p;  // locals: the line's bytes alias nothing the loop must reload
  const Level* const levels = plane.levels;
  const uint32_t shift = plane.shift & 15;
  int16_t* const row = plane.row + 1;  // row[x]: below entry of pixel x; row[x - Dir]: its behind entry
  // What a level adds to the error at this page's shift.
  int32_t weights[256];
  for (uint32_t v = 0; v < 256; ++v) weights[v] = static_cast<int32_t>((Three ? v & 127 : v) << shift);
  const ptrdiff_t n = OnePixel ? 1 : s.numPix;
  ptrdiff_t i = Dir > 0 ? ptrdiff_t{s.first} : ptrdiff_t{s.end} - 1;
  const ptrdiff_t iEnd = Dir > 0 ? ptrdiff_t{s.end} : ptrdiff_t{s.first} - 1;
  ptrdiff_t x = Dir > 0 ? i * n : i * n + n - 1;
  Walk w{Top(*p.carry), s.noise, FirstMarker<Dir>(x), 0, FirstMarker<Dir>(x)};
  for (; i != iEnd; i += Dir) {
    const uint32_t v = LevelAt<S>(plane, i);
    const Level& l = levels[v];
    if (__builtin_expect(v != 0, 1)) {
      const int32_t weight = weights[v];
      const bool upper = Three && v >= 128;
      for (ptrdiff_t k = 0; k < n; ++k, x += Dir) {
        Step<Dir>(l, weight + row[x], row + x, w);
        if (Three) {
          // From 128 a passed test is the second dot: the bit moves to the
          // two-dot line and the one-dot line takes the pixels left.
          const uint32_t second = upper ? w.bits & 1 : 0;
          w.twoDotBits = w.twoDotBits * 2 + second;
          w.bits ^= upper ? 1u : 0u;
        }
        if (__builtin_expect(w.bits >= 256, 0)) FlushByte<Dir, Three>(plane, x, w);
      }
    } else {
      for (ptrdiff_t k = 0; k < n; ++k, x += Dir) {
        // Level 0 on an error that has faded away changes nothing: the
        // carry and both entries stay 0. Paper white mostly ends up so.
        if ((w.split >> 48) == 0 && row[x] == 0) {
          w.bits *= 2;
          w.noise = (w.noise + 1) & 1023;
        } else {
          ZeroStep<Dir, Z>(l, row + x, w);
        }
        if (Three) w.twoDotBits *= 2;
        if (__builtin_expect(w.bits >= 256, 0)) FlushByte<Dir, Three>(plane, x, w);
      }
    }
  }
  if (w.bits != 1) {
    w.dots += PutPartByte<Dir>(plane.line, x - Dir, w.bits);
    if (Three) w.dots += 2 * PutPartByte<Dir>(plane.twoDotLine, x - Dir, w.twoDotBits);
  }
  *p.carry = static_cast<int16_t>(w.split >> 48);
  *p.count += w.dots;
}

// The loop is built twice: with BMI2 its shifts take their counts from any
// register, which the step needs four of; processors without it get the
// plain build.
template <int Dir, Source S, ZeroLevel Z, bool OnePixel, bool Three>
__attribute__((target("bmi2"))) void ScanBmi2(const PlaneLine& p, const Span& s) {
  ScanBody<Dir, S, Z, OnePixel, Three>(p, s);
}
template <int Dir, Source S, ZeroLevel Z, bool OnePixel, bool Three>
void ScanPlain(const PlaneLine& p, const Span& s) {
  ScanBody<Dir, S, Z, OnePixel, Three>(p, s);
}

bool HasBmi2() {
  static const bool have = __builtin_cpu_supports("bmi2");
  return have;
}

template <int Dir, Source S, ZeroLevel Z, bool OnePixel, bool Three>
void Scan(const PlaneLine& p, const Span& s) {
  if (HasBmi2())
    ScanBmi2<Dir, S, Z, OnePixel, Three>(p, s);
  else
    ScanPlain<Dir, S, Z, OnePixel, Three>(p, s);
}

template <int Dir, Source S, ZeroLevel Z, bool Three = false>
void ScanPlane(const PlaneLine& p, const Span& s) {
  if (s.numPix == 1)
    Scan<Dir, S, Z, true, Three>(p, s);
  else
    Scan<Dir, S, Z, false, Three>(p, s);
}

// Three-level planes take their levels as they are and decay at level 0.
template <int Dir>
void ScanPlane(const Plane& plane, const PlaneLine& p, const Span& s) {
  const bool halve = plane.zero == ZeroLevel::kHalve;
  if (plane.dots == Dots::kThreeLevel)
    ScanPlane<Dir, Source::kPlane, ZeroLevel::kDecay, true>(p, s);
  else if (plane.source == Source::kMerge)
    halve ? ScanPlane<Dir, Source::kMerge, ZeroLevel::kHalve>(p, s)
          : ScanPlane<Dir, Source::kMerge, ZeroLevel::kDecay>(p, s);
  else
    halve ? ScanPlane<Dir, Source::kPlane, ZeroLevel::kHalve>(p, s)
          : ScanPlane<Dir, Source::kPlane, ZeroLevel::kDecay>(p, s);
}

uint32_t ShiftOf(const State& st, Group g) {
  return g == Group::kDark ? st.shiftCMY : g == Group::kLight ? st.shiftcmy : st.shiftK;
}

// Before a pass the row entries beside the span on the side it starts
// from are cleared: 0 ... first * NumPix, or end * NumPix + 1 ... W + 1.
template <int Dir>
void ClearOutside(int16_t* row, const Span& s) {
  if (Dir > 0) {
    std::memset(row, 0, (size_t{s.first} * s.numPix + 1) * sizeof(int16_t));
  } else {
    const size_t from = size_t{s.end} * s.numPix + 1;
    const size_t to = size_t{s.width} * s.numPix + 1;
    std::memset(row + from, 0, (to - from + 1) * sizeof(int16_t));
  }
}

// After it, the share that fell behind the first pixel goes into that
// pixel's own entry.
template <int Dir>
void FoldEdge(int16_t* row, const Span& s) {
  const size_t edge = (Dir > 0 ? size_t{s.first} : size_t{s.end}) * s.numPix;
  const size_t outside = Dir > 0 ? edge : edge + 1, inside = Dir > 0 ? edge + 1 : edge;
  row[inside] = static_cast<int16_t>(row[inside] + row[outside]);
  row[outside] = 0;
}

inline int32_t Fade(ZeroLevel z, int32_t e) { return z == ZeroLevel::kDecay ? Decay(e) : Halve(e); }
inline int32_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// A pair of planes over one pass, pixel by pixel in step, as joint
// decisions need; the decision and spreading are those of the scan loop
// (the same prepared levels), written out plainly. A dot's 4080 is taken
// before the split, with its 16-bit wrap, since in a joint decision the
// receiving error may lie anywhere.
template <int Dir>
void ScanPair(const PlaneLine& pa, ZeroLevel za, const PlaneLine& pb, ZeroLevel zb, const Span& s) {
  if (s.first == s.end) return;
  int16_t* const rowA = pa.row + 1;
  int16_t* const rowB = pb.row + 1;
  const uint32_t shiftA = pa.shift & 15, shiftB = pb.shift & 15;
  int32_t ea = *pa.carry, eb = *pb.carry;
  uint32_t noise = s.noise, dotsA = 0, dotsB = 0;
  const ptrdiff_t n = s.numPix;
  ptrdiff_t i = Dir > 0 ? ptrdiff_t{s.first} : ptrdiff_t{s.end} - 1;
  const ptrdiff_t iEnd = Dir > 0 ? ptrdiff_t{s.end} : ptrdiff_t{s.first} - 1;
  ptrdiff_t x = Dir > 0 ? i * n : i * n + n - 1;
  auto threshold = [&](const Level& l) { return l.noise[noise] + l.startup; };
  auto put = [](uint8_t* line, ptrdiff_t at) { line[at >> 3] = static_cast<uint8_t>(line[at >> 3] | (0x80u >> (at & 7))); };
  for (; i != iEnd; i += Dir) {
    const uint32_t va = pa.in[i], vb = pb.in[i];
    const bool joint = va <= kJointLevel && vb <= kJointLevel;
    const Level& spreadA = pa.levels[joint ? va + vb : va];
    const Level& spreadB = pb.levels[joint ? va + vb : vb];
    for (ptrdiff_t k = 0; k < n; ++k, x += Dir) {
      ea = Wrap16(ea + static_cast<int32_t>(va << shiftA) + rowA[x]);
      eb = Wrap16(eb + static_cast<int32_t>(vb << shiftB) + rowB[x]);
      bool dotA = false, dotB = false;
      if (joint) {
        if (ea + eb > threshold(spreadA)) {
          dotA = ea > eb && va != 0;
          dotB = !dotA && vb != 0;
        }
      } else {
        dotA = va != 0 && ea > threshold(spreadA);
        dotB = vb != 0 && eb > threshold(spreadB);
      }
      if (dotA) {
        ea = Wrap16(ea - kDotCharge);
        put(pa.line, x);
        ++dotsA;
      }
      if (dotB) {
        eb = Wrap16(eb - kDotCharge);
        put(pb.line, x);
        ++dotsB;
      }
      if (va == 0) ea = Fade(za, ea);
      if (vb == 0) eb = Fade(zb, eb);
      const uint64_t splitA = Split(spreadA, Top(ea), 0);
      const uint64_t splitB = Split(spreadB, Top(eb), 0);
      Spread<Dir>(splitA, rowA + x);
      Spread<Dir>(splitB, rowB + x);
      ea = static_cast<int16_t>(splitA >> 48);
      eb = static_cast<int16_t>(splitB >> 48);
      noise = (noise + 1) & 1023;
    }
  }
  *pa.carry = static_cast<int16_t>(ea);
  *pb.carry = static_cast<int16_t>(eb);
  *pa.count += dotsA;
  *pb.count += dotsB;
}

PlaneLine LineOf(const Plane& plane, State& st, const unsigned char* in, uint32_t lineBytes) {
  PlaneLine p;
  p.levels = plane.density->levels.data();
  p.lanes = plane.density->lanes.data();
  p.in = in + size_t{plane.input} * st.width;
  p.light = p.in + st.width;
  p.shift = ShiftOf(st, plane.group);
  p.row = st.rows[plane.slot];
  p.carry = &st.carry[plane.slot];
  p.count = &st.count[plane.counter];
  p.line = st.out + size_t{plane.line} * lineBytes;
  p.twoDotLine = st.out + size_t{plane.twoDotLine} * lineBytes;
  return p;
}

bool Paired(const Member& m, uint8_t k) {
  for (uint8_t p = 0; p < m.pairCount; ++p)
    if (m.pairs[p].a == k || m.pairs[p].b == k) return true;
  return false;
}

std::atomic<PlaneWalk> gPlaneWalk{PlaneWalk::kLanes};

LanePlane LaneOf(const Plane& plane, const PlaneLine& p) {
  const bool three = plane.dots == Dots::kThreeLevel;
  return LanePlane{p, three ? Source::kPlane : plane.source, three ? ZeroLevel::kDecay : plane.zero, plane.dots,
                   plane.density};
}

// Whether the lane walk takes the member's planes over this pass: a few
// output pixels per input pixel, planes with rows of their own, pairs of
// one density, tables the walk reaches from one base.
bool LanesFit(const Member& m, const Span& s) {
  if (gPlaneWalk.load(std::memory_order_relaxed) == PlaneWalk::kOneByOne || m.planeCount < 2 || s.numPix == 0 ||
      s.numPix > kLaneMaxNumPix || s.first >= s.end || m.pairCount > 2)
    return false;
  for (uint8_t a = 0; a < m.planeCount; ++a)
    for (uint8_t b = 0; b < a; ++b)
      if (m.planes[a].slot == m.planes[b].slot) return false;
  for (uint8_t k = 0; k < m.pairCount; ++k)
    if (m.planes[m.pairs[k].a].density != m.planes[m.pairs[k].b].density) return false;
  const Density* densities[kSlots];
  for (uint8_t k = 0; k < m.planeCount; ++k) densities[k] = m.planes[k].density;
  return LaneTablesNear(densities, m.planeCount);
}

// The member's planes in lane groups: the coupled pairs first, then the
// other planes, eight to a group; a plane left alone goes through the scan
// loop. Each group (and that plane) starts from the pass's noise index.
template <int Dir>
void RunLanes(const Member& m, State& st, const unsigned char* in, const Span& s, uint32_t lineBytes) {
  uint8_t order[kSlots];
  unsigned count = 0;
  for (uint8_t k = 0; k < m.pairCount; ++k) {
    order[count++] = m.pairs[k].a;
    order[count++] = m.pairs[k].b;
  }
  for (uint8_t k = 0; k < m.planeCount; ++k)
    if (!Paired(m, k)) order[count++] = k;
  for (unsigned at = 0; at < count; at += kLanes) {
    const unsigned size = count - at < kLanes ? count - at : kLanes;
    if (size == 1) {
      const Plane& plane = m.planes[order[at]];
      const PlaneLine p = LineOf(plane, st, in, lineBytes);
      ClearOutside<Dir>(p.row, s);
      ScanPlane<Dir>(plane, p, s);
      FoldEdge<Dir>(p.row, s);
      continue;
    }
    LaneGroup g;
    g.count = static_cast<uint8_t>(size);
    g.pairs = at == 0 ? m.pairCount : 0;
    for (unsigned k = 0; k < size; ++k) {
      const Plane& plane = m.planes[order[at + k]];
      g.lanes[k] = LaneOf(plane, LineOf(plane, st, in, lineBytes));
      ClearOutside<Dir>(g.lanes[k].line.row, s);
    }
    WalkLanes(Dir, g, s, gPlaneWalk.load(std::memory_order_relaxed) == PlaneWalk::kLanesSse2);
    for (unsigned k = 0; k < size; ++k) FoldEdge<Dir>(g.lanes[k].line.row, s);
  }
}

template <int Dir>
void RunPass(const Member& m, State& st, const unsigned char* in, Span s, uint32_t lineBytes) {
  if (LanesFit(m, s)) {
    RunLanes<Dir>(m, st, in, s, lineBytes);
    st.noise = (s.noise + s.numPix * (s.end - s.first)) & 1023;
    return;
  }
  for (uint8_t k = 0; k < m.planeCount; ++k) {
    if (Paired(m, k)) continue;
    const Plane& plane = m.planes[k];
    const PlaneLine p = LineOf(plane, st, in, lineBytes);
    ClearOutside<Dir>(p.row, s);
    ScanPlane<Dir>(plane, p, s);
    FoldEdge<Dir>(p.row, s);
  }
  for (uint8_t k = 0; k < m.pairCount; ++k) {
    const Plane& a = m.planes[m.pairs[k].a];
    const Plane& b = m.planes[m.pairs[k].b];
    const PlaneLine pa = LineOf(a, st, in, lineBytes), pb = LineOf(b, st, in, lineBytes);
    ClearOutside<Dir>(pa.row, s);
    ClearOutside<Dir>(pb.row, s);
    ScanPair<Dir>(pa, a.zero, pb, b.zero, s);
    FoldEdge<Dir>(pa.row, s);
    FoldEdge<Dir>(pb.row, s);
  }
  // Every plane began at the pass's noise index; the next pass goes on
  // from where one plane's walk ended.
  st.noise = (s.noise + s.numPix * (s.end - s.first)) & 1023;
}

}  // namespace

void SetPlaneWalk(PlaneWalk walk) { gPlaneWalk.store(walk, std::memory_order_relaxed); }

unsigned char Run(const Member& m, State& st, const unsigned char* in, uint32_t line, uint32_t first, uint32_t end) {
  const uint32_t W = st.numPix * st.width;
  const uint32_t B = ((W - 1) >> 3) + 1;
  st.bytesPerRaster = m.declaredLines * B;
  std::memset(st.out, 0, size_t{m.lines} * B);
  const bool twoPass = m.passes == Passes::kParityOrTwoPass && st.twoPass != 0;
  const bool odd = (line & 1) != 0;
  if (odd || twoPass) RunPass<+1>(m, st, in, Span{first, end, st.numPix, st.width, st.noise}, B);
  if (!odd || twoPass) RunPass<-1>(m, st, in, Span{first, end, st.numPix, st.width, st.noise}, B);
  if (m.pairRule)
    for (size_t b = 0, n = size_t{m.lines} * B; b < n; ++b) st.out[b] = kConsecDots[st.out[b]];
  return 1;
}

constexpr Density kDensity100 = MakeDensity(kStartup100_1x1, kRandom100, kS100);
constexpr Density kDensity50 = MakeDensity(kStartup50_1x1, kRandom50, kS50);
constexpr Density kDensity25 = MakeDensity(kStartup25_1x1, kRandom25, kS25);
constexpr Density kDensity6_25 = MakeDensity(kStartup6_25_1x1, kBank0, kS6_25);
constexpr Density kDensity25_4x1 = MakeDensity(kStartup25_4x1, kBank2, kS25_4x1);
constexpr Density kDensity12_5 = MakeDensity(kStartup12_5_1x1, kBank0, kS12_5);
constexpr Density kDensity50_1x2 = MakeDensity(kStartup50_1x2, kRandom50_1x2, kS50_1x2);
constexpr Density kDensity100_1x2 = MakeDensity(kStartup100_1x2, kBank0, kS100_1x2);
constexpr Density kDensity50_2x1 = MakeDensity(kStartup50_2x1, kBank0, kS50_2x1);
constexpr Density kDensity200 = MakeDensity(kStartup200_1x1, kRandom200, kS200, kThreeLevelCharge);

namespace {
constexpr Member Black(const char* name, const Density& density, ZeroLevel zero, bool pairRule) {
  return Member{name, 1, 1, 1, Passes::kParityOrTwoPass, pairRule, 1,
                {Plane{Source::kPlane, 0, Group::kBlack, &density, zero, kK, kK, 0}}};
}
}  // namespace

constexpr Member kK2QDSD_100 = Black("K2QDSD_100", kDensity100, ZeroLevel::kDecay, false);
constexpr Member kK2QDSD_50_Fast = Black("K2QDSD_50_Fast", kDensity50, ZeroLevel::kDecay, true);
constexpr Member kK2QDSD_25 = Black("K2QDSD_25", kDensity25, ZeroLevel::kHalve, false);
constexpr Member kK2QDSD_6_25 = Black("K2QDSD_6_25", kDensity6_25, ZeroLevel::kHalve, false);
constexpr Member kK2QDSD_25_4x1 = Black("K2QDSD_25_4x1", kDensity25_4x1, ZeroLevel::kDecay, false);

namespace {
// The densities and level-0 rules of one six-plane member, by plane.
struct SixPlaneSpec {
  const Density* upper;  // C, M, Y
  const Density* lower;  // c, m, y
  const Density* black;  // K, cd, md
  ZeroLevel zero[kSlots];  // by slot
  bool coupled;            // c with m, cd with md
  Passes passes;
};
constexpr ZeroLevel kD = ZeroLevel::kDecay, kH = ZeroLevel::kHalve;

// Input plane i is slot i; output lines: C c M m Y y in 0 ... 5, cd 6, md 7,
// K 8.
constexpr Member SixPlanes(const char* name, const SixPlaneSpec& s) {
  constexpr Group kGroups[kSlots] = {Group::kDark, Group::kLight, Group::kDark, Group::kLight, Group::kDark,
                                     Group::kLight, Group::kBlack, Group::kBlack, Group::kBlack};
  constexpr uint8_t kLines[kSlots] = {0, 1, 2, 3, 4, 5, 8, 6, 7};
  Member m{name, kSlots, kSlots, kSlots, s.passes, false, kSlots, {}};
  for (uint8_t k = 0; k < kSlots; ++k) {
    const Density* d = kGroups[k] == Group::kDark ? s.upper : kGroups[k] == Group::kLight ? s.lower : s.black;
    m.planes[k] = Plane{Source::kPlane, k, kGroups[k], d, s.zero[k], static_cast<Slot>(k), static_cast<Slot>(k), kLines[k]};
  }
  if (s.coupled) {
    m.pairCount = 2;
    m.pairs[0] = PlanePair{kc, km};
    m.pairs[1] = PlanePair{kcd, kmd};
  }
  return m;
}
}  // namespace

constexpr Member kCcMmYyKcm22QDSD_25_25_50 = SixPlanes(
    "CcMmYyKcm22QDSD_25_25_50", {&kDensity25, &kDensity25, &kDensity50, {kD, kD, kD, kD, kD, kD, kD, kD, kD}, false,
                                 Passes::kParity});
constexpr Member kCcMmYyKcm22QDSD_50_50_100_1x2 =
    SixPlanes("CcMmYyKcm22QDSD_50_50_100_1x2", {&kDensity50_1x2, &kDensity50_1x2, &kDensity100_1x2,
                                                {kD, kD, kD, kD, kD, kD, kD, kD, kD}, false, Passes::kParity});
constexpr Member kCcMmYyKcm22QDSD_25_50_100_Coupled =
    SixPlanes("CcMmYyKcm22QDSD_25_50_100_Coupled", {&kDensity25, &kDensity50, &kDensity100,
                                                    {kH, kH, kH, kH, kH, kH, kH, kH, kH}, true, Passes::kParity});
constexpr Member kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled =
    SixPlanes("CcMmYyKcm22QDSD_6_25_12_5_25_Coupled", {&kDensity6_25, &kDensity12_5, &kDensity25,
                                                       {kD, kH, kD, kH, kD, kD, kD, kH, kH}, true, Passes::kParityOrTwoPass});

namespace {
// Plane p of the contone line into slot and counter p, line `line`; the
// dark inks at ShiftCMY, the light ones at Shiftcmy, K, cd and md at
// ShiftK.
constexpr Plane Own(Slot p, const Density& density, uint8_t line) {
  const Group g = p >= kK ? Group::kBlack : (p & 1) ? Group::kLight : Group::kDark;
  return Plane{Source::kPlane, static_cast<uint8_t>(p), g, &density, ZeroLevel::kDecay, p, p, line};
}
constexpr Plane Own(Slot p, const Density& density) { return Own(p, density, static_cast<uint8_t>(p)); }
// C, c, M, m, Y, y and K into seven lines; the item declares `declared`.
constexpr Member Seven(const char* name, const Density& dark, const Density& light, const Density& black,
                       bool pairRule, uint8_t declared = 6) {
  return Member{name, 7, 7, declared, Passes::kParityOrTwoPass, pairRule, 7,
                {Own(kC, dark), Own(kc, light), Own(kM, dark), Own(km, light), Own(kY, dark), Own(ky, light),
                 Own(kK, black)}};
}
// A dark ink and its light one as a single level, into line `line`.
constexpr Plane Merged(Slot dark, uint8_t line) {
  return Plane{Source::kMerge, static_cast<uint8_t>(dark), Group::kDark, &kDensity100, ZeroLevel::kDecay,
               dark, dark, line};
}
// The six colours at 100 % in the first lines of their two-line slots, K
// (when there is one) behind them.
constexpr Member Paired(const char* name, bool black) {
  const Density& d = kDensity100;
  return Member{name,
                static_cast<uint8_t>(black ? 7 : 6),
                static_cast<uint8_t>(black ? 13 : 12),
                static_cast<uint8_t>(black ? 13 : 12),
                Passes::kParityOrTwoPass,
                false,
                static_cast<uint8_t>(black ? 7 : 6),
                {Own(kC, d, 0), Own(kc, d, 2), Own(kM, d, 4), Own(km, d, 6), Own(kY, d, 8), Own(ky, d, 10),
                 Own(kK, d, 12)}};
}
// Seven planes that all halve at level 0, c and m coupled.
constexpr Member Coupled(const char* name, const Density& dark, const Density& light) {
  Member m = Seven(name, dark, light, dark, false);
  for (uint8_t k = 0; k < m.planeCount; ++k) m.planes[k].zero = ZeroLevel::kHalve;
  m.pairCount = 1;
  m.pairs[0] = PlanePair{kc, km};
  return m;
}
}  // namespace

constexpr Member kCMY22QDSD_100{
    "CMY22QDSD_100", 6, 3, 3, Passes::kParityOrTwoPass, false, 3, {Merged(kC, 0), Merged(kM, 1), Merged(kY, 2)}};
constexpr Member kCcMmYy22QDSD_25_25_Fast =
    Seven("CcMmYy22QDSD_25_25_Fast", kDensity25, kDensity25, kDensity50, true);
constexpr Member kCcMmYy22QDSD_50_50_1x2{"CcMmYy22QDSD_50_50_1x2",
                                          6,
                                          6,
                                          6,
                                          Passes::kParityOrTwoPass,
                                          false,
                                          6,
                                          {Own(kC, kDensity50_1x2), Own(kc, kDensity50_1x2), Own(kM, kDensity50_1x2),
                                           Own(km, kDensity50_1x2), Own(kY, kDensity50_1x2),
                                           Own(ky, kDensity50_1x2)}};
constexpr Member kCcMmYy22QDSD_100_50 = Seven("CcMmYy22QDSD_100_50", kDensity100, kDensity50, kDensity100, false);
constexpr Member kCcMmYy22QDSD_25_25 = Seven("CcMmYy22QDSD_25_25", kDensity25, kDensity25, kDensity25, false);
constexpr Member kCcMmYy22QDSD_50_50 = Seven("CcMmYy22QDSD_50_50", kDensity50, kDensity50, kDensity100, false);
constexpr Member kCcMmYy22QDSD_25_50_Coupled = Coupled("CcMmYy22QDSD_25_50_Coupled", kDensity25, kDensity50);
constexpr Member kCcMmYy22QDSD_12_5_25_Coupled = Coupled("CcMmYy22QDSD_12_5_25_Coupled", kDensity12_5, kDensity25);
constexpr Member kCcMmYy32QDSD_100_100 = Paired("CcMmYy32QDSD_100_100", false);

constexpr Member kCMYK22QDSD_100_100{"CMYK22QDSD_100_100",
                                      7,
                                      4,
                                      4,
                                      Passes::kParityOrTwoPass,
                                      false,
                                      4,
                                      {Merged(kC, 0), Merged(kM, 1), Merged(kY, 2), Own(kK, kDensity100, 3)}};
constexpr Member kCcMmYyK22QDSD_25_25_50_Fast =
    Seven("CcMmYyK22QDSD_25_25_50_Fast", kDensity25, kDensity25, kDensity50, true, 7);
constexpr Member kCcMmYyK22QDSD_50_50_100 =
    Seven("CcMmYyK22QDSD_50_50_100", kDensity50, kDensity50, kDensity100, false, 7);
constexpr Member kCcMmYyK32QDSD_100_100_100 = Paired("CcMmYyK32QDSD_100_100_100", true);
constexpr Member kCcMmYyK22QDSD_25_25_50 =
    Seven("CcMmYyK22QDSD_25_25_50", kDensity25, kDensity25, kDensity50, false, 7);
constexpr Member kCcMmYyK22QDSD_25_25_25 =
    Seven("CcMmYyK22QDSD_25_25_25", kDensity25, kDensity25, kDensity25, false, 7);

constexpr Member kCcMmYyK22QDSD_50_50_50_2x1 =
    Seven("CcMmYyK22QDSD_50_50_50_2x1", kDensity50_2x1, kDensity50_2x1, kDensity50_2x1, false, 7);
constexpr Member kCcMmYyK22QDSD_50_50_50_1x2 =
    Seven("CcMmYyK22QDSD_50_50_50_1x2", kDensity50_1x2, kDensity50_1x2, kDensity50_1x2, false, 7);

namespace {
// A plane of the second head (cd, md) or K from its own input plane, into
// slot `slot`.
constexpr Plane Second(Slot p, Slot slot, uint8_t line) {
  Plane q = Own(p, kDensity100, line);
  q.slot = slot;
  return q;
}
// cd, md or K with 0, 1 or 2 dots a pixel, into lines `line` and line + 1.
constexpr Plane ThreeLevel(Slot p, uint8_t line) {
  Plane q = Own(p, kDensity200, line);
  q.dots = Dots::kThreeLevel;
  q.twoDotLine = static_cast<uint8_t>(line + 1);
  return q;
}
// The six colours in lines 0 ... 5 (`stride` 1) or in the first lines of
// two-line slots (2), then cd, md and K, as `black` builds them at `at`,
// `at` + 2, `at` + 4.
template <typename Black>
constexpr Member Nine(const char* name, const Density& colours, uint8_t stride, uint8_t lines, bool pairRule,
                      Black black) {
  const uint8_t at = static_cast<uint8_t>(6 * stride);
  return Member{name,
                9,
                lines,
                lines,
                Passes::kParity,
                pairRule,
                9,
                {Own(kC, colours, 0), Own(kc, colours, stride), Own(kM, colours, 2 * stride),
                 Own(km, colours, 3 * stride), Own(kY, colours, 4 * stride), Own(ky, colours, 5 * stride),
                 black(kcd, at), black(kmd, static_cast<uint8_t>(at + 2)), black(kK, static_cast<uint8_t>(at + 4))}};
}
constexpr Plane TwoLevel50(Slot p, uint8_t line) { return Own(p, kDensity50, line); }
}  // namespace

constexpr Member kCMYKcm22QDSD_100_100{"CMYKcm22QDSD_100_100",
                                        9,
                                        6,
                                        6,
                                        Passes::kParity,
                                        false,
                                        6,
                                        {Merged(kC, 0), Merged(kM, 1), Merged(kY, 2), Second(kcd, kc, 3),
                                         Second(kmd, km, 4), Own(kK, kDensity100, 5)}};
constexpr Member kCcMmYyKKccmm23QDSD_25_25_50_Fast =
    Nine("CcMmYyKKccmm23QDSD_25_25_50_Fast", kDensity25, 1, 12, true, TwoLevel50);
constexpr Member kCcMmYyKKccmm23QDSD_50_50_200 = Nine("CcMmYyKKccmm23QDSD_50_50_200", kDensity50, 1, 12, false, ThreeLevel);
constexpr Member kCCccMMmmYYyyKKccmm33QDSD_100_100_200 =
    Nine("CCccMMmmYYyyKKccmm33QDSD_100_100_200", kDensity100, 2, 18, false, ThreeLevel);

}  // namespace qdsd
