/*
 * Turns print-job items into calls on a printer-command object, created by class name for each
 * document, whose commands go out through the source pad. Start-page properties are gathered into
 * one page record, but the printer's page start is normally held back until a swath-size item, a
 * raster or the page end arrives, since the record also carries the swath size and nozzle offsets.
 * Document, page and size items are passed downstream too, while rasters and swaths are consumed
 * here. A pending flag and a failed flag shared by the handlers keep a page from starting twice
 * and its data from reaching a page that did not start.
 */
#include <diz/qobjects.h>
#include <diz/sendswath.h>
#include <pcg/eprintcommandgenerator.h>
#include <zyta/framework.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <cstring>
#include <new>

namespace {

using PageInfo = PrinterCommand::tagPrinterCmdPageInfo;

const char kStandard[] = "Standard";
const char kSection[] = "EPrintCommandGenerator";

// Buffers the names are read through: what longer texts are cut to.
constexpr unsigned short kClassNameBuffer = 550;
constexpr unsigned short kObjectNameBuffer = 200;

// Page fields read one key each, by width; the page list unless marked as
// the descriptor bag.
enum Source { kPage, kDescriptor };

template <typename T>
struct Field {
  // The key need not match the member's name: "Slot1_Cyan_Skew" fills Slot1SkewValue.
  const char* key;
  T PageInfo::*field;
  Source source;
};

// The table a row stands in fixes the width of the getter. A member of another type does not
// compile here, so a field that changes width has to move to the matching table.
const Field<uint32_t> kU32Fields[] = {
    {"QuickPick", &PageInfo::QuickPick, kPage},
    {"UseBothTrays", &PageInfo::UseBothTrays, kPage},
    {"DualHeadPrinting", &PageInfo::DualHeadPrinting, kPage},
    {"EdgeToEdge", &PageInfo::EdgeToEdge, kPage},
    {"PrinterFamily", &PageInfo::PrinterFamily, kPage},
    {"PrinterSubFamily", &PageInfo::PrinterSubFamily, kPage},
    {"HeadToHeadOffsetKcm", &PageInfo::HeadToHeadOffsetKcm, kPage},
    {"HeadToHeadOffsetK", &PageInfo::HeadToHeadOffsetK, kPage},
    {"Slot1VerticalRes", &PageInfo::Slot1VerticalRes, kDescriptor},
    {"Slot2VerticalRes", &PageInfo::Slot2VerticalRes, kDescriptor},
    {"Slot1HorizontalRes", &PageInfo::Slot1HorizontalRes, kDescriptor},
    {"Slot2HorizontalRes", &PageInfo::Slot2HorizontalRes, kDescriptor},
    {"Slot1VerticalInputRes", &PageInfo::Slot1VerticalInputRes, kDescriptor},
    {"Slot2VerticalInputRes", &PageInfo::Slot2VerticalInputRes, kDescriptor},
    {"Slot1HorizontalInputRes", &PageInfo::Slot1HorizontalInputRes, kDescriptor},
    {"Slot2HorizontalInputRes", &PageInfo::Slot2HorizontalInputRes, kDescriptor},
#ifdef CVN_MONOLITHIC
    {"PhysicalHeight", &PageInfo::PhysicalHeight, kPage},
#endif
};

// PrintQuality, MediaType and Slot2Type from this table decide which alignment and skew keys are
// read afterwards, and PrintQuality also decides whether Raster scales its offsets.
const Field<int32_t> kI32Fields[] = {
    {"PaperCharacteristics", &PageInfo::PaperCharacteristics, kPage},
    {"PaperTrayLocation", &PageInfo::PaperTrayLocation, kPage},
    {"MediaType", &PageInfo::MediaType, kPage},
#if !defined(CVN_FAMILY_PB08)
    {"RawMediaType", &PageInfo::RawMediaType, kPage},
#endif
    {"PrintQuality", &PageInfo::PrintQuality, kPage},
    {"Compression", &PageInfo::Compression, kPage},
    {"LeftMarginAdjust", &PageInfo::LeftMarginAdjust, kPage},
    {"TopMarginAdjust", &PageInfo::TopMarginAdjust, kPage},
    {"TopFormAdjust", &PageInfo::TopFormAdjust, kPage},
    {"DuplexType", &PageInfo::DuplexType, kPage},
    {"DuplexDryTimeDelay", &PageInfo::DuplexDryTimeDelay, kPage},
    {"PageIntent", &PageInfo::PageIntent, kPage},
    {"CMYKBinaryDescriptor", &PageInfo::CMYKBinaryDescriptor, kDescriptor},
    {"FileType", &PageInfo::FileType, kDescriptor},
    {"Slot1Type", &PageInfo::Slot1Type, kDescriptor},
    {"Slot2Type", &PageInfo::Slot2Type, kDescriptor},
};

// LeftOverSprayPixels is stored here in 16 bits; GatherPage reads the same key again in 32 bits
// for the printable width.
const Field<uint16_t> kU16Fields[] = {
    {"LeftOverSprayPixels", &PageInfo::LeftOverSprayPixels, kPage},
    {"DraftHorizontalAlignment", &PageInfo::DraftHorizontalAlignment, kPage},
    {"NonDraftHorizontalAlignment", &PageInfo::NonDraftHorizontalAlignment, kPage},
    {"HorizontalInputResolution", &PageInfo::HorizontalInputResolution, kPage},
    {"Slot1DraftBidiAlignment", &PageInfo::Slot1DraftBidiAlignment, kPage},
    {"Slot2DraftBidiAlignment", &PageInfo::Slot2DraftBidiAlignment, kPage},
    {"Slot1_Cyan_Skew", &PageInfo::Slot1SkewValue, kPage},
    {"VerticalInputResolution", &PageInfo::VerticalInputResolution, kPage},
    {"Slot1_Vertical_Bidi", &PageInfo::Slot1_Vertical_Bidi, kPage},
    {"Slot2_Vertical_Bidi", &PageInfo::Slot2_Vertical_Bidi, kPage},
    {"PhysicalWidth", &PageInfo::PhysicalWidth, kPage},
    {"E2EStartPosOffsetAdjust", &PageInfo::E2EStartPosOffsetAdjust, kPage},
    {"FrontDistAfterInd", &PageInfo::FrontDistAfterInd, kPage},
    {"FrontDistRev", &PageInfo::FrontDistRev, kPage},
    {"RearDistAfterInd", &PageInfo::RearDistAfterInd, kPage},
    {"RearDistRev", &PageInfo::RearDistRev, kPage},
    {"TopForm", &PageInfo::TopForm, kPage},
    {"PrintHeadSet", &PageInfo::PrintHeadSet, kPage},
    {"Slot1NumberOfPlanes", &PageInfo::Slot1NumberOfPlanes, kDescriptor},
    {"Slot2NumberOfPlanes", &PageInfo::Slot2NumberOfPlanes, kDescriptor},
};

// The size item's nozzle offsets, in the order of the page record.
const char* const kNozzleOffsetKeys[8] = {
    "Slot1_EvenNozzleOffsetAdjustLTOR", "Slot2_EvenNozzleOffsetAdjustLTOR", "Slot1_EvenNozzleOffsetAdjustRTOL",
    "Slot2_EvenNozzleOffsetAdjustRTOL", "Slot1_OddNozzleOffsetAdjustLTOR",  "Slot2_OddNozzleOffsetAdjustLTOR",
    "Slot1_OddNozzleOffsetAdjustRTOL",  "Slot2_OddNozzleOffsetAdjustRTOL"};

// Keys of the three colour banks' non-draft bidirectional alignment.
struct BidiKeys {
  // The position in the array is the bank number: ReadBidi puts the value of bank[b] into element
  // b of the page record.
  const char* bank[3];
};
const BidiKeys kSlot1NonDraft = {{"Slot1NonDraftBidiAlignment", "Slot1_Magenta_NonDraft_Bidi", "Slot1_Yellow_NonDraft_Bidi"}};
const BidiKeys kSlot2NonDraft = {{"Slot2NonDraftBidiAlignment", "Slot2_Magenta_NonDraft_Bidi", "Slot2_Yellow_NonDraft_Bidi"}};
const BidiKeys kSlot1Best = {{"Slot1_Cyan_Best_Bidi", "Slot1_Magenta_Best_Bidi", "Slot1_Yellow_Best_Bidi"}};
const BidiKeys kSlot2Best = {{"Slot2_Photo_Cyan_Best_Bidi", "Slot2_PhotoK_Best_Bidi", "Slot2_Photo_Cyan_Best_Bidi"}};
// One key repeated for a head with a single alignment value, so that all three banks of the record
// are still filled.
const BidiKeys kSlot1Single = {{"Slot1NonDraftBidiAlignment", "Slot1NonDraftBidiAlignment", "Slot1NonDraftBidiAlignment"}};
const BidiKeys kSlot2Single = {{"Slot2NonDraftBidiAlignment", "Slot2NonDraftBidiAlignment", "Slot2NonDraftBidiAlignment"}};

// The typed getter of the framework for T; 0 when the key is missing.
template <typename T>
T Read(ZYTA::PROPERTIES& list, const char* key) {
  T v = 0;
  // The cast gives the fallback the type of v, so both arguments select the getter of the same
  // width; a plain 0 would be an int for every T.
  list.GetProperty(key, &v, static_cast<T>(0), kStandard);
  return v;
}

template <typename T, size_t N>
void ReadFields(const Field<T> (&fields)[N], ZYTA::PROPERTIES& page, ZYTA::PROPERTIES& descriptor, PageInfo& info) {
  // Every field is written for each page, a missing key giving 0, so nothing is left over from the
  // page before.
  for (const Field<T>& f : fields) info.*f.field = Read<T>(f.source == kPage ? page : descriptor, f.key);
}

uint32_t U32(ZYTA::PROPERTIES& list, const char* key, uint32_t fallback = 0, const char* section = kStandard) {
  // Starting from the fallback keeps the answer defined even if the getter leaves v untouched.
  uint32_t v = fallback;
  list.GetProperty(key, &v, fallback, section);
  return v;
}

int32_t I32(ZYTA::PROPERTIES& list, const char* key) { return Read<int32_t>(list, key); }
uint16_t U16(ZYTA::PROPERTIES& list, const char* key) { return Read<uint16_t>(list, key); }

// Vertical alignments come in eighths of what the command carries.
uint16_t EighthsRounded(uint16_t value) { return static_cast<uint16_t>((value + 4) >> 3); }

// The array must have room for three values.
void ReadBidi(ZYTA::PROPERTIES& page, const BidiKeys& keys, uint16_t* banks) {
  for (int b = 0; b < 3; ++b) banks[b] = U16(page, keys.bank[b]);
}

// The bank keys depend on family, quality, media and the slot-2 head, so
// those fields are filled first.
void ReadNonDraftBidi(ZYTA::PROPERTIES& page, PageInfo& info) {
  // This family has one alignment per slot, whatever the quality or media, so the choice below is
  // skipped.
  if (info.PrinterFamily == PF_SORDAVEL) {
    ReadBidi(page, kSlot1Single, info.Slot1NonDraftBidi);
    ReadBidi(page, kSlot2Single, info.Slot2NonDraftBidi);
    return;
  }
  // Glossy media moves PQ_BETTER up to the best-quality keys; on other media PQ_BETTER reads the
  // ordinary non-draft ones.
  const bool best = info.PrintQuality == PQ_BEST || (info.PrintQuality == PQ_BETTER && info.MediaType == MT_GLOSSY);
  ReadBidi(page, best ? kSlot1Best : kSlot1NonDraft, info.Slot1NonDraftBidi);
  // A CT_K head in slot 2 is tested before quality, so it reads its single key even on a
  // best-quality page, while slot 1 still follows the quality.
  ReadBidi(page, info.Slot2Type == CT_K ? kSlot2Single : best ? kSlot2Best : kSlot2NonDraft, info.Slot2NonDraftBidi);
}

}  // namespace

const char EPrintCommandGenerator::kNoObject[] = "Can not create Printer Command Object.";
const char EPrintCommandGenerator::kStartDocumentFailed[] = "Can not allocat in start document.";
const char EPrintCommandGenerator::kStartPageFailed[] = "Failure in PCG start page.";
const char EPrintCommandGenerator::kWithinStartPage[] = "Error within start page";

EPrintCommandGenerator::EPrintCommandGenerator()
    : m_fStartPagePending(0),
      m_pPrinterCommand(nullptr),
      m_pSourcePad(nullptr),
      m_pSinkPad(nullptr),
      m_fBuildSwaths(1),
      m_fPageFailed(0) {
  // Clears the whole record, including members that GatherPage does not fill.
  std::memset(&m_PageInfo, 0, sizeof m_PageInfo);
  m_Properties.SetProperty("EObjectType", "EPrintCommandGenerator", kStandard);
  m_Properties.SetProperty("Name", "EPrintCommandGenerator", kStandard);
}

// The command object belongs to this class, from its creation in StartDocument until the next
// document or this delete.
EPrintCommandGenerator::~EPrintCommandGenerator() { delete m_pPrinterCommand; }

// Pads are added only when absent, so a repeated call keeps the existing ones. The answer is 1
// only when both pads exist and the command sender accepted the source pad.
int EPrintCommandGenerator::Initialize() {
  EObject::Initialize();
  if (!m_pSourcePad) m_pSourcePad = AddNewSourcePad();
  const int sinkReady = m_pSourcePad && m_SendCommand.Initialize(m_pSourcePad);
  if (!m_pSinkPad) m_pSinkPad = AddNewSinkPad(0);
  return m_pSourcePad && sinkReady && m_pSinkPad ? 1 : 0;
}

// A null item counts as success. The refusal flag is cleared before the item is handled and read
// after it, so a refusal overrides whatever the handler answered.
int EPrintCommandGenerator::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  // A command the receiver refused fails the item that wrote it.
  m_SendCommand.ClearRefused();
  const int answer = DispatchItem(item);
  return m_SendCommand.Refused() ? 0 : answer;
}

int EPrintCommandGenerator::DispatchItem(ZYTA::QObject* item) {
  // Tested before the type, so an end-of-stream item is passed on without reaching a handler.
  if (item->GetEOF()) return Forward(item);
  switch (item->GetType()) {
    case QT_START_DOC: return StartDocument(item);
    case QT_START_PAGE: return StartPage(item);
    case QT_END_PAGE: return EndPage(item);
    case QT_END_DOC: return EndDocument(item);
    case QT_RGB_CONTONE_RASTER:
    case QT_CMYK_BINARY_RASTER: return Raster(item);
    case QT_SWATH: return Swath(item);
    case QT_SWATH_SIZE: return SwathSize(item);
    default:
      Forward(item);
      // Items of other types succeed here even when the push downstream fails.
      return 1;
  }
}

int EPrintCommandGenerator::Forward(ZYTA::QObject* item) {
  if (!m_pSourcePad) {
    ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
    return 0;
  }
  return m_pSourcePad->Push(item);
}

// Sends the error downstream as an item, under the object type set in the constructor. The answer
// is always 0, so that a handler can return the call directly. The one error item is reused, and
// each report overwrites its three properties.
int EPrintCommandGenerator::ReportError(int32_t id, const char* text) {
  char type[kObjectNameBuffer];
  m_Properties.GetProperty("EObjectType", type, sizeof type, "", kStandard);
  m_Error.m_Properties.SetProperty("ErrorID", id, kStandard);
  m_Error.m_Properties.SetProperty("EObjectName", type, kStandard);
  m_Error.m_Properties.SetProperty("ErrorString", text, kStandard);
  Forward(&m_Error);
  return 0;
}

int EPrintCommandGenerator::StartDocument(ZYTA::QObject* item) {
  char name[kClassNameBuffer];
  item->m_Properties.GetProperty("PrinterCommandClassName", name, sizeof name, "", kStandard);
  // An earlier document's object goes first.
  delete m_pPrinterCommand;
  // Cleared at once because creation may be skipped or fail; the other handlers test this pointer
  // and would otherwise use a deleted object.
  m_pPrinterCommand = nullptr;
  m_fStartPagePending = 0;
  m_fPageFailed = 0;
  // The cast is unchecked, so the class name in the item has to name a PrinterCommand class.
  if (m_pFramework) m_pPrinterCommand = static_cast<PrinterCommand*>(m_pFramework->CreateObject(name));
  if (!m_pPrinterCommand) {
    ReportError(8, kNoObject);
    Forward(item);
    return 0;
  }
  m_pPrinterCommand->SetDebugProperties(&m_Properties);
  const uint32_t started = m_pPrinterCommand->StartDocument(&m_SendCommand);
  if (started == 0) {
    ReportError(8, kStartDocumentFailed);
    Forward(item);
    return 0;
  }
  // The item follows the document start, so commands written by that start are ahead of it in the
  // stream.
  const int forwarded = Forward(item);
  // An answer of 1 gives way to the result of the push; any other non-zero answer is handed to the
  // caller as it is.
  return started == 1 ? forwarded : static_cast<int>(started);
}

void EPrintCommandGenerator::GatherPage(ZYTA::QObject* item) {
  // The cast holds because DispatchItem sends only QT_START_PAGE items here.
  QStartPage* start = static_cast<QStartPage*>(item);
  ZYTA::PROPERTIES& page = start->m_Properties;
  ZYTA::PROPERTIES& descriptor = start->m_BinaryDescriptorProperties;
  PageInfo& info = m_PageInfo;
  ReadFields(kU32Fields, page, descriptor, info);
  ReadFields(kI32Fields, page, descriptor, info);
  ReadFields(kU16Fields, page, descriptor, info);

  // Overspray counts as printable area: a height of 3000 with 20 above and 30 below gives 3050.
  info.PrintableHeight = U32(page, "PrintableHeight") + U32(page, "TopOverSprayPixels") + U32(page, "BottomOverSprayPixels");
  info.PrintableWidth = U32(page, "PrintableWidth") + U32(page, "LeftOverSprayPixels") + U32(page, "RightOverSprayPixels");
  info.LeftMargin = start->m_sb4LeftMargin;
  info.TopMargin = start->m_sb4TopMargin;
  // Rounds to the nearest whole unit, halves upward: 19 gives 23 >> 3 = 2, and 20 gives 24 >> 3 =
  // 3.
  info.DraftVerticalAlignment = EighthsRounded(U16(page, "DraftVerticalAlignment"));
  info.NonDraftVerticalAlignment = EighthsRounded(U16(page, "NonDraftVerticalAlignment"));
  ReadNonDraftBidi(page, info);
  info.Slot1SkewPattern = static_cast<uint8_t>(U32(page, "Slot1SkewPattern"));
  info.Slot2SkewPattern = static_cast<uint8_t>(U32(page, "Slot2SkewPattern"));
  // Relies on Slot2Type, which the table reads above have already filled.
  info.Slot2SkewValue = U16(page, info.Slot2Type == CT_Kcm ? "Slot2_PhotoK_Skew" : "Slot2SkewValue");
  const uint16_t far1 = U16(page, "Slot1_NonDraft_Bidi_Far");
  const uint16_t far2 = U16(page, "Slot2_NonDraft_Bidi_Far");
  // The far alignment has one value per slot, copied to all three banks.
  for (int b = 0; b < 3; ++b) {
    info.Slot1NonDraftBidiFar[b] = far1;
    info.Slot2NonDraftBidiFar[b] = far2;
  }
  // Comes from this object's own properties, not the page's; without the key it is the largest
  // 32-bit value.
  info.MaximumDualHeadMemory = U32(m_Properties, "MaximumDualHeadMemory", 0xFFFFFFFFu, kSection);
}

uint32_t EPrintCommandGenerator::StartPrinterPage() {
  const uint32_t started = m_pPrinterCommand->StartPage(&m_PageInfo);
  // Remembered for the rest of the page, so that Raster and Swath turn its data away.
  m_fPageFailed = started == 0;
  return started;
}

int EPrintCommandGenerator::RunPendingStartPage() {
  // Also answers 1 for a page whose start has already failed, which is why Raster checks
  // m_fPageFailed as well.
  if (!m_fStartPagePending) return 1;
  // Cleared before the attempt, so a failed start is not tried again by the next raster or the
  // page end.
  m_fStartPagePending = 0;
  // Without a size item the page is a raster page with no nozzle offsets.
  m_PageInfo.SwathByteSize = 0;
  std::memset(m_PageInfo.NozzleOffsetAdjust, 0, sizeof m_PageInfo.NozzleOffsetAdjust);
  const uint32_t started = StartPrinterPage();
  if (!started) ReportError(1, kWithinStartPage);
  return static_cast<int>(started);
}

int EPrintCommandGenerator::StartPage(ZYTA::QObject* item) {
  // Passed on first, so the start-page item precedes the commands of the page.
  Forward(item);
  if (!m_pPrinterCommand) return 0;
  m_fStartPagePending = 1;
  m_fPageFailed = 0;
  GatherPage(item);
  // The previous setting is the fallback: after a page with BuildSwaths 0, a page without the key
  // also starts at once.
  m_fBuildSwaths = U32(item->m_Properties, "BuildSwaths", m_fBuildSwaths);
  // The page stays pending; SwathSize, Raster or EndPage will start it.
  if (m_fBuildSwaths) return 1;
  m_fStartPagePending = 0;
  m_PageInfo.SwathByteSize = 0;
  std::memset(m_PageInfo.NozzleOffsetAdjust, 0, sizeof m_PageInfo.NozzleOffsetAdjust);
  const uint32_t started = StartPrinterPage();
  if (started) return static_cast<int>(started);
  return ReportError(8, kStartPageFailed);
}

int EPrintCommandGenerator::SwathSize(ZYTA::QObject* item) {
  Forward(item);
  if (!m_pPrinterCommand) return 0;
  ZYTA::PROPERTIES& size = item->m_Properties;
  m_PageInfo.SwathByteSize = U32(size, "SwathByteSize");
  // The offsets are signed, and only their low 16 bits are kept.
  for (int i = 0; i < 8; ++i) m_PageInfo.NozzleOffsetAdjust[i] = static_cast<int16_t>(I32(size, kNozzleOffsetKeys[i]));
  // A second size item must not start the page again: that would resend its
  // commands and replace the buffers of the page in progress.
  if (!m_fStartPagePending) return ReportError(1, kWithinStartPage);
  m_fStartPagePending = 0;
  const uint32_t started = StartPrinterPage();
  if (started) return static_cast<int>(started);
  return ReportError(1, kWithinStartPage);
}

int EPrintCommandGenerator::EndPage(ZYTA::QObject* item) {
  if (m_pPrinterCommand) {
    const uint32_t abortFlag = U32(item->m_Properties, "AbortFlag");
    // A page that had neither size item nor raster is started here, so that EndPage follows a
    // StartPage. The answer is not used: the page is ended even when its start failed.
    RunPendingStartPage();
    m_pPrinterCommand->EndPage(abortFlag);
  }
  return Forward(item);
}

int EPrintCommandGenerator::EndDocument(ZYTA::QObject* item) {
  // The object is kept after the document ends; the next StartDocument or the destructor deletes
  // it.
  if (m_pPrinterCommand) m_pPrinterCommand->EndDocument(U32(item->m_Properties, "AbortFlag"));
  return Forward(item);
}

int EPrintCommandGenerator::Raster(ZYTA::QObject* item) {
  if (!m_pPrinterCommand) return 0;
  // A raster that arrives before any size item starts the page itself.
  const int started = RunPendingStartPage();
  if (!started || m_fPageFailed) return 0;
  QRaster* raster = static_cast<QRaster*>(item);
  uint32_t xStartOffset = raster->m_b4XStartOffsetPixel;
  uint32_t xEndOffset = raster->m_b4XEndOffsetPixel;
  if (item->GetType() == QT_CMYK_BINARY_RASTER && m_PageInfo.PrintQuality == PQ_NORMAL) {
    // A slot-2 resolution of 0 has no ratio; the halftoning refuses such
    // pages, so 1 only keeps the division defined.
    const uint32_t slot2 = m_PageInfo.Slot2HorizontalInputRes ? m_PageInfo.Slot2HorizontalInputRes : 1;
    // Brings the offsets to slot 1's resolution: with 600 for slot 1 and 300 for slot 2 the ratio
    // is 2, and an offset of 10 becomes 20. The division is in whole numbers.
    const uint32_t ratio = m_PageInfo.Slot1HorizontalInputRes / slot2;
    xStartOffset *= ratio;
    xEndOffset *= ratio;
  }
#ifdef CVN_MONOLITHIC
  if (item->GetType() == QT_CMYK_BINARY_RASTER)
    m_pPrinterCommand->SetHTDotCounts(static_cast<QCMYKBinaryRaster*>(raster)->m_ab4HTDotCounts);
#endif
  const uint32_t taken = m_pPrinterCommand->SendRasterToPrinter(
      raster->m_b4XStart, raster->m_b4YStart, xStartOffset, xEndOffset, raster->m_b4PixelsPerRaster,
      raster->m_b4BytesPerRaster, raster->m_pbRasterData);
  // A raster that was taken answers with the page start's result, which is 1 when the page was
  // already running.
  return taken ? started : 0;
}

int EPrintCommandGenerator::Swath(ZYTA::QObject* item) {
  // Swaths come after the size item has started the page.
  if (!m_pPrinterCommand || m_fStartPagePending || m_fPageFailed) return 0;
  PrinterCommand::tagPrinterCmdSwathInfo info;
  SendSwath::CopyFromItem(*static_cast<QSwath*>(item), &info);
  return m_pPrinterCommand->PrintSwath(&info) ? 1 : 0;
}
