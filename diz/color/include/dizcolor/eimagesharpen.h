// The sharpening element: first of the print pipeline, RGB lines in and out.
#pragma once

#include <diz/qerror.h>
#include <diz/qraster.h>
#include <zyta/eobject.h>

#include <memory>

#include "dizcolor/sharpen.h"

class EImageSharpen : public ZYTA::EObject, private dizcolor::SharpenSink {
 public:
  EImageSharpen();
  ~EImageSharpen() override;
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  bool SharpeningOn() const { return m_Sharpener.Active(); }

 private:
  int SendLine(const dizcolor::RasterFields& fields, unsigned char* data) override;
  int PageStart(ZYTA::QObject* item);
  int Line(QRGBContoneRaster* raster);
  int PageEnd(ZYTA::QObject* item);
  int Fail(int32_t id, const char* text);

  dizcolor::Sharpener m_Sharpener;
  uint32_t m_b4Layout = 0;  // the page's "DIZRasterFormat"
  std::unique_ptr<QRGBContoneRaster> m_pOutput;  // per page, lends slot buffers
  QError m_Error;
};
