// The print controller turns a page's binary raster lines into printhead
// swaths. The swath builder hands it every line; it stores each plane's row
// in the colour-layer queue of its printhead, and when the paper position
// reaches the row at which the next swath is due it builds that swath for each
// printhead (shingling masks, horizontal shifts, rotation into nozzle order)
// and sends its record one swath late. The print mode decides passes,
// advances, directions, segments, shingle modes and queue numbers; the
// controller carries them out. It owns its queues, buffers and shingle
// manager; the print mode, the heads and the swath sender are borrowed.
#pragma once

#include <diz/binarydescriptor.h>
#include <diz/colorlayer.h>
#include <diz/printercommand.h>
#include <diz/printmodeinfo.h>

#include <cstdint>

namespace ZYTA {
class PROPERTIES;
}
class Movement;
class Printhead;
class SendSwath;
class ShingleManager;

class DIZ_EXPORT PrintController {
 public:
  static constexpr unsigned kMaxQueueCount = 24;
  static constexpr unsigned kDotCounters = 13;
  static constexpr unsigned kScratchBlocks = 16;
  // Print rows stay below this, so that row, paper and movement arithmetic
  // never overflows (it is some 28 miles of paper at 600 rows an inch).
  static constexpr uint32_t kMaxPrintRow = 1u << 30;

  // What the swath builder tells the controller about a page.
  struct tagPrinterCntlPageInfo {
    int32_t sb4PrinterFamily;
    int32_t sb4PrinterSubFamily;
    uint32_t b4DualHeadPrinting;
    uint32_t b4EdgeToEdge;
    uint32_t b4PageHeight;    // print lines
    uint32_t ab4PageWidth[2]; // print pixels, slot 1 and slot 2
    uint16_t b2Slot1Skew;
    uint16_t b2Slot2Skew;
    uint16_t b2VerticalAlignment;
    uint32_t b4FadeKEdgeToEdge;
    int32_t sb4Compression;
    uint16_t ab2NearBidi[2][3];
    uint16_t ab2FarBidi[2][3];
    uint16_t b2LeftOverSpray;
    uint16_t b2RightOverSpray;
    uint8_t bAlternateShingleMode;
    int32_t sb4MediaType;
    int32_t sb4PrintQuality;
    uint16_t ab2PrintheadHeight[2];
  };

  PrintController();
  ~PrintController();
  PrintController(const PrintController&) = delete;
  PrintController& operator=(const PrintController&) = delete;

  int StartDocument(SendSwath* sender, PrintModeInfo* mode, Movement* movement);
  // Page set-up. 0 when the page cannot be printed: no print mode, the mode
  // refuses the page, a resolution of 0, or memory is short.
  int StartPage(tagPrinterCntlPageInfo* page, tagBinaryDescriptorInfo* descriptor);
  // Why the last StartPage answered 0: a DIZ status and a message.
  int32_t GetPageFailureID() const { return m_sb4FailureID; }
  const char* GetPageFailure() const { return m_pchFailure; }
  // Stores one line (null data: an empty line) of `bytesPerRaster` bytes and
  // builds every swath it completes. Every read stays inside the line. 0 when
  // a swath it sent was refused downstream.
  int OutputRaster(unsigned char* data, uint32_t line, uint32_t startByte, uint32_t endByte,
                   uint32_t* bytesPerRow, uint32_t bytesPerRaster);
  // The next stored line lies `lines` lines ahead; answers the last stored line.
  int32_t SkipWhiteSpace(uint32_t lines);
  // Sends what the page still holds; 0 when a swath was refused downstream.
  int EndPage(uint32_t abort);
  int EndDocument(uint32_t abort);
  // Whether a line of this page lies within the rows the controller counts.
  bool AcceptsLine(uint32_t line) const;
  uint32_t GetSwathByteSize() const { return m_b4SwathByteSize; }
  // The 12 drop counters, slot 1's six first.
  void GetDotCountsForThePage(uint32_t* counts) const;
  void SetDebugProperties(ZYTA::PROPERTIES* properties) { m_pDebugProperties = properties; }
  const uint32_t* GetInkUsage();
  int TestInvariant() const { return 1; }
  // Swath pushes the command generator refused so far.
  uint32_t GetSendFailures() const { return m_b4SendFailures; }

  // The swath step and its parts (public for the tests that drive them).
  void Print();
  int BuildSwath(Printhead* head, ColorLayerQueue** queues, uint32_t* dotCounts);
  int HeadCantWait(Printhead* head, ColorLayerQueue** queues, uint32_t waitFlag);
  void ArrangeDotCounts(tagDIZCartridgeLocationType slot, tagDIZCartridgeType type, uint32_t* counts);
  void BuildSwathHeader(Printhead* head, uint8_t segment, uint32_t* counts);
  void PrintLastSwath();

 private:
  struct NozzleRow {  // what the rotator reads for one nozzle
    unsigned char* row;
    uint32_t left, right;  // offsets from row of the span with dots; right <= left: none
    unsigned queue;        // whose dot counter the printed dots go to (kDotCounters: none)
  };
  struct Slot {  // per cartridge slot, from the mode's job information
    uint32_t verticalInputRes, verticalRes, horizontalRes, nozzleVerticalRes;
    uint32_t rowBytes, margin, swathNozzleBytes, splits, fadeRes;
  };

  int Fail(int32_t id, const char* text);
  int CheckResolutions();
  void StoreLine(unsigned char* data, uint32_t line, uint32_t startByte, uint32_t endByte, uint32_t* bytesPerRow,
                 uint32_t bytesPerRaster);
  void StorePlaneInQueues(Printhead* head, unsigned queueBase, unsigned plane, unsigned planes, uint32_t line,
                          unsigned char* rowStart, unsigned char* rowEnd, unsigned char* spanStart,
                          unsigned char* spanEnd);
  void AssignLayerShingler(Printhead* head, unsigned queueIndex, unsigned plane, uint32_t row);
  void SplitMonoRasterData(uint16_t* partBytes, unsigned char* row, unsigned char* rowEnd,
                           unsigned char** spanStart, unsigned char** spanEnd);
  static unsigned char PixelBits(unsigned byte, unsigned top);
  void GiveSlot2ItsOwnShinglers(int32_t lastRow);
  bool AnyQueueHoldsData() const;
  uint32_t HeadLineRatio(tagDIZCartridgeLocationType slot) const;
  void FadeKForEdgeToEdge(unsigned char* data, uint32_t bytesPerRow, uint32_t bytesPerRaster, uint32_t line);
  void ConvertKToCMY(int32_t firstRow, int32_t count);
  void CloseShingleGroup(uint32_t line);
  void ResetPrinter(uint32_t line);
  void SkipEmptyRasters(uint32_t* skipped);
  void FinishPrintingCurrentData();
  void DropHeldRows();
  void ReleaseQueues();
  int AllocatePageBuffers();
  int SetUpQueues(int rebuild);
  void SetUpScale();
  void MarkCyanAtSwathBottom(uint16_t firegroupByteSize);
  NozzleRow ReadNozzleRow(Printhead* head, ColorLayerQueue** queues, unsigned queueCount, unsigned color,
                          uint16_t nozzle, int32_t row, uint8_t segment);
  void UpdateOffsetMode(unsigned slot);
  void Send(const PrinterCommand::tagPrinterCmdSwathInfo& record);
  void ArrangeSwathCounts(tagDIZCartridgeType type, const uint32_t* counts, uint32_t* six) const;
  void ArrangeHeaderCounts(Printhead* head, uint32_t* six) const;
  unsigned QueueBaseOf(Printhead* head) const;
  uint32_t LineRatio() const;
  uint32_t RowsPerNozzlePitch(tagDIZCartridgeLocationType slot) const;
  uint32_t MovementUnitsPerRow() const;
  int32_t RoundUpToOdd(int32_t row) const { return (row & 1) ? row : row + 1; }
  // Adds `rows` print rows of paper movement since the last header.
  void AddMovement(int64_t rows);
  int HasDescriptor(const int32_t* list, unsigned n) const;
  Printhead* Head(unsigned index) const { return index < 2 ? m_apPrintheads[index] : nullptr; }

  ZYTA::PROPERTIES* m_pDebugProperties = nullptr;  // not owned
  ColorLayerDataHeap m_ScratchHeap;
  unsigned char* m_pbRowScratch = nullptr;  // owned
  size_t m_rowScratchSize = 0;
  uint32_t m_ab4DropCounts[kDotCounters] = {};
  uint32_t m_ab4SwathCounts[6] = {};  // the last swath's, arranged for the page's drop counters
  // The last swath's printed dots per colour: of the colour's first queue,
  // of its others.
  uint32_t m_ab4BankDots[3][2] = {};
  uint32_t m_b4SwathByteSize = 0;
  uint8_t m_bQueueCount = 0;
  uint32_t m_fFinished = 1;
  ColorLayerQueue* m_apQueues[kMaxQueueCount] = {};  // owned
  uint8_t m_abReadsPerPass[kMaxQueueCount] = {};
  uint32_t m_ab4ColorLeft[3] = {}, m_ab4ColorRight[3] = {};
  uint32_t m_b4Left = 0, m_b4Right = 0;
  unsigned char* m_apbSwathBuffer[2] = {};  // owned
  uint32_t m_ab4SwathBufferSize[2] = {};
  PrinterCommand::tagPrinterCmdSwathInfo m_aSwathInfo[2];
  unsigned char* m_pbZeroRow = nullptr;  // owned
  size_t m_zeroRowSize = 0;
  int32_t m_sb4AccumulatedMovement = 0;
  int32_t m_sb4TriggerRow = 0;
  uint32_t m_b4Movement = 0;
  int32_t m_sb4PaperPosition = -1;
  int32_t m_sb4LastStoredLine = -1;
  uint32_t m_fEmptySwath = 1;
  tagDIZCompressionType m_eCompression = 3;
  uint32_t m_fFirstSwath = 1;
  uint32_t m_fPageEnd = 0;
  uint8_t m_bHeldSwaths = 0, m_bCurrent = 0, m_bPrevious = 1;
  ShingleManager* m_pShingleManager = nullptr;  // owned
  uint32_t m_ab4DataPresent[2] = {};
  uint32_t m_fFadeK = 0;
  uint16_t m_ab2OffsetModeCounter[2] = {};
  uint8_t m_abOffsetMode[2] = {};
  PrintModeInfo* m_pMode = nullptr;  // not owned
  SendSwath* m_pSender = nullptr;    // not owned
  PrintModeInfo::JobInfo m_aJobInfo[2] = {};
  PrintModeInfo::PrinterInfo m_PrinterInfo = {};
  Slot m_aSlot[2] = {};
  Printhead* m_apPrintheads[2] = {};  // the mode's
  uint32_t m_fDualHead = 0, m_fEdgeToEdge = 0;
  uint16_t m_b2LeftOverSpray = 0, m_b2RightOverSpray = 0;
  uint16_t m_ab2SwathCount[2] = {};
  int32_t m_sb4Underfeed = 0;
  uint32_t m_fJumpZone = 0;
  uint32_t m_ab4BidiFlags[2] = {};
  uint16_t m_b2ShingleGroupSize = 0;
  uint8_t m_bMaskSetCount = 0;
  uint8_t m_bGroupLines = 0;
  uint32_t m_b4GroupDotSum = 0;
  uint32_t m_b4HalfColumns = 0, m_b4HalfShingleRange = 0;
  int32_t m_sb4FirstStoredRow = -1;
  uint32_t m_fOneShot = 0;
  int32_t m_sb4PrintQuality = 0, m_sb4MediaType = 0;
  uint8_t m_abSkewPattern[2] = {};
  tagBinaryDescriptorInfo m_Descriptor = {};
  int32_t m_sb4PreviousDescriptor = 0;
  int m_fHaveDescriptor = 0;
  uint32_t m_ab4ScaleNum[2] = {1, 1}, m_ab4ScaleDen[2] = {1, 1};
  uint32_t m_b4Columns = 0, m_b4Margin = 0;
  unsigned m_aHeadQueueBase[2] = {};
  uint32_t m_ab4BytesPerRow[2] = {};
  uint32_t m_fWait = 1;
  uint32_t m_b4SendFailures = 0;
  int32_t m_sb4FailureID = 0;
  const char* m_pchFailure = "";
};
