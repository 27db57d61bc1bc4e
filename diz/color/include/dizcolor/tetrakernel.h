// Three-dimensional colour conversion of one line: tetrahedral interpolation
// in a 17 x 17 x 17 bin, written so that it runs several times faster than a
// per-pixel reading of the formula and gives the same bytes:
// - the bin is read once into a node-major table (the plane values of each
//   node side by side), so the four nodes of a pixel are four small loads;
// - the tetrahedron comes from three comparisons of the fractions, without
//   branches; on equal fractions the weight between the tied axes is 0, so
//   any order sums the same;
// - the weighted sum runs in 16-bit lanes for all planes at once (SSE2,
//   which every x86-64 processor has), exactly as the integer formula;
// - a run of equal pixels is converted once and filled.
// Tetrahedral() is the formula itself, one pixel at a time: the reference
// that the kernel is proved equal to and the fallback when no table can be
// had. The header stands alone so that a test can compile it without the
// rest of the colour code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dizcolor/colortypes.h"

#if defined(__SSE2__) && defined(__x86_64__)
#define DIZCOLOR_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__)
// A second kernel for processors with AVX2, chosen at run time; the build
// itself assumes no more than x86-64.
#define DIZCOLOR_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace dizcolor {

// Cell (0..15) and fraction (0..256) of an inverted component v: the node
// below and the weight of the node above, in 1/256.
struct CellFraction {
  uint16_t cell[256];
  uint16_t fraction[256];
  constexpr CellFraction() : cell(), fraction() {
    for (unsigned v = 0; v < 256; ++v) {
      cell[v] = static_cast<uint16_t>(v >> 4);
      fraction[v] = static_cast<uint16_t>(v * 4096 / 255 - 256 * (v >> 4));
    }
  }
};
inline constexpr CellFraction kCellFraction{};

// The interpolation formula for one pixel and a plane-major bin: the bytes of
// each plane at the four nodes of the tetrahedron that holds the point.
template <unsigned N>
inline void Tetrahedral(const unsigned char* bin, unsigned r, unsigned g, unsigned b, unsigned char* out) {
  const unsigned c = 255 - r, m = 255 - g, y = 255 - b;
  const unsigned fc = kCellFraction.fraction[c], fm = kCellFraction.fraction[m], fy = kCellFraction.fraction[y];
  const unsigned base = kCellFraction.cell[c] * 289u + kCellFraction.cell[m] * 17u + kCellFraction.cell[y];
  unsigned o1, o2, f1, f2, f3;
  if (fc >= fm) {
    if (fm >= fy) {  // c >= m >= y
      o1 = 289, o2 = 306, f1 = fc, f2 = fm, f3 = fy;
    } else if (fc >= fy) {  // c >= y > m
      o1 = 289, o2 = 290, f1 = fc, f2 = fy, f3 = fm;
    } else {  // y > c >= m
      o1 = 1, o2 = 290, f1 = fy, f2 = fc, f3 = fm;
    }
  } else {
    if (fc >= fy) {  // m > c >= y
      o1 = 17, o2 = 306, f1 = fm, f2 = fc, f3 = fy;
    } else if (fm >= fy) {  // m >= y > c
      o1 = 17, o2 = 18, f1 = fm, f2 = fy, f3 = fc;
    } else {  // y > m > c
      o1 = 1, o2 = 18, f1 = fy, f2 = fm, f3 = fc;
    }
  }
  const unsigned w0 = 256 - f1, w1 = f1 - f2, w2 = f2 - f3, w3 = f3;
  for (unsigned p = 0; p < N; ++p) {
    const unsigned char* plane = bin + p * kCubeBytes + base;
    out[p] = static_cast<unsigned char>((plane[0] * w0 + plane[o1] * w1 + plane[o2] * w2 + plane[307] * w3) >> 8);
  }
}

// Pixel layouts of the input readers.
enum class PixelLayout { kRGB, kRGBM, kGray };

template <PixelLayout L>
struct PixelTraits;
template <>
struct PixelTraits<PixelLayout::kRGB> {
  static constexpr unsigned kBytes = 3;
  static uint32_t Key(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16; }
};
template <>
struct PixelTraits<PixelLayout::kRGBM> {
  static constexpr unsigned kBytes = 4;
  static uint32_t Key(const uint8_t* p) {
    uint32_t k;
    std::memcpy(&k, p, 4);
    return k;
  }
};
template <>
struct PixelTraits<PixelLayout::kGray> {
  static constexpr unsigned kBytes = 1;
  static uint32_t Key(const uint8_t* p) { return p[0]; }
};

// Bytes per node in a node-major table: the planes padded to 1, 4, 8 or 16.
template <unsigned N>
struct NodeStride {
  static constexpr unsigned value = N == 1 ? 1 : N <= 4 ? 4 : N <= 8 ? 8 : 16;
};

// Bytes of the node-major table of an N-plane bin.
template <unsigned N>
constexpr size_t NodeTableBytes() {
  return static_cast<size_t>(kCubeBytes) * NodeStride<N>::value;
}

// Writes the node-major table of a plane-major bin (padding bytes are 0).
template <unsigned N>
void BuildNodeTable(const uint8_t* bin, uint8_t* table) {
  constexpr unsigned S = NodeStride<N>::value;
  std::memset(table, 0, NodeTableBytes<N>());
  for (unsigned p = 0; p < N; ++p)
    for (unsigned node = 0; node < kCubeBytes; ++node) table[node * S + p] = bin[p * kCubeBytes + node];
}

namespace tetra {

// Per input value v (not inverted), for each axis: the node offset of the
// cell of 255 - v in the low half and its fraction in the high half. The
// three entries of a pixel add up to the base node and the fraction sum
// without carries (at most 4607 and 768).
struct AxisTables {
  uint32_t c[256], m[256], y[256];
  constexpr AxisTables() : c(), m(), y() {
    for (unsigned v = 0; v < 256; ++v) {
      const unsigned inv = 255 - v;
      const uint32_t f = static_cast<uint32_t>(kCellFraction.fraction[inv]) << 16;
      c[v] = kCellFraction.cell[inv] * 289u | f;
      m[v] = kCellFraction.cell[inv] * 17u | f;
      y[v] = kCellFraction.cell[inv] | f;
    }
  }
};
inline constexpr AxisTables kAxis{};

// Offsets of the second and third node by the order of the fractions: bit 0
// fc >= fm, bit 1 fm >= fy, bit 2 fc >= fy (codes 3 and 4 cannot occur).
struct Offsets {
  uint16_t o1, o2;
};
inline constexpr Offsets kOrder[8] = {{1, 18},    {1, 290},   {17, 18},   {289, 306},
                                      {1, 18},    {289, 290}, {17, 306},  {289, 306}};

// Node index, the offsets of the second and third node and the four weights
// of one pixel, the weights paired as w0 | w1 << 16 and w2 | w3 << 16.
struct Point {
  unsigned base, o1, o2;
  uint32_t wa, wb;
};
inline Point Locate(unsigned r, unsigned g, unsigned b) {
  const uint32_t ec = kAxis.c[r], em = kAxis.m[g], ey = kAxis.y[b];
  const uint32_t sum = ec + em + ey;
  const unsigned fc = ec >> 16, fm = em >> 16, fy = ey >> 16;
  const unsigned code = (fc >= fm ? 1u : 0u) | (fm >= fy ? 2u : 0u) | (fc >= fy ? 4u : 0u);
  const unsigned hi = fc > fm ? fc : fm, lo = fc < fm ? fc : fm;
  const unsigned f1 = hi > fy ? hi : fy, f3 = lo < fy ? lo : fy;
  const unsigned f2 = (sum >> 16) - f1 - f3;
  const Offsets o = kOrder[code];
  return Point{sum & 0xFFFFu, o.o1, o.o2, (256 - f1) | (f1 - f2) << 16, (f2 - f3) | f3 << 16};
}

// The interpolated bytes of one pixel from a node-major table, in the low
// bytes of lo (planes 0..7) and hi (planes 8..15).
template <unsigned N>
inline void InterpolateAt(const uint8_t* n0, size_t o1, size_t o2, uint32_t wa32, uint32_t wb32, uint64_t* lo,
                          uint64_t* hi);

template <unsigned N>
inline void Interpolate(const uint8_t* table, const Point& pt, uint64_t* lo, uint64_t* hi) {
  constexpr unsigned S = NodeStride<N>::value;
  InterpolateAt<N>(table + pt.base * S, pt.o1 * S, pt.o2 * S, pt.wa, pt.wb, lo, hi);
}

// The same from the first node's address and the byte offsets of the second
// and third.
template <unsigned N>
inline void InterpolateAt(const uint8_t* n0, size_t o1, size_t o2, uint32_t wa32, uint32_t wb32, uint64_t* lo,
                          uint64_t* hi) {
  constexpr unsigned S = NodeStride<N>::value;
  const uint8_t* n1 = n0 + o1;
  const uint8_t* n2 = n0 + o2;
  const uint8_t* n3 = n0 + 307 * S;
  const unsigned w0 = wa32 & 0xFFFFu, w1 = wa32 >> 16, w2 = wb32 & 0xFFFFu, w3 = wb32 >> 16;
  if (S == 1) {
    *lo = (n0[0] * w0 + n1[0] * w1 + n2[0] * w2 + n3[0] * w3) >> 8;
    *hi = 0;
    return;
  }
#if defined(DIZCOLOR_SSE2)
  // Node pairs interleaved byte by byte, widened to 16 bits, multiplied by
  // their pair of weights and summed per plane (pmaddwd): every lane is the
  // exact integer sum of the formula, at most 255 x 256.
  const __m128i zero = _mm_setzero_si128();
  (void)w0, (void)w1, (void)w2, (void)w3;
  const __m128i wa = _mm_set1_epi32(static_cast<int>(wa32));
  const __m128i wb = _mm_set1_epi32(static_cast<int>(wb32));
  auto load = [](const uint8_t* p) -> __m128i {
    if (S == 4) {
      int32_t v;
      std::memcpy(&v, p, 4);
      return _mm_cvtsi32_si128(v);
    }
    if (S == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i a = load(n0), b = load(n1), c = load(n2), d = load(n3);
  auto sum8 = [&](__m128i ab, __m128i cd) {
    // Eight planes: pairs (n0, n1) and (n2, n3) interleaved.
    const __m128i lo4 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(ab, zero), wa),
                                      _mm_madd_epi16(_mm_unpacklo_epi8(cd, zero), wb));
    const __m128i hi4 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(ab, zero), wa),
                                      _mm_madd_epi16(_mm_unpackhi_epi8(cd, zero), wb));
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(lo4, 8), _mm_srli_epi32(hi4, 8));
    return _mm_packus_epi16(words, words);
  };
  if (S == 4) {
    // Four planes: the low half of the pairs is all there is.
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero), wa),
                                      _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(c, d), zero), wb));
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(sum, 8), zero);
    *lo = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
    *hi = 0;
    return;
  }
  const __m128i first = sum8(_mm_unpacklo_epi8(a, b), _mm_unpacklo_epi8(c, d));
  *lo = static_cast<uint64_t>(_mm_cvtsi128_si64(first));
  if (S == 16) {
    const __m128i second = sum8(_mm_unpackhi_epi8(a, b), _mm_unpackhi_epi8(c, d));
    *hi = static_cast<uint64_t>(_mm_cvtsi128_si64(second));
  } else {
    *hi = 0;
  }
#else
  uint64_t l = 0, h = 0;
  for (unsigned p = 0; p < N; ++p) {
    const uint64_t v = (n0[p] * w0 + n1[p] * w1 + n2[p] * w2 + n3[p] * w3) >> 8;
    if (p < 8) l |= v << (8 * p);
    else h |= v << (8 * (p - 8));
  }
  *lo = l;
  *hi = h;
#endif
}

template <unsigned N>
inline void Store(uint8_t* out, size_t planeDistance, uint64_t lo, uint64_t hi) {
  for (unsigned p = 0; p < N && p < 8; ++p) out[p * planeDistance] = static_cast<uint8_t>(lo >> (8 * p));
  for (unsigned p = 8; p < N; ++p) out[p * planeDistance] = static_cast<uint8_t>(hi >> (8 * (p - 8)));
}

template <unsigned N>
inline void Fill(uint8_t* out, size_t planeDistance, unsigned count, uint64_t lo, uint64_t hi) {
  if (count < 16) {
    for (unsigned i = 0; i < count; ++i) Store<N>(out + i, planeDistance, lo, hi);
    return;
  }
  for (unsigned p = 0; p < N; ++p)
    std::memset(out + p * planeDistance, static_cast<uint8_t>(p < 8 ? lo >> (8 * p) : hi >> (8 * (p - 8))), count);
}

// The results of up to 16 pixels, pixel by pixel, and their way into the
// planes: sixteen at once are turned plane by plane with byte unpacks.
template <unsigned N>
struct Block {
  static constexpr unsigned kPixels = 16;
  uint32_t four[kPixels];  // up to four planes: the bytes of each pixel side by side
  uint64_t lo[kPixels];
  uint64_t hi[kPixels];

  void Put(unsigned i, uint64_t l, uint64_t h) {
    if (N <= 4) {
      four[i] = static_cast<uint32_t>(l);
      return;
    }
    lo[i] = l;
    if (N > 8) hi[i] = h;
  }
  uint64_t Lo(unsigned i) const { return N <= 4 ? four[i] : lo[i]; }

  void Write(uint8_t* out, size_t planeDistance, unsigned count) const {
#if defined(DIZCOLOR_SSE2)
    if (count == kPixels && N > 1) {
      WriteSixteen(out, planeDistance);
      return;
    }
#endif
    uint8_t planes[N][kPixels];
    for (unsigned i = 0; i < count; ++i)
      for (unsigned p = 0; p < N; ++p)
        planes[p][i] = static_cast<uint8_t>(p < 8 ? Lo(i) >> (8 * p) : hi[i] >> (8 * (p - 8)));
    for (unsigned p = 0; p < N; ++p) std::memcpy(out + p * planeDistance, planes[p], count);
  }

#if defined(DIZCOLOR_SSE2)
  // Sixteen pixels of four bytes (t0..t3, four pixels each) into four planes
  // of sixteen bytes.
  static void Transpose4(__m128i t0, __m128i t1, __m128i t2, __m128i t3, __m128i* planes) {
    const __m128i a0 = _mm_unpacklo_epi8(t0, t1), a1 = _mm_unpackhi_epi8(t0, t1);
    const __m128i a2 = _mm_unpacklo_epi8(t2, t3), a3 = _mm_unpackhi_epi8(t2, t3);
    const __m128i b0 = _mm_unpacklo_epi8(a0, a1), b1 = _mm_unpackhi_epi8(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi8(a2, a3), b3 = _mm_unpackhi_epi8(a2, a3);
    const __m128i c0 = _mm_unpacklo_epi8(b0, b1), c1 = _mm_unpackhi_epi8(b0, b1);
    const __m128i c2 = _mm_unpacklo_epi8(b2, b3), c3 = _mm_unpackhi_epi8(b2, b3);
    planes[0] = _mm_unpacklo_epi64(c0, c2);
    planes[1] = _mm_unpackhi_epi64(c0, c2);
    planes[2] = _mm_unpacklo_epi64(c1, c3);
    planes[3] = _mm_unpackhi_epi64(c1, c3);
  }

  void WriteSixteen(uint8_t* out, size_t planeDistance) const {
    __m128i planes[8];
    if (N <= 4) {
      // Four bytes per pixel, four pixels per load.
      __m128i t[4];
      for (unsigned k = 0; k < 4; ++k) t[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four + 4 * k));
      Transpose4(t[0], t[1], t[2], t[3], planes);
    } else {
      // Eight bytes per pixel: the low and the high four bytes of every
      // pixel go into two four-plane transposes.
      __m128i low[4], high[4];
      for (unsigned k = 0; k < 4; ++k) {
        // Pixels 4k .. 4k+3: [p0 lo4 | p0 hi4 | p1 lo4 | p1 hi4] per pair.
        const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&lo[4 * k]));
        const __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&lo[4 * k + 2]));
        const __m128i s01 = _mm_shuffle_epi32(p01, _MM_SHUFFLE(3, 1, 2, 0));  // p0lo p1lo p0hi p1hi
        const __m128i s23 = _mm_shuffle_epi32(p23, _MM_SHUFFLE(3, 1, 2, 0));
        low[k] = _mm_unpacklo_epi64(s01, s23);
        high[k] = _mm_unpackhi_epi64(s01, s23);
      }
      Transpose4(low[0], low[1], low[2], low[3], planes);
      Transpose4(high[0], high[1], high[2], high[3], planes + 4);
    }
    for (unsigned p = 0; p < N && p < 8; ++p)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p * planeDistance), planes[p]);
    if (N > 8) {
      uint8_t* plane = out + 8 * planeDistance;
      for (unsigned i = 0; i < kPixels; ++i) plane[i] = static_cast<uint8_t>(hi[i]);
    }
  }
#endif
};

// How many of the `count` pixels at p equal the pixel `key`, counted from
// the first.
template <PixelLayout L>
__attribute__((always_inline)) inline unsigned EqualRun(const uint8_t* p, unsigned count, uint32_t key) {
  using Px = PixelTraits<L>;
  constexpr unsigned B = Px::kBytes;
  unsigned n = 0;
#if defined(DIZCOLOR_SSE2)
  // Sixteen pixels at a time against the pixel repeated.
  if (count >= 16) {
    uint8_t pattern[16 * B];
    for (unsigned i = 0; i < 16; ++i)
      for (unsigned k = 0; k < B; ++k) pattern[i * B + k] = static_cast<uint8_t>(key >> (8 * k));
    __m128i pat[B];
    for (unsigned v = 0; v < B; ++v) pat[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16 * v));
    while (n + 16 <= count) {
      const uint8_t* q = p + n * B;
      __m128i eq[B];
      __m128i all = _mm_set1_epi8(-1);
      for (unsigned v = 0; v < B; ++v) {
        eq[v] = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * v)), pat[v]);
        all = _mm_and_si128(all, eq[v]);
      }
      if (_mm_movemask_epi8(all) == 0xFFFF) {
        n += 16;
        continue;
      }
      // The first byte that differs tells the first pixel that does.
      for (unsigned v = 0;; ++v) {
        const unsigned mismatch = ~static_cast<unsigned>(_mm_movemask_epi8(eq[v])) & 0xFFFFu;
        if (mismatch) return n + (16 * v + static_cast<unsigned>(__builtin_ctz(mismatch))) / B;
      }
    }
  }
#endif
  while (n < count && Px::Key(p + n * B) == key) ++n;
  return n;
}

}  // namespace tetra

// Converts `count` pixels at src into N planes at out (plane k of pixel x at
// out[k * planeDistance + x]). nodes[M] is the node-major table for tag M
// (only nodes[0] for layouts without a tag); a null table gives 0 bytes.
template <PixelLayout L, unsigned N>
void ConvertLine3D(const uint8_t* src, unsigned count, uint8_t* out, size_t planeDistance,
                   const uint8_t* const* nodes) {
  using Px = PixelTraits<L>;
  constexpr unsigned B = Px::kBytes;
  const uint8_t* const single = nodes[0];
  uint64_t lo = 0, hi = 0;  // the bytes of the last pixel converted
  uint32_t last = 0;
  bool haveLast = false;
  unsigned x = 0;
  while (x < count) {
    // A long run of the last pixel is filled without looking at each pixel.
    if (haveLast && Px::Key(src + static_cast<size_t>(x) * B) == last) {
      const unsigned run = tetra::EqualRun<L>(src + static_cast<size_t>(x) * B, count - x, last);
      if (run >= tetra::Block<N>::kPixels) {
        tetra::Fill<N>(out + x, planeDistance, run, lo, hi);
        x += run;
        continue;
      }
    }
    const unsigned n = count - x < tetra::Block<N>::kPixels ? count - x : tetra::Block<N>::kPixels;
    tetra::Block<N> block;
    const uint8_t* p = src + static_cast<size_t>(x) * B;
    for (unsigned i = 0; i < n; ++i, p += B) {
      const uint32_t key = Px::Key(p);
      if (!haveLast || key != last) {
        unsigned r, g, b;
        const uint8_t* table;
        if (L == PixelLayout::kGray) {
          r = g = b = p[0];
          table = single;
        } else {
          r = p[0], g = p[1], b = p[2];
          table = L == PixelLayout::kRGBM ? nodes[p[3]] : single;
        }
        if (table) {
          tetra::Interpolate<N>(table, tetra::Locate(r, g, b), &lo, &hi);
        } else {
          lo = hi = 0;
        }
        last = key;
        haveLast = true;
      }
      block.Put(i, lo, hi);
    }
    block.Write(out + x, planeDistance, n);
    x += n;
  }
}

#if defined(DIZCOLOR_AVX2)
inline bool CpuHasAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

namespace tetra {

// Cell and fraction of 255 - v without tables: fraction =
// floor((255 - v) x 4096 / 255) - 256 x cell = 16 x (u & 15) + floor(16u / 255)
// with u = 255 - v, and floor(y / 255) = (y + 1) x 257 >> 16 for y <= 4080.
__attribute__((target("avx2"), always_inline)) inline __m256i Fraction8(__m256i u) {
  const __m256i low = _mm256_slli_epi32(_mm256_and_si256(u, _mm256_set1_epi32(15)), 4);
  const __m256i y1 = _mm256_add_epi32(_mm256_slli_epi32(u, 4), _mm256_set1_epi32(1));
  return _mm256_add_epi32(low, _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(y1, 8), y1), 16));
}

// Locate for eight pixels at once (R, G, B in 32-bit lanes): the same
// numbers, written to base[], offsets[] (o1 | o2 << 16), wa[] and wb[]; the
// node numbers and offsets shifted left by `shift`, into bytes of a table.
__attribute__((target("avx2"), always_inline)) inline void Locate8(__m256i R, __m256i G, __m256i B, int shift,
                                                                   uint32_t* base, uint32_t* offsets, uint32_t* wa,
                                                                   uint32_t* wb) {
  const __m256i ff = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
  const __m256i c = _mm256_xor_si256(R, ff), m = _mm256_xor_si256(G, ff), y = _mm256_xor_si256(B, ff);
  const __m256i fc = Fraction8(c), fm = Fraction8(m), fy = Fraction8(y);
  const __m256i cc = _mm256_srli_epi32(c, 4), cm = _mm256_srli_epi32(m, 4), cy = _mm256_srli_epi32(y, 4);
  // cell_c x 289 + cell_m x 17 + cell_y
  const __m256i b289 = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(cc, 8), _mm256_slli_epi32(cc, 5)), cc);
  const __m256i b17 = _mm256_add_epi32(_mm256_slli_epi32(cm, 4), cm);
  const __m128i bytes = _mm_cvtsi32_si128(shift);  // node offsets in bytes of the node-major table
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(base),
                      _mm256_sll_epi32(_mm256_add_epi32(_mm256_add_epi32(b289, b17), cy), bytes));
  // bit 0 fc >= fm, bit 1 fm >= fy, bit 2 fc >= fy
  const __m256i bit0 = _mm256_add_epi32(one, _mm256_cmpgt_epi32(fm, fc));
  const __m256i bit1 = _mm256_add_epi32(one, _mm256_cmpgt_epi32(fy, fm));
  const __m256i bit2 = _mm256_add_epi32(one, _mm256_cmpgt_epi32(fy, fc));
  const __m256i code =
      _mm256_or_si256(_mm256_or_si256(bit0, _mm256_slli_epi32(bit1, 1)), _mm256_slli_epi32(bit2, 2));
  const __m256i order = _mm256_setr_epi32(kOrder[0].o1 | kOrder[0].o2 << 16, kOrder[1].o1 | kOrder[1].o2 << 16,
                                          kOrder[2].o1 | kOrder[2].o2 << 16, kOrder[3].o1 | kOrder[3].o2 << 16,
                                          kOrder[4].o1 | kOrder[4].o2 << 16, kOrder[5].o1 | kOrder[5].o2 << 16,
                                          kOrder[6].o1 | kOrder[6].o2 << 16, kOrder[7].o1 | kOrder[7].o2 << 16);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets), _mm256_sll_epi32(_mm256_permutevar8x32_epi32(order, code), bytes));
  const __m256i f1 = _mm256_max_epi32(_mm256_max_epi32(fc, fm), fy);
  const __m256i f3 = _mm256_min_epi32(_mm256_min_epi32(fc, fm), fy);
  const __m256i f2 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(fc, fm), fy), f1), f3);
  const __m256i w0 = _mm256_sub_epi32(_mm256_set1_epi32(256), f1);
  const __m256i w1 = _mm256_sub_epi32(f1, f2), w2 = _mm256_sub_epi32(f2, f3);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(wa), _mm256_or_si256(w0, _mm256_slli_epi32(w1, 16)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(wb), _mm256_or_si256(w2, _mm256_slli_epi32(f3, 16)));
}

// The shuffle that takes byte k of four pixels of `bytes` bytes into the low
// byte of four 32-bit lanes, in both halves.
__attribute__((target("avx2"))) inline __m256i Take8(int bytes, int k) {
  const char b0 = static_cast<char>(k), b1 = static_cast<char>(k + bytes), b2 = static_cast<char>(k + 2 * bytes),
             b3 = static_cast<char>(k + 3 * bytes);
  return _mm256_setr_epi8(b0, -1, -1, -1, b1, -1, -1, -1, b2, -1, -1, -1, b3, -1, -1, -1, b0, -1, -1, -1, b1, -1, -1,
                          -1, b2, -1, -1, -1, b3, -1, -1, -1);
}

// R, G and B of eight pixels at p in 32-bit lanes. RGB reads four bytes
// past the eighth pixel.
template <PixelLayout L>
__attribute__((target("avx2"), always_inline)) inline void Load8(const uint8_t* p, __m256i* r, __m256i* g, __m256i* b) {
  if (L == PixelLayout::kGray) {
    *r = *g = *b = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return;
  }
  constexpr int B = static_cast<int>(PixelTraits<L>::kBytes);
  const __m256i pixels = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * B)), 1);
  *r = _mm256_shuffle_epi8(pixels, Take8(B, 0));
  *g = _mm256_shuffle_epi8(pixels, Take8(B, 1));
  *b = _mm256_shuffle_epi8(pixels, Take8(B, 2));
}

// Two pixels of a table of four bytes per node at once: each 128-bit half
// of the registers is one pixel, worked exactly as InterpolateAt does.
__attribute__((target("avx2"), always_inline)) inline void InterpolatePair4(const uint8_t* a, uint32_t ao,
                                                                            const uint8_t* b, uint32_t bo,
                                                                            const uint32_t* wa, const uint32_t* wb,
                                                                            uint32_t* out) {
  int32_t v[8];
  std::memcpy(&v[0], a, 4), std::memcpy(&v[1], a + (ao & 0xFFFFu), 4);
  std::memcpy(&v[2], a + (ao >> 16), 4), std::memcpy(&v[3], a + 307 * 4, 4);
  std::memcpy(&v[4], b, 4), std::memcpy(&v[5], b + (bo & 0xFFFFu), 4);
  std::memcpy(&v[6], b + (bo >> 16), 4), std::memcpy(&v[7], b + 307 * 4, 4);
  const __m128i abA = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v[0]), _mm_cvtsi32_si128(v[1]));
  const __m128i cdA = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v[2]), _mm_cvtsi32_si128(v[3]));
  const __m128i abB = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v[4]), _mm_cvtsi32_si128(v[5]));
  const __m128i cdB = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v[6]), _mm_cvtsi32_si128(v[7]));
  const __m256i ab = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(abA, abB));
  const __m256i cd = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(cdA, cdB));
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i wA = _mm256_permutevar8x32_epi32(
      _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wa))), spread);
  const __m256i wB = _mm256_permutevar8x32_epi32(
      _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wb))), spread);
  const __m256i sum = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(ab, wA), _mm256_madd_epi16(cd, wB)), 8);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sum, zero), zero);
  out[0] = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
  out[1] = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
}

}  // namespace tetra

// ConvertLine3D for processors with AVX2: pixels are located eight at a
// time; everything else is as there, and so are the bytes.
template <PixelLayout L, unsigned N>
__attribute__((target("avx2"))) void ConvertLine3DAvx2(const uint8_t* src, unsigned count, uint8_t* out,
                                                       size_t planeDistance, const uint8_t* const* nodes) {
  using Px = PixelTraits<L>;
  constexpr unsigned B = Px::kBytes;
  constexpr unsigned kBlock = tetra::Block<N>::kPixels;
  // A block located eight at a time reads up to four bytes past its last
  // pixel, so it needs two pixels after it.
  constexpr unsigned kNeeded = kBlock + (L == PixelLayout::kRGB ? 2 : 0);
  constexpr unsigned S = NodeStride<N>::value;
  constexpr int kShift = S == 1 ? 0 : S == 4 ? 2 : S == 8 ? 3 : 4;
  const uint8_t* const single = nodes[0];
  uint64_t lo = 0, hi = 0;
  uint32_t last = 0;
  bool haveLast = false;
  unsigned x = 0;
  while (x + kNeeded <= count) {
    const uint8_t* p = src + static_cast<size_t>(x) * B;
    if (haveLast && Px::Key(p) == last) {
      const unsigned run = tetra::EqualRun<L>(p, count - x, last);
      if (run >= kBlock) {
        tetra::Fill<N>(out + x, planeDistance, run, lo, hi);
        x += run;
        continue;
      }
    }
    alignas(32) uint32_t base[kBlock], offsets[kBlock], wa[kBlock], wb[kBlock];
    for (unsigned h = 0; h < kBlock; h += 8) {
      __m256i r, g, b;
      tetra::Load8<L>(p + h * B, &r, &g, &b);
      tetra::Locate8(r, g, b, kShift, base + h, offsets + h, wa + h, wb + h);
    }
    tetra::Block<N> block;
    for (unsigned i = 0; i < kBlock; i += 2) {
      const uint8_t* ta = L == PixelLayout::kRGBM ? nodes[p[i * B + 3]] : single;
      const uint8_t* tb = L == PixelLayout::kRGBM ? nodes[p[i * B + B + 3]] : single;
      if (S == 4 && ta && tb) {
        tetra::InterpolatePair4(ta + base[i], offsets[i], tb + base[i + 1], offsets[i + 1], wa + i, wb + i,
                                block.four + i);
        continue;
      }
      for (unsigned k = i; k < i + 2; ++k) {
        const uint8_t* table = k == i ? ta : tb;
        if (table) {
          tetra::InterpolateAt<N>(table + base[k], offsets[k] & 0xFFFFu, offsets[k] >> 16, wa[k], wb[k], &lo, &hi);
        } else {
          lo = hi = 0;
        }
        block.Put(k, lo, hi);
      }
    }
    block.Write(out + x, planeDistance, kBlock);
    lo = block.Lo(kBlock - 1);
    hi = N > 8 ? block.hi[kBlock - 1] : 0;
    last = Px::Key(p + (kBlock - 1) * B);
    haveLast = true;
    x += kBlock;
  }
  if (x < count) ConvertLine3D<L, N>(src + static_cast<size_t>(x) * B, count - x, out + x, planeDistance, nodes);
}
#endif

}  // namespace dizcolor
