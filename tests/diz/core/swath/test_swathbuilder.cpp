// The swath builder end to end with the test print mode: pages go in as bit
// planes, swaths come out, and the page rebuilt from the swaths (rotation
// undone) must equal the input.
#include "swathrig.h"

#include <diz/printhead.h>
#include <diz/qobjects.h>
#include <testswath/testmode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testswath::PageSettings;
using testswath::Planes;
using testswath::SwathRig;

namespace {

// Deterministic noise (a third of the pixels) with white lines [gapFrom, gapTo).
Planes NoisePage(uint32_t w, uint32_t h, uint32_t gapFrom = 0, uint32_t gapTo = 0) {
  Planes page(w, h, 3);
  uint32_t s = 7;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (unsigned p = 0; p < 3; ++p) {
        s = s * 1103515245u + 12345u;
        if ((s >> 16) % 3 == 0 && !(y >= gapFrom && y < gapTo)) page.Set(p, y, x);
      }
  return page;
}

uint64_t Mismatches(const Planes& page, const SwathRig& rig, uint32_t ratio) {
  uint64_t bad = 0;
  for (unsigned p = 0; p < page.plane.size(); ++p)
    for (uint32_t y = 0; y < page.height * ratio; ++y)
      for (uint32_t x = 0; x < page.width; ++x)
        if (page.Get(p, y / ratio, x) != rig.capture.page->Dot(p, y, x)) ++bad;
  return bad;
}

std::string Text(uint64_t v) { return std::to_string(v); }

class SwathBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.Ready()); }
  void Start(int passes = 1, int nozzles = 16) {
    rig.Set("TestPasses", passes);
    rig.Set("TestNozzles", nozzles);
    ASSERT_EQ(1, rig.StartDocument());
  }
  void ExpectNoErrors() {
    for (auto& e : rig.capture.errors) ADD_FAILURE() << e["ErrorString"];
  }
  SwathRig rig{StageLibDir()};
};

// Passes, nozzles per colour, print rows per line, directions, page size and
// a white band: the rebuilt page equals the input, no dot fires twice, the
// drop counts equal the dots printed and every swath's counts add up to them.
struct RebuildCase {
  const char* name;
  int passes, nozzles, ratio, bidirectional;
  uint32_t width, height, gapFrom, gapTo;
  bool expectSkip;
};

class RebuildTest : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(RebuildTest, RebuiltPageEqualsInput) {
  const RebuildCase c = GetParam();
  SwathRig rig(StageLibDir());
  ASSERT_TRUE(rig.Ready());
  rig.Set("TestPasses", c.passes);
  rig.Set("TestNozzles", c.nozzles);
  rig.Set("TestBidirectional", c.bidirectional);
  ASSERT_EQ(1, rig.StartDocument());
  const Planes page = NoisePage(c.width, c.height, c.gapFrom, c.gapTo);
  PageSettings settings;
  settings.ratio = static_cast<uint32_t>(c.ratio);
  EXPECT_EQ(1, rig.PrintPage(page, settings));
  EXPECT_TRUE(rig.capture.errors.empty());

  EXPECT_EQ(0u, Mismatches(page, rig, settings.ratio));
  EXPECT_EQ(0u, rig.capture.dotsTwice);
  EXPECT_EQ(0u, rig.capture.page->Outside());

  ASSERT_EQ(1u, rig.capture.dropCounts.size());
  auto& drops = rig.capture.dropCounts[0];
  uint64_t swathDots[3] = {};
  // The colour head's banks count in pairs: cyan 0-1, magenta 2-3, yellow 4-5.
  for (auto& s : rig.capture.swaths)
    for (int i = 0; i < 3; ++i) swathDots[i] += uint64_t{s.info.m_ab4DotCount[2 * i]} + s.info.m_ab4DotCount[2 * i + 1];
  for (unsigned p = 0; p < 3; ++p) {
    EXPECT_EQ(Text(page.Count(p) * settings.ratio), drops["Slot1DropCount" + Text(p + 1)]) << p;
    EXPECT_EQ(page.Count(p) * settings.ratio, swathDots[p]) << p;
  }
  EXPECT_EQ("4", drops["Slot1CartridgeType"]);
  EXPECT_EQ("1", drops["Slot1ColorOrderDescriptor"]);

  // A white band shows as a longer paper move, skipped in steps of 4 rows.
  const int advance = c.nozzles / c.passes;
  bool skipped = false;
  for (int32_t move : rig.capture.page->Moves()) {
    if (move > advance) {
      skipped = true;
      EXPECT_EQ(0, (move - advance) % 4) << move;
    }
  }
  EXPECT_EQ(c.expectSkip, skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RebuildTest,
    ::testing::Values(RebuildCase{"OnePass", 1, 16, 1, 1, 100, 40, 0, 0, false},
                      RebuildCase{"TwoPassShingled", 2, 16, 1, 1, 100, 40, 0, 0, false},
                      RebuildCase{"TwoRowsPerLine", 2, 16, 2, 1, 37, 41, 0, 0, false},
                      RebuildCase{"OneDirection", 2, 24, 1, 0, 64, 50, 0, 0, false},
                      RebuildCase{"GapLongerThanHead", 1, 16, 1, 1, 64, 200, 20, 150, true},
                      RebuildCase{"GapInTwoPasses", 2, 24, 1, 0, 64, 200, 20, 150, true},
                      RebuildCase{"GapShorterThanHead", 1, 16, 1, 1, 64, 100, 20, 30, false},
                      RebuildCase{"WhiteTopMargin", 1, 32, 1, 1, 40, 60, 0, 24, true},
                      // Rows wider than the old fixed 4,800-byte scratch blocks.
                      RebuildCase{"WidePage", 1, 8, 1, 1, 48000, 9, 0, 0, false}),
    [](const ::testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

TEST_F(SwathBuilderTest, TwoPassesEachFireHalfOfASolidRow) {
  Start(2);
  Planes page(64, 16, 3);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 64; ++x) page.Set(0, y, x);
  ASSERT_EQ(1, rig.PrintPage(page));
  ASSERT_GE(rig.capture.swaths.size(), 2u);
  // The first swath reaches rows 0-7 with its lower half: one mask each.
  EXPECT_EQ(8u * 64 / 2, rig.capture.swaths[0].info.m_ab4DotCount[0]);
  EXPECT_EQ(0u, Mismatches(page, rig, 1));
  EXPECT_EQ(0u, rig.capture.dotsTwice);
}

TEST_F(SwathBuilderTest, PageWithOneSwathSendsItAtPageEndDescribingItself) {
  Start();
  Planes page(40, 4, 3);
  page.Set(1, 2, 17);
  ASSERT_EQ(1, rig.StartPage(page));
  for (uint32_t y = 0; y < page.height; ++y) ASSERT_EQ(1, rig.SendLine(page, y));
  EXPECT_TRUE(rig.capture.swaths.empty());
  ASSERT_EQ(1, rig.EndPage());
  ASSERT_EQ(1u, rig.capture.swaths.size());
  const auto& s = rig.capture.swaths[0].info;
  EXPECT_EQ(s.m_b2LeftPrintPos, s.m_b2NextLeftPrintPos);
  EXPECT_EQ(s.m_b2RightPrintPos, s.m_b2NextRightPrintPos);
  EXPECT_EQ(s.m_b2FiregroupCount, s.m_b2NextFiregroupCount);
  EXPECT_EQ(s.m_ePrintHead, s.m_eNextPrintHead);
  EXPECT_EQ(0u, s.m_b4NextVertMoveBeforePrint);
  EXPECT_EQ(s.m_ePrintDirection == 1 ? 0u : 1u, s.m_eNextPrintDirection);
  EXPECT_EQ(0u, s.m_fEmptySwath);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 0, 0, 0}), std::vector<uint32_t>(s.m_ab4DotCount, s.m_ab4DotCount + 6))
      << "the magenta dot counts as magenta's";
  const std::vector<unsigned short> tail(rig.capture.types.end() - 3, rig.capture.types.end());
  EXPECT_EQ((std::vector<unsigned short>{QT_SWATH, QT_END_PAGE, QT_DROP_COUNTS}), tail);
}

TEST_F(SwathBuilderTest, EachSwathDescribesTheOneAfterIt) {
  Start(2);
  const Planes page = NoisePage(80, 64);
  ASSERT_EQ(1, rig.PrintPage(page));
  const auto& swaths = rig.capture.swaths;
  ASSERT_GE(swaths.size(), 4u);
  for (size_t i = 0; i + 1 < swaths.size(); ++i) {
    const auto& a = swaths[i].info;
    const auto& b = swaths[i + 1].info;
    EXPECT_EQ(b.m_b2LeftPrintPos, a.m_b2NextLeftPrintPos) << i;
    EXPECT_EQ(b.m_b2RightPrintPos, a.m_b2NextRightPrintPos) << i;
    EXPECT_EQ(b.m_b4VertMoveBeforePrint, a.m_b4NextVertMoveBeforePrint) << i;
    EXPECT_EQ(b.m_ePrintDirection, a.m_eNextPrintDirection) << i;
    EXPECT_EQ(b.m_b2FiregroupCount, a.m_b2NextFiregroupCount) << i;
    EXPECT_EQ(b.m_b2CyanFiregroupCount, a.m_b2NextCyanFiregroupCount) << i;
    EXPECT_EQ(b.m_b2YellowStartPos, a.m_b2NextYellowStartPos) << i;
  }
  // Every header: 16 movement units per row at 600 dpi, the test head's fields.
  for (const auto& s : swaths) {
    EXPECT_EQ(8u * 16, s.info.m_b4VertMoveBeforePrint);
    EXPECT_EQ(static_cast<uint32_t>(CT_CMY), s.info.m_ePrintHead);
    EXPECT_EQ(CL_SLOT1, s.info.m_eSlotType);
    EXPECT_EQ(600, s.info.m_b2Resolution);
    EXPECT_EQ(255u, s.info.m_b4SwathLength);
    EXPECT_EQ(2, s.info.m_bBytesPerFireGroup);
    EXPECT_EQ(8, s.info.m_bOverflow);
    EXPECT_EQ(2, s.info.m_bNumPasses);
    EXPECT_EQ(30, s.info.m_b2PrintSpeed);
  }
  ASSERT_EQ(1u, rig.capture.swathSizes.size());
  EXPECT_EQ(Text(rig.builder->GetPrintController()->GetSwathByteSize()), rig.capture.swathSizes[0]["SwathByteSize"]);
  EXPECT_EQ(Text(swaths[0].bytes.size()), rig.capture.swathSizes[0]["SwathByteSize"]);
  EXPECT_EQ("0", rig.capture.swathSizes[0]["Slot2_OddNozzleOffsetAdjustRTOL"]);
}

TEST_F(SwathBuilderTest, BlankPageSendsNoSwathButItsDropCounts) {
  Start();
  Planes page(40, 30, 3);
  ASSERT_EQ(1, rig.StartPage(page));
  for (uint32_t y = 0; y < page.height; ++y) ASSERT_EQ(1, rig.SendLine(page, y, true));
  ASSERT_EQ(1, rig.EndPage(1));
  EXPECT_TRUE(rig.capture.swaths.empty());
  ASSERT_EQ(1u, rig.capture.dropCounts.size());
  EXPECT_EQ("0", rig.capture.dropCounts[0]["Slot1DropCount1"]);
}

// A colour span shorter than 39 bytes is reported as 39 bytes: widened to
// the right from a left edge below 40, else to the left. Swath columns are
// row bytes plus half the 8-byte margin.
struct SpanCase {
  uint32_t firstByte, lastByte;  // cyan dots in row bytes [first, last]
  uint16_t count, start;         // cyan fire groups and start position
  uint16_t left, right;          // print positions (4800 dpi)
};

class CyanSpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(CyanSpanTest, IsReportedAtLeast39BytesWide) {
  const SpanCase c = GetParam();
  SwathRig rig(StageLibDir());
  ASSERT_TRUE(rig.Ready());
  ASSERT_EQ(1, rig.StartDocument());
  Planes page(800, 2, 3);
  for (uint32_t x = c.firstByte * 8; x < (c.lastByte + 1) * 8; ++x) page.Set(0, 0, x);
  ASSERT_EQ(1, rig.PrintPage(page));
  ASSERT_EQ(1u, rig.capture.swaths.size());
  const auto& s = rig.capture.swaths[0].info;
  EXPECT_EQ(c.count, s.m_b2CyanFiregroupCount);
  EXPECT_EQ(c.start, s.m_b2CyanStartPos);
  EXPECT_EQ(c.left, s.m_b2LeftPrintPos);
  EXPECT_EQ(c.right, s.m_b2RightPrintPos);
}

INSTANTIATE_TEST_SUITE_P(Spans, CyanSpanTest,
                         ::testing::Values(SpanCase{1, 10, 39 * 8, 0, 5 * 64, 15 * 64},
                                           SpanCase{86, 95, 39 * 8, 0, 61 * 64, 100 * 64},
                                           SpanCase{1, 60, 60 * 8, 0, 5 * 64, 65 * 64}));

TEST_F(SwathBuilderTest, LineBelowTheNextExpectedOneIsRefusedAndLaterLinesStillCount) {
  Start();
  const Planes page = NoisePage(40, 20);
  ASSERT_EQ(1, rig.StartPage(page));
  ASSERT_EQ(1, rig.SendLine(page, 0));
  ASSERT_EQ(1, rig.SendLine(page, 5));
  EXPECT_EQ(0, rig.SendLine(page, 5));
  EXPECT_EQ(0, rig.SendLine(page, 3));
  ASSERT_EQ(2u, rig.capture.errors.size());
  EXPECT_EQ("1", rig.capture.errors[0]["ErrorID"]);
  EXPECT_EQ("ESwathBuilder", rig.capture.errors[0]["EObjectName"]);
  EXPECT_EQ("Incoming raster is out of range", rig.capture.errors[0]["ErrorString"]);
  EXPECT_EQ(1, rig.SendLine(page, 6));
}

TEST_F(SwathBuilderTest, LineBeyondThePageHeightIsRefused) {
  Start();
  const Planes page = NoisePage(40, 30);
  PageSettings settings;
  settings.printableHeight = 20;
  settings.slot2VerticalRes = 600;  // the page height comes from the last slot
  ASSERT_EQ(1, rig.StartPage(page, settings));
  EXPECT_EQ(1, rig.SendLine(page, 20));
  EXPECT_EQ(0, rig.SendLine(page, 21));
}

TEST_F(SwathBuilderTest, WithoutBuildingSwathsRastersPassUnchanged) {
  Start();
  const Planes page = NoisePage(40, 10);
  PageSettings settings;
  settings.buildSwaths = 0;
  ASSERT_EQ(1, rig.PrintPage(page, settings));
  EXPECT_TRUE(rig.capture.swaths.empty());
  EXPECT_TRUE(rig.capture.swathSizes.empty());
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), rig.capture.rasterLines);
}

// Quick prints on plain paper close white gaps between lines: by the print
// mode's family, a gap of at least the minimum moves later lines up by one
// step more, a gap of at least the reset gap puts them back in place.
struct WhiteSpaceCase {
  const char* name;
  int32_t family, quality;
  std::vector<uint32_t> sent, forwarded;
};

class WhiteSpaceTest : public ::testing::TestWithParam<WhiteSpaceCase> {};

TEST_P(WhiteSpaceTest, LinesMoveUpByTheFamilysSteps) {
  const WhiteSpaceCase& c = GetParam();
  SwathRig rig(StageLibDir());
  ASSERT_TRUE(rig.Ready());
  ASSERT_EQ(1, rig.StartDocument());
  Planes page(16, 400, 3);
  for (uint32_t y : c.sent) page.Set(0, y, 3);
  PageSettings settings;
  settings.buildSwaths = 0;
  settings.family = c.family;
  settings.quality = c.quality;
  ASSERT_EQ(1, rig.PrintPage(page, settings));
  EXPECT_EQ(c.forwarded, rig.capture.rasterLines);
}

INSTANTIATE_TEST_SUITE_P(
    Families, WhiteSpaceTest,
    ::testing::Values(WhiteSpaceCase{"Family5", 5, PQ_QUICK_PRINT, {0, 20, 21, 40, 200}, {0, 16, 17, 32, 200}},
                      WhiteSpaceCase{"Family4", PF_SORDAVEL, PQ_QUICK_PRINT, {0, 6, 20, 100}, {0, 4, 16, 100}},
                      WhiteSpaceCase{"GapBelowMinimum", 5, PQ_QUICK_PRINT, {0, 9, 18}, {0, 9, 18}},
                      WhiteSpaceCase{"OtherFamily", 3, PQ_QUICK_PRINT, {0, 20, 40}, {0, 20, 40}},
                      WhiteSpaceCase{"NotQuickPrint", 5, PQ_NORMAL, {0, 20, 40}, {0, 20, 40}}),
    [](const ::testing::TestParamInfo<WhiteSpaceCase>& info) { return std::string(info.param.name); });

// A page that can not be set up fails with an error item instead of going
// on: no movement planner, no print mode, a mode that refuses the page, or a
// resolution the page would divide by being 0.
struct RefusedPageCase {
  const char* name;
  const char* movement;
  const char* mode;
  int refuse;
  uint32_t pageVerticalInputRes, modeVerticalInputRes;
  const char* errorID;
};

class RefusedPageTest : public ::testing::TestWithParam<RefusedPageCase> {};

TEST_P(RefusedPageTest, FailsWithAnErrorItem) {
  const RefusedPageCase& c = GetParam();
  SwathRig rig(StageLibDir());
  ASSERT_TRUE(rig.Ready());
  rig.Set("TestRefusePage", c.refuse);
  rig.StartDocument(c.movement, c.mode);
  const size_t docErrors = rig.capture.errors.size();
  const Planes page = NoisePage(40, 20);
  PageSettings settings;
  settings.pageVerticalInputRes = c.pageVerticalInputRes;
  settings.modeVerticalInputRes = c.modeVerticalInputRes;
  EXPECT_EQ(0, rig.StartPage(page, settings));
  ASSERT_EQ(docErrors + 1, rig.capture.errors.size());
  EXPECT_EQ(c.errorID, rig.capture.errors.back()["ErrorID"]);
  EXPECT_EQ(0, rig.SendLine(page, 0));
  EXPECT_EQ(c.errorID, rig.capture.errors.back()["ErrorID"]);
  rig.EndPage();
  EXPECT_TRUE(rig.capture.swaths.empty());
  EXPECT_EQ(1u, rig.capture.dropCounts.size());
  EXPECT_EQ(1, rig.EndDocument());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RefusedPageTest,
    ::testing::Values(RefusedPageCase{"NoMovement", "NoSuchMovement", "TestPMI", 0, 600, 600, "8"},
                      RefusedPageCase{"NoPrintMode", "TestMovement", "NoSuchMode", 0, 600, 600, "8"},
                      RefusedPageCase{"ModeRefusesPage", "TestMovement", "TestPMI", 1, 600, 600, "1"},
                      RefusedPageCase{"NoPageResolution", "TestMovement", "TestPMI", 0, 0, 600, "13"},
                      RefusedPageCase{"NoModeResolution", "TestMovement", "TestPMI", 0, 600, 0, "15"}),
    [](const ::testing::TestParamInfo<RefusedPageCase>& info) { return std::string(info.param.name); });

TEST_F(SwathBuilderTest, MissingPrintModeIsReportedAtDocumentStart) {
  rig.StartDocument("TestMovement", "NoSuchMode");
  ASSERT_EQ(1u, rig.capture.errors.size());
  EXPECT_EQ("8", rig.capture.errors[0]["ErrorID"]);
  EXPECT_EQ("ESwathBuilder", rig.capture.errors[0]["EObjectName"]);
  EXPECT_EQ("Can not allocat in start document.", rig.capture.errors[0]["ErrorString"]);
}

TEST_F(SwathBuilderTest, PageStartPublishesTheModesHeadByAddress) {
  Start();
  const Planes page = NoisePage(40, 4);
  ASSERT_EQ(1, rig.StartPage(page));
  ASSERT_EQ(1u, rig.capture.startPages.size());
  auto* mode = static_cast<testswath::TestPrintModeInfo*>(rig.builder->GetPrintModeInfo());
  EXPECT_EQ(mode->GetHead(), rig.capture.head);
  EXPECT_NE("", rig.capture.startPages[0]["Slot1PrintHead"]);
}

TEST_F(SwathBuilderTest, LinesShorterThanTheirPaddedPlanesAreReadOnlyToTheirEnd) {
  Start();
  // 10 pixels: planes padded to 2 bytes would need 6; the line holds
  // ceil(3 x 10 / 8) = 4, so the third plane is not in it.
  Planes page(10, 16, 3);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 10; x += 3)
      for (unsigned p = 0; p < 3; ++p) page.Set(p, y, x);
  ASSERT_EQ(1, rig.StartPage(page));
  for (uint32_t y = 0; y < 16; ++y) ASSERT_EQ(1, rig.SendLine(page, y, false, 4));
  ASSERT_EQ(1, rig.EndPage());
  Planes expected = page;
  expected.plane[2].assign(expected.plane[2].size(), 0);
  EXPECT_EQ(0u, Mismatches(expected, rig, 1));
}

TEST_F(SwathBuilderTest, RefusedSwathFailsTheLineThatSentIt) {
  Start();
  const Planes page = NoisePage(40, 40);
  rig.capture.answerSwath = 0;
  ASSERT_EQ(1, rig.StartPage(page));
  int refused = 0;
  for (uint32_t y = 0; y < page.height; ++y) refused += rig.SendLine(page, y) == 0;
  EXPECT_GE(refused, 1);
  EXPECT_EQ(0, rig.EndPage());
}

TEST_F(SwathBuilderTest, PagesOfOneDocumentKeepOrRebuildTheirQueues) {
  Start(2);
  struct Page {
    uint32_t width, height;
    int32_t descriptor;
  };
  for (const Page& p : {Page{40, 30, 1000}, Page{200, 20, 1000}, Page{64, 33, 1001}}) {
    PageSettings settings;
    settings.descriptor = p.descriptor;
    const Planes page = NoisePage(p.width, p.height);
    ASSERT_EQ(1, rig.PrintPage(page, settings));
    EXPECT_EQ(0u, Mismatches(page, rig, 1)) << p.width;
    EXPECT_EQ(0u, rig.capture.dotsTwice);
  }
  EXPECT_EQ(3u, rig.capture.dropCounts.size());
  ExpectNoErrors();
}

// A recording may start a page while the last one still holds rows (no end
// page in between), directly or with a refused page in between that has
// already replaced the shinglers. The open page is reported and its rows never
// print with the next page, nor through shinglers that page has replaced (the
// sanitizers see those). The next page names no planes: it stores no row of
// its own, so its end would print whatever the queues still hold.
struct UnendedPageCase {
  const char* name;
  bool refusedPageBetween;
};

class UnendedPageTest : public ::testing::TestWithParam<UnendedPageCase> {};

TEST_P(UnendedPageTest, IsReportedAndTheNextPagePrintsAlone) {
  SwathRig rig(StageLibDir());
  ASSERT_TRUE(rig.Ready());
  rig.Set("TestPasses", 2);  // every row holds a shingler
  rig.Set("TestNozzles", 16);
  ASSERT_EQ(1, rig.StartDocument());
  const Planes open = NoisePage(40, 30);
  ASSERT_EQ(1, rig.StartPage(open));
  for (uint32_t y = 0; y < 5; ++y) ASSERT_EQ(1, rig.SendLine(open, y));  // no swath is complete yet
  PageSettings settings;
  if (GetParam().refusedPageBetween) {
    settings.descriptor = 1001;
    rig.Set("TestRefusePage", 1);
    EXPECT_EQ(0, rig.StartPage(open, settings));
    rig.Set("TestRefusePage", 0);
  }
  const size_t before = rig.capture.swaths.size();
  const Planes next(40, 30, 0);
  EXPECT_EQ(0, rig.StartPage(next, settings));
  testswath::Properties reported;
  if (!rig.capture.errors.empty()) reported = rig.capture.errors.back();
  EXPECT_EQ("1", reported["ErrorID"]);
  EXPECT_EQ("A page started before the previous page ended.", reported["ErrorString"]);
  const size_t errors = rig.capture.errors.size();
  ASSERT_EQ(1, rig.EndPage());
  EXPECT_EQ(before, rig.capture.swaths.size()) << "the open page's rows printed with the next page";
  EXPECT_EQ(errors, rig.capture.errors.size());
  EXPECT_EQ(1, rig.EndDocument());
}

INSTANTIATE_TEST_SUITE_P(Pages, UnendedPageTest,
                         ::testing::Values(UnendedPageCase{"SameDescriptor", false},
                                           UnendedPageCase{"RefusedPageBetween", true}),
                         [](const ::testing::TestParamInfo<UnendedPageCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SwathBuilderTest, DocumentEndingInsideAPageIsReported) {
  Start(2);
  const Planes page = NoisePage(40, 30);
  ASSERT_EQ(1, rig.StartPage(page));
  for (uint32_t y = 0; y < 5; ++y) ASSERT_EQ(1, rig.SendLine(page, y));
  EXPECT_EQ(0, rig.EndDocument());
  ASSERT_EQ(1u, rig.capture.errors.size());
  EXPECT_EQ("The document ended before its last page ended.", rig.capture.errors[0]["ErrorString"]);
}

// Swath counts go to the page's counters by cartridge type: a CMY head of two
// drops folds pairs, a Kcm head reorders, K adds as it is, none adds nothing.
struct DropCase {
  const char* name;
  tagDIZCartridgeLocationType slot;
  tagDIZCartridgeType type;
  uint8_t firstHeadDrops;
  std::vector<uint32_t> page;  // the 12 counters after one swath
};

class ArrangeDotCountsTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(ArrangeDotCountsTest, AddsTheSwathToThePage) {
  const DropCase& c = GetParam();
  SwathRig rig(StageLibDir());
  ASSERT_TRUE(rig.Ready());
  ASSERT_EQ(1, rig.StartDocument());
  ASSERT_EQ(1, rig.StartPage(Planes(16, 1, 3)));
  ASSERT_NE(nullptr, rig.capture.head);
  rig.capture.head->SetDrops(c.firstHeadDrops);
  uint32_t counts[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  PrintController* controller = rig.builder->GetPrintController();
  controller->ArrangeDotCounts(c.slot, c.type, counts);
  uint32_t page[12];
  controller->GetDotCountsForThePage(page);
  EXPECT_EQ(c.page, std::vector<uint32_t>(page, page + 12));
}

INSTANTIATE_TEST_SUITE_P(
    Types, ArrangeDotCountsTest,
    ::testing::Values(DropCase{"None", CL_SLOT1, CT_NONE, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      DropCase{"BlackSlot2", CL_SLOT2, CT_K, 1, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
                      DropCase{"ColorOneDrop", CL_SLOT1, CT_CMY, 1, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}},
                      DropCase{"ColorTwoDrops", CL_SLOT1, CT_CMY, 2, {3, 7, 11, 15, 19, 23, 0, 0, 0, 0, 0, 0}},
                      DropCase{"PhotoOneDrop", CL_SLOT2, CT_Kcm, 1, {0, 0, 0, 0, 0, 0, 3, 1, 2, 4, 5, 6}},
                      DropCase{"PhotoTwoDrops", CL_SLOT2, CT_Kcm, 2, {0, 0, 0, 0, 0, 0, 11, 3, 7, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
