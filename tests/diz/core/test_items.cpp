/*
 * Checks the queue items from creation to playback: which names the factory knows, what a new item
 * holds, which pixels of a raster line count as inked, and what survives recording, copying and
 * duplication. Items come from one shared factory by class name. A recording is text written to
 * memory by Serialize; playback reads the class name line, creates that item and lets Deserialize
 * continue from the same reader position. The recording tests mostly share one set of filled items
 * whose pointers lead into a buffer owned by the test, so that buffer has to outlive them.
 */
#include <diz/qobjects.h>
#include <diz/qobjectsfactory.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "memstream.h"

namespace {

// Shared by the tests below; FilledItems also walks its name list, so the factory decides which
// items get recorded.
FACTORY::QObjectsFactory g_factory;

// The caller owns the item. An unknown name gives an empty pointer, which Replay passes on as a
// failure.
std::unique_ptr<ZYTA::QObject> Create(const char* name) {
  return std::unique_ptr<ZYTA::QObject>(g_factory.CreateQObject(name));
}

// An absent key yields dflt, so a caller has to pass a value that differs from the one it expects.
int32_t IntProp(ZYTA::QObject* q, const char* key, int32_t dflt = 12345) {
  int32_t v = 0;
  q->m_Properties.GetProperty(key, &v, dflt, "Standard");
  return v;
}

// The marker "<absent>" separates a missing property from one that is present but empty; the
// checks against "" rely on that.
std::string TextProp(ZYTA::QObject* q, const char* key) {
  char buf[256];
  q->m_Properties.GetProperty(key, buf, sizeof buf, "<absent>", "Standard");
  return buf;
}

// EXPECT is used because ASSERT cannot return from a function with a result; after a failure the
// text written so far is still returned.
std::string Record(ZYTA::QObject* q) {
  MemWrite w;
  EXPECT_EQ(1, q->Serialize(&w));
  return w.text;
}

// Replays a recording as the framework's replay element does: class name
// line, creation by name, Deserialize.
std::unique_ptr<ZYTA::QObject> Replay(const std::string& text, int* answer) {
  // Answer stays untouched when the name line is missing or unknown, so callers can preset it to
  // -1. An item whose Deserialize fails is still returned, which lets a test look at what the
  // failed read left behind.
  MemRead r(text);
  char* name = r.ReadLine();
  if (!name) return nullptr;
  auto q = Create(name);
  if (!q) return nullptr;
  *answer = q->Deserialize(&r);
  return q;
}

// The type numbers are literals here, not the QT_ constants, so renumbering a constant fails this
// test.
TEST(QObjectsFactory, KnowsItsNamesAndTypes) {
  struct Case {
    const char* name;
    unsigned short type;
  } cases[] = {{"QSwath", 8},       {"QStartPage", 2},          {"QStartDoc", 1},          {"QPrintCommand", 9},
               {"QError", 11},      {"QEndPage", 3},            {"QEndDoc", 4},            {"QDropCounts", 10},
               {"QCMYKBinaryRaster", 7}, {"QCMYKContoneRaster", 6}, {"QRGBContoneRaster", 5}, {"QSwathSize", 13}};
  for (const Case& c : cases) {
    auto q = Create(c.name);
    ASSERT_TRUE(q) << c.name;
    EXPECT_EQ(c.type, q->GetType()) << c.name;
    EXPECT_EQ(c.name, TextProp(q.get(), "QObjectType"));
  }
  // Base classes cannot be created by name, and a name has to match in case: "qswath" gives
  // nothing.
  for (const char* name : {"QRaster", "QContoneRaster", "QBinaryRaster", "QObject", "qswath", ""})
    EXPECT_FALSE(Create(name)) << name;
  EXPECT_FALSE(g_factory.CreateQObject(nullptr));
  // Items and elements are separate name spaces: a valid item name is no element.
  EXPECT_FALSE(g_factory.CreateElement("QSwath"));
}

TEST(QueueItems, ConstructorDefaults) {
  struct Case {
    const char* item;
    const char* key;
    int32_t value;
  } cases[] = {
      {"QStartPage", "PrintableWidth", -1},     {"QStartPage", "PrintableHeight", -1},
      {"QStartPage", "PhysicalWidth", -1},      {"QStartPage", "Slot2_PhotoK_Skew", -1},
      {"QStartPage", "DraftHorizontalAlignment", -1}, {"QStartPage", "Slot1PrintDirection", 3},
      {"QStartPage", "Slot2PrintDirection", 3}, {"QStartPage", "EdgeToEdge", 0},
      {"QStartPage", "Slot1CartridgeType", 0},  {"QStartPage", "GrayscaleOutput", 0},
      {"QDropCounts", "Slot1CartridgeType", 1}, {"QDropCounts", "Slot2CartridgeType", 1},
      {"QDropCounts", "Slot2DropCount6", 0},    {"QDropCounts", "Slot1ColorOrderDescriptor", 0},
      {"QError", "ErrorID", 0},                 {"QEndPage", "AbortFlag", 0},
      {"QEndDoc", "AbortFlag", 0},              {"QSwathSize", "SwathByteSize", -1},
  };
  // 999 occurs nowhere in the value column, so a property the constructor forgot to set fails
  // instead of passing as its own default.
  for (const Case& c : cases) {
    auto q = Create(c.item);
    ASSERT_TRUE(q);
    EXPECT_EQ(c.value, IntProp(q.get(), c.key, 999)) << c.item << " " << c.key;
  }
  auto page = Create("QStartPage");
  // The total catches properties added or lost that the table above does not name.
  EXPECT_EQ(65, page->m_Properties.GetNumberOfProperties());
  auto doc = Create("QStartDoc");
  for (const char* key : {"SendCommand", "ColorTableFileName", "UserContext", "CommonFileName",
                          "MovementManagerClassName", "PrintModeInfoClassName", "PrinterCommandClassName",
                          "DotManagementClassName"})
    EXPECT_EQ("", TextProp(doc.get(), key)) << key;
  // The temporary item lives until the end of the full expression, and TextProp returns its own
  // string, so nothing dangles.
  EXPECT_EQ("", TextProp(Create("QError").get(), "EObjectName"));
  EXPECT_EQ("", TextProp(Create("QError").get(), "ErrorString"));

  QStartPage sp;
  EXPECT_EQ(0, sp.m_sb4LeftMargin);
  EXPECT_EQ(nullptr, sp.m_pbColorCoCoData);
  EXPECT_EQ(0, sp.m_BinaryDescriptorProperties.GetNumberOfProperties());
  QPrintCommand pc;
  EXPECT_EQ(nullptr, pc.m_pbCommand);
  EXPECT_EQ(0u, pc.m_b4CommandByteLength);
  for (const char* name : {"QRGBContoneRaster", "QCMYKContoneRaster", "QCMYKBinaryRaster"}) {
    auto q = Create(name);
    auto* r = static_cast<QRaster*>(q.get());
    EXPECT_EQ(0u, r->m_fOwnsData);
    EXPECT_EQ(RF_NOT_SET, r->m_eDIZRasterFormatType);
    // One sum covers six unsigned fields; a failure tells that one of them is set, not which.
    EXPECT_EQ(0u, r->m_b4PixelsPerRaster + r->m_b4BytesPerRaster + r->m_b4XStart + r->m_b4YStart +
                      r->m_b4XStartOffsetPixel + r->m_b4XEndOffsetPixel);
    EXPECT_EQ(nullptr, r->m_pbRasterData);
    EXPECT_EQ(1, q->m_Properties.GetNumberOfProperties());  // only "QObjectType"
  }
  QSwath sw;
  EXPECT_EQ(0u, sw.m_b4SwathByteSize);
  EXPECT_EQ(nullptr, sw.m_pbSwathStart);
}

// ------------------------------------------------------------ spans

struct SpanCase {
  const char* what;
  tagDIZRasterFormatType format;
  uint32_t pixels;
  std::vector<unsigned char> bytes;
  // 1 when the layout was accepted and the offsets are valid, 0 when it was refused.
  int answer;
  // Half-open range: first inked pixel and one past the last. A line without ink has both equal to
  // the pixel count.
  uint32_t start, end;
};

// Builds a white line and zeroes the listed bytes, each given as pixel and byte within the pixel.
// With 3 bytes per pixel, {3, 1} clears byte 3 * 3 + 1 = 10.
std::vector<unsigned char> Rgb(uint32_t pixels, int bytesPerPixel, std::vector<std::pair<uint32_t, int>> ink,
                               unsigned char white = 255) {
  std::vector<unsigned char> v(pixels * bytesPerPixel, white);
  for (auto [p, b] : ink) v[p * bytesPerPixel + b] = 0;
  return v;
}

TEST(RasterSpan, ContoneCases) {
  std::vector<unsigned char> xrgbBlank(40, 255);
  for (int p = 0; p < 10; ++p) xrgbBlank[p * 4] = 0;  // X bytes are not looked at
  // The value 10 at pixel 2 has to count as ink just like the 0 at pixel 7, giving 2 to 8: ink is
  // what differs from 255, not only black.
  std::vector<unsigned char> gray(10, 255);
  gray[2] = 10;
  gray[7] = 0;
  // Ten pixels make planes of ten bytes, so M starts at byte 30. Ink there alone leaves the line
  // blank, 10 to 10.
  std::vector<unsigned char> planarM(40, 255);
  planarM[30 + 4] = 0;  // ink only in the M plane
  // B starts at byte 20, so byte 26 is pixel 6 and the span is 6 to 7.
  std::vector<unsigned char> planarB(40, 255);
  planarB[20 + 6] = 0;  // B plane, pixel 6
  // Counting M would start the span at pixel 5; only the B byte of pixel 8 may count, giving 8 to
  // 9.
  std::vector<unsigned char> rgbm(40, 255);
  rgbm[4 * 5 + 3] = 0;  // M byte only
  rgbm[4 * 8 + 2] = 0;  // B of pixel 8

  // In the long line, ink at bytes 113 and 183 belongs to pixels 37 and 61, hence 37 to 62.
  // Refused layouts still write offsets, 0 and pixel count minus one, unlike a blank line. The
  // zero-pixel case keeps three bytes of data so that its pointer is not null.
  const SpanCase cases[] = {
      {"white line", RF_RGBCONTONE_RGBRGB, 10, Rgb(10, 3, {}), 1, 10, 10},
      {"one inked pixel", RF_RGBCONTONE_RGBRGB, 10, Rgb(10, 3, {{3, 1}}), 1, 3, 4},
      {"first and last", RF_RGBCONTONE_BGRBGR, 10, Rgb(10, 3, {{0, 0}, {9, 2}}), 1, 0, 10},
      {"long white line", RF_RGBCONTONE_RGBRGB, 100, Rgb(100, 3, {}), 1, 100, 100},
      {"long line, ink words in", RF_RGBCONTONE_RGBRGB, 100, Rgb(100, 3, {{37, 2}, {61, 0}}), 1, 37, 62},
      {"long line, ink at both ends", RF_RGBCONTONE_RGBRGB, 100, Rgb(100, 3, {{0, 2}, {99, 0}}), 1, 0, 100},
      {"xrgb blank", RF_RGBCONTONE_XRGBXRGB, 10, xrgbBlank, 1, 10, 10},
      {"xrgb ink", RF_RGBCONTONE_XRGBXRGB, 10, Rgb(10, 4, {{4, 3}}), 1, 4, 5},
      {"rgbm M only", RF_RGBCONTONE_RGBMRGBM, 10, rgbm, 1, 8, 9},
      {"gray", RF_RGBCONTONE_GRAY, 10, gray, 1, 2, 8},
      {"planar M only", RF_RGBCONTONE_RRGGBBMM, 10, planarM, 1, 10, 10},
      {"planar B", RF_RGBCONTONE_RRGGBBXX, 10, planarB, 1, 6, 7},
      {"zero pixels", RF_RGBCONTONE_RGBRGB, 0, Rgb(1, 3, {}), 1, 0, 0},
      {"layout 9 refused", RF_CMYKCONTONE_CCCMMMYYYKKK, 10, Rgb(10, 3, {}), 0, 0, 9},
      {"layout 0 refused", RF_NOT_SET, 10, Rgb(10, 3, {}), 0, 0, 9},
  };
  for (const SpanCase& c : cases) {
    // The table is const while the raster takes a writable pointer, so each case scans its own
    // copy.
    std::vector<unsigned char> bytes = c.bytes;
    QRGBContoneRaster r;
    r.m_eDIZRasterFormatType = c.format;
    r.m_b4PixelsPerRaster = c.pixels;
    r.m_b4BytesPerRaster = static_cast<uint32_t>(bytes.size());
    r.m_pbRasterData = bytes.data();
    // 77 matches no expected offset, so a call that leaves the old values in place is noticed,
    // also for the refused layouts.
    r.m_b4XStartOffsetPixel = 77;
    r.m_b4XEndOffsetPixel = 77;
    EXPECT_EQ(c.answer, r.CalculateRasterOffsets()) << c.what;
    EXPECT_EQ(c.start, r.m_b4XStartOffsetPixel) << c.what;
    EXPECT_EQ(c.end, r.m_b4XEndOffsetPixel) << c.what;
  }
}

TEST(RasterSpan, CmykAndBinary) {
  std::vector<unsigned char> cmyk(40, 0);
  // CMYK reverses the RGB rule: 0 is blank and other values are ink. Byte 25 lies in pixel 6, so
  // the span is 6 to 7.
  cmyk[4 * 6 + 1] = 200;  // M of pixel 6, interleaved
  QCMYKContoneRaster c;
  c.m_eDIZRasterFormatType = RF_CMYKCONTONE_CMYKCMYKCMYK;
  c.m_b4PixelsPerRaster = 10;
  c.m_b4BytesPerRaster = 40;
  c.m_pbRasterData = cmyk.data();
  EXPECT_EQ(1, c.CalculateRasterOffsets());
  EXPECT_EQ(6u, c.m_b4XStartOffsetPixel);
  EXPECT_EQ(7u, c.m_b4XEndOffsetPixel);
  // An RGB layout in a CMYK item is refused even though the item has a buffer.
  c.m_eDIZRasterFormatType = RF_RGBCONTONE_RGBRGB;
  EXPECT_EQ(0, c.CalculateRasterOffsets());

  // 1200 pixels at one bit each fill 150 bytes. The line holds no set bit, yet the answer is the
  // full width: binary lines are not searched for ink.
  std::vector<unsigned char> bits(150, 0);
  QCMYKBinaryRaster b;
  b.m_eDIZRasterFormatType = RF_CMYKBINARY_K;
  b.m_b4PixelsPerRaster = 1200;
  b.m_b4BytesPerRaster = 150;
  EXPECT_EQ(0, b.CalculateRasterOffsets());  // no buffer yet
  b.m_pbRasterData = bits.data();
  EXPECT_EQ(1, b.CalculateRasterOffsets());
  EXPECT_EQ(0u, b.m_b4XStartOffsetPixel);
  EXPECT_EQ(1200u, b.m_b4XEndOffsetPixel);

  // Without a buffer the old offset stays as it was, whereas a refused layout overwrites it.
  QRGBContoneRaster none;
  none.m_eDIZRasterFormatType = RF_RGBCONTONE_RGBRGB;
  none.m_b4PixelsPerRaster = 10;
  none.m_b4XStartOffsetPixel = 5;
  EXPECT_EQ(0, none.CalculateRasterOffsets());
  EXPECT_EQ(5u, none.m_b4XStartOffsetPixel);
}

// Pixel and byte counts that disagree with the buffer never make the scan
// leave it (the sanitizers watch the exact-size heap buffers).
TEST(RasterSpan, CountsBeyondTheBufferStayInside) {
  // The byte count tells the truth in these cases and only the pixel count is too large. Byte 30
  // of 31 is the first byte of pixel 10, so the span is 10 to 11. With 0xFFFFFFFF pixels of 4
  // bytes, a 32-bit product would overflow, and byte 5 still has to come out as pixel 1. A blank
  // line reports the claimed pixel count, not the number of pixels that fit.
  struct Case {
    tagDIZRasterFormatType format;
    uint32_t pixels;
    size_t size;
    int inkAt;  // byte index of ink, -1 none
    uint32_t start, end;
  } cases[] = {
      {RF_RGBCONTONE_RGBRGB, 1000, 30, -1, 1000, 1000},
      {RF_RGBCONTONE_RGBRGB, 1000, 31, 30, 10, 11},  // partial last pixel still seen
      {RF_RGBCONTONE_XRGBXRGB, 0xFFFFFFFFu, 8, 5, 1, 2},
      {RF_RGBCONTONE_RRGGBBMM, 100, 30, 29, 29, 30},  // planes cut short
      {RF_RGBCONTONE_GRAY, 0xFFFFFFFFu, 4, 3, 3, 4},
      {RF_RGBCONTONE_RGBMRGBM, 50, 0, -1, 50, 50},
  };
  for (const Case& c : cases) {
    // A byte count of 0 gets a one-byte block, so the case tests an empty length and not a missing
    // buffer.
    std::unique_ptr<unsigned char[]> buf(new unsigned char[c.size ? c.size : 1]);
    std::memset(buf.get(), 255, c.size ? c.size : 1);
    if (c.inkAt >= 0) buf[c.inkAt] = 0;
    QRGBContoneRaster r;
    r.m_eDIZRasterFormatType = c.format;
    r.m_b4PixelsPerRaster = c.pixels;
    r.m_b4BytesPerRaster = static_cast<uint32_t>(c.size);
    r.m_pbRasterData = buf.get();
    EXPECT_EQ(1, r.CalculateRasterOffsets());
    EXPECT_EQ(c.start, r.m_b4XStartOffsetPixel) << c.format << "/" << c.pixels;
    EXPECT_EQ(c.end, r.m_b4XEndOffsetPixel) << c.format << "/" << c.pixels;
  }
}

// ------------------------------------------------------------ recordings

std::vector<std::unique_ptr<ZYTA::QObject>> FilledItems(std::vector<unsigned char>& bytes) {
  // Several items keep raw pointers into bytes, so the caller has to keep it alive and unresized.
  // At least 16 bytes are needed, the length of the swath block.
  std::vector<std::unique_ptr<ZYTA::QObject>> items;
  // The list ends with a null pointer. A newly listed item is recorded without further work here,
  // but the count of 12 expected below has to follow.
  for (int i = 0; g_factory.pchNames[i]; ++i) items.push_back(Create(g_factory.pchNames[i]));
  for (auto& q : items) {
    // The value contains the character that separates key and value in a recording; a value cut
    // there would change the second recording.
    q->m_Properties.SetProperty("Extra", "value with = sign");
    switch (q->GetType()) {
      case QT_START_DOC:
        static_cast<QStartDoc*>(q.get())->SetDownloadData(bytes.data(), 7);
        break;
      case QT_START_PAGE: {
        auto* p = static_cast<QStartPage*>(q.get());
        // The property set is written once with a number and once with text, so both kinds pass
        // through the recording.
        p->m_BinaryDescriptorProperties.SetProperty("NumberOfPlanes", static_cast<int32_t>(4));
        p->m_BinaryDescriptorProperties.SetProperty("Slot1Type", "CMY");
        p->m_sb4LeftMargin = -12;
        p->m_sb4TopMargin = 40;
        p->m_pbColorCoCoData = bytes.data();
        p->m_b4ColorCoCoDataLength = 5;
        // Starts where the colour block ends and has another length, so exchanging the two blocks
        // or their lengths shows up.
        p->m_pbPhotoCoCoData = bytes.data() + 5;
        p->m_b4PhotoCoCoDataLength = 9;
        break;
      }
      case QT_PRINT_COMMAND: {
        auto* p = static_cast<QPrintCommand*>(q.get());
        p->m_pbCommand = bytes.data();
        p->m_b4CommandByteLength = 5;
        break;
      }
      case QT_RGB_CONTONE_RASTER:
      case QT_CMYK_CONTONE_RASTER:
      case QT_CMYK_BINARY_RASTER: {
        auto* r = static_cast<QRaster*>(q.get());
        // The CMYK items get this layout too: recording stores the field without running the span
        // scan that would refuse it. Four pixels of 3 bytes give the 12 bytes below.
        r->m_eDIZRasterFormatType = RF_RGBCONTONE_RGBRGB;
        r->m_b4XStart = 3;
        r->m_b4YStart = 99;
        r->m_b4PixelsPerRaster = 4;
        r->m_b4BytesPerRaster = 12;
        r->m_b4XStartOffsetPixel = 1;
        r->m_b4XEndOffsetPixel = 3;
        r->m_pbRasterData = bytes.data();
        break;
      }
      case QT_SWATH: {
        auto* s = static_cast<QSwath*>(q.get());
        s->m_ab4DotCount[0] = 1;
        // Above 2147483647, so the count does not fit a signed 32-bit number.
        s->m_ab4DotCount[2] = 4000000000u;
        s->m_b2Resolution = 600;
        s->m_bOverflow = 255;
        s->m_eNextSlotType = 2;
        s->m_b2NextYellowStartPos = 17;
        s->m_b4SwathByteSize = 16;
        s->m_pbSwathStart = bytes.data();
        break;
      }
      default:
        break;
    }
  }
  return items;
}

TEST(ItemRecording, EveryItemReplaysByteIdentically) {
  std::vector<unsigned char> bytes(64);
  // 37 is odd, so the 64 values are all different modulo 256 and a shifted or exchanged byte is
  // visible.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 1);
  auto items = FilledItems(bytes);
  ASSERT_EQ(12u, items.size());
  for (auto& q : items) {
    std::string first = Record(q.get());
    int answer = -1;
    auto back = Replay(first, &answer);
    ASSERT_TRUE(back) << first;
    EXPECT_EQ(1, answer) << first;
    // Comparing two recordings covers the fields without naming them. A field that is neither
    // written nor read would go unnoticed.
    EXPECT_EQ(first, Record(back.get())) << "type " << q->GetType();
  }
}

// A round trip cannot notice a change made alike in writer and reader, so this test pins the text
// itself and then the bytes read back from it.
TEST(ItemRecording, PrintCommandForm) {
  unsigned char five[5] = {'a', 'b', 'c', 'd', 'e'};
  QPrintCommand p;
  p.m_pbCommand = five;
  p.m_b4CommandByteLength = 5;
  std::string text = Record(&p);
  EXPECT_NE(std::string::npos, text.find("Member Variables\nm_b4CommandByteLength=5\nm_pbCommand=A2;8D58 \n"))
      << text;
  int answer = 0;
  auto back = Replay(text, &answer);
  ASSERT_EQ(1, answer);
  auto* cmd = static_cast<QPrintCommand*>(back.get());
  ASSERT_EQ(5u, cmd->m_b4CommandByteLength);
  EXPECT_EQ(0, std::memcmp(cmd->m_pbCommand, five, 5));
}

// After playback the data pointer is null for an all-zero swath. Otherwise it equals the start of
// the swath, even though the ink here sits at byte 4.
TEST(ItemRecording, SwathDataPointerFollowsInk) {
  unsigned char zeros[6] = {0};
  QSwath s;
  s.m_b4SwathByteSize = 6;
  s.m_pbSwathStart = zeros;
  int answer = 0;
  auto back = Replay(Record(&s), &answer);
  ASSERT_EQ(1, answer);
  auto* blank = static_cast<QSwath*>(back.get());
  EXPECT_NE(nullptr, blank->m_pbSwathStart);
  EXPECT_EQ(nullptr, blank->m_pbSwathData);
  // The swath still points at this array, so the next recording picks up the change. Assigning
  // back then destroys the first replayed item, and blank must not be used after that.
  zeros[4] = 9;
  back = Replay(Record(&s), &answer);
  auto* inked = static_cast<QSwath*>(back.get());
  EXPECT_EQ(inked->m_pbSwathStart, inked->m_pbSwathData);
}

// A recording cut anywhere inside the member part or a block is refused.
TEST(ItemRecording, CutRecordingsAreRefused) {
  std::vector<unsigned char> bytes(64, 0x5A);
  auto items = FilledItems(bytes);
  for (auto& q : items) {
    std::string text = Record(q.get());
    size_t members = text.find("Member Variables\n");
    // Items that record properties only have no member part to cut.
    if (members == std::string::npos) continue;
    // The first cut removes the whole member part. The last one tried drops two bytes; losing only
    // the final byte is left out, so no answer is demanded for it.
    for (size_t cut = members; cut + 1 < text.size(); ++cut) {
      std::string part = text.substr(0, cut);
      int answer = -1;
      auto back = Replay(part, &answer);
      ASSERT_TRUE(back);
      EXPECT_EQ(0, answer) << "type " << q->GetType() << " cut at " << cut << " of " << text.size();
    }
  }
}

TEST(ItemRecording, HugeLengthFieldIsRefusedWithoutAllocating) {
  // The length is the largest 32-bit value, so even adding one to it would wrap to 0. The refusal
  // has to come before the pointer is set.
  std::string text =
      "QPrintCommand\nm_b2PropertyCount=1\nQObjectType=QPrintCommand\nMember Variables\n"
      "m_b4CommandByteLength=4294967295\nm_pbCommand=A2;8\n";
  int answer = -1;
  auto back = Replay(text, &answer);
  EXPECT_EQ(0, answer);
  EXPECT_EQ(nullptr, static_cast<QPrintCommand*>(back.get())->m_pbCommand);
}

// What items read from recordings or copied allocate is freed with them
// (the leak checker of the sanitizer build watches this test).
TEST(ItemRecording, ReplayedAndCopiedItemsFreeTheirBytes) {
  std::vector<unsigned char> bytes(64, 0x11);
  auto items = FilledItems(bytes);
  for (auto& q : items) {
    std::string text = Record(q.get());
    MemRead r(text);
    // The class name line is skipped by hand because the test creates the item itself and needs
    // the same one for both reads.
    r.ReadLine();
    // Deserialising twice into one item frees the first buffers too.
    auto back = Create(text.substr(0, text.find('\n')).c_str());
    ASSERT_EQ(1, back->Deserialize(&r));
    // The first reader has been read to the end of the item, so the second pass needs a fresh one.
    MemRead again(text);
    again.ReadLine();
    ASSERT_EQ(1, back->Deserialize(&again));
  }
  // Src points at a stack array: an item may free only what it allocated itself, never a buffer it
  // was handed.
  unsigned char cmd[3] = {1, 2, 3};
  QPrintCommand src;
  src.m_pbCommand = cmd;
  src.m_b4CommandByteLength = 3;
  QPrintCommand copy;
  ASSERT_EQ(1, copy.Copy(&src));
  // The second copy has to release the bytes of the first.
  ASSERT_EQ(1, copy.Copy(&src));
  EXPECT_NE(cmd, copy.m_pbCommand);
  EXPECT_EQ(0, std::memcmp(cmd, copy.m_pbCommand, 3));
  // A duplicated print command carries its bytes in memory of its own, unlike the
  // start-of-document and raster items in the next test.
  std::unique_ptr<ZYTA::QObject> dup(src.Duplicate());
  auto* d = static_cast<QPrintCommand*>(dup.get());
  EXPECT_EQ(3u, d->m_b4CommandByteLength);
  EXPECT_NE(cmd, d->m_pbCommand);

  unsigned char none = 0;
  QPrintCommand empty;
  // A non-null pointer with length 0 differs from having no command at all, and Copy has to keep
  // that difference.
  empty.m_pbCommand = &none;
  QPrintCommand emptyCopy;
  ASSERT_EQ(1, emptyCopy.Copy(&empty));
  EXPECT_NE(nullptr, emptyCopy.m_pbCommand);  // still a command, of 0 bytes
  EXPECT_EQ(0u, emptyCopy.m_b4CommandByteLength);
}

// Duplicating these items builds a new one of the same class and copies its properties; data and
// plain members stay at their constructor values. Code that needs the bytes or the width has to
// transfer them itself.
TEST(ItemDuplicate, CopiesPropertiesOnly) {
  unsigned char data[4] = {1, 2, 3, 4};
  QStartDoc doc;
  ASSERT_EQ(1, doc.SetDownloadData(data, 4));
  doc.m_Properties.SetProperty("ColorTableFilename", "table");
  std::unique_ptr<ZYTA::QObject> copy(doc.Duplicate());
  auto* d = static_cast<QStartDoc*>(copy.get());
  EXPECT_EQ(QT_START_DOC, d->GetType());
  EXPECT_EQ(nullptr, d->m_pbDownloadData);
  EXPECT_EQ(0u, d->m_b4LengthDownloadData);
  EXPECT_EQ("table", TextProp(d, "ColorTableFilename"));

  QRGBContoneRaster r;
  r.m_b4PixelsPerRaster = 9;
  std::unique_ptr<ZYTA::QObject> rc(r.Duplicate());
  EXPECT_EQ(QT_RGB_CONTONE_RASTER, rc->GetType());
  // GetType only reports a number; the cast proves that the object really has the derived class.
  EXPECT_NE(nullptr, dynamic_cast<QRGBContoneRaster*>(rc.get()));
  EXPECT_EQ(0u, static_cast<QRaster*>(rc.get())->m_b4PixelsPerRaster);
}

}  // namespace

namespace {

// The seed corpus of the replay fuzz target holds a whole valid document.
TEST(ItemRecording, SeedDocumentReplaysCompletely) {
  // Binary mode keeps line ends and data blocks unchanged. A file that cannot be opened gives an
  // empty text, which the next check reports.
  std::ifstream in(DIZ_CORE_CORPUS_DIR "/fuzz_diz_core_replay/document.rec", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  MemRead r(text);
  std::vector<unsigned short> types;
  // Recordings follow one another without a separator, so each Deserialize has to stop exactly at
  // the end of its item. One byte too many or too few and the next line is no class name, which
  // fails the creation check.
  while (char* name = r.ReadLine()) {
    auto q = Create(name);
    ASSERT_TRUE(q) << name;
    ASSERT_EQ(1, q->Deserialize(&r)) << name;
    types.push_back(q->GetType());
    if (q->GetType() == QT_RGB_CONTONE_RASTER) {
      auto* raster = static_cast<QRaster*>(q.get());
      EXPECT_EQ(1, raster->CalculateRasterOffsets());
      EXPECT_EQ(3u, raster->m_b4XStartOffsetPixel);
      EXPECT_EQ(4u, raster->m_b4XEndOffsetPixel);
    }
  }
  // The literal numbers are those from the factory test: 1 and 4 open and close the document, 2
  // and 3 the page, with the raster, swath and print command between them.
  EXPECT_EQ((std::vector<unsigned short>{1, 2, 5, 8, 9, 3, 11, 10, 13, 4}), types);
}

}  // namespace
