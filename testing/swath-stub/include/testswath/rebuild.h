// Undoes what the swath builder did: places the dots of each QSwath back on
// a page of print rows, by the head's nozzle maps, rows and shifts and the
// mode's swath layout, following the paper by the swaths' vertical moves.
// For heads whose fire groups take every pixel (Rotator8).
#pragma once

#include <diz/printercommand.h>
#include <diz/printhead.h>
#include <diz/printmodeinfo.h>

#include <cstdint>
#include <vector>

namespace testswath {

class PageRebuilder {
 public:
  // `rows` print rows of `width` pixels, one bit plane per colour.
  PageRebuilder(uint32_t width, uint32_t rows, unsigned planes);

  // Adds one swath (in the order the swaths were sent; its bytes at
  // m_pbSwathStart). Answers the number of dots that landed where the page
  // already had one.
  uint64_t AddSwath(const PrinterCommand::tagPrinterCmdSwathInfo& swath, Printhead* head, PrintModeInfo* mode);

  bool Dot(unsigned plane, uint32_t row, uint32_t x) const;
  // Dots that fell outside the page.
  uint64_t Outside() const { return m_outside; }
  // Print rows the paper moved before each swath, in order.
  const std::vector<int32_t>& Moves() const { return m_moves; }
  int32_t PaperPosition() const { return m_position; }

 private:
  bool Set(unsigned plane, int64_t row, int64_t x);

  uint32_t m_width, m_rows;
  unsigned m_planes;
  std::vector<uint8_t> m_bits;  // plane, row, x
  int32_t m_position = -1;
  uint64_t m_outside = 0;
  std::vector<int32_t> m_moves;
};

}  // namespace testswath
