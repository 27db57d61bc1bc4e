// Print controller: swath headers. Each record is sent one swath late, once
// the next swath's record exists, so that it can describe its successor.
#include <diz/printcontroller.h>
#include <diz/printhead.h>
#include <diz/sendswath.h>
#include <zyta/properties.h>

#include <algorithm>

namespace {

constexpr uint32_t kMinColorSpan = 39;  // bytes a reported colour span covers at least

// Offset-mode period of a descriptor (0: none) and the mode it toggles to.
struct OffsetModeRow {
  int32_t descriptor;
  // Swaths counted between two toggles.
  uint16_t period;
  uint8_t toggle;
  bool needsSetting;  // only with "UseOffsetModes"
};
const OffsetModeRow kOffsetModes[] = {
    {76, 1, 1, false}, {77, 1, 1, false}, {78, 1, 1, false}, {79, 2, 1, false}, {83, 2, 1, false},
    {84, 2, 1, false}, {109, 2, 1, false}, {33, 1, 4, true}, {34, 1, 4, true},  {106, 1, 4, true},
    {52, 2, 2, true},  {54, 2, 2, true},  {108, 2, 2, true},
};

}  // namespace

// Runs before BuildSwathHeader counts the swath. With the counter starting at 0, period 1 toggles
// from the second swath on at each swath, and period 2 at the third, fifth and seventh.
void PrintController::UpdateOffsetMode(unsigned slot) {
  uint32_t useOffsetModes = 0;
  if (m_pDebugProperties) m_pDebugProperties->GetProperty("UseOffsetModes", &useOffsetModes, 0u, "ESwathBuilder");
  for (const OffsetModeRow& row : kOffsetModes) {
    if (row.descriptor != m_Descriptor.sb4Descriptor || (row.needsSetting && !useOffsetModes)) continue;
    if (m_ab2OffsetModeCounter[slot] == row.period) {
      // The mode swings between 0 and the row's value, so descriptor 33 gives 0, 4, 0, 4. The
      // restarted counter is also the swath number ReadNozzleRow hands to the shingle masks, so a
      // changed period shifts the shingling too.
      m_abOffsetMode[slot] = m_abOffsetMode[slot] ? 0 : row.toggle;
      m_ab2OffsetModeCounter[slot] = 0;
    }
    return;
  }
}

// The swath's dots per colour as pairs (its first queue's, its other
// queues') where the swath header reads each plane's two counts: a colour
// head's planes C, M, Y at 0-1, 2-3, 4-5, a photo head's at 0-3, 1-4, 2-5
// (its banks in the record's order); a black head has a plane per colour
// and one total for each.
void PrintController::ArrangeHeaderCounts(Printhead* head, uint32_t* six) const {
  std::fill(six, six + 6, 0u);
  const unsigned colors = std::min<unsigned>(head->GetNumberOfColorsOnHead(), 3);
  for (unsigned b = 0; b < colors; ++b) {
    const uint32_t first = m_ab4BankDots[b][0], second = m_ab4BankDots[b][1];
    // Pairs (10,2), (20,4), (30,6) become 10,2,20,4,30,6 on a colour head and 10,20,30,2,4,6 on a
    // photo head. On a black head they become 12,24,36,0,0,0.
    switch (head->GetHeadType()) {
      case CT_K:
        six[b] = first + second;
        break;
      case CT_Kcm:
        six[b] = first;
        six[3 + b] = second;
        break;
      default:
        six[2 * b] = first;
        six[2 * b + 1] = second;
        break;
    }
  }
}

// Fills the current record from what BuildSwath left behind, copies its key values into the
// previous record as that one's successor, sends the previous record and then swaps the two.
void PrintController::BuildSwathHeader(Printhead* head, uint8_t segment, uint32_t*) {
  PrinterCommand::tagPrinterCmdSwathInfo& c = m_aSwathInfo[m_bCurrent];
  PrinterCommand::tagPrinterCmdSwathInfo& p = m_aSwathInfo[m_bPrevious];
  const tagDIZCartridgeLocationType slot = head->GetSlotType();
  const unsigned s = slot == CL_SLOT2 ? 1 : 0;
  // The count is 1 after the first swath and returns to 1 after later ones, because one record
  // stays held until PrintLastSwath.
  ++m_bHeldSwaths;
  c.m_fEmptySwath = 0;
  c.m_b4SwathByteSize = m_b4SwathByteSize;
  c.m_b2PrintSpeed = head->GetPrintSpeed();
  c.m_bNumPasses = head->GetNumPasses();
  if (s == 0) UpdateOffsetMode(0);
  uint32_t cyanMarker = 0;
  if (m_pDebugProperties) m_pDebugProperties->GetProperty("PrintCyanMarker", &cyanMarker, 0u, "ESwathBuilder");
  // Has to come before the colour spans are read below, because the marker replaces the cyan span
  // and the swath's edges.
  if (cyanMarker == 1 && head->GetHeadType() == CT_CMY) MarkCyanAtSwathBottom(head->GetFiregroupByteSize());
  ++m_ab2OffsetModeCounter[s];

  if (s == 0 || head->GetHeadType() == CT_Kcm) {
    for (unsigned color = 0; color < 3; ++color) {
      uint32_t& left = m_ab4ColorLeft[color];
      uint32_t& right = m_ab4ColorRight[color];
      // A span of 10 to 20 grows on the right to 10 to 49. One of 100 to 110 grows on the left to
      // 71 to 110, as there is room. An empty colour, with both ends equal, stays empty.
      if (right > left && right - left < kMinColorSpan) {
        if (left < kMinColorSpan + 1) {
          right = left + kMinColorSpan;
        } else {
          left = right - kMinColorSpan;
          // Keeps the swath's left edge at or before the colour's, since the start positions below
          // are distances from it.
          m_b4Left = std::min(m_b4Left, left);
        }
      }
    }
    // Spans are in row bytes, hence the factor 8 for the counts and starts.
    uint16_t* const counts[3] = {&c.m_b2CyanFiregroupCount, &c.m_b2MagentaFiregroupCount, &c.m_b2YellowFiregroupCount};
    uint16_t* const starts[3] = {&c.m_b2CyanStartPos, &c.m_b2MagentaStartPos, &c.m_b2YellowStartPos};
    for (unsigned color = 0; color < 3; ++color) {
      *counts[color] = static_cast<uint16_t>((m_ab4ColorRight[color] - m_ab4ColorLeft[color]) * 8);
      *starts[color] = static_cast<uint16_t>((m_ab4ColorLeft[color] - m_b4Left) * 8);
    }
  }
  c.m_bSkewPattern = m_abSkewPattern[s];

  const signed char offset =
      static_cast<signed char>(m_pMode->CalculateSwathOffset(slot, segment) + m_abOffsetMode[s]);
  // Positions are in units of 1/4800 inch: at a resolution of 600 a dot is 8 units and a row byte
  // 64. A resolution of zero gives a step of zero instead of a division by zero.
  const uint32_t step = m_aSlot[s].horizontalRes ? 4800 / m_aSlot[s].horizontalRes : 0;
  unsigned char* buffer = m_apbSwathBuffer[m_bCurrent];
  c.m_b2SwathNozzelByteSize = static_cast<uint16_t>(m_aSlot[s].swathNozzleBytes);
  c.m_bOverflow = static_cast<uint8_t>(m_aSlot[s].margin);
  c.m_bBytesPerFireGroup = static_cast<uint8_t>(head->GetFiregroupByteSize());
  // Skips the blank columns at the left. With 8 fire groups per byte, 20 bytes per group and a
  // left edge of 10, printing starts 1600 bytes into the buffer.
  c.m_pbPrintStart = buffer + static_cast<size_t>(head->GetFiregroupsPerByte()) * m_b4Left * head->GetFiregroupByteSize();
  c.m_pbSwathStart = buffer;
  c.m_b2FiregroupCount = static_cast<uint16_t>(head->GetFiregroupsPerByte() * (m_b4Right - m_b4Left));
  c.m_b2LeftPrintPos = static_cast<uint16_t>(offset + static_cast<int32_t>(m_b4Left * 8 * step));
  c.m_b2RightPrintPos = static_cast<uint16_t>(offset + static_cast<int32_t>(m_b4Right * 8 * step));
  c.m_b4SwathLength = 255;
  // Includes the paper moved since the last header, also across swaths that turned out empty.
  c.m_b4VertMoveBeforePrint = static_cast<uint32_t>(m_sb4AccumulatedMovement + m_sb4Underfeed);
  c.m_fInJumpZone = m_fJumpZone;
  c.m_ePrintHead = head->GetHeadType();
  c.m_eSlotType = slot;
  c.m_b2Resolution = static_cast<uint16_t>(m_aSlot[s].horizontalRes);
  c.m_eCompression = m_eCompression;
  c.m_ePrintDirection = m_pMode->GetPrintDirection(slot, m_fDualHead);
  ArrangeHeaderCounts(head, c.m_ab4DotCount);

  // The successor's values are final at this point, so the held record can be completed and sent.
  p.m_b2NextLeftPrintPos = c.m_b2LeftPrintPos;
  p.m_b2NextRightPrintPos = c.m_b2RightPrintPos;
  p.m_b4NextVertMoveBeforePrint = c.m_b4VertMoveBeforePrint;
  p.m_eNextPrintDirection = c.m_ePrintDirection;
  p.m_eNextPrintHead = c.m_ePrintHead;
  p.m_eNextSlotType = c.m_eSlotType;
  p.m_b2NextFiregroupCount = c.m_b2FiregroupCount;
  p.m_b2NextCyanFiregroupCount = c.m_b2CyanFiregroupCount;
  p.m_b2NextMagentaFiregroupCount = c.m_b2MagentaFiregroupCount;
  p.m_b2NextYellowFiregroupCount = c.m_b2YellowFiregroupCount;
  p.m_b2NextCyanStartPos = c.m_b2CyanStartPos;
  p.m_b2NextMagentaStartPos = c.m_b2MagentaStartPos;
  p.m_b2NextYellowStartPos = c.m_b2YellowStartPos;
  p.m_b2NextPrintSpeed = c.m_b2PrintSpeed;

  // Before the first swath the previous record holds no swath, so there is nothing to send.
  if (m_fFirstSwath) {
    m_fFirstSwath = 0;
  } else {
    if (p.m_fEmptySwath == 0) Send(p);
    --m_bHeldSwaths;
  }
  // The movement now belongs to this record and must not be reported again by the next one.
  m_sb4AccumulatedMovement = 0;
  m_sb4Underfeed = 0;
  // Buffers alternate together with the records. The held record points into its own buffer, so
  // the next BuildSwath has to write into the other one until this record is sent.
  std::swap(m_bCurrent, m_bPrevious);
}

// Sends the record still held at the end. Having no successor, it is given its own positions and
// counts as the next ones, with no movement and the opposite direction.
void PrintController::PrintLastSwath() {
  // Covers a page without any swath, and a second call after the held one has gone.
  if (!m_bHeldSwaths) return;
  PrinterCommand::tagPrinterCmdSwathInfo& last = m_aSwathInfo[m_bPrevious];
  last.m_b2NextLeftPrintPos = last.m_b2LeftPrintPos;
  last.m_b2NextRightPrintPos = last.m_b2RightPrintPos;
  last.m_eNextPrintHead = last.m_ePrintHead;
  last.m_eNextSlotType = last.m_eSlotType;
  last.m_b2NextFiregroupCount = last.m_b2FiregroupCount;
  last.m_b2NextCyanFiregroupCount = last.m_b2CyanFiregroupCount;
  last.m_b2NextMagentaFiregroupCount = last.m_b2MagentaFiregroupCount;
  last.m_b2NextYellowFiregroupCount = last.m_b2YellowFiregroupCount;
  last.m_b2NextCyanStartPos = last.m_b2CyanStartPos;
  last.m_b2NextMagentaStartPos = last.m_b2MagentaStartPos;
  last.m_b2NextYellowStartPos = last.m_b2YellowStartPos;
  last.m_b4NextVertMoveBeforePrint = 0;
  last.m_eNextPrintDirection = last.m_ePrintDirection != 1 ? 1 : 0;
  Send(last);
  --m_bHeldSwaths;
}

// The sender takes a pointer it may write through, so it gets a copy. A missing sender or a failed
// transfer is only counted; the caller is not told.
void PrintController::Send(const PrinterCommand::tagPrinterCmdSwathInfo& record) {
  PrinterCommand::tagPrinterCmdSwathInfo copy = record;
  if (!m_pSender || !m_pSender->SendSwathData(&copy)) ++m_b4SendFailures;
}
