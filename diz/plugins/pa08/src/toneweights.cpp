// Tone weight tables: how the error left at a position is split, by level.
#include "pa08/diffusion.h"
#include "pa08/thresholds.h"

#include <cstddef>

namespace pa08ht {

namespace {

// Holds the error-splitting tables as runs of grey levels and expands them into one rule per level
// for each rule set. BuildLevelRules turns a table's shares into shift counts and masks, then adds
// the set's gather weight, startup value and noise bank for each level; ToLane recasts a finished
// rule as 16-bit multipliers. The first request for a valid set builds every set in one static
// object, and LevelRules and LaneRules then hand out pointers into it, which callers must not
// free. A level has to lie in exactly one run of its table.
constexpr Share Q4{1, 0, 0}, Q8{0, 1, 0}, Q16{0, 0, 1}, TwoQ16{0, 0, 2}, ThreeQ8{0, 3, 0};
constexpr Share Q4Q8{1, 1, 0}, Q4Q16{1, 0, 1}, Q8Q16{0, 1, 1};

// A row whose running error keeps e - behind - below.
constexpr ToneRange R(int first, int last, Share behind, Share below) {
  // The casts drop high bits without complaint, so first and last must lie in 0 to 255. With the
  // flag false, AheadMask returns before it looks at the zero share placed here.
  return ToneRange{static_cast<uint8_t>(first), static_cast<uint8_t>(last), behind, below, false, Share{0, 0, 0}};
}
// A row that takes `taken` from the running error instead.
constexpr ToneRange R(int first, int last, Share behind, Share below, Share taken) {
  // `taken` is the whole amount leaving the running error, not an addition to behind and below. It
  // may have three terms, as ThreeQ8 does, because it never passes through ToShifts; AheadMask
  // only compares it with the other two shares.
  return ToneRange{static_cast<uint8_t>(first), static_cast<uint8_t>(last), behind, below, true, taken};
}

// Level L and 255 - L share a row.
constexpr ToneRange k100[] = {
    R(0, 1, Q8, Q8),         R(254, 255, Q8, Q8),     R(2, 2, Q8Q16, Q8),      R(253, 253, Q8Q16, Q8),
    R(3, 5, Q4, Q8),         R(250, 252, Q4, Q8),     R(6, 14, Q4Q16, Q8),     R(82, 83, Q4Q16, Q8),
    R(172, 173, Q4Q16, Q8),  R(241, 249, Q4Q16, Q8),  R(15, 32, Q4, Q4),       R(63, 66, Q4, Q4),
    R(72, 78, Q4, Q4),       R(84, 117, Q4, Q4),      R(138, 171, Q4, Q4),     R(177, 183, Q4, Q4),
    R(189, 192, Q4, Q4),     R(223, 240, Q4, Q4),     R(33, 33, Q4Q16, Q4),    R(222, 222, Q4Q16, Q4),
    R(34, 40, Q4Q16, Q4Q16), R(50, 62, Q4Q16, Q4Q16), R(67, 69, Q4Q16, Q4Q16), R(118, 124, Q4Q16, Q4Q16),
    R(131, 137, Q4Q16, Q4Q16), R(186, 188, Q4Q16, Q4Q16), R(193, 205, Q4Q16, Q4Q16), R(215, 221, Q4Q16, Q4Q16),
    R(41, 49, Q4Q8, Q8Q16),  R(206, 214, Q4Q8, Q8Q16), R(70, 71, Q4Q8, Q8),      R(184, 185, Q4Q8, Q8),
    R(79, 81, Q4Q16, Q8Q16), R(174, 176, Q4Q16, Q8Q16), R(125, 130, Q4Q8, Q4),
};

// Unlike k100 this table is not mirrored: level 0 uses TwoQ16 and Q16, level 255 uses Q4Q8 and Q4.
// TwoQ16 cannot be swapped for Q8, since each term is rounded down by itself: an error of 24 gives
// 1 + 1 = 2 as two sixteenths but 3 as one eighth.
constexpr ToneRange k50[] = {
    R(0, 1, TwoQ16, Q16),      R(2, 2, Q8, Q8),           R(3, 4, Q8Q16, Q8),        R(5, 10, Q4, Q8),
    R(11, 28, Q4Q16, Q8),      R(164, 167, Q4Q16, Q8),    R(29, 64, Q4, Q4),         R(126, 133, Q4, Q4),
    R(144, 157, Q4, Q4),       R(168, 235, Q4, Q4),       R(65, 66, Q4Q16, Q4),      R(67, 81, Q4Q16, Q4Q16),
    R(100, 125, Q4Q16, Q4Q16), R(134, 139, Q4Q16, Q4Q16), R(236, 248, Q4Q16, Q4Q16), R(82, 99, Q4Q8, Q8Q16),
    R(140, 143, Q4Q8, Q8),     R(158, 163, Q4Q16, Q8Q16), R(249, 255, Q4Q8, Q4),
};

constexpr ToneRange k25[] = {
    R(0, 2, TwoQ16, Q16),       R(3, 4, Q8, Q8),         R(5, 9, Q8Q16, Q8),      R(10, 20, Q4, Q8),
    R(21, 57, Q4Q16, Q8),       R(58, 127, Q4, Q4),      R(251, 255, Q4, Q4),     R(128, 132, Q4Q16, Q4),
    R(133, 162, Q4Q16, Q4Q16),  R(200, 250, Q4Q16, Q4Q16), R(163, 199, Q4Q8, Q8Q16),
};

// Two rows keep an ahead value that differs from e - behind - below by the
// rounding of the shares.
constexpr ToneRange k25CM[] = {
    R(0, 5, Q16, Q16, Q8),          R(6, 29, Q16, TwoQ16),  R(30, 69, Q8, Q8),  R(70, 89, Q8, Q8Q16),
    R(90, 127, Q8Q16, Q8Q16, ThreeQ8), R(128, 241, Q8Q16, Q4), R(242, 255, Q16, TwoQ16),
};

constexpr ToneRange k25Y[] = {
    R(0, 4, TwoQ16, Q16),  R(5, 11, Q8, Q8),        R(12, 20, Q8Q16, Q8),   R(21, 42, Q4, Q8),
    R(43, 114, Q4Q16, Q8), R(115, 208, Q4, Q4),     R(218, 255, Q4, Q4),    R(209, 217, Q4Q8, Q8Q16),
};

constexpr ToneRange kAzurline50[] = {
    R(0, 4, Q4, Q8),
    R(5, 25, Q4, Q4),
    R(26, 255, Q4Q16, Q4Q16),
};

// The split-level kernels of family 6 (sub-levels). The middle rows leave
// e - 2 * q4 rather than what their shares leave.
constexpr Share TwoQ4{2, 0, 0};
// In the middle rows the behind and below shares add up to q4 + 2 * q8, while the running error
// loses 2 * q4. For an error of 12 that is 3 + 2 = 5 shared out against 6 taken.
constexpr ToneRange kSplit100[] = {
    R(0, 21, Q8, Q4),          R(78, 80, Q8, Q4Q8, TwoQ4),  R(118, 157, Q8, Q4Q8, TwoQ4),
    R(161, 213, Q8, Q4Q8, TwoQ4), R(22, 77, Q4, Q4),        R(81, 117, Q4, Q4),
    R(158, 160, Q4, Q4),       R(214, 255, Q4, Q4),
};

template <size_t N>
ToneTable Table(const ToneRange (&ranges)[N]) {
  // Only the pointer is stored, so the ranges must outlive the table; the arrays passed here have
  // static storage.
  return ToneTable{ranges, static_cast<unsigned>(N)};
}

// A share as one or two shift counts: (e >> first) + ((e >> second) & mask);
// false when it has no term or more than two.
bool ToShifts(Share s, uint8_t& first, uint8_t& second, int16_t& mask, int16_t& ofDot) {
  // Two slots match the two shift fields of a rule. Terms are collected from quarters to
  // sixteenths, and nothing is written to the outputs until the share is known to fit.
  uint8_t shifts[2];
  int terms = 0;
  const int counts[3] = {s.c4, s.c8, s.c16};
  for (int k = 0; k < 3; ++k) {
    if (counts[k] < 0) return false;
    for (int n = 0; n < counts[k]; ++n) {
      if (terms == 2) return false;
      // Index 0, 1 or 2 becomes a shift of 2, 3 or 4, that is a quarter, an eighth or a sixteenth.
      shifts[terms++] = static_cast<uint8_t>(2 + k);
    }
  }
  if (terms == 0) return false;
  first = shifts[0];
  second = terms == 2 ? shifts[1] : shifts[0];
  // The mask lets one formula serve both cases without a branch. Q4Q8 gives shifts 2 and 3 with
  // mask -1, so an error of 100 yields 25 + 12 = 37; Q8 alone gives 3 and 3 with mask 0, so it
  // yields 12 + 0.
  mask = terms == 2 ? -1 : 0;
  ofDot = static_cast<int16_t>(ShareOf(kDotWeight, first, second, mask));
  return true;
}

// What the running error keeps besides e - behind - below: nothing, or
// (for the ahead rows in use) q8 - 2 * q16 less.
bool AheadMask(const ToneRange& t, int16_t& ahead, int16_t& ahead4) {
  ahead = 0;
  ahead4 = 0;
  if (!t.ownAhead) return true;
  // The differences count what is taken beyond behind plus below, by share size. For levels 90 to
  // 127 of k25CM, three eighths less two eighths and two sixteenths leaves 0, 1 and -2, the
  // pattern that sets `ahead`.
  const int d4 = t.taken.c4 - t.behind.c4 - t.below.c4;
  const int d8 = t.taken.c8 - t.behind.c8 - t.below.c8;
  const int d16 = t.taken.c16 - t.behind.c16 - t.below.c16;
  if (d4 == 0 && d8 == 0 && d16 == 0) return true;
  // This is q4 - 2 * q8, the pattern of the middle rows of kSplit100. Both accepted patterns
  // cancel as exact fractions, so they carry only rounding; any other difference is refused.
  if (d4 == 1 && d8 == -2 && d16 == 0) {
    ahead4 = -1;
    return true;
  }
  if (d4 != 0 || d8 != 1 || d16 != -2) return false;
  ahead = -1;
  return true;
}

// A null `random` puts every level on noise bank 0. `startup` must have an entry for each of the
// 256 levels.
struct RuleSetSource {
  int weight;
  const int32_t* startup;
  const int32_t* random;
  ToneTable (*tones)();
};

// Indexed by HalftoneRules value, so the rows must stay in the order of that enumeration. Sets may
// share a tone table and differ in weight or startup, as the two rows with ToneWeights50 do.
const RuleSetSource kRuleSets[HR_COUNT] = {
    {16, Startup100_1x1, Random100, ToneWeights100},
    {8, Startup50_1x1, Random50, ToneWeights50},
    {4, Startup25_1x1, Random25, ToneWeights25},
    {4, Startup25_2x1, nullptr, ToneWeights25CM},
    {2, Startup25_1x1, Random25, ToneWeights25Y},
    {8, Startup50_1x2, Random50_1x2, ToneWeightsAzurline50},
    {12, Startup50_1x1, Random50, ToneWeights50},
    {2, Startup12_5_1x1, nullptr, ToneWeights25Y},
    {16, Startup100_1x2, nullptr, ToneWeightsSplit100},
};

// The noise banks are bank 0 times these.
constexpr int16_t kBankFactor[4] = {1, 2, 4, 6};

LaneRule ToLane(const LevelRule& r) {
  // The high 16 bits of a product with 1 << (16 - shift) equal a right shift by `shift`: shift 2
  // gives 16384 and shift 4 gives 4096. A shift of 1 would give 32768, which does not fit int16_t;
  // ToShifts produces nothing below 2.
  auto term = [](uint8_t shift) { return static_cast<int16_t>(1 << (16 - shift)); };
  LaneRule l;
  l.gather = r.gather;
  l.startup = static_cast<int16_t>(r.startup);
  // Recovers the bank number from the noise pointer, which BuildLevelRules set to a multiple of
  // 1024 entries past rand_nos. The bank must be 0 to 3 to stay inside kBankFactor.
  l.factor = kBankFactor[(r.noise - rand_nos) / 1024];
  // Turns 1 into -1, a mask with all bits set, and leaves 0 as it is.
  l.decides = static_cast<int16_t>(-r.decides);
  l.behind[0] = term(r.behindShift);
  l.behind[1] = r.behindMask ? term(r.behindShift2) : 0;
  l.below[0] = term(r.belowShift);
  l.below[1] = r.belowMask ? term(r.belowShift2) : 0;
  return l;
}

struct AllRules {
  LevelRule sets[HR_COUNT][256];
  LaneRule lanes[HR_COUNT][256];
  AllRules() {
    for (unsigned s = 0; s < HR_COUNT; ++s) {
      const RuleSetSource& src = kRuleSets[s];
      BuildLevelRules(sets[s], src.weight, src.startup, src.random, src.tones());
      for (unsigned level = 0; level < 256; ++level) lanes[s][level] = ToLane(sets[s][level]);
    }
  }
};

const AllRules& All() {
  static const AllRules all;  // built on first use, thread-safe
  return all;
}

}  // namespace

ToneTable ToneWeights100() { return Table(k100); }
ToneTable ToneWeights50() { return Table(k50); }
ToneTable ToneWeights25() { return Table(k25); }
ToneTable ToneWeights25CM() { return Table(k25CM); }
ToneTable ToneWeights25Y() { return Table(k25Y); }
ToneTable ToneWeightsAzurline50() { return Table(kAzurline50); }
ToneTable ToneWeightsSplit100() { return Table(kSplit100); }

// Answers true only if every level is covered exactly once and every share and ahead value can be
// encoded. Where ranges overlap, the later one overwrites the split of the earlier, and the result
// is false.
bool BuildLevelRules(LevelRule (&rules)[256], int weight, const int32_t* startup, const int32_t* random,
                     ToneTable tones) {
  unsigned covered[256] = {};
  bool complete = true;
  for (unsigned i = 0; i < tones.count; ++i) {
    const ToneRange& t = tones.ranges[i];
    // The counter is wider than a byte on purpose: with `last` at 255 a uint8_t would wrap to 0
    // and the loop would never end.
    for (unsigned level = t.first; level <= t.last; ++level) {
      ++covered[level];
      LevelRule& r = rules[level];
      // `complete` stands last so that one failure does not short-circuit the conversion of the
      // levels after it.
      complete = ToShifts(t.behind, r.behindShift, r.behindShift2, r.behindMask, r.behindOfDot) &&
                 ToShifts(t.below, r.belowShift, r.belowShift2, r.belowMask, r.belowOfDot) && AheadMask(t, r.ahead, r.ahead4) &&
                 complete;
      r.keptOfDot = static_cast<int16_t>(kDotWeight - r.behindOfDot - r.belowOfDot);
    }
  }
  for (unsigned level = 0; level < 256; ++level) {
    LevelRule& r = rules[level];
    r.gather = static_cast<int16_t>(weight * static_cast<int>(level));
    r.decides = level != 0 ? 1 : 0;
    r.startup = startup[level];
    r.noise = rand_nos + (random ? random[level] : 0) * 1024;
    complete = complete && covered[level] == 1;
  }
  return complete;
}

const LevelRule* LevelRules(HalftoneRules set) { return set < HR_COUNT ? All().sets[set] : nullptr; }

// ToLane copies neither `ahead` nor `ahead4`, so the two sets excluded by name get null instead of
// lanes that would lose those corrections. Callers must handle null here even for a valid set.
const LaneRule* LaneRules(HalftoneRules set) {
  return set < HR_COUNT && set != HR_25_CM && set != HR_SPLIT_100 ? All().lanes[set] : nullptr;
}

}  // namespace pa08ht
