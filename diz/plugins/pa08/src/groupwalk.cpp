/*
 * Halftones a line of six planes in two column phases at once, diffusing each lane's error in
 * 16-bit arithmetic. WalkSixWide lays the lanes' error rows side by side, looks up the lanes'
 * records whenever a pixel's levels change and transposes them into one register per field.
 * WideGroups then steps group by group, handing the running error and a one-entry carry along the
 * line, and rows and running errors are written back at the end. CellRecords supplies records by
 * input level, built once per rule set and table and shared between threads.
 */
#include "groupwalk.h"

#include <cvn/cpufeatures.h>

#include <mutex>

#if defined(PA08_LANES) && defined(CVN_CPU_DISPATCH)
#include <immintrin.h>
#define PA08_WIDE_LANES 1
#endif

#include "pa08/sublevels.h"

namespace pa08ht {

#if defined(PA08_LANES)

namespace {

// The four-cell tables whose cells have records, and their records.
const SubLevelTable<4>* const kTables[] = {&kSubLevels4x16, &kSubLevels4x32, &kSubLevels4x48};
constexpr unsigned kTableCount = sizeof kTables / sizeof kTables[0];

}  // namespace

// Folds two lookups into one: input level v in cell c gives a sub-level, whose record is copied to
// place v. The table is matched by address, so a copy with equal contents gets null.
const LaneRule* CellRecords(HalftoneRules set, const SubLevelTable<4>& table, unsigned cell) {
  // Untouched sets and tables cost no memory until first asked for.
  static LaneRule records[kTableCount][HR_COUNT][4][256];
  static std::once_flag built[kTableCount][HR_COUNT];
  const LaneRule* rules = LaneRules(set);
  unsigned t = 0;
  while (t < kTableCount && kTables[t] != &table) ++t;
  if (!rules || cell >= 4 || t == kTableCount) return nullptr;
  // Threads that want the same table and set wait here until all four cells are filled; later
  // calls only read.
  std::call_once(built[t][set], [t, set, rules] {
    for (unsigned c = 0; c < 4; ++c)
      for (unsigned v = 0; v < 256; ++v) records[t][set][c][v] = rules[kTables[t]->level[v][c]];
  });
  return records[t][set][cell];
}

#if defined(PA08_WIDE_LANES)

namespace {

// The sixteen-lane walk: the step of lanes.h, sixteen lanes at once. Every
// function is compiled for AVX2 and runs only where the processor has it.
#define PA08_AVX2 __attribute__((target("avx2")))

struct WideFields {
  __m256i gather, startup, factor, decides, behindA, behindB, belowA, belowB;
  __m256i dotBehind, dotBelow, dotKept;
};

// Each product keeps its high 16 bits, so a signed factor stays below one half and two are needed
// for larger shares. They round down separately: e = 3 with a = b = 16384 gives 0 + 0, where a
// single 32768 would give 1.
PA08_AVX2 inline __m256i WideShares(__m256i e, __m256i a, __m256i b) {
  return _mm256_add_epi16(_mm256_mulhi_epi16(e, a), _mm256_mulhi_epi16(e, b));
}

// Records r[0..7] into the low half of each field, r[8..15] into the high.
PA08_AVX2 inline WideFields WideTranspose(const LaneRule* const (&r)[kWideLanes]) {
  // The aligned loads need records on 16-byte boundaries. Unpacks work inside each 128-bit half,
  // so record k + 8 stays above record k through all three rounds.
  __m256i v[8];
  for (unsigned k = 0; k < 8; ++k)
    v[k] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(r[k]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(r[k + 8])), 1);
  const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  WideFields f;
  f.gather = _mm256_unpacklo_epi64(b0, b4), f.startup = _mm256_unpackhi_epi64(b0, b4);
  f.factor = _mm256_unpacklo_epi64(b1, b5), f.decides = _mm256_unpackhi_epi64(b1, b5);
  f.behindA = _mm256_unpacklo_epi64(b2, b6), f.behindB = _mm256_unpackhi_epi64(b2, b6);
  f.belowA = _mm256_unpacklo_epi64(b3, b7), f.belowB = _mm256_unpackhi_epi64(b3, b7);
  const __m256i weight = _mm256_set1_epi16(kDotWeight);
  f.dotBehind = WideShares(weight, f.behindA, f.behindB);
  f.dotBelow = WideShares(weight, f.belowA, f.belowB);
  // Taken as the remainder, so the three parts add up to kDotWeight whatever the rounding of the
  // other two.
  f.dotKept = _mm256_sub_epi16(_mm256_sub_epi16(weight, f.dotBehind), f.dotBelow);
  return f;
}

// What a fade takes from e, as FadePartLanes.
PA08_AVX2 inline __m256i WideFadePart(__m256i e) {
  // Rounds e / 32 away from zero, so that even a small error shrinks: 1 gives 1, 33 gives 2, -33
  // gives -2. The shift is logical because e + 31 may pass 32767.
  const __m256i up = _mm256_srli_epi16(_mm256_add_epi16(e, _mm256_set1_epi16(31)), 5);
  return _mm256_blendv_epi8(up, _mm256_srai_epi16(e, 5), _mm256_srai_epi16(e, 15));
}

// One group of every lane, as StepLanes without pairs.
template <bool Fades>
PA08_AVX2 inline __m256i WideStep(__m256i e, const WideFields& f, __m256i noise, __m256i& running, __m256i& behind,
                                  __m256i& below) {
  const __m256i threshold = _mm256_add_epi16(f.startup, _mm256_mullo_epi16(noise, f.factor));
  __m256i dot = _mm256_cmpgt_epi16(e, threshold);
  __m256i left = e;
  if (Fades) {
    // A lane whose decides is 0 sets no dot and loses its fade part; one at -1 keeps its
    // comparison and its whole error.
    dot = _mm256_and_si256(dot, f.decides);
    left = _mm256_sub_epi16(e, _mm256_andnot_si256(f.decides, WideFadePart(e)));
  }
  const __m256i behindOfLeft = WideShares(left, f.behindA, f.behindB);
  const __m256i belowOfLeft = WideShares(left, f.belowA, f.belowB);
  behind = _mm256_sub_epi16(behindOfLeft, _mm256_and_si256(dot, f.dotBehind));
  below = _mm256_sub_epi16(belowOfLeft, _mm256_and_si256(dot, f.dotBelow));
  // As the 128-bit step: the dot's part first, the shares' sum after.
  running = _mm256_sub_epi16(_mm256_sub_epi16(left, _mm256_and_si256(dot, f.dotKept)),
                             _mm256_add_epi16(behindOfLeft, belowOfLeft));
  return dot;
}

// Lanes 0-7 of noise position p, lanes 8-15 of p + 1.
PA08_AVX2 inline __m256i WideNoise(const int16_t* run, uint32_t p) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi16(run[p])), _mm_set1_epi16(run[p + 1]), 1);
}

// Bit k: lane k's dot.
PA08_AVX2 inline unsigned WideDotBits(__m256i dot) {
  // The pack works per 128-bit half and doubles its input, so lanes 8-15 land in bits 16-23: a dot
  // in lane 9 sets bit 17, which the shift brings to bit 9.
  const unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(dot, dot)));
  return (m & 0xFFu) | ((m >> 8) & 0xFF00u);
}

constexpr unsigned kSixLanes[12] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13};

template <int Dir, bool Fades>
PA08_AVX2 inline void WideGroups(const WideFields& f, __m256i* laid, ptrdiff_t& at, uint8_t* stage, ptrdiff_t& x,
                                 const int16_t* noiseRun, uint32_t& p, __m256i& running, __m256i& carry,
                                 uint32_t groups) {
  for (uint32_t j = 0; j < groups; ++j) {
    const __m256i e = _mm256_add_epi16(running, _mm256_add_epi16(_mm256_load_si256(laid + at), f.gather));
    __m256i behind, below;
    const __m256i dot = WideStep<Fades>(e, f, WideNoise(noiseRun, p), running, behind, below);
    // The entry behind takes the previous group's below and this group's behind in one store, so
    // an entry is overwritten only after it was read.
    _mm256_store_si256(laid + at - Dir, _mm256_add_epi16(carry, behind));
    carry = below;
    const unsigned m = WideDotBits(dot);
    stage[x] = static_cast<uint8_t>(m & 0x3Fu);
    stage[x + Dir] = static_cast<uint8_t>((m >> 8) & 0x3Fu);
    at += Dir;
    x += 2 * Dir;
    // From p = 1023 WideNoise reads position 1024, which NoiseRun holds as a repeat of position 0;
    // p then wraps to 1.
    p = (p + 2) & 1023u;
  }
}

template <int Dir>
PA08_AVX2 void WalkSixWide(const GroupLanes& s, const GroupLine& g) {
  if (g.end <= g.start || g.groupsPerPixel == 0) return;
  const ptrdiff_t count = ptrdiff_t{g.end} - g.start;
  const uint32_t groups = g.groupsPerPixel;
  const ptrdiff_t last = g.entry + Dir * (count * groups - 1);
  // One entry more than the groups, for the one behind the first group. Six groups rightwards from
  // entry 1 span entries 0 to 6, leftwards from entry 6 they span 1 to 7; hi is exclusive.
  const ptrdiff_t lo = Dir > 0 ? g.entry - 1 : last, hi = (Dir > 0 ? last : g.entry + 1) + 1;
  int16_t* half[2][6];
  for (unsigned h = 0; h < 2; ++h)
    for (unsigned k = 0; k < 6; ++k) half[h][k] = s.rows[8 * h + k];
  __m256i* const laid = reinterpret_cast<__m256i*>(g.laneRows);
  for (unsigned h = 0; h < 2; ++h) LayRows<6>(half[h], lo, hi, reinterpret_cast<__m128i*>(laid) + h, 2);
  alignas(32) int16_t v[kWideLanes] = {};
  for (unsigned k : kSixLanes) v[k] = *s.running[k];
  __m256i running = _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
  ptrdiff_t at = g.entry - lo, x = g.column[0];
  // The entry behind the first group may already hold error, so it seeds the carry instead of
  // being lost.
  __m256i carry = _mm256_load_si256(laid + at - Dir);
  uint8_t* const stage = g.stage[0];
  const int16_t* noiseRun = NoiseRun();
  uint32_t p = g.noise;
  const LaneRule* record[kWideLanes];
  // Lanes 6, 7, 14 and 15 keep this record all line long; its decides of -1 stops them from
  // selecting the fading step.
  for (const LaneRule*& r : record) r = &kIdleLane;
  WideFields f{};
  bool fades = false, known = false;
  uint64_t lastLevels = 0;
  ptrdiff_t i = Dir > 0 ? g.start : ptrdiff_t{g.end} - 1;
  for (ptrdiff_t n = 0; n < count; ++n, i += Dir) {
    uint64_t levels = 0;
    for (unsigned q = 0; q < s.planes; ++q) levels |= uint64_t{s.in[q][i]} << (8 * q);
    // All-zero levels are valid, so known, not lastLevels, marks the first pixel.
    if (!known || levels != lastLevels) {
      known = true;
      lastLevels = levels;
      for (unsigned k : kSixLanes) record[k] = &s.records[k][(levels >> (8 * s.planeOf[k])) & 255u];
      f = WideTranspose(record);
      fades = _mm256_movemask_epi8(_mm256_cmpeq_epi16(f.decides, _mm256_setzero_si256())) != 0;
    }
    if (fades)
      WideGroups<Dir, true>(f, laid, at, stage, x, noiseRun, p, running, carry, groups);
    else
      WideGroups<Dir, false>(f, laid, at, stage, x, noiseRun, p, running, carry, groups);
  }
  // The last group's below is still in the carry and must be stored before the rows are unlaid.
  _mm256_store_si256(laid + at - Dir, carry);
  _mm256_store_si256(reinterpret_cast<__m256i*>(v), running);
  for (unsigned k : kSixLanes) *s.running[k] = v[k];
  for (unsigned h = 0; h < 2; ++h) UnlayRows<6>(half[h], lo, hi, reinterpret_cast<const __m128i*>(laid) + h, 2);
}

#undef PA08_AVX2

}  // namespace

bool WideLanes() { return cvn::CpuHasAvx2() && WideLanesAllowed(); }

void WalkSixPlanesTwoPhasesWide(const GroupLanes& s, const GroupLine& g, bool leftToRight) {
  if (leftToRight)
    WalkSixWide<1>(s, g);
  else
    WalkSixWide<-1>(s, g);
}

#elif defined(PA08_LANES)

// WalkPlanesInGroups asks this before a six-plane walk, so it never reaches the empty function
// below.
bool WideLanes() { return false; }
void WalkSixPlanesTwoPhasesWide(const GroupLanes&, const GroupLine&, bool) {}

#endif

#endif

}  // namespace pa08ht
