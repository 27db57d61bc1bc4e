// The one scan loop of the QDSD family, its prepared densities and the
// black members.
#include "dorminth/qdsd.h"

#include <cstring>

#include "dorminth/qdsdtables.h"
#include "qdsdthresholds.h"

namespace qdsd {

namespace {

// The three fields of P: carry + 32768, B + 32768, H.
constexpr int64_t Packed(int64_t carry, int64_t below, int64_t behind) {
  return carry + below * 65536 + behind * 65536 * 65536;
}

constexpr Level MakeLevel(int32_t startup, const int32_t* noise, const WeightSet& w) {
  Level l{};
  l.noise = noise;
  l.base = startup + 32768;
  const uint8_t below[3] = {w.below.e2, w.below.e3, w.below.e4};
  const uint8_t behind[3] = {w.behind.e2, w.behind.e3, w.behind.e4};
  int64_t biasB = 0, biasH = 0, dotB = 0, dotH = 0;
  for (int k = 0; k < 3; ++k) {
    // carry = e - B(e) - H(e) takes every term of either share.
    l.share[k] = Packed(-(below[k] + behind[k]), below[k], behind[k]);
    biasB += below[k] * (32768 >> (k + 2));
    biasH += behind[k] * (32768 >> (k + 2));
    dotB += below[k] * (kDotCharge >> (k + 2));
    dotH += behind[k] * (kDotCharge >> (k + 2));
  }
  l.offset = Packed(biasB + biasH, 32768 - biasB, -biasH);
  l.dotTake = Packed(kDotCharge - dotB - dotH, dotB, dotH);
  return l;
}

constexpr Density MakeDensity(const LevelTable& startup, const LevelTable& bank, const Switch& weights) {
  Density d{};
  for (int v = 0; v < 256; ++v) d[v] = MakeLevel(startup[v], rand_nos + 1024 * bank[v], kWeightSets[weights[v]]);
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

// The input pixels of a pass and where its noise starts.
struct Span {
  uint32_t first, end, numPix, width;
  uint32_t noise;
};

// One plane over one pass.
struct PlaneLine {
  const Level* levels;
  const uint8_t* in;     // the plane's input (the dark plane of a merge)
  const uint8_t* light;  // the light plane of a merge
  uint32_t shift;
  int16_t* row;
  int16_t* carry;
  uint32_t* count;
  uint8_t* line;
};

template <Source S>
inline uint32_t LevelAt(const PlaneLine& p, ptrdiff_t i) {
  if (S == Source::kMerge) return (3u * p.in[i] + p.light[i]) >> 2;
  return p.in[i];
}

inline int32_t Decay(int32_t e) {
  const int32_t t = e * 31;
  return (t + ((t >> 31) & 31)) >> 5;
}
inline int32_t Halve(int32_t e) { return (e + static_cast<int32_t>(static_cast<uint32_t>(e) >> 31)) >> 1; }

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
// is full.
struct Walk {
  int64_t split;  // the last split: its low field is carry + 32768
  uint32_t noise;
  uint32_t bits;
  uint32_t dots;
};

// The first marker of a walk that starts at output pixel x: the byte is
// full after 8 - (x mod 8) pixels left to right, x mod 8 + 1 right to left.
template <int Dir>
inline uint32_t FirstMarker(ptrdiff_t x) {
  return 1u << (Dir > 0 ? (x & 7) : 7 - (x & 7));
}

// The byte of output pixel x is full: its dots, first visited first, go
// into the line.
template <int Dir>
inline void PutFullByte(uint8_t* line, ptrdiff_t x, Walk& w) {
  const uint32_t bits = w.bits & 0xFF;
  line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | (Dir > 0 ? bits : kReverse[bits]));
  w.dots += kBitCount[bits];
  w.bits = 1;
}

// The walk ended at output pixel `last` inside a byte: the dots it has are
// the last ones visited; the marker says how many.
template <int Dir>
inline void PutPartByte(uint8_t* line, ptrdiff_t last, Walk& w) {
  const uint32_t used = 31 - static_cast<uint32_t>(__builtin_clz(w.bits));  // dots behind the marker
  const uint32_t bits = w.bits ^ (1u << used);
  const uint32_t aligned = Dir > 0 ? bits << (7 - (last & 7)) : bits << (last & 7);
  line[last >> 3] = static_cast<uint8_t>(line[last >> 3] | (Dir > 0 ? aligned : kReverse[aligned & 0xFF]));
  w.dots += kBitCount[bits];
}

// The split of u by the level's set, less a dot where `dot` is -1.
// The sum is grouped so that the products need not wait for each other.
__attribute__((always_inline)) inline int64_t Split(const Level& l, uint32_t u, int64_t dot) {
  const int64_t fixed = int64_t{u} + l.offset - (l.dotTake & dot);
  const int64_t fine = int64_t{u >> 2} * l.share[0] + int64_t{u >> 3} * l.share[1];
  return fine + (int64_t{u >> 4} * l.share[2] + fixed);
}

// Puts the split's below and behind shares into their entries.
template <int Dir>
__attribute__((always_inline)) inline void Spread(int64_t split, int16_t* below) {
  below[0] = static_cast<int16_t>(static_cast<uint32_t>(split >> 16) ^ 0x8000);
  below[-Dir] = static_cast<int16_t>(below[-Dir] + static_cast<int16_t>(split >> 32));
}

// The pixel step of a level other than 0; the walk's carry is the low
// field of the last split, `gathered` the level's weight plus the below
// entry.
template <int Dir>
__attribute__((always_inline)) inline void Step(const Level& l, int32_t gathered, int16_t* below, Walk& w) {
  const uint32_t u = static_cast<uint16_t>(w.split + gathered);
  const int64_t dot = (int64_t{l.noise[w.noise] + l.base} - int64_t{u}) >> 63;
  w.split = Split(l, u, dot);
  Spread<Dir>(w.split, below);
  w.bits = w.bits * 2 - static_cast<uint32_t>(dot);
  w.noise = (w.noise + 1) & 1023;
}

// The pixel step of level 0: no test, the carry fades first.
template <int Dir, ZeroLevel Z>
__attribute__((always_inline)) inline void ZeroStep(const Level& l, int16_t* below, Walk& w) {
  const int32_t e = static_cast<int16_t>(w.split - 32768 + *below);
  const uint32_t u = static_cast<uint32_t>((Z == ZeroLevel::kDecay ? Decay(e) : Halve(e)) + 32768);
  w.split = Split(l, u, 0);
  Spread<Dir>(w.split, below);
  w.bits *= 2;
  w.noise = (w.noise + 1) & 1023;
}

// The scan loop: one plane over input pixels [first, end) in direction Dir,
// NumPix output pixels each; everything it keeps lives in locals.
template <int Dir, Source S, ZeroLevel Z, bool OnePixel>
__attribute__((always_inline)) inline void ScanBody(const PlaneLine& p, const Span& s) {
  if (s.first == s.end) return;
  const PlaneLine plane = p;  // locals: the line's bytes alias nothing the loop must reload
  const Level* const levels = plane.levels;
  const uint32_t shift = plane.shift & 15;
  int16_t* const row = plane.row + 1;  // row[x]: below entry of pixel x; row[x - Dir]: its behind entry
  uint8_t* const line = plane.line;
  // What a level adds to the error at this page's shift.
  int32_t weights[256];
  for (uint32_t v = 0; v < 256; ++v) weights[v] = static_cast<int32_t>(v << shift);
  const ptrdiff_t n = OnePixel ? 1 : s.numPix;
  ptrdiff_t i = Dir > 0 ? ptrdiff_t{s.first} : ptrdiff_t{s.end} - 1;
  const ptrdiff_t iEnd = Dir > 0 ? ptrdiff_t{s.end} : ptrdiff_t{s.first} - 1;
  ptrdiff_t x = Dir > 0 ? i * n : i * n + n - 1;
  Walk w{int64_t{*p.carry} + 32768, s.noise, FirstMarker<Dir>(x), 0};
  for (; i != iEnd; i += Dir) {
    const uint32_t v = LevelAt<S>(plane, i);
    const Level& l = levels[v];
    if (__builtin_expect(v != 0, 1)) {
      const int32_t weight = weights[v];
      for (ptrdiff_t k = 0; k < n; ++k, x += Dir) {
        Step<Dir>(l, weight + row[x], row + x, w);
        if (__builtin_expect(w.bits >= 256, 0)) PutFullByte<Dir>(line, x, w);
      }
    } else {
      for (ptrdiff_t k = 0; k < n; ++k, x += Dir) {
        ZeroStep<Dir, Z>(l, row + x, w);
        if (__builtin_expect(w.bits >= 256, 0)) PutFullByte<Dir>(line, x, w);
      }
    }
  }
  if (w.bits != 1) PutPartByte<Dir>(line, x - Dir, w);
  *p.carry = static_cast<int16_t>((w.split & 0xFFFF) - 32768);
  *p.count += w.dots;
}

// The loop is built twice: with BMI2 its shifts take their counts from any
// register, which the step needs four of; processors without it get the
// plain build.
template <int Dir, Source S, ZeroLevel Z, bool OnePixel>
__attribute__((target("bmi2"))) void ScanBmi2(const PlaneLine& p, const Span& s) {
  ScanBody<Dir, S, Z, OnePixel>(p, s);
}
template <int Dir, Source S, ZeroLevel Z, bool OnePixel>
void ScanPlain(const PlaneLine& p, const Span& s) {
  ScanBody<Dir, S, Z, OnePixel>(p, s);
}

bool HasBmi2() {
  static const bool have = __builtin_cpu_supports("bmi2");
  return have;
}

template <int Dir, Source S, ZeroLevel Z, bool OnePixel>
void Scan(const PlaneLine& p, const Span& s) {
  if (HasBmi2())
    ScanBmi2<Dir, S, Z, OnePixel>(p, s);
  else
    ScanPlain<Dir, S, Z, OnePixel>(p, s);
}

template <int Dir, Source S, ZeroLevel Z>
void ScanPlane(const PlaneLine& p, const Span& s) {
  if (s.numPix == 1)
    Scan<Dir, S, Z, true>(p, s);
  else
    Scan<Dir, S, Z, false>(p, s);
}

template <int Dir>
void ScanPlane(const Plane& plane, const PlaneLine& p, const Span& s) {
  const bool halve = plane.zero == ZeroLevel::kHalve;
  if (plane.source == Source::kMerge)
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

template <int Dir>
void RunPass(const Member& m, State& st, const unsigned char* in, Span s, uint32_t lineBytes) {
  for (uint8_t k = 0; k < m.planeCount; ++k) {
    const Plane& plane = m.planes[k];
    int16_t* row = st.rows[plane.slot];
    PlaneLine p;
    p.levels = plane.density->data();
    p.in = in + size_t{plane.input} * st.width;
    p.light = p.in + st.width;
    p.shift = ShiftOf(st, plane.group);
    p.row = row;
    p.carry = &st.carry[plane.slot];
    p.count = &st.count[plane.counter];
    p.line = st.out + size_t{plane.line} * lineBytes;
    ClearOutside<Dir>(row, s);
    ScanPlane<Dir>(plane, p, s);
    FoldEdge<Dir>(row, s);
  }
  // Every plane began at the pass's noise index; the next pass goes on
  // from where one plane's walk ended.
  st.noise = (s.noise + s.numPix * (s.end - s.first)) & 1023;
}

}  // namespace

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

}  // namespace qdsd
