// Printer-command seam: the object of the command-generator plug-in that
// writes the printer's command language. The core only builds its swath
// record; the command generator adds the page record and the operations.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

class DIZ_EXPORT PrinterCommand {
 public:
  // One swath as the print controller describes it. The "Next" fields
  // describe the swath sent after this one. The swath bytes stay the
  // controller's; they are lent for the push that carries the record.
  struct tagPrinterCmdSwathInfo {
    unsigned char* m_pbPrintStart;  // first byte of the leftmost printed column
    unsigned char* m_pbSwathStart;  // start of the swath buffer
    uint16_t m_b2Resolution;
    uint16_t m_b2FiregroupCount;
    uint16_t m_b2CyanFiregroupCount;
    uint16_t m_b2YellowFiregroupCount;
    uint16_t m_b2MagentaFiregroupCount;
    uint16_t m_b2LeftPrintPos;
    uint16_t m_b2NextLeftPrintPos;
    uint16_t m_b2NextRightPrintPos;
    uint16_t m_b2RightPrintPos;
    uint16_t m_b2CyanStartPos;
    uint16_t m_b2MagentaStartPos;
    uint16_t m_b2YellowStartPos;
    uint32_t m_ab4DotCount[6];
    uint32_t m_b4NextVertMoveBeforePrint;
    uint32_t m_b4SwathLength;
    uint32_t m_b4VertMoveBeforePrint;
    uint8_t m_bBytesPerFireGroup;
    tagDIZCompressionType m_eCompression;
    uint32_t m_fEmptySwath;
    uint32_t m_ePrintHead;  // a tagDIZCartridgeType
    uint32_t m_eNextPrintHead;
    uint32_t m_ePrintDirection;  // a tagPrintDirection
    uint32_t m_eNextPrintDirection;
    void* m_pReserved;  // zero from the core, carried unchanged
    uint16_t m_b2SwathNozzelByteSize;
    uint8_t m_bOverflow;
    uint32_t m_b4SwathByteSize;
    uint16_t m_b2NextFiregroupCount;
    uint16_t m_b2NextCyanFiregroupCount;
    uint16_t m_b2NextYellowFiregroupCount;
    uint16_t m_b2NextMagentaFiregroupCount;
    uint16_t m_b2NextCyanStartPos;
    uint16_t m_b2NextMagentaStartPos;
    tagDIZCartridgeLocationType m_eSlotType;
    tagDIZCartridgeLocationType m_eNextSlotType;
    uint16_t m_b2NextYellowStartPos;
    uint16_t m_b2PrintSpeed;
    uint16_t m_b2NextPrintSpeed;
    uint8_t m_bNumPasses;
    uint32_t m_fInJumpZone;
    uint8_t m_bSkewPattern;
  };

  // A record in its starting state: compression 3, empty swath 1, heads 4,
  // directions 1, everything else 0.
  static void InitSwathInfo(tagPrinterCmdSwathInfo* info);

  virtual ~PrinterCommand();
};
