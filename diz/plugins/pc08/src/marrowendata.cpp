// Swath and raster data of a Marrowen page. The pending-swath slots and the
// raster page frame live here; the swath and raster data commands build on
// them.
#include <pcg/marrowenprintercommand.h>

#include "commandbytes.h"

// Marks a pending slot as empty. The segment data pointers are left alone, because
// AllocateSwathBuffers and ReleaseSegmentBuffers manage that memory and it stays usable for the
// next swath. The constructor and SendSwathsToPrinter share this reset, so a new slot and a
// flushed one start from the same values.
void MarrowenPrinterCommand::ResetSwath(tagSWATH* slot) {
  slot->m_fEmpty = 1;
  slot->m_ePrintHead = CT_CMY;
  for (int i = 0; i < 3; ++i) {
    slot->m_ab2FiregroupCount[i] = 0;
    slot->m_abSegmentCount[i] = 0;
  }
  for (int i = 0; i < 15; ++i) {
    slot->m_abSegmentColor[i] = 0xFF;
    slot->m_aSegment[i].m_b4DataSize = 0;
    slot->m_aSegment[i].m_b4SendSize = 0;
    slot->m_aSegment[i].m_eCompression = 1;
  }
  SwathInfo& r = slot->m_Info;
  uint16_t* positions[] = {&r.m_b2LeftPrintPos,     &r.m_b2RightPrintPos,     &r.m_b2NextLeftPrintPos,
                           &r.m_b2NextRightPrintPos, &r.m_b2CyanStartPos,      &r.m_b2MagentaStartPos,
                           &r.m_b2YellowStartPos,    &r.m_b2NextCyanStartPos,  &r.m_b2NextMagentaStartPos,
                           &r.m_b2NextYellowStartPos, &r.m_b2FiregroupCount,   &r.m_b2CyanFiregroupCount,
                           &r.m_b2MagentaFiregroupCount, &r.m_b2YellowFiregroupCount, &r.m_b2NextFiregroupCount,
                           &r.m_b2NextCyanFiregroupCount, &r.m_b2NextMagentaFiregroupCount,
                           &r.m_b2NextYellowFiregroupCount};
  for (uint16_t* field : positions) *field = 0;
  for (uint32_t& count : r.m_ab4DotCount) count = 0;
  r.m_eCompression = 3;
  r.m_fEmptySwath = 1;
  r.m_eNextPrintHead = CT_CMY;
  r.m_ePrintDirection = PD_LTOR;
  r.m_eNextPrintDirection = PD_LTOR;
  r.m_pbPrintStart = nullptr;
  r.m_pbSwathStart = nullptr;
}

uint32_t MarrowenPrinterCommand::PrintSwath(SwathInfo*) { return m_fPageFailed ? 0 : 1; }

void MarrowenPrinterCommand::SendSwathsToPrinter(SwathInfo*) {
  m_b4PendingCompressedBytes = 0;
  m_fDualHeadAllowed = m_fDualHeadPrinting;
  ResetSwath(&m_aSwath[0]);
  ResetSwath(&m_aSwath[1]);
}

uint32_t MarrowenPrinterCommand::SendRasterToPrinter(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                     unsigned char*) {
  return m_fPageFailed ? 0 : 1;
}

void MarrowenPrinterCommand::RasterStartPageCmd(const PageInfo& page) {
  // Whole multiples of 600 dpi, never below 1: 300 gives 1, 1200 gives 2, 2400 gives 4.
  m_b4VerticalFactor = page.Slot1VerticalInputRes < 600 ? 1 : page.Slot1VerticalInputRes / 600;
  m_b4HorizontalFactor = page.Slot1HorizontalInputRes < 600 ? 1 : page.Slot1HorizontalInputRes / 600;
  uint32_t q = 1;
  if (m_ePrintQuality == PQ_QUICK_PRINT && m_eMediaType == MT_GLOSSY) {
    q = 2;
    // The divisor of a quick glossy page turns 2 only here, after StartPage has worked out the
    // start positions with 1. SetStartPositions doubles such pages itself, so an earlier change
    // would double them twice.
    m_b2HorizontalDivisor = 2;
  }
  m_b4PagePixelsPerRaster = m_b4HorizontalFactor * page.PrintableWidth * q;
  // Duplex types other than 1 to 3 leave the flag as it was.
  if (page.DuplexType == 2) m_fDuplexPageEnd = 1;
  if (page.DuplexType == 1 || page.DuplexType == 3) m_fDuplexPageEnd = 0;
}

void MarrowenPrinterCommand::RasterEndPageCmd(uint32_t abandon, uint32_t more) {
  pcg::CommandBytes<5> c;
  c.PutHeader(pcg::kRaster, 0x01, 0x02);
  // Abandoning wins over more: the byte is 1 for an abandoned page, otherwise 2 when more is set
  // and 0 when it is not.
  c.Put8(4, abandon ? 1 : more ? 2 : 0);
  SendCommandBytes(c.Data(), c.Size());
}
