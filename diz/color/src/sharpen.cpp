#include "dizcolor/sharpen.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace dizcolor {

uint32_t Sharpener::LineSize(uint32_t layout, uint32_t width) {
  if (layout == 1 || layout == 2) return width * 3;
  if (layout >= 3 && layout <= 7) return width * 4;
  return 0;
}

uint64_t Sharpener::LineBytes(uint32_t layout, uint32_t width, uint32_t pixels) {
  if (layout == 1 || layout == 2) return 3ull * pixels;
  if (layout >= 3 && layout <= 5) return 4ull * pixels;
  if (layout == 6 || layout == 7) return 3ull * width + pixels;
  return 0;
}

bool Sharpener::Begin(uint32_t layout, uint32_t width, uint32_t strength) {
  End();
  const uint32_t lineSize = LineSize(layout, width);
  if (lineSize == 0 || width > 0x3FFFFFFFu) return false;
  // Zeroed, so that bytes past a narrow line's own are never uninitialised.
  m_pbLines.reset(new (std::nothrow) unsigned char[static_cast<size_t>(lineSize) * 10]());
  m_b4RowLength = width / 2 + 1;
  m_pdLuminance.reset(new (std::nothrow) double[static_cast<size_t>(m_b4RowLength) * 5]);
  m_pdDetail.reset(new (std::nothrow) double[m_b4RowLength]);
  if (!m_pbLines || !m_pdLuminance || !m_pdDetail) {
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
  m_b4Taps = 0;
  for (uint32_t a = 0; a < 5; ++a)
    for (uint32_t b = 0; b < 5; ++b)
      if (m_adKernel[a * 5 + b] != 0.0) m_aTaps[m_b4Taps++] = Tap{a, b, m_adKernel[a * 5 + b]};
  // Every strength above 0 gives 21 taps: the ring, the neighbours, the centre.
  m_bStandardKernel = m_b4Taps == 21 && m_aTaps[6].row == 1 && m_aTaps[6].column == 2 && m_aTaps[10].value == 1.0;
  switch (layout) {
    case 1: m_b4Step = 3, m_b4ROffset = 0, m_b4GOffset = 1, m_b4BOffset = 2; break;
    case 2: m_b4Step = 3, m_b4ROffset = 2, m_b4GOffset = 1, m_b4BOffset = 0; break;
    case 3: m_b4Step = 4, m_b4ROffset = 1, m_b4GOffset = 2, m_b4BOffset = 3; break;
    case 4:
    case 5: m_b4Step = 4, m_b4ROffset = 0, m_b4GOffset = 1, m_b4BOffset = 2; break;
    default: m_b4Step = 1, m_b4ROffset = 0, m_b4GOffset = width, m_b4BOffset = 2 * width; break;
  }
  m_bActive = true;
  return true;
}

void Sharpener::End() {
  m_pbLines.reset();
  m_pdLuminance.reset();
  m_pdDetail.reset();
  for (Slot& slot : m_aSlots) slot = Slot{};
  m_bActive = false;
  m_b4LineCount = 0;
}

int Sharpener::SendSlot(uint32_t index, SharpenSink& sink) {
  Slot& slot = m_aSlots[index % 10];
  return sink.SendLine(slot.fields, slot.data);
}

int Sharpener::TakeLine(const RasterFields& fields, const unsigned char* data, SharpenSink& sink) {
  return TakeLine(fields, data, m_b4LineSize, sink);
}

int Sharpener::TakeLine(const RasterFields& fields, const unsigned char* data, uint32_t bytes, SharpenSink& sink) {
  const uint32_t n = m_b4LineCount;
  Slot& slot = m_aSlots[n % 10];
  if (bytes > m_b4LineSize) bytes = m_b4LineSize;
  std::memcpy(slot.data, data, bytes);
  // A narrower line leaves nothing of an earlier line behind it.
  std::memset(slot.data + bytes, 0, m_b4LineSize - bytes);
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
  // Samples of the even pixels: white before the span, the luminance in it.
  const uint32_t first = startEven < end ? startEven / 2 : (w + 1) / 2, stop = startEven < end ? (end + 1) / 2 : first;
  for (uint32_t i = 0; i < first; ++i) row[i] = 255.0;
  Luminance(slot.data, row, first, stop);
  for (uint32_t i = stop; i < (w + 1) / 2; ++i) row[i] = 255.0;
  // From the span's end on the samples are white; an odd end also whitens
  // the last sample inside the span.
  for (uint32_t p = end; p <= w; p += 2) row[p / 2] = 255.0;
}

namespace {

#if !defined(__SSE2__)
// The colour transform of one pixel with the detail d, as the formulas read.
// Truncation toward zero. The transforms are not exact in binary floating
// point (a grey of 64 comes back as 63.99999999999999); values within a hair
// below an integer are taken as that integer so that flat areas stay as they
// are. Pure black and pure white components never change.
inline unsigned char Keep(double v, unsigned char old) {
  v += 1e-7;
  const int n = v <= -1.0 ? -1 : (v >= 256.0 ? 256 : static_cast<int>(v));
  if (n < 0 || old == 0) return 0;
  if (n > 255 || old == 255) return 255;
  return static_cast<unsigned char>(n);
}

inline void SharpenOne(unsigned char* r, unsigned char* g, unsigned char* b, double d) {
  const double R = *r, G = *g, B = *b;
  const double y = 0.299 * R + 0.587 * G + 0.114 * B + d;
  const double cr = 0.5 * R - 0.4187 * G - 0.0813 * B;
  const double cb = -0.1687 * R - 0.3313 * G + 0.5 * B;
  const double nr = y + 1.402 * cr;
  const double ng = y - 0.34414 * cb - 0.71414 * cr;
  const double nb = y + 1.772 * cb;
  *r = Keep(nr, *r);
  *g = Keep(ng, *g);
  *b = Keep(nb, *b);
}

#else
// Keep for two values at once. Clamping to -1..255 before truncating gives
// the n of Keep (-1 exactly when it is negative, above 255 only where the
// old component decides anyway); then the same three cases in its order.
inline __m128i Keep2(__m128d v, __m128i old) {
  v = _mm_add_pd(v, _mm_set1_pd(1e-7));
  v = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-1.0)), _mm_set1_pd(255.0));
  const __m128i n = _mm_cvttpd_epi32(v);
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_cmpeq_epi32(old, _mm_set1_epi32(255));
  const __m128i kept = _mm_or_si128(_mm_and_si128(full, _mm_set1_epi32(255)), _mm_andnot_si128(full, n));
  return _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi32(old, zero), _mm_cmplt_epi32(n, zero)), kept);
}
#endif

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
#define DIZCOLOR_AVX2 1
namespace {
// The same arithmetic, four lanes wide, for processors that have AVX2 (asked
// once at run time; the build itself assumes no more than x86-64). No fused
// multiply-add: every product is rounded before it is added, as above.
__attribute__((target("avx2"))) inline __m256d Tap4(const double* row, size_t at, __m256d value) {
  return _mm256_mul_pd(value, _mm256_loadu_pd(row + at));
}

__attribute__((target("avx2"))) void DetailAvx2(const Sharpener::Tap* taps, uint32_t count, bool standard,
                                                const double* const* rows, double* detail, uint32_t* j, uint32_t to) {
  if (standard) {
    // The kernel of every strength above 0 (taps: the outer ring, the four
    // direct neighbours and the centre), summed in the same order with the
    // two values in registers; the centre's product is the sample itself.
    const __m256d outer = _mm256_set1_pd(taps[0].value), inner = _mm256_set1_pd(taps[6].value);
    const double *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4];
    for (; *j + 4 <= to; *j += 4) {
      const size_t c = *j - 2;
      __m256d d = Tap4(r0, c, outer);
      for (size_t k = 1; k < 5; ++k) d = _mm256_add_pd(d, Tap4(r0, c + k, outer));
      d = _mm256_add_pd(d, Tap4(r1, c, outer));
      d = _mm256_add_pd(d, Tap4(r1, c + 2, inner));
      d = _mm256_add_pd(d, Tap4(r1, c + 4, outer));
      d = _mm256_add_pd(d, Tap4(r2, c, outer));
      d = _mm256_add_pd(d, Tap4(r2, c + 1, inner));
      d = _mm256_add_pd(d, _mm256_loadu_pd(r2 + c + 2));
      d = _mm256_add_pd(d, Tap4(r2, c + 3, inner));
      d = _mm256_add_pd(d, Tap4(r2, c + 4, outer));
      d = _mm256_add_pd(d, Tap4(r3, c, outer));
      d = _mm256_add_pd(d, Tap4(r3, c + 2, inner));
      d = _mm256_add_pd(d, Tap4(r3, c + 4, outer));
      for (size_t k = 0; k < 5; ++k) d = _mm256_add_pd(d, Tap4(r4, c + k, outer));
      _mm256_storeu_pd(detail + *j, _mm256_sub_pd(d, _mm256_loadu_pd(r2 + c + 2)));
    }
    return;
  }
  for (; *j + 4 <= to; *j += 4) {
    __m256d d = _mm256_setzero_pd();
    for (uint32_t t = 0; t < count; ++t)
      d = _mm256_add_pd(d, _mm256_mul_pd(_mm256_set1_pd(taps[t].value),
                                         _mm256_loadu_pd(rows[taps[t].row] + *j - 2 + taps[t].column)));
    _mm256_storeu_pd(detail + *j, _mm256_sub_pd(d, _mm256_loadu_pd(rows[2] + *j)));
  }
}

__attribute__((target("avx2"))) inline __m128i Keep4(__m256d v, __m128i old) {
  v = _mm256_add_pd(v, _mm256_set1_pd(1e-7));
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-1.0)), _mm256_set1_pd(255.0));
  const __m128i n = _mm256_cvttpd_epi32(v);
  const __m128i zero = _mm_setzero_si128();
  const __m128i kept = _mm_blendv_epi8(n, _mm_set1_epi32(255), _mm_cmpeq_epi32(old, _mm_set1_epi32(255)));
  return _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi32(old, zero), _mm_cmplt_epi32(n, zero)), kept);
}

// The new components of four pixels sharing the detail d (two half-columns):
// bytes 0..3 red, 4..7 green, 8..11 blue.
__attribute__((target("avx2"))) inline __m128i SharpenFour(__m128i oldR, __m128i oldG, __m128i oldB, __m256d d) {
  const __m256d R = _mm256_cvtepi32_pd(oldR), G = _mm256_cvtepi32_pd(oldG), B = _mm256_cvtepi32_pd(oldB);
  const __m256d y = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.299), R),
                                                              _mm256_mul_pd(_mm256_set1_pd(0.587), G)),
                                                _mm256_mul_pd(_mm256_set1_pd(0.114), B)),
                                  d);
  const __m256d cr = _mm256_sub_pd(
      _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), R), _mm256_mul_pd(_mm256_set1_pd(0.4187), G)),
      _mm256_mul_pd(_mm256_set1_pd(0.0813), B));
  const __m256d cb = _mm256_add_pd(
      _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(-0.1687), R), _mm256_mul_pd(_mm256_set1_pd(0.3313), G)),
      _mm256_mul_pd(_mm256_set1_pd(0.5), B));
  const __m256d nr = _mm256_add_pd(y, _mm256_mul_pd(_mm256_set1_pd(1.402), cr));
  const __m256d ng = _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(_mm256_set1_pd(0.34414), cb)),
                                   _mm256_mul_pd(_mm256_set1_pd(0.71414), cr));
  const __m256d nb = _mm256_add_pd(y, _mm256_mul_pd(_mm256_set1_pd(1.772), cb));
  const __m128i rg = _mm_packs_epi32(Keep4(nr, oldR), Keep4(ng, oldG));
  return _mm_packus_epi16(rg, _mm_packs_epi32(Keep4(nb, oldB), _mm_setzero_si128()));
}

// The detail of half-columns j and j + 1, each for its two pixels.
__attribute__((target("avx2"))) inline __m256d DetailPairs(const double* detail, uint32_t j) {
  return _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(detail + j)), _MM_SHUFFLE(1, 1, 0, 0));
}

// Pixels 2j .. 2j + 3 of one line per round (two half-columns) of a layout
// whose pixels are 3 or 4 bytes side by side: the four pixels are one
// 16-byte load, taken apart and put back together by byte shuffles (the
// filtered pixels end at least 16 bytes before the line does). Answers the
// first j it left.
__attribute__((target("avx2"))) uint32_t SharpenPackedAvx2(unsigned char* data, uint32_t j, uint32_t to, size_t step,
                                                           size_t ro, size_t go, size_t bo, const double* detail) {
  alignas(16) signed char take[3][16], put[16], mask[16];
  const size_t offsets[3] = {ro, go, bo};
  std::memset(take, -1, sizeof take);
  std::memset(put, -1, sizeof put);
  std::memset(mask, 0, sizeof mask);
  for (unsigned c = 0; c < 3; ++c)
    for (unsigned i = 0; i < 4; ++i) {
      const size_t at = i * step + offsets[c];
      take[c][4 * i] = static_cast<signed char>(at);
      put[at] = static_cast<signed char>(4 * c + i);
      mask[at] = -1;
    }
  const __m128i takeR = _mm_load_si128(reinterpret_cast<const __m128i*>(take[0]));
  const __m128i takeG = _mm_load_si128(reinterpret_cast<const __m128i*>(take[1]));
  const __m128i takeB = _mm_load_si128(reinterpret_cast<const __m128i*>(take[2]));
  const __m128i putBack = _mm_load_si128(reinterpret_cast<const __m128i*>(put));
  const __m128i changed = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
  for (; j + 2 <= to; j += 2) {
    __m128i* p = reinterpret_cast<__m128i*>(data + static_cast<size_t>(2 * j) * step);
    const __m128i pixels = _mm_loadu_si128(p);
    const __m128i bytes = SharpenFour(_mm_shuffle_epi8(pixels, takeR), _mm_shuffle_epi8(pixels, takeG),
                                      _mm_shuffle_epi8(pixels, takeB), DetailPairs(detail, j));
    const __m128i merged = _mm_blendv_epi8(pixels, _mm_shuffle_epi8(bytes, putBack), changed);
    if (step == 4) {
      _mm_storeu_si128(p, merged);
    } else {
      // Only the twelve bytes of the four pixels: a store reaching into the
      // next round's load would stall it.
      _mm_storel_epi64(p, merged);
      const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(merged, 8));
      std::memcpy(reinterpret_cast<unsigned char*>(p) + 8, &tail, 4);
    }
  }
  return j;
}

// The same for the planar layouts: four bytes of each plane.
__attribute__((target("avx2"))) uint32_t SharpenPlanarAvx2(unsigned char* data, uint32_t j, uint32_t to, size_t go,
                                                           size_t bo, const double* detail) {
  auto load = [](const unsigned char* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return _mm_cvtsi32_si128(v);
  };
  const __m128i zero = _mm_setzero_si128();
  for (; j + 2 <= to; j += 2) {
    unsigned char* p = data + 2 * static_cast<size_t>(j);
    auto widen = [&zero](__m128i v) { return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero); };
    const __m128i bytes = SharpenFour(widen(load(p)), widen(load(p + go)), widen(load(p + bo)), DetailPairs(detail, j));
    const int32_t r = _mm_cvtsi128_si32(bytes), g = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)),
                  b = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    std::memcpy(p, &r, 4);
    std::memcpy(p + go, &g, 4);
    std::memcpy(p + bo, &b, 4);
  }
  return j;
}

// Samples from..to - 1 of a luminance row (pixel 2i each), four at a time.
__attribute__((target("avx2"))) uint32_t LuminanceAvx2(const unsigned char* data, double* row, uint32_t i, uint32_t to,
                                                       size_t step2, size_t ro, size_t go, size_t bo) {
  for (; i + 4 <= to; i += 4) {
    const unsigned char* p = data + i * step2;
    const __m256d R = _mm256_cvtepi32_pd(_mm_setr_epi32(p[ro], p[ro + step2], p[ro + 2 * step2], p[ro + 3 * step2]));
    const __m256d G = _mm256_cvtepi32_pd(_mm_setr_epi32(p[go], p[go + step2], p[go + 2 * step2], p[go + 3 * step2]));
    const __m256d B = _mm256_cvtepi32_pd(_mm_setr_epi32(p[bo], p[bo + step2], p[bo + 2 * step2], p[bo + 3 * step2]));
    _mm256_storeu_pd(row + i, _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.299), R),
                                                          _mm256_mul_pd(_mm256_set1_pd(0.587), G)),
                                            _mm256_mul_pd(_mm256_set1_pd(0.114), B)));
  }
  return i;
}

bool g_bAvx2Allowed = true;

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && g_bAvx2Allowed;
}
}  // namespace
#endif

void Sharpener::AllowWideVectors(bool allowed) {
#if defined(DIZCOLOR_AVX2)
  g_bAvx2Allowed = allowed;
#else
  (void)allowed;
#endif
}

void Sharpener::SharpenPixels(unsigned char* data, uint32_t from, uint32_t to) const {
  // Locals: the byte stores below could otherwise alias every member.
  const size_t step = m_b4Step, ro = m_b4ROffset, go = m_b4GOffset, bo = m_b4BOffset;
  const double* const detail = m_pdDetail.get();
  uint32_t j = from;
#if defined(DIZCOLOR_AVX2)
  if (HaveAvx2())
    j = step == 1 ? SharpenPlanarAvx2(data, j, to, go, bo, detail)
                  : SharpenPackedAvx2(data, j, to, step, ro, go, bo, detail);
#endif
  for (; j < to; ++j) {
    unsigned char* p0 = data + static_cast<size_t>(2 * j) * step;
    unsigned char* p1 = p0 + step;
    const double d = detail[j];
#if defined(__SSE2__)
    // Pixels 2j and 2j + 1 in the two lanes; every lane runs the formulas
    // in the same order as one pixel alone.
    const __m128i oldR = _mm_setr_epi32(p0[ro], p1[ro], 0, 0);
    const __m128i oldG = _mm_setr_epi32(p0[go], p1[go], 0, 0);
    const __m128i oldB = _mm_setr_epi32(p0[bo], p1[bo], 0, 0);
    const __m128d R = _mm_cvtepi32_pd(oldR), G = _mm_cvtepi32_pd(oldG), B = _mm_cvtepi32_pd(oldB);
    auto k = [](double c) { return _mm_set1_pd(c); };
    const __m128d y = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(k(0.299), R), _mm_mul_pd(k(0.587), G)), _mm_mul_pd(k(0.114), B)), k(d));
    const __m128d cr = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(k(0.5), R), _mm_mul_pd(k(0.4187), G)), _mm_mul_pd(k(0.0813), B));
    const __m128d cb = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(k(-0.1687), R), _mm_mul_pd(k(0.3313), G)), _mm_mul_pd(k(0.5), B));
    const __m128d nr = _mm_add_pd(y, _mm_mul_pd(k(1.402), cr));
    const __m128d ng = _mm_sub_pd(_mm_sub_pd(y, _mm_mul_pd(k(0.34414), cb)), _mm_mul_pd(k(0.71414), cr));
    const __m128d nb = _mm_add_pd(y, _mm_mul_pd(k(1.772), cb));
    const __m128i r = Keep2(nr, oldR), g = Keep2(ng, oldG), b = Keep2(nb, oldB);
    p0[ro] = static_cast<unsigned char>(_mm_cvtsi128_si32(r));
    p1[ro] = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm_srli_si128(r, 4)));
    p0[go] = static_cast<unsigned char>(_mm_cvtsi128_si32(g));
    p1[go] = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm_srli_si128(g, 4)));
    p0[bo] = static_cast<unsigned char>(_mm_cvtsi128_si32(b));
    p1[bo] = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm_srli_si128(b, 4)));
#else
    SharpenOne(p0 + ro, p0 + go, p0 + bo, d);
    SharpenOne(p1 + ro, p1 + go, p1 + bo, d);
#endif
  }
}

void Sharpener::Luminance(const unsigned char* data, double* row, uint32_t from, uint32_t to) const {
  const size_t step2 = 2 * static_cast<size_t>(m_b4Step), ro = m_b4ROffset, go = m_b4GOffset, bo = m_b4BOffset;
  uint32_t i = from;
#if defined(DIZCOLOR_AVX2)
  if (HaveAvx2()) i = LuminanceAvx2(data, row, i, to, step2, ro, go, bo);
#endif
  for (; i < to; ++i) {
    const unsigned char* px = data + i * step2;
    row[i] = 0.299 * px[ro] + 0.587 * px[go] + 0.114 * px[bo];
  }
}

void Sharpener::FilterStep(uint32_t n) {
  if (n == 8)
    for (uint32_t k = 0; k <= 8; k += 2) FillLuminanceRow(k);
  else
    FillLuminanceRow(n);
  const Slot& first = m_aSlots[(n - 4) % 10];
  const int64_t start = (first.fields.xStartOffset + 1) / 2;
  const int64_t stop =
      static_cast<int64_t>((first.fields.xEndOffset < m_b4Width ? first.fields.xEndOffset : m_b4Width) / 2) - 2;
  if (start + 2 >= stop) return;
  const uint32_t from = static_cast<uint32_t>(start + 2), to = static_cast<uint32_t>(stop);
  const double* rows[5];
  for (uint32_t a = 0; a < 5; ++a)
    rows[a] = m_pdLuminance.get() + static_cast<size_t>((n / 2 - 4 + a) % 5) * m_b4RowLength;

  // The detail of each half-column: the kernel over the 5 x 5 block of
  // luminance, in the kernel's order, minus the centre sample. Columns are
  // independent, so two are summed side by side.
  double* detail = m_pdDetail.get();
  uint32_t j = from;
#if defined(DIZCOLOR_AVX2)
  if (HaveAvx2()) DetailAvx2(m_aTaps, m_b4Taps, m_bStandardKernel, rows, detail, &j, to);
#endif
#if defined(__SSE2__)
  for (; j + 2 <= to; j += 2) {
    __m128d d = _mm_setzero_pd();
    for (uint32_t t = 0; t < m_b4Taps; ++t) {
      const Tap& tap = m_aTaps[t];
      d = _mm_add_pd(d, _mm_mul_pd(_mm_set1_pd(tap.value), _mm_loadu_pd(rows[tap.row] + j - 2 + tap.column)));
    }
    _mm_storeu_pd(detail + j, _mm_sub_pd(d, _mm_loadu_pd(rows[2] + j)));
  }
#endif
  for (; j < to; ++j) {
    double d = 0.0;
    for (uint32_t t = 0; t < m_b4Taps; ++t) d += m_aTaps[t].value * rows[m_aTaps[t].row][j - 2 + m_aTaps[t].column];
    detail[j] = d - rows[2][j];
  }
  SharpenPixels(m_aSlots[(n - 4) % 10].data, from, to);
  SharpenPixels(m_aSlots[(n - 3) % 10].data, from, to);
}

}  // namespace dizcolor
