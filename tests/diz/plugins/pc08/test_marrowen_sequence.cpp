// A Marrowen document from page start to end of job: the order of the
// commands, the settings each page start computes and the page buffers.
// Built once per build: with CVN_FAMILY_PB08 the pb08 sub-family numbers
// apply.
#include <gtest/gtest.h>
#include <pcg/marrowenprintercommand.h>
#include <zyta/properties.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pcgtest.h"

namespace {

using pcgtest::OrdinaryPage;
using pcgtest::PageInfo;
using pcgtest::RasterPage;

using pcgtest::kPb08;

// A command as a short line: the name, with the distance of a paper move and
// the form of a raster end of page.
std::string Token(const std::vector<unsigned char>& bytes) {
  // Four commands carry page data after their name that these tests do not compare, so they shrink
  // to the bare name. Every other command keeps its whole text, which is why "eject and pick 320"
  // still shows its distance.
  const std::string line = pcgstub::DescribeCommand(bytes);
  // rfind with start position 0 can only match at the very beginning, so this is a prefix test. A
  // command that merely contains one of these names further on is not shortened.
  for (const char* name : {"job information", "paper information", "page information", "raster start of page"})
    if (line.rfind(name, 0) == 0) return name;
  return line;
}

// One page of a test document: the record handed to StartPage and the abort value handed to the
// EndPage that closes it.
struct Page {
  PageInfo info;
  uint32_t abort = 0;
};

// Runs one whole document and keeps what it sent. The sink is declared before the command so that
// it is destroyed after it: the command holds a pointer to sink.send from StartDocument on.
struct Document {
  pcgtest::Sink sink;
  MarrowenPrinterCommand command;
  std::vector<uint32_t> startAnswers;

  // Drives the calls in the order a job needs: StartDocument once, a StartPage and EndPage pair
  // per page, then EndDocument. With an empty list only the document calls are made.
  void Run(const std::vector<Page>& pages, uint32_t endAbort) {
    command.StartDocument(&sink.send);
    // The page is copied because StartPage takes a pointer to a record it may write to, while the
    // pages of a case are const.
    for (Page p : pages) {
      startAnswers.push_back(command.StartPage(&p.info));
      // EndPage has to answer 1 for an aborted page as well. The abort shows in the commands, not
      // in the answer.
      EXPECT_EQ(1u, command.EndPage(p.abort));
    }
    EXPECT_EQ(1u, command.EndDocument(endAbort));
  }
  // Reads everything captured so far and leaves the capture as it is, so it can also be called in
  // the middle of a document, as the allocation test does.
  std::vector<std::string> Tokens() const {
    std::vector<std::string> out;
    for (const auto& c : sink.capture.Commands()) out.push_back(Token(c));
    return out;
  }
};

// No test here prints a swath on such a page, so its commands are only those of the page's start,
// paper moves and end. The default top margin of 20 gives the 320 seen in the expected moves: 20
// times 16.
Page SwathPage(uint32_t family, uint32_t subFamily, int32_t duplex = 1, int32_t topMargin = 20) {
  // Only the record is given here, so abort keeps its default of 0.
  Page p{OrdinaryPage()};
  p.info.PrinterFamily = family;
  p.info.PrinterSubFamily = subFamily;
  p.info.DuplexType = duplex;
  p.info.TopMargin = topMargin;
  return p;
}

// Family and sub-family stay as RasterPage sets them. The abort value belongs to this page's
// EndPage, which is separate from the one EndDocument gets.
Page RasterOnly(int32_t duplex = 1, uint32_t abort = 0) {
  Page p{RasterPage()};
  p.info.DuplexType = duplex;
  p.abort = abort;
  return p;
}

// The expected tokens. Those for job, paper and page information and for the raster start must
// equal the names Token shortens to; the others must equal the full description, including the
// reason given for a raster end of page.
const char kJob[] = "job information";
const char kPaper[] = "paper information";
const char kPageInfo[] = "page information";
const char kLoad[] = "load paper";
const char kEject[] = "eject paper";
const char kEnd[] = "end of job";
const char kRasterStart[] = "raster start of page";
const char kRasterMore[] = "raster end of page: another page follows";
const char kRasterLast[] = "raster end of page: last page";
const char kRasterAborted[] = "raster end of page: aborted";

TEST(Sequence, PagesWithoutSwaths) {
  // Family 5 without pick-ahead: sub-family 33 of the pc08 printers, 32 of
  // the pb08 printers.
  const uint32_t noPickAhead5 = kPb08 ? 32 : 33;
  // endAbort goes to EndDocument; the pages of these cases all end with abort 0.
  struct Case {
    const char* what;
    std::vector<Page> pages;
    uint32_t endAbort;
    std::vector<std::string> expected;
  };
  // These three commands open each swath page, also in the middle of a document. The paper move
  // follows them, so a move that clears the previous sheet appears after the next page's
  // information.
  const std::vector<std::string> swathStart = {kJob, kPaper, kPageInfo};
  // Flattens the parts into one list, so that a case can be written page by page while the
  // comparison still covers the exact order of the whole document.
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Without pick-ahead a sheet is ejected before the next page starts. With it the eject is held
  // back: the next page turns it into one "eject and pick", or EndDocument sends a plain eject. In
  // duplex on family 5 the held move alternates, so four pages give load, turn, eject and pick,
  // turn, and a final eject. Of the document abort values, 1 drops the end of job and 2 keeps it;
  // neither drops the last eject.
  const Case cases[] = {
      {"no pick-ahead", {SwathPage(4, 0)}, 0, join({swathStart, {kLoad, kEject, kEnd}})},
      {"no pick-ahead, two pages",
       {SwathPage(4, 0), SwathPage(4, 0)},
       0,
       join({swathStart, {kLoad, kEject}, swathStart, {kLoad, kEject, kEnd}})},
      {"family 5 without pick-ahead",
       {SwathPage(5, noPickAhead5)},
       0,
       join({swathStart, {kLoad, kEject, kEnd}})},
      {"pick-ahead: load, then eject and pick, one eject at the end",
       {SwathPage(4, 23), SwathPage(4, 23), SwathPage(4, 23)},
       0,
       join({swathStart, {kLoad}, swathStart, {"eject and pick 320"}, swathStart, {"eject and pick 320"},
             {kEject, kEnd}})},
      {"pick-ahead with top margin 0: the pick is not sent",
       {SwathPage(4, 28, 1, 0), SwathPage(4, 28, 1, 0)},
       0,
       join({swathStart, {kLoad}, swathStart, {kEject, kEnd}})},
      {"family 5 duplex: front, turn, next sheet",
       {SwathPage(5, 0, 3), SwathPage(5, 0, 3), SwathPage(5, 0, 3), SwathPage(5, 0, 3)},
       0,
       join({swathStart, {kLoad}, swathStart, {"automatic duplex turn 320"}, swathStart, {"eject and pick 320"},
             swathStart, {"automatic duplex turn 320"}, {kEject, kEnd}})},
      {"family 4 duplex type 3 never turns",
       {SwathPage(4, 23, 3), SwathPage(4, 23, 3)},
       0,
       join({swathStart, {kLoad}, swathStart, {"eject and pick 320"}, {kEject, kEnd}})},
      {"abort 1: no end of job", {SwathPage(4, 0)}, 1, join({swathStart, {kLoad, kEject}})},
      {"abort 2: end of job", {SwathPage(4, 0)}, 2, join({swathStart, {kLoad, kEject, kEnd}})},
      {"pick-ahead, abort 1: the last sheet still goes out", {SwathPage(4, 24)}, 1,
       join({swathStart, {kLoad, kEject}})},
      {"empty document", {}, 0, {kEnd}},
  };
  for (const Case& c : cases) {
    // A new document per case, because a held-back sheet or other paper state would otherwise leak
    // into the next case.
    Document d;
    d.Run(c.pages, c.endAbort);
    EXPECT_EQ(c.expected, d.Tokens()) << c.what;
  }
}

TEST(Sequence, RasterPageEnds) {
  struct Case {
    const char* what;
    std::vector<Page> pages;
    uint32_t endAbort;
    std::vector<std::string> expected;
  };
  // A raster end of page says whether another page follows, which is unknown when EndPage runs. It
  // therefore waits: in the first case the second page's job information goes out first, then the
  // end of page one, then the start of page two. Duplex type 2 and an aborted page do not wait, so
  // type 2 says that another page follows even on the last page.
  const Case cases[] = {
      {"deferred to the next page and to the end",
       {RasterOnly(), RasterOnly()},
       0,
       {kJob, kRasterStart, kJob, kRasterMore, kRasterStart, kRasterLast, kEnd}},
      {"duplex type 2 ends at once",
       {RasterOnly(2), RasterOnly(2)},
       0,
       {kJob, kRasterStart, kRasterMore, kJob, kRasterStart, kRasterMore, kEnd}},
      {"duplex type 2 then 1",
       {RasterOnly(2), RasterOnly(1)},
       0,
       {kJob, kRasterStart, kRasterMore, kJob, kRasterStart, kRasterLast, kEnd}},
      {"aborted page ends at once", {RasterOnly(1, 1)}, 0, {kJob, kRasterStart, kRasterAborted, kEnd}},
      {"aborted document ends the pending page aborted", {RasterOnly()}, 1, {kJob, kRasterStart, kRasterAborted}},
      {"abort 2 ends it aborted, with end of job", {RasterOnly()}, 2, {kJob, kRasterStart, kRasterAborted, kEnd}},
      // A page of swaths does not leave the raster page before it open.
      {"a swath page ends the raster page before it",
       {RasterOnly(), SwathPage(4, 0)},
       0,
       {kJob, kRasterStart, kJob, kRasterMore, kPaper, kPageInfo, kLoad, kEject, kEnd}},
  };
  for (const Case& c : cases) {
    Document d;
    d.Run(c.pages, c.endAbort);
    EXPECT_EQ(c.expected, d.Tokens()) << c.what;
    // Whichever way the page was ended, no raster end may still be waiting after EndDocument, or
    // it would turn up in the next document.
    EXPECT_EQ(0u, d.command.m_fRasterEndPending) << c.what;
  }
}

// What one page start makes of its page record.
TEST(StartPage, Settings) {
  // Each case changes a few fields of an ordinary page and then looks only at the members these
  // fields drive. The functions capture nothing, so plain function pointers can hold them.
  struct Case {
    const char* what;
    void (*set)(PageInfo&);
    void (*check)(const MarrowenPrinterCommand&, const std::string&);
  };
  const Case cases[] = {
      {"quick print on plain paper: divisor 2",
       [](PageInfo& p) { p.PrintQuality = PQ_QUICK_PRINT; p.TopMargin = 20; p.LeftMargin = 30; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // At quick print the starts count twice as finely as at normal quality: 20 * 32 = 640
         // instead of 320 from the top, and 30 * 16 = 480 instead of 240 from the left.
         EXPECT_EQ(2, m.m_b2HorizontalDivisor) << w;
         EXPECT_EQ(20u * 32, m.m_b4TopStart) << w;
         EXPECT_EQ(30u * 16, m.m_b4LeftStart) << w;
       }},
      {"quick print on glossy: divisor 1, then doubled",
       [](PageInfo& p) { p.PrintQuality = PQ_QUICK_PRINT; p.MediaType = MT_GLOSSY; p.TopMargin = 20; p.LeftMargin = 30; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // The divisor differs from plain paper but the starts must not: they are doubled in a
         // separate step and again come to 640 and 480.
         EXPECT_EQ(1, m.m_b2HorizontalDivisor) << w;
         EXPECT_EQ(20u * 32, m.m_b4TopStart) << w;
         EXPECT_EQ(30u * 16, m.m_b4LeftStart) << w;
       }},
      {"margin adjustments",
       [](PageInfo& p) { p.TopMargin = 20; p.LeftMargin = 30; p.TopMarginAdjust = -2; p.LeftMarginAdjust = 3; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // Adjustments are in the same units as the margins and are scaled alike: -2 * 16 takes 32
         // off 320, leaving 288, and 3 * 8 adds 24 to 240, giving 264.
         EXPECT_EQ(20u * 16 - 32, m.m_b4TopStart) << w;
         EXPECT_EQ(30u * 8 + 24, m.m_b4LeftStart) << w;
       }},
      {"descriptor 113 at best is printed as normal",
       [](PageInfo& p) { p.CMYKBinaryDescriptor = 113; p.PrintQuality = PQ_BEST; p.EdgeToEdge = 1; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // The quality has to be lowered before the edge-to-edge offset is chosen. Otherwise the
         // offset would be the 80 of best quality, as in the next case, and not 10.
         EXPECT_EQ(PQ_NORMAL, m.m_ePrintQuality) << w;
         EXPECT_EQ(10, m.m_bLeftOverSpray) << w;  // edge-to-edge offset of normal quality
         EXPECT_EQ(1u, m.m_b4EdgeToEdgeMode) << w;
       }},
      {"edge to edge without over-spray: mode 1",
       [](PageInfo& p) { p.EdgeToEdge = 1; p.PrintQuality = PQ_BEST; p.E2EStartPosOffsetAdjust = 0x103; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         EXPECT_EQ(1u, m.m_b4EdgeToEdgeMode) << w;
         // Only the low byte of the adjustment counts: 0x103 adds 3, giving 83.
         EXPECT_EQ(80 + 3, m.m_bLeftOverSpray) << w;
         // The left start is the offset of 80 times 8, which is 640. The adjustment of 3 goes into
         // the over-spray alone.
         EXPECT_EQ(8u * 80, m.m_b4LeftStart) << w;
       }},
      {"edge to edge with over-spray 12 at best: mode 2",
       [](PageInfo& p) { p.EdgeToEdge = 1; p.PrintQuality = PQ_BEST; p.LeftOverSprayPixels = 12; p.E2EStartPosOffsetAdjust = 5; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         EXPECT_EQ(2u, m.m_b4EdgeToEdgeMode) << w;
         // The 80 of best quality and the 12 over-spray pixels make 92, and the adjustment of 5
         // brings it to 97. A non-zero over-spray is what selects mode 2 here.
         EXPECT_EQ(92 + 5, m.m_bLeftOverSpray) << w;
       }},
      {"over-spray doubled on glossy quick print, 8-bit",
       [](PageInfo& p) { p.PrintQuality = PQ_QUICK_PRINT; p.MediaType = MT_GLOSSY; p.LeftOverSprayPixels = 200; },
       [](const MarrowenPrinterCommand& m, const std::string& w) { EXPECT_EQ(144, m.m_bLeftOverSpray) << w; }},
      {"limits: horizontal 300 to 224, draft 90 to 80",
       [](PageInfo& p) {
         // Each value lies above its limit and has to come back as the limit itself, not be
         // rejected or replaced by a default.
         p.NonDraftHorizontalAlignment = 300;
         p.Slot1DraftBidiAlignment = 90;
         p.Slot1NonDraftBidi[1] = 90;
         p.Slot2NonDraftBidi[2] = 85;
       },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         EXPECT_EQ(224, m.m_b2NonDraftHorizontalAlignment) << w;
         EXPECT_EQ(80, m.m_ab2DraftBidi[0]) << w;
         // The case leaves slot 2 alone. Its 40 is under the limit of 80 and passes unchanged, so
         // the limit works per slot and only downwards.
         EXPECT_EQ(40, m.m_ab2DraftBidi[1]) << w;
         EXPECT_EQ(80, m.m_ab2NonDraftBidi[0][1]) << w;
         EXPECT_EQ(80, m.m_ab2NonDraftBidi[1][2]) << w;
       }},
      {"glossy: slot-1 bidi limited, then less 4",
       [](PageInfo& p) { p.MediaType = MT_GLOSSY; p.Slot1NonDraftBidi[0] = 90; p.Slot2NonDraftBidi[0] = 90; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // The order matters: 90 is first limited to 80 and then reduced to 76. Subtracting first
         // would give 86, which the limit would turn into 80. Slot 2 gets the limit but no
         // reduction.
         EXPECT_EQ(76, m.m_ab2NonDraftBidi[0][0]) << w;
         EXPECT_EQ(80, m.m_ab2NonDraftBidi[1][0]) << w;
       }},
      {"skew 3 on family 4: value kept, pattern 240",
       [](PageInfo& p) { p.Slot2SkewValue = 3; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         EXPECT_EQ(3, m.m_bSlot2SkewValue) << w;
         EXPECT_EQ(240, m.m_bSlot2SkewPattern) << w;
       }},
      {"skew 3 on family 5: value 8",
       [](PageInfo& p) { p.Slot2SkewValue = 3; p.PrinterFamily = 5; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // The same input as on family 4, but here it is replaced by 8 and the pattern stays 0.
         // Value and pattern have to be changed together.
         EXPECT_EQ(8, m.m_bSlot2SkewValue) << w;
         EXPECT_EQ(0, m.m_bSlot2SkewPattern) << w;
       }},
      {"skew 12 at quick print on plain paper: 8, pattern 0",
       [](PageInfo& p) { p.Slot2SkewValue = 12; p.PrintQuality = PQ_QUICK_PRINT; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         EXPECT_EQ(8, m.m_bSlot2SkewValue) << w;
         EXPECT_EQ(0, m.m_bSlot2SkewPattern) << w;
       }},
      {"skew 11 stays",
       [](PageInfo& p) { p.Slot2SkewValue = 0x10B; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // The value is cut to its low byte, so 0x10B becomes 11, and 11 then passes through
         // without being replaced.
         EXPECT_EQ(11, m.m_bSlot2SkewValue) << w;
         EXPECT_EQ(0, m.m_bSlot2SkewPattern) << w;
       }},
      {"head-to-head K 0 on family 4: 5368",
       [](PageInfo&) {},
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // An offset of 0 in the page record selects a default that depends on the family. Slot 1
         // reads 0 below, so the page adds no left start of its own and 5368 is the bare default.
         EXPECT_EQ(5368u, m.m_ab4SlotHorizontalOffset[0]) << w;
         EXPECT_EQ(0u, m.m_ab4SlotHorizontalOffset[1]) << w;
       }},
      {"head-to-head K 0 on family 5: 5702",
       [](PageInfo& p) { p.PrinterFamily = 5; },
       [](const MarrowenPrinterCommand& m, const std::string& w) { EXPECT_EQ(5702u, m.m_ab4SlotHorizontalOffset[0]) << w; }},
      {"head-to-head K 0 on family 6: 552, as written",
       [](PageInfo& p) { p.PrinterFamily = 6; },
       [](const MarrowenPrinterCommand& m, const std::string& w) { EXPECT_EQ(552u, m.m_ab4SlotHorizontalOffset[0]) << w; }},
      {"photo head: Kcm 5648 and its adjustment (sub-family 7 of the pc08 printers)",
       [](PageInfo& p) { p.Slot2Type = CT_Kcm; p.PrinterSubFamily = 7; p.MediaType = MT_GLOSSY; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // With a Kcm head in slot 2 the default is 5648 instead of the K value. The extra 8
         // belongs to sub-family 7 of the pc08 printers, so the pb08 build expects 5648 alone.
         EXPECT_EQ(5648u + (kPb08 ? 0 : 8), m.m_ab4SlotHorizontalOffset[0]) << w;
       }},
      {"photo head on family 6: 5858",
       [](PageInfo& p) { p.Slot2Type = CT_Kcm; p.PrinterFamily = 6; },
       [](const MarrowenPrinterCommand& m, const std::string& w) { EXPECT_EQ(5858u, m.m_ab4SlotHorizontalOffset[0]) << w; }},
      {"page offsets, left start and alignment",
       [](PageInfo& p) {
         p.HeadToHeadOffsetK = 5000;
         // Set to a different value on purpose: without a Kcm head in slot 2 it must not show up
         // in the result.
         p.HeadToHeadOffsetKcm = 6000;
         p.LeftMargin = 10;
         p.NonDraftHorizontalAlignment = 100;
       },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // The left margin adds 10 * 8 = 80 and the alignment adds its distance from the default
         // of 112, here 100 - 112 = -12, so slot 0 gets 5068. Slot 1 gets the left start only.
         EXPECT_EQ(5000u + 80 - 12, m.m_ab4SlotHorizontalOffset[0]) << w;
         EXPECT_EQ(80u, m.m_ab4SlotHorizontalOffset[1]) << w;
       }},
      {"family 4: colour nozzle offsets 97, 55, 0",
       [](PageInfo&) {},
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         EXPECT_EQ(97, m.m_ab2ColorNozzleOffset[0][0]) << w;
         EXPECT_EQ(55, m.m_ab2ColorNozzleOffset[0][1]) << w;
         EXPECT_EQ(0, m.m_ab2ColorNozzleOffset[1][0]) << w;
       }},
      {"family 5: colour nozzle offsets kept",
       [](PageInfo& p) { p.PrinterFamily = 5; },
       [](const MarrowenPrinterCommand& m, const std::string& w) { EXPECT_EQ(0, m.m_ab2ColorNozzleOffset[0][0]) << w; }},
      {"vertical bidi has no effect; sway thresholds 0",
       [](PageInfo& p) { p.Slot1_Vertical_Bidi = 7; p.Slot2_Vertical_Bidi = 9; },
       [](const MarrowenPrinterCommand& m, const std::string& w) {
         // The four thresholds are combined with OR, so a single non-zero one fails the check.
         EXPECT_EQ(0u, m.m_ab4SwayThreshold[0][0] | m.m_ab4SwayThreshold[0][1] | m.m_ab4SwayThreshold[1][0] |
                           m.m_ab4SwayThreshold[1][1])
             << w;
       }},
  };
  for (const Case& c : cases) {
    pcgtest::Sink sink;
    // The page is never ended here, so the destructor has to release its buffers. It runs before
    // that of the sink, which is declared first.
    MarrowenPrinterCommand m;
    m.StartDocument(&sink.send);
    PageInfo page = OrdinaryPage();
    c.set(page);
    // An assertion that stops the test, because after a failed start the checks would read
    // settings of a page that was not completed.
    ASSERT_EQ(1u, m.StartPage(&page)) << c.what;
    c.check(m, c.what);
  }
}

#if !defined(CVN_FAMILY_PB08)
// The adjustments of a page follow its own edge-to-edge flag and paper type,
// not those of the page before.
TEST(StartPage, AdjustmentsFollowThePageItself) {
  // One command object serves both pages, since a value left over from the first page can only
  // show on the second.
  pcgtest::Sink sink;
  MarrowenPrinterCommand m;
  m.StartDocument(&sink.send);
  PageInfo borderless = OrdinaryPage();
  borderless.PrinterSubFamily = 5;
  borderless.EdgeToEdge = 1;
  ASSERT_EQ(1u, m.StartPage(&borderless));
  // All three adjustments must be set by the borderless page. If the left start were already 0
  // here, the check after the second page would prove nothing.
  EXPECT_EQ(96u, m.m_b4LeftStartAdjust);
  EXPECT_EQ(-92, m.m_sb2PaperInfoAdjust);
  EXPECT_EQ(23, m.m_b2HeaderOffsetAdjust);
  PageInfo envelope = OrdinaryPage();
  envelope.PrinterSubFamily = 6;
  envelope.MediaType = MT_GLOSSY;
  envelope.PaperCharacteristics = PC_ENVELOPE;
  m.EndPage(0);
  ASSERT_EQ(1u, m.StartPage(&envelope));
  EXPECT_EQ(0u, m.m_b4LeftStartAdjust);
}
#endif

TEST(StartPage, ElementSettings) {
  struct Case {
    const char* rasters;  // "NumberRastersToBuffer", null: not set
    uint32_t expected;
  };
  // Numbers above 65535 are held at that limit, and "-1" ends up there too instead of at 0. An
  // explicit "0" is kept and does not fall back to the default of 16.
  const Case cases[] = {{nullptr, 16}, {"5", 5}, {"0", 0}, {"65535", 65535}, {"70000", 65535}, {"-1", 65535}};
  for (const Case& c : cases) {
    ZYTA::PROPERTIES settings;
    if (c.rasters) settings.SetProperty("NumberRastersToBuffer", c.rasters, "EPrintCommandGenerator");
    settings.SetProperty("SendDataByRasters", "1", "EPrintCommandGenerator");
    pcgtest::Sink sink;
    MarrowenPrinterCommand m;
    // The properties have to be handed over before the page starts, and they are declared before
    // the command so that they outlive it.
    m.SetDebugProperties(&settings);
    m.StartDocument(&sink.send);
    PageInfo page = RasterPage();
    // A narrow page keeps the longest setting small. Four planes of 64 pixels make a row of 32
    // bytes, so 65,535 rows need about 2 MB; at 4,800 pixels they would need about 157 MB.
    page.PrintableWidth = 64;
    ASSERT_EQ(1u, m.StartPage(&page)) << c.expected;
    EXPECT_EQ(c.expected, m.m_b4RastersToBuffer);
    EXPECT_EQ(1u, m.m_fSendDataByRasters);
    EXPECT_EQ(1u, m.m_fCompressRasters);
  }
}

// Records every buffer size asked for; fails the call numbered `failAt`
// and, like a small machine, every request above 64 MiB.
class RecordingAllocations : public MarrowenPrinterCommand {
 public:
  // Calls are numbered from 0, so -1 matches none of them and no failure is forced.
  int failAt = -1;
  std::vector<uint64_t> sizes;

 protected:
  unsigned char* AllocateBytes(uint64_t size, bool zeroed) override {
    const int call = static_cast<int>(sizes.size());
    // The size is noted before any refusal, so a request that fails can still be found in the
    // list. The geometry test relies on this for its longest band.
    sizes.push_back(size);
    if (call == failAt) return nullptr;
    // Only sizes up to 0xFFFFFFFF are refused here. A larger one goes on to the base class, whose
    // own answer then counts.
    if (size > (64u << 20) && size <= 0xFFFFFFFFu) return nullptr;
    return MarrowenPrinterCommand::AllocateBytes(size, zeroed);
  }
};

TEST(PageBuffers, SizesOfASwathAndARasterPage) {
  pcgtest::Sink sink;
  RecordingAllocations m;
  m.StartDocument(&sink.send);
  PageInfo swath = OrdinaryPage();
  swath.SwathByteSize = 1000;
  ASSERT_EQ(1u, m.StartPage(&swath));
  m.EndPage(0);
  // The compress buffer comes first, followed by six swath segments. A segment has at least
  // 600,000 bytes, far more than the 1,000 of this swath.
  const std::vector<uint64_t> swathSizes = {1200, 600000, 600000, 600000, 600000, 600000, 600000};
  EXPECT_EQ(swathSizes, m.sizes);
  // Cleared so that the list below holds the requests of the second page start alone.
  m.sizes.clear();
  // Four planes of 4,800 pixels: rows of 2,400 bytes, 16 of them buffered.
  PageInfo raster = RasterPage();
  ASSERT_EQ(1u, m.StartPage(&raster));
  // The band output holds the longest band: per row its length field and
  // a code of at most 2,415 bytes.
  const std::vector<uint64_t> rasterSizes = {600000, 600000, 600000, 600000, 600000, 600000,
                                             2400,   64,     64,     38400,  2417 * 16, 38400};
  // The segments are asked for again, but no compress buffer, as this page has no swath. A row is
  // 4,800 * 4 / 8 = 2,400 bytes and 16 rows make 38,400. The band output needs 2 + 2,415 = 2,417
  // bytes per row.
  EXPECT_EQ(rasterSizes, m.sizes);
  EXPECT_EQ(38400u, m.m_b4RasterBufferSize);
  // Fresh memory may hold anything, so the seed row has to be cleared when the page starts.
  for (int i = 0; i < 2400; ++i) ASSERT_EQ(0, m.m_pbSeedRow[i]);
  m.EndPage(0);
  m.EndDocument(0);
  // EndDocument must reset the pointers as well as free the memory, or the destructor could meet
  // them a second time.
  EXPECT_EQ(nullptr, m.m_pbCompressBuffer);
  EXPECT_EQ(nullptr, m.m_aSwath[1].m_aSegment[2].m_pbData);
}

TEST(PageBuffers, CompressBufferLivesWhileSwathsDoNotGrow) {
  struct Step {
    uint32_t swathBytes;
    size_t allocations;
    uint64_t segmentBytes;
  };
  // Seven requests mean a new compress buffer, six mean the old one is kept. 500 fits into the
  // buffer made for 1000. 0 makes it a raster page, with six raster buffers after the segments.
  // 900 needs a new buffer although 1000 came earlier, since the page before it had 0. 700000 also
  // lifts the segments above their minimum.
  const Step steps[] = {{1000, 7, 600000}, {500, 6, 600000}, {0, 12, 600000}, {900, 7, 600000}, {700000, 7, 700000}};
  pcgtest::Sink sink;
  RecordingAllocations m;
  m.StartDocument(&sink.send);
  for (const Step& s : steps) {
    m.sizes.clear();
    PageInfo page = OrdinaryPage();
    page.SwathByteSize = s.swathBytes;
    ASSERT_EQ(1u, m.StartPage(&page)) << s.swathBytes;
    EXPECT_EQ(s.allocations, m.sizes.size()) << s.swathBytes;
    // With seven requests the compress buffer is entry 0 and the first segment entry 1; otherwise
    // the segments start at entry 0.
    EXPECT_EQ(s.segmentBytes, m.sizes[m.sizes.size() == 7 ? 1 : 0]) << s.swathBytes;
    // This is the size the page gave, even when a larger buffer from an earlier page is kept.
    EXPECT_EQ(s.swathBytes, m.m_b4SwathBufferSize);
    m.EndPage(0);
  }
  m.EndDocument(0);
}

// Each buffer of a page start can fail on its own: the page's commands have
// gone out, the page answers 0 and is marked, its end and the document's end
// still work, and the next page starts whole.
TEST(PageBuffers, AnyFailedAllocationFailsThePage) {
  struct Case {
    PageInfo page;
    int allocations;
    std::vector<std::string> commands;
  };
  // The counts must match the requests a first page start makes, as listed in the size test: 7 for
  // a swath page and 12 for a raster page. A lower count would leave the last buffers untested.
  const Case cases[] = {{OrdinaryPage(), 7, {kJob, kPaper, kPageInfo}}, {RasterPage(), 12, {kJob, kRasterStart}}};
  for (const Case& c : cases) {
    for (int failAt = 0; failAt < c.allocations; ++failAt) {
      // Only the sink and the token list of this document are used; the commands come from the
      // recording object, which is destroyed before the sink.
      Document d;
      RecordingAllocations m;
      m.failAt = failAt;
      m.StartDocument(&d.sink.send);
      PageInfo page = c.page;
      EXPECT_EQ(0u, m.StartPage(&page)) << failAt;
      EXPECT_TRUE(m.PageFailed()) << failAt;
      EXPECT_EQ(0u, m.PrintSwath(nullptr)) << failAt;
      EXPECT_EQ(0u, m.SendRasterToPrinter(0, 0, 0, 0, 0, 0, nullptr)) << failAt;
      // Checked after the two print calls, so it also shows that they sent nothing and that no
      // paper was loaded for the failed page.
      EXPECT_EQ(c.commands, d.Tokens()) << failAt;
      EXPECT_EQ(1u, m.EndPage(0));
      m.failAt = -1;
      // StartPage may have changed the record, so the second attempt starts from the case's own
      // copy again.
      page = c.page;
      EXPECT_EQ(1u, m.StartPage(&page)) << failAt;
      EXPECT_FALSE(m.PageFailed()) << failAt;
      EXPECT_EQ(1u, m.EndPage(0));
      EXPECT_EQ(1u, m.EndDocument(0));
    }
  }
}

// Page geometry bounds the buffers a page asks for. The widest page a printer
// of these families takes (13 inches at 2,400 dpi, every plane) still starts
// on a small machine; a raster line or a swath no printer has is refused
// before any buffer is asked for it, instead of asking for gigabytes. Sizes
// within the bounds are worked out in 64 bits: a band of 65,535 lines asks
// for all of it, not for what a 32-bit product wraps to.
TEST(PageBuffers, GeometryBoundsWhatAPageAsksFor) {
  struct Case {
    const char* name;
    uint32_t swathBytes;     // 0: a raster page
    uint32_t width, inputRes;
    const char* rasters;     // "NumberRastersToBuffer", null: not set
    uint32_t started;
    uint64_t largestAsked;   // the largest buffer asked for (0: none); ~0: not checked
    uint64_t alsoAsked;      // a size that must be among those asked (0: none)
  };
  constexpr uint64_t kAny = ~0ull;
  // The raster line is refused after the six segments, so the largest request is 600,000; the huge
  // swath is refused before any request. The longest band is 65,535 * 2,400 = 157,284,000 bytes,
  // above the 64 MiB this machine grants, so its page fails although the request itself is worked
  // out correctly.
  const Case cases[] = {
      {"WidestRasterPage", 0, 13 * 600, 2400, nullptr, 1, kAny, 0},
      {"WidestSwathPage", 4u << 20, 13 * 600, 2400, nullptr, 1, kAny, 0},
      {"RasterLineNoPrinterHas", 0, 0x40000000u, 600, nullptr, 0, 600000, 0},  // only the swath segments
      {"SwathNoPrinterHas", 0xFFFFFFF0u, 4800, 600, nullptr, 0, 0, 0},
      {"BandOfTheLongestSetting", 0, 4800, 600, "70000", 0, kAny, 65535ull * 2400},
  };
  for (const Case& c : cases) {
    ZYTA::PROPERTIES settings;
    if (c.rasters) settings.SetProperty("NumberRastersToBuffer", c.rasters, "EPrintCommandGenerator");
    pcgtest::Sink sink;
    RecordingAllocations m;
    m.SetDebugProperties(&settings);
    m.StartDocument(&sink.send);
    PageInfo page = c.swathBytes ? OrdinaryPage() : RasterPage();
    page.SwathByteSize = c.swathBytes;
    page.PrintableWidth = c.width;
    page.Slot1HorizontalInputRes = page.Slot2HorizontalInputRes = c.inputRes;
    EXPECT_EQ(c.started, m.StartPage(&page)) << c.name;
    // The empty list needs its own branch: max_element would return the end iterator, which must
    // not be dereferenced.
    const uint64_t largest = m.sizes.empty() ? 0 : *std::max_element(m.sizes.begin(), m.sizes.end());
    if (c.largestAsked != kAny) {
      EXPECT_EQ(c.largestAsked, largest) << c.name;
    }
    if (c.alsoAsked) {
      EXPECT_NE(m.sizes.end(), std::find(m.sizes.begin(), m.sizes.end(), c.alsoAsked)) << c.name;
    }
    if (!c.started) {
      // A refused page must not leave a size behind for a buffer it does not have. Which size is
      // looked at depends on the kind of page.
      EXPECT_EQ(0u, c.swathBytes ? m.m_b4CompressBufferBytes : m.m_b4RasterBufferSize) << c.name;
    }
    m.EndPage(0);
    m.EndDocument(0);
  }
}

// A document abandoned before its end gives every buffer back (the leak
// checker of the sanitizer build watches this).
TEST(PageBuffers, GoBackWithoutAnEndOfDocument) {
  pcgtest::Sink sink;
  auto* m = new MarrowenPrinterCommand();
  m->StartDocument(&sink.send);
  PageInfo swath = OrdinaryPage();
  ASSERT_EQ(1u, m->StartPage(&swath));
  PageInfo raster = RasterPage();
  // Started without ending the swath page, so the buffers of that page have to be released as
  // well, by this start or by the destructor.
  ASSERT_EQ(1u, m->StartPage(&raster));
  delete m;
}

TEST(Construction, InitialValues) {
  MarrowenPrinterCommand m;
  EXPECT_EQ(112, m.m_b2DefaultHorizontalAlignment);
  EXPECT_EQ(224, m.m_b2MaxHorizontalAlignment);
  // Starts at the default and not at the limit of 224, so the alignment adds nothing to the slot
  // offsets until a page sets another value.
  EXPECT_EQ(112, m.m_b2NonDraftHorizontalAlignment);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(80, m.m_ab2MaxDraftBidi[s]);
    EXPECT_EQ(80, m.m_ab2DraftBidi[s]);
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(80, m.m_ab2MaxNonDraftBidi[s][b]);
      EXPECT_EQ(80, m.m_ab2NonDraftBidi[s][b]);
    }
    // The indexes below are samples from the slot's arrays, not a check of each entry.
    const MarrowenPrinterCommand::tagSWATH& slot = m.m_aSwath[s];
    EXPECT_EQ(1u, slot.m_fEmpty);
    EXPECT_EQ(4u, slot.m_ePrintHead);
    EXPECT_EQ(0xFF, slot.m_abSegmentColor[14]);
    EXPECT_EQ(1u, slot.m_aSegment[7].m_eCompression);
    EXPECT_EQ(nullptr, slot.m_aSegment[0].m_pbData);
    EXPECT_EQ(3u, slot.m_Info.m_eCompression);
    EXPECT_EQ(1u, slot.m_Info.m_fEmptySwath);
    EXPECT_EQ(4u, slot.m_Info.m_eNextPrintHead);
    EXPECT_EQ(1u, slot.m_Info.m_ePrintDirection);
    EXPECT_EQ(1u, slot.m_Info.m_eNextPrintDirection);
  }
  EXPECT_EQ(1, m.m_b2HorizontalDivisor);
  EXPECT_EQ(0xFFFFFFFFu, m.m_b4MaxDualHeadMemory);
  EXPECT_EQ(1u, m.m_fPaperPending);
  EXPECT_EQ(1, m.m_eDuplexType);
  EXPECT_EQ(2, m.m_eDuplexDryTimeDelay);
  EXPECT_EQ(2, m.m_ePrintQuality);
  EXPECT_EQ(1, m.m_ePaperCharacteristics);
  EXPECT_EQ(1, m.m_eMediaType);
  // The values a page keeps when no property is set; the first case of ElementSettings relies on
  // this 16.
  EXPECT_EQ(16u, m.m_b4RastersToBuffer);
  EXPECT_EQ(0u, m.m_fSendDataByRasters);
  EXPECT_EQ(1u, m.m_fCompressRasters);
  // There is nowhere to send to until StartDocument hands over the sink.
  EXPECT_EQ(nullptr, m.m_pSendCommand);
}

}  // namespace
