// Swath and raster commands of the Marrowen object: parking, the swath
// header's tables, the paper move before a swath, the adjustment values,
// the raster start of page, line buffering, plane blocks and dot counts,
// and the inputs the object refuses. Built once per build: with
// CVN_FAMILY_PB08 the pb08 rules apply.
#include <gtest/gtest.h>
#include <pcg/marrowenprintercommand.h>
#include <zyta/properties.h>

#include <string>
#include <vector>

#include "pcgtest.h"

namespace {

using pcgtest::Hex;
using pcgtest::kPb08;
using pcgtest::OrdinaryPage;
using pcgtest::PageInfo;
using pcgtest::RasterPage;
using SwathInfo = PrinterCommand::tagPrinterCmdSwathInfo;
using Bytes = std::vector<unsigned char>;

// Names ending in a space get a distance appended by the tests, as in "advance paper 30". The
// others are compared whole with what Page::Lines returns, so the spelling and the trailing spaces
// must match the text DescribeCommand gives up to its first " (".
const char kAdvance[] = "advance paper ";
const char kPrePosition[] = "pre-position while picking";
const char kLoadMove[] = "load paper and move ";
const char kEjectPick[] = "eject and pick ";
const char kDuplexTurn[] = "automatic duplex turn ";
const char kHeader[] = "swath header";
const char kSegment[] = "segment header";
const char kEndOfPrint[] = "end of print";
const char kPlaneBlock[] = "raster plane block";

// The object on a started page; what the page start sent is cleared.
struct Page {
  // The order matters: StartDocument connects the sink, the buffer count is set before StartPage
  // so that the page start sees it, and the capture is cleared last so that a test finds just what
  // its own calls send. StartPage's result is kept in `started` because a constructor cannot
  // assert it. A count of 0 makes raster lines go out one by one.
  explicit Page(PageInfo page = OrdinaryPage(), uint32_t rastersToBuffer = 16) {
    command.StartDocument(&sink.send);
    command.m_b4RastersToBuffer = rastersToBuffer;
    started = command.StartPage(&page);
    sink.capture.Clear();
  }
  std::vector<Bytes> Commands() const { return sink.capture.Commands(); }
  // The commands named `name`, with their data when it came in a call of
  // its own.
  std::vector<Bytes> Named(const char* name) const {
    std::vector<Bytes> out;
    for (const Bytes& c : Commands()) {
      // A null name marks a block of data sent in a call of its own; it is passed over here, so a
      // command's separate data has to be looked up by position in Commands().
      const char* n = pcgstub::NameOf(c.data(), c.size());
      if (n && std::string(n) == name) out.push_back(c);
    }
    return out;
  }
  // The commands' names, paper moves with their distances; data blocks
  // left out.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const Bytes& c : Commands()) {
      if (!pcgstub::NameOf(c.data(), c.size())) continue;
      const std::string line = pcgstub::DescribeCommand(c);
      // The part from " (" on is cut off. When a line has no such part, find returns npos and
      // substr keeps the whole line.
      out.push_back(line.substr(0, line.find(" (")));
    }
    return out;
  }
  // Declared before the command, which is given a pointer to sink.send. Members are destroyed in
  // reverse order, so the sink outlives the object that sends through it.
  pcgtest::Sink sink;
  MarrowenPrinterCommand command;
  uint32_t started = 0;
};

// A swath of `head` whose buffer holds its planes; dots in every byte.
struct Swath {
  // The record points into this object's own buffer, so the Swath must live as long as the record
  // may be read. That matters with parking, where PrintSwath returns before the swath is sent.
  // Fields not set here keep the values of InitSwathInfo.
  explicit Swath(uint32_t head, uint16_t count = 60, uint8_t bytesPerFireGroup = 40) {
    PrinterCommand::InitSwathInfo(&info);
    info.m_ePrintHead = head;
    info.m_bBytesPerFireGroup = bytesPerFireGroup;
    info.m_ePrintDirection = PD_LTOR;
    info.m_eNextPrintDirection = PD_LTOR;
    info.m_eCompression = 1;
    info.m_b2PrintSpeed = 10;
    info.m_bNumPasses = 1;
    info.m_fEmptySwath = 0;
    // A head of CT_NONE gets its count in the black field too, which lets a test hand over a black
    // swath whose head type is not named. Other heads get the same count in all three colour
    // fields.
    if (head == CT_K || head == CT_NONE) {
      info.m_b2FiregroupCount = count;
      info.m_eSlotType = CL_SLOT2;
    } else {
      info.m_b2CyanFiregroupCount = info.m_b2MagentaFiregroupCount = info.m_b2YellowFiregroupCount = count;
    }
    // Rounds the fire groups up to whole bytes: 60 gives 8, 40 gives 5 and 30 gives 4.
    info.m_b2SwathNozzelByteSize = static_cast<uint16_t>((count + 7) / 8);
    // Room for three planes, with the fire groups rounded up to a multiple of 8. For 60 groups of
    // 40 bytes that is 40 * 8 * 8 = 2,560 bytes a plane, where the groups themselves take 2,400.
    // The fill 0x41 has two bits set.
    bytes.assign(size_t{bytesPerFireGroup} * 8 * info.m_b2SwathNozzelByteSize * 3, 0x41);
    info.m_pbSwathStart = info.m_pbPrintStart = bytes.data();
    info.m_b4SwathByteSize = static_cast<uint32_t>(bytes.size());
  }
  SwathInfo info;
  Bytes bytes;
};

// The offset goes in without the vector's length, so the caller must know that four bytes (two for
// BE16) follow it. Tests that cannot be sure assert the size first.
uint32_t BE32(const Bytes& b, size_t at) { return pcgstub::BigEndian32(b.data() + at); }
uint32_t BE16(const Bytes& b, size_t at) { return pcgstub::BigEndian16(b.data() + at); }

// Swaths go out one late: each when the next arrives, the last at page
// end; a head of type 1 is taken for the black head when its fire groups
// are 80 bytes.
TEST(Swaths, ParkedUntilTheNextOneComes) {
  Page page;
  ASSERT_EQ(1u, page.started);
  // The head type is left as CT_NONE on purpose; the 80-byte fire groups are what make it count as
  // black, and the header's letter below shows it.
  Swath black(CT_NONE, 40, 80);
  black.info.m_b4VertMoveBeforePrint = 30;
  Swath color(CT_CMY, 60);
  color.info.m_b4VertMoveBeforePrint = 20;
  ASSERT_EQ(1u, page.command.PrintSwath(&black.info));
  EXPECT_TRUE(page.Commands().empty());
  ASSERT_EQ(1u, page.command.PrintSwath(&color.info));
  // The second PrintSwath releases the first swath, so the moves carry the black swath's 30 and
  // not the colour swath's 20. As the page's first swath it loads the paper instead of advancing
  // it, and its one plane gives one segment.
  const std::vector<std::string> first = {kPrePosition, std::string(kLoadMove) + "30", kHeader, kSegment,
                                          kEndOfPrint};
  EXPECT_EQ(first, page.Lines());
  EXPECT_EQ('!', page.Named(kHeader)[0][11]);  // the black head of family 4
  page.sink.capture.Clear();
  // A null record means that no swath follows, which flushes the parked one. The paper is already
  // loaded, so its move of 20 is a plain advance, and the three colour planes give three segments.
  page.command.SendSwathsToPrinter(nullptr);
  const std::vector<std::string> last = {std::string(kAdvance) + "20", kHeader, kSegment, kSegment, kSegment,
                                         kEndOfPrint};
  EXPECT_EQ(last, page.Lines());
  EXPECT_TRUE(page.command.m_aSwath[0].m_fEmpty && page.command.m_aSwath[1].m_fEmpty);
}

// Word masks that gain nothing: the plane goes as it is, compression 0,
// bytes 4-7 = 16 + bytes 8-11.
TEST(Swaths, WordMasksThatDoNotPaySendThePlane) {
  Page page;
  Swath black(CT_K, 30, 80);
  // Neighbouring bytes differ by 7 modulo 256, so there are no runs of equal bytes or blank words
  // that a mask could leave out.
  for (size_t i = 0; i < black.bytes.size(); ++i) black.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  black.info.m_eCompression = 2;
  ASSERT_EQ(1u, page.command.PrintSwath(&black.info));
  page.command.SendSwathsToPrinter(nullptr);
  const std::vector<Bytes> segments = page.Named(kSegment);
  ASSERT_EQ(1u, segments.size());
  // Compression 2 was asked for, yet the segment says 0. The plane is 30 * 80 = 2,400 bytes, so
  // bytes 8-11 hold 2,400 and bytes 4-7 hold 2,416.
  EXPECT_EQ(0, segments[0][12]);
  EXPECT_EQ(30u * 80, BE32(segments[0], 8));
  EXPECT_EQ(BE32(segments[0], 8) + 16, BE32(segments[0], 4));
}

// A plane larger than the page's buffers is refused whole: the swath is
// not parked, the one before it stays parked, nothing is sent.
TEST(Swaths, PlaneLargerThanItsBufferIsRefused) {
  Page page;
  Swath parked(CT_K, 40, 80);
  ASSERT_EQ(1u, page.command.PrintSwath(&parked.info));
  Swath huge(CT_K, 40, 80);
  // Only the count is raised; the buffer behind it stays at 9,600 bytes. The refusal therefore has
  // to come from the sizes, before any of the plane is read.
  huge.info.m_b2FiregroupCount = 60000;  // 4.8 MB of plane
  // Both compressions are tried so that the size check is seen to hold whichever way the plane
  // would be coded.
  for (uint32_t compression : {1u, 3u}) {
    huge.info.m_eCompression = compression;
    EXPECT_EQ(0u, page.command.PrintSwath(&huge.info));
  }
  // A record without plane bytes is refused in the same way, even though its sizes are in range.
  Swath noBytes(CT_K, 40, 80);
  noBytes.info.m_pbSwathStart = noBytes.info.m_pbPrintStart = nullptr;
  EXPECT_EQ(0u, page.command.PrintSwath(&noBytes.info));
  EXPECT_TRUE(page.Commands().empty());
  // Slot 0 still holds the first swath and slot 1 is free, so none of the three refusals disturbed
  // the parking.
  EXPECT_EQ(0u, page.command.m_aSwath[0].m_fEmpty);
  EXPECT_EQ(1u, page.command.m_aSwath[1].m_fEmpty);
}

// Builds a swath header on its own, without parking or paper moves. One page serves all the cases
// of a test, so a field set on its command stays set until a later case changes it; each case must
// set every field its result depends on.
struct HeaderRun {
  Page page;
  // The capture is cleared first and the last item sent is returned, which is the header just
  // built. Each of the three planes is given 60 fire groups and, unless the test passes its own
  // array, one segment. The colours array has to be supplied for the call but is not looked at
  // afterwards.
  Bytes Build(const SwathInfo& record, const SwathInfo& following, const uint8_t segments[3] = nullptr) {
    static const uint8_t kOne[3] = {1, 1, 1};
    const uint16_t counts[3] = {60, 60, 60};
    uint8_t colors[15];
    page.sink.capture.Clear();
    page.command.BuildPrintCommandHeader(record, counts, segments ? segments : kOne, 0, colors, following);
    return page.sink.Last();
  }
};

TEST(SwathHeader, QualityAndMediaCodes) {
  struct Case {
    int32_t quality, media;
    uint32_t subFamily;
    int byte8, byte35;
  };
  // Byte 8 holds the quality code and byte 35 the media code. Media 8 falls back to 0, the code of
  // plain paper. The last row puts a sub-family that raises the quality on glossy pages on plain
  // paper, where the code stays 2.
  const Case cases[] = {
      {PQ_QUICK_PRINT, MT_PLAIN, 0, 1, 0},
      {PQ_NORMAL, MT_COATED, 0, 2, 1},
      {PQ_BETTER, MT_TRANSPARENCY, 0, 3, 3},
      {PQ_BEST, MT_IRON_ON_TRANSFER, 0, 4, 4},
      {PQ_NORMAL, MT_GREETING_CARD, 0, 2, 5},
      {PQ_NORMAL, 8, 0, 2, 0},
      {PQ_NORMAL, MT_GLOSSY, 0, 2, 2},
      {PQ_BEST, MT_GLOSSY, 40, 4, 2},
      // Glossy pages of some sub-families take the next quality code.
      {PQ_QUICK_PRINT, MT_GLOSSY, 12, kPb08 ? 1 : 2, 2},
      {PQ_NORMAL, MT_GLOSSY, 37, kPb08 ? 3 : 2, 2},
      {PQ_NORMAL, MT_PLAIN, kPb08 ? 37u : 12u, 2, 0},
  };
  HeaderRun run;
  Swath s(CT_CMY);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quality << "/" << c.media << "/" << c.subFamily);
    run.page.command.m_ePrintQuality = c.quality;
    run.page.command.m_eMediaType = c.media;
    run.page.command.m_b4PrinterSubFamily = c.subFamily;
    const Bytes h = run.Build(s.info, s.info);
    // The size is asserted before the bytes are read, since indexing past the end of a vector is
    // undefined.
    ASSERT_EQ(90u, h.size());
    EXPECT_EQ(c.byte8, h[8]);
    EXPECT_EQ(c.byte35, h[35]);
  }
}

TEST(SwathHeader, HeadLetters) {
  struct Case {
    uint32_t family;
    uint16_t headSet;
    const char* letters;  // black, photo, colour head; then the pass's other slot
  };
  // Head set 1 changes the first three letters of family 5 from "123" to "QRS" but leaves the
  // fourth at '5'.
  const Case cases[] = {
      {4, 0, "!\"#%"}, {6, 0, "ABCE"}, {5, 0, "1235"}, {5, 1, "QRS5"}, {7, 1, "QRS5"},
  };
  HeaderRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " set " << c.headSet);
    run.page.command.m_b4PrinterFamily = c.family;
    run.page.command.m_b2PrintHeadSet = c.headSet;
    // Switched off again for each case, because the end of the previous one left it on and the
    // letter at byte 34 depends on it.
    run.page.command.m_fDualHeadPrinting = 0;
    const uint32_t heads[3] = {CT_K, CT_Kcm, CT_CMY};
    for (int i = 0; i < 3; ++i) {
      Swath s(heads[i]);
      // Each head names the next one in the ring, so for family 4 the pairs at bytes 11 and 34 are
      // '!' and '"', then '"' and '#', then '#' and '!'.
      s.info.m_eNextPrintHead = heads[(i + 1) % 3];
      const Bytes h = run.Build(s.info, s.info);
      EXPECT_EQ(c.letters[i], h[11]);
      EXPECT_EQ(c.letters[(i + 1) % 3], h[34]);
    }
    // The following swath continues the pass in the other slot.
    Swath s(CT_CMY);
    s.info.m_eNextPrintHead = CT_CMY;
    // The record's own next head is CT_CMY, so the fourth letter can come only from the following
    // swath: dual-head printing is on, that swath's next slot is slot 1, and no paper move lies
    // between.
    Swath following(CT_K);
    following.info.m_eNextSlotType = CL_SLOT1;
    run.page.command.m_fDualHeadPrinting = 1;
    EXPECT_EQ(c.letters[3], run.Build(s.info, following.info)[34]);
    // A paper move after the following swath ends the pass, so byte 34 goes back to the letter of
    // the next head: '#' instead of '%' for family 4.
    following.info.m_b4NextVertMoveBeforePrint = 8;
    EXPECT_EQ(c.letters[2], run.Build(s.info, following.info)[34]);
  }
}

TEST(SwathHeader, PassFactor) {
  struct Case {
    uint32_t family, subFamily;
    uint16_t divisor;
    uint32_t head;
    int32_t quality;
    uint32_t numOfPasses;
    int factor;
  };
  // The divisor lowers the factor: family 4 colour gives 4 with divisor 1 and 2 with divisor 2. In
  // family 6 the NumOfPasses setting of 8 counts at best quality with divisor 1; at normal quality
  // the factor stays 4, and with divisor 2 it is 2.
  const Case cases[] = {
      {4, 0, 1, CT_CMY, PQ_NORMAL, 0, 4},
      {4, 0, 2, CT_CMY, PQ_NORMAL, 0, 2},
      {4, 0, 1, CT_K, PQ_NORMAL, 0, 2},
      {4, 0, 2, CT_K, PQ_NORMAL, 0, 1},
      {4, 12, 1, CT_K, PQ_NORMAL, 0, kPb08 ? 2 : 4},
      {6, 0, 1, CT_CMY, PQ_BEST, 8, 8},
      {6, 0, 1, CT_CMY, PQ_BEST, 0, 4},
      {6, 0, 1, CT_CMY, PQ_NORMAL, 8, 4},
      {6, 0, 2, CT_CMY, PQ_BEST, 8, 2},
      {5, 0, 1, CT_K, PQ_NORMAL, 0, 4},
      {5, 0, 1, CT_CMY, PQ_NORMAL, 0, 8},
      {5, 0, 2, CT_K, PQ_NORMAL, 0, 2},
  };
  HeaderRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " sub " << c.subFamily << " divisor " << c.divisor
                                    << " head " << c.head << " quality " << c.quality);
    ZYTA::PROPERTIES settings;
    settings.SetProperty("NumOfPasses", c.numOfPasses, "EPrintCommandGenerator");
    run.page.command.m_pSettings = &settings;
    run.page.command.m_b4PrinterFamily = c.family;
    run.page.command.m_b4PrinterSubFamily = c.subFamily;
    run.page.command.m_b2HorizontalDivisor = c.divisor;
    run.page.command.m_ePrintQuality = c.quality;
    Swath s(c.head);
    EXPECT_EQ(c.factor, run.Build(s.info, s.info)[56]);
    // The settings object dies at the end of each round, so the pointer is taken back before the
    // command could be left holding a dangling one.
    run.page.command.m_pSettings = nullptr;
  }
}

// Densities are percentages of the fire groups' dots, classed by the
// table; more dots than the plane can hold count as 100 %.
TEST(SwathHeader, DensitiesDotCountsAndSegmentCodes) {
  HeaderRun run;
  // The counts work in pairs, one pair for each plane: 960 + 960 = 1,920 of 9,600 dots is 20 %,
  // 4,800 + 0 is 50 %, and 19,200 + 1 is just over 200 %.
  Swath color(CT_CMY);
  // Planes of 60 fire groups, 9,600 dots each: 20 %, 50 %, 200 %.
  const uint32_t dots[6] = {960, 960, 4800, 0, 19200, 1};
  for (int i = 0; i < 6; ++i) color.info.m_ab4DotCount[i] = dots[i];
  // The middle plane has no segment, so the list at byte 74 begins with a count of 2, then codes 1
  // and 3, and the rest is filled with FF.
  const uint8_t someSegments[3] = {1, 0, 1};
  Bytes h = run.Build(color.info, color.info, someSegments);
  // Read as four-bit classes: 8 for the 20 % plane is the high half of byte 39, B for 50 % the low
  // half of byte 38, and F for the capped plane its high half.
  EXPECT_EQ(0xFB, h[38]);
  EXPECT_EQ(0x80, h[39]);
  // Dot counts 0, 2, c then a, b, d (c, a, b, d = 4, 1, 3, 5).
  EXPECT_EQ(Hex(pcgtest::Bytes("00 00 03 C0 00 00 12 C0 00 00 4B 00")), Hex(Bytes(h.begin() + 44, h.begin() + 56)));
  EXPECT_EQ(Hex(pcgtest::Bytes("00 00 03 C0 00 00 00 00 00 00 00 01")), Hex(Bytes(h.begin() + 60, h.begin() + 72)));
  EXPECT_EQ(Hex(pcgtest::Bytes("02 01 03 FF FF FF FF FF FF FF FF FF FF FF FF FF")), Hex(Bytes(h.begin() + 74, h.end())));

  Swath black(CT_K);
  // A full plane here is 640 * 60 = 38,400 dots. Three times that is capped at 100 % and gets
  // class 15 in the low half of byte 39, the half that stayed 0 for the colour swath.
  black.info.m_ab4DotCount[0] = 640 * 60 * 3;  // 300 %
  h = run.Build(black.info, black.info);
  EXPECT_EQ(15, h[39]);
  EXPECT_EQ(0, h[38]);
  EXPECT_EQ(60u, BE16(h, 12));
  EXPECT_EQ(0u, BE16(h, 14));
  // The single-plane layout numbers its planes from 0.
  EXPECT_EQ(Hex(pcgtest::Bytes("02 00 01 FF")), Hex(Bytes(h.begin() + 74, h.begin() + 78)));
}

TEST(FormFeed, PaperMovesBeforeASwath) {
  struct Case {
    const char* what;
    uint32_t move;
    uint32_t jumpZone;
    uint32_t paperPending;
    uint32_t subFamily;   // 23: a pick-ahead family-4 printer
    uint32_t family;
    uint32_t sheetLoaded;
    int32_t duplexType;
    uint32_t backSide;
    uint32_t edgeToEdgeMode;  // with EdgeToEdge set; 0 without it
    std::vector<std::string> lines;
  };
  const std::string pre = kPrePosition;
  const std::string adv = kAdvance;
  // In the jump zone a move is split into steps of at most 80, so 200 becomes 80, 80 and 40;
  // elsewhere it goes out in one. A first swath adds the top start: 200 + 100 = 300. In
  // edge-to-edge mode 2 a move of 400 loses 336, giving 400 - 336 + 100 = 164, while a move of
  // exactly 336 is left whole and gives 436. Mode 1 trims nothing.
  const Case cases[] = {
      {"jump zone", 200, 1, 0, 0, 4, 0, 1, 0, 0, {adv + "80", adv + "80", adv + "40"}},
      {"jump zone, one step", 80, 1, 0, 0, 4, 0, 1, 0, 0, {adv + "80"}},
      {"outside the jump zone", 200, 0, 0, 0, 4, 0, 1, 0, 0, {adv + "200"}},
      {"no move", 0, 1, 0, 0, 4, 0, 1, 0, 0, {}},
      {"no move outside", 0, 0, 0, 0, 4, 0, 1, 0, 0, {}},
      // The page's first swath: top start 100 is added to the load.
      {"first swath, no pick-ahead", 200, 0, 1, 0, 4, 0, 1, 0, 0, {pre, std::string(kLoadMove) + "300"}},
      {"first swath, first sheet of a pick-ahead printer", 200, 0, 1, 23, 4, 0, 1, 0, 0,
       {pre, std::string(kLoadMove) + "300"}},
      {"first swath, later sheet", 200, 0, 1, 23, 4, 1, 1, 0, 0, {pre, std::string(kEjectPick) + "300"}},
      {"duplex back side of family 5", 200, 0, 1, 0, 5, 1, 3, 1, 0, {pre, std::string(kDuplexTurn) + "300"}},
      {"duplex front side of family 5", 200, 0, 1, 0, 5, 1, 3, 0, 0, {pre, std::string(kEjectPick) + "300"}},
      {"edge to edge, mode 2", 400, 0, 1, 0, 4, 0, 1, 0, 2, {pre, std::string(kLoadMove) + "164"}},
      {"edge to edge, mode 2, at the trim", 336, 0, 1, 0, 4, 0, 1, 0, 2, {pre, std::string(kLoadMove) + "436"}},
      {"edge to edge, mode 1", 400, 0, 1, 0, 4, 0, 1, 0, 1, {pre, std::string(kLoadMove) + "500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new page for each case, because FormFeed changes the pending and loaded flags that pick
    // the next command. The fields are set after the page start so that it cannot overwrite them.
    Page page;
    MarrowenPrinterCommand& m = page.command;
    m.m_fPaperPending = c.paperPending;
    m.m_b4PrinterSubFamily = c.subFamily;
    m.m_b4PrinterFamily = c.family;
    m.m_fSheetLoaded = c.sheetLoaded;
    m.m_eDuplexType = c.duplexType;
    m.m_fDuplexBackSide = c.backSide;
    m.m_fEdgeToEdge = c.edgeToEdgeMode ? 1 : 0;
    m.m_b4EdgeToEdgeMode = c.edgeToEdgeMode;
    m.m_b4TopStart = 100;
    Swath s(CT_CMY);
    s.info.m_b4VertMoveBeforePrint = c.move;
    s.info.m_fInJumpZone = c.jumpZone;
    m.FormFeed(&s.info);
    EXPECT_EQ(c.lines, page.Lines());
    // The pending flag ends at 0 in every case, so a second swath on the page would advance the
    // paper rather than load it again.
    EXPECT_EQ(0u, m.m_fPaperPending);
    // On the pick-ahead printer the first load must also record that a sheet is in, as this is
    // what turns the next page's "load paper and move" into "eject and pick".
    if (c.paperPending && c.subFamily == 23) {
      EXPECT_EQ(1u, m.m_fSheetLoaded);
    }
  }
}

// On glossy media the sway correction sees every move; with the page's
// thresholds (0) it hands each move back as it came.
TEST(FormFeed, SwayCorrectionKeepsMovesAtPageThresholds) {
  Page page;
  page.command.m_eMediaType = MT_GLOSSY;
  // Without this the first move would load the paper instead of advancing it.
  page.command.m_fPaperPending = 0;
  std::vector<std::string> expected;
  // All four moves go to the same page, so whatever the correction keeps from one move is there
  // for the next. The zero must come back as zero and send no command.
  for (uint32_t move : {120u, 0u, 44u, 300u}) {
    Swath s(CT_CMY);
    s.info.m_b4VertMoveBeforePrint = move;
    page.command.FormFeed(&s.info);
    EXPECT_EQ(move, s.info.m_b4VertMoveBeforePrint);
    if (move) expected.push_back(kAdvance + std::to_string(move));
  }
  EXPECT_EQ(expected, page.Lines());
}

TEST(Adjustments, BySubFamily) {
  // The order of the members is the order of the numbers in the tables and in `got` below. A value
  // put in the wrong place would still compile in many cases.
  struct Values {
    int16_t slot1Bidi;
    uint16_t slot2Bidi, headerOffset;
    uint32_t leftStart, kcmHeadOffset, slot1HeadOffset;
    int16_t paperInfo;
    uint16_t slot1DraftBidi, slot2DraftBidi;
    bool operator==(const Values& o) const {
      return slot1Bidi == o.slot1Bidi && slot2Bidi == o.slot2Bidi && headerOffset == o.headerOffset &&
             leftStart == o.leftStart && kcmHeadOffset == o.kcmHeadOffset && slot1HeadOffset == o.slot1HeadOffset &&
             paperInfo == o.paperInfo && slot1DraftBidi == o.slot1DraftBidi && slot2DraftBidi == o.slot2DraftBidi;
    }
  };
  struct Case {
    const char* what;
    uint32_t subFamily;
    int32_t media, characteristics, slot2Type, quality, descriptor;
    uint32_t edgeToEdge, height;
    Values values;
  };
#if defined(CVN_FAMILY_PB08)
  // The type in slot 2 decides between two values on sub-family 41: black gives a draft value of
  // 32 and no slot 2 bidi value, photo gives a bidi value of 12 and no draft value.
  const Case cases[] = {
      {"none", 5, MT_GLOSSY, 1, CT_K, PQ_NORMAL, 5, 1, 5000, {-4, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"descriptor 53 on any sub-family", 7, MT_PLAIN, 1, CT_K, PQ_NORMAL, 53, 0, 6600, {0, 0, 0, 0, 0, 16, 0, 0, 0}},
      {"41, black", 41, MT_PLAIN, 1, CT_K, PQ_NORMAL, 5, 0, 6600, {0, 0, 0, 0, 32, 0, 0, 24, 32}},
      {"41, photo", 41, MT_PLAIN, 1, CT_Kcm, PQ_NORMAL, 5, 0, 6600, {0, 12, 0, 0, 32, 0, 0, 24, 0}},
      {"44 has none", 44, MT_PLAIN, 1, CT_Kcm, PQ_NORMAL, 5, 0, 6600, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
#else
  // The first two rows fix the height limit for glossy edge to edge: 5,599 gives a header offset
  // of 31 and 5,600 gives 0. Sub-families 38 and 44 take here the values that 41 takes under the
  // pb08 rules, and descriptor 53 does not act on every sub-family: 43 and 44 get 16, 38 and 41
  // get nothing.
  const Case cases[] = {
      {"5, glossy, edge to edge, short", 5, MT_GLOSSY, 1, CT_K, PQ_NORMAL, 5, 1, 5599,
       {-4, 0, 31, 216, 0, 0, -92, 0, 0}},
      {"5, glossy, edge to edge, tall", 5, MT_GLOSSY, 1, CT_K, PQ_NORMAL, 5, 1, 5600,
       {-4, 0, 0, 216, 0, 0, -92, 0, 0}},
      {"5, glossy envelope", 5, MT_GLOSSY, 3, CT_K, PQ_NORMAL, 5, 0, 6600, {-4, 0, 0, 0, 0, 0, -20, 0, 0}},
      {"5, plain, edge to edge, photo", 5, MT_PLAIN, 1, CT_Kcm, PQ_NORMAL, 5, 1, 6600,
       {0, 0, 23, 96, 0, 12, -92, 0, 0}},
      {"6, glossy", 6, MT_GLOSSY, 1, CT_Kcm, PQ_BEST, 5, 0, 6600, {-4, 0, 0, 134, 0, 0, -48, 0, 0}},
      {"7, glossy", 7, MT_GLOSSY, 1, CT_K, PQ_NORMAL, 5, 0, 6600, {-4, 0, 0, 0, 8, 0, -19, 0, 0}},
      {"27, plain", 27, MT_PLAIN, 1, CT_K, PQ_NORMAL, 5, 0, 6600, {0, 0, 0, 0, 0, 0, -19, 0, 0}},
      {"9", 9, MT_PLAIN, 1, CT_K, PQ_NORMAL, 5, 0, 6600, {0, 0, 0, 0, 0, 0, -19, 0, 0}},
      {"11", 11, MT_PLAIN, 1, CT_K, PQ_NORMAL, 5, 0, 6600, {0, 0, 0, 0, 0, 0, -140, 0, 0}},
      {"38, black", 38, MT_PLAIN, 1, CT_K, PQ_NORMAL, 53, 0, 6600, {0, 0, 0, 0, 32, 0, 0, 24, 32}},
      {"44, photo, descriptor 53", 44, MT_PLAIN, 1, CT_Kcm, PQ_NORMAL, 53, 0, 6600, {0, 12, 0, 0, 32, 16, 0, 24, 0}},
      {"43, descriptor 53", 43, MT_PLAIN, 1, CT_K, PQ_NORMAL, 53, 0, 6600, {0, 0, 0, 0, 0, 16, 0, 0, 0}},
      {"41 has none", 41, MT_PLAIN, 1, CT_K, PQ_NORMAL, 53, 0, 6600, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No document or page is started, since the values follow from the fields set below.
    MarrowenPrinterCommand m;
    // Values of an earlier page do not stay.
    m.m_b4LeftStartAdjust = 999;
    m.m_b2Slot2BidiAdjust = 999;
    m.m_b4PrinterSubFamily = c.subFamily;
    m.m_eMediaType = c.media;
    m.m_ePaperCharacteristics = c.characteristics;
    m.m_eSlot2Type = c.slot2Type;
    m.m_ePrintQuality = c.quality;
    m.m_b4Descriptor = c.descriptor;
    m.m_fEdgeToEdge = c.edgeToEdge;
    m.m_b4PrintableHeight = c.height;
    m.SetAdjustmentValues();
    const Values got = {m.m_sb2Slot1BidiAdjust,    m.m_b2Slot2BidiAdjust,      m.m_b2HeaderOffsetAdjust,
                        m.m_b4LeftStartAdjust,     m.m_b4KcmHeadOffsetAdjust,  m.m_b4Slot1HeadOffsetAdjust,
                        m.m_sb2PaperInfoAdjust,    m.m_b2Slot1DraftBidiAdjust, m.m_b2Slot2DraftBidiAdjust};
    // The values are written out by hand because a failed EXPECT_TRUE would otherwise say no more
    // than "false".
    EXPECT_TRUE(got == c.values) << got.slot1Bidi << " " << got.slot2Bidi << " " << got.headerOffset << " "
                                 << got.leftStart << " " << got.kcmHeadOffset << " " << got.slot1HeadOffset << " "
                                 << got.paperInfo << " " << got.slot1DraftBidi << " " << got.slot2DraftBidi;
  }
}

// Item n of a raster start of page.
uint32_t Item(const Bytes& start, int index) { return BE16(start, 10 + 5 * size_t(index) + 3); }

TEST(RasterStartPage, Items) {
  struct Case {
    const char* what;
    int32_t fileType;
    uint32_t slot2InputRes;
    uint32_t subFamily;
    int32_t descriptor;
    int32_t quality, media;
    // Items 1, 4, 9, 11, 19, 20, 21, 22.
    std::vector<uint32_t> items;
  };
  // The sub-family and the descriptor that goes with it differ between the builds, so the last two
  // rows test the same rule under both.
  const uint32_t exceptionSub = kPb08 ? 38 : 41;
  const int32_t keepsDivisor = kPb08 ? 119 : 122;
  // Quick print on glossy doubles the sizes, so 2,550 becomes 5,100 and the top margin of 10
  // becomes 20. In the last row items 19 and 20 stay at 10 and 6,600 while the others are still
  // doubled.
  const Case cases[] = {
      {"file type 12, equal resolutions", 12, 600, 0, 5, PQ_NORMAL, MT_PLAIN,
       {12, 0, 2550, 3300, 10, 6600, 4800, 6600}},
      {"file type 12, unequal resolutions", 12, 300, 0, 5, PQ_NORMAL, MT_PLAIN,
       {47, 0, 2550, 3300, 10, 6600, 4800, 6600}},
      {"file type out of range", 30, 600, 0, 5, PQ_NORMAL, MT_PLAIN, {17, 0, 2550, 3300, 10, 6600, 4800, 6600}},
      // Quick print on glossy: divisor 2 and q 2.
      {"quick glossy", 25, 600, 0, 5, PQ_QUICK_PRINT, MT_GLOSSY, {25, kPb08 ? 2u : 4u, 5100, 6600, 20, 13200, 9600, 13200}},
      {"quick glossy, the sub-family's own descriptor", 25, 600, exceptionSub, keepsDivisor, PQ_QUICK_PRINT, MT_GLOSSY,
       {25, kPb08 ? 2u : 4u, 5100, 6600, 20, 13200, 9600, 13200}},
      {"quick glossy, the sub-family's other descriptors", 25, 600, exceptionSub, 5, PQ_QUICK_PRINT, MT_GLOSSY,
       {25, kPb08 ? 2u : 4u, 5100, 6600, 10, 6600, 9600, 13200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageInfo p = RasterPage();
    p.FileType = c.fileType;
    p.Slot2HorizontalInputRes = c.slot2InputRes;
    p.PrinterSubFamily = c.subFamily;
    p.CMYKBinaryDescriptor = c.descriptor;
    p.PrintQuality = c.quality;
    p.MediaType = c.media;
#if !defined(CVN_FAMILY_PB08)
    p.RawMediaType = 7;
#endif
    p.TopMargin = 10;
    Page page(p);
    // The page start's own commands were cleared: send the item list again.
    page.command.RasterStartPageCmd(p);
    const Bytes start = page.sink.Last();
    // 160 bytes are the 10-byte head and 30 items of 5 bytes, so the highest index read below, 21,
    // is well inside.
    ASSERT_EQ(160u, start.size());
    const std::vector<uint32_t> got = {Item(start, 0),  Item(start, 3),  Item(start, 8),  Item(start, 10),
                                       Item(start, 18), Item(start, 19), Item(start, 20), Item(start, 21)};
    EXPECT_EQ(c.items, got);
  }
}

// A line of `bytes` bytes with a dot or two in every plane of 600 bytes.
Bytes Line(uint32_t y, size_t bytes = 2400) {
  Bytes line(bytes, 0);
  for (size_t plane = 0; plane < bytes / 600; ++plane) line[plane * 600 + y % 600] = 0x81;
  return line;
}

// 4,800 dots are the 600 bytes of one plane. The length is passed apart from the width, so a test
// can send a line that does not fit. The cast is needed because the parameter is not const.
uint32_t Send(MarrowenPrinterCommand& m, uint32_t y, const Bytes& line) {
  return m.SendRasterToPrinter(0, y, 0, 4800, 4800, static_cast<uint32_t>(line.size()),
                               const_cast<unsigned char*>(line.data()));
}

TEST(RasterLines, BlocksOfBufferedLines) {
  struct Case {
    const char* what;
    std::vector<uint32_t> lines;
    uint32_t buffered, blockStart;
    std::vector<uint32_t> dotCounts;  // of the open block
    size_t blocksSent;                // of 16 lines from line 0, four planes each
  };
  const Case cases[] = {
      {"lines 10, 11, 14: two blank lines between", {10, 11, 14}, 5, 10, {8, 8, 0, 0, 8}, 0},
      {"0-15 then 40: no blank lines", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 40}, 1, 40, {8}, 1},
      {"20 after 14 lines: two blank lines end the block",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20},
       1,
       20,
       {8},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page(RasterPage());
    ASSERT_EQ(1u, page.started);
    for (uint32_t y : c.lines) ASSERT_EQ(1u, Send(page.command, y, Line(y)));
    EXPECT_EQ(c.buffered, page.command.m_b4BufferedRasters);
    EXPECT_EQ(c.blockStart, page.command.m_b4BlockYStart);
    // Blank lines that were filled in have a count of 0 of their own, so the counts stay in step
    // with the rows.
    std::vector<uint32_t> counts(page.command.m_pb4DotCounts, page.command.m_pb4DotCounts + c.buffered);
    EXPECT_EQ(c.dotCounts, counts);
    const std::vector<Bytes> blocks = page.Named(kPlaneBlock);
    ASSERT_EQ(4 * c.blocksSent, blocks.size());
    for (const Bytes& b : blocks) {
      EXPECT_EQ(0u, BE32(b, 8));
      EXPECT_EQ(16u, BE16(b, 14));
      EXPECT_EQ(4800u, BE16(b, 16));
    }
  }
}

TEST(RasterLines, PlaneCodesAndBlankPlanes) {
  struct Case {
    uint16_t slot1Planes, slot2Planes;
    std::vector<int> codes;
  };
  // With one plane in all, the code is 3 whichever slot it is in. With three planes in slot 2 the
  // codes go on at 4, and 3 is left out.
  const Case cases[] = {{3, 1, {0, 1, 2, 3}}, {3, 3, {0, 1, 2, 4, 5, 6}}, {1, 0, {3}}, {0, 1, {3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot1Planes << "+" << c.slot2Planes);
    PageInfo p = RasterPage();
    p.Slot1NumberOfPlanes = c.slot1Planes;
    p.Slot2NumberOfPlanes = c.slot2Planes;
    Page page(p);
    const size_t planes = c.codes.size();
    // Dots in the first plane only.
    Bytes line(600 * planes, 0);
    line[7] = 0x18;
    ASSERT_EQ(1u, Send(page.command, 3, line));
    // Ending the page sends the open block, although it holds a single line. The first argument is
    // 0 here; 1 would drop it.
    page.command.RasterEndPageCmd(0, 0);
    const std::vector<Bytes> blocks = page.Named(kPlaneBlock);
    ASSERT_EQ(planes, blocks.size());
    std::vector<int> codes;
    for (const Bytes& b : blocks) codes.push_back(b[23]);
    EXPECT_EQ(c.codes, codes);
    // The first plane: byte 7 of one row, extent 56-64; its dot counts
    // follow the header.
    EXPECT_EQ(56u, BE16(blocks[0], 18));
    // The two dots lie in the middle of byte 7, but the extent is widened to the whole byte: 7 * 8
    // = 56 to 64.
    EXPECT_EQ(64u, BE16(blocks[0], 20));
    const std::vector<Bytes> all = page.Commands();
    // The dot counts have no name of their own, so they are found by their place: directly after
    // the first block's header.
    size_t first = 0;
    while (first < all.size() && all[first] != blocks[0]) ++first;
    ASSERT_LT(first + 1, all.size());
    EXPECT_EQ("00 00 00 02", Hex(all[first + 1]));
    // A blank plane still gets its block, so the planes stay complete, but it is a bare 24-byte
    // header whose length is 24 and whose extent, both halves read at once, is 0.
    for (size_t i = 1; i < planes; ++i) {
      ASSERT_EQ(24u, blocks[i].size());
      EXPECT_EQ(24u, BE32(blocks[i], 4));
      EXPECT_EQ(0u, BE32(blocks[i], 18));
    }
  }
}

// One line at a time, delta-coded against the line before: a line like
// the one before is the header alone, coded (byte 22 = 3).
TEST(RasterLines, UnbufferedLinesAndTheirDotCounts) {
  Page page(RasterPage(), 0);
  ASSERT_EQ(1u, page.started);
  const Bytes blank(2400, 0);
  const Bytes dots = Line(5);
  // The blank line comes first to show that the line before a page's first one counts as blank: it
  // is already "like the one before" and sends no code.
  for (const Bytes* line : {&blank, &dots, &dots}) ASSERT_EQ(1u, Send(page.command, 5, *line));
  const std::vector<Bytes> all = page.Commands();
  // Header, dot counts and their value; header, code, dot counts, value;
  // header, dot counts, value.
  ASSERT_EQ(10u, all.size());
  // Commands 0 and 7 are the headers of the blank line and of the repeated one. Their length of 23
  // counts nothing beyond the header.
  for (size_t at : {0u, 7u}) {
    EXPECT_EQ(23u, all[at].size());
    EXPECT_EQ(23u, BE32(all[at], 4));
    EXPECT_EQ(3, all[at][22]);
    EXPECT_EQ(1u, BE16(all[at], 14));
  }
  EXPECT_EQ(3, all[3][22]);
  // With a code, the length takes in the header and the code that follows in a call of its own.
  EXPECT_EQ(23u + all[4].size(), BE32(all[3], 4));
  // The dot-count command is 10 bytes and its length of 14 includes the 4-byte value sent after
  // it. The value goes out for a blank line too.
  for (size_t at : {1u, 5u, 8u}) {
    ASSERT_EQ(10u, all[at].size());
    EXPECT_EQ(14u, BE32(all[at], 4));
    EXPECT_EQ(1u, BE16(all[at], 8));
  }
  EXPECT_EQ("00 00 00 00", Hex(all[2]));
  EXPECT_EQ("00 00 00 08", Hex(all[6]));
}

// Lines longer than the page's rows, or than their block's first line,
// are refused and leave the buffers as they were.
TEST(RasterLines, LinesLongerThanTheirRowsAreRefused) {
  Page page(RasterPage());
  // One byte more than the four planes of 600 is enough to be refused.
  EXPECT_EQ(0u, Send(page.command, 0, Line(0, 2401)));
  EXPECT_EQ(0u, page.command.m_b4BufferedRasters);
  // A short first line is accepted and sets the row length of its block, so the 2,400-byte line
  // after it is refused even though the page could hold it.
  ASSERT_EQ(1u, Send(page.command, 0, Line(0, 1200)));
  EXPECT_EQ(0u, Send(page.command, 1, Line(1, 2400)));
  EXPECT_EQ(1u, page.command.m_b4BufferedRasters);
  // The next line is still 1, so the refused line can be sent again at a length that fits without
  // leaving a gap.
  EXPECT_EQ(1u, page.command.m_b4NextRasterLine);
  // A null pointer with a length of 10 is refused as well.
  EXPECT_EQ(0u, page.command.SendRasterToPrinter(0, 1, 0, 0, 4800, 10, nullptr));

  Page unbuffered(RasterPage(), 0);
  EXPECT_EQ(0u, Send(unbuffered.command, 0, Line(0, 2401)));
  EXPECT_TRUE(unbuffered.Commands().empty());
}

// An abandoned page's lines are dropped: the next page sends only its own.
TEST(RasterLines, AbandonedPageLeavesNoLinesBehind) {
  Page page(RasterPage());
  for (uint32_t y = 0; y < 3; ++y) ASSERT_EQ(1u, Send(page.command, y, Line(y)));
  // The first argument of 1 abandons the page: the three buffered lines are dropped instead of
  // being sent as a last block.
  page.command.RasterEndPageCmd(1, 0);
  EXPECT_EQ(0u, page.command.m_b4BufferedRasters);
  EXPECT_TRUE(page.Named(kPlaneBlock).empty());
  PageInfo next = RasterPage();
  ASSERT_EQ(1u, page.command.StartPage(&next));
  ASSERT_EQ(1u, Send(page.command, 5, Line(5)));
  page.command.RasterEndPageCmd(0, 0);
  // The capture is not cleared between the pages, so four blocks in all means that the first page
  // sent none. Lines left behind would also show in the start line, which must be 5, and in the
  // row count, which must be 1.
  const std::vector<Bytes> blocks = page.Named(kPlaneBlock);
  ASSERT_EQ(4u, blocks.size());
  EXPECT_EQ(5u, BE32(blocks[0], 8));
  EXPECT_EQ(1u, BE16(blocks[0], 14));
}

}  // namespace
