// The Tambel codec core: bands coded like a baseline JPEG scan (8-bit
// samples, Annex K tables scaled by a quality factor, no markers). Grey
// bands are one luminance block per position; colour bands Y, Cb, Cr blocks
// per position at full resolution, converted to RGB.
#pragma once

#include <cstdint>

#include "huffman.h"

namespace tambel {

// T.81 Annex K example tables (K.1 luminance, K.2 chrominance), natural order.
extern const uint8_t kLuminanceQuant[64];
extern const uint8_t kChrominanceQuant[64];

// The table for quality q, scaled as the IJG library scales it: entries of
// 1 to 255; quality of 1 or less gives 255s, 100 or more ones.
void ScaleQuantTable(const uint8_t base[64], int quality, int32_t out[64]);

class Tambel {
 public:
  Tambel();

  void QualityFactor(int quality) { QualityFactor(quality, quality); }
  void QualityFactor(int luminanceQuality, int chrominanceQuality);
  void SetByteStuffing(int on) { m_ByteStuffing = on; }

  // Decode a grey (one byte per pixel) or colour (R, G, B) band of
  // width x height pixels from `size` bytes of entropy-coded data into
  // `image`, which holds width x height x channels bytes. Width and height
  // are already raised to the block layout. kOk, or the first failing
  // block's code.
  int DecompressOnePlane(const uint8_t* data, int size, uint8_t* image, int width, int height, int* bytesGenerated,
                         int* bytesConsumed);
  int DecompressThreePlanes(const uint8_t* data, int size, uint8_t* image, int width, int height,
                            int* bytesGenerated, int* bytesConsumed);

  const int32_t* LuminanceDequantTable() const { return m_aiLuminanceDequantTable; }
  const int32_t* ChrominanceDequantTable() const { return m_aiChrominanceDequantTable; }
  int Status() const { return iStatus; }

 private:
  int CheckBand(int width, int height, int unit) const;

  int iStatus;
  int aiPreviousDC[3] = {0, 0, 0};
  static constexpr int m_iRGBShiftBits = 10;
  static constexpr int m_iRoundAdder = 128;
  int32_t m_aiLuminanceDequantTable[64];
  int32_t m_aiChrominanceDequantTable[64];
  int m_iNumBytesGenerated = 0;
  Huffman m_Huff;
  int m_ByteStuffing = 1;
};

}  // namespace tambel
