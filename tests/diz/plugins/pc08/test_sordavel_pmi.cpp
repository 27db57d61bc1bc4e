// The Sordavel print modes: mode selection, the page set-up of SetMode on the
// real Dorminth heads and a recording movement, directions, alignment and the
// underfeed factor, in the build the test is compiled for.
#include <gtest/gtest.h>
#include <pcg/sordavelmodes.h>
#include <pcg/sordavelpmi.h>
#include <diz/printhead.h>
#include <zyta/properties.h>

#include "pmidrive.h"

#include <string>
#include <vector>

namespace {

#ifdef CVN_FAMILY_PB08
// Runs pages through SordavelPrintModeInfo and compares the resulting mode state, print heads and
// recorded movement calls with worked values. Mode selection is tested as a plain function; the
// other tests make a Fixture, fill a pmidrive::Page and call pmidrive::SetMode before they read or
// change anything. Settings are placed in the fixture's properties ahead of SetMode, while
// alignment, segment steps and direction queries follow it because they work on the mode it sets
// up. This constant picks the expected values where the two builds differ.
constexpr bool kPb08 = true;
#else
constexpr bool kPb08 = false;
#endif

// Each Fixture is a fresh document, so directions, heads and mode fields do not carry over between
// cases. The settings and the movement are declared before pmi because pmi is given their
// addresses and is destroyed first.
struct Fixture {
  ZYTA::PROPERTIES settings;
  pmidrive::RecordingMovement movement;
  SordavelPrintModeInfo pmi;
  Fixture() {
    pmi.SetDebugProperties(&settings);
    pmi.StartDocument(&movement);
  }
  const SordavelModeState& s() const { return pmi.GetState(); }
  Printhead* Head(unsigned slot) {
    // The array is zeroed first, so a slot that GetPrintheads leaves alone reads as null. The slot
    // must be 0 or 1.
    Printhead* heads[2] = {};
    pmi.GetPrintheads(heads);
    return heads[slot];
  }
};

// Copies only the entries in use, so a comparison checks the count together with the values.
std::vector<unsigned> Types(const SordavelModeState& s) {
  return std::vector<unsigned>(s.swathTypes, s.swathTypes + s.swathTypeCount);
}
std::vector<unsigned> Segments(const SordavelModeState& s, unsigned slot) {
  return std::vector<unsigned>(s.segmentOrder[slot], s.segmentOrder[slot] + s.segmentOrderSize[slot]);
}

TEST(SordavelModeSelection, ByDescriptorDualAlternateAndSubFamily) {
  struct Case {
    int descriptor;
    bool dual;
    unsigned alt, sub;
    // The family is an argument of the selection and not taken from the build, so both families'
    // rows are checked in either build.
    bool pb08;
    const char* name;  // null: no mode
  } cases[] = {
      {5, false, 0, 30, false, "SetupK_300x600_1pass"},
      {7, true, 0, 30, false, "SetupCMYK_300x600_1passDualHead"},
      {7, false, 0, 30, false, "SetupCMYK_300x600_1pass"},
      {20, false, 4, 30, false, "SetupCcMmYyK_600x600_2pass"},
      {20, true, 4, 30, false, "SetupCcMmYyK_600x600_2passDualHeadAlt4"},
      {20, true, 3, 30, false, "SetupCcMmYyK_600x600_4passDualHead"},
      {34, true, 1, 30, false, "SetupCCccMMmmYYyyK_600x600_4passDualHeadAlt1"},
      {34, true, 2, 30, false, "SetupCCccMMmmYYyyK_600x600_4passDualHeadAlt2"},
      {34, true, 0, 30, false, "SetupCCccMMmmYYyyK_600x600_4passDualHead"},
      {41, false, 0, 42, false, "SetupK_1200x600_2pass"},
      {41, false, 0, 45, false, "SetupK_1200x600_2pass"},
      {41, false, 0, 41, false, "SetupK_1200x600_4pass"},
      {41, false, 0, 30, true, "SetupK_1200x600_2pass"},
      {53, false, 0, 44, false, "SetupCcMmYy_1200x1200_4pass_K_1200x1200_2pass"},
      {53, false, 0, 30, false, "SetupCcMmYyK_1200x1200_4pass"},
      {53, false, 0, 30, true, "SetupCcMmYy_1200x1200_4pass_K_1200x1200_2pass"},
      {53, false, 7, 30, false, "SetupCcMmYyK_1200x1200_4pass"},
      {53, true, 3, 30, false, "SetupCcMmYyK_1200x1200_8passDualHeadAlt3"},
      {53, true, 5, 30, false, "SetupCcMmYyK_1200x1200_4passDualHeadAlt5"},
      {53, true, 6, 30, false, "SetupCcMmYyK_1200x1200_8passDualHeadAlt6"},
      {53, true, 7, 30, false, "SetupCcMmYyK_1200x1200_8passDualHead"},
      {53, true, 0, 44, false, "SetupCcMmYyK_1200x1200_4passDualHead"},
      {54, true, 0, 30, false, "SetupCcMmYyK_1200x1200_8passDualHead"},
      {54, false, 0, 30, false, "SetupCcMmYyK_1200x1200_8pass"},
      {109, true, 0, 30, false, "SetupCcMmYy_2400x1200_cmK_4800x1200_16passDualHead"},
      {111, false, 0, 30, false, "SetupCcMmYyccmmKK_600x600_2pass"},
      {111, true, 0, 30, false, "SetupCcMmYyccmmKK_600x600_4passDualHead"},
      {115, true, 0, 30, true, "SetupCcMmYyccmmKK_600x600_1passFast"},
      {9, false, 0, 30, false, nullptr},
      {1, false, 0, 30, false, nullptr},
      {116, false, 0, 30, true, nullptr},
  };
  for (const Case& c : cases) {
    // Sub-families 42 to 45 select like pb08 where the descriptor distinguishes them: descriptor
    // 41 gives two passes on 42 and 45, but four on 41, just below the range. The alternate counts
    // only with the matching head set-up: descriptor 53 with alternate 7 and a single head gets
    // the same mode as with alternate 0.
    const SordavelModeRow* row = SelectSordavelMode(c.descriptor, c.dual, c.alt, c.sub, c.pb08);
    SCOPED_TRACE(std::to_string(c.descriptor) + (c.dual ? " dual" : "") + " alt " + std::to_string(c.alt) + " sub " +
                 std::to_string(c.sub) + (c.pb08 ? " pb08" : ""));
    if (!c.name) {
      // A descriptor without a mode yields a null row, which callers have to expect.
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->name, c.name);
    }
  }
}

TEST(SordavelModes, Descriptor109SetsTwoAdvancesAndTheShingleRange) {
  Fixture f;
  pmidrive::Page page;
  page.descriptor = 109;
  page.slot2Type = 2;
  page.horizontalInputRes[0] = 2400;
  page.horizontalInputRes[1] = 4800;
  page.verticalRes[0] = page.verticalRes[1] = 1200;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  const SordavelModeState& s = f.s();
  ASSERT_EQ(s.advanceCount, 2);
  EXPECT_EQ(s.advances[0], 17u);
  EXPECT_EQ(s.advances[1], 21u);
  // Each colour run is one swath long here, as the types are 0 and 1, so the range is the larger
  // single advance, 21, and not the sum 17 + 21 = 38.
  EXPECT_EQ(s.shingleRange, 21u);
  EXPECT_EQ(Types(s), (std::vector<unsigned>{0, 1}));
  // Type 2 fixes the direction at 0 and type 1 fixes it at 1; type 0 is bidirectional.
  EXPECT_EQ(f.pmi.GetDirectionType(CL_SLOT1), 2u);
  EXPECT_EQ(f.pmi.GetDirectionType(CL_SLOT2), 1u);
  // Both slots spread their segments over the same 16 passes: slot 1 has four segments of four
  // passes, slot 2 eight segments of two.
  EXPECT_EQ(Segments(s, 0), (std::vector<unsigned>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
  EXPECT_EQ(Segments(s, 1), (std::vector<unsigned>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
  EXPECT_EQ(s.jobInfo[0].firingResolution, 600);
  // The nozzle-type count survives InitializePrinthead, which resets it.
  EXPECT_EQ(f.Head(0)->GetNumNozzleTypes(), 2);
  EXPECT_EQ(f.Head(0)->GetNumPasses(), 16);
  // The limit is the bottom less the distance: 6600 - 135 = 6465.
  EXPECT_EQ(f.movement.Find("InitializeBOPMovement"),
            "InitializeBOPMovement steps=9 distance=135 rows=16 limit=6465 bottom=6600");
}

TEST(SordavelModes, PageDependentValues) {
  struct Case {
    const char* what;
    int descriptor;
    unsigned edge, sub, dual;
    uint16_t option;  // "SegmentOrderOption"
    uint32_t advance0;
    // One speed for each slot; descriptor 105 with a single head is the case where the two differ.
    uint16_t speed[2];
  } cases[] = {
      {"12 edge to edge", 12, 1, 30, 0, 0, 80, {30, 30}},
      {"12 plain", 12, 0, 30, 0, 0, 160, {30, 30}},
      {"5 on 28", 5, 0, 28, 0, 0, 320, {60, 60}},
      {"5 on 13", 5, 0, 13, 0, 0, 320, {50, 50}},
      {"5 on 30", 5, 0, 30, 0, 0, 320, {40, 40}},
      {"5 on 38", 5, 0, 38, 0, 0, 320, {uint16_t(kPb08 ? 40 : 50), uint16_t(kPb08 ? 40 : 50)}},
      {"5 on 34", 5, 0, 34, 0, 0, 320, {uint16_t(kPb08 ? 50 : 40), uint16_t(kPb08 ? 50 : 40)}},
      {"6 on 19", 6, 0, 19, 0, 0, 160, {50, 50}},
      {"105 single head", 105, 0, 30, 0, 0, 80, {30, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture keeps the speed and advance of one case from standing in for values that the
    // next case failed to set.
    Fixture f;
    pmidrive::Page page;
    page.descriptor = c.descriptor;
    page.edgeToEdge = c.edge;
    page.subFamily = c.sub;
    page.dualHead = c.dual;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    // Edge to edge halves the advance of descriptor 12, from 160 to 80.
    EXPECT_EQ(f.s().advances[0], c.advance0);
    EXPECT_EQ(f.s().printSpeed[0], c.speed[0]);
    EXPECT_EQ(f.s().printSpeed[1], c.speed[1]);
  }
}

TEST(SordavelModes, SegmentOrderOptionOfDescriptor83) {
  struct Case {
    const char* option;
    std::vector<unsigned> order;
  } cases[] = {
      {"2", {0, 3, 3, 0, 1, 2, 2, 1, 2, 1, 1, 2, 3, 0, 0, 3}},
      {"7", {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},
      {"1", {0, 0, 3, 3, 1, 1, 2, 2, 2, 2, 1, 1, 3, 3, 0, 0}},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The option is set before SetMode, which is where the segment order is worked out.
    f.settings.SetProperty("SegmentOrderOption", c.option, "ESwathBuilder");
    pmidrive::Page page;
    page.descriptor = 83;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    // Each order visits segments 0 to 3 four times in 16 passes; the option changes only the
    // sequence. Option 7 finishes one segment before the next, while option 2 starts 0, 3, 3, 0.
    EXPECT_EQ(Segments(f.s(), 0), c.order) << "option " << c.option;
  }
}

TEST(SordavelModes, RowWidthRoundedUpToTheColumnGroup) {
  Fixture f;
  pmidrive::Page page;
  page.descriptor = 53;
  page.horizontalInputRes[0] = page.horizontalInputRes[1] = 1200;
  page.rowBytes[0] = 101;
  page.rowBytes[1] = 100;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  // SetMode writes the rounded width back into the page. With groups of two bytes, 101 becomes
  // 102, which makes 102 / 2 = 51 groups, and the even 100 stays as it is.
  EXPECT_EQ(page.rowBytes[0], 102);
  EXPECT_EQ(page.rowBytes[1], 100);
  EXPECT_EQ(f.s().jobInfo[0].columnGroupSize, 2);
  EXPECT_EQ(f.s().jobInfo[0].columnGroupCount, 51);
  EXPECT_EQ(f.s().jobInfo[0].positionsPerColumn, 4);
}

TEST(SordavelModes, ShingleRangeFollowsTheLongestRunOfColourSwaths) {
  struct Case {
    int descriptor;
    std::vector<unsigned> types;
    // For types 0 0 1 0 0 the colour run starts at the fourth entry and continues through the
    // first two, so it covers four swaths and the range is 39 + 41 + 39 + 41 = 160.
    uint32_t range;
  } cases[] = {
      {111, {0, 1}, 79},                 // advances 77, 79: the larger one
      {20, {0, 0, 1, 0, 0}, 39 + 41 + 39 + 41},  // the run wraps round: four advances
      {34, {0, 0, 0, 0, 1}, 39 + 41 + 39 + 41},
  };
  for (const Case& c : cases) {
    Fixture f;
    pmidrive::Page page;
    page.descriptor = c.descriptor;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    EXPECT_EQ(Types(f.s()), c.types);
    EXPECT_EQ(f.s().shingleRange, c.range) << c.descriptor;
  }
}

TEST(SordavelModes, PageWithoutAModeKeepsThePreviousModeFields) {
  Fixture f;
  pmidrive::Page page;
  page.descriptor = 20;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  // Descriptor 9 has no mode, yet SetMode still returns 1. Success therefore does not imply a
  // current row, and GetCurrentModeRow must be checked for null.
  page.descriptor = 9;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  EXPECT_EQ(f.pmi.GetCurrentModeRow(), nullptr);
  // These values all belong to descriptor 20; only the row pointer was cleared.
  EXPECT_EQ(f.s().passes[0], 1);
  EXPECT_EQ(f.s().printSpeed[0], 30);
  EXPECT_EQ(f.s().segmentOrderSize[0], 1);
  EXPECT_EQ(f.s().advances[0], 39u);
  EXPECT_EQ(Types(f.s()), (std::vector<unsigned>{0, 0, 1, 0, 0}));
  EXPECT_EQ(f.pmi.GetShingleMode(0, 0, 0), 2);
}

TEST(SordavelModes, Alternate5WritesAllTwelveSwathTypes) {
  Fixture f;
  pmidrive::Page page;
  page.descriptor = 53;  // 0 0 1 0 0 1 0 1 0 0 1 0
  // This first page leaves ones at indexes 2, 5, 7 and 10. If the second mode wrote only the start
  // of its list, those ones would survive in the result below.
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  page.dualHead = 1;
  page.alternateMode = 5;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  EXPECT_EQ(Types(f.s()), (std::vector<unsigned>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SordavelModes, PrintDirectionSetting) {
  // Indexed by the option: 1 and 2 force the same direction type on both slots, 4 to 9 give each
  // slot its own, and 0, 3 and 10 end with both slots bidirectional.
  const uint32_t expected[11][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 2}, {2, 1},
                                    {1, 0}, {2, 0}, {0, 1}, {0, 2}, {0, 0}};
  for (unsigned option = 0; option <= 10; ++option) {
    Fixture f;
    f.settings.SetProperty("PrintDirection", option, "ESwathBuilder");
    pmidrive::Page page;
    page.descriptor = 12;  // bidirectional on both slots
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    EXPECT_EQ(f.pmi.GetDirectionType(CL_SLOT1), expected[option][0]) << option;
    EXPECT_EQ(f.pmi.GetDirectionType(CL_SLOT2), expected[option][1]) << option;
  }
}

TEST(SordavelModes, TestPrintDirection) {
  {  // (a) bidirectional: the same band keeps the direction, a paper move flips it
    Fixture f;
    pmidrive::Page page;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    // The second argument says whether the call is for the same band. The direction starts at 1,
    // and repeated calls keep it while the movement reports no new paper move.
    EXPECT_EQ(f.pmi.GetPrintDirection(CL_SLOT1, 1), 1u);
    EXPECT_EQ(f.pmi.GetPrintDirection(CL_SLOT1, 1), 1u);
    // The comparison is with the move count seen at the previous call, so each increase flips the
    // direction once, even within a band.
    f.movement.moves = 1;
    EXPECT_EQ(f.pmi.GetPrintDirection(CL_SLOT1, 1), 0u);
    f.movement.moves = 2;
    EXPECT_EQ(f.pmi.GetPrintDirection(CL_SLOT1, 1), 1u);
    EXPECT_EQ(f.pmi.GetPrintDirection(CL_SLOT1, 0), 0u);  // a new band always flips
  }
  // (b) descriptor 53, third swath type, slot 2 has data: keeps the direction
  // on sub-families 42 to 45 (pb08: on every sub-family).
  struct Case {
    unsigned sub;
    uint32_t direction;
  } cases[] = {{44, 1}, {30, kPb08 ? 1u : 0u}};
  for (const Case& c : cases) {
    Fixture f;
    pmidrive::Page page;
    page.descriptor = 53;
    page.dualHead = 1;  // both slots bidirectional
    page.subFamily = c.sub;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    // Two steps from the first swath type reach the third, the only position for which this rule
    // is tested.
    f.pmi.IncrementSwathTypeToBuild();
    f.pmi.IncrementSwathTypeToBuild();
    // TestPrintDirection predicts without storing the flip: on sub-family 30 outside pb08, this
    // call and the one below both answer 0, where a stored flip would have turned the second into
    // 1.
    EXPECT_EQ(f.pmi.TestPrintDirection(CL_SLOT1, 0), c.direction) << c.sub;
    // Slot 1 keeps its data and slot 2 has none, which removes the reason to hold the direction,
    // so a new band flips it from 1 to 0.
    unsigned none[2] = {1, 0};
    f.pmi.SetDataPresent(none);
    EXPECT_EQ(f.pmi.TestPrintDirection(CL_SLOT1, 0), 0u);
  }
  {  // fixed direction types answer alone
    Fixture f;
    pmidrive::Page page;
    page.descriptor = 109;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    // The same-band argument has no say here: type 2 answers 0 and type 1 answers 1.
    EXPECT_EQ(f.pmi.TestPrintDirection(CL_SLOT1, 1), 0u);
    EXPECT_EQ(f.pmi.TestPrintDirection(CL_SLOT2, 1), 1u);
  }
}

TEST(SordavelModes, FarBidiAdjustment) {
  struct Case {
    const char* what;
    unsigned resolution;
    int descriptor;
    uint16_t bidi, farBidi;
    // The expected shifts are signed, with the left-to-right value first. D in the case names is
    // farBidi - bidi, for example 61 - 40 = 21. A full correction moves both directions by equal
    // and opposite amounts; a split one divides a single total, so 21 at 600 becomes -1 and 2, a
    // total of 3.
    int16_t ltor, rtol, rem1, rem0, steps1, steps0;
    unsigned flag;
  } cases[] = {
      {"equal", 600, 12, 50, 50, 0, 0, 0, 0, 0, 0, 0},
      {"600 D=21 split", 600, 12, 40, 61, -1, 2, 0, 0, -1, 2, 0},
      {"600 D=4 plain", 600, 12, 40, 44, 0, 0, 0, 0, 0, 0, 0},
      {"600 D=-13 full", 600, 12, 53, 40, 1, -1, 0, 0, 1, -1, 0},
      {"1200 D=3 bidirectional: plain", 1200, 12, 40, 43, 0, 0, 0, 0, 0, 0, 0},
      {"1200 D=4 bidirectional: full", 1200, 12, 40, 44, -1, 1, -1, 1, 0, 0, 1},
      {"1200 D=4 one direction: split", 1200, 109, 40, 44, 0, 1, 0, 1, 0, 0, 1},
      {"2400 D=10 bidirectional: full", 2400, 12, 40, 50, -3, 3, -3, 3, 0, 0, 1},
      {"4800 D=6 moves by one", 4800, 12, 40, 46, -2, 2, -2, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    pmidrive::Page page;
    page.descriptor = c.descriptor;
    // The resolution decides the threshold: a difference of 4 changes nothing at 600 but is
    // corrected at 1200, where 3 is still too small for a bidirectional slot.
    page.horizontalInputRes[0] = page.horizontalInputRes[1] = c.resolution;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    unsigned short bidi[2][3], far[2][3];
    for (auto& row : bidi) row[0] = row[1] = row[2] = c.bidi;
    for (auto& row : far) row[0] = row[1] = row[2] = c.farBidi;
    // Starting from 7 shows that SetAlignmentAdjust writes the flag even when the answer is 0.
    unsigned flags[2] = {7, 7};
    f.pmi.SetAlignmentAdjust(bidi, far, flags);
    const SordavelModeState& s = f.s();
    EXPECT_EQ(s.nozzleOffsetLtoR[0][1], c.ltor);
    EXPECT_EQ(s.nozzleOffsetRtoL[0][1], c.rtol);
    // At 600 the whole shift is kept as steps and the remainders are 0. From 1200 upwards the
    // shift is kept as a remainder, the steps are 0 and the flag is set, so later code has to
    // apply it through CalculateHorizontalShift.
    EXPECT_EQ(s.shiftRemainderDir1[0][1], c.rem1);
    EXPECT_EQ(s.shiftRemainderDir0[0][1], c.rem0);
    EXPECT_EQ(s.shiftStepsDir1[0][1], c.steps1);
    EXPECT_EQ(s.shiftStepsDir0[0][1], c.steps0);
    EXPECT_EQ(flags[0], c.flag);
    short out[8];
    f.pmi.GetNozzleOffsets(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7]);
    EXPECT_EQ(out[0], c.ltor);
    EXPECT_EQ(out[1], c.rtol);
    EXPECT_EQ(out[2], 0);
  }
}

TEST(SordavelModes, HorizontalShiftOfASegment) {
  struct Case {
    const char* what;
    int descriptor;
    unsigned resolution;
    uint16_t farBidi;       // near alignment 40
    unsigned char advance;  // segments to step on
    bool direction0;        // after one flip of the bidirectional slot 1
    // Bit 0 switches the calculation off: the first argument, 5, comes back and the shift stays 0.
    unsigned short flags;
    uint8_t result;
    short shift;
  } cases[] = {
      {"1200 full, direction 1", 12, 1200, 44, 0, false, 0, 1, 0},
      {"1200 full, direction 0: a step up", 12, 1200, 44, 0, true, 0, 1, 1},
      {"1200 full, segment 1, direction 1: a step down", 46, 1200, 44, 2, false, 0, 0, -1},
      {"2400 full, direction 1", 12, 2400, 50, 0, false, 0, 3, 0},
      {"2400 full, direction 0", 12, 2400, 50, 0, true, 0, 1, 1},
      {"bit 0 of the flags: unchanged", 12, 1200, 44, 0, false, 1, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    pmidrive::Page page;
    page.descriptor = c.descriptor;
    page.horizontalInputRes[0] = page.horizontalInputRes[1] = c.resolution;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    unsigned short bidi[2][3] = {{40, 40, 40}, {40, 40, 40}};
    unsigned short far[2][3] = {{c.farBidi, c.farBidi, c.farBidi}, {c.farBidi, c.farBidi, c.farBidi}};
    unsigned flags[2];
    // The alignment must be set after SetMode and before the shift is calculated, because the
    // calculation uses the remainders stored here. These values give -1 and 1 at 1200, and -3 and
    // 3 at 2400.
    f.pmi.SetAlignmentAdjust(bidi, far, flags);
    f.pmi.IncrementSegment(CL_SLOT1, c.advance);
    if (c.direction0) {
      // Asking for a new band flips the stored direction from 1 to 0, so the call below uses the
      // remainder of the other direction.
      ASSERT_EQ(f.pmi.GetPrintDirection(CL_SLOT1, 0), 0u);
    }
    short shift = 0;
    // The result is the segment position less the remainder, wrapped into the positions of one
    // step, with the wraps counted in shift. At 2400, with four positions, direction 1 gives 0 + 3
    // = 3 and no step; direction 0 gives 0 - 3 = -3, which becomes 1 with a shift of 1. At 1200,
    // segment 1 gives 1 + 1 = 2, which becomes 0 with a shift of -1.
    EXPECT_EQ(f.pmi.CalculateHorizontalShift(5, 0, c.flags, &shift, CL_SLOT1), c.result);
    EXPECT_EQ(shift, c.shift);
  }
}

TEST(SordavelModes, NozzleOffsetsAt300DpiAreZero) {
  Fixture f;
  pmidrive::Page page;
  page.descriptor = 7;
  page.horizontalInputRes[0] = page.horizontalInputRes[1] = 300;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  // The difference of 30 is larger than the 21 that is corrected at 600, so zeros can only come
  // from the resolution.
  unsigned short bidi[2][3] = {{40, 40, 40}, {40, 40, 40}}, far[2][3] = {{70, 70, 70}, {70, 70, 70}};
  unsigned flags[2];
  f.pmi.SetAlignmentAdjust(bidi, far, flags);
  // Filled with 9 so that an output left unwritten fails the check below.
  short out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  f.pmi.GetNozzleOffsets(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7]);
  for (short v : out) EXPECT_EQ(v, 0);
}

TEST(SordavelModes, UnderfeedFactor) {
  struct Case {
    unsigned sub, media;
    // Null leaves the setting absent, and the adjustment is then on; the text "0" turns it off, as
    // the two rows for sub-family 12 show: 3 against 0.
    const char* enabled;
    // Both columns are listed, but only the one for the current build is compared. Sub-family 30
    // is the row where they differ, 0 against 3.
    uint32_t pc08, pb08;
  } cases[] = {
      {12, 1, nullptr, 3, 3}, {28, 3, nullptr, 4, 4}, {30, 1, nullptr, 0, 3},
      {18, 1, nullptr, 0, 0}, {33, 3, nullptr, 0, 0}, {12, 1, "0", 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    if (c.enabled) f.settings.SetProperty("UnderfeedAdjustEnabled", c.enabled, "ESwathBuilder");
    pmidrive::Page page;
    page.subFamily = c.sub;
    page.media = c.media;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    EXPECT_EQ(f.pmi.CalcUnderfeedAdjustmentFactor(), kPb08 ? c.pb08 : c.pc08) << c.sub;
  }
}

TEST(SordavelModes, VerticalAlignmentOfTheTwoHeads) {
  // Both heads use all their nozzles, so neither range can move: the whole
  // difference from 14 becomes the vertical adjust of head 1 (below 14) or
  // head 2 (above), in print rows; 30 is first cut to 28 and stored so.
  struct Case {
    unsigned short adjust, stored, head1, head2;
  } cases[] = {{30, 28, 0, 14}, {20, 20, 0, 6}, {14, 14, 0, 0}, {10, 10, 4, 0}};
  // Worked through: 30 is cut to 28 and gives head 2 an adjust of 28 - 14 = 14, 20 gives it 6, and
  // 10 gives head 1 an adjust of 14 - 10 = 4. Only one head is adjusted at a time.
  for (const Case& c : cases) {
    Fixture f;
    pmidrive::Page page;
    page.verticalAdjust = c.adjust;
    ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
    EXPECT_EQ(f.s().verticalAdjust, c.stored) << c.adjust;
    EXPECT_EQ(f.Head(0)->GetVerticalAdjust(), c.head1) << c.adjust;
    EXPECT_EQ(f.Head(1)->GetVerticalAdjust(), c.head2) << c.adjust;
    EXPECT_EQ(f.Head(0)->GetNozzleAdjustAmount(), 0);
    EXPECT_EQ(f.Head(1)->GetNozzleAdjustAmount(), 0);
  }
}

TEST(SordavelModes, EdgeToEdgeSetsUpTheMovement) {
  Fixture f;
  pmidrive::Page page;
  page.descriptor = 12;
  page.edgeToEdge = 1;
  page.subFamily = kPb08 ? 33 : 30;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  const SordavelModeState& s = f.s();
  EXPECT_EQ(s.e2eTopStart, 104u);
  EXPECT_EQ(s.e2eTopEnd, 344u);
  EXPECT_EQ(s.e2eBottomLimitA, kPb08 ? 6960u : 6240u);
  // Nozzles 0 to 79 count in the edge table while the head runs to 159, so half the head is used
  // there; this matches the edge-to-edge advance of 80 for this descriptor.
  EXPECT_EQ(s.e2eLastNozzleA[0], 79);
  EXPECT_EQ(s.maxNozzle[0], 159);
  EXPECT_NE(f.movement.Find("InitializeE2EMovement"), "");
  // On an edge-to-edge page the call is passed on to the movement's E2E variant with its argument
  // unchanged.
  f.pmi.GetVerticalMovement(-1);
  EXPECT_NE(f.movement.Find("GetVerticalMovementE2E -1"), "");
}

TEST(SordavelModes, EdgeTableOfOneStepCopiesTheAdvances) {
  // A 161-nozzle black head: one advance of 80 and an excess of one row.
  Fixture f;
  // The head size has to be in the settings before the first SetMode, because that call makes the
  // heads.
  f.settings.SetProperty("Slot2HeadSize", "161", "ESwathBuilder");
  pmidrive::Page page;
  page.descriptor = 14;
  page.edgeToEdge = 1;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  // The count is asserted first, since the advance below is meaningful only if the table has an
  // entry.
  ASSERT_EQ(f.s().e2eAdvanceCountA, 1);
  EXPECT_EQ(f.s().e2eAdvancesA[0], 80);
  EXPECT_EQ(f.s().e2eAdvanceCountB, 1);
}

TEST(SordavelModes, HeadsMadeOnceStaggeredOnceAndReplacedForTheOtherCartridge) {
  Fixture f;
  // A stagger other than zero is needed here: if it were applied again on the second page, the
  // colour delays would grow and the comparison would fail.
  f.settings.SetProperty("StaggerAmountSlot1Bank1", "2", "ESwathBuilder");
  pmidrive::Page page;
  page.slot2Type = 2;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  Printhead* first = f.Head(0);
  // The delays are copied out before the second SetMode, because the same head object is reused
  // and could be changed in place.
  int delays1[4] = {}, delays2[4] = {};
  first->GetColorDelays(delays1);
  EXPECT_EQ(f.Head(1)->GetHeadType(), 2);
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  // An unchanged cartridge type keeps the head object, so pointers obtained earlier still refer to
  // the current head.
  EXPECT_EQ(f.Head(0), first);
  f.Head(0)->GetColorDelays(delays2);
  EXPECT_EQ(std::vector<int>(delays1, delays1 + 3), std::vector<int>(delays2, delays2 + 3));
  // A different type in slot 2 makes SetMode replace that head, so a pointer to the old slot 2
  // head must not be kept across this call.
  page.slot2Type = 3;
  ASSERT_EQ(pmidrive::SetMode(f.pmi, page), 1u);
  EXPECT_EQ(f.Head(1)->GetHeadType(), 3);
  EXPECT_EQ(f.Head(1)->GetSlotType(), CL_SLOT2);
}

}  // namespace
