// The lane walk of the kernels of three to six planes: their planes side by
// side, one 16-bit lane of an SSE2 register each, so that one instruction
// serves every plane at a position and the planes' error chains run at once.
// Each position stages one byte whose bit k is lane k's dot.
//
// The step is the per-plane step to the bit: the gather wraps to 16 bits,
// the noise banks are bank 0 times the rule's factor, the split does not
// wait for the decision (shares of e - 4080 are those of e less those of
// 4080, which is a multiple of 16), and a share term e >> s is taken as
// (e * (1 << (16 - s))) >> 16. The entry behind a position gets its final
// value there: the below share carried from the position before plus the
// behind share.
//
// Where SSE2 is missing, or the walk is turned off, each lane is walked by
// itself with the plane-by-plane walks of the K and CMY kernels into scratch
// room of the stage, and its dots are merged into the staged bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "coupled.h"
#include "pa08/diffusion.h"
#include "pa08/thresholds.h"
#include "plainline.h"
#include "tilewalk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define PA08_LANES 1
#endif

namespace pa08ht {

constexpr unsigned kLanes = 8;

// Whether this line walks in lanes: built in and allowed (AllowLaneWalk).
inline bool LaneWalk() {
#if defined(PA08_LANES)
  return LaneWalkAllowed();
#else
  return false;
#endif
}

// Planes of a kernel as lanes: lane k halftones plane `plane[k]`. A coupled
// kernel puts its pairs first: lanes 0/1 (and 2/3) are pairs.
struct LaneSet {
  unsigned plane[kLanes];
  HalftoneRules rules[kLanes];
  const unsigned char* in[kLanes];
  int16_t* const* rows[kLanes];  // by cell; plain kernels have one
  int16_t* running[kLanes];      // by cell
  uint32_t rowEntries[kLanes];
};

// Lane `lane` is plane `plane` of kernel `k` (rows and running errors) with
// contone `in` and rules `rules`.
template <class Rows>
void SetLane(LaneSet& s, unsigned lane, Rows& k, unsigned plane, HalftoneRules rules, const unsigned char* in) {
  s.plane[lane] = plane;
  s.rules[lane] = rules;
  s.in[lane] = in;
  s.rows[lane] = &k.m_apsb2Rows[plane * Rows::kRowsPerPlane];
  s.running[lane] = &k.m_asb2Running[plane * Rows::kRowsPerPlane];
  s.rowEntries[lane] = k.RowEntries(plane);
}

// Stage a line needs whose staged bytes take `room` (a multiple of 8): the
// room and the scratch room of the plane-by-plane walk, twice as much.
inline uint64_t LaneStageColumns(uint64_t room) { return 3 * room; }

// Merges a lane's 0/1 scratch dots [from, to) into bit `lane` of `staged`.
inline void MergeLane(uint8_t* staged, const uint8_t* scratch, size_t from, size_t to, unsigned lane) {
  for (size_t x = from; x < to; ++x) staged[x] = static_cast<uint8_t>(staged[x] | (scratch[x] << lane));
}

#if defined(PA08_LANES)

// The eight lanes of each record field, after a transpose; then the
// shares of the dot weight and what they leave of it.
struct LaneFields {
  __m128i gather, startup, factor, decides, behindA, behindB, belowA, belowB;
  __m128i dotBehind, dotBelow, dotKept;
};

inline __m128i ShareLanes(__m128i e, __m128i a, __m128i b) {
  return _mm_add_epi16(_mm_mulhi_epi16(e, a), _mm_mulhi_epi16(e, b));
}

inline LaneFields WithDotShares(LaneFields f) {
  const __m128i weight = _mm_set1_epi16(kDotWeight);
  f.dotBehind = ShareLanes(weight, f.behindA, f.behindB);
  f.dotBelow = ShareLanes(weight, f.belowA, f.belowB);
  f.dotKept = _mm_sub_epi16(_mm_sub_epi16(weight, f.dotBehind), f.dotBelow);
  return f;
}

// Eight records, each by its own address.
inline LaneFields Transpose(const LaneRule* const (&r)[kLanes]) {
  auto load = [](const LaneRule* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i r0 = load(r[0]), r1 = load(r[1]), r2 = load(r[2]), r3 = load(r[3]);
  const __m128i r4 = load(r[4]), r5 = load(r[5]), r6 = load(r[6]), r7 = load(r[7]);
  const __m128i a0 = _mm_unpacklo_epi16(r0, r1), a1 = _mm_unpackhi_epi16(r0, r1);
  const __m128i a2 = _mm_unpacklo_epi16(r2, r3), a3 = _mm_unpackhi_epi16(r2, r3);
  const __m128i a4 = _mm_unpacklo_epi16(r4, r5), a5 = _mm_unpackhi_epi16(r4, r5);
  const __m128i a6 = _mm_unpacklo_epi16(r6, r7), a7 = _mm_unpackhi_epi16(r6, r7);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  return WithDotShares(LaneFields{_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4),
                                  _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
                                  _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                                  _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7), _mm_setzero_si128(),
                                  _mm_setzero_si128(), _mm_setzero_si128()});
}

// Eight records one after the other.
inline LaneFields Transpose(const LaneRule* r) {
  const LaneRule* const each[kLanes] = {r, r + 1, r + 2, r + 3, r + 4, r + 5, r + 6, r + 7};
  return Transpose(each);
}

// e * 31 / 32 toward zero, and what that fade takes from e (e / 32 rounded
// away from zero): the decay of every lane walk.
inline __m128i FadeLanes(__m128i e) { return dizht::DecayLanes(e); }
inline __m128i FadePartLanes(__m128i e) { return dizht::DecayPartLanes(e); }

// e / 2 toward zero.
inline __m128i HalveLanes(__m128i e) { return _mm_srai_epi16(_mm_add_epi16(e, _mm_srli_epi16(e, 15)), 1); }

// Each lane with its pair partner's value (lanes 0/1, 2/3, 4/5, 6/7 swapped).
inline __m128i Partner(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
}

// Lane masks of the coupled pairs: in a coupled pair, both lanes decide one
// joint test of their pair level; the second lane takes the dot unless the
// first has the larger error and a level of its own. `second` marks the
// pairs' second lanes, `halves` the lanes that halve instead of fading.
struct PairLanes {
  __m128i coupled, second, halves;
};

// One position of every lane: `e` gathered; answers the lanes' dot masks
// and leaves e less the shares in `running`, the behind shares in `behind`
// and the below shares in `below`. `Fades`: some lane's level is 0; else no
// lane fades, and lanes past the planes may say anything. `Pairs`: the
// kernel has coupled pairs.
template <bool Fades, bool Pairs>
inline __m128i StepLanes(__m128i e, const LaneFields& f, const PairLanes& pairs, __m128i noise, __m128i& running,
                         __m128i& behind, __m128i& below) {
  const __m128i threshold = _mm_add_epi16(f.startup, _mm_mullo_epi16(noise, f.factor));
  __m128i dot = _mm_cmpgt_epi16(e, threshold);
  if (Pairs) {
    // Eu + Ev > T as Eu > T - Ev: the saturated difference decides alike.
    // Both lanes of a pair see the same sum, so neither waits for the
    // other's answer: the second yields where the first has the larger
    // error and a level of its own.
    const __m128i other = Partner(e);
    const __m128i joint = _mm_cmpgt_epi16(e, _mm_subs_epi16(threshold, other));
    const __m128i firstTakes = _mm_cmpgt_epi16(e, other);
    const __m128i secondYields = _mm_and_si128(_mm_cmpgt_epi16(other, e), Partner(f.decides));
    const __m128i takes =
        _mm_or_si128(_mm_andnot_si128(pairs.second, firstTakes), _mm_andnot_si128(secondYields, pairs.second));
    dot = _mm_or_si128(_mm_and_si128(pairs.coupled, _mm_and_si128(joint, takes)), _mm_andnot_si128(pairs.coupled, dot));
  }
  if (Fades || Pairs) dot = _mm_and_si128(dot, f.decides);
  // The shares are taken before the decision and the dot's shares come off
  // after it, so the decision stays off the running error's path. A fading
  // lane never has a dot.
  __m128i left = e;
  if (Fades && Pairs) {
    __m128i zero = FadeLanes(e);
    zero = _mm_or_si128(_mm_and_si128(pairs.halves, HalveLanes(e)), _mm_andnot_si128(pairs.halves, zero));
    left = _mm_or_si128(_mm_and_si128(f.decides, e), _mm_andnot_si128(f.decides, zero));
  } else if (Fades) {
    left = _mm_sub_epi16(e, _mm_andnot_si128(f.decides, FadePartLanes(e)));
  }
  const __m128i behindOfLeft = ShareLanes(left, f.behindA, f.behindB);
  const __m128i belowOfLeft = ShareLanes(left, f.belowA, f.belowB);
  behind = _mm_sub_epi16(behindOfLeft, _mm_and_si128(dot, f.dotBehind));
  below = _mm_sub_epi16(belowOfLeft, _mm_and_si128(dot, f.dotBelow));
  // The dot's part comes off the error while the shares are still on their
  // way (16-bit sums wrap, so the order does not change a bit).
  running = _mm_sub_epi16(_mm_sub_epi16(left, _mm_and_si128(dot, f.dotKept)), _mm_add_epi16(behindOfLeft, belowOfLeft));
  return dot;
}

// Whether one of lanes 0 .. N - 1 has level 0.
template <unsigned N>
inline bool Fading(const LaneFields& f) {
  const int zero = _mm_movemask_epi8(_mm_cmpeq_epi16(f.decides, _mm_setzero_si128()));
  return (zero & ((1 << (2 * N)) - 1)) != 0;
}

// Lanes 0 .. N - 1 of `v` from row[k][at] and back.
template <unsigned N, unsigned K = 0>
inline __m128i LoadLanes(int16_t* const* row, ptrdiff_t at, __m128i v) {
  if constexpr (K < N)
    return LoadLanes<N, K + 1>(row, at, _mm_insert_epi16(v, row[K][at], K));
  else
    return v;
}
template <unsigned N, unsigned K = 0>
inline void StoreLanes(int16_t* const* row, ptrdiff_t at, __m128i v) {
  if constexpr (K < N) {
    row[K][at] = static_cast<int16_t>(_mm_extract_epi16(v, K));
    StoreLanes<N, K + 1>(row, at, v);
  }
}

template <unsigned N>
inline __m128i LoadRunning(int16_t* const (&running)[N]) {
  alignas(16) int16_t v[kLanes] = {};
  for (unsigned k = 0; k < N; ++k) v[k] = *running[k];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}
template <unsigned N>
inline void StoreRunning(int16_t* const (&running)[N], __m128i r) {
  alignas(16) int16_t v[kLanes];
  _mm_store_si128(reinterpret_cast<__m128i*>(v), r);
  for (unsigned k = 0; k < N; ++k) *running[k] = v[k];
}

inline uint8_t DotBits(__m128i dot) { return static_cast<uint8_t>(_mm_movemask_epi8(_mm_packs_epi16(dot, dot))); }

inline __m128i LaneMask(unsigned bits) {
  alignas(16) int16_t v[kLanes];
  for (unsigned k = 0; k < kLanes; ++k) v[k] = static_cast<int16_t>((bits >> k) & 1u ? -1 : 0);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

// Eight rows of eight 16-bit values become eight columns (its own inverse).
inline void Transpose8(__m128i (&r)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Entries [lo, hi) of N rows side by side: laid[(e - lo) * stride] holds
// lane k's row[k][e] (lanes past N: 0). A stride of 2 lays two groups of
// eight lanes, one in each half of a 32-byte entry.
template <unsigned N>
void LayRows(int16_t* const (&rows)[N], ptrdiff_t lo, ptrdiff_t hi, __m128i* laid, ptrdiff_t stride = 1) {
  ptrdiff_t e = lo;
  for (; e + 8 <= hi; e += 8) {
    __m128i r[8];
    for (unsigned k = 0; k < 8; ++k)
      r[k] = k < N ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + e)) : _mm_setzero_si128();
    Transpose8(r);
    for (unsigned j = 0; j < 8; ++j) _mm_store_si128(laid + ((e - lo) + j) * stride, r[j]);
  }
  for (; e < hi; ++e) _mm_store_si128(laid + (e - lo) * stride, LoadLanes<N>(rows, e, _mm_setzero_si128()));
}

// And back into the N rows.
template <unsigned N>
void UnlayRows(int16_t* const (&rows)[N], ptrdiff_t lo, ptrdiff_t hi, const __m128i* laid, ptrdiff_t stride = 1) {
  ptrdiff_t e = lo;
  for (; e + 8 <= hi; e += 8) {
    __m128i r[8];
    for (unsigned j = 0; j < 8; ++j) r[j] = _mm_load_si128(laid + ((e - lo) + j) * stride);
    Transpose8(r);
    for (unsigned k = 0; k < N; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[k] + e), r[k]);
  }
  for (; e < hi; ++e) StoreLanes<N>(rows, e, _mm_load_si128(laid + (e - lo) * stride));
}

// A coupled pair's record: the threshold and shares of the pair level,
// the gather and the zero test of the plane's own level.
inline LaneRule PairRecord(const LaneRule* rules, unsigned own, unsigned pair) {
  LaneRule r = rules[pair];
  r.gather = rules[own].gather;
  r.decides = rules[own].decides;
  return r;
}

// N lanes over one plain line; `Pairs` coupled pairs in lanes 0/1 (and
// 2/3).
template <int Dir, unsigned N, unsigned Pairs>
void WalkPlainLanesSse(const LaneSet& s, uint8_t* staged, const PlainLine& g) {
  static_assert(N <= kLanes && 2 * Pairs <= N, "a lane per plane");
  const ptrdiff_t count = g.end - g.start;
  const ptrdiff_t scale = g.scale;
  uint32_t p = g.noise;
  ptrdiff_t i = Dir > 0 ? g.start : ptrdiff_t{g.end} - 1;
  ptrdiff_t x = Dir > 0 ? ptrdiff_t{g.start} * scale : ptrdiff_t{g.end} * scale - 1;
  const LaneRule* rules[N];
  int16_t* row[N];
  int16_t* runningOf[N];
  for (unsigned k = 0; k < N; ++k) {
    rules[k] = LaneRules(s.rules[k]);
    row[k] = s.rows[k][0];
    runningOf[k] = s.running[k];
  }
  const PairLanes single{_mm_setzero_si128(), LaneMask(Pairs == 2 ? 0xA : 0x2), LaneMask((1u << (2 * Pairs)) - 1)};
  const __m128i pairMask[2] = {LaneMask(0x3), LaneMask(0xC)};
  __m128i running = LoadRunning<N>(runningOf);
  __m128i carry = LoadLanes<N>(row, x + 1 - Dir, _mm_setzero_si128());
  alignas(16) LaneRule record[kLanes] = {};
  for (ptrdiff_t n = 0; n < count; ++n, i += Dir) {
    for (unsigned k = 0; k < N; ++k) record[k] = rules[k][s.in[k][i]];
    PairLanes pairs = single;
    for (unsigned q = 0; q < Pairs; ++q) {
      const unsigned u = s.in[2 * q][i], v = s.in[2 * q + 1][i];
      if (u > kCouplingLimit || v > kCouplingLimit) continue;
      record[2 * q] = PairRecord(rules[2 * q], u, u + v);
      record[2 * q + 1] = PairRecord(rules[2 * q + 1], v, u + v);
      pairs.coupled = _mm_or_si128(pairs.coupled, pairMask[q]);
    }
    const LaneFields f = Transpose(record);
    auto positions = [&](auto fades, auto paired) {
      for (ptrdiff_t j = 0; j < scale; ++j, x += Dir, p = (p + 1) & 1023) {
        const __m128i e =
            _mm_add_epi16(running, _mm_add_epi16(LoadLanes<N>(row, x + 1, _mm_setzero_si128()), f.gather));
        __m128i behind, below;
        const __m128i dot = StepLanes<decltype(fades)::value, decltype(paired)::value>(
            e, f, pairs, _mm_set1_epi16(static_cast<int16_t>(rand_nos[p])), running, behind, below);
        StoreLanes<N>(row, x + 1 - Dir, _mm_add_epi16(carry, behind));
        carry = below;
        staged[x] = DotBits(dot);
      }
    };
    // A fading lane of a pair halves, so the pair rules stay; a pixel with
    // no pair coupled and no lane fading decides every lane alone.
    if (Fading<N>(f))
      positions(std::true_type(), std::bool_constant<(Pairs > 0)>());
    else if (Pairs > 0 && _mm_movemask_epi8(pairs.coupled) != 0)
      positions(std::false_type(), std::bool_constant<(Pairs > 0)>());
    else
      positions(std::false_type(), std::false_type());
  }
  StoreLanes<N>(row, x + 1 - Dir, carry);
  StoreRunning<N>(runningOf, running);
}

// N lanes over one tiled line (a tile of C = T::kC phases across, f a
// multiple of C): decision n of the line is in column phase n mod C, or C -
// 1 - (n mod C) right to left, each phase with its rows, running errors,
// carried shares and records; every lane's sub-level of its level.
template <class T, int Dir, unsigned N>
void WalkTiledLanesSse(const LaneSet& s, const uint8_t (*sub)[T::kCells], uint8_t* staged, const TileLine& g) {
  static_assert(N <= kLanes, "a lane per plane");
  constexpr unsigned C = T::kC;
  const uint32_t perPixel = g.perPixel;
  const ptrdiff_t count = g.end - g.start;
  uint32_t p = g.noise;
  ptrdiff_t i = Dir > 0 ? g.start : ptrdiff_t{g.end} - 1;
  ptrdiff_t x = g.firstColumn;
  const LaneRule* rules[N];
  int16_t* runningOf[C][N];
  int16_t* row[C][N];
  unsigned cell[C];
  ptrdiff_t pos[C];
  __m128i running[C], carry[C];
  for (unsigned slot = 0; slot < C; ++slot) {
    const unsigned c = Dir > 0 ? slot : C - 1 - slot;
    cell[slot] = g.rowPhase + T::kR * c;
    pos[slot] = Dir > 0 ? g.entryLeft[c] : g.entryRight[c];
    for (unsigned k = 0; k < N; ++k) {
      row[slot][k] = s.rows[k][cell[slot]];
      runningOf[slot][k] = &s.running[k][cell[slot]];
    }
    running[slot] = LoadRunning<N>(runningOf[slot]);
    carry[slot] = LoadLanes<N>(row[slot], pos[slot] - Dir, _mm_setzero_si128());
  }
  for (unsigned k = 0; k < N; ++k) rules[k] = LaneRules(s.rules[k]);
  const PairLanes none{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  alignas(16) LaneRule record[kLanes] = {};
  for (ptrdiff_t n = 0; n < count; ++n, i += Dir) {
    LaneFields f[C];
    bool fades = false;
    for (unsigned slot = 0; slot < C; ++slot) {
      for (unsigned k = 0; k < N; ++k) record[k] = rules[k][sub[s.in[k][i]][cell[slot]]];
      f[slot] = Transpose(record);
      fades = fades || Fading<N>(f[slot]);
    }
    auto positions = [&](auto fading) {
      for (uint32_t j = 0; j < perPixel; j += C)
        for (unsigned slot = 0; slot < C; ++slot, x += Dir, p = (p + 1) & 1023) {
          const __m128i e = _mm_add_epi16(
              running[slot], _mm_add_epi16(LoadLanes<N>(row[slot], pos[slot], _mm_setzero_si128()), f[slot].gather));
          __m128i behind, below;
          const __m128i dot = StepLanes<decltype(fading)::value, false>(
              e, f[slot], none, _mm_set1_epi16(static_cast<int16_t>(rand_nos[p])), running[slot], behind, below);
          StoreLanes<N>(row[slot], pos[slot] - Dir, _mm_add_epi16(carry[slot], behind));
          carry[slot] = below;
          pos[slot] += Dir;
          staged[x] = DotBits(dot);
        }
    };
    if (fades)
      positions(std::true_type());
    else
      positions(std::false_type());
  }
  for (unsigned slot = 0; slot < C; ++slot) {
    StoreLanes<N>(row[slot], pos[slot] - Dir, carry[slot]);
    StoreRunning<N>(runningOf[slot], running[slot]);
  }
}

#endif  // PA08_LANES

// The plane-by-plane walk of a plain line: each lane alone, its dots merged.
// Coupled pairs walk together.
template <unsigned N, unsigned Pairs>
void WalkPlainPlanesByLane(const LaneSet& s, uint8_t* staged, size_t room, const PlainLine& g) {
  uint8_t* scratch = staged + room;
  const size_t from = size_t{g.start} * g.scale, to = size_t{g.end} * g.scale;
  for (unsigned k = 0; k < N; ++k) {
    const LevelRule* rules = LevelRules(s.rules[k]);
    int16_t* row = s.rows[k][0];
    if (k < 2 * Pairs) {
      std::memset(scratch, 0, 2 * room);
      WalkCoupled(rules, s.in[k], s.in[k + 1], row, s.rows[k + 1][0], *s.running[k], *s.running[k + 1], scratch,
                  scratch + room, g);
      MergeLane(staged, scratch, from, to, k);
      MergeLane(staged, scratch + room, from, to, k + 1);
      ++k;
      continue;
    }
    std::memset(scratch, 0, room);
    if (g.leftToRight)
      WalkPlainPlane<1, false>(rules, s.in[k], row, *s.running[k], scratch, g);
    else
      WalkPlainPlane<-1, false>(rules, s.in[k], row, *s.running[k], scratch, g);
    MergeLane(staged, scratch, from, to, k);
  }
}

// N lanes over one plain line, into `room` staged bytes (at least the
// line's positions) that the caller cleared; the scratch room follows them
// (LaneStageColumns). The caller clears the rows' margins before and folds
// them after.
template <unsigned N, unsigned Pairs = 0>
void WalkPlainLanes(const LaneSet& s, uint8_t* staged, size_t room, const PlainLine& g) {
  if (g.end <= g.start) return;
#if defined(PA08_LANES)
  if (LaneWalk()) {
    if (g.leftToRight)
      WalkPlainLanesSse<1, N, Pairs>(s, staged, g);
    else
      WalkPlainLanesSse<-1, N, Pairs>(s, staged, g);
    return;
  }
#endif
  WalkPlainPlanesByLane<N, Pairs>(s, staged, room, g);
}

// The cells of lane k's plane on the line's row phase.
template <class T>
PlaneCells<T> CellsOf(const LaneSet& s, unsigned k, const TileLine& g) {
  PlaneCells<T> cells;
  cells.rowEntries = s.rowEntries[k];
  for (unsigned c = 0; c < T::kC; ++c) {
    cells.cell[c] = g.rowPhase + T::kR * c;
    cells.row[c] = s.rows[k][cells.cell[c]];
  }
  return cells;
}

// N lanes over one tiled line (tile T, `perPixel` a multiple of its width,
// every phase starting at one entry); staged bytes as for WalkPlainLanes.
// Clears the margins of the line's rows before and folds them after.
template <class T, unsigned N>
void WalkTiledLanes(const LaneSet& s, const uint8_t (*sub)[T::kCells], uint8_t* staged, size_t room,
                    const TileLine& g) {
  for (unsigned k = 0; k < N; ++k) ClearMargins(CellsOf<T>(s, k, g), g);
  if (g.end > g.start) {
#if defined(PA08_LANES)
    if (LaneWalk()) {
      if (g.leftToRight)
        WalkTiledLanesSse<T, 1, N>(s, sub, staged, g);
      else
        WalkTiledLanesSse<T, -1, N>(s, sub, staged, g);
    }
#endif
    if (!LaneWalk()) {
      uint8_t* scratch = staged + room;
      for (unsigned k = 0; k < N; ++k) {
        std::memset(scratch, 0, room);
        const PlaneCells<T> cells = CellsOf<T>(s, k, g);
        if (g.leftToRight)
          WalkCells<T, 1>(LevelRules(s.rules[k]), sub, cells, s.running[k], g, s.in[k], scratch);
        else
          WalkCells<T, -1>(LevelRules(s.rules[k]), sub, cells, s.running[k], g, s.in[k], scratch);
        MergeLane(staged, scratch, 0, room, k);
      }
    }
  }
  for (unsigned k = 0; k < N; ++k) Fold(CellsOf<T>(s, k, g), g);
}

}  // namespace pa08ht
