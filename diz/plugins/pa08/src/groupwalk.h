// The group walk of the tiled kernels whose chains all stand at one row
// entry: every chain of the line (a plane in one cell of its tile) takes one
// 16-bit lane of a register, so that a single step serves a whole group of
// output positions, all planes and all column phases at once. Where the
// lane walk of lanes.h steps once per output position with a lane per plane,
// this one steps once per group of positions, filling every lane.
//
// Each lane does the per-plane step to the bit, as in lanes.h. Lane k of a
// group takes noise position p + offset(k), p the group's first position;
// its level is the sub-level of its cell of the plane's input level. The
// chains share no state but the noise, which they only read: a walk touches
// only its lanes' rows and running errors and the stage and lane rows it is
// given, so lanes that form no register together may walk apart (on other
// threads, each with a stage and lane rows of its own) and give the same
// dots.
//
// A layout says which chain each lane is, where its noise position lies in
// the group and which staged column and bit its dot goes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "lanes.h"
#include "pa08/sublevels.h"
#include "tilewalk.h"

namespace pa08ht {

// Lanes of the wide (AVX2) walk.
constexpr unsigned kWideLanes = 16;

#if defined(PA08_LANES)

// Bank 0 of the noise as 16-bit values with its first eight positions
// repeated after the last: the eight positions from any p < 1024 load at once.
const int16_t* NoiseRun();

// The records of levels 0-255 in cell `cell` of a four-cell tile: the lane
// records of each level's sub-level in `table`, one of the plug-in's
// four-cell tables (sublevels.h); null for another table or where the set
// has no lane records. Built on first use, thread-safe.
const LaneRule* CellRecords(HalftoneRules set, const SubLevelTable<4>& table, unsigned cell);

// The lanes of a line (eight, or sixteen in the wide walk). Lanes of one
// plane share its contone.
struct GroupLanes {
  unsigned planes;                      // contone planes the lanes read
  const unsigned char* in[kWideLanes];  // by plane
  unsigned planeOf[kWideLanes];         // each lane's plane
  const LaneRule* records[kWideLanes];  // each lane's record of every input level
  int16_t* rows[kWideLanes];
  int16_t* running[kWideLanes];
};

// Where a line's groups lie.
struct GroupLine {
  uint32_t start, end;      // input pixels [start, end)
  uint32_t groupsPerPixel;  // groups of positions per input pixel
  ptrdiff_t entry;          // every lane's row entry at the first group
  uint32_t noise;           // noise position of the first group
  uint8_t* stage[2];        // staged bytes by output column
  ptrdiff_t column[2];      // the first group's first column in each stage
  // Room for the line's row entries with the lanes side by side (the dot
  // stage's lane rows, eight lanes or sixteen for the wide walk): one more
  // than the line's groups.
  int16_t* laneRows;
};

// Lanes 0-2: C, M, Y in the group's first column phase, 3-5 in its second;
// lane 6: K. A group is one input pixel: the colour positions take noise
// positions p and p + 1 and two colour columns (stage 0), black takes p + 2
// and one black column (stage 1).
struct MixedColourBlackLayout {
  static constexpr unsigned kLanes = 7;
  static constexpr uint32_t kNoiseStep = 3;
  static constexpr ptrdiff_t kColumns[2] = {2, 1};
  // Lanes n(p) n(p) n(p) n(p+1) | n(p+1) n(p+1) n(p+2) -.
  static __m128i Noise(const int16_t* run, uint32_t p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(run + p));  // n(p) .. n(p+3)
    const __m128i both = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 1, 0));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(both, _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(3, 2, 1, 1));
  }
  template <int Dir>
  static void Stage(uint8_t* const (&stage)[2], ptrdiff_t x0, ptrdiff_t x1, unsigned dots) {
    stage[0][x0] = static_cast<uint8_t>(dots & 7u);
    stage[0][x0 + Dir] = static_cast<uint8_t>((dots >> 3) & 7u);
    stage[1][x1] = static_cast<uint8_t>((dots >> 6) & 1u);
  }
};

// Lanes 0-3: planes 0-3 in the group's first column phase, lanes 4-7 in
// its second. A group is two positions, noise positions p and p + 1, two
// columns of stage 0 (bit k: plane k).
struct FourPlanesTwoPhasesLayout {
  static constexpr unsigned kLanes = 8;
  static constexpr uint32_t kNoiseStep = 2;
  static constexpr ptrdiff_t kColumns[2] = {2, 0};
  // Lanes n(p) x 4 | n(p+1) x 4.
  static __m128i Noise(const int16_t* run, uint32_t p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(run + p));
    const __m128i both = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(both, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(1, 1, 1, 1));
  }
  template <int Dir>
  static void Stage(uint8_t* const (&stage)[2], ptrdiff_t x0, ptrdiff_t, unsigned dots) {
    stage[0][x0] = static_cast<uint8_t>(dots & 15u);
    stage[0][x0 + Dir] = static_cast<uint8_t>((dots >> 4) & 15u);
  }
};

// Lanes 0-2: planes 0-2 in the group's first column phase, lanes 3-5 in
// its second. A group is two positions, noise positions p and p + 1, two
// columns of stage 0 (bit k: plane k).
struct ThreePlanesTwoPhasesLayout {
  static constexpr unsigned kLanes = 6;
  static constexpr uint32_t kNoiseStep = 2;
  static constexpr ptrdiff_t kColumns[2] = {2, 0};
  static __m128i Noise(const int16_t* run, uint32_t p) { return MixedColourBlackLayout::Noise(run, p); }
  template <int Dir>
  static void Stage(uint8_t* const (&stage)[2], ptrdiff_t x0, ptrdiff_t, unsigned dots) {
    stage[0][x0] = static_cast<uint8_t>(dots & 7u);
    stage[0][x0 + Dir] = static_cast<uint8_t>((dots >> 3) & 7u);
  }
};

template <unsigned Planes>
using TwoPhasesLayout = std::conditional_t<Planes == 3, ThreePlanesTwoPhasesLayout, FourPlanesTwoPhasesLayout>;

// Lanes past a layout's: they never fade and their dots are never read.
alignas(16) inline const LaneRule kIdleLane = {0, 0, 0, -1, {0, 0}, {0, 0}};

// The line's groups in direction `Dir`, every lane of layout L. The caller
// clears the rows' margins before and folds them after, and packs the
// stages. The rows are laid side by side for the line, so that a group
// reads and writes one entry of all lanes at once.
template <class L, int Dir>
void WalkGroups(const GroupLanes& s, const GroupLine& g) {
  constexpr unsigned N = L::kLanes;
  static_assert(N <= kLanes, "a lane per chain");
  if (g.end <= g.start || g.groupsPerPixel == 0) return;
  const ptrdiff_t count = ptrdiff_t{g.end} - g.start;
  const uint32_t groups = g.groupsPerPixel;
  // Entries read: the first group's to the last one's; written: those
  // behind them.
  const ptrdiff_t last = g.entry + Dir * (count * groups - 1);
  const ptrdiff_t lo = Dir > 0 ? g.entry - 1 : last, hi = (Dir > 0 ? last : g.entry + 1) + 1;
  int16_t* rows[N];
  int16_t* runningOf[N];
  for (unsigned k = 0; k < N; ++k) rows[k] = s.rows[k], runningOf[k] = s.running[k];
  __m128i* const laid = reinterpret_cast<__m128i*>(g.laneRows);
  LayRows<N>(rows, lo, hi, laid);
  uint8_t* const stage[2] = {g.stage[0], g.stage[1]};
  const int16_t* noiseRun = NoiseRun();
  ptrdiff_t i = Dir > 0 ? g.start : ptrdiff_t{g.end} - 1;
  ptrdiff_t at = g.entry - lo, x0 = g.column[0], x1 = g.column[1];
  uint32_t p = g.noise;
  __m128i running = LoadRunning<N>(runningOf);
  __m128i carry = _mm_load_si128(laid + at - Dir);
  const LaneRule* record[kLanes] = {&kIdleLane, &kIdleLane, &kIdleLane, &kIdleLane,
                                    &kIdleLane, &kIdleLane, &kIdleLane, &kIdleLane};
  LaneFields f{};
  bool fades = false, known = false;
  uint64_t lastLevels = 0;
  const PairLanes none{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  for (ptrdiff_t n = 0; n < count; ++n, i += Dir) {
    // Neighbouring pixels often have the same levels (text, flat tints,
    // white within the span): their records stand.
    uint64_t levels = 0;
    for (unsigned q = 0; q < s.planes; ++q) levels |= uint64_t{s.in[q][i]} << (8 * q);
    if (!known || levels != lastLevels) {
      known = true;
      lastLevels = levels;
      for (unsigned k = 0; k < N; ++k) record[k] = &s.records[k][(levels >> (8 * s.planeOf[k])) & 255u];
      f = Transpose(record);
      fades = Fading<N>(f);
    }
    auto step = [&](auto fading) {
      for (uint32_t j = 0; j < groups; ++j) {
        const __m128i e = _mm_add_epi16(running, _mm_add_epi16(_mm_load_si128(laid + at), f.gather));
        __m128i behind, below;
        const __m128i dot =
            StepLanes<decltype(fading)::value, false>(e, f, none, L::Noise(noiseRun, p), running, behind, below);
        _mm_store_si128(laid + at - Dir, _mm_add_epi16(carry, behind));
        carry = below;
        L::template Stage<Dir>(stage, x0, x1, DotBits(dot));
        at += Dir;
        x0 += Dir * L::kColumns[0];
        x1 += Dir * L::kColumns[1];
        p = (p + L::kNoiseStep) & 1023u;
      }
    };
    if (fades)
      step(std::true_type());
    else
      step(std::false_type());
  }
  _mm_store_si128(laid + at - Dir, carry);
  StoreRunning<N>(runningOf, running);
  UnlayRows<N>(rows, lo, hi, laid);
}

// The line's groups in its direction.
template <class L>
void WalkGroups(const GroupLanes& s, const GroupLine& g, bool leftToRight) {
  if (leftToRight)
    WalkGroups<L, 1>(s, g);
  else
    WalkGroups<L, -1>(s, g);
}

// Whether the wide walk runs here: built in, the processor has AVX2, and
// the wide lanes are allowed (AllowWideLanes).
bool WideLanes();

// Six planes in two column phases, lanes 0-5 and 8-13 of the processor's
// sixteen-lane registers (a layout like TwoPhasesLayout's, with stage 0
// bits 0-5). Only where WideLanes(); `g.laneRows` holds sixteen lanes an
// entry.
void WalkSixPlanesTwoPhasesWide(const GroupLanes& s, const GroupLine& g, bool leftToRight);

// Whether the kernel's lane rows hold every entry of its rows, `lanes` lanes
// each.
template <class Kernel>
bool LaneRowsFit(const Kernel& k, unsigned lanes = kLanes) {
  const LaneRows& laneRows = k.m_DotStage.Lanes();
  if (!laneRows.Data() || laneRows.Lanes() < lanes) return false;
  for (unsigned plane = 0; plane < Kernel::kPlanes; ++plane)
    if (k.RowEntries(plane) > laneRows.Entries()) return false;
  return true;
}

// Lane `lane` of a group walk: plane `plane` of kernel `k` in cell `cell`,
// reading contone plane `input` of the walk, with `records` by input level.
template <class Kernel>
void SetGroupLane(GroupLanes& s, unsigned lane, Kernel& k, unsigned plane, unsigned cell, const LaneRule* records,
                  unsigned input) {
  s.planeOf[lane] = input;
  s.records[lane] = records;
  s.rows[lane] = k.m_apsb2Rows[plane * Kernel::kRowsPerPlane + cell];
  s.running[lane] = &k.m_asb2Running[plane * Kernel::kRowsPerPlane + cell];
}

#endif  // PA08_LANES

// The first `Planes` lanes of `s` (three or four planes of a tile two
// positions across, sub-levels from the four-cell `table`), both column
// phases in one register; false, touching nothing, where the lanes are off
// or the table has no cell records. The caller staged nothing yet and packs
// the lanes (bit k: lane k) after.
template <class T, unsigned Planes, class Kernel>
bool WalkPlanesInGroups(Kernel& k, const LaneSet& s, const uint8_t (*table)[T::kCells], uint8_t* dots,
                        const TileLine& g) {
#if defined(PA08_LANES)
  static_assert(T::kC == 2 && Planes >= 3 && Planes <= 6, "three to six planes, two column phases");
  // Six planes take the wide registers: slot 1 starts at lane 8.
  constexpr bool kWide = Planes > 4;
  constexpr unsigned kSecond = kWide ? 8 : Planes;
  if constexpr (T::kCells != 4 || Planes == 5) {
    return false;
  } else {
    const SubLevelTable<4>& cells = *reinterpret_cast<const SubLevelTable<4>*>(table);
    if (!LaneWalk() || g.perPixel % 2 != 0 || !LaneRowsFit(k, kWide ? kWideLanes : kLanes)) return false;
    if (kWide && !WideLanes()) return false;
    GroupLanes lanes;
    lanes.planes = Planes;
    for (unsigned slot = 0; slot < 2; ++slot) {
      const unsigned cell = g.rowPhase + T::kR * (g.leftToRight ? slot : 1 - slot);
      for (unsigned plane = 0; plane < Planes; ++plane) {
        const LaneRule* records = CellRecords(s.rules[plane], cells, cell);
        if (!records) return false;
        lanes.in[plane] = s.in[plane];
        SetGroupLane(lanes, kSecond * slot + plane, k, s.plane[plane], cell, records, plane);
      }
    }
    for (unsigned plane = 0; plane < Planes; ++plane) ClearMargins(CellsOf<T>(s, plane, g), g);
    const GroupLine line{g.start,           g.end,
                         g.perPixel / 2,    g.leftToRight ? g.entryLeft[0] : g.entryRight[0],
                         g.noise,           {dots, nullptr},
                         {g.firstColumn, 0}, k.m_DotStage.Lanes().Data()};
    if constexpr (kWide)
      WalkSixPlanesTwoPhasesWide(lanes, line, g.leftToRight);
    else
      WalkGroups<TwoPhasesLayout<Planes>>(lanes, line, g.leftToRight);
    for (unsigned plane = 0; plane < Planes; ++plane) Fold(CellsOf<T>(s, plane, g), g);
    return true;
  }
#else
  (void)k, (void)s, (void)table, (void)dots, (void)g;
  return false;
#endif
}

}  // namespace pa08ht
