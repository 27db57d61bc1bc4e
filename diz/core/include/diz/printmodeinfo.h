// Print-mode seam: how a print mode puts dots on paper, page by page and
// swath by swath. The swath builder creates the object by the start-document
// name "PrintModeInfoClassName", owns it and deletes it through the virtual
// destructor; its print controller calls the operations below. A print mode
// owns its printheads and rotators.
//
// A plug-in factory answers the name with the object converted to PrintModeInfo*
// first and then to void*: the swath builder converts the untyped pointer
// straight back.
#pragma once

#include <diz/binarydescriptor.h>
#include <diz/dizenums.h>

#include <cstdint>

namespace ZYTA {
class PROPERTIES;
}
class Movement;
class Printhead;

class DIZ_EXPORT PrintModeInfo {
 public:
  // Per cartridge slot (GetJobInfo writes two, slot 1 first). The core reads
  // verticalInputRes, verticalRes, horizontalRes, baseResolution (the nozzle
  // pitch), rowBytes, bitsPerByte (the margin bytes on each side of a row),
  // columnGroupCount (bytes of one nozzle's row in a swath), columnGroupSize
  // (splits of a row) and horizontalInputRes (the black fade's resolution).
  struct JobInfo {
    uint16_t horizontalInputRes;
    uint16_t verticalInputRes;
    uint16_t horizontalRes;
    uint16_t verticalRes;
    uint16_t firingResolution;
    uint16_t baseResolution;
    uint16_t rowBytes;
    uint8_t bitsPerByte;
    uint16_t columnGroupCount;
    uint16_t columnGroupSize;
    uint16_t positionsPerColumn;
  };

  // The core reads the movement resolution (verticalUnitsPerInch), the number
  // of printheads and the bytes per swath column (swathRowUnit).
  struct PrinterInfo {
    uint16_t verticalUnitsPerInch;
    uint16_t horizontalUnitsPerInch;
    uint16_t printheadCount;
    uint16_t swathRowUnit;
    uint8_t printerInfoCode;
  };

  PrintModeInfo() = default;
  PrintModeInfo(const PrintModeInfo&) = delete;
  PrintModeInfo& operator=(const PrintModeInfo&) = delete;

  virtual ~PrintModeInfo() = 0;
  virtual void StartDocument(Movement* movement) = 0;
  virtual void GetJobInfo(JobInfo* info) = 0;  // two entries
  virtual void GetPrinterInfo(PrinterInfo* info) = 0;
  virtual void SetVerticalAdjust(unsigned short adjust) = 0;
  virtual void SetPrinterFamily(tagPrinterFamily family) = 0;
  virtual tagPrinterFamily GetPrinterFamily() = 0;
  virtual void SetPrinterSubFamily(tagPrinterSubFamily subFamily) = 0;
  virtual tagPrinterSubFamily GetPrinterSubFamily() = 0;
  // Byte offset of the colour's first byte in each swath column.
  virtual uint32_t CalculateSwathStart(Printhead* head, unsigned char color) = 0;
  // Shingle-mode numbers of ShingleManager::CreateShingler; variant 1 serves
  // printing with slot 2 alone.
  virtual uint8_t GetShingleMode(unsigned char slot, unsigned char bank, unsigned int variant) = 0;
  virtual uint8_t GetSecondShingleMode(unsigned char slot, unsigned char bank, unsigned int variant) = 0;
  virtual unsigned char* GetSegmentOrderArray(unsigned char slot) = 0;
  virtual uint16_t GetSegmentOrderSize(unsigned char slot) = 0;
  // Direction (0 right to left, 1 left to right) of the slot's next swath.
  virtual uint32_t TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) = 0;
  // The same, recorded as the direction of the swath being sent.
  virtual uint32_t GetPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) = 0;
  virtual uint32_t GetShingleRange() = 0;
  virtual uint32_t GetSwathTypeToBuild() = 0;
  virtual void SetSkewAdjust(tagDIZCartridgeLocationType slot, unsigned short skew) = 0;
  virtual void GetSkewPattern(tagDIZCartridgeLocationType slot, unsigned char* pattern) = 0;
  virtual void SetOnePassPrinting(unsigned int onePass) = 0;
  virtual uint32_t GetOnePassPrinting() = 0;
  virtual uint32_t OneHeadPrinting(tagDIZCartridgeLocationType slot) = 0;
  // Page set-up; 1 on success, 0 when the page cannot be printed.
  virtual uint32_t SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes,
                           unsigned short verticalAdjust, unsigned int bottomRasterLine, unsigned int edgeToEdge,
                           tagDIZCompressionType compression, unsigned int dualHead, unsigned char alternateMode,
                           unsigned short* printheadHeights, tagDIZMediaType media) = 0;
  virtual void SetCurrentSegment(tagDIZCartridgeLocationType slot, unsigned char segment) = 0;
  virtual void IncrementSwathTypeToBuild() = 0;
  // Print rows to advance before the next swath (-1: first swath of a page).
  virtual uint16_t GetVerticalMovement(int paperPosition) = 0;
  virtual uint16_t GetMovesThisPage() = 0;
  virtual uint32_t NotOKForHeadToWait(tagDIZCartridgeLocationType slot, unsigned short rows) = 0;
  virtual void GetPrintheads(Printhead** heads) = 0;  // slot 1, slot 2
  virtual uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color) = 0;
  // Queue of the nozzle's drop 1 or 2 (the drop-2 queue is the next one).
  virtual uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color,
                                            unsigned short drop) = 0;
  virtual uint32_t GetBottomRasterLineNumber() = 0;  // 0 when unknown
  virtual void IncrementSegment(tagDIZCartridgeLocationType slot, unsigned char n) = 0;
  virtual uint8_t GetCurrentSegmentNumber(tagDIZCartridgeLocationType slot) = 0;
  virtual void ResetPrinter() = 0;
  virtual uint32_t GetDirectionType(tagDIZCartridgeLocationType slot) = 0;
  // May change *shift; answers the mask index of the nozzle's layer.
  virtual uint8_t CalculateHorizontalShift(unsigned char segment, unsigned char bank, unsigned short nozzle,
                                           short* shift, tagDIZCartridgeLocationType slot) = 0;
  virtual int32_t AdjustRLN(unsigned char color, tagDIZCartridgeLocationType slot) = 0;
  // Horizontal offset of the swath in 4800-dpi units.
  virtual signed char CalculateSwathOffset(tagDIZCartridgeLocationType slot, unsigned char segment) = 0;
  virtual int CalculateUnderfeedAdjust(unsigned int advance) = 0;
  virtual int GetUnderfeedAdjust() = 0;
  virtual uint32_t CalcUnderfeedAdjustmentFactor() = 0;
  // Near and far bidirectional alignments of both slots; writes one
  // bidirectional flag per slot.
  virtual void SetAlignmentAdjust(unsigned short (*bidi)[3], unsigned short (*farBidi)[3], unsigned int* flags) = 0;
  // Slot 1 even LTOR, even RTOL, odd LTOR, odd RTOL, then slot 2.
  virtual void GetNozzleOffsets(short* s1EvenLtoR, short* s1EvenRtoL, short* s1OddLtoR, short* s1OddRtoL,
                                short* s2EvenLtoR, short* s2EvenRtoL, short* s2OddLtoR, short* s2OddRtoL) = 0;
  virtual uint32_t InJumpZone() = 0;
  virtual void SetDebugProperties(ZYTA::PROPERTIES* properties) = 0;
  // Shingle groups: none and no mask sets unless a mode says otherwise.
  virtual uint16_t GetNumOfRastersInOneShingleGroup();
  virtual uint8_t GetTotalNumOfMaskSets();
  virtual void SetDataPresent(unsigned int* present) = 0;  // slot 1, slot 2
  virtual void SetupAlignment() = 0;
  virtual void CalculateShingleRange() = 0;
  virtual void TestInvariant(char* text, int value) = 0;
};
