// The Pellion kernels: two-phase split-level walks (with black full, split
// and tallied, or absent) and the draft walk, all on the pa08 step.
#include <mono/pellionhalftone.h>

#include <cstring>

#include "pa08/diffusion.h"
#include "pa08/thresholds.h"

namespace pellion {

namespace {

using pa08ht::LevelRule;
using pa08ht::LevelRules;
using pa08ht::Step;

// What the black plane of a split-level kernel does.
enum class Black { kNone, kFull, kSplitTallied };

inline void SetBit(unsigned char* plane, uint64_t x) {
  plane[x >> 3] = static_cast<unsigned char>(plane[x >> 3] | (0x80u >> (x & 7)));
}

inline uint32_t StartNoise(unsigned line) { return static_cast<uint32_t>(rand_nos[line & 1023]) & 1023u; }

// Rows for a line: false (nothing converted) when the kernel has none or the
// span does not lie inside the width.
inline bool Ready(const Halftone& k, bool hasRows, unsigned start, unsigned end) {
  return hasRows && start <= end && end <= k.m_b4Width;
}

// One line of a two-phase kernel. Colour planes (Planes of them before
// black) take their sub-levels from the split table and walk one position
// per use in their phase rows; a full black plane walks entry x + 1 of its
// one row; a split black plane walks like a colour plane.
template <Black K, class Kernel>
int ConvertSplit(Kernel& k, unsigned colourPlanes, pa08ht::HalftoneRules colourSet, pa08ht::HalftoneRules blackSet,
                 unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!Ready(k, k.HasRows(), start, end)) return 0;
  std::memset(out, 0, k.m_b4BytesPerRaster);
  uint32_t n = StartNoise(line);
  const uint64_t S = k.m_b4Scale, w = k.m_b4Width, B = k.m_ab4PlaneBytes[0];
  const LevelRule* colour = LevelRules(colourSet);
  const LevelRule* black = LevelRules(blackSet);
  const bool ltr = (line & 1) == 0;
  const ptrdiff_t step = ltr ? 1 : -1;
  const uint64_t first = ltr ? ((S * start) >> 1) + 1 : (S * end) >> 1;
  ptrdiff_t pos[2] = {static_cast<ptrdiff_t>(first), static_cast<ptrdiff_t>(first)};
  constexpr unsigned kMaxPlanes = 4;
  int running[kMaxPlanes][2];
  // A full black plane uses its phase-0 row and running error only.
  const unsigned planes = colourPlanes + (K == Black::kNone ? 0 : 1);
  for (unsigned p = 0; p < planes; ++p)
    for (unsigned ph = 0; ph < 2; ++ph) running[p][ph] = k.Running(p, ph);

  const uint64_t count = end - start;
  for (uint64_t step_i = 0; step_i < count; ++step_i) {
    const uint64_t i = ltr ? start + step_i : end - 1 - step_i;
    for (uint64_t step_j = 0; step_j < S; ++step_j) {
      const uint64_t j = ltr ? step_j : S - 1 - step_j;
      const uint64_t x = S * i + j;
      const unsigned ph = static_cast<unsigned>(j & 1);
      for (unsigned p = 0; p < colourPlanes; ++p) {
        const unsigned v = k.m_abLevelSplit[in[p * w + i]][ph];
        int16_t* here = k.Row(p, ph) + pos[ph];
        if (Step<true>(colour[v], running[p][ph], here - step, here, n)) {
          SetBit(out + p * B, x);
          ++k.m_ab4DotCount[p];
        }
      }
      if (K == Black::kFull) {
        const unsigned v = in[colourPlanes * w + i];
        int16_t* here = k.Row(colourPlanes, 0) + x + 1;
        if (Step<false>(black[v], running[colourPlanes][0], here - step, here, n)) {
          SetBit(out + colourPlanes * B, x);
          ++k.m_ab4DotCount[HT_PLANE_K];
        }
      } else if (K == Black::kSplitTallied) {
        const unsigned v = k.m_abLevelSplit[in[colourPlanes * w + i]][ph];
        int16_t* here = k.Row(colourPlanes, ph) + pos[ph];
        if (Step<true>(black[v], running[colourPlanes][ph], here - step, here, n)) {
          SetBit(out + colourPlanes * B, x);
          ++k.m_ab4DotCount[HT_PLANE_K];
          ++k.m_ab4LineDotCounts[v == 255 ? 2 : ph];
        }
      }
      pos[ph] += step;
      n = (n + 1) & 1023u;
    }
  }
  for (unsigned p = 0; p < planes; ++p)
    for (unsigned ph = 0; ph < 2; ++ph) k.Running(p, ph) = static_cast<int16_t>(running[p][ph]);
  k.m_b4NoiseIndex = n;
  return 1;
}

// Rows of (S * w) >> 1 colour entries (and S * w black ones): kBadGeometry
// for a scale the walk cannot serve (odd; not 2 where `scaleTwo`) or sizes
// past 32 bits.
inline bool SplitGeometry(const Halftone& k, bool scaleTwo) {
  const uint64_t S = k.m_b4Scale, w = k.m_b4Width;
  return S != 0 && w != 0 && (S & 1) == 0 && (!scaleTwo || S == 2) && S * w + 2 <= UINT32_MAX;
}
inline int Allocated(int ok) { return ok ? Halftone::kReady : Halftone::kNoMemory; }

template <class Kernel>
int AllocateSplitCMY(Kernel& k) {
  if (!SplitGeometry(k, false)) return Halftone::kBadGeometry;
  return Allocated(k.AllocateErrorBuffers((k.m_b4Scale * k.m_b4Width) >> 1));
}

template <class Kernel>
int AllocateSplit(Kernel& k, bool scaleTwo) {
  if (!SplitGeometry(k, scaleTwo)) return Halftone::kBadGeometry;
  const uint32_t columns = k.m_b4Scale * k.m_b4Width;
  return Allocated(k.AllocateErrorBuffers(columns >> 1, columns));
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
  return ConvertSplit<Black::kNone>(*this, 3, pa08ht::HR_SPLIT_100, pa08ht::HR_SPLIT_100, in, out, line, start, end);
}
int CMY2_50_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  return ConvertSplit<Black::kNone>(*this, 3, pa08ht::HR_50, pa08ht::HR_50, in, out, line, start, end);
}
int CMYK22_100100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kFull>(*this, 3, pa08ht::HR_SPLIT_100, pa08ht::HR_100, in, out, line, start, end);
}
int CMYK22_050100_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kFull>(*this, 3, pa08ht::HR_50, pa08ht::HR_100, in, out, line, start, end);
}
int CMYK22_050050_Azurline_2::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kFull>(*this, 3, pa08ht::HR_50, pa08ht::HR_50, in, out, line, start, end);
}
// At scale 2 every pixel gives two dots, phase 0 then 1 left to right and
// the other way round right to left: the two-phase walk with black split.
int CMYK22_100100_Azurline_3::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start,
                                      unsigned end) {
  return ConvertSplit<Black::kSplitTallied>(*this, 3, pa08ht::HR_SPLIT_100, pa08ht::HR_SPLIT_100, in, out, line,
                                            start, end);
}

int CMYK22_Draft::Initialize() {
  const uint64_t S = m_b4Scale, w = m_b4Width, n = 2 * S * w;
  if (S != 1 || w == 0 || n + 2 > UINT32_MAX) return kBadGeometry;
  return AllocateErrorBuffers(static_cast<uint32_t>(n), static_cast<uint32_t>(n)) ? kReady : kNoMemory;
}

// Odd lines run left to right. Each pixel diffuses 2S dots per plane over
// entries d + 1 (d = 2S * i + j) and prints their OR; the error the first
// dot pushes behind the span is moved back into it after the line.
int CMYK22_Draft::Convert(unsigned char* in, unsigned char* out, unsigned line, unsigned start, unsigned end) {
  if (!Ready(*this, HasRows(), start, end)) return 0;
  std::memset(out, 0, m_b4BytesPerRaster);
  uint32_t n = StartNoise(line);
  const uint64_t S = m_b4Scale, w = m_b4Width, B = m_ab4PlaneBytes[0], D = 2 * S;
  const LevelRule* rules = LevelRules(pa08ht::HR_100);
  const bool ltr = (line & 1) != 0;
  const ptrdiff_t step = ltr ? 1 : -1;
  for (unsigned p = 0; p < 4; ++p) {
    int16_t* row = Row(p, 0);
    if (ltr)
      std::memset(row, 0, (D * start + 1) * sizeof(int16_t));
    else
      std::memset(row + D * end + 1, 0, ((w - end) * D + 1) * sizeof(int16_t));
  }
  int running[4];
  for (unsigned p = 0; p < 4; ++p) running[p] = Running(p, 0);
  const uint64_t count = end - start;
  for (uint64_t step_i = 0; step_i < count; ++step_i) {
    const uint64_t i = ltr ? start + step_i : end - 1 - step_i;
    unsigned hit = 0;
    for (uint64_t step_j = 0; step_j < D; ++step_j) {
      const uint64_t d = D * i + (ltr ? step_j : D - 1 - step_j);
      for (unsigned p = 0; p < 4; ++p) {
        int16_t* here = Row(p, 0) + d + 1;
        if (Step<false>(rules[in[p * w + i]], running[p], here - step, here, n)) {
          hit |= 1u << p;
          ++m_ab4DotCount[p];
        }
      }
      n = (n + 1) & 1023u;
    }
    const uint64_t bit = S * i;  // S is 1: one bit per pixel
    for (unsigned p = 0; p < 4; ++p)
      if (hit & (1u << p)) SetBit(out + p * B, bit);
  }
  for (unsigned p = 0; p < 4; ++p) {
    Running(p, 0) = static_cast<int16_t>(running[p]);
    int16_t* row = Row(p, 0);
    const uint64_t inner = ltr ? D * start + 1 : D * end, outer = ltr ? D * start : D * end + 1;
    row[inner] = static_cast<int16_t>(row[inner] + row[outer]);
    row[outer] = 0;
  }
  m_b4NoiseIndex = n;
  return 1;
}

}  // namespace pellion
