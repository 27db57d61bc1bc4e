// Printer-command seam: the object of the command-generator plug-in that
// writes the printer's command language, the two records that cross it and
// the command sink it writes into. The core builds the swath record; the
// command-generator element (a plug-in) builds the page record, creates the
// object by the start-document name "PrinterCommandClassName" and drives it.
//
// A plug-in factory answers the name with the object converted to
// PrinterCommand* first and then to void*.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

namespace ZYTA {
class PROPERTIES;
class SOURCEPAD;
}  // namespace ZYTA
class QPrintCommand;
class SendCommand;

class DIZ_EXPORT PrinterCommand {
 public:
  // One page's settings, gathered by the element from the start-page item
  // (page keys and the swath setup's descriptor bag) and the swath-size
  // item. Lent to StartPage for the call.
  struct tagPrinterCmdPageInfo {
    uint32_t PrintableHeight;  // with the top and bottom over-spray
    uint32_t PrintableWidth;   // with the left and right over-spray
    uint32_t SwathByteSize;    // 0: the page comes as rasters
    int32_t LeftMargin;
    int32_t TopMargin;
    int32_t PaperCharacteristics;
    int32_t PaperTrayLocation;
    int32_t MediaType;
#if !defined(CVN_FAMILY_PB08)
    int32_t RawMediaType;
#endif
    int32_t PrintQuality;
    uint32_t QuickPick;
    uint32_t UseBothTrays;
    uint32_t DualHeadPrinting;
    uint32_t EdgeToEdge;
    uint16_t LeftOverSprayPixels;
    uint16_t DraftHorizontalAlignment;
    uint16_t NonDraftHorizontalAlignment;
    uint16_t DraftVerticalAlignment;     // (v + 4) >> 3 of the page value
    uint16_t NonDraftVerticalAlignment;  // (v + 4) >> 3 of the page value
    uint16_t HorizontalInputResolution;
    uint16_t Slot1DraftBidiAlignment;
    uint16_t Slot2DraftBidiAlignment;
    uint16_t Slot1NonDraftBidi[3];  // colour banks cyan, magenta, yellow
    uint16_t Slot2NonDraftBidi[3];
    uint8_t Slot1SkewPattern;
    uint8_t Slot2SkewPattern;
    uint16_t Slot1SkewValue;
    uint16_t Slot2SkewValue;
    uint16_t VerticalInputResolution;
    int32_t Compression;
    uint32_t MaximumDualHeadMemory;
    uint32_t PrinterFamily;
    uint32_t PrinterSubFamily;
    uint16_t Slot1_Vertical_Bidi;
    uint16_t Slot2_Vertical_Bidi;
    uint16_t Slot1NonDraftBidiFar[3];
    uint16_t Slot2NonDraftBidiFar[3];
    // Slot 1 even LTOR, slot 2 even LTOR, slot 1 even RTOL, slot 2 even
    // RTOL, then the same four for the odd nozzles.
    int16_t NozzleOffsetAdjust[8];
    uint16_t PhysicalWidth;
    uint16_t E2EStartPosOffsetAdjust;
    int32_t LeftMarginAdjust;
    int32_t TopMarginAdjust;
    int32_t TopFormAdjust;
    uint16_t FrontDistAfterInd;
    uint16_t FrontDistRev;
    uint16_t RearDistAfterInd;
    uint16_t RearDistRev;
    uint16_t TopForm;
    uint32_t HeadToHeadOffsetKcm;
    uint32_t HeadToHeadOffsetK;
    uint16_t PrintHeadSet;
    int32_t CMYKBinaryDescriptor;
    int32_t FileType;
    int32_t Slot1Type;
    int32_t Slot2Type;
    uint16_t Slot1NumberOfPlanes;
    uint16_t Slot2NumberOfPlanes;
    uint32_t Slot1VerticalRes;
    uint32_t Slot2VerticalRes;
    uint32_t Slot1HorizontalRes;
    uint32_t Slot2HorizontalRes;
    uint32_t Slot1VerticalInputRes;
    uint32_t Slot2VerticalInputRes;
    uint32_t Slot1HorizontalInputRes;
    uint32_t Slot2HorizontalInputRes;
    int32_t DuplexType;
    int32_t DuplexDryTimeDelay;
    int32_t PageIntent;
#ifdef CVN_MONOLITHIC
    uint32_t PhysicalHeight;  // the page's "PhysicalHeight"
#endif
  };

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
    // The dots the swath prints, bank by bank, each bank's as a first and a
    // second count (of its first queue, of its other queues) that the
    // swath header adds up for the bank's plane: a colour head's cyan,
    // magenta and yellow banks at 0-1, 2-3 and 4-5; a photo head's at 0-3,
    // 1-4 and 2-5; a black head's a total per colour at 0, 1.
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

  // Abort flag: 0 normal end, nonzero abort. Both answer 1.
  virtual uint32_t EndPage(uint32_t abortFlag) = 0;
  virtual uint32_t EndDocument(uint32_t abortFlag) = 0;
  // Nonzero when the page started; 0 when its buffers could not be had (the
  // page's commands may have gone out by then).
  virtual uint32_t StartPage(tagPrinterCmdPageInfo* page) = 0;
  // Keeps the sink (not owned); 0 on failure.
  virtual uint32_t StartDocument(SendCommand* sink) = 0;
  // Nonzero when the swath was taken.
  virtual uint32_t PrintSwath(tagPrinterCmdSwathInfo* swath) = 0;
#ifdef CVN_MONOLITHIC
  // The three halftone dot counts of the raster line that comes next (lent
  // for the call).
  virtual void SetHTDotCounts(const uint32_t* counts) = 0;
#endif
  // One binary raster line and its place: x start, line number, first and
  // end pixel of its non-blank span, pixels and bytes of the line. Nonzero
  // when the line was taken.
  virtual uint32_t SendRasterToPrinter(uint32_t xStart, uint32_t yStart, uint32_t xStartOffsetPixel,
                                       uint32_t xEndOffsetPixel, uint32_t pixelsPerRaster,
                                       uint32_t bytesPerRaster, unsigned char* raster) = 0;
  virtual void TestInvariant(const char* file, uint16_t line) = 0;
  // The element's own property list (not owned), for its settings.
  virtual void SetDebugProperties(ZYTA::PROPERTIES* settings) = 0;
};

// The command sink: every command leaves as one QPrintCommand pushed through
// the element's source pad. The bytes are lent for the push, never copied.
// Implemented by the command-generator library, not by the core.
class SendCommand {
 public:
  SendCommand() = default;
  virtual ~SendCommand();  // deletes the item
  SendCommand(const SendCommand&) = delete;
  SendCommand& operator=(const SendCommand&) = delete;

  // Keeps the pad (not owned) and creates the reused item; 1 when it exists.
  int Initialize(ZYTA::SOURCEPAD* pad);
  // Pushes the bytes; answers the receiver's answer, 0 without an item, a
  // pad or a peer. A refusal is remembered until ClearRefused.
  int SendPrintCommand(const unsigned char* command, uint32_t length);

  bool Refused() const { return m_fRefused; }
  void ClearRefused() { m_fRefused = false; }

 private:
  ZYTA::SOURCEPAD* m_pPad = nullptr;     // not owned
  QPrintCommand* m_pCommand = nullptr;  // owned
  bool m_fRefused = false;
};
