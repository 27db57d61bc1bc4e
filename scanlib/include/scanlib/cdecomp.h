// Decoders of compressed scan data. The decompression handler owns one per
// scan, starts it with the scan geometry and hands it one chunk at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "scanlib/clogger.h"

namespace tambel {
class Tambel;
}

class CDecomp {
 public:
  enum { DECOMP_ERROR = -1, DECOMP_DONE = 1, DECOMP_LINE_COMPLETED = 2, DECOMP_ERROR_MORE_DATA = 3 };

  virtual ~CDecomp() = default;
  virtual int StartDecomp(int width, int height, int channels, int bytesPerChannel) = 0;
  virtual int EndDecomp() = 0;
  virtual int Decomp(unsigned char* input, int inputSize, int* bytesConverted, unsigned char* output,
                     int outputSize, int* bytesGenerated) = 0;
  virtual void SetQualityFactor(int /*quality*/) {}
  virtual int GetMaxLinesPerBand() { return 1; }
  virtual int GetNumPadBytesPerLine() { return m_NumPadBytesPerLine; }

 protected:
  int m_NumPadBytesPerLine = 0;
};

// Tambel chunks: a 16-byte big-endian header (chunk size including the
// header, band height, band width, quality) and the band's entropy-coded
// blocks. A decoded band has (height rounded up to 8) rows of (width rounded
// up to 8, or to the layout without byte stuffing) x channels bytes.
//
// A chunk is refused (DECOMP_ERROR, nothing written, nothing consumed) when
// its size is below the header or above the input, its height above 32, its
// width above the scan width rounded up to 8, or its band larger than the
// output. A chunk of width 0 is consumed without output.
class CDecompTambel : public CDecomp, public CLogger {
 public:
  static constexpr int kHeaderSize = 16;
  static constexpr int kMaxLinesPerBand = 32;

  explicit CDecompTambel(int byteStuffing);
  ~CDecompTambel() override;

  int StartDecomp(int width, int height, int channels, int bytesPerChannel) override;
  int EndDecomp() override { return 0; }
  // Decodes the chunk at the read position of the input ring.
  int Decomp(unsigned char* input, int inputSize, int* bytesConverted, unsigned char* output, int outputSize,
             int* bytesGenerated) override;
  void SetQualityFactor(int quality) override { m_iQualityFactor = quality; }
  int GetMaxLinesPerBand() override { return kMaxLinesPerBand; }

  // Header words of the chunk at `chunk` (16 readable bytes).
  static uint32_t GetChunkSize(const unsigned char* chunk);
  static uint32_t GetChunkHeight(const unsigned char* chunk);
  static uint32_t GetChunkWidth(const unsigned char* chunk);
  static uint32_t GetChunkQualityFactor(const unsigned char* chunk);

  // Width of a chunk's decoded rows in pixels (its width rounded up to the
  // block layout), and the bytes of the band it decodes to.
  int RaisedWidth(uint32_t width) const;
  static int RaisedHeight(uint32_t height) { return static_cast<int>((height + 7) & ~7u); }
  int64_t BandBytes(uint32_t width, uint32_t height) const;
  // Is the header acceptable for this scan (size, height and width bounds)?
  bool HeaderFits(uint32_t size, uint32_t width, uint32_t height) const;

  int GetInputIndex() const { return m_InputIndex; }

 private:
  std::unique_ptr<tambel::Tambel> m_pTambel;
  int m_Height = 0;
  int m_Width = 0;
  int m_NumChannels = 0;
  int m_BytesPerChannel = 0;
  int m_InputIndex = 0;
  int m_iQualityFactor = 0;
  int m_ByteStuffing = 0;
};
