// The printer-command object of the pc08 and pb08 printers: writes the
// Marrowen command language. Every command is built on the stack and lent to
// the element's command sink in one call (a command with a data block in
// two: header, then data).
//
// A document: StartDocument keeps the sink; each StartPage copies the page's
// settings and sends job information, then paper and page information (a
// page of swaths) or the raster start of page (a page of rasters); swaths or
// rasters follow; EndPage loads and ejects sheets as the printer expects
// (pick-ahead printers eject a sheet only when they pick the next one or at
// the end); EndDocument ejects the last sheet and ends the job.
//
// Swaths are parked one swath late, so that each swath header can describe
// the swath that follows; two swaths of different heads in one direction
// with no paper move between them go as one carrier pass when printing with
// both heads. A page without swaths goes as a raster stream: blocks of
// lines, whole or one per colour plane, delta-row coded against per-plane
// seed rows, each with its lines' dot counts.
//
// Built twice: with CVN_FAMILY_PB08 the pb08 printers' sub-family numbers
// above 32 and no raw media type. The one-library engine's build
// (CVN_MONOLITHIC) sends no job information, starts raster pages with one
// more item and hands each plane block to the sink in one call.
#pragma once

#include <diz/printercommand.h>

#include <cstddef>
#include <cstdint>

class CRDRECompress;

// Density class (0-15) of a coverage percentage 0-100.
extern const uint8_t Marrowen_DENSITY_DEFINE[101];
// Set bits of each byte value.
extern const uint16_t BitCountArray[256];

class MarrowenPrinterCommand : public PrinterCommand {
 public:
  using PageInfo = tagPrinterCmdPageInfo;
  using SwathInfo = tagPrinterCmdSwathInfo;

  // Segment buffers hold at least this much; a page whose swaths are larger
  // gets buffers of its swath size.
  static constexpr uint32_t kSegmentBufferBytes = 600000;
  // "NumberRastersToBuffer" travels in a 16-bit start-page item.
  static constexpr uint32_t kMaxRastersToBuffer = 65535;

  struct tagSEGMENTHEADER {
    unsigned char* m_pbData;  // owned by the first three descriptors of a slot
    uint32_t m_b4DataSize;    // plane bytes before compression
    uint32_t m_b4SendSize;    // bytes of m_pbData that are sent
    uint32_t m_eCompression;  // 1 none, 2 word mask, 3 units
  };

  // A swath parked until the next one is known.
  struct tagSWATH {
    uint32_t m_fEmpty;
    SwathInfo m_Info;
    uint32_t m_ePrintHead;  // 4 when free
    tagSEGMENTHEADER m_aSegment[15];
    uint16_t m_ab2FiregroupCount[3];
    uint8_t m_abSegmentCount[3];
    uint8_t m_abSegmentColor[15];  // 0xFF when unused
  };

  MarrowenPrinterCommand();
  // Frees the raster coder and buffers, and the swath buffers a document
  // left without its end.
  ~MarrowenPrinterCommand() override;
  MarrowenPrinterCommand(const MarrowenPrinterCommand&) = delete;
  MarrowenPrinterCommand& operator=(const MarrowenPrinterCommand&) = delete;

  uint32_t EndPage(uint32_t abortFlag) override;
  uint32_t EndDocument(uint32_t abortFlag) override;
  uint32_t StartPage(PageInfo* page) override;
  uint32_t StartDocument(SendCommand* sink) override;
  uint32_t PrintSwath(SwathInfo* swath) override;
#ifdef CVN_MONOLITHIC
  // Kept for the line that follows; no command depends on them.
  void SetHTDotCounts(const uint32_t* counts) override;
#endif
  uint32_t SendRasterToPrinter(uint32_t xStart, uint32_t yStart, uint32_t xStartOffsetPixel,
                               uint32_t xEndOffsetPixel, uint32_t pixelsPerRaster, uint32_t bytesPerRaster,
                               unsigned char* raster) override;
  void TestInvariant(const char* file, uint16_t line) override;
  void SetDebugProperties(ZYTA::PROPERTIES* settings) override;

  // Command builders; each sends one command through the sink.
  void JobInformationCmd(const PageInfo& page);
  void PaperInformationCmd(int32_t paperTrayLocation, uint16_t physicalWidth);
  void PageInformationCmd();
  void AdvancePaperCmd(uint32_t distance);     // not sent for 0
  void LoadPaperCmd();
  void EjectPaperCmd();
  void LoadPaperMoveCmd(uint32_t distance);    // these three add m_b4TopStart
  void EjectPickPaperCmd(uint32_t distance);   // and are not sent when the
  void AutoDuplexPaperCmd(uint32_t distance);  // sum is 0
  void EndOfJobCmd(uint32_t abortFlag);        // not sent for abort flag 1
  // Raster end of page: aborted (x 1), another page follows (2), last (0).
  void RasterEndPageCmd(uint32_t abandon, uint32_t more);
  void RasterStartPageCmd(const PageInfo& page);

  static uint16_t GetNumberOfBitsPerPixel(int32_t fileType);
  // Ejects a finished sheet only when it picks the next one or at the end.
  static bool IsPickAhead(uint32_t family, uint32_t subFamily);
  // Shifts the positions of a swath printed right to left (and its next
  // positions when the next swath is too) by the slot's alignment.
  void AdjustForBidiAlign(SwathInfo* swath) const;
  void SetAdjustmentValues();
  // Sends every parked swath and frees both slots; null at page end.
  void SendSwathsToPrinter(SwathInfo* following);
  static void ResetSwath(tagSWATH* slot);

  // Swath commands. EnqueueSwath parks the swath (after sending what it
  // cannot be paired with); 0 when a plane does not fit its buffers, and
  // then nothing has changed.
  uint32_t EnqueueSwath(SwathInfo* swath, uint16_t nozzleByteSize, uint8_t overflow, uint32_t secondHalf);
  void BuildPrintCommandHeader(const SwathInfo& record, const uint16_t firegroupCounts[3],
                               const uint8_t segmentCounts[3], uint8_t slot2SkewPattern, uint8_t segmentColors[15],
                               const SwathInfo& following);
  void SendSegmentsToPrinter(const tagSWATH& slot);
  void SegmentHeaderCmd(const tagSEGMENTHEADER& segment, uint8_t color);
  void EndPrintCmd(uint32_t anotherSwathInThisPass);
  // The paper move and pre-position before a swath's header.
  void FormFeed(SwathInfo* swath);
  void PrePostitionWhilePick(const SwathInfo& swath);
  uint32_t AdjustVertMoveForCarrierSway(const SwathInfo& swath);
  void AdjustForHorizontalOffset(SwathInfo* swath) const;
  // Width of the swath in position units.
  uint16_t AdjustSwathEndPosition(const SwathInfo& swath) const;
  static void PopulateCurrentSwathInformation(const SwathInfo& swath, tagSWATH* slot);
  void PopulateNextSwathInformation(SwathInfo* record, const SwathInfo& following) const;
  // Fills the descriptor from `size` source bytes: copied, or word-mask
  // coded (compression 2) when that pays.
  void PopulateSegment(const unsigned char* source, tagSEGMENTHEADER* segment, uint32_t size,
                       tagDIZCompressionType compression, uint8_t direction);
  // Divisor of the nozzle offsets: 4 on family 5 at divisor 2.
  uint16_t EffectiveDivisor() const;
  // Set bits of `size` bytes.
  static uint32_t CountRasterDots(uint32_t size, const unsigned char* bytes);

  // Swath compressors. Units are 20 source bytes each, a 3-byte header
  // with a presence mask and the non-zero bytes; they write at most
  // UnitCompressBound bytes. Byte-plane form (family 4): the plane cut into
  // fire groups; fire-group form: the fire groups and one closing empty
  // fire group, which `firegroupCount` gains.
  static uint32_t Compress(unsigned char* output, const unsigned char* input, uint32_t planeSize, uint8_t direction,
                           uint8_t bytesPerFireGroup);
  static uint32_t Compress(unsigned char* output, const unsigned char* input, uint16_t& firegroupCount,
                           uint8_t bytesPerFireGroup, uint8_t direction);
  static uint64_t UnitCompressBound(uint64_t planeSize) { return planeSize / 20 * 23 + 19; }
  // Word-mask form: 120-byte blocks of thirty words, each a 32-bit mask and
  // the words it does not account for. 0 when it does not pay or the size
  // is not a multiple of 120; it never writes `size` bytes or more.
  static uint32_t Compress(unsigned char* output, const unsigned char* input, uint32_t size, uint8_t direction);
  // A closing unit of `unitSize` bytes (3 to 23) of zero bytes marked
  // present; bits 23-20 of `flags` go into its header.
  static void CreateCompressionUnit(uint32_t flags, unsigned char* output, uint8_t unitSize);

  // Raster stream: a buffered block, whole lines or one block per plane,
  // followed by its dot counts; the dot counts of one line or of the block.
  void SendBuffer(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset, uint32_t xEndOffset,
                  uint32_t pixelsPerRaster, uint32_t bytesPerRaster);
  void SendBufferByPlane(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset, uint32_t xEndOffset,
                         uint32_t pixelsPerRaster, uint32_t bytesPerRaster);
  void SendRasterDotCount(uint32_t size, const unsigned char* line);
#ifdef CVN_MONOLITHIC
  // A plane block's header, its lines' dot counts and its data in one call.
  void SendPlaneBlock(const unsigned char* header, uint32_t lines, const unsigned char* data, uint64_t dataLength);
#endif

  // What the paper-information command carries, for a page whose members
  // are set.
  struct PaperDistances {
    uint16_t frontAfterIndicator, frontReverse, topForm;
  };
  PaperDistances DefaultPaperDistances() const;
  uint8_t PaperCharacteristicsCode() const;
  uint8_t PaperMediaCode() const;
  uint16_t PaperTopForm() const;
  uint8_t PageModeByte() const;

  // The page's start failed; its swaths and rasters are refused.
  bool PageFailed() const { return m_fPageFailed != 0; }

 protected:
  // Every page buffer comes from here and goes back through ReleaseBytes.
  // Null when `size` cannot be had.
  virtual unsigned char* AllocateBytes(uint64_t size, bool zeroed);
  virtual void ReleaseBytes(void* bytes);
  int SendCommandBytes(const unsigned char* bytes, uint32_t length);

 private:
  void CopyPageSettings(const PageInfo& page);
  void SetAlignments(const PageInfo& page);
  void SetLeftOverSpray(const PageInfo& page, uint32_t* edgeStartOffset);
  void SetSkew(const PageInfo& page);
  void SetStartPositions(const PageInfo& page, uint32_t edgeStartOffset);
  void SetSlotOffsets(const PageInfo& page);
  bool AllocateSwathBuffers(uint32_t swathByteSize);
  bool AllocateRasterBuffers();
  // Bytes of one whole raster line of the page.
  uint64_t RasterRowBytes() const;
  void SendUnbufferedRaster(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset, uint32_t xEndOffset,
                            uint32_t pixelsPerRaster, uint32_t bytes, const unsigned char* raster);
  bool BufferRaster(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset, uint32_t xEndOffset,
                    uint32_t bytes, const unsigned char* raster);
  void BeginRasterBlock(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset, uint32_t xEndOffset,
                        uint32_t bytes);
  void AppendRasterLine(const unsigned char* raster, uint32_t bytes);
  void SendRasterBlock();
  // Bytes [start, start + width) of each line of a plane block.
  void PlaneOfLine(uint32_t plane, uint32_t lineBytes, uint32_t* start, uint32_t* width) const;
  void SendSlot(tagSWATH* slot, const SwathInfo& following, uint32_t pairedPass);
  // A colour plane of a swath: where its bytes start, counted from the
  // swath buffer's start, and its fire groups (a three-colour head's
  // widened to 60).
  struct PlaneSpan {
    int64_t offset;
    uint16_t count;
    int64_t end;  // of the plane's own bytes: a widened plane reads blank past it
  };
  int PlaneSpans(const SwathInfo& swath, uint16_t nozzleByteSize, uint8_t overflow, PlaneSpan spans[3]) const;
  bool PlanesFit(const SwathInfo& swath, const PlaneSpan* spans, int planes) const;
  void LayOutPlanes(SwathInfo* swath, tagSWATH* slot, const PlaneSpan* spans, int planes);
  void FillSegment(tagSWATH* slot, int plane, const SwathInfo& swath, const PlaneSpan& span);
  // The plane's bytes where the swath buffer has them, zero past its ends.
  static void CopyClipped(const SwathInfo& swath, int64_t offset, uint32_t size, int64_t end, unsigned char* out);
  void ReleaseSegmentBuffers();
  void ReleaseRasterBuffers();
  // Replaces `*buffer` by a new one of `size` bytes (none for 0); false when
  // it cannot be had.
  bool ReplaceBuffer(unsigned char** buffer, uint64_t size, bool zeroed);
  void LoadSheetOfEmptyPage();
  void FinishSheet();
  uint32_t PaperMove(uint8_t command, uint32_t distance);

 public:
  // The data model, in order. Values not set by the constructor start at 0.
  uint16_t m_ab2ColorStartPos[3]{};
  uint16_t m_b2DefaultHorizontalAlignment{};
  uint16_t m_b2MaxHorizontalAlignment{};
  uint16_t m_ab2MaxDraftBidi[2]{};
  uint16_t m_ab2MaxNonDraftBidi[2][3]{};
  uint16_t m_ab2Head2ColorStartPos[3]{};
  uint32_t m_fDualHeadPrinting{};
  uint32_t m_fEdgeToEdge{};
  int32_t m_b4Descriptor{};
  int32_t m_eFileType{};
  int32_t m_eSlot2Type{};
  uint16_t m_ab2NumberOfPlanes[2]{};
  uint32_t m_ab4VerticalRes[2]{};
  uint32_t m_ab4HorizontalRes[2]{};
  uint32_t m_ab4HorizontalInputRes[2]{};
  ZYTA::PROPERTIES* m_pSettings{};  // not owned
  uint16_t m_b2HorizontalDivisor{};
  uint32_t m_b4PrinterFamily{};
  uint32_t m_b4PrinterSubFamily{};
  uint8_t m_bSlot2SkewPattern{};
  uint8_t m_bSlot2SkewValue{};
  unsigned char* m_pbCompressBuffer{};  // owned
  uint32_t m_b4SwathBufferSize{};
  uint32_t m_b4MaxDualHeadMemory{};
  uint32_t m_b4PendingCompressedBytes{};
  uint32_t m_fDualHeadAllowed{};
  uint32_t m_b4PrintableHeight{};
  int16_t m_sb2Slot1BidiAdjust{};
  uint16_t m_b2Slot2BidiAdjust{};
  uint16_t m_b2HeaderOffsetAdjust{};
  uint32_t m_b4LeftStartAdjust{};
  uint32_t m_b4KcmHeadOffsetAdjust{};
  uint32_t m_b4Slot1HeadOffsetAdjust{};
  int16_t m_sb2PaperInfoAdjust{};
  uint16_t m_b2Slot1DraftBidiAdjust{};
  uint16_t m_b2Slot2DraftBidiAdjust{};
  uint32_t m_ab4SlotHorizontalOffset[2]{};
  uint32_t m_b4TopStart{};
  uint32_t m_b4LeftStart{};
  uint32_t m_fPaperPending{};
  SendCommand* m_pSendCommand{};  // not owned
  uint32_t m_fDuplexBackSide{};
  uint32_t m_fSheetLoaded{};
  int32_t m_eDuplexType{};
  int32_t m_eDuplexDryTimeDelay{};
  int32_t m_ePrintQuality{};
  int32_t m_ePaperCharacteristics{};
  int32_t m_eMediaType{};
#if !defined(CVN_FAMILY_PB08)
  int32_t m_eRawMediaType{};
#endif
  uint16_t m_ab2DraftBidi[2]{};
  uint16_t m_b2NonDraftVerticalAlignment{};
  uint16_t m_b2NonDraftHorizontalAlignment{};
  uint16_t m_ab2NonDraftBidi[2][3]{};
  uint8_t m_bLeftOverSpray{};
  uint32_t m_b4SwayApplied{};
  uint32_t m_b4SwayAccumulated{};
  uint32_t m_ab4SwayThreshold[2][2]{};
  uint16_t m_b2TopFormAdjust{};
  uint16_t m_b2FrontDistAfterInd{};
  uint16_t m_b2FrontDistRev{};
  uint16_t m_b2RearDistAfterInd{};
  uint16_t m_b2RearDistRev{};
  uint16_t m_b2TopForm{};
  uint32_t m_b4EdgeToEdgeMode{};
  uint16_t m_ab2ColorNozzleOffset[2][3]{};
  // Raster state; the buffers are owned.
  CRDRECompress* m_pRasterCompressor{};
  unsigned char* m_pbSeedRow{};
  unsigned char* m_pbRasterBuffer{};
  uint32_t* m_pb4DotCounts{};
  unsigned char* m_pbDotCountBytes{};
  unsigned char* m_pbPlaneBand{};
  unsigned char* m_pbBandOutput{};
  uint32_t m_b4RasterBufferSize{};
  uint32_t m_b4BufferedRasters{};
  uint32_t m_b4RastersToBuffer{};
  uint32_t m_b4NextRasterLine{};
  uint32_t m_b4BlockXStart{};
  uint32_t m_b4BlockYStart{};
  uint32_t m_b4BlockXStartOffset{};
  uint32_t m_b4BlockXEndOffset{};
  uint32_t m_b4BlockPixels{};
  uint32_t m_b4BlockBytesPerRaster{};
  uint32_t m_b4PagePixelsPerRaster{};
  uint32_t m_fDuplexPageEnd{};
  uint32_t m_fRasterEndPending{};
  uint32_t m_fSendDataByRasters{};
  uint32_t m_fCompressRasters{};
  uint32_t m_b4VerticalFactor{};
  uint32_t m_b4HorizontalFactor{};
  tagSWATH m_aSwath[2]{};
  uint16_t m_b2PrintHeadSet{};
  uint32_t m_fPageFailed{};
  // Sizes of the page's buffers, which bound every write into them.
  uint32_t m_b4CompressBufferBytes{};
  uint32_t m_b4SegmentBufferBytes{};  // each of a slot's first three
  uint64_t m_b8BandOutputBytes{};
  // How the open raster page cuts its lines into planes and codes them,
  // kept from its start: a block flushed by the next page's start goes as
  // its own page laid it out.
  struct RasterLayout {
    uint32_t planes;     // at least 1
    uint32_t ratio;      // slot-1 over slot-2 horizontal input resolution
    uint32_t byRasters;  // whole-line blocks
    uint32_t compress;
    uint32_t runLength;
  };
  RasterLayout m_RasterLayout{};
#ifdef CVN_MONOLITHIC
  uint32_t m_ab4HTDotCounts[3]{};
  // A plane block's header, dot counts and data, gathered for one call.
  unsigned char* m_pbBlockCommand{};  // owned
  uint64_t m_b8BlockCommandBytes{};
#endif
};
