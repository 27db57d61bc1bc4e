#include "pellionlanes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "lanes.h"
#include "pellionchain.h"
#include "pa08/thresholds.h"

#if defined(PA08_LANES)
#define PELLION_LANES 1
#endif

namespace pellion {

namespace {

using pa08ht::LevelRule;
// A level as the pa08 lane walk's record. Its `factor` is the bank factor
// of a set without ahead rows, the ahead mask (-1 / 0) of a set with the
// family-6 ones, whose noise is always bank 0.
using Record = pa08ht::LaneRule;

struct SetRecords {
  bool usable = false;
  bool splitAhead = false;  // `factor` is the ahead mask
  Record level[256] = {};
};

// What the noise banks are as lanes see them: bank 0 times a factor.
struct Bank {
  int factor = 0;  // 0: not a multiple of bank 0
  int32_t low = 0, high = 0;
};

struct AllRecords {
  SetRecords sets[pa08ht::HR_COUNT];
  Bank banks[4];
  int16_t bank0[1024] = {};
  AllRecords();
};

bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Bank `b`: the factor f with bank[p] = f * bank 0[p] everywhere (0 if
// none) and its range.
Bank BankOf(unsigned b) {
  const int32_t* bank = rand_nos + b * 1024;
  Bank k;
  k.low = k.high = bank[0];
  for (unsigned p = 0; p < 1024; ++p) k.low = std::min(k.low, bank[p]), k.high = std::max(k.high, bank[p]);
  for (int f = 1; f <= 8 && k.factor == 0; ++f) {
    bool all = true;
    for (unsigned p = 0; p < 1024 && all; ++p) all = bank[p] == f * rand_nos[p];
    if (all) k.factor = f;
  }
  return k;
}

int16_t Term(uint8_t shift) { return static_cast<int16_t>(1 << (16 - shift)); }

// The set's records, or false where a lane would not give the step's bits.
bool Build(const LevelRule* rules, const Bank (&banks)[4], SetRecords& s) {
  bool quarter = false;
  for (unsigned v = 0; v < 256; ++v) {
    quarter = quarter || rules[v].ahead != 0;
    s.splitAhead = s.splitAhead || rules[v].ahead4 != 0;
  }
  if (quarter) return false;
  for (unsigned v = 0; v < 256; ++v) {
    const LevelRule& r = rules[v];
    const ptrdiff_t b = (r.noise - rand_nos) / 1024;
    if (b < 0 || b > 3 || r.noise != rand_nos + b * 1024) return false;
    const Bank& bank = banks[b];
    const int factor = bank.factor;
    if (factor == 0 || (s.splitAhead && factor != 1) || !Fits16(r.startup) ||
        !Fits16(int64_t{r.startup} + bank.low) || !Fits16(int64_t{r.startup} + bank.high))
      return false;
    for (uint8_t shift : {r.behindShift, r.behindShift2, r.belowShift, r.belowShift2})
      if (shift < 1 || shift > 15) return false;
    Record& l = s.level[v];
    l.gather = r.gather;
    l.startup = static_cast<int16_t>(r.startup);
    l.factor = s.splitAhead ? r.ahead4 : static_cast<int16_t>(factor);
    l.decides = static_cast<int16_t>(-r.decides);
    l.behind[0] = Term(r.behindShift);
    l.behind[1] = r.behindMask ? Term(r.behindShift2) : 0;
    l.below[0] = Term(r.belowShift);
    l.below[1] = r.belowMask ? Term(r.belowShift2) : 0;
  }
  return true;
}

AllRecords::AllRecords() {
  bool bankFits = true;
  for (unsigned p = 0; p < 1024; ++p) {
    bankFits = bankFits && Fits16(rand_nos[p]);
    bank0[p] = static_cast<int16_t>(rand_nos[p]);
  }
  for (unsigned b = 0; b < 4; ++b) banks[b] = BankOf(b);
  for (unsigned set = 0; set < pa08ht::HR_COUNT && bankFits; ++set)
    sets[set].usable = Build(pa08ht::LevelRules(static_cast<pa08ht::HalftoneRules>(set)), banks, sets[set]);
}

const AllRecords& All() {
  static const AllRecords all;  // built on first use, thread-safe
  return all;
}

#if defined(PELLION_LANES)

// Lane dot bits spread over the bytes of a word, `width` bits of lane mask
// to a byte: Spread<1>[m] has bit 0 of byte p set where lane p has a dot,
// Spread<2>[m] has lanes 2p and 2p + 1 as bits 0 and 1 of byte p. A line's
// bits collect in such words, one byte per plane.
template <unsigned Width>
struct Spread {
  uint32_t of[1u << (4 * Width)];
  constexpr Spread() : of() {
    for (unsigned m = 0; m < (1u << (4 * Width)); ++m)
      for (unsigned p = 0; p < 4; ++p) of[m] |= ((m >> (Width * p)) & ((1u << Width) - 1)) << (8 * p);
  }
};
constexpr Spread<1> kSpread1;
constexpr Spread<2> kSpread2;

inline uint32_t ByteBits(uint32_t word) {
  constexpr uint8_t kNibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  return kNibble[word & 15] + kNibble[(word >> 4) & 15];
}

// A lane that walks nothing: it never fades, its dots are never looked at.
alignas(16) const Record kIdle = {0, 0, 0, -1, {0, 0}, {0, 0}};

using pa08ht::LaneFields;
using pa08ht::ShareLanes;

// Four records (lanes 0-3; the other lanes hold copies of other fields).
inline LaneFields TransposeFour(const Record* const (&r)[4]) {
  auto load = [](const Record* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i r0 = load(r[0]), r1 = load(r[1]), r2 = load(r[2]), r3 = load(r[3]);
  const __m128i a0 = _mm_unpacklo_epi16(r0, r1), a1 = _mm_unpackhi_epi16(r0, r1);
  const __m128i a2 = _mm_unpacklo_epi16(r2, r3), a3 = _mm_unpackhi_epi16(r2, r3);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  LaneFields f;
  f.gather = b0;
  f.startup = _mm_unpackhi_epi64(b0, b0);
  f.factor = b1;
  f.decides = _mm_unpackhi_epi64(b1, b1);
  f.behindA = b2;
  f.behindB = _mm_unpackhi_epi64(b2, b2);
  f.belowA = b3;
  f.belowB = _mm_unpackhi_epi64(b3, b3);
  const __m128i weight = _mm_set1_epi16(pa08ht::kDotWeight);
  f.dotBehind = ShareLanes(weight, f.behindA, f.behindB);
  f.dotBelow = ShareLanes(weight, f.belowA, f.belowB);
  f.dotKept = _mm_sub_epi16(_mm_sub_epi16(weight, f.dotBehind), f.dotBelow);
  return f;
}

// One pair of output columns of all six chains: `e` gathered; answers the
// lanes' dot masks, leaves the behind entries' final values in `behind` and
// carries the below shares. `Fades`: some lane's level is 0.
template <bool SplitAhead, bool Fades>
inline __m128i Step(__m128i e, __m128i noise, const LaneFields& f, __m128i& running, __m128i& carry, __m128i& behind) {
  const __m128i threshold = _mm_add_epi16(f.startup, SplitAhead ? noise : _mm_mullo_epi16(noise, f.factor));
  __m128i dot = _mm_cmpgt_epi16(e, threshold);
  __m128i left = e;
  if (Fades) {
    dot = _mm_and_si128(dot, f.decides);
    left = _mm_sub_epi16(e, _mm_andnot_si128(f.decides, pa08ht::FadePartLanes(e)));
  }
  const __m128i behindOfLeft = ShareLanes(left, f.behindA, f.behindB);
  const __m128i belowOfLeft = ShareLanes(left, f.belowA, f.belowB);
  behind = _mm_sub_epi16(_mm_add_epi16(carry, behindOfLeft), _mm_and_si128(dot, f.dotBehind));
  carry = _mm_sub_epi16(belowOfLeft, _mm_and_si128(dot, f.dotBelow));
  // The dot's part comes off the error while the shares are still on their
  // way (16-bit sums wrap, so the order does not change a bit).
  const __m128i shares = _mm_add_epi16(behindOfLeft, belowOfLeft);
  running = _mm_sub_epi16(_mm_sub_epi16(left, _mm_and_si128(dot, f.dotKept)), shares);
  if (SplitAhead)
    running = _mm_sub_epi16(running, _mm_and_si128(_mm_and_si128(_mm_srai_epi16(left, 2), _mm_set1_epi16(1)), f.factor));
  return dot;
}

// ORs byte p of `bits` into byte `at` of plane p and counts its dots.
template <unsigned Planes, unsigned Counted>
inline void Flush(unsigned char* const (&out)[Planes], uint64_t at, uint32_t bits, uint32_t (&dots)[Counted]) {
  static_assert(Planes <= Counted, "a counter per plane");
  for (unsigned p = 0; p < Planes; ++p) {
    const uint32_t byte = (bits >> (8 * p)) & 0xFFu;
    out[p][at] = static_cast<unsigned char>(out[p][at] | byte);
    dots[p] += ByteBits(byte);
  }
}

// Black's tally of a level: the tallies its phase-0 and phase-1 dots go to.
struct BlackTally {
  unsigned phase0, phase1;
};

template <bool Ltr, bool SplitAhead, unsigned N, BlackWalk K>
void Walk(const ColourLanes& l, const Record* records, const int16_t* bank0, uint64_t S, uint64_t start, uint64_t end,
          uint32_t n, uint32_t (&dots)[4]) {
  constexpr ptrdiff_t kStep = Ltr ? 1 : -1;
  constexpr bool Black = K == BlackWalk::kLanes, Full = K == BlackWalk::kFull;
  constexpr unsigned kChains = Black ? 8 : 6, kPlanes = Black ? 4 : 3;
  const uint8_t(*split)[N] = reinterpret_cast<const uint8_t(*)[N]>(l.split);
  // Local copies: the row stores cannot alias them, so they stay in registers.
  int16_t* rows[kChains];
  for (unsigned k = 0; k < kChains; ++k) rows[k] = l.rows[k];
  unsigned char* out[kPlanes];
  const unsigned char* in[kPlanes];
  for (unsigned p = 0; p < kPlanes; ++p) out[p] = l.out[p], in[p] = l.in + p * l.width;
  const ptrdiff_t first = static_cast<ptrdiff_t>(Ltr ? ((S * start) >> 1) + 1 : (S * end) >> 1);
  // The entries read (the first pair's to the last one's) and those behind
  // them, laid side by side for the line.
  const ptrdiff_t last = first + kStep * static_cast<ptrdiff_t>((end - start) * (S / 2) - 1);
  const ptrdiff_t lo = Ltr ? first - 1 : last, hi = (Ltr ? last : first + 1) + 1;
  __m128i* const laid = reinterpret_cast<__m128i*>(l.laneRows);
  pa08ht::LayRows<kChains>(rows, lo, hi, laid);
  ptrdiff_t at = first - lo;
  alignas(16) int16_t v[8] = {};
  for (unsigned k = 0; k < kChains; ++k) v[k] = *l.running[k];
  __m128i running = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
  __m128i carry = _mm_load_si128(laid + at - kStep);
  uint64_t x = Ltr ? S * start : S * end - 1;
  uint32_t bits = 0;  // byte p: plane p
  uint32_t tally[3] = {0, 0, 0};
  // A full black: one scalar chain whose latency the lanes' work hides.
  const unsigned char* blackIn = l.in + 3 * l.width;
  Chain<kStep> blackChain;
  BitRun<Ltr> blackBits{l.out[3]};
  if (Full) blackChain.Open(l.rows[6], x + 1, *l.running[6]);
  const pa08ht::LevelRule* blackRule = nullptr;
  BlackTally black{0, 1};
  const Record* rec[8] = {&kIdle, &kIdle, &kIdle, &kIdle, &kIdle, &kIdle, &kIdle, &kIdle};
  for (uint64_t count = end - start, step_i = 0; step_i < count; ++step_i) {
    const uint64_t i = Ltr ? start + step_i : end - 1 - step_i;
    for (unsigned p = 0; p < kPlanes; ++p) {
      const uint8_t* sub = split[in[p][i]];
      rec[2 * p] = &records[sub[1]];
      rec[2 * p + 1] = &records[sub[0]];
      if (Black && p == 3) black = {sub[0] == 255 ? 2u : 0u, sub[1] == 255 ? 2u : 1u};
    }
    if (Full) blackRule = &l.fullBlack[blackIn[i]];
    const LaneFields f = pa08ht::Transpose(rec);
    const bool fades =
        (_mm_movemask_epi8(_mm_cmpeq_epi16(f.decides, _mm_setzero_si128())) & (Black ? 0xFFFF : 0xFFF)) != 0;
    for (uint64_t pair = 0; pair < S; pair += 2) {
      // Left to right phase 0 takes the pair's first noise position, right
      // to left phase 1 does.
      const uint32_t next = (n + 1) & 1023u;
      const uint32_t phase1 = static_cast<uint16_t>(bank0[Ltr ? next : n]);
      const uint32_t phase0 = static_cast<uint16_t>(bank0[Ltr ? n : next]);
      const __m128i noise = _mm_set1_epi32(static_cast<int>(phase1 | (phase0 << 16)));
      if (Full) {
        blackBits.Add(x, blackChain.template Use<Ahead::kNone>(*blackRule, n));
        blackBits.Add(x + kStep, blackChain.template Use<Ahead::kNone>(*blackRule, next));
      }
      const __m128i e = _mm_add_epi16(_mm_add_epi16(_mm_load_si128(laid + at), f.gather), running);
      __m128i behind;
      const __m128i dot = fades ? Step<SplitAhead, true>(e, noise, f, running, carry, behind)
                                : Step<SplitAhead, false>(e, noise, f, running, carry, behind);
      _mm_store_si128(laid + at - kStep, behind);
      // Bit 2p: plane p's phase 1 (the odd column, the lower bit), bit
      // 2p + 1: its phase 0; the pair's two bits as they stand in the byte.
      const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(dot, dot))) & (Black ? 0xFFu : 0x3Fu);
      if (Black) {
        tally[black.phase0] += (m >> 7) & 1u;
        tally[black.phase1] += (m >> 6) & 1u;
      }
      bits |= kSpread2.of[m] << (Ltr ? 6 - (x & 7) : 7 - (x & 7));
      if ((x & 7) == (Ltr ? 6u : 1u)) {
        Flush(out, x >> 3, bits, dots);
        bits = 0;
      }
      at += kStep;
      x += 2 * kStep;
      n = (n + 2) & 1023u;
    }
  }
  Flush(out, (x - kStep) >> 3, bits, dots);
  _mm_store_si128(laid + at - kStep, carry);
  pa08ht::UnlayRows<kChains>(rows, lo, hi, laid);
  _mm_store_si128(reinterpret_cast<__m128i*>(v), running);
  for (unsigned k = 0; k < kChains; ++k) *l.running[k] = v[k];
  if (Full) {
    blackBits.Flush(x - kStep);
    blackChain.Close();
    *l.running[6] = static_cast<int16_t>(blackChain.running);
    dots[3] += blackBits.dots;
  }
  if (Black)
    for (unsigned t = 0; t < 3; ++t) l.tallies[t] += tally[t];
}

// Entries at and at + 1 of the four rows: lanes 0-3 of `first` and of
// `second`.
inline void LoadPairs(int16_t* const (&rows)[4], ptrdiff_t at, __m128i& first, __m128i& second) {
  auto pair = [&](unsigned p) {
    int32_t v;
    std::memcpy(&v, rows[p] + at, sizeof v);
    return _mm_cvtsi32_si128(v);
  };
  const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(0), pair(1)), _mm_unpacklo_epi32(pair(2), pair(3)));
  __m128i t = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
  t = _mm_shufflehi_epi16(t, _MM_SHUFFLE(3, 1, 2, 0));
  first = _mm_shuffle_epi32(t, _MM_SHUFFLE(3, 1, 2, 0));
  second = _mm_unpackhi_epi64(first, first);
}

// Lanes 0-3 of `first` and `second` into entries at and at + 1.
inline void StorePairs(int16_t* const (&rows)[4], ptrdiff_t at, __m128i first, __m128i second) {
  const __m128i v = _mm_unpacklo_epi16(first, second);
  const int32_t d[4] = {_mm_cvtsi128_si32(v), _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)),
                        _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2)), _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 3))};
  for (unsigned p = 0; p < 4; ++p) std::memcpy(rows[p] + at, &d[p], sizeof d[p]);
}

inline void Or(unsigned char* const (&out)[4], uint64_t at, uint32_t bits) {
  for (unsigned p = 0; p < 4; ++p) out[p][at] = static_cast<unsigned char>(out[p][at] | (bits >> (8 * p)));
}

// Adds the four lanes' dot tallies (at most 16 each) to `dots`.
inline void AddLaneDots(__m128i tally, uint32_t (&dots)[4]) {
  alignas(16) int16_t v[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(v), tally);
  for (unsigned p = 0; p < 4; ++p) dots[p] += static_cast<uint32_t>(v[p]);
}

template <bool Ltr>
void WalkDraft(const DraftLanes& l, const Record* records, const int16_t* bank0, uint64_t start, uint64_t end,
               uint32_t n, uint32_t (&dots)[4]) {
  constexpr ptrdiff_t kStep = Ltr ? 1 : -1;
  // Local copies: the row stores cannot alias them, so they stay in registers.
  int16_t* const rows[4] = {l.rows[0], l.rows[1], l.rows[2], l.rows[3]};
  unsigned char* const out[4] = {l.out[0], l.out[1], l.out[2], l.out[3]};
  const unsigned char* const in[4] = {l.in, l.in + l.width, l.in + 2 * l.width, l.in + 3 * l.width};
  ptrdiff_t at = static_cast<ptrdiff_t>(Ltr ? 2 * start + 1 : 2 * end);
  alignas(16) int16_t v[8] = {};
  for (unsigned k = 0; k < 4; ++k) v[k] = *l.running[k];
  __m128i running = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
  __m128i carry = pa08ht::LoadLanes<4>(rows, at - kStep, _mm_setzero_si128());
  __m128i tally = _mm_setzero_si128();
  uint32_t bits = 0;  // byte p: plane p
  // The fields of the last pixel looked up, by its four levels (a key no
  // pixel has before the first): flat areas repeat a pixel's levels, and
  // its fields need no new gather and transpose then.
  LaneFields f{};
  bool fades = false;
  uint64_t held = ~uint64_t{0};
  for (uint64_t count = end - start, step_i = 0; step_i < count; ++step_i) {
    const uint64_t i = Ltr ? start + step_i : end - 1 - step_i;
    const uint64_t levels = in[0][i] | uint32_t{in[1][i]} << 8 | uint32_t{in[2][i]} << 16 | uint32_t{in[3][i]} << 24;
    if (levels != held) {
      const Record* rec[4];
      for (unsigned p = 0; p < 4; ++p) rec[p] = &records[in[p][i]];
      f = TransposeFour(rec);
      fades = (_mm_movemask_epi8(_mm_cmpeq_epi16(f.decides, _mm_setzero_si128())) & 0xFF) != 0;
      held = levels;
    }
    // The pixel's two entries in walk order, read before either is written.
    __m128i entry[2], behind[2];
    LoadPairs(rows, Ltr ? at : at - 1, entry[Ltr ? 0 : 1], entry[Ltr ? 1 : 0]);
    __m128i hit = _mm_setzero_si128();
    for (unsigned j = 0; j < 2; ++j) {
      const __m128i noise = _mm_set1_epi16(bank0[n]);
      const __m128i e = _mm_add_epi16(_mm_add_epi16(entry[j], f.gather), running);
      const __m128i dot = fades ? Step<false, true>(e, noise, f, running, carry, behind[j])
                                : Step<false, false>(e, noise, f, running, carry, behind[j]);
      hit = _mm_or_si128(hit, dot);
      tally = _mm_sub_epi16(tally, dot);
      n = (n + 1) & 1023u;
    }
    // Each step's behind entry is the one before its own in walk order.
    if (Ltr)
      StorePairs(rows, at - 1, behind[0], behind[1]);
    else
      StorePairs(rows, at, behind[1], behind[0]);
    at += 2 * kStep;
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hit, hit))) & 0xFu;
    bits |= kSpread1.of[m] << (7 - (i & 7));
    if ((i & 7) == (Ltr ? 7u : 0u)) {
      Or(out, i >> 3, bits);
      bits = 0;
      AddLaneDots(tally, dots);
      tally = _mm_setzero_si128();
    }
  }
  Or(out, (Ltr ? end - 1 : start) >> 3, bits);
  AddLaneDots(tally, dots);
  pa08ht::StoreLanes<4>(rows, at - kStep, carry);
  _mm_store_si128(reinterpret_cast<__m128i*>(v), running);
  for (unsigned k = 0; k < 4; ++k) *l.running[k] = v[k];
}

#endif

}  // namespace

bool DraftLanesFor(pa08ht::HalftoneRules set) {
#if defined(PELLION_LANES)
  return set < pa08ht::HR_COUNT && pa08ht::LaneWalkAllowed() && All().sets[set].usable && !All().sets[set].splitAhead;
#else
  (void)set;
  return false;
#endif
}

void WalkDraftLanes(const DraftLanes& l, bool ltr, uint64_t start, uint64_t end, uint32_t noise, uint32_t (&dots)[4]) {
#if defined(PELLION_LANES)
  const AllRecords& all = All();
  if (ltr)
    WalkDraft<true>(l, all.sets[l.set].level, all.bank0, start, end, noise, dots);
  else
    WalkDraft<false>(l, all.sets[l.set].level, all.bank0, start, end, noise, dots);
#else
  (void)l, (void)ltr, (void)start, (void)end, (void)noise, (void)dots;
#endif
}

bool ColourLanesFor(pa08ht::HalftoneRules set) {
#if defined(PELLION_LANES)
  return set < pa08ht::HR_COUNT && pa08ht::LaneWalkAllowed() && All().sets[set].usable;
#else
  (void)set;
  return false;
#endif
}

void WalkColourLanes(const ColourLanes& l, bool ltr, uint64_t scale, uint64_t start, uint64_t end, uint32_t noise,
                     uint32_t (&dots)[4]) {
#if defined(PELLION_LANES)
  const AllRecords& all = All();
  const SetRecords& s = all.sets[l.set];
  // The walk of the split table's row size, split-ahead records or not,
  // with or without black, in the line's direction.
  using WalkFn = void (*)(const ColourLanes&, const Record*, const int16_t*, uint64_t, uint64_t, uint64_t, uint32_t,
                          uint32_t(&)[4]);
  constexpr BlackWalk kNo = BlackWalk::kNone, kLanes = BlackWalk::kLanes, kFull = BlackWalk::kFull;
  static constexpr WalkFn kWalks[2][2][2][3] = {
      {{{Walk<false, false, 2, kNo>, Walk<false, false, 2, kLanes>, Walk<false, false, 2, kFull>},
        {Walk<false, true, 2, kNo>, Walk<false, true, 2, kLanes>, Walk<false, true, 2, kFull>}},
       {{Walk<true, false, 2, kNo>, Walk<true, false, 2, kLanes>, Walk<true, false, 2, kFull>},
        {Walk<true, true, 2, kNo>, Walk<true, true, 2, kLanes>, Walk<true, true, 2, kFull>}}},
      {{{Walk<false, false, 3, kNo>, Walk<false, false, 3, kLanes>, Walk<false, false, 3, kFull>},
        {Walk<false, true, 3, kNo>, Walk<false, true, 3, kLanes>, Walk<false, true, 3, kFull>}},
       {{Walk<true, false, 3, kNo>, Walk<true, false, 3, kLanes>, Walk<true, false, 3, kFull>},
        {Walk<true, true, 3, kNo>, Walk<true, true, 3, kLanes>, Walk<true, true, 3, kFull>}}}};
  kWalks[l.splitBytes == 3][ltr][s.splitAhead][static_cast<unsigned>(l.black)](l, s.level, all.bank0, scale, start,
                                                                                end, noise, dots);
#else
  (void)l, (void)ltr, (void)scale, (void)start, (void)end, (void)noise, (void)dots;
#endif
}

}  // namespace pellion
