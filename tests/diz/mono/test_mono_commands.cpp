// The command generator as the one-library engine builds it: the 165-byte
// raster page start, no job information, lines per block, duplex delay
// codes, head values, plane blocks in one call with their end column, and
// the kept halftone dot counts.
#include <diz/printercommand.h>
#include <gtest/gtest.h>
#include <pcg/marrowenprintercommand.h>
#include <pcgstub/capture.h>
#include <prnstream.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <cstring>
#include <vector>

namespace {

using PageInfo = PrinterCommand::tagPrinterCmdPageInfo;
using Bytes = std::vector<unsigned char>;

// A family-6 raster page: colour and black (file type 12, descriptor 131),
// normal quality on plain paper, 1200 dpi input on both slots.
PageInfo VesprinPage() {
  PageInfo p;
  // Fields not set below stay zero. SwathByteSize is one of them, and the tests that want a swath
  // page set it to 1000.
  std::memset(&p, 0, sizeof p);
  p.PrinterFamily = 6;
  p.PrinterSubFamily = 29;
  p.PrintQuality = PQ_NORMAL;
  p.MediaType = MT_PLAIN;
  p.RawMediaType = 1;
  p.PaperCharacteristics = 1;
  p.PaperTrayLocation = PT_TRAY1;
  p.DuplexType = 1;
  p.DuplexDryTimeDelay = 2;
  p.PageIntent = 2;
  p.CMYKBinaryDescriptor = 131;
  p.FileType = 12;
  p.Slot1Type = CT_CMY;
  p.Slot2Type = CT_K;
  // Three colour planes and one black make the four planes that the raster tests put one after
  // another in a line.
  p.Slot1NumberOfPlanes = 3;
  p.Slot2NumberOfPlanes = 1;
  p.Slot1HorizontalRes = p.Slot2HorizontalRes = 1200;
  p.Slot1VerticalRes = p.Slot2VerticalRes = 1200;
  p.Slot1HorizontalInputRes = p.Slot2HorizontalInputRes = 1200;
  p.Slot1VerticalInputRes = p.Slot2VerticalInputRes = 1200;
  p.HorizontalInputResolution = p.VerticalInputResolution = 1200;
  // Item 21 of the page start is expected as 128 for this width at 1200 dpi input, and as 256 when
  // it is doubled.
  p.PrintableWidth = 64;
  p.PrintableHeight = 12000;
  p.PhysicalHeight = 6600;
  p.PhysicalWidth = 5100;
  p.MaximumDualHeadMemory = 0xFFFFFFFFu;
  return p;
}

// High byte first: 0x12, 0x34 gives 0x1234. Nothing checks the range, so callers assert the
// command's size before they read from it.
uint32_t BE16(const Bytes& b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t BE32(const Bytes& b, size_t at) { return BE16(b, at) << 16 | BE16(b, at + 2); }
// The size test comes first, so an empty or very short command is simply no match.
bool Is(const Bytes& b, unsigned char c1, unsigned char c2, unsigned char c3) {
  return b.size() >= 4 && b[0] == 0x1B && b[1] == c1 && b[2] == c2 && b[3] == c3;
}
bool IsPageStart(const Bytes& b) { return Is(b, '#', 0x01, 0x00); }
bool IsPaperInformation(const Bytes& b) { return Is(b, '*', 0x07, 0x01); }
bool IsJobInformation(const Bytes& b) { return Is(b, '*', 0x81, 0x00); }
// Differs from a page start only in the fourth byte, 0x05 instead of 0x00.
bool IsPlaneBlock(const Bytes& b) { return Is(b, '#', 0x01, 0x05); }
// The value of the page start's item at `index` (0-based).
uint32_t Item(const Bytes& start, size_t index) { return BE16(start, 10 + 5 * index + 3); }

// Members are destroyed in reverse order, so command goes first, while the send, settings and pad
// objects it was connected to still exist. The settings are handed over by pointer, which lets a
// test change a property after construction and see it in the next page.
struct Generator {
  Generator() {
    capture.Initialize();
    pad.SetPeer(capture.GetSinkPad(0));
    send.Initialize(&pad);
    command.SetDebugProperties(&settings);
    command.StartDocument(&send);
  }
  std::vector<Bytes> Commands() const { return capture.Commands(); }
  // Returns a copy, because the list from Commands() is gone once the loop ends.
  Bytes First(bool (*is)(const Bytes&)) const {
    for (const Bytes& b : Commands())
      if (is(b)) return b;
    // With no match the result is empty, which the callers' size assertions then report.
    return {};
  }
  // Takes the page by value, since StartPage gets a pointer to it that is not const; the caller
  // can change its own page and use it again.
  Bytes PageStart(PageInfo page) {
    // Without this, First would find the page start of an earlier page in tests that print
    // several.
    capture.items.clear();
    // EXPECT and not ASSERT, which gtest allows only in functions that return void.
    EXPECT_EQ(1u, command.StartPage(&page));
    return First(IsPageStart);
  }

  pcgstub::Capture capture;
  ZYTA::SOURCEPAD pad;
  SendCommand send;
  ZYTA::PROPERTIES settings;
  MarrowenPrinterCommand command;
};

}  // namespace

TEST(MonoCommands, RasterPageStartOf165Bytes) {
  struct Case {
    const char* what;
    int32_t fileType;
    uint32_t slot1Input, slot2Input;
    // The first item is the file type, except that type 12 becomes 47 when slot 1's input is finer
    // than slot 2's, as with 2400 and 1200. The last item codes slot 2's input: 300 gives 0, 600
    // gives 1, 1200 gives 2 and 2400 gives 3.
    uint32_t firstItem, lastItem;
  } cases[] = {
      {"equal inputs", 12, 1200, 1200, 12, 2},
      {"slot 2 coarser", 12, 2400, 1200, 47, 2},
      {"slot 2 finer", 12, 1200, 2400, 12, 3},
      {"colour only", 11, 2400, 2400, 11, 3},
      {"300 dpi", 12, 300, 300, 12, 0},
      {"600 dpi", 12, 600, 600, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Generator g;
    PageInfo p = VesprinPage();
    p.FileType = c.fileType;
    p.Slot1HorizontalInputRes = c.slot1Input;
    p.Slot2HorizontalInputRes = c.slot2Input;
    const Bytes start = g.PageStart(p);
    // Ten bytes of header and 31 items of five bytes: 10 + 31 * 5 = 165.
    ASSERT_EQ(165u, start.size());
    EXPECT_EQ(165u, BE32(start, 4));
    EXPECT_EQ(c.firstItem, Item(start, 0));
    // The last item starts at byte 160; its value is in its final two bytes, so the code sits in
    // the very last one.
    const Bytes last(start.end() - 5, start.end());
    EXPECT_EQ((Bytes{0x00, 0x2C, 0x02, 0x00, static_cast<unsigned char>(c.lastItem)}), last);
  }
}

TEST(MonoCommands, PhysicalHeightAndQuickDoubling) {
  struct Case {
    int32_t quality, media;
    uint32_t height;  // item 11
    uint32_t width;   // item 21: columns at the input resolution, doubled for quick pages off plain paper
  } cases[] = {
      {PQ_NORMAL, MT_PLAIN, 3300, 128},     {PQ_QUICK_PRINT, MT_PLAIN, 6600, 128},
      {PQ_QUICK_PRINT, MT_COATED, 6600, 256}, {PQ_QUICK_PRINT, MT_GLOSSY, 6600, 256},
      {PQ_QUICK_PRINT, MT_TRANSPARENCY, 6600, 256}, {PQ_QUICK_PRINT, MT_GREETING_CARD, 6600, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quality << "/" << c.media);
    // A new generator for each case, because some values, such as the rasters per buffer, carry
    // over from page to page.
    Generator g;
    PageInfo p = VesprinPage();
    p.PrintQuality = c.quality;
    p.MediaType = c.media;
    const Bytes start = g.PageStart(p);
    ASSERT_EQ(165u, start.size());
    // The table counts items from 1 and Item from 0, so item 11 is index 10. The page's 6600 is
    // halved to 3300 for normal quality and kept for quick pages.
    EXPECT_EQ(c.height, Item(start, 10));
    EXPECT_EQ(c.width, Item(start, 20));
  }
}

TEST(MonoCommands, NoJobInformationOnAnyPage) {
  Generator g;
  PageInfo raster = VesprinPage();
  PageInfo swaths = VesprinPage();
  swaths.SwathByteSize = 1000;
  // Each kind of page comes twice, so both a first page and one that follows its own kind are
  // covered.
  for (PageInfo* page : {&raster, &raster, &swaths, &swaths}) {
    ASSERT_EQ(1u, g.command.StartPage(page));
    g.command.EndPage(0);
  }
  g.command.EndDocument(0);
  const std::vector<Bytes> all = g.Commands();
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(IsPageStart(all.front()));
  unsigned pageStarts = 0, paperInformation = 0;
  for (const Bytes& b : all) {
    EXPECT_FALSE(IsJobInformation(b));
    pageStarts += IsPageStart(b);
    paperInformation += IsPaperInformation(b);
  }
  // The two raster pages give the page starts and the two swath pages the paper information.
  EXPECT_EQ(2u, pageStarts);
  EXPECT_EQ(2u, paperInformation);
  // The head values the swath code reads.
  const uint16_t slot1[3] = {67, 33, 0};
  for (int b = 0; b < 3; ++b) {
    // Read after EndDocument, so the values must outlast the pages that set them.
    EXPECT_EQ(slot1[b], g.command.m_ab2ColorNozzleOffset[0][b]);
    EXPECT_EQ(0u, g.command.m_ab2ColorNozzleOffset[1][b]);
  }
}

TEST(MonoCommands, RastersPerBuffer) {
  // Pages of one document in order; the count stays when no rule fires.
  struct Step {
    int32_t quality, media;
    const char* setting;  // "NumberRastersToBuffer", null when unset
    uint32_t rasters;
  } steps[] = {
      {PQ_NORMAL, MT_PLAIN, nullptr, 240},    {PQ_BETTER, MT_PLAIN, nullptr, 96},
      {PQ_NORMAL, MT_PLAIN, nullptr, 96},     {PQ_QUICK_PRINT, MT_PLAIN, nullptr, 32},
      {PQ_QUICK_PRINT, MT_COATED, nullptr, 32}, {PQ_NORMAL, MT_COATED, nullptr, 96},
      {PQ_BEST, MT_GLOSSY, nullptr, 96},      {PQ_QUICK_PRINT, MT_PLAIN, "50", 50},
      {PQ_BETTER, MT_PLAIN, "50", 50},
  };
  // One generator serves the whole list, since the order matters: normal on plain paper gives 240
  // as the first page but stays at 96 after a better page.
  Generator g;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.quality << "/" << s.media);
    // The property stays set for later pages. At 50 it wins over the 32 and the 96 that quality
    // alone gave earlier.
    if (s.setting) g.settings.SetProperty("NumberRastersToBuffer", s.setting, "EPrintCommandGenerator");
    PageInfo p = VesprinPage();
    p.PrintQuality = s.quality;
    p.MediaType = s.media;
    const Bytes start = g.PageStart(p);
    ASSERT_EQ(165u, start.size());
    EXPECT_EQ(s.rasters, Item(start, 28));
    g.command.EndPage(0);
  }
}

TEST(MonoCommands, DuplexDelayCodes) {
  struct Case {
    int32_t delay;
    // The two commands agree except for delay 3, which is 0x8000 in the page start and 0x0008 in
    // the paper information.
    uint32_t pageStart, paperInformation;
  } cases[] = {{1, 0xFFFE, 0xFFFE}, {2, 0, 0}, {3, 0x8000, 0x0008}, {4, 0xFFFF, 0xFFFF}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    Generator g;
    PageInfo p = VesprinPage();
    p.DuplexDryTimeDelay = c.delay;
    EXPECT_EQ(c.pageStart, Item(g.PageStart(p), 29));
    // This turns the same page into a swath page, which has paper information and no page start.
    // PageStart is then called only to clear the capture and start the page, and its empty result
    // is dropped.
    p.SwathByteSize = 1000;
    g.PageStart(p);
    const Bytes paper = g.First(IsPaperInformation);
    ASSERT_EQ(28u, paper.size());
    EXPECT_EQ(c.paperInformation, BE16(paper, 25));
  }
}

TEST(MonoCommands, PlaneBlocksInOneCallWithTheirEndColumn) {
  struct Case {
    const char* what;
    uint32_t compress;
  } cases[] = {{"coded", 1}, {"plain", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Generator g;
    g.settings.SetProperty("CompressRasters", c.compress, "EPrintCommandGenerator");
    // Two rasters fill a buffer, so the two lines sent below bring out the blocks without an
    // EndPage.
    g.settings.SetProperty("NumberRastersToBuffer", 2u, "EPrintCommandGenerator");
    PageInfo p = VesprinPage();
    ASSERT_EQ(1u, g.command.StartPage(&p));
    // Four planes of 16 bytes (128 pixels): one dot in byte 5 of each.
    Bytes line(64, 0);
    // The dots land in bytes 5, 21, 37 and 53 of the line. 0x80 is the leftmost pixel of its byte,
    // column 40 of the plane.
    for (int plane = 0; plane < 4; ++plane) line[16 * plane + 5] = 0x80;
    for (uint32_t y = 0; y < 2; ++y)
      ASSERT_EQ(1u, g.command.SendRasterToPrinter(0, y, 0, 128, 128, 64, line.data()));
    std::vector<Bytes> blocks;
    for (const Bytes& b : g.Commands())
      if (IsPlaneBlock(b)) blocks.push_back(b);
    ASSERT_EQ(4u, blocks.size());
    for (unsigned plane = 0; plane < 4; ++plane) {
      const Bytes& b = blocks[plane];
      // Header, two dot counts and the data came as one command.
      ASSERT_GE(b.size(), 24u + 8u);
      EXPECT_EQ(b.size(), BE32(b, 4));
      EXPECT_EQ(plane, b[23]);
      EXPECT_EQ(1u, BE32(b, 24));
      EXPECT_EQ(1u, BE32(b, 28));
      // The start column is that of the inked byte, 8 * 5 = 40. That byte ends at column 48, and
      // the end column is expected one byte further, at 56.
      EXPECT_EQ(8u * 5, BE16(b, 18));
      EXPECT_EQ(8u * (6 + 1), BE16(b, 20));
    }
  }
}

TEST(MonoCommands, KeepsTheHalftoneDotCounts) {
  Generator g;
  // 65536 does not fit in 16 bits, so it shows that the counts keep their full width.
  const uint32_t counts[3] = {7, 0, 65536};
  g.command.SetHTDotCounts(counts);
  EXPECT_EQ(7u, g.command.m_ab4HTDotCounts[0]);
  EXPECT_EQ(0u, g.command.m_ab4HTDotCounts[1]);
  EXPECT_EQ(65536u, g.command.m_ab4HTDotCounts[2]);
  // A null pointer must leave the earlier counts as they are.
  g.command.SetHTDotCounts(nullptr);
  EXPECT_EQ(7u, g.command.m_ab4HTDotCounts[0]);
}

TEST(MonoCommands, TheStreamReaderTakesTheLongPageStart) {
  Generator g;
  // Six lines do not divide by four, so two are still waiting when EndPage is called.
  g.settings.SetProperty("NumberRastersToBuffer", 4u, "EPrintCommandGenerator");
  PageInfo p = VesprinPage();
  ASSERT_EQ(1u, g.command.StartPage(&p));
  Bytes line(64, 0);
  for (uint32_t y = 0; y < 6; ++y) {
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>((i * 7 + y * 13) & 0xF0);
    ASSERT_EQ(1u, g.command.SendRasterToPrinter(0, y, 0, 128, 128, 64, line.data()));
  }
  g.command.EndPage(0);
  g.command.EndDocument(0);
  Bytes stream;
  // The reader works on one run of bytes, so the commands are joined in the order they were sent.
  for (const Bytes& b : g.Commands()) stream.insert(stream.end(), b.begin(), b.end());
  prn::Document doc;
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(stream.data(), stream.size(), &doc, &why, &where)) << why << " at " << where;
  ASSERT_EQ(1u, doc.rasterPages.size());
  EXPECT_TRUE(doc.rasterPages[0].longStart);
  // Code 2 is the 1200 dpi input of slot 2, the same value the page start's last item holds.
  EXPECT_EQ(2u, doc.rasterPages[0].slot2InputCode);
  EXPECT_EQ(4u, doc.rasterPages[0].planes.size());
}
