// The job, paper, page, paper-move and end-of-job commands of the Marrowen
// language, byte for byte, and the rules they are computed by. Built once
// per build: with CVN_FAMILY_PB08 the pb08 sub-family numbers apply.
#include <gtest/gtest.h>
#include <pcg/marrowenprintercommand.h>

#include <vector>

#include "pcgtest.h"

namespace {

using pcgtest::Bytes;
using pcgtest::Hex;
using pcgtest::OrdinaryPage;
using pcgtest::PageInfo;

using pcgtest::kPb08;

// Test fixture for one document on a capturing sink. The sink is declared before the command
// object, so it is built first and destroyed last, and the address given to StartDocument stays
// valid for the command's whole life. StartDocument itself must send nothing: the tests take index
// 0 to be the first command of StartPage, which is followed by the paper command at 1 and the page
// command at 2.
struct Started {
  Started() { command.StartDocument(&sink.send); }
  std::vector<unsigned char> Command(size_t index) const {
    auto all = sink.capture.Commands();
    // A missing command comes back as an empty vector, so a test that checks the size or compares
    // the bytes reports a failure instead of indexing past the end of the capture.
    return index < all.size() ? all[index] : std::vector<unsigned char>();
  }
  pcgtest::Sink sink;
  MarrowenPrinterCommand command;
};

// The golden page: margins, alignments, skew and nozzle offsets of
// different values so that every field shows where it lands.
PageInfo GoldenPage() {
  // Slot 1 and slot 2 get different values because the job command does not keep them in slot
  // order: bytes 30-31 carry slot 2's non-draft value 36 (24 00) before slot 1's 44 (2C 00), and
  // bytes 36-39 carry the draft values 38 and then 42. Equal values would hide a swap.
  PageInfo p = OrdinaryPage();
  p.LeftMargin = 30;
  p.TopMargin = 20;
  p.NonDraftHorizontalAlignment = 120;
  p.NonDraftVerticalAlignment = 5;
  p.Slot1NonDraftBidi[0] = 44;
  p.Slot2NonDraftBidi[0] = 36;
  p.Slot1DraftBidiAlignment = 42;
  p.Slot2DraftBidiAlignment = 38;
  p.Slot2VerticalRes = 300;
  p.Slot2SkewValue = 7;
  p.PaperTrayLocation = PT_TRAY2;
  p.DuplexDryTimeDelay = 1;
  p.RearDistAfterInd = 100;
  p.RearDistRev = 200;
  // The eight offsets are split in the job command: entries 0, 2, 4 and 6 (1, 3, 5, 7) fill bytes
  // 54-61, and entries 1, 3, 5 and 7 (2, 4, 6, -1) close it in bytes 78-85. The -1 shows that the
  // sign survives as FF FF.
  const int16_t offsets[8] = {1, 2, 3, 4, 5, 6, 7, -1};
  for (int i = 0; i < 8; ++i) p.NozzleOffsetAdjust[i] = offsets[i];
  return p;
}

// Worked by hand: family 4 default head-to-head offset 5368 + left start
// 30 x 8 + alignment 120 - 112 = 5616; right to left with bidi 44 over half
// of 80 moves it by 4.
TEST(JobInformation, GoldenBytes) {
  // All 16-bit fields checked here are little-endian: the width 4800 appears as C0 12 and the two
  // head-to-head offsets 5616 and 5620 as F0 15 and F4 15. The left start 30 x 8 = 240 is
  // repeated, as F0 00, in bytes 20-21, 68-69 and 70-71.
  Started s;
  PageInfo page = GoldenPage();
  ASSERT_EQ(1u, s.command.StartPage(&page));
  EXPECT_EQ(Hex(Bytes("1B 2A 81 00 56 4E 53 00"
                      "0C 00 58 02 04 00 C0 12 C8 19 01 00 F0 00 50 00"
                      "00 00 78 00 05 00 24 00 2C 00 07 00 26 00 2A 00"
                      "58 02 00 00 F0 15 F4 15 61 00 37 00 00 00"
                      "01 00 03 00 05 00 07 00 58 02 C0 12 00 00"
                      "F0 00 F0 00 00 00 00 00 00 00 02 00 04 00 06 00 FF FF")),
            Hex(s.Command(0)));
}

// Sub-family 0 has letters of its own, while 1 and 23 share a pair. The glossy rows go through
// both reductions: 44 - 4 - 1 = 39, which is 27 00. For a value of 4 the first step leaves 0 and
// the second must be skipped, since 0 - 1 would wrap to FF FF in an unsigned 16-bit field.
TEST(JobInformation, SubFamilyLettersAndGlossySlot1Bidi) {
  struct Case {
    uint32_t subFamily;
    int32_t media;
    uint16_t slot1Bidi;
    const char* letters;  // bytes 5-6
    const char* bidi;     // bytes 32-33
  };
  const Case cases[] = {
      {0, MT_PLAIN, 44, "4E 53", "2C 00"},
      {23, MT_PLAIN, 44, "4B 54", "2C 00"},
      // Glossy: less 4 by the adjustment, less 1 in the command.
      {23, MT_GLOSSY, 44, "4B 54", "27 00"},
      // A value the adjustment brings to 0 stays 0.
      {1, MT_GLOSSY, 4, "4B 54", "00 00"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh document, because the capture collects commands in order and index 0
    // would otherwise still be the job command of the first case.
    Started s;
    PageInfo page = GoldenPage();
    page.PrinterSubFamily = c.subFamily;
    page.MediaType = c.media;
    page.Slot1NonDraftBidi[0] = c.slot1Bidi;
    s.command.StartPage(&page);
    const auto job = s.Command(0);
    // The size check guards the fixed offsets read below. As a fatal assertion it leaves the whole
    // test, so the cases after a failing one are not run.
    ASSERT_EQ(86u, job.size());
    EXPECT_EQ(Hex(Bytes(c.letters)), Hex({job[5], job[6]})) << c.subFamily;
    EXPECT_EQ(Hex(Bytes(c.bidi)), Hex({job[32], job[33]})) << c.subFamily << " media " << c.media;
  }
}

// The width is scaled from the input resolution to 600 dpi: 4800 stays 4800 at 600 and becomes
// 9600 at 300. With no input resolution the product is 600 x 4800 = 2,880,000, of which the field
// keeps the low 16 bits, 61,952. File type 10 is the one row whose vertical resolution is 300
// instead of 600.
TEST(JobInformation, VerticalResolutionWidthAndBitsPerPixel) {
  struct Case {
    int32_t fileType;
    uint16_t inputDpi;
    uint32_t vertical;  // bytes 40-41
    uint32_t width;     // bytes 14-15 and 64-65
    uint32_t bits;      // bytes 18-19
  };
  const Case cases[] = {
      {10, 600, 300, 4800, 1},
      {12, 300, 600, 9600, 1},
      {13, 600, 600, 4800, 2},
      // No input resolution: counted as 1, never a division by 0.
      {24, 0, 600, static_cast<uint16_t>(600 * 4800), 2},
  };
  for (const Case& c : cases) {
    Started s;
    PageInfo page = GoldenPage();
    page.FileType = c.fileType;
    page.HorizontalInputResolution = c.inputDpi;
    s.command.StartPage(&page);
    const auto job = s.Command(0);
    ASSERT_EQ(86u, job.size());
    EXPECT_EQ(c.vertical, pcgstub::LittleEndian16(&job[40])) << c.fileType;
    EXPECT_EQ(c.width, pcgstub::LittleEndian16(&job[14])) << c.fileType;
    // The same width is stored twice in the job command, so both copies must follow a change of
    // input resolution.
    EXPECT_EQ(c.width, pcgstub::LittleEndian16(&job[64])) << c.fileType;
    EXPECT_EQ(c.bits, pcgstub::LittleEndian16(&job[18])) << c.fileType;
  }
}

TEST(BitsPerPixel, TwoForTheTwoBitFileTypes) {
  // The range starts at -1 and runs past the highest two-bit type, so that values outside the
  // listed types are shown to fall back to one bit.
  for (int32_t type = -1; type <= 30; ++type) {
    const bool two = type == 13 || type == 14 || type == 18 || type == 19 || type == 24;
    EXPECT_EQ(two ? 2 : 1, MarrowenPrinterCommand::GetNumberOfBitsPerPixel(type)) << type;
  }
}

// Worked by hand: sub-family 0, plain paper: distances 2400, 2050 and top
// form 1285; second tray '2'; dry time 1 marked FF FE; quality code 1.
TEST(PaperInformation, GoldenBytes) {
  // Unlike the job command, this one is big-endian: 2400 is 09 60, 2050 is 08 02 and 1285 is 05
  // 05. The rear distances 100 and 200 from the page follow the two front ones in bytes 14-17, and
  // the width 5100 (13 EC) stands in bytes 20-21.
  Started s;
  PageInfo page = GoldenPage();
  ASSERT_EQ(1u, s.command.StartPage(&page));
  EXPECT_EQ(Hex(Bytes("1B 2A 07 01 17 00 00 00 32 01 09 60 08 02 00 64 00 C8 05 05 13 EC 00 00 00 FF FE 01")),
            Hex(s.Command(1)));
  EXPECT_EQ(Hex(Bytes("1B 2A 05 06 02 00 03")), Hex(s.Command(2)));
}

// Each row changes the golden page in one or two fields and looks at a single byte of the 28-byte
// paper command. The lambdas capture nothing, so they convert to the plain function pointers the
// table holds.
TEST(PaperInformation, FieldCodes) {
  struct Case {
    const char* what;
    void (*set)(PageInfo&);
    size_t byte;
    unsigned expected;
  };
  // Codes do not simply follow their inputs. Resolutions fall into steps: 300 and 450 give 0, the
  // golden page gives 1, 1200 gives 2, and both 2400 and 4800 give 3. The two width rows share the
  // value 10200 (27 D8): one checks its high byte in byte 20, the other its low byte in byte 21.
  const Case cases[] = {
      {"banner", [](PageInfo& p) { p.PaperCharacteristics = PC_BANNER; }, 6, 1},
      {"edge to edge", [](PageInfo& p) { p.EdgeToEdge = 1; }, 6, 2},
      {"duplex 2", [](PageInfo& p) { p.DuplexType = 2; }, 6, 4},
      {"tray 4", [](PageInfo& p) { p.PaperTrayLocation = 4; }, 8, '3'},
      {"tray 1", [](PageInfo& p) { p.PaperTrayLocation = PT_TRAY1; }, 8, '0'},
      {"300 dpi", [](PageInfo& p) { p.Slot1HorizontalRes = 300; }, 9, 0},
      {"450 dpi", [](PageInfo& p) { p.Slot1HorizontalRes = 450; }, 9, 0},
      {"1200 dpi", [](PageInfo& p) { p.Slot1HorizontalRes = 1200; }, 9, 2},
      {"2400 dpi", [](PageInfo& p) { p.Slot1HorizontalRes = 2400; }, 9, 3},
      {"4800 dpi", [](PageInfo& p) { p.Slot1HorizontalRes = 4800; }, 9, 3},
      {"dry time 3", [](PageInfo& p) { p.DuplexDryTimeDelay = 3; }, 26, 0xFF},
      {"dry time 2", [](PageInfo& p) { p.DuplexDryTimeDelay = 2; }, 25, 0},
      {"quick print", [](PageInfo& p) { p.PrintQuality = PQ_QUICK_PRINT; }, 27, 0},
      {"better", [](PageInfo& p) { p.PrintQuality = PQ_BETTER; }, 27, 2},
      {"best", [](PageInfo& p) { p.PrintQuality = PQ_BEST; }, 27, 2},
      {"quality 0", [](PageInfo& p) { p.PrintQuality = 0; }, 27, 1},
      {"descriptor 113 at best", [](PageInfo& p) { p.PrintQuality = PQ_BEST; p.CMYKBinaryDescriptor = 113; }, 27, 1},
      // Width: 5100 x divisor 2 at quick print on plain paper, x 2 again on
      // glossy quick print (divisor 1).
      {"width quick plain", [](PageInfo& p) { p.PrintQuality = PQ_QUICK_PRINT; }, 20, (10200 >> 8)},
      {"width quick glossy", [](PageInfo& p) { p.PrintQuality = PQ_QUICK_PRINT; p.MediaType = MT_GLOSSY; }, 21,
       10200 & 0xFF},
  };
  for (const Case& c : cases) {
    Started s;
    PageInfo page = GoldenPage();
    c.set(page);
    s.command.StartPage(&page);
    const auto paper = s.Command(1);
    ASSERT_EQ(28u, paper.size()) << c.what;
    EXPECT_EQ(c.expected, paper[c.byte]) << c.what;
  }
}

TEST(PaperInformation, CharacteristicsAndMediaCodes) {
  // The two builds number these sub-families three apart, so the table is written relative to this
  // value and the same rows serve both.
  const uint32_t own = kPb08 ? 39 : 42;      // first sub-family with its own characteristics codes
  const uint32_t ironOn = kPb08 ? 41 : 44;   // a sub-family with iron-on code 3
  struct Case {
    uint32_t subFamily;
    int32_t characteristics, media;
    unsigned code, mediaCode;
  };
  // Where a sub-family has its own codes, 6 gives 4 and 20 gives 18, two less than the input, but
  // 5 gives 2 and 21 drops to 0. A greeting card gives 2 from the media alone, in sub-family 22
  // but not in 21, and an envelope takes precedence over it with 1.
  const Case cases[] = {
      {0, PC_ENVELOPE, MT_PLAIN, 1, 0},      {0, 4, MT_COATED, 3, 1},          {0, 5, MT_GLOSSY, 0, 2},
      {22, 1, MT_GREETING_CARD, 2, 0},       {21, 1, MT_GREETING_CARD, 0, 0},  {0, 1, MT_TRANSPARENCY, 0, 3},
      {0, 1, 7, 0, 2},                       {0, 1, 8, 0, 2},                  {0, 1, 9, 0, 2},
      {0, 1, 10, 0, 0},                      {0, 1, MT_IRON_ON_TRANSFER, 0, 0}, {ironOn, 1, MT_IRON_ON_TRANSFER, 0, 3},
      {own, PC_ENVELOPE, MT_PLAIN, 1, 0},    {own, 4, MT_PLAIN, 3, 0},         {own, 5, MT_PLAIN, 2, 0},
      {own + 3, 6, MT_PLAIN, 4, 0},          {own, 20, MT_PLAIN, 18, 0},       {own, 21, MT_PLAIN, 0, 0},
      {own, 1, MT_GREETING_CARD, 2, 0},      {own, PC_ENVELOPE, MT_GREETING_CARD, 1, 0},
      {own + 4, 5, MT_PLAIN, 0, 0},
  };
  for (const Case& c : cases) {
    // The members are set directly, without StartPage, so the two code functions are tested on
    // exactly these inputs and no page adjustment can alter them first.
    MarrowenPrinterCommand m;
    m.m_b4PrinterSubFamily = c.subFamily;
    m.m_ePaperCharacteristics = c.characteristics;
    m.m_eMediaType = c.media;
    EXPECT_EQ(c.code, m.PaperCharacteristicsCode()) << c.subFamily << " " << c.characteristics << " " << c.media;
    EXPECT_EQ(c.mediaCode, m.PaperMediaCode()) << c.subFamily << " " << c.media;
  }
}

// The defaults depend on family, sub-family, paper characteristics and media together. In
// sub-family 18 media 0 gives B = 2050 and media 2 gives 1550, with A and T unchanged. For
// sub-family 6 on plain characteristics, family 5 turns 2600 and 2050 into 1600 and 1500 but
// leaves T at 1275.
TEST(PaperInformation, DistanceDefaults) {
  enum Build { kBoth, kPc08Only, kPb08Only };
  struct Case {
    Build build;
    uint32_t family, subFamily;
    int32_t characteristics, media;
    uint16_t a, b, t;
  };
  const Case cases[] = {
      // Sub-family 6 keeps its column; family 5 changes A and B of any case.
      {kBoth, 4, 6, PC_ENVELOPE, 1, 4000, 1550, 1300},
      {kBoth, 4, 6, 4, 1, 3100, 1550, 1275},
      {kBoth, 4, 6, 1, 1, 2600, 2050, 1275},
      {kBoth, 4, 6, 1, 3, 3100, 1550, 1275},
      {kBoth, 5, 6, 1, 1, 1600, 1500, 1275},
      {kBoth, 4, 8, PC_ENVELOPE, 1, 1400, 1350, 1402},
      {kBoth, 4, 11, 1, 3, 1400, 1350, 1402},
      {kBoth, 4, 0, PC_ENVELOPE, 1, 5000, 1550, 1305},
      {kBoth, 4, 0, 4, 1, 3100, 1550, 1285},
      {kBoth, 4, 0, 1, 1, 2400, 2050, 1285},
      {kBoth, 4, 0, 1, 7, 2400, 2050, 1285},
      {kBoth, 4, 0, 1, 2, 3100, 1550, 1285},
      {kBoth, 4, 12, 1, 1, 2600, 2050, 1285},
      {kBoth, 4, 12, 1, 2, 3100, 1550, 1285},
      {kBoth, 4, 13, PC_ENVELOPE, 1, 4000, 1550, 1350},
      {kBoth, 4, 25, 4, 1, 2200, 1550, 1300},
      {kBoth, 4, 26, 1, 1, 2050, 2050, 1300},
      {kBoth, 4, 27, 1, 2, 2050, 1550, 1300},
      {kBoth, 4, 27, 1, 3, 2200, 1550, 1300},
      {kBoth, 4, 23, 1, 1, 3800, 1000, 1285},
      {kBoth, 4, 16, 1, 1, 2600, 2050, 1285},
      {kBoth, 4, 22, 2, 1, 3100, 2050, 1285},
      {kBoth, 4, 18, 1, 0, 3100, 2050, 1285},
      {kBoth, 4, 18, 1, 2, 3100, 1550, 1285},
      {kBoth, 5, 0, 1, 1, 1600, 1500, 1285},
      {kBoth, 5, 13, PC_ENVELOPE, 1, 1600, 1500, 1350},
      // The sets that differ between the builds.
      {kPc08Only, 4, 35, 1, 1, 3800, 1000, 1285},
      {kPc08Only, 4, 38, 1, 1, 2600, 1000, 1285},
      {kPc08Only, 4, 38, 5, 1, 3100, 1000, 1285},
      {kPc08Only, 4, 44, 1, 3, 2650, 1000, 1255},
      {kPc08Only, 4, 44, 1, 4, 3100, 1000, 1285},
      {kPc08Only, 4, 42, PC_ENVELOPE, 1, 5000, 1000, 1305},
      {kPc08Only, 4, 37, PC_ENVELOPE, 1, 4000, 1000, 1305},
      {kPc08Only, 4, 37, 1, 1, 2200, 1000, 1285},
      {kPc08Only, 4, 33, 1, 1, 2400, 2050, 1285},
      {kPb08Only, 4, 33, 1, 1, 3800, 1000, 1285},
      {kPb08Only, 4, 37, 1, 1, 3800, 1000, 1285},
      {kPb08Only, 4, 35, 6, 1, 3100, 1000, 1285},
      {kPb08Only, 4, 41, 1, 2, 2650, 1000, 1255},
      {kPb08Only, 4, 34, 4, 1, 2200, 1000, 1285},
      {kPb08Only, 4, 44, 1, 1, 2400, 2050, 1285},
  };
  for (const Case& c : cases) {
    // Rows tagged for the other build are skipped, because one sub-family number can mean
    // different distances: 33 gives 2400 and 2050 in pc08 but 3800 and 1000 in pb08.
    if ((c.build == kPc08Only && kPb08) || (c.build == kPb08Only && !kPb08)) continue;
    MarrowenPrinterCommand m;
    m.m_b4PrinterFamily = c.family;
    m.m_b4PrinterSubFamily = c.subFamily;
    m.m_ePaperCharacteristics = c.characteristics;
    m.m_eMediaType = c.media;
    const auto d = m.DefaultPaperDistances();
    EXPECT_EQ(c.a, d.frontAfterIndicator) << c.family << "/" << c.subFamily << " pc " << c.characteristics << " mt "
                                          << c.media;
    EXPECT_EQ(c.b, d.frontReverse) << c.family << "/" << c.subFamily << " pc " << c.characteristics;
    EXPECT_EQ(c.t, d.topForm) << c.family << "/" << c.subFamily << " pc " << c.characteristics;
  }
}

// Each distance falls back to its default separately: the page supplies 1234 for the first, and
// the second still comes from the defaults. Family 5 makes that visible, as its 1500 differs from
// the golden page's 2050.
TEST(PaperInformation, PageValuesReplaceTheDefaults) {
  Started s;
  PageInfo page = GoldenPage();
  page.PrinterFamily = 5;
  page.FrontDistAfterInd = 1234;
  s.command.StartPage(&page);
  const auto paper = s.Command(1);
  ASSERT_EQ(28u, paper.size());
  EXPECT_EQ(1234u, pcgstub::BigEndian16(&paper[10]));
  EXPECT_EQ(1500u, pcgstub::BigEndian16(&paper[12]));  // family 5 default
}

TEST(PaperInformation, TopFormIsClampedAtZeroAfterEachAdjustment) {
  struct Case {
    uint16_t topForm;
    int16_t paperAdjust;
    uint16_t pageAdjust;  // low 16 bits of the page's signed value
    uint16_t expected;
  };
  // A top form of 0 selects the default, so 1285 - 140 = 1145. The row ending in 50 separates the
  // two clamps: 100 - 140 is raised to 0 before 50 is added, whereas one clamp at the end would
  // give 10. In the last row 1000 + 20 + 32767 = 33787 exceeds the signed 16-bit range, so the sum
  // must be formed in a wider type or it would look negative and be clamped.
  const Case cases[] = {
      {0, 0, 0, 1285},          // the default T
      {0, -140, 0, 1145},       {100, -140, 0, 0},
      {100, -140, 50, 50},      // negative after the first step: 0, then + 50
      {100, 0, 0xFF9C, 0},      // - 100
      {100, 0, 0x8000, 0},      // - 32768
      {1000, 20, 0x7FFF, 33787 & 0xFFFF},
  };
  for (const Case& c : cases) {
    MarrowenPrinterCommand m;
    m.m_b4PrinterFamily = 4;
    m.m_b2TopForm = c.topForm;
    m.m_sb2PaperInfoAdjust = c.paperAdjust;
    m.m_b2TopFormAdjust = c.pageAdjust;
    EXPECT_EQ(c.expected, m.PaperTopForm()) << c.topForm << " " << c.paperAdjust << " " << c.pageAdjust;
  }
  // Sub-family 8 brings its -140 through the page start (the pb08 printers
  // have no such adjustment).
  Started s;
  // This part goes through StartPage to show that the adjustment is taken from the sub-family: 100
  // - 140 is clamped to 0 and 30 is added, giving 30. Without the adjustment the result is 100 +
  // 30 = 130.
  PageInfo page = GoldenPage();
  page.PrinterSubFamily = 8;
  page.TopForm = 100;
  page.TopFormAdjust = 30;
  s.command.StartPage(&page);
  EXPECT_EQ(kPb08 ? 130u : 30u, pcgstub::BigEndian16(&s.Command(1)[18]));
}

TEST(PageInformation, PageModeByte) {
  struct Case {
    int32_t fileType, media, quality;
    unsigned mode;
  };
  // Media and quality matter for some file types only in part of the table. Type 12 gives 3 on
  // plain paper and 2 on glossy, and the values 26 and -1 follow the same pattern. Type 25 gives 6
  // on plain paper at quality 4 but 14 on coated paper at quality 2, a difference of 8.
  const Case cases[] = {
      {11, MT_GLOSSY, 2, 2}, {16, MT_PLAIN, 2, 2}, {18, MT_COATED, 4, 2}, {15, MT_GLOSSY, 3, 10},
      {23, MT_PLAIN, 3, 14}, {24, MT_PLAIN, 2, 6}, {25, MT_PLAIN, 4, 6},  {25, MT_COATED, 2, 14},
      {10, MT_GLOSSY, 2, 1}, {12, MT_GLOSSY, 2, 2}, {12, MT_PLAIN, 2, 3}, {26, MT_PLAIN, 2, 3},
      {-1, MT_GLOSSY, 2, 2},
  };
  for (const Case& c : cases) {
    MarrowenPrinterCommand m;
    m.m_eFileType = c.fileType;
    m.m_eMediaType = c.media;
    m.m_ePrintQuality = c.quality;
    EXPECT_EQ(c.mode, m.PageModeByte()) << c.fileType << " " << c.media << " " << c.quality;
  }
}

TEST(PaperMoves, BytesAndWhenTheyAreSent) {
  struct Case {
    const char* what;
    void (*send)(MarrowenPrinterCommand&);
    uint32_t topStart;
    const char* expected;  // empty: nothing sent
  };
  // Three of the moves add the top start before deciding whether to send: 400 + 320 = 720 is 02
  // D0, and an eject-and-pick of 0 still sends 320 (01 40). The duplex sum is 32 bits wide, so 1 +
  // FFFFFFFF gives 0 and nothing goes out. A plain advance ignores the top start. For the end of
  // job, abort value 1 suppresses the command while 2 does not; for the raster end, abort takes
  // precedence over "more".
  const Case cases[] = {
      {"advance", [](MarrowenPrinterCommand& m) { m.AdvancePaperCmd(0x01020304); }, 7, "1B 2A 07 03 01 02 03 04"},
      {"advance 0", [](MarrowenPrinterCommand& m) { m.AdvancePaperCmd(0); }, 7, ""},
      {"load", [](MarrowenPrinterCommand& m) { m.LoadPaperCmd(); }, 0, "1B 2A 07 63"},
      {"eject", [](MarrowenPrinterCommand& m) { m.EjectPaperCmd(); }, 0, "1B 2A 07 65"},
      {"load and move", [](MarrowenPrinterCommand& m) { m.LoadPaperMoveCmd(400); }, 320, "1B 2A 07 66 00 00 02 D0"},
      {"load and move 0", [](MarrowenPrinterCommand& m) { m.LoadPaperMoveCmd(0); }, 0, ""},
      {"eject and pick", [](MarrowenPrinterCommand& m) { m.EjectPickPaperCmd(0); }, 320, "1B 2A 07 67 00 00 01 40"},
      {"eject and pick 0", [](MarrowenPrinterCommand& m) { m.EjectPickPaperCmd(0); }, 0, ""},
      {"duplex turn", [](MarrowenPrinterCommand& m) { m.AutoDuplexPaperCmd(16); }, 0, "1B 2A 07 68 00 00 00 10"},
      {"duplex turn wraps to 0", [](MarrowenPrinterCommand& m) { m.AutoDuplexPaperCmd(1); }, 0xFFFFFFFF, ""},
      {"end of job", [](MarrowenPrinterCommand& m) { m.EndOfJobCmd(0); }, 0, "1B 2A 82 00 00 00 00 AC"},
      {"end of job, abort 2", [](MarrowenPrinterCommand& m) { m.EndOfJobCmd(2); }, 0, "1B 2A 82 00 00 00 00 AC"},
      {"end of job, abort 1", [](MarrowenPrinterCommand& m) { m.EndOfJobCmd(1); }, 0, ""},
      {"raster end, last", [](MarrowenPrinterCommand& m) { m.RasterEndPageCmd(0, 0); }, 0, "1B 23 01 02 00"},
      {"raster end, more", [](MarrowenPrinterCommand& m) { m.RasterEndPageCmd(0, 1); }, 0, "1B 23 01 02 02"},
      {"raster end, aborted", [](MarrowenPrinterCommand& m) { m.RasterEndPageCmd(1, 1); }, 0, "1B 23 01 02 01"},
  };
  for (const Case& c : cases) {
    Started s;
    // No page is started here, so the top start that the moves add has to be set by hand.
    s.command.m_b4TopStart = c.topStart;
    c.send(s.command);
    const auto all = s.sink.capture.Commands();
    if (!*c.expected) {
      EXPECT_TRUE(all.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(1u, all.size()) << c.what;
    EXPECT_EQ(Hex(Bytes(c.expected)), Hex(all[0])) << c.what;
  }
}

TEST(PickAhead, FamiliesAndSubFamilies) {
  // One sub-family per build is excluded from pick-ahead in family 5, and its number differs
  // between the builds. The other build's number is tested as well, to show that it is an ordinary
  // sub-family here.
  const uint32_t exception = kPb08 ? 32 : 33;
  const uint32_t other = kPb08 ? 33 : 32;
  struct Case {
    uint32_t family, subFamily;
    bool pickAhead;
  };
  // Family 5 picks ahead except for that one sub-family, while family 4 does so for 23, 24 and 28
  // among the rows. Sub-family 28 in family 6 is refused, so the sub-family alone does not decide.
  const Case cases[] = {
      {5, 0, true},  {5, 23, true}, {5, exception, false}, {5, other, true}, {4, 23, true},  {4, 24, true},
      {4, 28, true}, {4, 22, false}, {4, 0, false},        {6, 28, true},    {0, 0, false},  {4, exception, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.pickAhead, MarrowenPrinterCommand::IsPickAhead(c.family, c.subFamily)) << c.family << "/" << c.subFamily;
}

TEST(BidiAlignment, ShiftsSwathsPrintedRightToLeft) {
  struct Case {
    uint16_t divisor;
    unsigned slot;
    uint16_t value, limit;
    uint32_t direction, nextDirection;
    uint16_t left, next;
    uint16_t expectedLeft, expectedNext;
  };
  // Here a is the alignment value and h half its limit. With 50 over 80 the shift is 50 - 40 =
  // +10, and with 30 it is -10. A position of 9 cannot move left by 10 and is kept, while 10 moves
  // to 0. The current and next positions each follow their own direction. In the wrapping row
  // 65520 + 50 = 65570 leaves 34, or 0x22.
  const Case cases[] = {
      {1, 0, 50, 80, PD_RTOL, PD_LTOR, 1000, 2000, 1010, 2000},  // a >= h: + (a - h)
      {1, 0, 30, 80, PD_RTOL, PD_RTOL, 1000, 2000, 990, 1990},   // a < h: - (h - a)
      {1, 0, 30, 80, PD_RTOL, PD_RTOL, 9, 10, 9, 0},             // left below h - a: kept
      {1, 0, 30, 80, PD_RTOL, PD_RTOL, 10, 9, 0, 9},             // each pair tested on its own left
      {1, 1, 50, 80, PD_LTOR, PD_LTOR, 1000, 2000, 1000, 2000},  // left to right: never
      {1, 1, 60, 80, PD_LTOR, PD_RTOL, 1000, 2000, 1000, 2020},
      {2, 0, 60, 100, PD_RTOL, PD_LTOR, 1000, 0, 1010, 0},       // quick print: the draft value
      {1, 0, 0, 0, PD_RTOL, PD_LTOR, 1000, 0, 1000, 0},
      {1, 0, 90, 80, PD_RTOL, PD_LTOR, 0xFFF0, 0, 0x0022, 0},    // 16-bit positions wrap
  };
  for (const Case& c : cases) {
    MarrowenPrinterCommand m;
    m.m_b2HorizontalDivisor = c.divisor;
    // A divisor of 2 selects the draft pair, so only that pair gets the case's numbers. Otherwise
    // the first non-draft entry of the slot is filled.
    if (c.divisor == 2) {
      m.m_ab2DraftBidi[c.slot] = c.value;
      m.m_ab2MaxDraftBidi[c.slot] = c.limit;
      m.m_ab2NonDraftBidi[c.slot][0] = 0;  // must not be the one used
    } else {
      m.m_ab2NonDraftBidi[c.slot][0] = c.value;
      m.m_ab2MaxNonDraftBidi[c.slot][0] = c.limit;
    }
    PrinterCommand::tagPrinterCmdSwathInfo swath;
    // The initialisation has to come before the assignments below, which then replace just the
    // fields this test controls.
    PrinterCommand::InitSwathInfo(&swath);
    swath.m_eSlotType = c.slot ? CL_SLOT2 : CL_SLOT1;
    swath.m_ePrintDirection = c.direction;
    swath.m_eNextPrintDirection = c.nextDirection;
    // Left and right start equal and must shift by the same amount, so one expected number serves
    // both edges of a swath.
    swath.m_b2LeftPrintPos = swath.m_b2RightPrintPos = c.left;
    swath.m_b2NextLeftPrintPos = swath.m_b2NextRightPrintPos = c.next;
    m.AdjustForBidiAlign(&swath);
    EXPECT_EQ(c.expectedLeft, swath.m_b2LeftPrintPos) << c.value << " " << c.left;
    EXPECT_EQ(c.expectedLeft, swath.m_b2RightPrintPos) << c.value << " " << c.left;
    EXPECT_EQ(c.expectedNext, swath.m_b2NextLeftPrintPos) << c.value << " " << c.next;
    EXPECT_EQ(c.expectedNext, swath.m_b2NextRightPrintPos) << c.value << " " << c.next;
  }
}

}  // namespace
