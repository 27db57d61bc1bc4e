/*
 * Sharpens the contone raster lines of a page on their way from the sink pad to the source pad.
 * The start page item decides whether the sharpener runs; while it is inactive, items go on
 * unchanged. An active page's lines are copied into the sharpener, which hands them back through
 * SendLine, and Flush sends those still held before the end page follows. m_pOutput is the one
 * raster reused for outgoing lines.
 */
#include "dizcolor/eimagesharpen.h"

#include <diz/qtypes.h>
#include <zyta/pad.h>

#include <new>

#include "elementutil.h"

using dizcolor::U32;

EImageSharpen::EImageSharpen() {
  m_Properties.SetProperty("EObjectType", "EImageSharpen", "Standard");
  m_Properties.SetProperty("EObjectName", "EImageSharpen", "Standard");
  m_Error.m_Properties.SetProperty("EObjectName", "EImageSharpen", "Standard");
}

EImageSharpen::~EImageSharpen() { m_Sharpener.End(); }

int EImageSharpen::Initialize() {
  return dizcolor::AddSourceAndSinkPad(this);
}

int EImageSharpen::Fail(int32_t id, const char* text) {
  dizcolor::PushError(this, m_Error, id, text);
  return 0;
}

int EImageSharpen::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  switch (item->GetType()) {
    case QT_START_PAGE:
      return PageStart(item);
    case QT_RGB_CONTONE_RASTER:
      if (m_Sharpener.Active()) return Line(static_cast<QRGBContoneRaster*>(item));
      break;
    case QT_END_PAGE:
      if (m_Sharpener.Active()) return PageEnd(item);
      break;
    default:
      break;
  }
  return PushToSourcePad(item, 0);
}

int EImageSharpen::PageStart(ZYTA::QObject* item) {
  // Every page starts unsharpened; nothing of an earlier page carries over.
  m_Sharpener.End();
  m_pOutput.reset();
  ZYTA::PROPERTIES* page = item->GetProperties();
  const uint32_t level = U32(page, "ImageSharpeningLevel");
#ifdef CVN_MONO_PE
  // This build has two strengths; other levels print unsharpened.
  bool on = level == 1 || level == 2;
  uint32_t strength = level == 2 ? 10 : 5;
#else
  bool on = level >= 1 && level <= 11;
  uint32_t strength = 5;
#endif
  uint32_t sharpness = 0;
  // A Sharpness property on the element itself outranks the page: it switches sharpening on even
  // at level 0 and replaces the strength.
  if (m_Properties.GetProperty("Sharpness", &sharpness, 0u, "EImageSharpen")) {
    on = true;
    strength = sharpness;
  }
  if (on) {
    const uint32_t layout = U32(page, "DIZRasterFormat");
    const uint32_t width = U32(page, "PrintableWidth");
    m_b4Layout = layout;
    if (dizcolor::Sharpener::LineSize(layout, width) != 0) {
      // The raster is made before the sharpener begins, because SendLine dereferences it
      // unchecked. If either step fails, both are undone and the start page is not forwarded.
      m_pOutput.reset(new (std::nothrow) QRGBContoneRaster());
      if (!m_pOutput || !m_Sharpener.Begin(layout, width, strength)) {
        m_pOutput.reset();
        m_Sharpener.End();
        return 0;
      }
    }
  }
  return PushToSourcePad(item, 0);
}

int EImageSharpen::Line(QRGBContoneRaster* raster) {
  // A line may be narrower than the page: its own pixels are copied and the
  // rest of its slot is blank. It must hold the bytes its pixels take, and
  // its span must lie on the page.
  const uint32_t width = m_Sharpener.Width();
  const uint64_t bytes = dizcolor::Sharpener::LineBytes(m_b4Layout, width, raster->m_b4PixelsPerRaster);
  if (!raster->m_pbRasterData || raster->m_b4BytesPerRaster < bytes || raster->m_b4XEndOffsetPixel > width ||
      raster->m_b4XStartOffsetPixel > raster->m_b4XEndOffsetPixel)
    return Fail(13, "Raster does not fit the page");
  dizcolor::RasterFields f;
  f.format = static_cast<uint32_t>(raster->m_eDIZRasterFormatType);
  f.xStart = raster->m_b4XStart;
  f.yStart = raster->m_b4YStart;
  f.xStartOffset = raster->m_b4XStartOffsetPixel;
  f.xEndOffset = raster->m_b4XEndOffsetPixel;
  f.pixelsPerRaster = raster->m_b4PixelsPerRaster;
  // The line goes on from its slot, which holds a whole line of the page.
  f.bytesPerRaster = m_Sharpener.LineSize();
  // A line with more pixels than the page can need more bytes than a slot has, so the copy is
  // capped: with a 3000-byte slot, 2400 bytes are copied whole and 3600 are cut to 3000.
  const uint32_t copied = bytes < m_Sharpener.LineSize() ? static_cast<uint32_t>(bytes) : m_Sharpener.LineSize();
  return m_Sharpener.TakeLine(f, raster->m_pbRasterData, copied, *this);
}

int EImageSharpen::SendLine(const dizcolor::RasterFields& f, unsigned char* data) {
  QRGBContoneRaster& out = *m_pOutput;
  out.m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(f.format);
  out.m_b4XStart = f.xStart;
  out.m_b4YStart = f.yStart;
  out.m_b4XStartOffsetPixel = f.xStartOffset;
  out.m_b4XEndOffsetPixel = f.xEndOffset;
  out.m_b4PixelsPerRaster = f.pixelsPerRaster;
  out.m_b4BytesPerRaster = f.bytesPerRaster;
  out.m_pbRasterData = data;
  const int result = PushToSourcePad(&out, 0);
  // The raster borrows the line just for the push; clearing the pointer keeps the reused object
  // from holding memory it does not own.
  out.m_pbRasterData = nullptr;
  return result;
}

int EImageSharpen::PageEnd(ZYTA::QObject* item) {
  int32_t abort = 0;
  item->GetProperties()->GetProperty("AbortFlag", &abort, 0, "Standard");
  // Flush sends through m_pOutput, so both are released after it. An abort skips the flush and
  // drops the held lines. If Flush answers 0, the end page is held back.
  if (!abort && !m_Sharpener.Flush(*this)) return 0;
  m_Sharpener.End();
  m_pOutput.reset();
  return PushToSourcePad(item, 0);
}
