// A sink element for the element tests (colour, halftone, dot management):
// keeps what reaches it.
#pragma once

#include <diz/qerror.h>
#include <diz/qraster.h>
#include <diz/qtypes.h>
#include <zyta/eobject.h>
#include <zyta/pad.h>

#include <string>
#include <vector>

// Points a raster item at one line of `bytes` bytes covering pixels
// [start, end) of `pixels`, in raster format `format`.
inline void FillRaster(QRaster& raster, uint32_t format, uint32_t y, uint8_t* data, uint32_t bytes, uint32_t pixels,
                       uint32_t start, uint32_t end) {
  raster.m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(format);
  raster.m_b4YStart = y;
  raster.m_b4PixelsPerRaster = pixels;
  raster.m_b4BytesPerRaster = bytes;
  raster.m_pbRasterData = data;
  raster.m_b4XStartOffsetPixel = start;
  raster.m_b4XEndOffsetPixel = end;
}

struct Captured {
  unsigned short type = 0;
  uint32_t format = 0, xStart = 0;
  uint32_t yStart = 0, xStartOffset = 0, xEndOffset = 0, pixels = 0, bytes = 0;
  std::vector<uint8_t> data;
  const unsigned char* address = nullptr;  // the buffer the item lent
  int32_t errorId = 0;
  std::string errorString;
};

class Capture : public ZYTA::EObject {
 public:
  Capture() {
    AddSinkPad(new ZYTA::SINKPAD(this, 0));
  }
  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    Captured c;
    c.type = item->GetType();
    if (c.type == QT_RGB_CONTONE_RASTER || c.type == QT_CMYK_CONTONE_RASTER || c.type == QT_CMYK_BINARY_RASTER) {
      auto* r = static_cast<QRaster*>(item);
      c.format = r->m_eDIZRasterFormatType;
      c.xStart = r->m_b4XStart;
      c.yStart = r->m_b4YStart;
      c.xStartOffset = r->m_b4XStartOffsetPixel;
      c.xEndOffset = r->m_b4XEndOffsetPixel;
      c.pixels = r->m_b4PixelsPerRaster;
      c.bytes = r->m_b4BytesPerRaster;
      c.data.assign(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
      c.address = r->m_pbRasterData;
    }
    if (c.type == QT_ERROR) {
      item->GetProperties()->GetProperty("ErrorID", &c.errorId, 0, "Standard");
      char text[256] = {0};
      item->GetProperties()->GetProperty("ErrorString", text, sizeof text, "", "Standard");
      c.errorString = text;
    }
    items.push_back(c);
    return answer;
  }
  std::vector<Captured> Of(unsigned short type) const {
    std::vector<Captured> out;
    for (const auto& c : items)
      if (c.type == type) out.push_back(c);
    return out;
  }
  std::vector<Captured> items;
  int answer = 1;
};

// Initialises an element and joins its source pad 0 to the capture.
inline void Join(ZYTA::EObject& element, Capture& capture) {
  element.Initialize();
  element.GetSourcePad(0)->SetPeer(capture.GetSinkPad(0));
}
