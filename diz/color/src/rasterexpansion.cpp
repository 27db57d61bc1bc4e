#include "dizcolor/rasterexpansion.h"

#include <algorithm>
#include <initializer_list>

unsigned int RasterExpansion::Initialize(unsigned short Gv, unsigned short Gh, unsigned int W, unsigned int H,
                                         unsigned int EW, unsigned int EH, unsigned short T, unsigned short L,
                                         unsigned short R, unsigned short B) {
  m_b2Gv = Gv, m_b2Gh = Gh, m_b4W = W, m_b4H = H, m_b4EW = EW, m_b4EH = EH;
  m_b2T = T, m_b2L = L, m_b2R = R, m_b2B = B;
  return EH;
}

void RasterExpansion::HorizontalExpansionAlgorithm(unsigned char* input, unsigned int start, unsigned int end,
                                                   unsigned char* output, unsigned int* outStart,
                                                   unsigned int* outEnd, unsigned short planes, unsigned int width) {
  const uint64_t gh = m_b2Gh, w = m_b4W ? m_b4W : 1;
  const unsigned int os = static_cast<unsigned int>(start + start * gh / w);
  const unsigned int oe = static_cast<unsigned int>(end + end * gh / w);
  if (outStart) *outStart = os;
  if (outEnd) *outEnd = oe;
  if (!input || !output || start >= end) return;
  for (unsigned short i = 0; i < planes; ++i) {
    const unsigned char* in = input + static_cast<size_t>(i) * width;
    unsigned char* out = output + static_cast<size_t>(i) * m_b4EW;
    unsigned int pos = os;
    uint64_t before = start * gh / w;
    for (unsigned int j = start; j < end; ++j) {
      const uint64_t after = (j + 1ull) * gh / w;
      out[pos++] = in[j];
      if (after != before) out[pos++] = in[j];
      before = after;
    }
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

bool ExpansionFactorRow(int32_t family, int32_t d, uint16_t alt, uint32_t* divisor, uint32_t* fixed) {
  auto in = [d](std::initializer_list<int32_t> list) { return std::find(list.begin(), list.end(), d) != list.end(); };
  uint32_t div = 0, fix = 0;
  if (family == 5) {
    if (in({2, 3, 4})) div = 300;
    else if (in({6, 104, 122, 126})) div = 600;
    else if (in({48, 49, 50, 55, 65, 66, 69, 79, 80, 85, 93, 100, 103, 123, 124, 125, 127, 128, 129, 130, 133, 149, 150}))
      div = 1200;
    else if (in({81, 116, 117, 118, 119, 120, 121})) div = 2400;
  } else if (family == 6) {
    if (in({131})) div = 1200;
    else if (in({141, 142, 145, 146})) div = 2400;
  } else if (family == 4) {
    if (in({5, 6, 7, 104})) fix = 1;
    else if (in({8, 14, 19, 20, 33, 34, 41, 106, 111, 112, 113, 114, 115})) div = 600;
    else if (in({48, 51, 53, 79, 83, 109})) div = 1200;
    else if (in({52, 54, 108})) div = alt == 2 ? 600 : 1200;
  }
  if (!div && !fix) return false;
  if (divisor) *divisor = div;
  if (fixed) *fixed = fix;
  return true;
}

}  // namespace dizcolor
