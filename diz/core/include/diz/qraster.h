// One raster line of a page in one of the engine's layouts, with its place
// on the page and its non-blank span [m_b4XStartOffsetPixel,
// m_b4XEndOffsetPixel). The sender lends the line buffer unless the item
// read it from a recording (m_fOwnsData).
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

#include <cstdint>
#include <new>

class DIZ_EXPORT QRaster : public ZYTA::QObject {
 public:
  QRaster();
  ~QRaster() override;

  ZYTA::QObject* Duplicate() override;  // properties only
  int Serialize(ZYTA::SWrite* writer) override;
  int Deserialize(ZYTA::SRead* reader) override;

  // Computes the non-blank span; 0 without a buffer (offsets untouched) or
  // for a layout the type does not know.
  virtual int CalculateRasterOffsets();
  // Takes every member of `from` but the buffer (m_pbRasterData and
  // m_fOwnsData stay): with the bytes, a copy of the line.
  virtual void CopyFields(const QRaster& from);

  uint32_t m_fOwnsData;  // nonzero: the destructor frees m_pbRasterData
  tagDIZRasterFormatType m_eDIZRasterFormatType;
  uint32_t m_b4XStart;
  uint32_t m_b4YStart;
  uint32_t m_b4XStartOffsetPixel;
  uint32_t m_b4XEndOffsetPixel;
  uint32_t m_b4PixelsPerRaster;
  uint32_t m_b4BytesPerRaster;  // size of the buffer
  unsigned char* m_pbRasterData;

 protected:
  virtual QRaster* NewOfSameClass() { return new (std::nothrow) QRaster(); }
};

class DIZ_EXPORT QContoneRaster : public QRaster {
 public:
  QContoneRaster();
  // Span of a contone line: a pixel is blank when each of its three colour
  // bytes equals `blank`. Step 3 or 4: pixel p at firstByte + p * step;
  // step 1: gray (layout 8) byte p, else planes p, P + p, 2P + p. Bytes
  // beyond m_b4BytesPerRaster count as blank and are never read.
  virtual int CalculateOffsets(uint16_t step, uint16_t firstByte, uint8_t blank);

 protected:
  QRaster* NewOfSameClass() override { return new (std::nothrow) QContoneRaster(); }
};

class DIZ_EXPORT QBinaryRaster : public QRaster {
 public:
  QBinaryRaster();
  // Marks the whole line (the arguments are not used).
  virtual int CalculateOffsets(uint16_t step, uint16_t firstByte, uint8_t blank);

 protected:
  QRaster* NewOfSameClass() override { return new (std::nothrow) QBinaryRaster(); }
};

// Page lines of the host, layouts 1 to 8.
class DIZ_EXPORT QRGBContoneRaster : public QContoneRaster {
 public:
  QRGBContoneRaster();
  int CalculateRasterOffsets() override;

 protected:
  QRaster* NewOfSameClass() override { return new (std::nothrow) QRGBContoneRaster(); }
};

// Colour-converted lines, layouts 9 and 10.
class DIZ_EXPORT QCMYKContoneRaster : public QContoneRaster {
 public:
  QCMYKContoneRaster();
  int CalculateRasterOffsets() override;

 protected:
  QRaster* NewOfSameClass() override { return new (std::nothrow) QCMYKContoneRaster(); }
};

// Halftoned lines, layouts 11 to 22: one bit per pixel, MSB first, planes
// one after another.
class DIZ_EXPORT QCMYKBinaryRaster : public QBinaryRaster {
 public:
  QCMYKBinaryRaster();
  int CalculateRasterOffsets() override;

#ifdef CVN_MONOLITHIC
  void CopyFields(const QRaster& from) override;  // the dot counts too

  // The line's three halftone dot counts, filled by the halftone element and
  // handed on to the command generator.
  uint32_t m_ab4HTDotCounts[3] = {};
#endif

 protected:
  QRaster* NewOfSameClass() override { return new (std::nothrow) QCMYKBinaryRaster(); }
};
