/*
 * Lays printed swaths back onto a page of dots, so that the page can be compared with what went
 * in. AddSwath moves the paper position, works out a page row for a nozzle and a page column for a
 * swath byte, and hands each set bit to Set; Dot reads the page afterwards. The position carries
 * over from swath to swath, so swaths must come in print order, each of them once.
 */
#include <testswath/rebuild.h>

#include <algorithm>

namespace testswath {

PageRebuilder::PageRebuilder(uint32_t width, uint32_t rows, unsigned planes)
    : m_width(width), m_rows(rows), m_planes(planes), m_bits(static_cast<size_t>(width) * rows * planes, 0) {}

bool PageRebuilder::Dot(unsigned plane, uint32_t row, uint32_t x) const {
  if (plane >= m_planes || row >= m_rows || x >= m_width) return false;
  // One byte per dot, plane after plane, then row after row: with 2 rows of 10 dots, plane 1, row
  // 1, x 3 is (1 * 2 + 1) * 10 + 3 = 33.
  return m_bits[(static_cast<size_t>(plane) * m_rows + row) * m_width + x] != 0;
}

// Answers whether the place already had a dot.
bool PageRebuilder::Set(unsigned plane, int64_t row, int64_t x) {
  // Places are signed because a nozzle or a margin column can fall before the page edge; such dots
  // are counted in m_outside and not stored.
  if (plane >= m_planes || row < 0 || row >= m_rows || x < 0 || x >= m_width) {
    ++m_outside;
    return false;
  }
  uint8_t& bit = m_bits[(static_cast<size_t>(plane) * m_rows + static_cast<size_t>(row)) * m_width +
                        static_cast<size_t>(x)];
  const bool twice = bit != 0;
  bit = 1;
  return twice;
}

uint64_t PageRebuilder::AddSwath(const PrinterCommand::tagPrinterCmdSwathInfo& swath, Printhead* head,
                                 PrintModeInfo* mode) {
  PrintModeInfo::JobInfo jobs[2];
  PrintModeInfo::PrinterInfo printer;
  mode->GetJobInfo(jobs);
  mode->GetPrinterInfo(&printer);
  const tagDIZCartridgeLocationType slot = head->GetSlotType();
  const PrintModeInfo::JobInfo& job = jobs[slot == CL_SLOT2 ? 1 : 0];
  const int32_t unitsPerRow = job.verticalRes ? printer.verticalUnitsPerInch / job.verticalRes : 1;
  // Turns printer units into rows: 9600 units per inch at 600 rows per inch makes 16 units a row,
  // so a move of 64 is 4 rows.
  const int32_t move = static_cast<int32_t>(swath.m_b4VertMoveBeforePrint) / std::max(unitsPerRow, 1);
  m_moves.push_back(move);
  m_position += move;

  const int32_t pitch = job.baseResolution ? job.verticalRes / job.baseResolution : 1;
  const int32_t halfMargin = job.bitsPerByte / 2;
  const unsigned fgBytes = head->GetFiregroupByteSize();
  const unsigned groups = fgBytes / std::max<unsigned>(head->GetNumberColorsInFiregroup(), 1);
  const size_t columns = (static_cast<size_t>(job.columnGroupCount) + 2u * job.bitsPerByte) * 8u;
  const unsigned short* map = head->GetNozzleMap(swath.m_ePrintDirection);
  int delays[16] = {};
  head->GetColorDelays(delays);
  const unsigned char* bytes = swath.m_pbSwathStart;
  uint64_t twice = 0;
  // Without a nozzle map or swath bytes no dot is set, but the paper has already moved.
  for (unsigned c = 0; c < head->GetNumberOfColorsOnHead() && map && bytes; ++c) {
    const size_t start = mode->CalculateSwathStart(head, static_cast<unsigned char>(c));
    const int32_t highest = head->GetMaxNozzleForTheMode(static_cast<unsigned char>(c));
    const int32_t adjust = mode->AdjustRLN(static_cast<unsigned char>(c), slot);
    for (unsigned g = 0; g < groups; ++g) {
      for (unsigned k = 0; k < 8; ++k) {
        const uint16_t nozzle = static_cast<uint16_t>(map[8 * g + k] - 1);
        const int64_t row = static_cast<int64_t>(m_position) - head->GetVerticalAdjust() +
                            (static_cast<int32_t>(head->MapNozzleNumToRLN(nozzle)) - highest - delays[c]) * pitch +
                            adjust;
        const int64_t shift = head->GetNozzleHorzShiftAmt(static_cast<unsigned char>(c), nozzle,
                                                          static_cast<unsigned short>(job.horizontalRes));
        for (size_t p = 0; p < columns; ++p) {
          const size_t at = start + g + p * fgBytes;
          // The index only grows with p, so the rest of this nozzle's columns lie past the end
          // too.
          if (at >= swath.m_b4SwathByteSize) break;
          if (!((bytes[at] >> (7 - k)) & 1)) continue;
          // With 8 bits per byte the margin in front is 32 columns: p = 40 without a shift is x =
          // 8.
          if (Set(c, row, static_cast<int64_t>(p) - halfMargin * 8 - shift)) ++twice;
        }
      }
    }
  }
  return twice;
}

}  // namespace testswath
