// The lane walk of the QDSD planes (qdsdlanes.h).
//
// A pass goes in chunks of input pixels. For each chunk the planes' levels
// are staged a pixel at a time (eight bytes, one per lane) and the row
// entries the chunk reads are interleaved (entry e of every lane in one
// 16-byte slot). The walk keeps, per lane, the carry along the line and the
// below share of the pixel before, which the behind share of the pixel
// completes; the dots stage one byte per output pixel (bit k: lane k), two
// for a member with three-level planes (the second for the two-dot lines).
// After the chunk the rows go back and the staged dots are packed into the
// planes' lines and counted.
//
// The step is the scan loop's to the bit. The gather wraps to 16 bits; the
// threshold is Startup[v] plus bank 0's noise times the level's factor; the
// shares come from the error before the dot is known and the dot's own
// shares come off after, so the decision stays off the carry's path. Where
// a coupled pair decides jointly, the dot comes first and the shares are
// those of the error less the charge, wrapped to 16 bits, as the pair's
// plain walk has them.
#include "qdsdlanes.h"

#include <diz/diffusionstep.h>
#include <emmintrin.h>

#include <array>
#include <cstring>

#include "qdsdthresholds.h"

namespace qdsd {

namespace {

#define QDSD_LANES_INLINE __attribute__((always_inline)) inline

constexpr uint32_t kChunk = 256;  // input pixels staged at once
constexpr uint32_t kChunkOut = kChunk * kLaneMaxNumPix;

// Bank 0's noise at every index, in every lane.
struct NoiseLanes {
  int16_t at[1024][kLanes];
};
constexpr NoiseLanes MakeNoiseLanes() {
  NoiseLanes n{};
  for (int p = 0; p < 1024; ++p)
    for (unsigned k = 0; k < kLanes; ++k) n.at[p][k] = static_cast<int16_t>(kNoise[p]);
  return n;
}
alignas(16) constexpr NoiseLanes kNoiseLanes = MakeNoiseLanes();

constexpr std::array<uint8_t, 256> MakeDotCount() {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned j = 0; j < 8; ++j) t[b] = static_cast<uint8_t>(t[b] + ((b >> j) & 1));
  return t;
}
constexpr std::array<uint8_t, 256> kDotCount = MakeDotCount();

// The fields of eight LaneLevel records, one lane each, and what the dot
// leaves of its charge.
struct Fields {
  __m128i startup, factor, belowA, belowB, behindA, behindB, dotBelow, dotBehind, dotKept, extra;
};

QDSD_LANES_INLINE __m128i Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
QDSD_LANES_INLINE __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Eight rows of eight 16-bit entries turned into eight columns (its own
// inverse).
QDSD_LANES_INLINE void Transpose8(__m128i (&v)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

// Each lane with its pair partner's value (lanes 0/1, 2/3, 4/5, 6/7 swapped).
QDSD_LANES_INLINE __m128i Partner(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
}

QDSD_LANES_INLINE __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The bytes of each half in reverse order.
QDSD_LANES_INLINE __m128i ReverseHalves(__m128i v) {
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
}

// What stays fixed for a group over a pass.
struct Lanes {
  __m128i shiftFactor;  // 1 << shift: the gather's level weight
  __m128i levelMask;    // the bits of the level the gather takes (127 for three-level planes)
  __m128i three;        // three-level planes
  __m128i halves;       // planes that halve at level 0
  __m128i paired;       // planes of coupled pairs
  __m128i second;       // the second plane of each pair
  __m128i charge;       // what a dot takes
  __m128i table;        // twice each lane's table's offset from `base`, in records
  bool anyHalves;
  int used;  // movemask bits of the lanes in use
  const char* base;
  const int16_t* extra[kLanes];
};

// The records of one input pixel: the level of every lane (the pair level
// where a pair decides jointly) looked up in its table.
struct Pixel {
  Fields f;
  __m128i gather;  // level weight * level, by the lane's own level
  __m128i zero;    // lanes at level 0
  __m128i upper;   // three-level lanes at level 128 or more
  __m128i joint;   // pair lanes deciding jointly
};

template <bool Three, bool Pairs, bool Extra>
QDSD_LANES_INLINE Pixel Records(const Lanes& c, const uint8_t* staged) {
  Pixel px;
  const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(staged)), _mm_setzero_si128());
  __m128i index = v;
  px.joint = _mm_setzero_si128();
  if (Pairs) {
    const __m128i low = _mm_cmplt_epi16(v, _mm_set1_epi16(static_cast<int16_t>(kJointLevel + 1)));
    px.joint = _mm_and_si128(_mm_and_si128(low, Partner(low)), c.paired);
    index = Select(px.joint, _mm_add_epi16(v, Partner(v)), v);
  }
  alignas(16) uint16_t at[kLanes];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi16(_mm_add_epi16(index, index), c.table));
  // Record k lies at base + 16 * (offset + index) = base + 8 * at[k].
  __m128i r[8];
  for (unsigned k = 0; k < kLanes; ++k) r[k] = Load(c.base + size_t{at[k]} * 8);
  Transpose8(r);
  px.f.startup = r[0];
  px.f.factor = r[1];
  px.f.belowA = r[2];
  px.f.belowB = r[3];
  px.f.behindA = r[4];
  px.f.behindB = r[5];
  px.f.dotBelow = r[6];
  px.f.dotBehind = r[7];
  px.f.dotKept = _mm_sub_epi16(_mm_sub_epi16(c.charge, r[6]), r[7]);
  px.f.extra = _mm_setzero_si128();
  if (Extra) {
    alignas(16) int16_t extra[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(extra), index);
    for (unsigned k = 0; k < kLanes; ++k) extra[k] = c.extra[k][static_cast<uint16_t>(extra[k])];
    px.f.extra = Load(extra);
  }
  px.gather = _mm_mullo_epi16(Three ? _mm_and_si128(v, c.levelMask) : v, c.shiftFactor);
  px.zero = _mm_cmpeq_epi16(v, _mm_setzero_si128());
  px.upper = Three ? _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(127)), c.three) : _mm_setzero_si128();
  return px;
}

// What the error at level 0 fades to, lane by lane.
QDSD_LANES_INLINE __m128i Faded(const Lanes& c, __m128i e) {
  return Select(c.halves, dizht::HalveLanes(e), dizht::DecayLanes(e));
}

// One output pixel of every lane from the gathered error `e`: answers the
// dots, leaves the new carry in `running` and the shares in `below` and
// `behind`. `Fades`: some lane is at level 0. `Joint`: some pair decides
// jointly. Lanes past the group's may answer anything.
template <bool Fades, bool Joint, bool Extra>
QDSD_LANES_INLINE __m128i Step(const Lanes& c, const Pixel& px, __m128i e, __m128i noise, __m128i& running,
                               __m128i& below, __m128i& behind) {
  const Fields& f = px.f;
  const __m128i threshold = _mm_add_epi16(f.startup, _mm_mullo_epi16(noise, f.factor));
  __m128i dot = _mm_cmpgt_epi16(e, threshold);
  if (Fades || Joint) dot = _mm_andnot_si128(px.zero, dot);
  __m128i left = e;
  if (Joint) {
    // ea + eb > T as ea > T - eb: the saturated difference decides alike
    // (T is at least 1). The first plane of a pair takes the dot where its
    // error is the larger and its level not 0; else the second, at a level
    // not 0.
    const __m128i other = Partner(e);
    const __m128i pass = _mm_cmpgt_epi16(e, _mm_subs_epi16(threshold, other));
    const __m128i firstTakes = _mm_andnot_si128(c.second, _mm_cmpgt_epi16(e, other));
    const __m128i firstWins = _mm_andnot_si128(Partner(px.zero), _mm_cmpgt_epi16(other, e));
    const __m128i firstYields = _mm_andnot_si128(firstWins, c.second);
    const __m128i jointDot = _mm_andnot_si128(px.zero, _mm_and_si128(pass, _mm_or_si128(firstTakes, firstYields)));
    dot = Select(px.joint, jointDot, dot);
    left = _mm_sub_epi16(e, _mm_and_si128(dot, c.charge));
  }
  if (Fades) {
    // Decay alone: only the part it takes is masked, a step shorter than
    // choosing between the faded error and the error.
    left = c.anyHalves ? Select(px.zero, Faded(c, left), left)
                       : _mm_sub_epi16(left, _mm_and_si128(px.zero, dizht::DecayPartLanes(left)));
  }
  const __m128i b = dizht::ShareOfTermsLanes(left, f.belowA, f.belowB);
  const __m128i h = dizht::ShareOfTermsLanes(left, f.behindA, f.behindB);
  // What the carry loses, summed on its own: the dot's part comes off the
  // error while the products are still on their way (16-bit sums wrap, so
  // the order does not change a bit).
  __m128i taken = _mm_add_epi16(b, h);
  if (Extra) {
    const __m128i high = _mm_mulhi_epi16(left, f.extra);
    const __m128i low = _mm_mulhi_epi16(left, _mm_srli_epi16(f.extra, 1));
    taken = _mm_add_epi16(taken, _mm_sub_epi16(high, _mm_add_epi16(low, low)));
  }
  if (Joint) {
    below = b;
    behind = h;
    running = _mm_sub_epi16(left, taken);
  } else {
    below = _mm_sub_epi16(b, _mm_and_si128(dot, f.dotBelow));
    behind = _mm_sub_epi16(h, _mm_and_si128(dot, f.dotBehind));
    running = _mm_sub_epi16(_mm_sub_epi16(left, _mm_and_si128(dot, f.dotKept)), taken);
  }
  return dot;
}

// Input pixels [c0, c1) of the lanes' planes as eight bytes a pixel (lanes
// past the group's 0) into `levels`.
QDSD_LANES_INLINE __m128i LevelsOf(const LanePlane& p, uint32_t i) {
  const __m128i a = LoadU(p.line.in + i);
  if (p.source != Source::kMerge) return a;
  const __m128i b = LoadU(p.line.light + i), z = _mm_setzero_si128();
  const auto merge = [&](__m128i x, __m128i y) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(x, x), x), y), 2);
  };
  return _mm_packus_epi16(merge(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)),
                          merge(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z)));
}
QDSD_LANES_INLINE void StageLevels(const LaneGroup& g, uint8_t (*levels)[kLanes], uint32_t c0, uint32_t c1) {
  uint32_t i = c0;
  for (; i + 16 <= c1; i += 16) {
    __m128i v[kLanes];
    for (unsigned k = 0; k < kLanes; ++k) v[k] = k < g.count ? LevelsOf(g.lanes[k], i) : _mm_setzero_si128();
    __m128i a[8], b[8];
    for (unsigned k = 0; k < 4; ++k) {
      a[2 * k] = _mm_unpacklo_epi8(v[2 * k], v[2 * k + 1]);      // pixels 0-7
      a[2 * k + 1] = _mm_unpackhi_epi8(v[2 * k], v[2 * k + 1]);  // pixels 8-15
    }
    for (unsigned h = 0; h < 2; ++h) {
      b[4 * h + 0] = _mm_unpacklo_epi16(a[4 * h + 0], a[4 * h + 2]);  // lanes 4h ... 4h + 3, pixels 0-3
      b[4 * h + 1] = _mm_unpackhi_epi16(a[4 * h + 0], a[4 * h + 2]);  // 4-7
      b[4 * h + 2] = _mm_unpacklo_epi16(a[4 * h + 1], a[4 * h + 3]);  // 8-11
      b[4 * h + 3] = _mm_unpackhi_epi16(a[4 * h + 1], a[4 * h + 3]);  // 12-15
    }
    uint8_t* at = levels[i - c0];
    for (unsigned q = 0; q < 4; ++q) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32 * q), _mm_unpacklo_epi32(b[q], b[4 + q]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32 * q + 16), _mm_unpackhi_epi32(b[q], b[4 + q]));
    }
  }
  for (; i < c1; ++i) {
    uint8_t* at = levels[i - c0];
    for (unsigned k = 0; k < kLanes; ++k) {
      if (k >= g.count) {
        at[k] = 0;
        continue;
      }
      const PlaneLine& p = g.lanes[k].line;
      at[k] = g.lanes[k].source == Source::kMerge ? static_cast<uint8_t>((3u * p.in[i] + p.light[i]) >> 2) : p.in[i];
    }
  }
}

// The staged dots of the lanes in use ORed into their lines, bytes
// [from, to) of the lines; staged[0] is the first pixel of byte `from`.
template <bool Three, bool Popcnt>
QDSD_LANES_INLINE void Pack(const LaneGroup& g, const uint16_t* staged, uint32_t from, uint32_t to) {
  uint32_t dots[kLanes] = {};
  const __m128i low = _mm_set1_epi16(0xFF);
  for (uint32_t byte = from; byte < to; byte += 2, staged += 16) {
    const __m128i w0 = Load(staged), w1 = Load(staged + 8);
    // Pixel j of each byte at bit 7 - j once each half is reversed.
    const __m128i one = ReverseHalves(_mm_packus_epi16(_mm_and_si128(w0, low), _mm_and_si128(w1, low)));
    const __m128i two =
        Three ? ReverseHalves(_mm_packus_epi16(_mm_srli_epi16(w0, 8), _mm_srli_epi16(w1, 8))) : _mm_setzero_si128();
    const bool both = byte + 1 < to;
    for (unsigned k = 0; k < g.count; ++k) {
      const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(7 - k));
      const auto put = [&](uint8_t* line, __m128i lanes, uint32_t weight) {
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_sll_epi16(lanes, shift)));
        if (!bits) return;
        if (both) {
          uint16_t pair;
          std::memcpy(&pair, line + byte, 2);
          pair = static_cast<uint16_t>(pair | bits);
          std::memcpy(line + byte, &pair, 2);
        } else {
          line[byte] = static_cast<uint8_t>(line[byte] | bits);
        }
        const unsigned n =
            Popcnt ? static_cast<unsigned>(__builtin_popcount(bits)) : kDotCount[bits & 0xFF] + kDotCount[bits >> 8];
        dots[k] += weight * n;
      };
      const PlaneLine& p = g.lanes[k].line;
      put(p.line, one, 1);
      if (Three && g.lanes[k].dots == Dots::kThreeLevel) put(p.twoDotLine, two, 2);
    }
  }
  for (unsigned k = 0; k < g.count; ++k) *g.lanes[k].line.count += dots[k];
}

// Entries [from, to) of the lanes' rows into slots (from - base ...) and back.
QDSD_LANES_INLINE void RowsIn(int16_t* const (&row)[kLanes], __m128i* slot, ptrdiff_t base, ptrdiff_t from,
                              ptrdiff_t to) {
  ptrdiff_t e = from;
  for (; e + 8 <= to; e += 8) {
    __m128i v[8];
    for (unsigned k = 0; k < kLanes; ++k) v[k] = LoadU(row[k] + e);
    Transpose8(v);
    for (unsigned j = 0; j < 8; ++j) _mm_store_si128(slot + (e - base) + j, v[j]);
  }
  for (; e < to; ++e) {
    alignas(16) int16_t v[kLanes];
    for (unsigned k = 0; k < kLanes; ++k) v[k] = row[k][e];
    slot[e - base] = Load(v);
  }
}
QDSD_LANES_INLINE void RowsOut(int16_t* const (&row)[kLanes], unsigned count, const __m128i* slot, ptrdiff_t base,
                               ptrdiff_t from, ptrdiff_t to) {
  ptrdiff_t e = from;
  for (; e + 8 <= to; e += 8) {
    __m128i v[8];
    for (unsigned j = 0; j < 8; ++j) v[j] = slot[e - base + j];
    Transpose8(v);
    for (unsigned k = 0; k < count; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(row[k] + e), v[k]);
  }
  for (; e < to; ++e) {
    alignas(16) int16_t v[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), slot[e - base]);
    for (unsigned k = 0; k < count; ++k) row[k][e] = v[k];
  }
}

// The walk's buffers for one chunk.
struct Chunk {
  alignas(16) uint8_t levels[kChunk][kLanes];
  alignas(16) __m128i slots[kChunkOut + 2];
  alignas(16) uint16_t staged[kChunkOut + 32];
};

QDSD_LANES_INLINE __m128i LaneMask(const bool (&on)[kLanes]) {
  alignas(16) int16_t v[kLanes];
  for (unsigned k = 0; k < kLanes; ++k) v[k] = static_cast<int16_t>(on[k] ? -1 : 0);
  return Load(v);
}

const char* TableBase(const Density* const* densities, unsigned count) {
  const char* base = reinterpret_cast<const char*>(densities[0]->lanes.data());
  for (unsigned k = 1; k < count; ++k) {
    const char* t = reinterpret_cast<const char*>(densities[k]->lanes.data());
    if (t < base) base = t;
  }
  return base;
}

Lanes LanesOf(const LaneGroup& g) {
  Lanes c;
  bool three[kLanes] = {}, halves[kLanes] = {}, paired[kLanes] = {}, second[kLanes] = {};
  alignas(16) int16_t factor[kLanes], levelMask[kLanes], charge[kLanes], table[kLanes];
  const Density* densities[kLanes] = {};
  for (unsigned k = 0; k < g.count; ++k) densities[k] = g.lanes[k].density;
  c.base = TableBase(densities, g.count);
  c.used = 0;
  c.anyHalves = false;
  for (unsigned k = 0; k < kLanes; ++k) {
    const LanePlane& p = g.lanes[k < g.count ? k : 0];
    three[k] = k < g.count && p.dots == Dots::kThreeLevel;
    halves[k] = k < g.count && p.zero == ZeroLevel::kHalve;
    c.anyHalves = c.anyHalves || halves[k];
    paired[k] = k < 2u * g.pairs;
    second[k] = paired[k] && (k & 1);
    factor[k] = static_cast<int16_t>(1u << (p.line.shift & 15));
    levelMask[k] = static_cast<int16_t>(three[k] ? 127 : 255);
    // A pair takes the two-level charge, whatever its density.
    charge[k] = paired[k] ? static_cast<int16_t>(kDotCharge) : p.density->charge;
    table[k] = static_cast<int16_t>(
        2 * ((reinterpret_cast<const char*>(p.density->lanes.data()) - c.base) / sizeof(LaneLevel)));
    c.extra[k] = p.density->laneExtra.data();
    if (k < g.count) c.used |= 3 << (2 * k);
  }
  c.shiftFactor = Load(factor);
  c.levelMask = Load(levelMask);
  c.charge = Load(charge);
  c.table = Load(table);
  c.three = LaneMask(three);
  c.halves = LaneMask(halves);
  c.paired = LaneMask(paired);
  c.second = LaneMask(second);
  return c;
}

template <int Dir, bool Three, bool Extra, bool Pairs, bool Popcnt>
QDSD_LANES_INLINE void WalkBody(const LaneGroup& g, const Span& s) {
  if (s.first >= s.end) return;
  const ptrdiff_t n = s.numPix;
  const Lanes c = LanesOf(g);
  int16_t* row[kLanes];
  for (unsigned k = 0; k < kLanes; ++k) row[k] = g.lanes[k < g.count ? k : 0].line.row;
  __m128i running, carry;
  {
    alignas(16) int16_t v[kLanes] = {}, w[kLanes] = {};
    const ptrdiff_t x0 = Dir > 0 ? ptrdiff_t{s.first} * n : ptrdiff_t{s.end} * n - 1;
    for (unsigned k = 0; k < g.count; ++k) {
      v[k] = *g.lanes[k].line.carry;
      w[k] = row[k][x0 + 1 - Dir];
    }
    running = Load(v);
    carry = Load(w);
  }
  uint32_t p = s.noise;
  // The records of the last pixel looked up, by its eight levels: flat
  // areas (paper, patches, text, the steps of ramps) repeat a pixel's
  // levels, and its records need no new gather and transpose then.
  Pixel px{};
  static_assert(sizeof(uint64_t) == kLanes, "a pixel's levels fill one word");
  uint64_t heldLevels = 0;
  bool held = false;
  Chunk chunk;
  const uint32_t firstChunk = s.first / kChunk, lastChunk = (s.end - 1) / kChunk;
  for (uint32_t ck = Dir > 0 ? firstChunk : lastChunk;; ck += Dir) {
    const uint32_t c0 = ck * kChunk > s.first ? ck * kChunk : s.first;
    const uint32_t c1 = ck * kChunk + kChunk < s.end ? ck * kChunk + kChunk : s.end;
    const bool last = ck == (Dir > 0 ? lastChunk : firstChunk);
    const ptrdiff_t xa = ptrdiff_t{c0} * n, xb = ptrdiff_t{c1} * n;
    const ptrdiff_t xbase = xa & ~ptrdiff_t{7};

    StageLevels(g, chunk.levels, c0, c1);
    RowsIn(row, chunk.slots, xa, xa + 1, xb + 1);
    std::memset(chunk.staged, 0, sizeof(uint16_t) * static_cast<size_t>(((xb - xbase + 15) & ~15) + 16));

    ptrdiff_t i = Dir > 0 ? c0 : ptrdiff_t{c1} - 1;
    const ptrdiff_t iEnd = Dir > 0 ? ptrdiff_t{c1} : ptrdiff_t{c0} - 1;
    ptrdiff_t x = Dir > 0 ? i * n : i * n + n - 1;
    for (; i != iEnd; i += Dir) {
      uint64_t levels;
      std::memcpy(&levels, chunk.levels[i - c0], sizeof levels);
      if (!held || levels != heldLevels) {
        px = Records<Three, Pairs, Extra>(c, chunk.levels[i - c0]);
        heldLevels = levels;
        held = true;
      }
      auto positions = [&](auto fades, auto joint) {
        for (ptrdiff_t j = 0; j < n; ++j, x += Dir, p = (p + 1) & 1023) {
          const __m128i e = _mm_add_epi16(running, _mm_add_epi16(chunk.slots[x + 1 - xa], px.gather));
          __m128i below, behind;
          const __m128i dot = Step<decltype(fades)::value, decltype(joint)::value, Extra>(
              c, px, e, Load(kNoiseLanes.at[p]), running, below, behind);
          chunk.slots[x + 1 - Dir - xa] = _mm_add_epi16(carry, behind);
          carry = below;
          if (Three)
            chunk.staged[x - xbase] = static_cast<uint16_t>(_mm_movemask_epi8(
                _mm_packs_epi16(_mm_xor_si128(dot, px.upper), _mm_and_si128(dot, px.upper))));
          else
            chunk.staged[x - xbase] = static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(dot, dot)) & 0xFF);
        }
      };
      const int zeros = _mm_movemask_epi8(px.zero) & c.used;
      const bool fades = zeros != 0;
      const bool joint = Pairs && _mm_movemask_epi8(px.joint) != 0;
      if (zeros == c.used) {
        // Every plane at level 0: where the errors have faded away (carry
        // and below entry 0), nothing changes but the entry behind, which
        // takes the last below share.
        for (ptrdiff_t j = 0; j < n; ++j, x += Dir, p = (p + 1) & 1023) {
          const __m128i below = chunk.slots[x + 1 - xa];
          if ((_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(running, below), _mm_setzero_si128())) & c.used) ==
              c.used) {
            chunk.slots[x + 1 - Dir - xa] = carry;
            carry = _mm_setzero_si128();
            continue;
          }
          __m128i shareBelow, shareBehind;
          const __m128i e = _mm_add_epi16(running, below);
          Step<true, false, Extra>(c, px, e, Load(kNoiseLanes.at[p]), running, shareBelow, shareBehind);
          chunk.slots[x + 1 - Dir - xa] = _mm_add_epi16(carry, shareBehind);
          carry = shareBelow;
        }
        continue;
      }
      if (joint) {
        if (fades)
          positions(std::true_type(), std::true_type());
        else
          positions(std::false_type(), std::true_type());
      } else if (fades) {
        positions(std::true_type(), std::false_type());
      } else {
        positions(std::false_type(), std::false_type());
      }
    }

    // The rows back: the entry whose behind share is still to come stays
    // for the next chunk, but for the last.
    if (Dir > 0) {
      if (last) chunk.slots[xb - xa] = carry;
      RowsOut(row, g.count, chunk.slots, xa, xa, last ? xb + 1 : xb);
    } else {
      if (last) chunk.slots[1] = carry;
      RowsOut(row, g.count, chunk.slots, xa, last ? xa + 1 : xa + 2, xb + 2);
    }
    Pack<Three, Popcnt>(g, chunk.staged, static_cast<uint32_t>(xbase >> 3), static_cast<uint32_t>((xb + 7) >> 3));
    if (last) break;
  }
  alignas(16) int16_t v[kLanes];
  _mm_store_si128(reinterpret_cast<__m128i*>(v), running);
  for (unsigned k = 0; k < g.count; ++k) *g.lanes[k].line.carry = v[k];
}

// Built twice: for processors with AVX2 (the same 128-bit steps in the
// shorter encoding, the counts by POPCNT) and for every other.
template <int Dir, bool Three, bool Extra, bool Pairs>
__attribute__((target("avx2,popcnt"))) void WalkAvx2(const LaneGroup& g, const Span& s) {
  WalkBody<Dir, Three, Extra, Pairs, true>(g, s);
}
template <int Dir, bool Three, bool Extra, bool Pairs>
void WalkSse2(const LaneGroup& g, const Span& s) {
  WalkBody<Dir, Three, Extra, Pairs, false>(g, s);
}

bool HasAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return have;
}

template <int Dir, bool Three, bool Extra, bool Pairs>
void WalkOn(const LaneGroup& g, const Span& s, bool sse2) {
  if (!sse2 && HasAvx2())
    WalkAvx2<Dir, Three, Extra, Pairs>(g, s);
  else
    WalkSse2<Dir, Three, Extra, Pairs>(g, s);
}

template <int Dir>
void WalkIn(const LaneGroup& g, const Span& s, bool sse2) {
  bool three = false, extra = false;
  for (unsigned k = 0; k < g.count; ++k) {
    three = three || g.lanes[k].dots == Dots::kThreeLevel;
    extra = extra || g.lanes[k].density->extra;
  }
  const bool paired = g.pairs > 0;
  if (three) {
    if (extra)
      paired ? WalkOn<Dir, true, true, true>(g, s, sse2) : WalkOn<Dir, true, true, false>(g, s, sse2);
    else
      paired ? WalkOn<Dir, true, false, true>(g, s, sse2) : WalkOn<Dir, true, false, false>(g, s, sse2);
  } else {
    if (extra)
      paired ? WalkOn<Dir, false, true, true>(g, s, sse2) : WalkOn<Dir, false, true, false>(g, s, sse2);
    else
      paired ? WalkOn<Dir, false, false, true>(g, s, sse2) : WalkOn<Dir, false, false, false>(g, s, sse2);
  }
}

}  // namespace

bool LaneTablesNear(const Density* const* densities, unsigned count) {
  if (count == 0) return true;
  const char* base = TableBase(densities, count);
  for (unsigned k = 0; k < count; ++k) {
    const size_t offset = static_cast<size_t>(reinterpret_cast<const char*>(densities[k]->lanes.data()) - base);
    // Twice the record index of its level 255 must fit 16 bits.
    if (offset / sizeof(LaneLevel) + 255 > 32767) return false;
  }
  return true;
}

void WalkLanes(int dir, const LaneGroup& group, const Span& span, bool sse2) {
  if (dir > 0)
    WalkIn<1>(group, span, sse2);
  else
    WalkIn<-1>(group, span, sse2);
}

}  // namespace qdsd
