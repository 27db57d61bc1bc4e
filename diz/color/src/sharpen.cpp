#include "dizcolor/sharpen.h"

#include <cstring>
#include <new>

namespace dizcolor {

uint32_t Sharpener::LineSize(uint32_t layout, uint32_t width) {
  if (layout == 1 || layout == 2) return width * 3;
  if (layout >= 3 && layout <= 7) return width * 4;
  return 0;
}

bool Sharpener::Begin(uint32_t layout, uint32_t width, uint32_t strength) {
  End();
  const uint32_t lineSize = LineSize(layout, width);
  if (lineSize == 0 || width > 0x3FFFFFFFu) return false;
  m_pbLines.reset(new (std::nothrow) unsigned char[static_cast<size_t>(lineSize) * 10]);
  m_b4RowLength = width / 2 + 1;
  m_pdLuminance.reset(new (std::nothrow) double[static_cast<size_t>(m_b4RowLength) * 5]);
  if (!m_pbLines || !m_pdLuminance) {
    End();
    return false;
  }
  for (uint32_t i = 0; i < 10; ++i) m_aSlots[i] = Slot{RasterFields{}, m_pbLines.get() + static_cast<size_t>(i) * lineSize};
  m_b4Layout = layout;
  m_b4Width = width;
  m_b4LineSize = lineSize;
  m_b4LineCount = 0;
  m_b4LastLine = 0;
  const double s = static_cast<double>(strength);
  for (int i = 0; i < 25; ++i) m_adKernel[i] = -s / 100.0;
  for (int row = 1; row <= 3; ++row)
    for (int col = 1; col <= 3; ++col) m_adKernel[row * 5 + col] = 0.0;
  m_adKernel[1 * 5 + 2] = m_adKernel[3 * 5 + 2] = m_adKernel[2 * 5 + 1] = m_adKernel[2 * 5 + 3] = s / 25.0;
  m_adKernel[12] = 1.0;
  m_bActive = true;
  return true;
}

void Sharpener::End() {
  m_pbLines.reset();
  m_pdLuminance.reset();
  for (Slot& slot : m_aSlots) slot = Slot{};
  m_bActive = false;
  m_b4LineCount = 0;
}

void Sharpener::ComponentOffsets(uint32_t p, uint32_t* r, uint32_t* g, uint32_t* b) const {
  switch (m_b4Layout) {
    case 1: *r = 3 * p, *g = 3 * p + 1, *b = 3 * p + 2; break;
    case 2: *r = 3 * p + 2, *g = 3 * p + 1, *b = 3 * p; break;
    case 3: *r = 4 * p + 1, *g = 4 * p + 2, *b = 4 * p + 3; break;
    case 4:
    case 5: *r = 4 * p, *g = 4 * p + 1, *b = 4 * p + 2; break;
    default: *r = p, *g = m_b4Width + p, *b = 2 * m_b4Width + p; break;
  }
}

int Sharpener::SendSlot(uint32_t index, SharpenSink& sink) {
  Slot& slot = m_aSlots[index % 10];
  return sink.SendLine(slot.fields, slot.data);
}

int Sharpener::TakeLine(const RasterFields& fields, const unsigned char* data, SharpenSink& sink) {
  const uint32_t n = m_b4LineCount;
  Slot& slot = m_aSlots[n % 10];
  std::memcpy(slot.data, data, m_b4LineSize);
  slot.fields = fields;
  if (n < 4) {
    m_b4LastLine = fields.yStart;
    ++m_b4LineCount;
    return 1;
  }
  if (fields.yStart != m_b4LastLine + 1) {
    // A gap (the host skipped blank lines): what is held goes out as it is
    // and the delay starts again.
    int result = 1;
    for (uint32_t k = n - 4; k <= n; ++k) {
      result = SendSlot(k, sink);
      if (!result) return 0;
    }
    m_b4LineCount = 0;
    return result;
  }
  if (n >= 8 && n % 2 == 0) FilterStep(n);
  const int result = SendSlot(n - 4, sink);
  if (result) {
    ++m_b4LineCount;
    ++m_b4LastLine;
  }
  return result;
}

int Sharpener::Flush(SharpenSink& sink) {
  const uint32_t n = m_b4LineCount;
  const uint32_t first = n < 4 ? 0 : n - 4;
  for (uint32_t k = first; k < n; ++k)
    if (!SendSlot(k, sink)) return 0;
  return 1;
}

void Sharpener::FillLuminanceRow(uint32_t line) {
  const Slot& slot = m_aSlots[line % 10];
  double* row = m_pdLuminance.get() + static_cast<size_t>((line / 2) % 5) * m_b4RowLength;
  const uint32_t w = m_b4Width;
  const uint32_t startEven = slot.fields.xStartOffset + (slot.fields.xStartOffset & 1u);
  const uint32_t end = slot.fields.xEndOffset < w ? slot.fields.xEndOffset : w;
  for (uint32_t p = 0; p < w; p += 2) {
    double y = 255.0;
    if (p >= startEven && p < end) {
      uint32_t r, g, b;
      ComponentOffsets(p, &r, &g, &b);
      y = 0.299 * slot.data[r] + 0.587 * slot.data[g] + 0.114 * slot.data[b];
    }
    row[p / 2] = y;
  }
  // From the span's end on the samples are white; an odd end also whitens
  // the last sample inside the span.
  for (uint32_t p = end; p <= w; p += 2) row[p / 2] = 255.0;
}

namespace {
inline unsigned char Keep(double v, unsigned char old) {
  // Truncation toward zero. The colour transforms are not exact in binary
  // floating point (a grey of 64 comes back as 63.99999999999999); values
  // within a hair below an integer are taken as that integer so that flat
  // areas stay as they are. The ends are taken before converting so that a
  // large strength cannot overflow the conversion.
  v += 1e-7;
  const int n = v <= -1.0 ? -1 : (v >= 256.0 ? 256 : static_cast<int>(v));
  if (n < 0 || old == 0) return 0;
  if (n > 255 || old == 255) return 255;
  return static_cast<unsigned char>(n);
}
}  // namespace

void Sharpener::FilterStep(uint32_t n) {
  if (n == 8)
    for (uint32_t k = 0; k <= 8; k += 2) FillLuminanceRow(k);
  else
    FillLuminanceRow(n);
  const Slot& first = m_aSlots[(n - 4) % 10];
  const int64_t start = (first.fields.xStartOffset + 1) / 2;
  int64_t stop = static_cast<int64_t>((first.fields.xEndOffset < m_b4Width ? first.fields.xEndOffset : m_b4Width) / 2) - 2;
  const double* rows[5];
  for (uint32_t a = 0; a < 5; ++a)
    rows[a] = m_pdLuminance.get() + static_cast<size_t>((n / 2 - 4 + a) % 5) * m_b4RowLength;
  for (int64_t j = start + 2; j < stop; ++j) {
    double d = 0.0;
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) d += m_adKernel[a * 5 + b] * rows[a][j - 2 + b];
    d -= rows[2][j];
    for (uint32_t k = n - 4; k <= n - 3; ++k) {
      unsigned char* data = m_aSlots[k % 10].data;
      for (uint32_t p = static_cast<uint32_t>(2 * j); p <= static_cast<uint32_t>(2 * j + 1); ++p) {
        uint32_t ro, go, bo;
        ComponentOffsets(p, &ro, &go, &bo);
        const double r = data[ro], g = data[go], b = data[bo];
        const double y = 0.299 * r + 0.587 * g + 0.114 * b + d;
        const double cr = 0.5 * r - 0.4187 * g - 0.0813 * b;
        const double cb = -0.1687 * r - 0.3313 * g + 0.5 * b;
        const double nr = y + 1.402 * cr;
        const double ng = y - 0.34414 * cb - 0.71414 * cr;
        const double nb = y + 1.772 * cb;
        data[ro] = Keep(nr, data[ro]);
        data[go] = Keep(ng, data[go]);
        data[bo] = Keep(nb, data[bo]);
      }
    }
  }
}

}  // namespace dizcolor
