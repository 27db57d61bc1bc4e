// Image sharpening of contone RGB lines: lines are delayed by four, and each
// even line from the ninth on completes the filtering of the line pair four
// lines back with a 5 x 5 high-pass filter on the luminance at half
// resolution. The element (EImageSharpen) feeds lines in and sends what comes
// out; this class holds the per-page state and does the arithmetic.
#pragma once

#include <cstdint>
#include <memory>

namespace dizcolor {

// The seven raster fields that travel with a line.
struct RasterFields {
  uint32_t format = 0;
  uint32_t xStart = 0;
  uint32_t yStart = 0;
  uint32_t xStartOffset = 0;
  uint32_t xEndOffset = 0;
  uint32_t pixelsPerRaster = 0;
  uint32_t bytesPerRaster = 0;
};

// Receives the lines the sharpener sends; the buffer is lent for the call.
class SharpenSink {
 public:
  virtual int SendLine(const RasterFields& fields, unsigned char* data) = 0;

 protected:
  ~SharpenSink() = default;
};

class Sharpener {
 public:
  // A non-zero coefficient of the kernel as (row, column, value); the
  // detail sums them in this order. Adding a zero product changes no sum.
  struct Tap {
    uint32_t row, column;
    double value;
  };

  // Bytes of one stored line for a layout (1..7) and width; 0 for a layout
  // without a filter.
  static uint32_t LineSize(uint32_t layout, uint32_t width);
  // Bytes that a line of `pixels` pixels takes on a page of `width` pixels:
  // its pixels one after another, or in the planar layouts (6, 7) the last
  // of four planes that lie `width` bytes apart.
  static uint64_t LineBytes(uint32_t layout, uint32_t width, uint32_t pixels);

  // Sets up a page: layout 1..7, printable width, strength. False (nothing
  // held) for a layout without a filter, a zero width or when memory is short.
  bool Begin(uint32_t layout, uint32_t width, uint32_t strength);
  void End();
  bool Active() const { return m_bActive; }
  uint32_t LineSize() const { return m_b4LineSize; }
  uint32_t Width() const { return m_b4Width; }

  // Takes one line (LineSize() bytes at data) and sends what is due.
  int TakeLine(const RasterFields& fields, const unsigned char* data, SharpenSink& sink);
  // The same for a line of `bytes` bytes (at most LineSize()); the rest of
  // its slot reads as 0.
  int TakeLine(const RasterFields& fields, const unsigned char* data, uint32_t bytes, SharpenSink& sink);
  // Sends the lines still held (page end).
  int Flush(SharpenSink& sink);

  const double* Kernel() const { return m_adKernel; }

  // Lets tests run the narrower vector code on processors that have AVX2
  // (on by default; the results are the same either way).
  static void AllowWideVectors(bool allowed);

 private:
  struct Slot {
    RasterFields fields;
    unsigned char* data;
  };
  int SendSlot(uint32_t index, SharpenSink& sink);
  void FillLuminanceRow(uint32_t line);
  // Luminance samples from .. to - 1 (pixel 2i each) of a stored line.
  void Luminance(const unsigned char* data, double* row, uint32_t from, uint32_t to) const;
  void FilterStep(uint32_t n);
  // The new colours of pixels 2j and 2j + 1 (j from `from` to `to` - 1) of
  // one stored line, with the detail of each half-column in m_pdDetail.
  void SharpenPixels(unsigned char* data, uint32_t from, uint32_t to) const;

  bool m_bActive = false;
  uint32_t m_b4Layout = 0;
  uint32_t m_b4Width = 0;
  uint32_t m_b4LineSize = 0;
  uint32_t m_b4LineCount = 0;
  uint32_t m_b4LastLine = 0;
  double m_adKernel[25] = {};
  Tap m_aTaps[25] = {};
  uint32_t m_b4Taps = 0;
  bool m_bStandardKernel = false;
  // Where R, G and B of pixel p lie in a stored line: p x step + offset.
  uint32_t m_b4Step = 0, m_b4ROffset = 0, m_b4GOffset = 0, m_b4BOffset = 0;
  std::unique_ptr<unsigned char[]> m_pbLines;
  std::unique_ptr<double[]> m_pdLuminance;
  std::unique_ptr<double[]> m_pdDetail;  // one filter step's detail per half-column
  uint32_t m_b4RowLength = 0;
  Slot m_aSlots[10] = {};
};

}  // namespace dizcolor
