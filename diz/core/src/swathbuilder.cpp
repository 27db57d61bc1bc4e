/*
 * Turns the raster lines of a print job into swaths and passes the job's other items on.
 * DataArrived sorts items by type: the document start creates the movement, print mode and
 * controller objects, the page start loads the page settings and starts the controller, and each
 * raster line is then handed to the controller. The controller gets m_Sender, which shares the
 * source pad with Forward, so Initialize has to run first. m_b4NextLine, the white-space shift and
 * the page flags carry state from one raster to the next and are reset at each page start.
 */
#include <diz/movement.h>
#include <diz/printhead.h>
#include <diz/printmodeinfo.h>
#include <diz/qdropcounts.h>
#include <diz/qobjects.h>
#include <diz/swathbuilder.h>
#include <zyta/framework.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

const char kStandard[] = "Standard";
const char kSection[] = "ESwathBuilder";

// White-space compression of quick prints on plain paper, per family.
struct WhiteSpaceRule {
  // All but the family are counted in lines: `step` is taken out of a gap of at least
  // `minimumGap`, and a gap of `resetGap` or more ends the shift. `minimumGap` is larger than
  // `step`, so a shortened line still lies beyond the next free one.
  uint32_t family, step, minimumGap, resetGap;
};
const WhiteSpaceRule kWhiteSpaceRules[] = {
    {5, 4, 10, 80},
    {PF_SORDAVEL, 2, 5, 40},
#ifdef CVN_MONOLITHIC
    {6, 4, 10, 80},  // the Pellion printers close gaps as family 5 does
#endif
};

// A slot type outside the three cases gives CD_NONE.
int32_t ColorOrderOf(int32_t slotType) {
  switch (slotType) {
    case CT_K: return CD_K;
    case CT_Kcm: return CD_Kcm;
    case CT_CMY: return CD_CMY;
    default: return CD_NONE;
  }
}

// This and the two readers below return 0 for a property that is not there, so callers can not
// tell it from a stored 0.
uint32_t U32(ZYTA::PROPERTIES& p, const char* key) {
  uint32_t v = 0;
  p.GetProperty(key, &v, 0u, kStandard);
  return v;
}

uint16_t U16(ZYTA::PROPERTIES& p, const char* key) {
  uint16_t v = 0;
  p.GetProperty(key, &v, static_cast<uint16_t>(0), kStandard);
  return v;
}

int32_t I32(ZYTA::PROPERTIES& p, const char* key) {
  int32_t v = 0;
  p.GetProperty(key, &v, 0, kStandard);
  return v;
}

// Multiplies in 64 bits, since lines times resolution can exceed 32, and rounds down: 1001 at 600
// over 1200 gives 500. The denominator must not be 0.
uint32_t Scaled(uint32_t value, uint32_t numerator, uint32_t denominator) {
  return static_cast<uint32_t>(static_cast<uint64_t>(value) * numerator / denominator);
}

}  // namespace

ESwathBuilder::ESwathBuilder() {
  m_Properties.SetProperty("EObjectType", "ESwathBuilder", kStandard);
  m_Properties.SetProperty("Name", "ESwathBuilder", kStandard);
}

// The controller goes first because it was given the print mode and movement pointers.
ESwathBuilder::~ESwathBuilder() {
  delete m_pController;
  delete m_pPrintMode;
  delete m_pMovement;
  delete m_pDropCounts;
}

// Can be called again: a source pad that is already there is kept, and a sink pad is added only
// when there is none.
int ESwathBuilder::Initialize() {
  EObject::Initialize();
  if (!m_pSourcePad) {
    ZYTA::SOURCEPAD* pad = new (std::nothrow) ZYTA::SOURCEPAD(this);
    if (pad && AddSourcePad(pad)) {
      m_pSourcePad = pad;
    } else {
      // Reached when the allocation failed or the pad was refused; deleting null does nothing.
      delete pad;
    }
  }
  const int senderReady = m_pSourcePad && m_Sender.Initialize(m_pSourcePad);
  if (GetSinkPadCount() == 0) {
    ZYTA::SINKPAD* sink = new (std::nothrow) ZYTA::SINKPAD(this, 0);
    if (!sink || !AddSinkPad(sink)) delete sink;
  }
  // A sink pad that could not be added does not change the result.
  return m_pSourcePad && senderReady ? 1 : 0;
}

int ESwathBuilder::Forward(ZYTA::QObject* item) {
  if (!m_pSourcePad) return 0;
  return m_pSourcePad->Push(item);
}

// Sends an error item downstream and returns 0, so that a caller can report and fail in one
// statement.
int ESwathBuilder::ReportError(int32_t id, const char* text) {
  char name[32];
  m_Properties.GetProperty("Name", name, sizeof name, "", kStandard);
  // Lives only for this call, so a receiver must not keep the pointer.
  QError error;
  error.m_Properties.SetProperty("EObjectName", name, kStandard);
  error.m_Properties.SetProperty("ErrorID", id, kStandard);
  error.m_Properties.SetProperty("ErrorString", text, kStandard);
  Forward(&error);
  return 0;
}

// Differs from ReportError in using the member item, which outlives the call, and in giving the
// object type as the name.
int ESwathBuilder::ReportStartDocError(int32_t id, const char* text) {
  char type[200];
  m_Properties.GetProperty("EObjectType", type, sizeof type, "", kStandard);
  m_Error.m_Properties.SetProperty("ErrorID", id, kStandard);
  m_Error.m_Properties.SetProperty("EObjectName", type, kStandard);
  m_Error.m_Properties.SetProperty("ErrorString", text, kStandard);
  Forward(&m_Error);
  return 0;
}

// Returns 1 for a null item. End-of-file items are passed on before their type is looked at, and
// the result for a type without a case is 1 whatever Forward says.
int ESwathBuilder::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  if (item->GetEOF()) return Forward(item);
  switch (item->GetType()) {
    case QT_START_DOC: return StartDocument(item);
    case QT_START_PAGE: return StartPage(item);
    case QT_CMYK_BINARY_RASTER: return BinaryRaster(item);
    case QT_END_PAGE: return EndPage(item);
    case QT_END_DOC: return EndDocument(item);
    default:
      Forward(item);
      return 1;
  }
}

int ESwathBuilder::StartDocument(ZYTA::QObject* item) {
  // The document goes downstream before any error about it, and its result is kept for the end.
  const int forwarded = Forward(item);
  ZYTA::PROPERTIES& doc = item->m_Properties;
  char name[kClassNameSize];
  // The objects of an earlier document in this element go first.
  delete m_pController;
  // Cleared at once, as a failure further down returns or goes on with whatever the members hold.
  m_pController = nullptr;
  m_fPageOpen = 0;
  delete m_pPrintMode;
  m_pPrintMode = nullptr;
  delete m_pMovement;
  m_pMovement = nullptr;

  doc.GetProperty("MovementManagerClassName", name, sizeof name, "", kStandard);
  // The cast is not checked at run time, so the property has to name a Movement class. A failure
  // is only reported here; StartPage then refuses each page for want of the object.
  m_pMovement = m_pFramework ? static_cast<Movement*>(m_pFramework->CreateObject(name)) : nullptr;
  if (!m_pMovement) ReportStartDocError(DIZ_INSUFFICIENT_MEMORY, "Can not allocat in start document.");
  doc.GetProperty("PrintModeInfoClassName", name, sizeof name, "", kStandard);
  m_pPrintMode = m_pFramework ? static_cast<PrintModeInfo*>(m_pFramework->CreateObject(name)) : nullptr;
  if (m_pPrintMode)
    m_pPrintMode->SetDebugProperties(&m_Properties);
  else
    ReportStartDocError(DIZ_INSUFFICIENT_MEMORY, "Can not allocat in start document.");

  // Kept from one document to the next, unlike the three objects above.
  if (!m_pDropCounts) {
    m_pDropCounts = m_pFramework ? m_pFramework->CreateQObject("QDropCounts") : nullptr;
    if (!m_pDropCounts) {
      m_Error.m_Properties.SetProperty("ErrorString", "Can not create QDropCounts object in start document.",
                                       kStandard);
      Forward(&m_Error);
    }
  }
  m_pController = new (std::nothrow) PrintController();
  if (!m_pController) return ReportStartDocError(DIZ_INSUFFICIENT_MEMORY, "Can not allocate in start document.");
  m_pController->SetDebugProperties(&m_Properties);
  // Hands over plain pointers, which is why all three objects are replaced together at the next
  // document.
  const int started = m_pController->StartDocument(&m_Sender, m_pPrintMode, m_pMovement);
  return started && forwarded ? 1 : 0;
}

// Fills the near alignment for three colours in each of two slots. It reads the printer family,
// print quality and media type from the members, so ReadPageInfo and the two assignments after it
// have to come first.
void ESwathBuilder::ReadBidiAlignment(ZYTA::PROPERTIES& page, const tagBinaryDescriptorInfo& d) {
  static const char* const kBest[2][3] = {{"Slot1_Cyan_Best_Bidi", "Slot1_Magenta_Best_Bidi", "Slot1_Yellow_Best_Bidi"},
                                          {"Slot2_Photo_Cyan_Best_Bidi", "Slot2_PhotoK_Best_Bidi",
                                           "Slot2_Photo_Cyan_Best_Bidi"}};
  static const char* const kNonDraft[2][3] = {
      {"Slot1NonDraftBidiAlignment", "Slot1_Magenta_NonDraft_Bidi", "Slot1_Yellow_NonDraft_Bidi"},
      {"Slot2NonDraftBidiAlignment", "Slot2_Magenta_NonDraft_Bidi", "Slot2_Yellow_NonDraft_Bidi"}};
  static const char* const kSingle[2] = {"Slot1NonDraftBidiAlignment", "Slot2NonDraftBidiAlignment"};
  const bool sordavel = m_PageInfo.sb4PrinterFamily == PF_SORDAVEL;
  // Better quality on glossy media uses the same keys as best quality.
  const bool best = m_sb4PrintQuality == PQ_BEST || (m_sb4PrintQuality == PQ_BETTER && m_sb4MediaType == MT_GLOSSY);
  for (unsigned s = 0; s < 2; ++s) {
    // In these cases one value serves all three colours of the slot.
    const bool one = sordavel || (s == 1 && d.sb4Slot2Type == CT_K);
    for (unsigned c = 0; c < 3; ++c)
      m_PageInfo.ab2NearBidi[s][c] = U16(page, one ? kSingle[s] : best ? kBest[s][c] : kNonDraft[s][c]);
  }
}

// Starts from an empty record, so nothing of the page before remains. Page height, page widths and
// near alignment are filled in later by StartPage and ReadBidiAlignment.
void ESwathBuilder::ReadPageInfo(ZYTA::PROPERTIES& page, const tagBinaryDescriptorInfo& d) {
  PrintController::tagPrinterCntlPageInfo& info = m_PageInfo;
  info = PrintController::tagPrinterCntlPageInfo{};
  info.sb4PrinterFamily = I32(page, "PrinterFamily");
  info.sb4PrinterSubFamily = I32(page, "PrinterSubFamily");
  info.b4DualHeadPrinting = U32(page, "DualHeadPrinting");
  info.b4EdgeToEdge = U32(page, "EdgeToEdge");
  info.b2Slot1Skew = U16(page, "Slot1_Cyan_Skew");
  info.b2Slot2Skew = U16(page, d.sb4Slot2Type == CT_Kcm ? "Slot2_PhotoK_Skew" : "Slot2SkewValue");
  // Divides by 8 and rounds to the nearest: 19 gives 2, 20 gives 3. The sum is an int, so adding 4
  // can not wrap a 16-bit value.
  info.b2VerticalAlignment = static_cast<uint16_t>((U16(page, "NonDraftVerticalAlignment") + 4) >> 3);
  info.b4FadeKEdgeToEdge = U32(page, "FadeKEdgeToEdge");
  int32_t compression = I32(page, "Compression");
  // The page's value is the default here, so a setting in the element's own section wins over it.
  m_Properties.GetProperty("Compression", &compression, compression, kSection);
  info.sb4Compression = compression;
  const uint16_t far[2] = {U16(page, "Slot1_NonDraft_Bidi_Far"), U16(page, "Slot2_NonDraft_Bidi_Far")};
  // There is one far value per slot, copied to all three colours.
  for (unsigned s = 0; s < 2; ++s)
    for (unsigned c = 0; c < 3; ++c) info.ab2FarBidi[s][c] = far[s];
  info.b2LeftOverSpray = U16(page, "LeftOverSprayPixels");
  info.b2RightOverSpray = U16(page, "RightOverSprayPixels");
  uint16_t alternate = 0;
  m_Properties.GetProperty("AlternateShingleMode", &alternate, static_cast<uint16_t>(0), kSection);
  info.bAlternateShingleMode = static_cast<uint8_t>(alternate);
  info.sb4MediaType = I32(page, "MediaType");
  info.sb4PrintQuality = I32(page, "PrintQuality");
  if (info.sb4PrinterFamily != PF_SORDAVEL) {
    info.ab2PrintheadHeight[0] = U16(page, "Slot1_Color_Printhead_Height");
    info.ab2PrintheadHeight[1] = U16(page, "Slot2_Color_Printhead_Height");
  }
}

// Loads the page settings, starts the controller, then sends the page item followed by a swath
// size item. A page that can not be set up is still passed on, with an error item after it.
int ESwathBuilder::StartPage(ZYTA::QObject* item) {
  QStartPage* start = static_cast<QStartPage*>(item);
  ZYTA::PROPERTIES& page = start->m_Properties;
  m_b4NextLine = 0;
  m_ab4BytesPerRow[0] = m_ab4BytesPerRow[1] = 0;
  m_b4WhiteSpaceShift = 0;
  m_fPageFailed = 0;
  // The page before never ended: the controller drops what it still holds of
  // it, and the job learns that it was not printed.
  const int previousEnded =
      m_fPageOpen ? ReportError(DIZ_FAILED, "A page started before the previous page ended.") : 1;
  m_fPageOpen = 1;
  ReadBinaryDescriptorInfo(&start->m_BinaryDescriptorProperties, &m_Descriptor);
  const tagBinaryDescriptorInfo& d = m_Descriptor;
  ReadPageInfo(page, d);
  m_sb4MediaType = m_PageInfo.sb4MediaType;
  m_sb4PrintQuality = m_PageInfo.sb4PrintQuality;
  ReadBidiAlignment(page, d);

  const uint32_t vir = U32(page, "VerticalInputResolution");
  const uint32_t hir = U32(page, "HorizontalInputResolution");
  const int32_t slotTypes[2] = {d.sb4Slot1Type, d.sb4Slot2Type};
  const uint32_t verticalRes[2] = {d.b4Slot1VerticalRes, d.b4Slot2VerticalRes};
  const uint32_t horizontalInput[2] = {d.b4Slot1HorizontalInputRes, d.b4Slot2HorizontalInputRes};
  // Tested before the loop, because both input resolutions are divisors in it.
  const int32_t failure = vir == 0 || hir == 0 ? static_cast<int32_t>(DIZ_INVALID_VALUE) : 0;
  for (unsigned s = 0; s < 2 && !failure; ++s) {
    m_asb4SlotType[s] = slotTypes[s];
    m_asb4ColorOrder[s] = ColorOrderOf(slotTypes[s]);
    // The far values read from the page survive only for colour slots of PF_SORDAVEL whose
    // horizontal input resolution is not 300; otherwise the near values replace them.
    if (m_asb4ColorOrder[s] == CD_K || horizontalInput[s] == 300 || m_PageInfo.sb4PrinterFamily != PF_SORDAVEL)
      std::memcpy(m_PageInfo.ab2FarBidi[s], m_PageInfo.ab2NearBidi[s], sizeof m_PageInfo.ab2FarBidi[s]);
    m_PageInfo.b4PageHeight = Scaled(U32(page, "PrintableHeight"), verticalRes[s], vir) +
                              Scaled(U32(page, "TopOverSprayPixels") + U32(page, "BottomOverSprayPixels"),
                                     verticalRes[s], vir);
    m_PageInfo.ab4PageWidth[s] =
        Scaled(m_PageInfo.b2LeftOverSpray + m_PageInfo.b2RightOverSpray, horizontalInput[s], hir) +
        Scaled(U32(page, "PrintableWidth"), horizontalInput[s], hir);
    // Bits to whole bytes, rounded up: 2401 pixels need 301 bytes. The sum is 64 bits wide, so
    // adding 7 can not wrap.
    m_ab4BytesPerRow[s] = static_cast<uint32_t>((static_cast<uint64_t>(m_PageInfo.ab4PageWidth[s]) + 7) >> 3);
  }
  m_b4LastPageLine = m_PageInfo.b4PageHeight;

  // A page that can not be set up fails here with an error item instead of
  // going on without a print mode.
  const char* reason = nullptr;
  int32_t id = failure;
  if (failure) {
    reason = "Page resolution of 0.";
  } else if (!m_pMovement || !m_pPrintMode || !m_pController) {
    // Covers objects that StartDocument failed to create and a page that comes without any
    // document start.
    id = DIZ_INSUFFICIENT_MEMORY;
    reason = "Can not print a page without movement and print mode objects.";
  } else if (!m_pController->StartPage(&m_PageInfo, &m_Descriptor)) {
    id = m_pController->GetPageFailureID();
    reason = m_pController->GetPageFailure();
  }
  if (reason) {
    // BinaryRaster repeats this id and reason for each raster of the page, and EndPage leaves the
    // controller alone.
    m_fPageFailed = 1;
    m_i4PageFailureID = id;
    m_pchPageFailure = reason;
    Forward(item);
    return ReportError(id, reason);
  }

  Printhead* heads[2] = {nullptr, nullptr};
  m_pPrintMode->GetPrintheads(heads);
  // The printhead pointers have to be in the properties before the page is forwarded, since that
  // is how later elements get them.
  page.SetProperty("Slot1PrintHead", static_cast<const void*>(heads[0]), kStandard);
  page.SetProperty("Slot2PrintHead", static_cast<const void*>(heads[1]), kStandard);
  const int forwarded = Forward(item);

  // Sent after the page item, so receivers know the page before they learn the swath size and
  // nozzle offsets.
  QSwathSize size;
  size.m_Properties.SetProperty("SwathByteSize", m_pController->GetSwathByteSize(), kStandard);
  short offsets[8] = {};
  m_pPrintMode->GetNozzleOffsets(&offsets[0], &offsets[1], &offsets[2], &offsets[3], &offsets[4], &offsets[5],
                                 &offsets[6], &offsets[7]);
  static const char* const kOffsetKeys[8] = {
      "Slot1_EvenNozzleOffsetAdjustLTOR", "Slot1_EvenNozzleOffsetAdjustRTOL", "Slot1_OddNozzleOffsetAdjustLTOR",
      "Slot1_OddNozzleOffsetAdjustRTOL",  "Slot2_EvenNozzleOffsetAdjustLTOR", "Slot2_EvenNozzleOffsetAdjustRTOL",
      "Slot2_OddNozzleOffsetAdjustLTOR",  "Slot2_OddNozzleOffsetAdjustRTOL"};
  for (int i = 0; i < 8; ++i) size.m_Properties.SetProperty(kOffsetKeys[i], static_cast<int32_t>(offsets[i]), kStandard);
  // The current value is the default, so a page without the property keeps the setting of the page
  // before.
  page.GetProperty("BuildSwaths", &m_fBuildSwaths, m_fBuildSwaths, kStandard);
  const int pushed = m_fBuildSwaths == 1 ? Forward(&size) : forwarded;
  // An unended earlier page makes the result 0, although the new page has started and goes on
  // normally.
  return pushed && previousEnded ? 1 : 0;
}

uint32_t ESwathBuilder::CompressWhiteSpace(uint32_t line) {
  if (m_sb4PrintQuality != PQ_QUICK_PRINT || m_sb4MediaType != MT_PLAIN || !m_pPrintMode) return line;
  // Later lines move up by all that was taken out before, which keeps their distance to each
  // other.
  line -= m_b4WhiteSpaceShift;
  // No gap to shorten; this also keeps the subtraction below from wrapping.
  if (line <= m_b4NextLine) return line;
  const uint32_t family = m_pPrintMode->GetPrinterFamily();
  for (const WhiteSpaceRule& rule : kWhiteSpaceRules) {
    if (rule.family != family) continue;
    const uint32_t gap = line - m_b4NextLine;
    // Adding the shift back restores the line number the raster came with.
    if (gap >= rule.resetGap) {
      line += m_b4WhiteSpaceShift;
      m_b4WhiteSpaceShift = 0;
    } else if (gap >= rule.minimumGap) {
      m_b4WhiteSpaceShift += rule.step;
      line -= rule.step;
    }
  }
  return line;
}

// Checks the line against the page, tells the controller about blank lines before it, then hands
// over the data.
int ESwathBuilder::BinaryRaster(ZYTA::QObject* item) {
  QCMYKBinaryRaster* raster = static_cast<QCMYKBinaryRaster*>(item);
  if (m_fPageFailed) return ReportError(m_i4PageFailureID, m_pchPageFailure);
  const uint32_t line = CompressWhiteSpace(raster->m_b4YStart);
  // Written back so that a later element sees the shortened position when the raster is only
  // forwarded.
  raster->m_b4YStart = line;
  // Without swath building the raster goes on as it is and skips the range checks below.
  if (!m_fBuildSwaths) {
    m_b4NextLine = line + 1;
    return Forward(item);
  }
  // Lines have to rise: a repeated or earlier line is refused. A last page line of 0 switches the
  // upper limit off.
  if (line < m_b4NextLine || (m_b4LastPageLine != 0 && line > m_b4LastPageLine) || !m_pController ||
      !m_pController->AcceptsLine(line))
    return ReportError(DIZ_FAILED, "Incoming raster is out of range");
  // Failed sends show only in this counter, so it is read before and after the output.
  const uint32_t failures = m_pController->GetSendFailures();
  if (line > m_b4NextLine) m_pController->SkipWhiteSpace(line - m_b4NextLine);
  // Pixels to bytes, with the start rounded down and the end rounded up so that partly used bytes
  // are included: 13 to 21 becomes 1 to 3.
  m_pController->OutputRaster(raster->m_pbRasterData, line, raster->m_b4XStartOffsetPixel >> 3,
                              (raster->m_b4XEndOffsetPixel + 7u) >> 3, m_ab4BytesPerRow, raster->m_b4BytesPerRaster);
  m_b4NextLine = line + 1;
  return m_pController->GetSendFailures() == failures ? 1 : 0;
}

// Flushes the controller, passes the page end on, then sends the dot counts of the page.
int ESwathBuilder::EndPage(ZYTA::QObject* item) {
  m_b4WhiteSpaceShift = 0;
  m_fPageOpen = 0;
  uint32_t abort = 0;
  item->m_Properties.GetProperty("AbortFlag", &abort, 0u, kStandard);
  // Runs before the page end is forwarded, so the last swaths go out ahead of it. A failed page
  // has nothing to flush and counts as 1, its error having been reported already.
  const int flushed = m_pController && !m_fPageFailed ? m_pController->EndPage(abort) : 1;
  Forward(item);
  // Stays zero for a failed page, so its drop counts go out as 0.
  uint32_t counts[12] = {};
  if (m_pController && !m_fPageFailed) m_pController->GetDotCountsForThePage(counts);
  if (!m_pDropCounts) return flushed;
  ZYTA::PROPERTIES& p = m_pDropCounts->m_Properties;
  for (unsigned s = 0; s < 2; ++s) {
    // Property names count from 1: drop count 3 of slot 2 is counts[1 * 6 + 2], entry 8.
    const std::string prefix = "Slot" + std::to_string(s + 1);
    p.SetProperty((prefix + "CartridgeType").c_str(), m_asb4SlotType[s], kStandard);
    p.SetProperty((prefix + "ColorOrderDescriptor").c_str(), m_asb4ColorOrder[s], kStandard);
    for (unsigned i = 0; i < 6; ++i)
      p.SetProperty((prefix + "DropCount" + std::to_string(i + 1)).c_str(), counts[s * 6 + i], kStandard);
  }
  // The same object is pushed for each page and its values are overwritten, so a receiver has to
  // read them during the push.
  const int pushed = Forward(m_pDropCounts);
  return pushed && flushed ? 1 : 0;
}

// A page still open is reported as an error, but the controller is ended and the item passed on
// all the same.
int ESwathBuilder::EndDocument(ZYTA::QObject* item) {
  uint32_t abort = 0;
  item->m_Properties.GetProperty("AbortFlag", &abort, 0u, kStandard);
  const int pageEnded =
      m_fPageOpen ? ReportError(DIZ_FAILED, "The document ended before its last page ended.") : 1;
  m_fPageOpen = 0;
  if (m_pController) m_pController->EndDocument(abort);
  // Forward stands first in the condition, so the document end goes downstream even when the page
  // check failed.
  return Forward(item) && pageEnded ? 1 : 0;
}
