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
  // Bytes of one stored line for a layout (1..7) and width; 0 for a layout
  // without a filter.
  static uint32_t LineSize(uint32_t layout, uint32_t width);

  // Sets up a page: layout 1..7, printable width, strength. False (nothing
  // held) for a layout without a filter, a zero width or when memory is short.
  bool Begin(uint32_t layout, uint32_t width, uint32_t strength);
  void End();
  bool Active() const { return m_bActive; }
  uint32_t LineSize() const { return m_b4LineSize; }
  uint32_t Width() const { return m_b4Width; }

  // Takes one line (LineSize() bytes at data) and sends what is due.
  int TakeLine(const RasterFields& fields, const unsigned char* data, SharpenSink& sink);
  // Sends the lines still held (page end).
  int Flush(SharpenSink& sink);

  const double* Kernel() const { return m_adKernel; }

 private:
  struct Slot {
    RasterFields fields;
    unsigned char* data;
  };
  int SendSlot(uint32_t index, SharpenSink& sink);
  void FillLuminanceRow(uint32_t line);
  void FilterStep(uint32_t n);
  // Byte offsets of R, G, B of pixel p in a stored line.
  void ComponentOffsets(uint32_t p, uint32_t* r, uint32_t* g, uint32_t* b) const;

  bool m_bActive = false;
  uint32_t m_b4Layout = 0;
  uint32_t m_b4Width = 0;
  uint32_t m_b4LineSize = 0;
  uint32_t m_b4LineCount = 0;
  uint32_t m_b4LastLine = 0;
  double m_adKernel[25] = {};
  std::unique_ptr<unsigned char[]> m_pbLines;
  std::unique_ptr<double[]> m_pdLuminance;
  uint32_t m_b4RowLength = 0;
  Slot m_aSlots[10] = {};
};

}  // namespace dizcolor
