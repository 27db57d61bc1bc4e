/*
 * Wraps a swath record in a queue item and pushes it to a source pad. Initialize stores the pad
 * and creates the one item that later sends reuse, so it has to run before SendSwathData. Both
 * copy directions expand the same field list, which keeps them in step when a field is added. The
 * two slot types stand outside the list because only the way back to the record needs a cast.
 */
#include <diz/qswath.h>
#include <diz/sendswath.h>
#include <zyta/pad.h>

#include <new>

// The item is owned here; the pad is only borrowed and has to outlive the last send.
SendSwath::~SendSwath() { delete m_pSwath; }

// May be called again: the pad is replaced, the item is kept. The result tells only whether the
// item exists; a null pad is stored here and makes SendSwathData return 0.
int SendSwath::Initialize(ZYTA::SOURCEPAD* pad) {
  m_pPad = pad;
  if (!m_pSwath) m_pSwath = new (std::nothrow) QSwath();
  return m_pSwath ? 1 : 0;
}

// Record field and item member, side by side; one list serves both
// directions.
#define DIZ_SWATH_FIELDS(X)                                 \
  X(m_pbPrintStart, m_pbSwathData)                         \
  X(m_pbSwathStart, m_pbSwathStart)                        \
  X(m_b2Resolution, m_b2Resolution)                        \
  X(m_b2FiregroupCount, m_b2FiregroupCount)                \
  X(m_b2CyanFiregroupCount, m_b2CyanFiregroupCount)        \
  X(m_b2YellowFiregroupCount, m_b2YellowFiregroupCount)    \
  X(m_b2MagentaFiregroupCount, m_b2MagentaFiregroupCount)  \
  X(m_b2LeftPrintPos, m_b2LeftPrintPos)                    \
  X(m_b2NextLeftPrintPos, m_b2NextLeftPrintPos)            \
  X(m_b2NextRightPrintPos, m_b2NextRightPrintPos)          \
  X(m_b2RightPrintPos, m_b2RightPrintPos)                  \
  X(m_b2CyanStartPos, m_b2CyanStartPos)                    \
  X(m_b2MagentaStartPos, m_b2MagentaStartPos)              \
  X(m_b2YellowStartPos, m_b2YellowStartPos)                \
  X(m_ab4DotCount[0], m_ab4DotCount[0])                    \
  X(m_ab4DotCount[1], m_ab4DotCount[1])                    \
  X(m_ab4DotCount[2], m_ab4DotCount[2])                    \
  X(m_ab4DotCount[3], m_ab4DotCount[3])                    \
  X(m_ab4DotCount[4], m_ab4DotCount[4])                    \
  X(m_ab4DotCount[5], m_ab4DotCount[5])                    \
  X(m_b4NextVertMoveBeforePrint, m_b4NextVertMoveBeforePrint) \
  X(m_b4SwathLength, m_b4SwathLength)                      \
  X(m_b4VertMoveBeforePrint, m_b4VertMoveBeforePrint)      \
  X(m_bBytesPerFireGroup, m_bBytesPerFireGroup)            \
  X(m_eCompression, m_eCompression)                        \
  X(m_fEmptySwath, m_fEmptySwath)                          \
  X(m_ePrintHead, m_ePrintHead)                            \
  X(m_eNextPrintHead, m_eNextPrintHead)                    \
  X(m_ePrintDirection, m_ePrintDirection)                  \
  X(m_eNextPrintDirection, m_eNextPrintDirection)          \
  X(m_b2SwathNozzelByteSize, m_b2SwathNozzelByteSize)      \
  X(m_bOverflow, m_bOverflow)                              \
  X(m_b4SwathByteSize, m_b4SwathByteSize)                  \
  X(m_b2NextFiregroupCount, m_b2NextFiregroupCount)        \
  X(m_b2NextCyanFiregroupCount, m_b2NextCyanFiregroupCount) \
  X(m_b2NextYellowFiregroupCount, m_b2NextYellowFiregroupCount) \
  X(m_b2NextMagentaFiregroupCount, m_b2NextMagentaFiregroupCount) \
  X(m_b2NextCyanStartPos, m_b2NextCyanStartPos)            \
  X(m_b2NextMagentaStartPos, m_b2NextMagentaStartPos)      \
  X(m_b2NextYellowStartPos, m_b2NextYellowStartPos)        \
  X(m_b2PrintSpeed, m_b2PrintSpeed)                        \
  X(m_b2NextPrintSpeed, m_b2NextPrintSpeed)                \
  X(m_bNumPasses, m_bPasses)                               \
  X(m_fInJumpZone, m_fJumpZone)                            \
  X(m_bSkewPattern, m_bSkewPattern)

// Each list entry becomes one assignment, so X(m_pbPrintStart, m_pbSwathData) gives
// item->m_pbSwathData = info.m_pbPrintStart. Where the two names differ, the record's name comes
// first.
void SendSwath::CopyToItem(const PrinterCommand::tagPrinterCmdSwathInfo& info, QSwath* item) {
#define DIZ_TO_ITEM(field, member) item->member = info.field;
  DIZ_SWATH_FIELDS(DIZ_TO_ITEM)
#undef DIZ_TO_ITEM
  item->m_eSlotType = info.m_eSlotType;
  item->m_eNextSlotType = info.m_eNextSlotType;
}

// The record is reset first, so a field that the list does not name holds its starting value and
// nothing left over from the caller.
void SendSwath::CopyFromItem(const QSwath& item, PrinterCommand::tagPrinterCmdSwathInfo* info) {
  PrinterCommand::InitSwathInfo(info);
#define DIZ_FROM_ITEM(field, member) info->field = item.member;
  DIZ_SWATH_FIELDS(DIZ_FROM_ITEM)
#undef DIZ_FROM_ITEM
  info->m_eSlotType = static_cast<tagDIZCartridgeLocationType>(item.m_eSlotType);
  info->m_eNextSlotType = static_cast<tagDIZCartridgeLocationType>(item.m_eNextSlotType);
}

// Returns 0 without pushing when the record, the item or the pad is absent, otherwise what the pad
// returns. The same item goes out each time, so the next call overwrites what a receiver may still
// be looking at.
int SendSwath::SendSwathData(PrinterCommand::tagPrinterCmdSwathInfo* info) {
  if (!info || !m_pSwath || !m_pPad) return 0;
  CopyToItem(*info, m_pSwath);
  return m_pPad->Push(m_pSwath);
}
