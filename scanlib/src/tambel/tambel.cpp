#include "tambel.h"

#include <cstring>

#include "idct.h"

namespace tambel {

const uint8_t kLuminanceQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const uint8_t kChrominanceQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                       24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

void ScaleQuantTable(const uint8_t base[64], int quality, int32_t out[64]) {
  if (quality <= 1 || quality >= 100) {
    for (int i = 0; i < 64; ++i) out[i] = quality <= 1 ? 255 : 1;
    return;
  }
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  for (int i = 0; i < 64; ++i) {
    int t = (base[i] * scale + 50) / 100;
    out[i] = t > 255 ? 255 : (t <= 0 ? 1 : t);
  }
}

Tambel::Tambel() {
  QualityFactor(80);
  iStatus = m_Huff.Status();
}

void Tambel::QualityFactor(int luminanceQuality, int chrominanceQuality) {
  ScaleQuantTable(kLuminanceQuant, luminanceQuality, m_aiLuminanceDequantTable);
  ScaleQuantTable(kChrominanceQuant, chrominanceQuality, m_aiChrominanceDequantTable);
}

int Tambel::CheckBand(int width, int height, int unit) const {
  if (iStatus) return iStatus;
  if (width < 0 || width % unit) return kErrWidth;
  if (height < 0 || height % 8) return kErrHeight;
  return kOk;
}

namespace {

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void PutGreyBlock(const int32_t* s, uint8_t* dst, int stride) {
  for (int r = 0; r < 8; ++r, dst += stride, s += 8) {
    for (int c = 0; c < 8; ++c) dst[c] = Clamp255(s[c] + 128);
  }
}

// YCbCr to RGB in 10-bit fixed point (T.871 factors 1.402, 0.34414,
// 0.71414, 1.772).
void PutColourBlock(const int32_t* y, const int32_t* cb, const int32_t* cr, uint8_t* dst, int stride) {
  for (int r = 0; r < 8; ++r, dst += stride) {
    uint8_t* p = dst;
    for (int c = 0; c < 8; ++c, p += 3) {
      const int i = r * 8 + c;
      const int32_t yy = (y[i] + 128) * 1024;
      p[0] = Clamp255((yy + 1436 * cr[i] + 128) >> 10);
      p[1] = Clamp255((yy - 352 * cb[i] - 731 * cr[i] + 128) >> 10);
      p[2] = Clamp255((yy + 1815 * cb[i] + 128) >> 10);
    }
  }
}

}  // namespace

int Tambel::DecompressOnePlane(const uint8_t* data, int size, uint8_t* image, int width, int height,
                               int* bytesGenerated, int* bytesConsumed) {
  int result = CheckBand(width, height, m_ByteStuffing ? 8 : 48);
  if (result) return result;
  m_Huff.SetInput(data, size, m_ByteStuffing != 0);
  aiPreviousDC[0] = 0;
  m_iNumBytesGenerated = 0;
  int32_t coef[64], samples[64];
  for (int by = 0; by < height && !result; by += 8) {
    for (int bx = 0; bx < width; bx += 8) {
      result = m_Huff.DecodeBlock(0, aiPreviousDC[0], m_aiLuminanceDequantTable, coef);
      if (result) break;
      InverseDct(coef, samples);
      PutGreyBlock(samples, image + static_cast<size_t>(by) * width + bx, width);
      m_iNumBytesGenerated += 64;
    }
  }
  if (bytesGenerated) *bytesGenerated = m_iNumBytesGenerated;
  if (bytesConsumed) *bytesConsumed = m_Huff.BytesRead();
  return result;
}

int Tambel::DecompressThreePlanes(const uint8_t* data, int size, uint8_t* image, int width, int height,
                                  int* bytesGenerated, int* bytesConsumed) {
  int result = CheckBand(width, height, m_ByteStuffing ? 8 : 16);
  if (result) return result;
  m_Huff.SetInput(data, size, m_ByteStuffing != 0);
  aiPreviousDC[0] = aiPreviousDC[1] = aiPreviousDC[2] = 0;
  m_iNumBytesGenerated = 0;
  const size_t stride = static_cast<size_t>(width) * 3;
  int32_t coef[64], y[64], cb[64], cr[64];
  for (int by = 0; by < height && !result; by += 8) {
    for (int bx = 0; bx < width; bx += 8) {
      if ((result = m_Huff.DecodeBlock(0, aiPreviousDC[0], m_aiLuminanceDequantTable, coef))) break;
      InverseDct(coef, y);
      if ((result = m_Huff.DecodeBlock(1, aiPreviousDC[1], m_aiChrominanceDequantTable, coef))) break;
      InverseDct(coef, cb);
      if ((result = m_Huff.DecodeBlock(1, aiPreviousDC[2], m_aiChrominanceDequantTable, coef))) break;
      InverseDct(coef, cr);
      PutColourBlock(y, cb, cr, image + by * stride + static_cast<size_t>(bx) * 3, static_cast<int>(stride));
      m_iNumBytesGenerated += 192;
    }
  }
  if (bytesGenerated) *bytesGenerated = m_iNumBytesGenerated;
  if (bytesConsumed) *bytesConsumed = m_Huff.BytesRead();
  return result;
}

}  // namespace tambel
