// The Pellion kernels: two-phase split-level walks (with black full, split
// and tallied, or absent) and the draft walk, all on the pa08 step.
#include <mono/pellionhalftone.h>

#include <cstring>

#include "pa08/diffusion.h"
#include "pa08/thresholds.h"
#include "pellionchain.h"
#include "pellionlanes.h"

namespace pellion {

namespace {

using pa08ht::LevelRule;
using pa08ht::LevelRules;
using pa08ht::Step;

// What the black plane of a split-level kernel does.
enum class Black { kNone, kFull, kSplitTallied };

inline uint32_t StartNoise(unsigned line) { return static_cast<uint32_t>(rand_nos[line & 1023]) & 1023u; }

// Rows for a line: false (nothing converted) when the kernel has none or the
// span does not lie inside the width.
inline bool Ready(const Halftone& k, bool hasRows, unsigned start, unsigned end) {
  return hasRows && start <= end && end <= k.m_b4Width;
}

inline void AddDots(int32_t& counter, uint32_t dots) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + dots);
}

constexpr unsigned kColourPlanes = 3;

// A plane's line: its contone, its cleared output plane, the span and the
// noise position of the span's first dot.
struct PlaneLine {
  const unsigned char* in;
  unsigned char* out;
  uint64_t scale, start, end;
  uint32_t noise;
};

// One split plane's line in direction `Ltr`: sub-levels from the split
// table, phase 0 on even output columns and phase 1 on odd ones, each phase
// walking its own row one entry per use. The two phases' chains are
// independent and run side by side. Answers the plane's dots; `Tally` counts
// them by phase (sub-level 255 in tallies[2]).
template <bool Ltr, Ahead A, bool Tally, unsigned N>
uint32_t WalkPhases(const PlaneLine& l, const uint8_t (*split)[N], const LevelRule* rules, int16_t* row0,
                    int16_t* row1, int16_t& running0, int16_t& running1, uint32_t* tallies) {
  constexpr ptrdiff_t kStep = Ltr ? 1 : -1;
  const uint64_t S = l.scale, first = Ltr ? ((S * l.start) >> 1) + 1 : (S * l.end) >> 1;
  Chain<kStep> c0, c1;
  c0.Open(row0, first, running0);
  c1.Open(row1, first, running1);
  BitRun<Ltr> bits{l.out};
  uint64_t x = Ltr ? S * l.start : S * l.end - 1;
  uint32_t n = l.noise, t[3] = {0, 0, 0};
  for (uint64_t count = l.end - l.start, step_i = 0; step_i < count; ++step_i) {
    const uint64_t i = Ltr ? l.start + step_i : l.end - 1 - step_i;
    const uint8_t* sub = split[l.in[i]];
    const LevelRule &r0 = rules[sub[0]], &r1 = rules[sub[1]];
    const unsigned t0 = sub[0] == 255 ? 2 : 0, t1 = sub[1] == 255 ? 2 : 1;
    for (uint64_t pair = 0; pair < S; pair += 2) {
      // Left to right phase 0 comes first, right to left phase 1.
      const int a = Ltr ? c0.template Use<A>(r0, n) : c1.template Use<A>(r1, n);
      n = (n + 1) & 1023u;
      const int b = Ltr ? c1.template Use<A>(r1, n) : c0.template Use<A>(r0, n);
      n = (n + 1) & 1023u;
      bits.AddPair(x, a, b);
      x += 2 * kStep;
      if (Tally) {
        t[Ltr ? t0 : t1] -= static_cast<uint32_t>(a);
        t[Ltr ? t1 : t0] -= static_cast<uint32_t>(b);
      }
    }
  }
  bits.Flush(x - kStep);
  c0.Close();
  c1.Close();
  running0 = static_cast<int16_t>(c0.running);
  running1 = static_cast<int16_t>(c1.running);
  if (Tally)
    for (unsigned k = 0; k < 3; ++k) tallies[k] += t[k];
  return bits.dots;
}

// A full black plane's line in direction `Ltr`: output column x walks entry
// x + 1 of the plane's one row. Answers the plane's dots.
template <bool Ltr>
uint32_t WalkFull(const PlaneLine& l, const LevelRule* rules, int16_t* row, int16_t& running) {
  constexpr ptrdiff_t kStep = Ltr ? 1 : -1;
  const uint64_t S = l.scale;
  uint64_t x = Ltr ? S * l.start : S * l.end - 1;
  Chain<kStep> c;
  c.Open(row, x + 1, running);
  BitRun<Ltr> bits{l.out};
  uint32_t n = l.noise;
  for (uint64_t count = l.end - l.start, step_i = 0; step_i < count; ++step_i) {
    const LevelRule& r = rules[l.in[Ltr ? l.start + step_i : l.end - 1 - step_i]];
    for (uint64_t j = 0; j < S; ++j) {
      bits.Add(x, c.template Use<Ahead::kNone>(r, n));
      n = (n + 1) & 1023u;
      x += kStep;
    }
  }
  bits.Flush(x - kStep);
  c.Close();
  running = static_cast<int16_t>(c.running);
  return bits.dots;
}

// One line of a two-phase kernel, walked in direction `Ltr`, plane after
// plane (the planes share nothing but the noise positions): C, M, Y split;
// black split and tallied, full, or absent. Planes before `first` walked in
// lanes.
template <Black K, bool Ltr, Ahead ColourAhead, class Kernel>
void WalkSplit(Kernel& k, const LevelRule* colour, const LevelRule* black, const unsigned char* in, unsigned char* out,
               uint32_t n, unsigned start, unsigned end, unsigned first, unsigned last) {
  const uint64_t w = k.m_b4Width, B = k.m_ab4PlaneBytes[0];
  for (unsigned p = first; p < last; ++p) {
    const PlaneLine l{in + p * w, out + p * B, k.m_b4Scale, start, end, n};
    uint32_t dots = 0;
    if (p < kColourPlanes)
      dots = WalkPhases<Ltr, ColourAhead, false>(l, k.m_abLevelSplit, colour, k.Row(p, 0), k.Row(p, 1),
                                                 k.Running(p, 0), k.Running(p, 1), nullptr);
    else if (K == Black::kSplitTallied)
      dots = WalkPhases<Ltr, Ahead::kAll, true>(l, k.m_abLevelSplit, black, k.Row(p, 0), k.Row(p, 1), k.Running(p, 0),
                                         k.Running(p, 1), k.m_ab4LineDotCounts);
    else
      dots = WalkFull<Ltr>(l, black, k.Row(p, 0), k.Running(p, 0));
    AddDots(k.m_ab4DotCount[p], dots);
  }
}

template <Black K, bool Ltr, class Kernel>
void WalkSplitAhead(Ahead ahead, Kernel& k, const LevelRule* colour, const LevelRule* black, const unsigned char* in,
                    unsigned char* out, uint32_t n, unsigned start, unsigned end, unsigned first, unsigned last) {
  switch (ahead) {
    case Ahead::kNone: return WalkSplit<K, Ltr, Ahead::kNone>(k, colour, black, in, out, n, start, end, first, last);
    case Ahead::kSplit: return WalkSplit<K, Ltr, Ahead::kSplit>(k, colour, black, in, out, n, start, end, first, last);
    default: return WalkSplit<K, Ltr, Ahead::kAll>(k, colour, black, in, out, n, start, end, first, last);
  }
}

// The colour planes of a line side by side in lanes, with a black split by
// the colour's rules in the two lanes left or a full black chain beside
// them: answers the planes walked.
template <class Kernel>
unsigned WalkColour(Kernel& k, pa08ht::HalftoneRules set, BlackWalk black, const LevelRule* blackRules,
                    const unsigned char* in, unsigned char* out, bool ltr, uint32_t n, unsigned start, unsigned end) {
  ColourLanes l;
  l.set = set;
  l.split = &k.m_abLevelSplit[0][0];
  l.splitBytes = Kernel::kSplitBytes;
  l.in = in;
  l.width = k.m_b4Width;
  l.black = black;
  l.tallies = k.m_ab4LineDotCounts;
  l.fullBlack = blackRules;
  l.laneRows = k.m_LaneRows.Data();
  const unsigned planes = black == BlackWalk::kNone ? kColourPlanes : kColourPlanes + 1;
  for (unsigned p = 0; p < planes; ++p) {
    l.out[p] = out + p * uint64_t{k.m_ab4PlaneBytes[0]};
    for (unsigned ph = 0; ph < 2; ++ph) {
      if (p == kColourPlanes && black == BlackWalk::kFull) {
        l.rows[6] = k.Row(p, 0);
        l.running[6] = &k.Running(p, 0);
        break;
      }
      l.rows[2 * p + 1 - ph] = k.Row(p, ph);
      l.running[2 * p + 1 - ph] = &k.Running(p, ph);
    }
  }
  uint32_t dots[4] = {0, 0, 0, 0};
  WalkColourLanes(l, ltr, k.m_b4Scale, start, end, n, dots);
  for (unsigned p = 0; p < planes; ++p) AddDots(k.m_ab4DotCount[p], dots[p]);
  return planes;
}

// The parts of a kernel whose black is full (Halftone::Parts): part 0 the
// colour planes, part 1 black. Every other kernel converts both at once.
constexpr unsigned kColourPart = 1, kBlackPart = 2, kBothParts = kColourPart | kBlackPart;

template <Black K, class Kernel>
int ConvertSplit(Kernel& k, pa08ht::HalftoneRules colourSet, pa08ht::HalftoneRules blackSet, unsigned char* in,
                 unsigned char* out, unsigned line, unsigned start, unsigned end, unsigned parts = kBothParts) {
  if (!Ready(k, k.HasRows(), start, end)) return 0;
  static_assert(K == Black::kFull || K == Black::kNone || K == Black::kSplitTallied, "a black walk");
  // Only a full black walks apart; its plane lies behind the three colour
  // planes, one plane stride each.
  if (K != Black::kFull) parts = kBothParts;
  const size_t colourBytes = kColourPlanes * size_t{k.m_ab4PlaneBytes[0]};
  if (parts == kBothParts)
    std::memset(out, 0, k.m_b4BytesPerRaster);
  else if (parts == kColourPart)
    std::memset(out, 0, colourBytes);
  else
    std::memset(out + colourBytes, 0, k.m_b4BytesPerRaster - colourBytes);
  const uint32_t n = StartNoise(line);
  const LevelRule *colour = LevelRules(colourSet), *black = LevelRules(blackSet);
  if (start < end) {
    const Ahead ahead = AheadOf(colour);
    const bool ltr = (line & 1) == 0;
    // A black split by the colour's rules walks in lanes, a full one beside
    // them.
    const BlackWalk blackWalk = K == Black::kSplitTallied && blackSet == colourSet ? BlackWalk::kLanes
                                : K == Black::kFull                                 ? BlackWalk::kFull
                                                                                    : BlackWalk::kNone;
    const bool lanes = ColourLanesFor(colourSet) && k.m_LaneRows.Data();
    const unsigned planes = kColourPlanes + (K == Black::kNone ? 0 : 1);
    const unsigned last = parts & kBlackPart ? planes : kColourPlanes;
    unsigned first = kColourPlanes;
    if (parts & kColourPart)
      first = lanes ? WalkColour(k, colourSet, parts & kBlackPart ? blackWalk : BlackWalk::kNone, black, in, out, ltr,
                                 n, start, end)
                    : 0;
    if (ltr)
      WalkSplitAhead<K, true>(ahead, k, colour, black, in, out, n, start, end, first, last);
    else
      WalkSplitAhead<K, false>(ahead, k, colour, black, in, out, n, start, end, first, last);
  }
  if (parts & kColourPart) k.m_b4NoiseIndex = static_cast<uint32_t>((n + uint64_t{k.m_b4Scale} * (end - start)) & 1023u);
  return 1;
}

// Part 0 (the colour planes) or 1 (the black) of a kernel with a full black.
template <class Kernel>
int ConvertFullBlackPart(Kernel& k, pa08ht::HalftoneRules colourSet, pa08ht::HalftoneRules blackSet, unsigned part,
                         unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (part > 1) return 1;
  return ConvertSplit<Black::kFull>(k, colourSet, blackSet, in, out, line, start, end,
                                    part == 0 ? kColourPart : kBlackPart);
}

// Rows of (S * w) >> 1 colour entries (and S * w black ones): kBadGeometry
// for a scale the walk cannot serve (odd; not 2 where `scaleTwo`) or sizes
// past 32 bits.
inline bool SplitGeometry(const Halftone& k, bool scaleTwo) {
  const uint64_t S = k.m_b4Scale, w = k.m_b4Width;
  return S != 0 && w != 0 && (S & 1) == 0 && (!scaleTwo || S == 2) && S * w + 2 <= UINT32_MAX;
}
inline int Allocated(int ok) { return ok ? Halftone::kReady : Halftone::kNoMemory; }

// The rows, and lane rows as long as the colour rows.
template <class Kernel>
int AllocateSplitCMY(Kernel& k) {
  if (!SplitGeometry(k, false)) return Halftone::kBadGeometry;
  const uint32_t half = (k.m_b4Scale * k.m_b4Width) >> 1;
  return Allocated(k.AllocateErrorBuffers(half) && k.m_LaneRows.Allocate(uint64_t{half} + 2));
}

template <class Kernel>
int AllocateSplit(Kernel& k, bool scaleTwo) {
  if (!SplitGeometry(k, scaleTwo)) return Halftone::kBadGeometry;
  const uint32_t columns = k.m_b4Scale * k.m_b4Width;
  return Allocated(k.AllocateErrorBuffers(columns >> 1, columns) && k.m_LaneRows.Allocate(uint64_t{columns >> 1} + 2));
}

}  // namespace

int CMY2_100_Azurline_2::Initialize() { return AllocateSplitCMY(*this); }
int CMY2_50_Azurline_2::Initialize() { return AllocateSplitCMY(*this); }
int CMYK22_100100_Azurline_2::Initialize() { return AllocateSplit(*this, false); }
int CMYK22_050100_Azurline_2::Initialize() { return AllocateSplit(*this, false); }
int CMYK22_050050_Azurline_2::Initialize() { return AllocateSplit(*this, false); }
int CMYK22_100100_Azurline_3::Initialize() { return AllocateSplit(*this, true); }

int CMY2_100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                 unsigned end) {
  return ConvertSplit<Black::kNone>(*this, pa08ht::HR_SPLIT_100, pa08ht::HR_SPLIT_100, in, out, line, start, end);
}
int CMY2_50_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSplit<Black::kNone>(*this, pa08ht::HR_50, pa08ht::HR_50, in, out, line, start, end);
}
int CMYK22_100100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kFull>(*this, pa08ht::HR_SPLIT_100, pa08ht::HR_100, in, out, line, start, end);
}
int CMYK22_100100_Azurline_2::ConvertPart(unsigned part, unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                          unsigned end) {
  return ConvertFullBlackPart(*this, pa08ht::HR_SPLIT_100, pa08ht::HR_100, part, in, out, line, start, end);
}
int CMYK22_050100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kFull>(*this, pa08ht::HR_50, pa08ht::HR_100, in, out, line, start, end);
}
int CMYK22_050100_Azurline_2::ConvertPart(unsigned part, unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                          unsigned end) {
  return ConvertFullBlackPart(*this, pa08ht::HR_50, pa08ht::HR_100, part, in, out, line, start, end);
}
int CMYK22_050050_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kFull>(*this, pa08ht::HR_50, pa08ht::HR_50, in, out, line, start, end);
}
int CMYK22_050050_Azurline_2::ConvertPart(unsigned part, unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                          unsigned end) {
  return ConvertFullBlackPart(*this, pa08ht::HR_50, pa08ht::HR_50, part, in, out, line, start, end);
}
// At scale 2 every pixel gives two dots, phase 0 then 1 left to right and
// the other way round right to left: the two-phase walk with black split.
int CMYK22_100100_Azurline_3::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kSplitTallied>(*this, pa08ht::HR_SPLIT_100, pa08ht::HR_SPLIT_100, in, out, line,
                                            start, end);
}

int CMYK22_Draft::Initialize() {
  const uint64_t S = m_b4Scale, w = m_b4Width, n = 2 * S * w;
  if (S != 1 || w == 0 || n + 2 > UINT32_MAX) return kBadGeometry;
  return AllocateErrorBuffers(static_cast<uint32_t>(n), static_cast<uint32_t>(n)) ? kReady : kNoMemory;
}

namespace {

// One draft line in direction `Ltr`: each pixel's two dots per plane walk
// entries d + 1 (d = 2i, 2i + 1) of the plane's row; its bit is their OR.
template <bool Ltr>
void WalkDraft(CMYK22_Draft& k, const LevelRule* rules, const unsigned char* in, unsigned char* out, uint32_t& n,
               unsigned start, unsigned end) {
  constexpr ptrdiff_t kStep = Ltr ? 1 : -1;
  const uint64_t w = k.m_b4Width, B = k.m_ab4PlaneBytes[0];
  const uint64_t first = (Ltr ? 2 * uint64_t{start} : 2 * uint64_t{end} - 1) + 1;
  Chain<kStep> chain[4];
  BitRun<Ltr> bits[4];
  uint32_t dots[4] = {0, 0, 0, 0};
  for (unsigned p = 0; p < 4; ++p) {
    chain[p].Open(k.Row(p, 0), first, k.Running(p, 0));
    bits[p].plane = out + p * B;
  }
  for (uint64_t count = end - start, step_i = 0; step_i < count; ++step_i) {
    const uint64_t i = Ltr ? start + step_i : end - 1 - step_i;
    const LevelRule* rule[4];
    for (unsigned p = 0; p < 4; ++p) rule[p] = &rules[in[p * w + i]];
    int hit[4];
    for (unsigned p = 0; p < 4; ++p) hit[p] = chain[p].template Use<Ahead::kNone>(*rule[p], n);
    n = (n + 1) & 1023u;
    for (unsigned p = 0; p < 4; ++p) {
      const int dot = chain[p].template Use<Ahead::kNone>(*rule[p], n);
      dots[p] -= static_cast<uint32_t>(hit[p] + dot);
      bits[p].Add(i, hit[p] | dot);
    }
    n = (n + 1) & 1023u;
  }
  for (unsigned p = 0; p < 4; ++p) {
    bits[p].Flush(Ltr ? end - 1 : start);
    chain[p].Close();
    k.Running(p, 0) = static_cast<int16_t>(chain[p].running);
    AddDots(k.m_ab4DotCount[p], dots[p]);
  }
}

}  // namespace

// Odd lines run left to right. Each pixel diffuses 2S dots per plane over
// entries d + 1 (d = 2S * i + j) and prints their OR; the error the first
// dot pushes behind the span is moved back into it after the line.
int CMYK22_Draft::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!Ready(*this, HasRows(), start, end)) return 0;
  std::memset(out, 0, m_b4BytesPerRaster);
  uint32_t n = StartNoise(line);
  const uint64_t w = m_b4Width, D = 2 * uint64_t{m_b4Scale};
  const bool ltr = (line & 1) != 0;
  for (unsigned p = 0; p < 4; ++p) {
    int16_t* row = Row(p, 0);
    if (ltr)
      std::memset(row, 0, (D * start + 1) * sizeof(int16_t));
    else
      std::memset(row + D * end + 1, 0, ((w - end) * D + 1) * sizeof(int16_t));
  }
  const LevelRule* rules = LevelRules(pa08ht::HR_100);
  if (start >= end) {
  } else if (DraftLanesFor(pa08ht::HR_100)) {
    DraftLanes l;
    l.set = pa08ht::HR_100;
    l.in = in;
    l.width = w;
    for (unsigned p = 0; p < 4; ++p) {
      l.rows[p] = Row(p, 0);
      l.running[p] = &Running(p, 0);
      l.out[p] = out + p * uint64_t{m_ab4PlaneBytes[0]};
    }
    uint32_t dots[4] = {0, 0, 0, 0};
    WalkDraftLanes(l, ltr, start, end, n, dots);
    for (unsigned p = 0; p < 4; ++p) AddDots(m_ab4DotCount[p], dots[p]);
    n = static_cast<uint32_t>((n + 2 * (uint64_t{end} - start)) & 1023u);
  } else if (ltr) {
    WalkDraft<true>(*this, rules, in, out, n, start, end);
  } else {
    WalkDraft<false>(*this, rules, in, out, n, start, end);
  }
  for (unsigned p = 0; p < 4; ++p) {
    int16_t* row = Row(p, 0);
    const uint64_t inner = ltr ? D * start + 1 : D * end, outer = ltr ? D * start : D * end + 1;
    row[inner] = static_cast<int16_t>(row[inner] + row[outer]);
    row[outer] = 0;
  }
  m_b4NoiseIndex = n;
  return 1;
}

}  // namespace pellion
