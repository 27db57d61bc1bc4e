#include "dizcolor/rasterexpansion.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

unsigned int RasterExpansion::Initialize(unsigned short Gv, unsigned short Gh, unsigned int W, unsigned int H,
                                         unsigned int EW, unsigned int EH, unsigned short T, unsigned short L,
                                         unsigned short R, unsigned short B) {
  m_b2Gv = Gv, m_b2Gh = Gh, m_b4W = W, m_b4H = H, m_b4EW = EW, m_b4EH = EH;
  m_b2T = T, m_b2L = L, m_b2R = R, m_b2B = B;
  m_Doubled.clear();
  if (W != 0 && Gh != 0) {
    m_Doubled.reserve(Gh < W ? Gh : W);
    uint64_t before = 0;
    for (uint64_t j = 0; j < W; ++j) {
      const uint64_t after = (j + 1) * Gh / W;
      if (after != before) m_Doubled.push_back(static_cast<unsigned int>(j));
      before = after;
    }
  }
  return EH;
}

namespace {

// Copies n bytes. With room to spare behind both ends (`spare`), it copies
// whole 16-byte blocks and writes up to 15 bytes past the end, which the
// caller overwrites or clears later.
inline void CopyRun(unsigned char* out, const unsigned char* in, size_t n, bool spare) {
#if defined(__SSE2__)
  if (spare) {
    for (size_t i = 0; i < n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    return;
  }
#else
  (void)spare;
#endif
  std::memcpy(out, in, n);
}

}  // namespace

void RasterExpansion::HorizontalExpansionAlgorithm(unsigned char* input, unsigned int start, unsigned int end,
                                                   unsigned char* output, unsigned int* outStart,
                                                   unsigned int* outEnd, unsigned short planes, unsigned int width) {
  const uint64_t gh = m_b2Gh, w = m_b4W ? m_b4W : 1;
  const unsigned int os = static_cast<unsigned int>(start + start * gh / w);
  const unsigned int oe = static_cast<unsigned int>(end + end * gh / w);
  if (outStart) *outStart = os;
  if (outEnd) *outEnd = oe;
  if (!input || !output || start >= end) return;
  // The doubled pixels of the span.
  const auto first = std::lower_bound(m_Doubled.begin(), m_Doubled.end(), start);
  const auto last = std::lower_bound(first, m_Doubled.end(), end);
  for (unsigned short i = 0; i < planes; ++i) {
    const unsigned char* in = input + static_cast<size_t>(i) * width;
    unsigned char* out = output + static_cast<size_t>(i) * m_b4EW;
    // Runs may spill past their end only inside this plane's input and
    // output, and only where a later run or the doubled byte covers it.
    const unsigned char* const inLimit = in + width;
    unsigned char* const outLimit = out + oe;
    unsigned int j = start;
    unsigned char* to = out + os;
    for (auto d = first; d != last; ++d) {
      const size_t n = *d - j + 1;
      const size_t rounded = (n + 15) & ~static_cast<size_t>(15);
      CopyRun(to, in + j, n, in + j + rounded <= inLimit && to + rounded <= outLimit);
      to += n;
      *to++ = in[*d];
      j = *d + 1;
    }
    if (j < end) std::memcpy(to, in + j, end - j);
  }
}

int RasterExpansion::VerticalExpansionAlgorithm(unsigned int line, unsigned int* outLine) {
  const uint64_t gv = m_b2Gv, h = m_b4H ? m_b4H : 1;
  const uint64_t a = line * gv / h, b = (line + 1ull) * gv / h;
  if (outLine) *outLine = static_cast<unsigned int>(line + a);
  return a != b ? 1 : 0;
}

namespace dizcolor {

ExpansionGeometry ComputeExpansionGeometry(uint32_t H, uint32_t W, uint16_t T, uint16_t L, uint16_t R, uint16_t B) {
  ExpansionGeometry g;
  if (W == 0) return g;
  g.S = static_cast<uint32_t>(static_cast<uint64_t>(H) * 1000 / W);
  g.EW = W + L + R;
  g.EHs = static_cast<uint32_t>(static_cast<uint64_t>(g.EW) * g.S / 1000);
  g.EH = H + T + B;
  // Without side over-spray the proportional height can come out a line
  // short of H; the page then grows by nothing rather than by a wrapped
  // amount.
  g.Gv = static_cast<uint16_t>(g.EHs > H ? g.EHs - H : 0);
  g.Gh = static_cast<uint16_t>(g.EW - W);
  if (g.EH < g.EHs) {
    const int64_t excess = static_cast<int64_t>(g.EHs) - g.EH;
    const int64_t centred =
        static_cast<int64_t>(static_cast<uint64_t>(g.EW) * g.S / 2000) - static_cast<int64_t>(H >> 1) - T;
    const int64_t bottom = std::max<int64_t>(0, excess - centred);
    g.bottomSkip = static_cast<uint16_t>(std::min<int64_t>(bottom, excess));
    g.topSkip = static_cast<uint16_t>(excess - g.bottomSkip);
  }
  return g;
}

}  // namespace dizcolor
