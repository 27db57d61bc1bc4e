// Raster stream: the raster start and end of page, lines buffered into
// blocks (whole lines, or one block per colour plane delta-row coded against
// the plane's seed row) and the dot counts of lines and blocks.
#include <pcg/crdrecompress.h>
#include <pcg/marrowenprintercommand.h>

#include "bytescan.h"
#include "commandbytes.h"

#include <algorithm>
#include <cstring>

namespace {

using pcg::CommandBytes;
using pcg::kRaster;

// The three header sizes serve twice: they size the CommandBytes buffer and they are added into
// the length written at byte 4. A header that grows needs its constant changed along with its Put
// calls.
constexpr size_t kPlaneHeaderBytes = 24;
constexpr size_t kLineHeaderBytes = 23;
constexpr size_t kDotCountHeaderBytes = 10;

// Code 1 is the fallback as well as the answer for 600 dpi: 300 gives 0, 1200 gives 2, 2400 gives
// 3, and an unlisted value such as 0 or 720 gives 1 too.
uint16_t InputResolutionCode(uint32_t dpi) { return dpi == 300 ? 0 : dpi == 1200 ? 2 : dpi == 2400 ? 3 : 1; }

#ifdef CVN_MONOLITHIC
// The raster page start of the one-library engine ends with the slot-2
// input resolution.
constexpr size_t kPageStartItems = 31;
constexpr uint32_t kMonolithicFamily = 6;
constexpr uint32_t kPlaneCodeSubFamily = 29;
// Kept as the printer expects them: delay 3 is 0x8000 here but 0x0008 in
// the paper information.
uint32_t DuplexDelayCode(int32_t delay) {
  // Delays other than 1, 3 and 4 give 0, negative ones included. The results stay within 16 bits
  // because the item table sends each value as a 16-bit field.
  switch (delay) {
    case 1: return 0xFFFE;
    case 3: return 0x8000;
    case 4: return 0xFFFF;
    default: return 0;
  }
}
#else
// Must equal the number of rows in the items table of RasterStartPageCmd. Too small a figure does
// not compile; too large a one adds zero-filled rows, which would be sent as item 0.
constexpr size_t kPageStartItems = 30;
#endif

#if defined(CVN_FAMILY_PB08)
// Sub-family and descriptors whose top margin and height keep the divisor.
constexpr uint32_t kTopExceptionSubFamily = 38;
// Consulted only for kTopExceptionSubFamily; in other sub-families the divisor applies whatever
// the descriptor is.
bool TopKeepsDivisor(int32_t descriptor) { return descriptor == 119 || descriptor == 104; }
#else
constexpr uint32_t kTopExceptionSubFamily = 41;
bool TopKeepsDivisor(int32_t descriptor) { return descriptor == 122 || descriptor == 104; }
#endif

// The extent of a plane's rows: left = smallest first non-zero byte, right =
// largest end of the last non-zero run.
struct Extent {
  // Both are byte indexes within the plane's own row, and SendBufferByPlane multiplies by 8 to
  // turn them into dots. It starts left at the row width and right at 0, so the first row with
  // dots replaces the starting left.
  uint32_t left, right;
};

}  // namespace

// Works out the page's scale factors and row length, keeps them in members and sends them as a
// list of numbered items. RasterRowBytes, and through it the length check in SendRasterToPrinter,
// depends on m_b4PagePixelsPerRaster, so this has to run before the page's lines arrive.
void MarrowenPrinterCommand::RasterStartPageCmd(const PageInfo& page) {
  // Factors count multiples of 600 dpi in integer division: 1200 gives 2 and 2400 gives 4.
  // Anything below 600, such as 300 or 0, is held at 1, because a factor of 0 would turn the
  // widths and heights below into 0.
  m_b4VerticalFactor = page.Slot1VerticalInputRes < 600 ? 1 : page.Slot1VerticalInputRes / 600;
  m_b4HorizontalFactor = page.Slot1HorizontalInputRes < 600 ? 1 : page.Slot1HorizontalInputRes / 600;
  uint32_t q = 1;
#ifdef CVN_MONOLITHIC
  // Family 6 doubles quick pages on every media but plain paper.
  const int32_t mt = m_eMediaType;
  const bool doubled = mt == MT_GLOSSY || (m_b4PrinterFamily == kMonolithicFamily &&
                                           (mt == MT_COATED || mt == MT_TRANSPARENCY ||
                                            mt == MT_IRON_ON_TRANSFER || mt == MT_GREETING_CARD));
#else
  const bool doubled = m_eMediaType == MT_GLOSSY;
#endif
  // q doubles the horizontal items and the divisor doubles the vertical ones: with h at 1, a
  // printable width of 4800 becomes rows of 9600 pixels. The divisor has to be set before d is
  // read from it just below.
  if (m_ePrintQuality == PQ_QUICK_PRINT && doubled) {
    q = 2;
    m_b2HorizontalDivisor = 2;
  }
  const uint32_t v = m_b4VerticalFactor, h = m_b4HorizontalFactor, d = m_b2HorizontalDivisor;
  m_b4PagePixelsPerRaster = h * page.PrintableWidth * q;
  // Type 2 raises the flag and types 1 and 3 lower it; another type leaves it as it was.
  if (page.DuplexType == 2) m_fDuplexPageEnd = 1;
  if (page.DuplexType == 1 || page.DuplexType == 3) m_fDuplexPageEnd = 0;

  const int32_t fileType = page.FileType;
  // File types 10 to 25 pass through unchanged, while 9, 26 or a negative value falls back to 17.
  // The range is tested on the signed value, before the cast.
  uint32_t rasterType = fileType >= 10 && fileType <= 25 ? static_cast<uint32_t>(fileType) : 17;
#ifdef CVN_MONOLITHIC
  // Here only a lower slot-2 resolution counts: with slot 1 at 600 and slot 2 at 1200 the type
  // stays 12.
  if (fileType == 12 && page.Slot2HorizontalInputRes < page.Slot1HorizontalInputRes) rasterType = 47;
  const uint32_t height = page.PhysicalHeight;
#else
  // A difference in either direction counts here: 600 against 1200 gives 47 just as 1200 against
  // 600 does.
  if (fileType == 12 && page.Slot1HorizontalInputRes != page.Slot2HorizontalInputRes) rasterType = 47;
  const uint32_t height = page.PrintableHeight;
#endif
  const int32_t pc = page.PaperCharacteristics;
  // Stays 0 for a media type that has no case in the switch.
  uint32_t media = 0;
  switch (m_eMediaType) {
    case MT_COATED: media = 1; break;
#if defined(CVN_FAMILY_PB08)
    case MT_GLOSSY: media = 2; break;
#else
    // The raw media type splits glossy paper further into 4, 5 or 8; other raw values keep the
    // general glossy code 2.
    case MT_GLOSSY: media = m_eRawMediaType == 7 ? 4 : m_eRawMediaType == 8 ? 5 : m_eRawMediaType == 9 ? 8 : 2; break;
#endif
    case MT_TRANSPARENCY: media = 3; break;
    case MT_IRON_ON_TRANSFER: media = 7; break;
    case MT_GREETING_CARD: media = 6; break;
    default: break;
  }
  const int32_t tray = page.PaperTrayLocation;
  const bool quick = m_ePrintQuality == PQ_QUICK_PRINT;
  // The top margin and the printable height in items 19 and 20 normally scale with d. In the
  // exception sub-family they scale by 1 unless TopKeepsDivisor accepts the descriptor. Item 22
  // uses d in both cases, so with a divisor of 2 items 20 and 22 can differ by a factor of two.
  const uint32_t topDivisor =
      m_b4PrinterSubFamily == kTopExceptionSubFamily && !TopKeepsDivisor(m_b4Descriptor) ? 1 : d;
  // The same product as m_b4PagePixelsPerRaster, so the width announced in items 21 and 23 is the
  // row length that lines are later checked against.
  const uint32_t width = h * page.PrintableWidth * q;
  const uint32_t top = static_cast<uint32_t>(page.TopMargin);
  const uint32_t left = static_cast<uint32_t>(page.LeftMargin);
  struct Item {
    uint8_t number;
    uint32_t value;
  };
  // Item numbers are not contiguous: 26 is followed by 30, 34, 36 and 38, and by 44 in the
  // CVN_MONOLITHIC build. Adding or removing a row means changing kPageStartItems as well.
  const Item items[kPageStartItems] = {
      {1, rasterType},
      {2, pc == PC_ENVELOPE ? 1u : pc == PC_HAGAKI ? 3u : 0u},
      {3, (pc == PC_BANNER ? 1u : 0u) | (m_fEdgeToEdge ? 2u : 0u)},
      {4, media},
      {5, tray == PT_MANUAL ? 1u : tray == PT_TRAY2 ? 2u : tray == PT_PRINTER_SELECTED ? 3u : 0u},
      {6, InputResolutionCode(page.Slot1VerticalInputRes)},
      {7, InputResolutionCode(page.Slot1HorizontalInputRes)},
      {8, page.PageIntent == 1 ? 1u : 2u},
      {9, quick ? page.PhysicalWidth : page.PhysicalWidth / 2u},
      {10, 0},
      {11, quick ? height : height / 2},
      {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0},
      {18, h * left * q},
      {19, v * top * topDivisor},
      {20, v * page.PrintableHeight * topDivisor},
      {21, width},
      {22, v * page.PrintableHeight * d},
      {23, width},
      {24, 0}, {25, 0},
      {26, m_ePrintQuality == PQ_NORMAL ? 1u : m_ePrintQuality == PQ_BETTER ? 2u : m_ePrintQuality == PQ_BEST ? 4u : 0u},
      {30, 3},
      {34, page.DuplexType == 2 ? 1u : page.DuplexType == 3 ? 2u : 0u},
      {36, m_b4RastersToBuffer},
#ifdef CVN_MONOLITHIC
      {38, DuplexDelayCode(page.DuplexDryTimeDelay)},
      {44, InputResolutionCode(page.Slot2HorizontalInputRes)},
#else
      {38, page.DuplexDryTimeDelay == 1 ? 0xFFFEu : page.DuplexDryTimeDelay == 3 ? 0xFFFFu : 0u},
#endif
  };
  // Ten fixed bytes plus five per item: 30 items give 160 bytes and 31 give 165. The length sent
  // at byte 4 includes the fixed bytes.
  constexpr size_t kLength = 10 + 5 * kPageStartItems;
  CommandBytes<kLength> c;
  c.PutHeader(kRaster, 0x01, 0x00);
  c.PutBE32(4, kLength);
  c.PutBE16(8, 0x1C);
  for (size_t i = 0; i < kPageStartItems; ++i) {
    // An item fills five bytes: the first is not written here, then come the number, the constant
    // 2 and the value in big-endian order. Item 0 starts at byte 10 and item 1 at byte 15.
    const size_t at = 10 + 5 * i;
    c.Put8(at + 1, items[i].number);
    c.Put8(at + 2, 2);
    c.PutBE16(at + 3, items[i].value);
  }
  SendCommandBytes(c.Data(), c.Size());
}

// Adds the plane counts of both slots and rounds each plane up to whole bytes: 4 planes of 4801
// pixels need 4 * 601 = 2404 bytes. The operands are widened to 64 bits first, so neither the
// added 7 nor the product can wrap.
uint64_t MarrowenPrinterCommand::RasterRowBytes() const {
  const uint64_t planes = uint64_t{m_ab2NumberOfPlanes[0]} + m_ab2NumberOfPlanes[1];
  return planes * ((uint64_t{m_b4PagePixelsPerRaster} + 7) / 8);
}

// Takes one line of the page. An answer of 1 means the line was sent or buffered; 0 means it was
// refused and nothing of it was kept. m_b4RastersToBuffer picks the path: 0 sends each line at
// once, another value collects blocks of that many lines.
uint32_t MarrowenPrinterCommand::SendRasterToPrinter(uint32_t xStart, uint32_t yStart, uint32_t xStartOffsetPixel,
                                                     uint32_t xEndOffsetPixel, uint32_t pixelsPerRaster,
                                                     uint32_t bytesPerRaster, unsigned char* raster) {
  // Lines belong to a started page of rasters, and no line may be longer
  // than the page's rows: the buffers hold those.
  if (m_fPageFailed || m_b4SwathBufferSize) return 0;
  // A null raster passes only with a length of 0. On the buffered path such a line is stored as a
  // blank one.
  if ((bytesPerRaster && !raster) || bytesPerRaster > RasterRowBytes()) return 0;
  if (!m_b4RastersToBuffer) {
    SendUnbufferedRaster(xStart, yStart, xStartOffsetPixel, xEndOffsetPixel, pixelsPerRaster, bytesPerRaster, raster);
    return 1;
  }
  return BufferRaster(xStart, yStart, xStartOffsetPixel, xEndOffsetPixel, bytesPerRaster, raster) ? 1 : 0;
}

// Sends one line as a command of its own, coded against the seed row if the compressor manages it
// and as it stands otherwise, and follows it with the line's dot count.
void MarrowenPrinterCommand::SendUnbufferedRaster(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset,
                                                  uint32_t xEndOffset, uint32_t pixelsPerRaster, uint32_t bytes,
                                                  const unsigned char* raster) {
  uint32_t codeLength = 0;
  const unsigned char* code = nullptr;
  const bool coded = m_pRasterCompressor &&
                     m_pRasterCompressor->DoCRDREncoding(m_pbSeedRow, raster, bytes, 1, &codeLength, &code) == 1;
  // Data, length and the code at byte 22 all hang on this one flag, so a line the compressor
  // turned down goes out raw under a header that says so.
  const unsigned char* data = coded ? code : raster;
  const uint32_t dataLength = coded ? codeLength : bytes;
  CommandBytes<kLineHeaderBytes> c;
  c.PutHeader(kRaster, 0x01, 0x01);
  c.PutBE32(4, static_cast<uint32_t>(kLineHeaderBytes + dataLength));
  c.PutBE16(10, yStart);
  c.PutBE16(12, xStart);
  c.PutBE16(14, 1);
  c.PutBE16(16, pixelsPerRaster);
  c.PutBE16(18, xStartOffset);
  c.PutBE16(20, xEndOffset);
  c.Put8(22, coded ? 3 : 0);
  SendCommandBytes(c.Data(), c.Size());
  if (dataLength) SendCommandBytes(data, dataLength);
  // The seed is replaced after the coding, not before, or the line would be compared with itself.
  // Raw lines replace it too, so the next line is compared with the one just sent, however that
  // one travelled.
  if (m_pbSeedRow && bytes) std::memcpy(m_pbSeedRow, raster, bytes);
  SendRasterDotCount(bytes, raster);
}

// Takes the block's position and line length from its first line. Later lines may widen the two
// offsets but not the length. The pixel count comes from the page, not from the line, as one
// header speaks for all lines of the block.
void MarrowenPrinterCommand::BeginRasterBlock(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset,
                                              uint32_t xEndOffset, uint32_t bytes) {
  m_b4BlockXStart = xStart;
  m_b4BlockYStart = yStart;
  m_b4BlockXStartOffset = xStartOffset;
  m_b4BlockXEndOffset = xEndOffset;
  m_b4BlockBytesPerRaster = bytes;
  m_b4BlockPixels = m_b4PagePixelsPerRaster;
}

// Needs room for one more line and a length no greater than the block's; BufferRaster sees to both
// before it calls. A null raster adds a blank line with a dot count of 0.
void MarrowenPrinterCommand::AppendRasterLine(const unsigned char* raster, uint32_t bytes) {
  const uint32_t stride = m_b4BlockBytesPerRaster;
  unsigned char* line = m_pbRasterBuffer + size_t{m_b4BufferedRasters} * stride;
  const uint32_t copied = raster ? bytes : 0;
  if (copied) std::memcpy(line, raster, copied);
  // The buffer is reused from block to block, so the tail must be cleared: a 100-byte line in a
  // block of 120-byte lines would otherwise end in 20 bytes of an earlier block.
  std::memset(line + copied, 0, stride - copied);
  // Indexed by the count before it is raised, which keeps each dot count beside its line. The 0 of
  // a blank line is written out because this array is reused as well.
  m_pb4DotCounts[m_b4BufferedRasters] = copied ? CountRasterDots(copied, raster) : 0;
  ++m_b4BufferedRasters;
}

bool MarrowenPrinterCommand::BufferRaster(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset,
                                          uint32_t xEndOffset, uint32_t bytes, const unsigned char* raster) {
  const uint32_t n = m_b4RastersToBuffer;
  if (!m_pbRasterBuffer || !m_pb4DotCounts) return false;
  if (m_b4BufferedRasters == 0) {
    BeginRasterBlock(xStart, yStart, xStartOffset, xEndOffset, bytes);
  } else {
    // A block's lines share its length.
    if (bytes > m_b4BlockBytesPerRaster) return false;
    // A block has one pair of offsets, so it takes the widest span of its lines: 40 to 900 and 20
    // to 700 together give 20 to 900.
    m_b4BlockXStartOffset = std::min(m_b4BlockXStartOffset, xStartOffset);
    m_b4BlockXEndOffset = std::max(m_b4BlockXEndOffset, xEndOffset);
    if (yStart > m_b4NextRasterLine) {
      // Blank lines fill the gap while the block has room; the rest of the
      // gap falls before the next block's first line.
      for (; m_b4BufferedRasters < n && m_b4NextRasterLine < yStart; ++m_b4NextRasterLine)
        AppendRasterLine(nullptr, 0);
      if (m_b4BufferedRasters == n) {
        SendRasterBlock();
        m_b4BufferedRasters = 0;
        BeginRasterBlock(xStart, yStart, xStartOffset, xEndOffset, bytes);
      }
    }
  }
  AppendRasterLine(raster, bytes);
  // Derived from yStart instead of being counted up, since the gap loop stops early when the block
  // fills and then leaves the member short of the current line.
  m_b4NextRasterLine = yStart + 1;
  // The count is cleared after the send because SendRasterBlock reads the number of lines from it.
  if (m_b4BufferedRasters == n) {
    SendRasterBlock();
    m_b4BufferedRasters = 0;
  }
  return true;
}

// A byRasters of 1 sends whole lines and any other value splits the block into planes. The line
// count is left as it is, so the caller has to clear it afterwards.
void MarrowenPrinterCommand::SendRasterBlock() {
  if (m_RasterLayout.byRasters == 1) {
    SendBuffer(m_b4BlockXStart, m_b4BlockYStart, m_b4BlockXStartOffset, m_b4BlockXEndOffset, m_b4BlockPixels,
               m_b4BlockBytesPerRaster);
  } else {
    SendBufferByPlane(m_b4BlockXStart, m_b4BlockYStart, m_b4BlockXStartOffset, m_b4BlockXEndOffset, m_b4BlockPixels,
                      m_b4BlockBytesPerRaster);
  }
}

void MarrowenPrinterCommand::SendBuffer(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset, uint32_t xEndOffset,
                                        uint32_t pixelsPerRaster, uint32_t bytesPerRaster) {
  // Whole lines go as they are (compression byte 0).
  const uint32_t lines = m_b4BufferedRasters;
  // Lines lie back to back at the block's line length, padded by AppendRasterLine, so the whole
  // block is one run of bytes that a single call can send.
  const uint64_t dataLength = uint64_t{lines} * bytesPerRaster;
  CommandBytes<kLineHeaderBytes> c;
  c.PutHeader(kRaster, 0x01, 0x01);
  c.PutBE32(4, static_cast<uint32_t>(kLineHeaderBytes + dataLength));
  c.PutBE32(8, yStart);
  c.PutBE16(12, xStart);
  c.PutBE16(14, lines);
  c.PutBE16(16, pixelsPerRaster);
  c.PutBE16(18, xStartOffset);
  c.PutBE16(20, xEndOffset);
  c.Put8(22, 0);
  SendCommandBytes(c.Data(), c.Size());
  if (dataLength) SendCommandBytes(m_pbRasterBuffer, static_cast<uint32_t>(dataLength));
  // Size 0 with a null line asks for the stored counts of the whole block. This works only while
  // m_b4BufferedRasters still holds the block's line count.
  SendRasterDotCount(0, nullptr);
}

// Finds a plane's bytes within one line. At ratio 1 the planes get equal shares; otherwise the
// line is cut into 3r + 1 parts and the first three planes take r each. A line of 1300 bytes at
// ratio 4 gives three planes of 400 bytes and a fourth of 100 that starts at 1200.
void MarrowenPrinterCommand::PlaneOfLine(uint32_t plane, uint32_t lineBytes, uint32_t* start, uint32_t* width) const {
  const uint32_t r = m_RasterLayout.ratio;
  uint64_t w, own;
  if (r == 1) {
    w = own = lineBytes / m_RasterLayout.planes;
  } else {
    // Three planes at the slot-1 resolution, the fourth at the slot-2 one.
    w = uint64_t{lineBytes} * r / (3 * uint64_t{r} + 1);
    // The fourth plane takes all that the other three leave, so rounding w down loses no bytes:
    // 1302 bytes at ratio 4 give 3 * 400 and 102.
    own = plane == 3 && lineBytes >= 3 * w ? lineBytes - 3 * w : w;
  }
  // Start and width are both clamped to the line, so the copy in SendBufferByPlane cannot read
  // past it; a plane that would begin beyond the end gets a width of 0.
  const uint64_t begin = plane * w;
  *start = static_cast<uint32_t>(std::min<uint64_t>(begin, lineBytes));
  *width = static_cast<uint32_t>(std::min<uint64_t>(own, lineBytes - *start));
}

// Sends one command per plane: header, one dot count per line, then the plane's rows. The header
// buffer is shared, with the block's fields set once and the plane's fields rewritten each round.
// The two unnamed parameters are the block's offsets, which give way here to each plane's own
// extent.
void MarrowenPrinterCommand::SendBufferByPlane(uint32_t xStart, uint32_t yStart, uint32_t, uint32_t,
                                               uint32_t pixelsPerRaster, uint32_t bytesPerRaster) {
  const uint32_t lines = m_b4BufferedRasters;
  const uint32_t planes = m_RasterLayout.planes;
  CommandBytes<kPlaneHeaderBytes> c;
  c.PutHeader(kRaster, 0x01, 0x05);
  c.PutBE32(8, yStart);
  c.PutBE16(12, xStart);
  c.PutBE16(14, lines);
  c.PutBE16(16, pixelsPerRaster);
  c.Put8(22, m_RasterLayout.compress == 1 ? 2 : 0);
  for (uint32_t p = 0; p < planes; ++p) {
    uint32_t start = 0, width = 0;
    PlaneOfLine(p, bytesPerRaster, &start, &width);
    uint64_t dots = 0;
    Extent extent = {width, 0};
    for (uint32_t i = 0; i < lines; ++i) {
      unsigned char* row = m_pbPlaneBand + size_t{i} * width;
      // Rows are packed width bytes apart, without the other planes between them, because the
      // compressor takes the band as one run and the raw path sends it in one call.
      std::memcpy(row, m_pbRasterBuffer + size_t{i} * bytesPerRaster + start, width);
      const uint32_t rowDots = CountRasterDots(width, row);
      dots += rowDots;
      // Written byte by byte so the order is big-endian on any host. The next plane reuses the
      // same bytes, so they must be sent before the loop goes round.
      unsigned char* count = m_pbDotCountBytes + 4 * size_t{i};
      count[0] = static_cast<unsigned char>(rowDots >> 24);
      count[1] = static_cast<unsigned char>(rowDots >> 16);
      count[2] = static_cast<unsigned char>(rowDots >> 8);
      count[3] = static_cast<unsigned char>(rowDots);
      const uint32_t first = static_cast<uint32_t>(pcg::FirstNonZero(row, width));
      // A blank row must not touch the extent. Its count of 0 is stored already, so the row can be
      // left here.
      if (first == width) continue;
      const uint32_t last = static_cast<uint32_t>(pcg::LastNonZero(row, width));
      extent.left = std::min(extent.left, first);
      extent.right = std::max(extent.right, last == width - 1 ? last : last + 1);
    }
    // A single plane gets code 3. With six planes code 3 is left out, so planes 0 to 5 become 0,
    // 1, 2, 4, 5 and 6. In other layouts the index is the code.
    uint8_t planeCode = static_cast<uint8_t>(planes == 1 ? 3 : planes == 6 && p > 2 ? p + 1 : p);
#ifdef CVN_MONOLITHIC
    // Matters for six planes, where plane 3 would have been given 4; the codes then run 0, 1, 2,
    // 3, 5, 6.
    if (m_b4PrinterSubFamily == kPlaneCodeSubFamily && m_b4Descriptor == 131 && p == 3) planeCode = 3;
#endif
    c.Put8(23, planeCode);
    if (!dots) {
      // A blank plane: the header alone.
      c.PutBE32(4, kPlaneHeaderBytes);
      // One 32-bit write clears both 16-bit offsets at 18 and 20, which may still hold the
      // previous plane's values.
      c.PutBE32(18, 0);
      SendCommandBytes(c.Data(), c.Size());
      continue;
    }
    const unsigned char* data = m_pbPlaneBand;
    uint64_t dataLength = uint64_t{lines} * width;
    bool coded = false;
    if (m_RasterLayout.compress == 1 && m_pRasterCompressor && m_pbBandOutput && m_pbSeedRow) {
      // Each plane has its own stretch of the seed row, at the same start as in the line, so
      // planes are not coded against one another.
      m_pRasterCompressor->SetSeedRowPointer(m_pbSeedRow + start, width);
      int32_t length = 0;
      // The capacity is passed as a signed 32-bit number; a larger buffer is reported as INT32_MAX
      // so the cast cannot make it negative.
      const int32_t capacity = static_cast<int32_t>(std::min<uint64_t>(m_b8BandOutputBytes, INT32_MAX));
#if defined(CVN_FAMILY_PB08)
      coded = m_pRasterCompressor->CompressRasterDataBand(m_pbPlaneBand, static_cast<int32_t>(width),
                                                          static_cast<int32_t>(lines), m_pbBandOutput, capacity,
                                                          &length) == 1;
#else
      coded = m_pRasterCompressor->CompressRasterDataBand(m_pbPlaneBand, static_cast<int32_t>(width),
                                                          static_cast<int32_t>(lines), m_pbBandOutput, capacity,
                                                          &length, m_RasterLayout.runLength) == 1;
#endif
      // Data and length change over together and only on success; on any other answer they still
      // describe the raw band.
      if (coded) {
        data = m_pbBandOutput;
        dataLength = static_cast<uint32_t>(length);
      }
    }
    // A block sent as it is leaves its last row as the plane's seed, as a
    // coded one does.
    if (!coded && m_pbSeedRow && lines) std::memcpy(m_pbSeedRow + start, m_pbPlaneBand + size_t{lines - 1} * width, width);
    // Replaces the value put in before the loop, which told what was planned; the compressor may
    // be absent or may have declined this plane.
    c.Put8(22, coded ? 2 : 0);
    // Every line adds a 4-byte count: 64 lines with 5000 data bytes give 24 + 256 + 5000 = 5280.
    c.PutBE32(4, static_cast<uint32_t>(kPlaneHeaderBytes + 4 * uint64_t{lines} + dataLength));
    c.PutBE16(18, 8 * extent.left);
#ifdef CVN_MONOLITHIC
    c.PutBE16(20, 8 * (extent.right + 1));
    SendPlaneBlock(c.Data(), lines, data, dataLength);
#else
    c.PutBE16(20, extent.left == extent.right ? 8 * extent.left + 8 : 8 * extent.right);
    SendCommandBytes(c.Data(), c.Size());
    // Header, counts and data form one command whose length covers all three, so nothing may be
    // sent between these calls.
    SendCommandBytes(m_pbDotCountBytes, 4 * lines);
    SendCommandBytes(data, static_cast<uint32_t>(dataLength));
#endif
  }
}

#ifdef CVN_MONOLITHIC
// Joins header, counts and data in one buffer so that the plane leaves in a single
// SendCommandBytes call.
void MarrowenPrinterCommand::SendPlaneBlock(const unsigned char* header, uint32_t lines, const unsigned char* data,
                                            uint64_t dataLength) {
  const uint64_t counts = 4 * uint64_t{lines};
  const uint64_t total = kPlaneHeaderBytes + counts + dataLength;
  // The buffer is sized for the page's longest block; nothing is sent
  // rather than a block cut short.
  if (!m_pbBlockCommand || total > m_b8BlockCommandBytes) return;
  unsigned char* out = m_pbBlockCommand;
  std::memcpy(out, header, kPlaneHeaderBytes);
  if (counts) std::memcpy(out + kPlaneHeaderBytes, m_pbDotCountBytes, counts);
  if (dataLength) std::memcpy(out + kPlaneHeaderBytes + counts, data, dataLength);
  SendCommandBytes(out, static_cast<uint32_t>(total));
}
#endif

// Given a line and a size, counts that line alone; otherwise sends the counts stored for the
// buffered block. With nothing buffered or no count buffers the command still goes out, holding a
// count of 0 and no values.
void MarrowenPrinterCommand::SendRasterDotCount(uint32_t size, const unsigned char* line) {
  const bool oneLine = line && size > 0;
  uint32_t count = oneLine ? 1 : m_b4BufferedRasters;
  if (!oneLine && (!m_pb4DotCounts || !m_pbDotCountBytes)) count = 0;
  unsigned char single[4];
  // A single line keeps its four bytes on the stack, so the unbuffered path does not need the
  // block's count buffer.
  unsigned char* values = oneLine ? single : m_pbDotCountBytes;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t dots = oneLine ? CountRasterDots(size, line) : m_pb4DotCounts[i];
    values[4 * i] = static_cast<unsigned char>(dots >> 24);
    values[4 * i + 1] = static_cast<unsigned char>(dots >> 16);
    values[4 * i + 2] = static_cast<unsigned char>(dots >> 8);
    values[4 * i + 3] = static_cast<unsigned char>(dots);
  }
  CommandBytes<kDotCountHeaderBytes> c;
  c.PutHeader(kRaster, 0x01, 0x03);
  c.PutBE32(4, static_cast<uint32_t>(kDotCountHeaderBytes + 4 * count));
  c.PutBE16(8, count);
  SendCommandBytes(c.Data(), c.Size());
  if (count) SendCommandBytes(values, 4 * count);
}

// Sends a part-filled block, empties the buffer and ends the page. Byte 4 is 1 for an abandoned
// page, 2 if more is set and 0 otherwise; abandon wins when both are set.
void MarrowenPrinterCommand::RasterEndPageCmd(uint32_t abandon, uint32_t more) {
  // Has to come before the count is cleared and before the end command, so that the last lines
  // still arrive within their page.
  if (!abandon && m_b4BufferedRasters && m_pbRasterBuffer) SendRasterBlock();
  // An abandoned page's lines are dropped with it: the next page starts
  // with an empty buffer.
  m_b4BufferedRasters = 0;
  if (abandon) {
    m_b4BlockXStart = m_b4BlockYStart = m_b4BlockXStartOffset = m_b4BlockXEndOffset = 0;
    m_b4BlockPixels = m_b4BlockBytesPerRaster = 0;
  }
  CommandBytes<5> c;
  c.PutHeader(kRaster, 0x01, 0x02);
  c.Put8(4, abandon ? 1 : more ? 2 : 0);
  SendCommandBytes(c.Data(), c.Size());
}
