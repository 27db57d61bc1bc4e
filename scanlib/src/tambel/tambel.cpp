/*
 * Decodes bands of 8x8 blocks into grey or interleaved RGB pixels. Both decompress methods check
 * the band, hand the data to the Huffman reader and reset the DC predictors, then decode,
 * transform, store and clear block by block, left to right and top to bottom. Each DC value builds
 * on the one before it in its plane, so blocks cannot be skipped or reordered. The first decoding
 * error ends the band: finished blocks stay in the image and the counters are still reported.
 */
#include "tambel.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "idct.h"

namespace tambel {

// Row-major like the coefficients, because DecodeBlock looks up the factor by natural index, not
// by zig-zag position.
const uint8_t kLuminanceQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const uint8_t kChrominanceQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                       24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Fills out with factors from 1 to 255. The ends of the quality range are handled first, which
// also keeps a quality of 0 away from the division below.
void ScaleQuantTable(const uint8_t base[64], int quality, int32_t out[64]) {
  if (quality <= 1 || quality >= 100) {
    for (int i = 0; i < 64; ++i) out[i] = quality <= 1 ? 255 : 1;
    return;
  }
  // The scale is a percentage, and both formulas meet at 100 for quality 50. Quality 80 gives 40,
  // so a base of 16 becomes (640 + 50) / 100 = 6; quality 25 gives 200 and turns it into 32.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  for (int i = 0; i < 64; ++i) {
    int t = (base[i] * scale + 50) / 100;
    // At quality 99 the scale is 2 and a base of 16 comes out as 0; it is raised to 1, since a
    // zero factor would wipe out its coefficient.
    out[i] = t > 255 ? 255 : (t <= 0 ? 1 : t);
  }
}

// A failure to build the code sets is kept in iStatus, and CheckBand returns it before a band is
// decoded.
Tambel::Tambel() {
  QualityFactor(80);
  iStatus = m_Huff.Status();
}

// DecodeBlock reads these tables directly, so a change applies to the bands decoded after it.
void Tambel::QualityFactor(int luminanceQuality, int chrominanceQuality) {
  ScaleQuantTable(kLuminanceQuant, luminanceQuality, m_aiLuminanceDequantTable);
  ScaleQuantTable(kChrominanceQuant, chrominanceQuality, m_aiChrominanceDequantTable);
}

// unit is the number the width must be a multiple of. A width or height of zero passes and yields
// a band without blocks.
int Tambel::CheckBand(int width, int height, int unit) const {
  if (iStatus) return iStatus;
  if (width < 0 || width % unit) return kErrWidth;
  if (height < 0 || height % 8) return kErrHeight;
  return kOk;
}

namespace {

// YCbCr to RGB in 10-bit fixed point (T.871 factors 1.402, 0.34414,
// 0.71414, 1.772), from the unclamped transform outputs:
//   R = ((Y + 128) * 1024 + 1436 Cr + 128) >> 10
//   G = ((Y + 128) * 1024 - 352 Cb - 731 Cr + 128) >> 10
//   B = ((Y + 128) * 1024 + 1815 Cb + 128) >> 10, each clamped to 0..255.
// The last pixel of a block row may be the last of the band row, so it is
// stored byte by byte; the others as 4 bytes whose fourth the next pixel
// overwrites.
#ifdef __SSE2__
inline void PutColourBlock(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst, size_t stride) {
  const __m128i k128 = _mm_set1_epi16(128);
  const __m128i kR = _mm_set_epi16(1436, 1024, 1436, 1024, 1436, 1024, 1436, 1024);
  // A multiply-add takes two products per 32-bit lane, but green needs three and a rounding term.
  // Y and Cb go through kGb, while Cr paired with the constant 1 goes through kGr, which adds the
  // 128.
  const __m128i kGb = _mm_set_epi16(-352, 1024, -352, 1024, -352, 1024, -352, 1024);
  const __m128i kGr = _mm_set_epi16(128, -731, 128, -731, 128, -731, 128, -731);
  const __m128i kB = _mm_set_epi16(1815, 1024, 1815, 1024, 1815, 1024, 1815, 1024);
  const __m128i kRound = _mm_set1_epi32(128);
  const __m128i one = _mm_set1_epi16(1);
  alignas(16) uint32_t words[8];
  for (int r = 0; r < 8; ++r, dst += stride) {
    // The transform's bound of 16383 keeps this 16-bit addition from wrapping.
    const __m128i yv = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8 * r)), k128);
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + 8 * r));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + 8 * r));
    const __m128i yrLo = _mm_unpacklo_epi16(yv, rv), yrHi = _mm_unpackhi_epi16(yv, rv);
    const __m128i ybLo = _mm_unpacklo_epi16(yv, bv), ybHi = _mm_unpackhi_epi16(yv, bv);
    const __m128i r1Lo = _mm_unpacklo_epi16(rv, one), r1Hi = _mm_unpackhi_epi16(rv, one);
    // The 32-bit sums cannot overflow with bounded samples. Packing saturates to 16 bits, which
    // leaves the later clamp to 0..255 unchanged.
    const __m128i red = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yrLo, kR), kRound), 10),
                                        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yrHi, kR), kRound), 10));
    const __m128i green = _mm_packs_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ybLo, kGb), _mm_madd_epi16(r1Lo, kGr)), 10),
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ybHi, kGb), _mm_madd_epi16(r1Hi, kGr)), 10));
    const __m128i blue = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ybLo, kB), kRound), 10),
                                         _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ybHi, kB), kRound), 10));
    const __m128i rg = _mm_packus_epi16(red, green);   // r0..r7 g0..g7, clamped
    const __m128i b0 = _mm_packus_epi16(blue, _mm_setzero_si128());
    const __m128i rgPairs = _mm_unpacklo_epi8(rg, _mm_srli_si128(rg, 8));  // r0 g0 r1 g1 ...
    const __m128i bZero = _mm_unpacklo_epi8(b0, _mm_setzero_si128());      // b0 0 b1 0 ...
    _mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi16(rgPairs, bZero));
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 4), _mm_unpackhi_epi16(rgPairs, bZero));
    uint8_t* p = dst;
    for (int c = 0; c < 7; ++c, p += 3) std::memcpy(p, &words[c], 4);
    std::memcpy(p, &words[7], 3);
  }
}
#else
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Gives the same pixels as the SSE2 branch, so a change to a factor or to the rounding belongs in
// both.
inline void PutColourBlock(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst, size_t stride) {
  for (int r = 0; r < 8; ++r, dst += stride) {
    uint8_t* p = dst;
    for (int c = 0; c < 8; ++c, p += 3) {
      const int i = r * 8 + c;
      // Holds the level shift and the rounding term shared by the three channels. With Y = 0, Cb =
      // 0 and Cr = 100, yy is 131200, so red is 268, clamped to 255, and green is 56.
      const int32_t yy = (y[i] + 128) * 1024 + 128;
      p[0] = Clamp255((yy + 1436 * cr[i]) >> 10);
      p[1] = Clamp255((yy - 352 * cb[i] - 731 * cr[i]) >> 10);
      p[2] = Clamp255((yy + 1815 * cb[i]) >> 10);
    }
  }
}
#endif

// The samples of one decoded block; a block with only its DC term skips
// the transform.
inline void Samples(const int32_t* coef, int acWritten, int16_t* out) {
  if (acWritten == 0) {
    // DcOnly is bounded to 16383 either way, so the narrowing to 16 bits loses nothing.
    const int16_t v = static_cast<int16_t>(idct::DcOnly(coef[0]));
    for (int i = 0; i < 64; ++i) out[i] = v;
  } else {
    InverseDct(coef, out);
  }
}

}  // namespace

// The image must hold width * height bytes, with rows packed without padding.
int Tambel::DecompressOnePlane(const uint8_t* data, int size, uint8_t* image, int width, int height,
                               int* bytesGenerated, int* bytesConsumed) {
  // Without byte stuffing a width of 64 is refused here, since 64 % 48 is 16. A refused band
  // returns before either counter output is written.
  int result = CheckBand(width, height, m_ByteStuffing ? 8 : 48);
  if (result) return result;
  m_Huff.SetInput(data, size, m_ByteStuffing != 0);
  aiPreviousDC[0] = 0;
  m_iNumBytesGenerated = 0;
  // Zeroed once; after that ClearBlock resets just the positions the last block wrote, as
  // DecodeBlock needs an all-zero array.
  int32_t coef[64] = {};
  const size_t stride = static_cast<size_t>(width);
  for (int by = 0; by < height && !result; by += 8) {
    uint8_t* row = image + by * stride;
    for (int bx = 0; bx < width; bx += 8) {
      int ac = 0;
      result = m_Huff.DecodeBlock(0, aiPreviousDC[0], m_aiLuminanceDequantTable, coef, ac);
      if (result) break;
      if (ac == 0) {
        // A DC of 80 becomes sample 10 and grey level 138 for the whole tile.
        const uint8_t v = idct::GreyLevel(idct::DcOnly(coef[0]));
        for (int r = 0; r < 8; ++r) std::memset(row + r * stride + bx, v, 8);
      } else {
        InverseDctToGrey(coef, row + bx, stride);
      }
      m_Huff.ClearBlock(coef);
      // Counted after the block is stored, so a 16x8 band that fails in its second block reports
      // 64.
      m_iNumBytesGenerated += 64;
    }
  }
  if (bytesGenerated) *bytesGenerated = m_iNumBytesGenerated;
  // Counts bytes loaded into the bit buffer, so it can run ahead of the last decoded bit.
  if (bytesConsumed) *bytesConsumed = m_Huff.BytesRead();
  return result;
}

// The image must hold width * height * 3 bytes. Each 8x8 tile takes one block per plane, in the
// order Y, Cb, Cr, all at full resolution.
int Tambel::DecompressThreePlanes(const uint8_t* data, int size, uint8_t* image, int width, int height,
                                  int* bytesGenerated, int* bytesConsumed) {
  int result = CheckBand(width, height, m_ByteStuffing ? 8 : 16);
  if (result) return result;
  m_Huff.SetInput(data, size, m_ByteStuffing != 0);
  aiPreviousDC[0] = aiPreviousDC[1] = aiPreviousDC[2] = 0;
  m_iNumBytesGenerated = 0;
  const size_t stride = static_cast<size_t>(width) * 3;
  int32_t coef[64] = {};
  int16_t planes[3][64];
  const int32_t* dequant[3] = {m_aiLuminanceDequantTable, m_aiChrominanceDequantTable, m_aiChrominanceDequantTable};
  for (int by = 0; by < height && !result; by += 8) {
    for (int bx = 0; bx < width && !result; bx += 8) {
      for (int c = 0; c < 3; ++c) {
        int ac = 0;
        // The two chrominance planes share a code set and a dequantisation table, but each keeps
        // its own DC predictor.
        result = m_Huff.DecodeBlock(c == 0 ? 0 : 1, aiPreviousDC[c], dequant[c], coef, ac);
        if (result) break;
        Samples(coef, ac, planes[c]);
        m_Huff.ClearBlock(coef);
      }
      // The break above leaves just the plane loop; this one keeps a tile with missing planes from
      // being painted.
      if (result) break;
      PutColourBlock(planes[0], planes[1], planes[2], image + by * stride + static_cast<size_t>(bx) * 3, stride);
      m_iNumBytesGenerated += 192;
    }
  }
  if (bytesGenerated) *bytesGenerated = m_iNumBytesGenerated;
  if (bytesConsumed) *bytesConsumed = m_Huff.BytesRead();
  return result;
}

}  // namespace tambel
