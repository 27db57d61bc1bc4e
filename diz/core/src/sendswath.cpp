#include <diz/qswath.h>
#include <diz/sendswath.h>
#include <zyta/pad.h>

#include <new>

SendSwath::~SendSwath() { delete m_pSwath; }

int SendSwath::Initialize(ZYTA::SOURCEPAD* pad) {
  m_pPad = pad;
  if (!m_pSwath) m_pSwath = new (std::nothrow) QSwath();
  return m_pSwath ? 1 : 0;
}

void SendSwath::CopyToItem(const PrinterCommand::tagPrinterCmdSwathInfo& i, QSwath* q) {
  q->m_pbSwathData = i.m_pbPrintStart;
  q->m_pbSwathStart = i.m_pbSwathStart;
  q->m_b2Resolution = i.m_b2Resolution;
  q->m_b2FiregroupCount = i.m_b2FiregroupCount;
  q->m_b2CyanFiregroupCount = i.m_b2CyanFiregroupCount;
  q->m_b2YellowFiregroupCount = i.m_b2YellowFiregroupCount;
  q->m_b2MagentaFiregroupCount = i.m_b2MagentaFiregroupCount;
  q->m_b2LeftPrintPos = i.m_b2LeftPrintPos;
  q->m_b2NextLeftPrintPos = i.m_b2NextLeftPrintPos;
  q->m_b2NextRightPrintPos = i.m_b2NextRightPrintPos;
  q->m_b2RightPrintPos = i.m_b2RightPrintPos;
  q->m_b2CyanStartPos = i.m_b2CyanStartPos;
  q->m_b2MagentaStartPos = i.m_b2MagentaStartPos;
  q->m_b2YellowStartPos = i.m_b2YellowStartPos;
  for (int k = 0; k < 6; ++k) q->m_ab4DotCount[k] = i.m_ab4DotCount[k];
  q->m_b4NextVertMoveBeforePrint = i.m_b4NextVertMoveBeforePrint;
  q->m_b4SwathLength = i.m_b4SwathLength;
  q->m_b4VertMoveBeforePrint = i.m_b4VertMoveBeforePrint;
  q->m_bBytesPerFireGroup = i.m_bBytesPerFireGroup;
  q->m_eCompression = i.m_eCompression;
  q->m_fEmptySwath = i.m_fEmptySwath;
  q->m_ePrintHead = i.m_ePrintHead;
  q->m_eNextPrintHead = i.m_eNextPrintHead;
  q->m_ePrintDirection = i.m_ePrintDirection;
  q->m_eNextPrintDirection = i.m_eNextPrintDirection;
  q->m_b2SwathNozzelByteSize = i.m_b2SwathNozzelByteSize;
  q->m_bOverflow = i.m_bOverflow;
  q->m_b4SwathByteSize = i.m_b4SwathByteSize;
  q->m_b2NextFiregroupCount = i.m_b2NextFiregroupCount;
  q->m_b2NextCyanFiregroupCount = i.m_b2NextCyanFiregroupCount;
  q->m_b2NextYellowFiregroupCount = i.m_b2NextYellowFiregroupCount;
  q->m_b2NextMagentaFiregroupCount = i.m_b2NextMagentaFiregroupCount;
  q->m_b2NextCyanStartPos = i.m_b2NextCyanStartPos;
  q->m_b2NextMagentaStartPos = i.m_b2NextMagentaStartPos;
  q->m_eSlotType = i.m_eSlotType;
  q->m_eNextSlotType = i.m_eNextSlotType;
  q->m_b2NextYellowStartPos = i.m_b2NextYellowStartPos;
  q->m_b2PrintSpeed = i.m_b2PrintSpeed;
  q->m_b2NextPrintSpeed = i.m_b2NextPrintSpeed;
  q->m_bPasses = i.m_bNumPasses;
  q->m_fJumpZone = i.m_fInJumpZone;
  q->m_bSkewPattern = i.m_bSkewPattern;
}

int SendSwath::SendSwathData(PrinterCommand::tagPrinterCmdSwathInfo* info) {
  if (!info || !m_pSwath || !m_pPad) return 0;
  CopyToItem(*info, m_pSwath);
  return m_pPad->Push(m_pSwath);
}
