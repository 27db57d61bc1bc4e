/*
 * Sits in a pipeline of pads, where DataArrived sorts the items and sends raster lines through a
 * dot management object. StartDocument creates that object by the class name in the document's
 * properties, and EndDocument deletes it. StartPage gives it the page's descriptor and line size
 * and keeps its answer in m_sb4Active, which decides whether BinaryRaster processes the page's
 * lines or passes them on as they came. A failed page start leaves m_sb4PageError set until the
 * page or document ends or a new one starts, and lines arriving meanwhile are answered with that
 * error.
 */
#include <diz/qobjects.h>
#include <diz/qtypes.h>
#include <mech/dmbase.h>
#include <mech/edotmanagement.h>
#include <zyta/framework.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <algorithm>
#include <limits>
#include <new>

namespace {

const char kStandard[] = "Standard";
const char kName[] = "EDotManagement";

struct ErrorText {
  int32_t id;
  const char* text;
};
const ErrorText kErrors[] = {
    {DIZ_INSUFFICIENT_MEMORY, "Can not create the raster filter."},
    {DIZ_INVALID_VALUE, "Raster line does not fit the page."},
    {DIZ_INVALID_HORIZONTAL_RESOLUTION, "Invalid horizontal resolution."},
};

const char* TextOf(int32_t id) {
  for (const ErrorText& e : kErrors)
    if (e.id == id) return e.text;
  return "";
}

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

// Output columns of a slot per input pixel; a 4800-dpi slot counts half.
uint64_t SlotFactor(uint32_t slotResolution, uint32_t inputResolution) {
  // Whole-number division, so a slot coarser than the input gives 0, which the caller treats as
  // unusable. With 600-dpi input a 1200-dpi slot gives 2, and a 4800-dpi slot gives 8 / 2 = 4.
  const uint64_t factor = slotResolution / inputResolution;
  return slotResolution == 4800 ? factor / 2 : factor;
}

}  // namespace

EDotManagement::EDotManagement() {
  m_Properties.SetProperty("EObjectType", kName, kStandard);
  m_Properties.SetProperty("Name", kName, kStandard);
  m_Error.m_Properties.SetProperty("EObjectName", kName, kStandard);
}

EDotManagement::~EDotManagement() { delete m_pDotManagement; }

int EDotManagement::Initialize() {
  EObject::Initialize();
  // Pads are added only where none exist yet.
  if (!m_pSourcePad) m_pSourcePad = AddNewSourcePad();
  if (GetSinkPadCount() == 0) AddNewSinkPad(0);
  return m_pSourcePad && GetSinkPadCount() > 0 ? 1 : 0;
}

int EDotManagement::Forward(ZYTA::QObject* item) {
  if (!m_pSourcePad) {
    ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
    return 0;
  }
  return m_pSourcePad->Push(item);
}

// Sends the error down the pipe as an item of its own and returns 0 whatever the receiver answers,
// so callers can return its result directly.
int EDotManagement::ReportError(int32_t id, const char* text) {
  m_Error.m_Properties.SetProperty("ErrorID", id, kStandard);
  m_Error.m_Properties.SetProperty("ErrorString", text, kStandard);
  Forward(&m_Error);
  return 0;
}

int EDotManagement::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  // Tested before the type, so an end-of-file item is passed on without reaching the document or
  // page handlers.
  if (item->GetEOF()) return Forward(item);
  switch (item->GetType()) {
    case QT_START_DOC: return StartDocument(item);
    case QT_START_PAGE: return StartPage(item);
    case QT_END_PAGE: return EndPage(item);
    case QT_END_DOC: return EndDocument(item);
    case QT_CMYK_BINARY_RASTER: return BinaryRaster(static_cast<QCMYKBinaryRaster*>(item));
    default:
      Forward(item);
      return 1;
  }
}

int EDotManagement::StartDocument(ZYTA::QObject* item) {
  delete m_pDotManagement;
  m_pDotManagement = nullptr;
  m_sb4Active = 0;
  m_sb4PageError = 0;
  char name[kClassNameLength + 1];
  item->m_Properties.GetProperty("DotManagementClassName", name, sizeof name, "", kStandard);
  if (m_pFramework) m_pDotManagement = static_cast<DmBase*>(m_pFramework->CreateObject(name));
  if (!m_pDotManagement) return 0;
  if (!m_pDotManagement->StartDocument()) {
    // Without an object the rest of the document passes unchanged.
    delete m_pDotManagement;
    m_pDotManagement = nullptr;
    return 0;
  }
  return Forward(item);
}

uint32_t EDotManagement::BytesPerLine(ZYTA::QObject* item, unsigned planes, bool* resolutionUsable) {
  QStartPage* page = static_cast<QStartPage*>(item);
  ZYTA::PROPERTIES& p = page->m_Properties;
  const uint64_t width = static_cast<uint64_t>(U16(p, "LeftOverSprayPixels")) + U32(p, "PrintableWidth") +
                         U16(p, "RightOverSprayPixels");
  const uint64_t planeBytes = (width + 7) / 8;
  const uint32_t input = U32(p, "HorizontalInputResolution");
  const uint32_t slot =
      U32(page->m_BinaryDescriptorProperties, planes == 1 ? "Slot2HorizontalRes" : "Slot1HorizontalRes");
  const uint64_t factor = input ? SlotFactor(slot, input) : 0;
  *resolutionUsable = factor != 0;
  // For example, 6 planes of 4801 pixels at factor 2 need 6 * 601 * 2 = 7212 bytes. The product is
  // 64 bits wide so that the next line can see when it exceeds 32 bits and return 0.
  const uint64_t bytes = (planes == 1 ? 1 : planes) * planeBytes * factor;
  return bytes > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(bytes);
}

int EDotManagement::StartPage(ZYTA::QObject* item) {
  m_sb4Active = 0;
  m_fSameWidth = 0;
  m_sb4PageError = 0;
  if (!m_pDotManagement) return Forward(item);
  ZYTA::PROPERTIES& bag = static_cast<QStartPage*>(item)->m_BinaryDescriptorProperties;
  m_eDescriptor = 0;
  bag.GetProperty("CMYKBinaryDescriptor", &m_eDescriptor, 0, kStandard);
  m_bPlanes = static_cast<uint8_t>(U32(bag, "NumberOfPlanes"));
  bool resolutionUsable = false;
  const uint32_t bytes = BytesPerLine(item, m_bPlanes, &resolutionUsable);
  const int answer =
      m_pDotManagement->StartPage(m_eDescriptor, bytes, U16(item->m_Properties, "UseAlternateModes"), m_bPlanes);
  // The page start is not forwarded in this case. A factor of 0 is reported as a bad resolution
  // and any other failure as lack of memory.
  if (answer == DmBase::kFailed) {
    m_sb4PageError = resolutionUsable ? DIZ_INSUFFICIENT_MEMORY : DIZ_INVALID_HORIZONTAL_RESOLUTION;
    return ReportError(m_sb4PageError, TextOf(m_sb4PageError));
  }
  m_sb4Active = answer;
  m_fSameWidth = m_pDotManagement->GetSameWidth();
  m_bInputColors = m_pDotManagement->GetInputColorsPerRaster();
  m_bSentPlanes = std::max(m_bPlanes, m_pDotManagement->GetSentPlaneWidths());
  return Forward(item);
}

int EDotManagement::EndPage(ZYTA::QObject* item) {
  // Read before the reset below, which would lose it.
  const bool failed = m_sb4PageError != 0;
  m_sb4Active = 0;
  m_sb4PageError = 0;
  if (m_pDotManagement && !m_pDotManagement->EndPage()) return 0;
  // What follows never saw the start of a failed page.
  return failed ? 1 : Forward(item);
}

int EDotManagement::EndDocument(ZYTA::QObject* item) {
  int ended = 1;
  if (m_pDotManagement) {
    // The object is deleted even when it reports failure; only the forwarding of the item depends
    // on its answer.
    ended = m_pDotManagement->EndDocument();
    delete m_pDotManagement;
    m_pDotManagement = nullptr;
  }
  m_sb4Active = 0;
  m_sb4PageError = 0;
  return ended ? Forward(item) : 0;
}

int EDotManagement::BinaryRaster(QCMYKBinaryRaster* line) {
  if (m_sb4PageError) return ReportError(m_sb4PageError, TextOf(m_sb4PageError));
  // A line passed through answers what the receiver answers: a refusal
  // further down must not turn into success here.
  if (!m_pDotManagement || m_sb4Active != DmBase::kProcessed) return Forward(line);
  return ProcessedRaster(line);
}

int EDotManagement::ProcessedRaster(QCMYKBinaryRaster* line) {
  // m_bInputColors divides the line length below, so 0 must be turned away first.
  if (m_bInputColors == 0) return ReportError(DIZ_INVALID_VALUE, TextOf(DIZ_INVALID_VALUE));
  // The start rounds down and the end rounds up so that partly used bytes are kept: pixel offsets
  // 13 and 50 become byte offsets 1 and 7. The 64-bit sum keeps the + 7 from wrapping.
  uint32_t startByte = line->m_b4XStartOffsetPixel / 8;
  uint32_t endByte = static_cast<uint32_t>((static_cast<uint64_t>(line->m_b4XEndOffsetPixel) + 7) / 8);
  uint32_t pixels = line->m_b4PixelsPerRaster;
  uint32_t perPlane = line->m_b4BytesPerRaster / m_bInputColors;
  unsigned char* sent = m_pDotManagement->ProcessRaster(line->m_pbRasterData, line->m_b4YStart, &startByte, &endByte,
                                                        &pixels, &perPlane, m_eDescriptor);
  if (!sent) return ReportError(DIZ_INVALID_VALUE, TextOf(DIZ_INVALID_VALUE));
  unsigned char* second = m_pDotManagement->GetSecondRaster();

  m_Output.m_eDIZRasterFormatType = line->m_eDIZRasterFormatType;
  m_Output.m_b4XStart = line->m_b4XStart;
  m_Output.m_b4PixelsPerRaster = pixels;
  // The whole sent line: the expanded layout is wider than its planes.
  m_Output.m_b4BytesPerRaster = static_cast<uint32_t>(static_cast<uint64_t>(m_bSentPlanes) * perPlane);
  m_Output.m_pbRasterData = sent;
  // The offsets are scaled from the incoming line's pixels, not taken from the byte positions
  // handed to ProcessRaster.
  const uint32_t widen = m_fSameWidth ? 1 : 2;
  m_Output.m_b4XStartOffsetPixel = line->m_b4XStartOffsetPixel * widen;
  m_Output.m_b4XEndOffsetPixel = line->m_b4XEndOffsetPixel * widen;
  // With a second raster, one input row becomes two output rows: row 5 is sent as 10 and 11.
  m_Output.m_b4YStart = second ? 2 * line->m_b4YStart : line->m_b4YStart;
  const int pushed = Forward(&m_Output);
  // A refused first line ends it here, so the second is never sent alone.
  if (!pushed || !second) return pushed;
  m_Output.m_pbRasterData = second;
  m_Output.m_b4YStart = 2 * line->m_b4YStart + 1;
  return Forward(&m_Output);
}
