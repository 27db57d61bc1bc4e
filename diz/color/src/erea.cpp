/*
 * Stretches the CMYK lines of an edge-to-edge page so that the picture also covers the over-spray
 * margins. The start page item fixes the geometry, the line factor and the buffer, and sets
 * m_bSetUp. Raster lines are then stretched sideways into that buffer, and a vertical mapping
 * places, doubles or drops them. On pages that need no stretch m_bSetUp stays false and the lines
 * pass through. The end page item releases the buffer, which m_Output merely points into.
 */
#include "dizcolor/erea.h"

#include <diz/printmodes.h>
#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <zyta/pad.h>

#include <cstring>
#include <new>

#include "elementutil.h"

using dizcolor::U16;
using dizcolor::U32;

ERasterExpansionAlgorithm::ERasterExpansionAlgorithm() {
  m_Properties.SetProperty("EObjectType", "ERasterExpansionAlgorithm", "Standard");
  m_Properties.SetProperty("Name", "ERasterExpansionAlgorithm", "Standard");
}

// The buffer belongs to m_pbBuffer, so the raster lets go of its pointer before the members are
// destroyed.
ERasterExpansionAlgorithm::~ERasterExpansionAlgorithm() { m_Output.m_pbRasterData = nullptr; }

int ERasterExpansionAlgorithm::Initialize() {
  return dizcolor::AddSourceAndSinkPad(this);
}

int ERasterExpansionAlgorithm::Fail(int32_t id, const char* text) {
  char name[32] = {0};
  m_Properties.GetProperty("Name", name, sizeof name, "", "Standard");
  m_Error.m_Properties.SetProperty("EObjectName", name, "Standard");
  dizcolor::PushError(this, m_Error, id, text);
  return 0;
}

int ERasterExpansionAlgorithm::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  if (item->GetEOF()) return PushToSourcePad(item, 0);
  switch (item->GetType()) {
    case QT_START_PAGE:
      return PageStart(item);
    case QT_CMYK_CONTONE_RASTER:
      if (m_bSetUp) return Line(static_cast<QCMYKContoneRaster*>(item));
      // A refused line must travel back up, or the page would pass as printed.
      return PushToSourcePad(item, 0);
    case QT_END_PAGE: {
      // The end page goes down first and the page state is dropped afterwards whatever the answer,
      // so a failed push leaves no buffer behind.
      const int result = PushToSourcePad(item, 0);
      m_pbBuffer.reset();
      m_Output.m_pbRasterData = nullptr;
      m_bSetUp = false;
      return result;
    }
    case QT_START_DOC:
    case QT_END_DOC:
      return PushToSourcePad(item, 0);
    default:
      PushToSourcePad(item, 0);
      return 1;
  }
}

int ERasterExpansionAlgorithm::PageStart(ZYTA::QObject* item) {
  // Per-page state starts afresh: nothing of an earlier page's factor,
  // skips or buffer carries over.
  m_bSetUp = false;
  m_pbBuffer.reset();
  m_Output.m_pbRasterData = nullptr;
  m_b4Factor = 1;
  m_Geometry = dizcolor::ExpansionGeometry();

  ZYTA::PROPERTIES* page = item->GetProperties();
  m_fEdgeToEdge = U32(page, "EdgeToEdge");
  m_fExpandRasters = U32(page, "ExpandRasters");
  m_b4PrintableHeight = U32(page, "PrintableHeight");
  m_b4PrintableWidth = U32(page, "PrintableWidth");
  m_b2Top = static_cast<uint16_t>(U32(page, "TopOverSprayPixels"));
  m_b2Bottom = static_cast<uint16_t>(U32(page, "BottomOverSprayPixels"));
  m_b2Left = static_cast<uint16_t>(U32(page, "LeftOverSprayPixels"));
  m_b2Right = static_cast<uint16_t>(U32(page, "RightOverSprayPixels"));
  const uint32_t vir = U32(page, "VerticalInputResolution");
  const uint16_t alternate = U16(page, "UseAlternateModes");
  const int32_t family = dizcolor::S32(page, "PrinterFamily");
  m_sb4Descriptor = 0;
  static_cast<QStartPage*>(item)->m_BinaryDescriptorProperties.GetProperty("CMYKBinaryDescriptor", &m_sb4Descriptor, 0,
                                                                           "Standard");

  if (m_b4PrintableHeight == 0 && m_fEdgeToEdge == 1)
    return Fail(19, "PrintableHeight in StartPage is set to zero");

  const uint32_t H = m_b4PrintableHeight, W = m_b4PrintableWidth;
  if (m_fEdgeToEdge == 1 && m_fExpandRasters == 1 && W != 0 && H > W) {
    // The factor is the colour element's line count for the same mode.
    if (const dizmodes::PrintModeRow* mode = dizmodes::FindPrintMode(family, m_sb4Descriptor)) {
      if (mode->nativeResolution != 0 && vir == 0)
        return Fail(15, "VerticalInputResolution in StartPage is set to zero");
      m_b4Factor = dizmodes::LinesPerInputLine(*mode, alternate, vir);
      if (m_b4Factor == 0) return Fail(15, "VerticalInputResolution is above the print mode's resolution");
    }
    // For H 3000, W 2000 and four over-sprays of 20, the width grows to 2040 and the height, in
    // proportion, to 3060. There is room for 3040, so 10 lines are skipped at the top and 10 at
    // the bottom. Gh is 40 and Gv 60, which doubles every 50th pixel and every 50th line.
    m_Geometry = dizcolor::ComputeExpansionGeometry(H, W, m_b2Top, m_b2Left, m_b2Right, m_b2Bottom);
    m_Expansion.Initialize(m_Geometry.Gv, m_Geometry.Gh, W, H, m_Geometry.EW, m_Geometry.EH, m_b2Top, m_b2Left,
                           m_b2Right, m_b2Bottom);
    m_b4BufferPlanes = U32(page, "Slot2CartridgeType") == 2 ? 9 : 7;
    // Planes lie EW bytes apart, so 7 planes of 2040 pixels take 14280 bytes. The memory starts
    // out uninitialised; Line fills or blanks it.
    m_pbBuffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(m_Geometry.EW) * m_b4BufferPlanes]);
    if (!m_pbBuffer) return Fail(8, "Cannot allocate the expansion buffer");
    m_bSetUp = true;
  } else if (m_fEdgeToEdge == 1 && m_fExpandRasters == 1) {
    // The lines pass through as wide and as many as the printable area.
    // Every element behind sizes its planes and the page from the printable
    // size plus these over-sprays: left as they are, each line would be
    // refused as too narrow for the page.
    for (const char* key : {"TopOverSprayPixels", "LeftOverSprayPixels", "BottomOverSprayPixels", "RightOverSprayPixels"})
      page->SetProperty(key, 0u, "Standard");
    m_b2Top = m_b2Bottom = m_b2Left = m_b2Right = 0;
  }
  return PushToSourcePad(item, 0);
}

int ERasterExpansionAlgorithm::Line(QCMYKContoneRaster* raster) {
  const uint32_t W = m_b4PrintableWidth, EW = m_Geometry.EW;
  const uint32_t pixels = raster->m_b4PixelsPerRaster;
  // Planes lie W pixels apart; a line of another width or with more planes
  // than the buffer holds would be read or written out of bounds.
  const uint32_t planes = pixels ? raster->m_b4BytesPerRaster / pixels : 0;
  if (!raster->m_pbRasterData || pixels != W || planes == 0 || planes > m_b4BufferPlanes ||
      raster->m_b4XEndOffsetPixel > W || raster->m_b4XStartOffsetPixel > raster->m_b4XEndOffsetPixel)
    return Fail(13, "Raster does not fit the page");

  unsigned char* buffer = m_pbBuffer.get();
  m_Output.m_eDIZRasterFormatType = raster->m_eDIZRasterFormatType;
  m_Output.m_b4XStart = raster->m_b4XStart;
  // The width was checked to be W, so this sum equals EW and agrees with the plane spacing the
  // expansion writes with.
  m_Output.m_b4PixelsPerRaster = pixels + m_b2Left + m_b2Right;
  m_Output.m_b4BytesPerRaster = planes * m_Output.m_b4PixelsPerRaster;
  m_Output.m_pbRasterData = buffer;
  unsigned int outStart = 0, outEnd = 0;
  // Both ends of the span move by the pixels doubled before them: with W 2000 and Gh 40, a span of
  // 100 to 200 becomes 102 to 204.
  m_Expansion.HorizontalExpansionAlgorithm(raster->m_pbRasterData, raster->m_b4XStartOffsetPixel,
                                           raster->m_b4XEndOffsetPixel, buffer, &outStart, &outEnd,
                                           static_cast<unsigned short>(planes), W);
  m_Output.m_b4XStartOffsetPixel = outStart;
  m_Output.m_b4XEndOffsetPixel = outEnd;
  // Everything outside the stretched span is blank.
  for (uint32_t i = 0; i < planes; ++i) {
    unsigned char* plane = buffer + static_cast<size_t>(i) * EW;
    // An empty span blanks the plane over its full width. Without this the buffer, reused from
    // line to line, would show the previous line's pixels.
    const uint32_t from = outStart < outEnd ? outStart : EW;
    std::memset(plane, 0, from);
    if (outStart < outEnd) std::memset(plane + outEnd, 0, EW - outEnd);
  }

  unsigned int y = 0;
  const int twice = m_Expansion.VerticalExpansionAlgorithm(raster->m_b4YStart, &y);
  const uint64_t top = static_cast<uint64_t>(m_Geometry.topSkip) * m_b4Factor;
  const uint64_t limit = static_cast<uint64_t>(m_b4Factor) * m_Geometry.EH;
  // A line cut off at the top or bottom is a success, not an error, so the page runs on.
  if (y < top) return 1;
  uint64_t line = y - top;
  if (line >= limit) return 1;
  m_Output.m_b4YStart = static_cast<uint32_t>(line);
  int result = PushToSourcePad(&m_Output, 0);
  if (twice && ++line < limit) {
    m_Output.m_b4YStart = static_cast<uint32_t>(line);
    result = PushToSourcePad(&m_Output, 0);
  }
  return result;
}
