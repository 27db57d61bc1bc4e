// The life of a Marrowen printer-command object: construction, the page
// settings and buffers of each page start, and the sheet handling of page
// and document ends.
#include <pcg/crdrecompress.h>
#include <pcg/marrowenprintercommand.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char kSection[] = "EPrintCommandGenerator";

// Every buffer size a 32-bit length can describe; more cannot be had.
constexpr uint64_t kMaxBufferBytes = 0xFFFFFFFFull;

// The geometry of the widest page these printers take: 13 inches at 2,400
// dpi, doubled for quick glossy pages, is 62,400 pixels; in eight planes a
// raster line of 62,400 bytes. A swath of that page is a few megabytes.
// Four times more and beyond, the page is no printer's: it is refused before
// a buffer is asked for it, not given gigabytes of bands and swaths.
constexpr uint64_t kMaxRasterLineBytes = 256u << 10;
constexpr uint64_t kMaxSwathBytes = 32u << 20;

constexpr uint32_t kFamilyWithDuplexTurn = 5;
constexpr uint32_t kMonolithicFamily = 6;

// Head-to-head offsets when the page has none: family 5, family 6, others.
uint32_t DefaultHeadOffset(uint32_t family, uint32_t family5, uint32_t family6, uint32_t other) {
  return family == kFamilyWithDuplexTurn ? family5 : family == kMonolithicFamily ? family6 : other;
}

bool AlwaysNormalQuality(int32_t descriptor) { return descriptor >= 112 && descriptor <= 115; }

}  // namespace

MarrowenPrinterCommand::MarrowenPrinterCommand() {
  // 112 is the neutral alignment and half of the maximum 224, so SetSlotOffsets can move slot 1 by
  // up to 112 either way.
  m_b2DefaultHorizontalAlignment = 112;
  m_b2MaxHorizontalAlignment = 224;
  for (int s = 0; s < 2; ++s) {
    m_ab2MaxDraftBidi[s] = 80;
    m_ab2DraftBidi[s] = 80;
    for (int b = 0; b < 3; ++b) {
      m_ab2MaxNonDraftBidi[s][b] = 80;
      m_ab2NonDraftBidi[s][b] = 80;
    }
    ResetSwath(&m_aSwath[s]);
  }
  m_b2HorizontalDivisor = 1;
  m_b4MaxDualHeadMemory = 0xFFFFFFFFu;
  m_fPaperPending = 1;
  m_eDuplexType = 1;
  m_eDuplexDryTimeDelay = 2;
  m_ePrintQuality = PQ_NORMAL;
  m_ePaperCharacteristics = 1;
  m_eMediaType = MT_PLAIN;
#if !defined(CVN_FAMILY_PB08)
  m_eRawMediaType = 1;
#endif
  m_b2NonDraftHorizontalAlignment = 112;
#ifdef CVN_MONOLITHIC
  m_b4RastersToBuffer = 240;
#else
  m_b4RastersToBuffer = 16;
#endif
  m_fCompressRasters = 1;
}

MarrowenPrinterCommand::~MarrowenPrinterCommand() {
  ReleaseRasterBuffers();
  // A document that never reached its end still gives its swath buffers back.
  ReleaseBytes(m_pbCompressBuffer);
  m_pbCompressBuffer = nullptr;
  ReleaseSegmentBuffers();
}

// Answers sizes of 0 and sizes past 32 bits with a null pointer, so a size that was allocated also
// fits the 32-bit members that record it. The memory comes from the C heap and has to go back
// through ReleaseBytes, not delete.
unsigned char* MarrowenPrinterCommand::AllocateBytes(uint64_t size, bool zeroed) {
  if (size == 0 || size > kMaxBufferBytes) return nullptr;
  void* bytes = zeroed ? std::calloc(static_cast<size_t>(size), 1) : std::malloc(static_cast<size_t>(size));
  return static_cast<unsigned char*>(bytes);
}

void MarrowenPrinterCommand::ReleaseBytes(void* bytes) { std::free(bytes); }

// Frees the old buffer before asking for the new one, so its contents are lost even when the
// allocation fails, and the pointer is then null. A size of 0 counts as success with no buffer.
bool MarrowenPrinterCommand::ReplaceBuffer(unsigned char** buffer, uint64_t size, bool zeroed) {
  ReleaseBytes(*buffer);
  *buffer = nullptr;
  if (size == 0) return true;
  *buffer = AllocateBytes(size, zeroed);
  return *buffer != nullptr;
}

// Can run twice in a row, as it does when EndDocument is followed by the destructor, because each
// pointer is nulled once it is freed.
void MarrowenPrinterCommand::ReleaseSegmentBuffers() {
  for (tagSWATH& slot : m_aSwath) {
    for (tagSEGMENTHEADER& segment : slot.m_aSegment) {
      ReleaseBytes(segment.m_pbData);
      segment.m_pbData = nullptr;
    }
  }
}

void MarrowenPrinterCommand::ReleaseRasterBuffers() {
  // The compressor comes from new and needs delete; the buffers below come from the C heap.
  delete m_pRasterCompressor;
  m_pRasterCompressor = nullptr;
  unsigned char** buffers[] = {&m_pbSeedRow, &m_pbDotCountBytes, &m_pbPlaneBand, &m_pbBandOutput, &m_pbRasterBuffer};
  for (unsigned char** buffer : buffers) {
    ReleaseBytes(*buffer);
    *buffer = nullptr;
  }
  ReleaseBytes(m_pb4DotCounts);
  m_pb4DotCounts = nullptr;
  m_b4RasterBufferSize = 0;
  m_b8BandOutputBytes = 0;
#ifdef CVN_MONOLITHIC
  ReleaseBytes(m_pbBlockCommand);
  m_pbBlockCommand = nullptr;
  m_b8BlockCommandBytes = 0;
#endif
}

uint32_t MarrowenPrinterCommand::StartDocument(SendCommand* sink) {
  // The sink is borrowed: it is never deleted here and has to outlive the last command.
  m_pSendCommand = sink;
  return 1;
}

void MarrowenPrinterCommand::TestInvariant(const char*, uint16_t) {}

#ifdef CVN_MONOLITHIC
void MarrowenPrinterCommand::SetHTDotCounts(const uint32_t* counts) {
  if (!counts) return;
  for (int i = 0; i < 3; ++i) m_ab4HTDotCounts[i] = counts[i];
}
#endif

// The pointer is kept and read again at each page start, so the settings object has to outlive the
// last page; null means no overrides.
void MarrowenPrinterCommand::SetDebugProperties(ZYTA::PROPERTIES* settings) { m_pSettings = settings; }

// Runs first in StartPage, since the later steps read the members set here. Order matters inside
// too: quality is settled before the divisor, and family, media, edge-to-edge flag and paper
// before SetAdjustmentValues.
void MarrowenPrinterCommand::CopyPageSettings(const PageInfo& page) {
  m_b4Descriptor = page.CMYKBinaryDescriptor;
  m_eFileType = page.FileType;
  m_ab2NumberOfPlanes[0] = page.Slot1NumberOfPlanes;
  m_ab2NumberOfPlanes[1] = page.Slot2NumberOfPlanes;
  m_ab4HorizontalRes[0] = page.Slot1HorizontalRes;
  m_ab4HorizontalRes[1] = page.Slot2HorizontalRes;
  m_ab4VerticalRes[0] = page.Slot1VerticalRes;
  m_ab4VerticalRes[1] = page.Slot2VerticalRes;
  m_ab4HorizontalInputRes[0] = page.Slot1HorizontalInputRes;
  m_ab4HorizontalInputRes[1] = page.Slot2HorizontalInputRes;
  m_eSlot2Type = page.Slot2Type;
  m_ePrintQuality = page.PrintQuality;
  m_eDuplexType = page.DuplexType;
  m_eDuplexDryTimeDelay = page.DuplexDryTimeDelay;
#ifdef CVN_MONOLITHIC
  // Slower modes buffer fewer lines; the setting below still overrides.
  if (page.PrintQuality == PQ_BETTER || page.PrintQuality == PQ_BEST ||
      (page.PrintQuality == PQ_NORMAL && page.MediaType != MT_PLAIN)) {
    m_b4RastersToBuffer = 96;
  } else if (page.PrintQuality == PQ_QUICK_PRINT && page.MediaType == MT_PLAIN) {
    m_b4RastersToBuffer = 32;
  }
#endif
  if (m_pSettings) {
    m_pSettings->GetProperty("SendDataByRasters", &m_fSendDataByRasters, m_fSendDataByRasters, kSection);
    m_pSettings->GetProperty("CompressRasters", &m_fCompressRasters, m_fCompressRasters, kSection);
    m_pSettings->GetProperty("NumberRastersToBuffer", &m_b4RastersToBuffer, m_b4RastersToBuffer, kSection);
  }
  m_b4RastersToBuffer = std::min(m_b4RastersToBuffer, kMaxRastersToBuffer);
  // Has to come before the divisor is chosen: descriptor 113 with quick print becomes normal
  // quality and gets a divisor of 1.
  if (AlwaysNormalQuality(m_b4Descriptor)) m_ePrintQuality = PQ_NORMAL;
  m_eMediaType = page.MediaType;
#if !defined(CVN_FAMILY_PB08)
  m_eRawMediaType = page.RawMediaType;
#endif
  m_b4PrinterFamily = page.PrinterFamily;
  m_b4PrinterSubFamily = page.PrinterSubFamily;
  const bool quickPrint = m_ePrintQuality == PQ_QUICK_PRINT;
  m_b2HorizontalDivisor = quickPrint && m_eMediaType != MT_GLOSSY ? 2 : 1;
  m_b2PrintHeadSet = page.PrintHeadSet;
#ifdef CVN_MONOLITHIC
  const bool setsHeadValues = m_b4PrinterFamily != kFamilyWithDuplexTurn;
  const uint16_t slot1[3] = {static_cast<uint16_t>(m_b4PrinterFamily == kMonolithicFamily ? 67 : 97),
                             static_cast<uint16_t>(m_b4PrinterFamily == kMonolithicFamily ? 33 : 55), 0};
#else
  const bool setsHeadValues = m_b4PrinterFamily != kFamilyWithDuplexTurn && m_b4PrinterFamily != kMonolithicFamily;
  const uint16_t slot1[3] = {97, 55, 0};
#endif
  if (setsHeadValues) {
    for (int b = 0; b < 3; ++b) {
      m_ab2ColorNozzleOffset[0][b] = slot1[b];
      m_ab2ColorNozzleOffset[1][b] = 0;
    }
  }
  m_b4PrintableHeight = page.PrintableHeight;
  // The adjustments depend on this page's edge-to-edge flag and paper type.
  m_fEdgeToEdge = page.EdgeToEdge;
  m_ePaperCharacteristics = page.PaperCharacteristics;
  if (m_b4PrinterFamily != kMonolithicFamily) SetAdjustmentValues();
}

// Needs the adjustments made in CopyPageSettings. The sums are 16-bit and limited to the maxima
// set in the constructor: a draft value of 60 with an adjustment of 24 is 84 and becomes 80.
void MarrowenPrinterCommand::SetAlignments(const PageInfo& page) {
  const uint16_t draft[2] = {page.Slot1DraftBidiAlignment, page.Slot2DraftBidiAlignment};
  const uint16_t draftAdjust[2] = {m_b2Slot1DraftBidiAdjust, m_b2Slot2DraftBidiAdjust};
  for (int s = 0; s < 2; ++s)
    m_ab2DraftBidi[s] = std::min(static_cast<uint16_t>(draft[s] + draftAdjust[s]), m_ab2MaxDraftBidi[s]);
  m_b2NonDraftVerticalAlignment = page.NonDraftVerticalAlignment;
  m_b2NonDraftHorizontalAlignment = std::min(page.NonDraftHorizontalAlignment, m_b2MaxHorizontalAlignment);
  for (int b = 0; b < 3; ++b) {
    // Slot 1 is limited before its adjustment, slot 2 after it.
    const uint16_t slot1 = std::min(page.Slot1NonDraftBidi[b], m_ab2MaxNonDraftBidi[0][b]);
    // Limiting first lets the glossy adjustment of -4 take effect at the maximum: 90 is cut to 80
    // and then becomes 76. For slot 2, 75 + 12 = 87 is cut to 80.
    m_ab2NonDraftBidi[0][b] = static_cast<uint16_t>(slot1 + m_sb2Slot1BidiAdjust);
    const uint16_t slot2 = static_cast<uint16_t>(page.Slot2NonDraftBidi[b] + m_b2Slot2BidiAdjust);
    m_ab2NonDraftBidi[1][b] = std::min(slot2, m_ab2MaxNonDraftBidi[1][b]);
  }
}

// Works out the spray margin in 8 bits, so sums past 255 wrap, and hands the edge offset back for
// SetStartPositions. A normal-quality edge-to-edge page with 6 spray pixels gets an offset of 10
// and a spray of 16, before the page's own adjustment.
void MarrowenPrinterCommand::SetLeftOverSpray(const PageInfo& page, uint32_t* edgeStartOffset) {
  m_bLeftOverSpray = static_cast<uint8_t>(page.LeftOverSprayPixels);
  if (m_ePrintQuality == PQ_QUICK_PRINT && m_eMediaType == MT_GLOSSY)
    m_bLeftOverSpray = static_cast<uint8_t>(m_bLeftOverSpray * 2);
  *edgeStartOffset = 0;
  if (m_fEdgeToEdge == 1) {
    m_b4EdgeToEdgeMode = m_bLeftOverSpray ? 2 : 1;
    *edgeStartOffset = m_ePrintQuality == PQ_BEST ? 80 : m_ePrintQuality == PQ_NORMAL ? 10 : 0;
    m_bLeftOverSpray = static_cast<uint8_t>(m_bLeftOverSpray + *edgeStartOffset);
  }
  m_bLeftOverSpray = static_cast<uint8_t>(m_bLeftOverSpray + static_cast<uint8_t>(page.E2EStartPosOffsetAdjust));
}

void MarrowenPrinterCommand::SetSkew(const PageInfo& page) {
  m_bSlot2SkewPattern = 0;
  m_bSlot2SkewValue = static_cast<uint8_t>(page.Slot2SkewValue);
  // Values from 5 to 11 are used as they are. Outside that range family 5 falls back to 8, while
  // other families keep the value and switch to pattern 0xF0: 3 stays 3 with the pattern set.
  if (m_bSlot2SkewValue < 5 || m_bSlot2SkewValue > 11) {
    if (m_b4PrinterFamily == kFamilyWithDuplexTurn) {
      m_bSlot2SkewValue = 8;
    } else {
      m_bSlot2SkewPattern = 0xF0;
    }
  }
  if (m_b2HorizontalDivisor == 2) {
    m_bSlot2SkewPattern = 0;
    m_bSlot2SkewValue = 8;
  }
}

// Turns margins into start positions: 16 units per top step and 8 per left step, times the
// divisor. A left margin of 30 with an edge offset of 10 gives 240 + 80 = 320 at divisor 1.
// CopyPageSettings and SetLeftOverSpray must have run.
void MarrowenPrinterCommand::SetStartPositions(const PageInfo& page, uint32_t edgeStartOffset) {
  const uint32_t d = m_b2HorizontalDivisor;
  m_b4TopStart = static_cast<uint32_t>(page.TopMargin) * 16u * d;
  m_b4LeftStart = static_cast<uint32_t>(page.LeftMargin) * 8u * d + d * 8u * edgeStartOffset;
  // Quick glossy pages have a divisor of 1 at this point and are doubled here instead. The
  // adjustments are added afterwards and are not doubled.
  if (m_ePrintQuality == PQ_QUICK_PRINT && m_eMediaType == MT_GLOSSY) {
    m_b4TopStart *= 2;
    m_b4LeftStart *= 2;
  }
  // A negative adjustment wraps in unsigned arithmetic and the sum wraps back, so the start moves
  // by the intended amount as long as the result does not fall below 0.
  m_b4LeftStart += m_b4LeftStartAdjust + static_cast<uint32_t>(page.LeftMarginAdjust) * 8u * d;
  m_b4TopStart += static_cast<uint32_t>(page.TopMarginAdjust) * 16u;
}

// Slot 1's offset is the head distance plus the left start plus the alignment's departure from
// 112. For a family other than 5 and 6 with a CT_K head, no offset in the page, a left start of
// 320 and an alignment of 100, that is 5368 + 320 - 12 = 5676, plus any slot 1 adjustment.
// JobInformationCmd sends both offsets, so StartPage calls this first.
void MarrowenPrinterCommand::SetSlotOffsets(const PageInfo& page) {
  const uint32_t family = m_b4PrinterFamily;
  const uint32_t kcm = page.HeadToHeadOffsetKcm ? page.HeadToHeadOffsetKcm : DefaultHeadOffset(family, 5822, 5858, 5648);
  const uint32_t k = page.HeadToHeadOffsetK ? page.HeadToHeadOffsetK : DefaultHeadOffset(family, 5702, 552, 5368);
  const uint32_t headToHead = m_eSlot2Type == CT_Kcm ? kcm + m_b4KcmHeadOffsetAdjust : k;
  const uint32_t alignment =
      static_cast<uint32_t>(int32_t{m_b2NonDraftHorizontalAlignment} - int32_t{m_b2DefaultHorizontalAlignment});
  m_ab4SlotHorizontalOffset[0] = headToHead + m_b4LeftStart + alignment + m_b4Slot1HeadOffsetAdjust;
  m_ab4SlotHorizontalOffset[1] = m_b4LeftStart;
}

bool MarrowenPrinterCommand::AllocateSwathBuffers(uint32_t swathByteSize) {
  if (swathByteSize > kMaxSwathBytes) {
    // The page keeps its swath size, so that it fails as the swath page it
    // is rather than being taken for a raster page.
    ReleaseBytes(m_pbCompressBuffer);
    m_pbCompressBuffer = nullptr;
    m_b4CompressBufferBytes = 0;
    ReleaseSegmentBuffers();
    m_b4SegmentBufferBytes = 0;
    m_b4SwathBufferSize = swathByteSize;
    return false;
  }
  bool ok = true;
  // The compress buffer lives on while the pages' swaths do not grow.
  if (!m_pbCompressBuffer || m_b4SwathBufferSize < swathByteSize) {
    // A fifth more than the swath: 1,000,000 bytes get 1,200,000. The product is taken in 64 bits,
    // and the limit above keeps the result within 32.
    const uint64_t compressBytes = uint64_t{swathByteSize} * 6 / 5;
    ok = ReplaceBuffer(&m_pbCompressBuffer, compressBytes, false);
    m_b4CompressBufferBytes = m_pbCompressBuffer ? static_cast<uint32_t>(compressBytes) : 0;
  }
  // Doubles as the page kind: StartPage and EndPage treat 0 as a raster page.
  m_b4SwathBufferSize = swathByteSize;
  const uint64_t segmentBytes = std::max<uint64_t>(kSegmentBufferBytes, swathByteSize);
  // In the loop the call stands before &&, so that each buffer is attempted even after one has
  // failed; a single failure makes the recorded size 0.
  bool segments = true;
  for (tagSWATH& slot : m_aSwath)
    for (int i = 0; i < 3; ++i) segments = ReplaceBuffer(&slot.m_aSegment[i].m_pbData, segmentBytes, false) && segments;
  m_b4SegmentBufferBytes = segments ? static_cast<uint32_t>(segmentBytes) : 0;
  return ok && segments;
}

bool MarrowenPrinterCommand::AllocateRasterBuffers() {
  const uint64_t n = m_b4RastersToBuffer;
  const uint64_t planes = uint64_t{m_ab2NumberOfPlanes[0]} + m_ab2NumberOfPlanes[1];
  const uint64_t rowBytes = RasterRowBytes();
  // Dropped before the line length is checked, so a refused page leaves no buffers of an earlier
  // page behind.
  ReleaseRasterBuffers();
  m_b4BufferedRasters = 0;
  const uint32_t slot2 = m_ab4HorizontalInputRes[1];
  m_RasterLayout.planes = planes ? static_cast<uint32_t>(planes) : 1;
  // A slot-2 resolution of 0 has no ratio: the planes share the line.
  m_RasterLayout.ratio = slot2 ? m_ab4HorizontalInputRes[0] / slot2 : 1;
  m_RasterLayout.byRasters = m_fSendDataByRasters;
  m_RasterLayout.compress = m_fCompressRasters;
#if defined(CVN_FAMILY_PB08)
  m_RasterLayout.runLength = 1;
#else
  m_RasterLayout.runLength = m_b4PrinterSubFamily == 34 ? 0 : 1;
#endif
  if (rowBytes > kMaxRasterLineBytes) return false;
  m_pRasterCompressor = new (std::nothrow) CRDRECompress();
  bool ok = m_pRasterCompressor && m_pRasterCompressor->Initialize(static_cast<uint32_t>(rowBytes));
  ok = ReplaceBuffer(&m_pbSeedRow, rowBytes, true) && ok;
  if (n) {
    m_pb4DotCounts = reinterpret_cast<uint32_t*>(AllocateBytes(n * sizeof(uint32_t), false));
    ok = m_pb4DotCounts != nullptr && ok;
  }
  ok = ReplaceBuffer(&m_pbDotCountBytes, n * 4, false) && ok;
  ok = ReplaceBuffer(&m_pbPlaneBand, n * rowBytes, false) && ok;
  // Room for the longest band the coder can write.
  const uint64_t bandBytes = CRDRECompress::MaxBandLength(rowBytes, n);
  ok = ReplaceBuffer(&m_pbBandOutput, bandBytes, false) && ok;
  m_b8BandOutputBytes = m_pbBandOutput ? bandBytes : 0;
#ifdef CVN_MONOLITHIC
  // Header, one count per line, and the longer of the coded and plain data.
  const uint64_t blockBytes = 24 + 4 * n + std::max(bandBytes, n * rowBytes);
  ok = ReplaceBuffer(&m_pbBlockCommand, blockBytes, false) && ok;
  m_b8BlockCommandBytes = m_pbBlockCommand ? blockBytes : 0;
#endif
  const bool buffered = ReplaceBuffer(&m_pbRasterBuffer, n * rowBytes, false);
  m_b4RasterBufferSize = buffered && m_pbRasterBuffer ? static_cast<uint32_t>(n * rowBytes) : 0;
  return buffered && ok;
}

// The order follows what each step reads: settings and adjustments first, then alignments and
// start positions, then the slot offsets built from them, and last the commands that send them. A
// failed allocation does not stop the commands; ok carries it to m_fPageFailed, and PrintSwath and
// SendRasterToPrinter then answer 0.
uint32_t MarrowenPrinterCommand::StartPage(PageInfo* page) {
  if (!page) return 0;
  const PageInfo& p = *page;
  CopyPageSettings(p);
  SetAlignments(p);
  for (auto& direction : m_ab4SwayThreshold) direction[0] = direction[1] = 0;
  m_fPaperPending = 1;
  m_b4MaxDualHeadMemory = p.MaximumDualHeadMemory;
  m_fDualHeadPrinting = p.DualHeadPrinting;
  m_b4PendingCompressedBytes = 0;
  m_fDualHeadAllowed = p.DualHeadPrinting;
  uint32_t edgeStartOffset = 0;
  SetLeftOverSpray(p, &edgeStartOffset);
  SetSkew(p);
  m_b4SwayApplied = 0;
  m_b4SwayAccumulated = 0;
  SetStartPositions(p, edgeStartOffset);
  m_b2TopFormAdjust = static_cast<uint16_t>(p.TopFormAdjust);
  m_b2FrontDistAfterInd = p.FrontDistAfterInd;
  m_b2FrontDistRev = p.FrontDistRev;
  m_b2RearDistAfterInd = p.RearDistAfterInd;
  m_b2RearDistRev = p.RearDistRev;
  m_b2TopForm = p.TopForm;
  bool ok = AllocateSwathBuffers(p.SwathByteSize);
  SetSlotOffsets(p);
#ifndef CVN_MONOLITHIC
  // The one-library engine's printers take no job information.
  JobInformationCmd(p);
#endif
  // A raster page before this one ends now, in either mode, so that its
  // last block is not lost.
  if (m_fRasterEndPending) {
    RasterEndPageCmd(0, 1);
    m_fRasterEndPending = 0;
  }
  if (m_b4SwathBufferSize) {
    PaperInformationCmd(p.PaperTrayLocation, p.PhysicalWidth);
    PageInformationCmd();
  } else {
    RasterStartPageCmd(p);
    ok = AllocateRasterBuffers() && ok;
  }
  m_fPageFailed = ok ? 0 : 1;
  return ok ? 1 : 0;
}

// Pick-ahead printers hold a sheet between pages: the first page loads it, and later pages eject
// it and pick the next in one command, or turn it over for a back side. With duplex type 3 on
// family 5, three empty pages give load, turn, then eject and pick, and EndDocument ejects the
// last sheet.
void MarrowenPrinterCommand::LoadSheetOfEmptyPage() {
  if (!IsPickAhead(m_b4PrinterFamily, m_b4PrinterSubFamily)) {
    LoadPaperCmd();
  } else if (!m_fSheetLoaded) {
    LoadPaperCmd();
    m_fSheetLoaded = 1;
  } else if (m_b4PrinterFamily == kFamilyWithDuplexTurn && m_eDuplexType == 3 && m_fDuplexBackSide) {
    AutoDuplexPaperCmd(0);
  } else {
    EjectPickPaperCmd(0);
  }
}

void MarrowenPrinterCommand::FinishSheet() {
  if (!IsPickAhead(m_b4PrinterFamily, m_b4PrinterSubFamily)) {
    EjectPaperCmd();
  } else if (m_b4PrinterFamily == kFamilyWithDuplexTurn) {
    m_fDuplexBackSide = m_eDuplexType == 3 && !m_fDuplexBackSide ? 1 : 0;
  }
}

uint32_t MarrowenPrinterCommand::EndPage(uint32_t abortFlag) {
  // A swath page loads its sheet here if paper is still pending and then finishes it; abortFlag
  // plays no part on this path.
  if (m_b4SwathBufferSize) {
    SendSwathsToPrinter(nullptr);
    if (m_fPaperPending) LoadSheetOfEmptyPage();
    m_fPaperPending = 0;
    FinishSheet();
    return 1;
  }
  if (abortFlag) {
    RasterEndPageCmd(1, 0);
    m_fRasterEndPending = 0;
  } else if (m_fDuplexPageEnd) {
    RasterEndPageCmd(0, 1);
    m_fRasterEndPending = 0;
  } else {
    // Whether another page follows is not known yet. StartPage or EndDocument sends the end
    // command later and marks the page as followed or last.
    m_fRasterEndPending = 1;
  }
  return 1;
}

// The end of job goes last, after the held sheet is out and the pending raster page is closed. The
// raster buffers stay until the next raster page or the destructor.
uint32_t MarrowenPrinterCommand::EndDocument(uint32_t abortFlag) {
  if (IsPickAhead(m_b4PrinterFamily, m_b4PrinterSubFamily) && m_fSheetLoaded == 1) EjectPaperCmd();
  if (m_fRasterEndPending) {
    RasterEndPageCmd(abortFlag ? 1 : 0, 0);
    m_fRasterEndPending = 0;
  }
  EndOfJobCmd(abortFlag);
  ReleaseBytes(m_pbCompressBuffer);
  // AllocateSwathBuffers reuses a buffer whose pointer is not null, so the pointer must not
  // outlive the memory.
  m_pbCompressBuffer = nullptr;
  ReleaseSegmentBuffers();
  return 1;
}
