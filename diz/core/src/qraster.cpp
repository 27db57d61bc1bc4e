/*
 * Holds one row of raster data with its position and size, records it as text, and finds which
 * pixels of the row are not blank. CalculateRasterOffsets in the RGB and CMYK contone classes
 * turns the format into a step, a first byte and a blank value; CalculateOffsets then scans the
 * bytes and stores a half-open pixel range in the two offset members. Format, pixel count, byte
 * count and data must be set before that call. m_fOwnsData decides whether the destructor and
 * Deserialize free the data.
 */
#include <diz/qblockio.h>
#include <diz/qraster.h>

#include <zyta/sobject.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

QRaster::QRaster()
    : m_fOwnsData(0),
      m_eDIZRasterFormatType(RF_NOT_SET),
      m_b4XStart(0),
      m_b4YStart(0),
      m_b4XStartOffsetPixel(0),
      m_b4XEndOffsetPixel(0),
      m_b4PixelsPerRaster(0),
      m_b4BytesPerRaster(0),
      m_pbRasterData(nullptr) {
  m_Properties.SetProperty("QObjectType", "QRaster");
  SetType(QT_RASTER);
}

QRaster::~QRaster() {
  if (m_fOwnsData) std::free(m_pbRasterData);
}

ZYTA::QObject* QRaster::Duplicate() {
  QRaster* copy = NewOfSameClass();
  if (copy) copy->QObject::Copy(this);
  return copy;
}

int QRaster::CalculateRasterOffsets() { return 0; }

// Takes the format, position and sizes but neither the data pointer nor m_fOwnsData, since two
// owners would free one buffer twice. Whoever calls this must supply data that fits the copied
// byte count.
void QRaster::CopyFields(const QRaster& from) {
  m_eDIZRasterFormatType = from.m_eDIZRasterFormatType;
  m_b4XStart = from.m_b4XStart;
  m_b4YStart = from.m_b4YStart;
  m_b4XStartOffsetPixel = from.m_b4XStartOffsetPixel;
  m_b4XEndOffsetPixel = from.m_b4XEndOffsetPixel;
  m_b4PixelsPerRaster = from.m_b4PixelsPerRaster;
  m_b4BytesPerRaster = from.m_b4BytesPerRaster;
}

int QRaster::Serialize(ZYTA::SWrite* writer) {
  if (!writer) return 0;
  int ok = QObject::Serialize(writer);
  ok &= dizq::WriteMemberHeader(writer);
  ok &= writer->Serialize("m_eDIZRasterFormatType", static_cast<uint32_t>(m_eDIZRasterFormatType));
  ok &= writer->Serialize("m_b4XStart", m_b4XStart);
  ok &= writer->Serialize("m_b4YStart", m_b4YStart);
  ok &= writer->Serialize("m_b4XStartOffsetPixel", m_b4XStartOffsetPixel);
  ok &= writer->Serialize("m_b4XEndOffsetPixel", m_b4XEndOffsetPixel);
  ok &= writer->Serialize("m_b4PixelsPerRaster", m_b4PixelsPerRaster);
  ok &= writer->Serialize("m_b4BytesPerRaster", m_b4BytesPerRaster);
  ok &= writer->SerializeBlock("m_pbRasterData", m_pbRasterData, m_pbRasterData ? m_b4BytesPerRaster : 0);
  return ok ? 1 : 0;
}

int QRaster::Deserialize(ZYTA::SRead* reader) {
  if (!reader || !m_Properties.Deserialize(reader) || !dizq::ReadMemberHeader(reader)) return 0;
  // Fields and data land in locals first, so a recording that breaks off here leaves the old
  // members and buffer in place; only the property list has been read into the object by then.
  uint32_t format = 0, xStart = 0, yStart = 0, startOffset = 0, endOffset = 0, pixels = 0, bytes = 0;
  if (!reader->Deserialize(&format) || !reader->Deserialize(&xStart) || !reader->Deserialize(&yStart) ||
      !reader->Deserialize(&startOffset) || !reader->Deserialize(&endOffset) || !reader->Deserialize(&pixels) ||
      !reader->Deserialize(&bytes))
    return 0;
  unsigned char* data = nullptr;
  if (!dizq::ReadBlock(reader, bytes, &data)) return 0;
  if (m_fOwnsData) std::free(m_pbRasterData);
  m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(format);
  m_b4XStart = xStart;
  m_b4YStart = yStart;
  m_b4XStartOffsetPixel = startOffset;
  m_b4XEndOffsetPixel = endOffset;
  m_b4PixelsPerRaster = pixels;
  m_b4BytesPerRaster = data ? bytes : 0;
  m_pbRasterData = data;
  m_fOwnsData = 1;
  return 1;
}

// Base constructors run first, so each level overwrites QObjectType and the last one, the object's
// real class, wins.
QContoneRaster::QContoneRaster() { m_Properties.SetProperty("QObjectType", "QContoneRaster"); }

namespace {

// The bytes of a word that differ from `blank`, as set bytes.
uint64_t Unlike(const unsigned char* p, uint8_t blank) {
  // memcpy reads the word at any alignment; multiplying repeats blank in each of the eight bytes,
  // so 255 gives all bits set.
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word ^ (uint64_t{blank} * 0x0101010101010101ull);
}

// Where the first byte of [p, p + n) that is not `blank` lies (n where
// none), and one past the last (0 where none): eight bytes at a time.
uint64_t FirstUnlike(const unsigned char* p, uint64_t n, uint8_t blank) {
  uint64_t i = 0;
  // The lowest set bit lies in the first differing byte, counting on a little-endian word: a
  // difference first in byte 2 gives 16 to 23 trailing zeros, and divided by 8 that is 2.
  for (; i + 8 <= n; i += 8)
    if (const uint64_t x = Unlike(p + i, blank)) return i + static_cast<uint64_t>(__builtin_ctzll(x)) / 8;
  for (; i < n; ++i)
    if (p[i] != blank) return i;
  return n;
}
uint64_t EndOfUnlike(const unsigned char* p, uint64_t n, uint8_t blank) {
  uint64_t i = n;
  // Here the highest set bit marks the last differing byte. In byte 5 it leaves 16 to 23 leading
  // zeros, (63 - 16) / 8 is 5, and 1 more makes the end exclusive.
  for (; i >= 8; i -= 8)
    if (const uint64_t x = Unlike(p + i - 8, blank))
      return i - 8 + (63 - static_cast<uint64_t>(__builtin_clzll(x))) / 8 + 1;
  for (; i > 0; --i)
    if (p[i - 1] != blank) return i;
  return 0;
}

}  // namespace

// Sets the range from the first pixel that is not blank to one past the last; a wholly blank row
// gives start and end both equal to the pixel count. A step of 3 or 4 means interleaved bytes, of
// which three are tested per pixel, and 1 means gray or separate planes.
int QContoneRaster::CalculateOffsets(uint16_t step, uint16_t firstByte, uint8_t blank) {
  if (!m_pbRasterData) return 0;
  const uint64_t pixels = m_b4PixelsPerRaster;
  if (pixels == 0) {
    m_b4XStartOffsetPixel = 0;
    m_b4XEndOffsetPixel = 0;
    return 1;
  }
  const unsigned char* d = m_pbRasterData;
  const uint64_t size = m_b4BytesPerRaster;
  uint64_t o0, o1, o2, stride;  // byte offsets of pixel p: o + p * stride
  uint64_t reach;               // pixels with a byte inside the buffer
  uint64_t whole;               // pixels with every byte inside the buffer
  if (step == 3 || step == 4) {
    o0 = firstByte;
    o1 = o0 + 1;
    o2 = o0 + 2;
    stride = step;
    // With 10 bytes, step 3, first byte 0 and at least 4 pixels, reach is 4 and whole is 3: the
    // last pixel has only one byte in the buffer.
    reach = size > o0 ? (size - o0 + stride - 1) / stride : 0;
    whole = size > o2 ? (size - o2 - 1) / stride + 1 : 0;
  } else if (step == 1 && m_eDIZRasterFormatType == RF_RGBCONTONE_GRAY) {
    o0 = o1 = o2 = 0;
    stride = 1;
    reach = whole = size;
  } else if (step == 1) {
    // Planes follow each other: with 4 pixels, pixel 1 has its bytes at 1, 5 and 9.
    o0 = 0;
    o1 = pixels;
    o2 = 2 * pixels;
    stride = 1;
    reach = size;
    whole = size > o2 ? size - o2 : 0;
  } else {
    return 1;
  }
  reach = std::min(reach, pixels);
  whole = std::min(whole, reach);

  // Bytes outside the buffer count as blank; they are never read.
  auto isBlank = [&](uint64_t p) -> bool {
    if (p < whole) return d[o0 + p * stride] == blank && d[o1 + p * stride] == blank && d[o2 + p * stride] == blank;
    for (uint64_t o : {o0, o1, o2}) {
      uint64_t i = o + p * stride;
      if (i < size && d[i] != blank) return false;
    }
    return true;
  };

  // Three bytes a pixel lie one after another, and the whole pixels' bytes
  // are blank exactly where the pixels are: a scan of the bytes finds the
  // first and last pixel that is not (a white margin or line is most of
  // what this looks at).
  const bool packed = step == 3;
  uint64_t start = packed ? FirstUnlike(d + o0, 3 * whole, blank) / 3 : 0;
  while (start < reach && isBlank(start)) ++start;
  // Nothing found: start moves to the pixel count, and the max below keeps end from falling under
  // it.
  if (start == reach) start = pixels;
  uint64_t end = pixels;
  if (end > reach) end = std::max(start, reach);
  while (end > start && end > whole && isBlank(end - 1)) --end;
  // Pixel start is known not to be blank, so the scan finds a byte; adding 2 rounds up, so bytes
  // ending at 7 give 3 pixels.
  if (packed && end > start && end <= whole)
    end = start + (EndOfUnlike(d + o0 + 3 * start, 3 * (end - start), blank) + 2) / 3;
  while (end > start && isBlank(end - 1)) --end;
  m_b4XStartOffsetPixel = static_cast<uint32_t>(start);
  m_b4XEndOffsetPixel = static_cast<uint32_t>(end);
  return 1;
}

QBinaryRaster::QBinaryRaster() { m_Properties.SetProperty("QObjectType", "QBinaryRaster"); }

int QBinaryRaster::CalculateOffsets(uint16_t, uint16_t, uint8_t) {
  m_b4XStartOffsetPixel = 0;
  m_b4XEndOffsetPixel = m_b4PixelsPerRaster;
  return 1;
}

QRGBContoneRaster::QRGBContoneRaster() {
  m_Properties.SetProperty("QObjectType", "QRGBContoneRaster");
  SetType(QT_RGB_CONTONE_RASTER);
}

int QRGBContoneRaster::CalculateRasterOffsets() {
  if (!m_pbRasterData) return 0;
  switch (m_eDIZRasterFormatType) {
    case RF_RGBCONTONE_RGBRGB:
    case RF_RGBCONTONE_BGRBGR:
      return CalculateOffsets(3, 0, 255);
    case RF_RGBCONTONE_XRGBXRGB:
      // Starts at byte 1, so the leading byte of each four is not tested.
      return CalculateOffsets(4, 1, 255);
    case RF_RGBCONTONE_RGBMRGBM:
    case RF_RGBCONTONE_RGBXRGBX:
      return CalculateOffsets(4, 0, 255);
    case RF_RGBCONTONE_RRGGBBMM:
    case RF_RGBCONTONE_RRGGBBXX:
    case RF_RGBCONTONE_GRAY:
      return CalculateOffsets(1, 0, 255);
    default:
      m_b4XStartOffsetPixel = 0;
      m_b4XEndOffsetPixel = m_b4PixelsPerRaster - 1;
      return 0;
  }
}

QCMYKContoneRaster::QCMYKContoneRaster() {
  m_Properties.SetProperty("QObjectType", "QCMYKContoneRaster");
  SetType(QT_CMYK_CONTONE_RASTER);
}

int QCMYKContoneRaster::CalculateRasterOffsets() {
  if (!m_pbRasterData) return 0;
  switch (m_eDIZRasterFormatType) {
    case RF_CMYKCONTONE_CCCMMMYYYKKK:
      return CalculateOffsets(1, 0, 0);
    case RF_CMYKCONTONE_CMYKCMYKCMYK:
      return CalculateOffsets(4, 0, 0);
    default:
      m_b4XStartOffsetPixel = 0;
      m_b4XEndOffsetPixel = m_b4PixelsPerRaster - 1;
      return 0;
  }
}

QCMYKBinaryRaster::QCMYKBinaryRaster() {
  m_Properties.SetProperty("QObjectType", "QCMYKBinaryRaster");
  SetType(QT_CMYK_BINARY_RASTER);
}

int QCMYKBinaryRaster::CalculateRasterOffsets() {
  if (!m_pbRasterData) return 0;
  return CalculateOffsets(0, 0, 0);
}

#ifdef CVN_MONOLITHIC
void QCMYKBinaryRaster::CopyFields(const QRaster& from) {
  QRaster::CopyFields(from);
  // Other raster types have no m_ab4HTDotCounts, so the type must be checked before the cast.
  if (from.GetType() != QT_CMYK_BINARY_RASTER) return;
  const QCMYKBinaryRaster& binary = static_cast<const QCMYKBinaryRaster&>(from);
  for (unsigned i = 0; i < 3; ++i) m_ab4HTDotCounts[i] = binary.m_ab4HTDotCounts[i];
}
#endif
