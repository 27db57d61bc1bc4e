// The Vesprin print modes: page set-up from the family-6 descriptors on the
// real Pellion heads (a recording planner and the Pellion planner), refused
// modes, directions, the underfeed factor, head alignment, the
// colour-to-colour adjustment and the horizontal shift.
#include <diz/printhead.h>
#include <gtest/gtest.h>
#include <mono/factories.h>
#include <mono/pellionmovement.h>
#include <mono/vesprinpmi.h>
#include <zyta/properties.h>

#include "pmidrive.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char kSection[] = "ESwathBuilder";

// One family-6 page: slot 1 (colour) and slot 2 (black) passes and planes,
// one horizontal resolution for both slots (input = printing), vertical
// resolution 1200 unless said.
struct Mode {
  int descriptor;
  uint16_t passes[2];
  uint16_t planes[2];
  uint32_t horizontal;
  uint32_t vertical = 1200;
  uint32_t verticalInput = 1200;
  int slot1Type = 4;
  int slot2Type = 3;
};

tagBinaryDescriptorInfo Descriptor(const Mode& m) {
  tagBinaryDescriptorInfo d{};
  d.sb4Descriptor = m.descriptor;
  d.sb4Slot1Type = m.slot1Type;
  d.sb4Slot2Type = m.slot2Type;
  d.b2Slot1NumPasses = m.passes[0];
  d.b2Slot2NumPasses = m.passes[1];
  d.b2Slot1NumberOfPlanes = m.planes[0];
  d.b2Slot2NumberOfPlanes = m.planes[1];
  d.b4Slot1HorizontalRes = d.b4Slot2HorizontalRes = m.horizontal;
  d.b4Slot1HorizontalInputRes = d.b4Slot2HorizontalInputRes = m.horizontal;
  d.b4Slot1VerticalRes = d.b4Slot2VerticalRes = m.vertical;
  d.b4Slot1VerticalInputRes = d.b4Slot2VerticalInputRes = m.verticalInput;
  return d;
}

struct Fixture {
  ZYTA::PROPERTIES settings;
  pmidrive::RecordingMovement movement;
  VesprinPrintModeInfo pmi;
  unsigned short rowBytes[2] = {1200, 1200};
  unsigned short underfeed[2] = {0, 0};
  unsigned edgeToEdge = 0;

  explicit Fixture(Movement* planner = nullptr) {
    pmi.SetDebugProperties(&settings);
    pmi.StartDocument(planner ? planner : &movement);
    pmi.SetPrinterFamily(static_cast<tagPrinterFamily>(VesprinPrintModeInfo::kFamily));
    pmi.SetPrinterSubFamily(static_cast<tagPrinterSubFamily>(29));
  }
  void Set(const char* key, uint32_t value) { settings.SetProperty(key, value, kSection); }
  uint32_t SetMode(const tagBinaryDescriptorInfo& d, unsigned short verticalAdjust = 14) {
    return pmi.SetMode(d, rowBytes, verticalAdjust, 6600, edgeToEdge, static_cast<tagDIZCompressionType>(3), 0, 0,
                       underfeed, static_cast<tagDIZMediaType>(1));
  }
  uint32_t SetMode(const Mode& m, unsigned short verticalAdjust = 14) { return SetMode(Descriptor(m), verticalAdjust); }
  const VesprinModeState& s() const { return pmi.GetState(); }
  Printhead* Head(unsigned slot) {
    Printhead* heads[2] = {};
    pmi.GetPrintheads(heads);
    return heads[slot];
  }
  std::vector<unsigned> Advances() const { return {s().advances, s().advances + s().advanceCount}; }
  std::vector<unsigned> Types() const { return {s().swathTypes, s().swathTypes + s().swathTypeCount}; }
  std::vector<unsigned> Segments(unsigned slot) const {
    return {s().segmentOrder[slot], s().segmentOrder[slot] + s().segmentOrderSize[slot]};
  }
  // First shingle mode of slot 1 colour 0 and slot 2 colour 0, both
  // variants equal.
  std::vector<unsigned> Shingles() {
    EXPECT_EQ(pmi.GetShingleMode(0, 2, 0), pmi.GetShingleMode(0, 2, 1));
    EXPECT_EQ(pmi.GetShingleMode(1, 1, 0), pmi.GetShingleMode(1, 1, 1));
    return {pmi.GetShingleMode(0, 0, 0), pmi.GetShingleMode(1, 0, 1)};
  }
};

const Mode k152{152, {6, 0}, {3, 0}, 1200};
const Mode k65{65, {8, 0}, {3, 0}, 2400};
const Mode k7{7, {1, 1}, {3, 1}, 300, 1200, 600};
const Mode k145{145, {4, 4}, {3, 1}, 2400};
const Mode k131{131, {2, 2}, {3, 1}, 1200};
const Mode k5{5, {0, 1}, {0, 1}, 300, 1200, 600, 1};

}  // namespace

TEST(VesprinModes, SetupModeByDescriptorAndDebuggingKeys) {
  struct Case {
    const char* what;
    Mode mode;
    uint32_t taper, passOverride;
    std::vector<unsigned> advances, types, shingles, segments0;
    unsigned passes, speed, onePass;
  } cases[] = {
      {"152, six passes", k152, 0, 0, {106}, {0}, {1, 1}, {0, 1}, 6, 30, 0},
      {"65, eight passes at 2400", k65, 0, 0, {80}, {0}, {23, 4}, {0, 1, 2, 3}, 8, 30, 0},
      {"7, taper 16", k7, 16, 0, {624}, {0, 1}, {24, 24}, {0}, 1, 60, 1},
      {"7, taper 12 is no taper", k7, 12, 0, {640}, {0, 1}, {1, 1}, {0}, 1, 60, 1},
      {"145, four passes each", k145, 0, 0, {160}, {0, 1}, {1, 2}, {0, 1, 2, 3}, 4, 30, 0},
      {"145, taper 8", k145, 8, 0, {158}, {0, 1}, {24, 25}, {0, 1, 2, 3}, 4, 30, 0},
      {"131 with NumOfPasses 4", k131, 0, 4, {160}, {0, 1}, {2, 4}, {0, 1}, 4, 30, 0},
      {"131 with NumOfPasses 8", k131, 0, 8, {80}, {0, 1}, {4, 11}, {0, 1}, 8, 30, 0},
      {"5, black alone", k5, 0, 0, {640}, {1}, {1, 1}, {0}, 1, 60, 1},
      {"two lines per nozzle", Mode{143, {4, 0}, {3, 0}, 2400, 2400}, 0, 0, {319, 321}, {0}, {1, 1},
       {0, 0, 1, 1, 2, 2, 3, 3}, 4, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Set("TaperSize", c.taper);
    f.Set("NumOfPasses", c.passOverride);
    ASSERT_EQ(1u, f.SetMode(c.mode));
    EXPECT_EQ(c.advances, f.Advances());
    EXPECT_EQ(c.types, f.Types());
    EXPECT_EQ(c.shingles, f.Shingles());
    EXPECT_EQ(c.segments0, f.Segments(0));
    EXPECT_EQ(c.advances[0], f.pmi.GetShingleRange());
    EXPECT_EQ(c.onePass, f.pmi.GetOnePassPrinting());
    for (unsigned slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(c.passes, f.Head(slot)->GetNumPasses());
      EXPECT_EQ(c.speed, f.Head(slot)->GetPrintSpeed());
      EXPECT_EQ(c.mode.planes[slot] != 0, f.Head(slot)->IsActive() != 0);
    }
    // The black head takes one queue per nozzle column.
    EXPECT_EQ(2 * c.mode.planes[1], f.Head(1)->GetNumberOfQueuesNeeded());
  }
}

TEST(VesprinModes, JobInformationAndPlannerSetUp) {
  Fixture f;
  f.rowBytes[0] = 1000;
  f.rowBytes[1] = 1000;
  ASSERT_EQ(1u, f.SetMode(k131));
  PrintModeInfo::JobInfo job[2];
  f.pmi.GetJobInfo(job);
  // I, vertical input, horizontal, vertical, F, pitch, L, 8, L / S, S, R;
  // the black head's row is split over its two columns.
  const std::vector<unsigned> slot1{1200, 1200, 1200, 1200, 600, 1200, 1000, 8, 500, 2, 4};
  const std::vector<unsigned> slot2{1200, 1200, 1200, 1200, 600, 1200, 500, 8, 500, 1, 8};
  for (unsigned slot = 0; slot < 2; ++slot) {
    const PrintModeInfo::JobInfo& j = job[slot];
    EXPECT_EQ(slot == 0 ? slot1 : slot2,
              (std::vector<unsigned>{j.horizontalInputRes, j.verticalInputRes, j.horizontalRes, j.verticalRes,
                                     j.firingResolution, j.baseResolution, j.rowBytes, j.bitsPerByte,
                                     j.columnGroupCount, j.columnGroupSize, j.positionsPerColumn}))
        << slot;
  }
  PrintModeInfo::PrinterInfo printer{};
  f.pmi.GetPrinterInfo(&printer);
  EXPECT_EQ((std::vector<unsigned>{9600, 4800, 2, 240, 3}),
            (std::vector<unsigned>{printer.verticalUnitsPerInch, printer.horizontalUnitsPerInch,
                                   printer.printheadCount, printer.swathRowUnit, printer.printerInfoCode}));
  EXPECT_EQ(f.movement.Find("InitializeMovement"),
            "InitializeMovement advances=320 lines=1 min=0,0 max=639,639 underfeed=0 units=8");
  // Zone start 1280 past the bottom line; zone height 8 per pass less 8.
  EXPECT_EQ(f.movement.Find("InitializeBOPMovement"),
            "InitializeBOPMovement steps=8 distance=8 rows=8 limit=7880 bottom=6600");
  EXPECT_EQ("", f.movement.Find("InitializeE2EMovement"));
  // Swath start (L / S + 16) x 8 x k x 80; swath offset R x k in 8 bits.
  EXPECT_EQ((500u + 16) * 8 * 2 * 80, f.pmi.CalculateSwathStart(f.Head(0), 2));
  EXPECT_EQ(24, f.pmi.CalculateSwathOffset(CL_SLOT1, 6));
  EXPECT_EQ(static_cast<signed char>(8 * 40), f.pmi.CalculateSwathOffset(CL_SLOT2, 40));
  // Each head alone prints part of the page.
  EXPECT_EQ(0u, f.pmi.OneHeadPrinting(CL_SLOT1));
  Fixture black;
  ASSERT_EQ(1u, black.SetMode(k5));
  EXPECT_EQ(1u, black.pmi.OneHeadPrinting(CL_SLOT2));
}

TEST(VesprinModes, EdgeToEdgeHandsPositionsButFamilySixMovesNormally) {
  Fixture f;
  f.edgeToEdge = 1;
  ASSERT_EQ(1u, f.SetMode(k152));
  EXPECT_EQ(f.movement.Find("InitializeE2EMovement"),
            "InitializeE2EMovement limits=368,1008,5960,5960 A=0,0/639,639 106 B=0,0/479,479 106");
  f.movement.advance = 106;
  EXPECT_EQ(106, f.pmi.GetVerticalMovement(-1));
  EXPECT_EQ("GetVerticalMovement -1", f.movement.calls.back());
  // Another family would take the planner's edge moves.
  f.pmi.SetPrinterFamily(PF_SORDAVEL);
  f.pmi.GetVerticalMovement(0);
  EXPECT_EQ("GetVerticalMovementE2E 0", f.movement.calls.back());
}

TEST(VesprinModes, DrivesThePellionPlanner) {
  PellionMovement planner;
  Fixture f(&planner);
  ASSERT_EQ(1u, f.SetMode(k152));
  // 2 x 106 <= 312 < 3 x 106: two cycles of 106 per column.
  EXPECT_EQ(212u, planner.GetNormalBase());
  unsigned position = 0;
  for (int swath = 0; swath < 4; ++swath) {
    const uint16_t move = f.pmi.GetVerticalMovement(swath == 0 ? -1 : static_cast<int>(position));
    if (swath > 0) {
      EXPECT_EQ(106, move) << swath;
    }
    position += move;
    // Every nozzle of both heads stays in use.
    EXPECT_EQ(0, f.Head(0)->GetMinNozzle());
    EXPECT_EQ(639, f.Head(0)->GetMaxNozzle());
  }
  // ResetPrinter restarts the planner's count and the swath types.
  f.pmi.IncrementSwathTypeToBuild();
  f.pmi.ResetPrinter();
  EXPECT_EQ(0xFFFF, f.pmi.GetMovesThisPage());
  EXPECT_EQ(0u, f.pmi.GetSwathTypeToBuild());
}

// Fault: a descriptor record or a debugging key that would divide by zero,
// leave no advance or overrun the 64-entry tables gives a mode of 0; the next
// good page still sets up.
TEST(VesprinModes, ModesThatCannotBeSetUpAnswerZero) {
  struct Case {
    const char* what;
    Mode mode;
    uint32_t taper, passOverride;
  } cases[] = {
      {"no passes in either slot", Mode{152, {0, 0}, {3, 0}, 1200}, 0, 0},
      {"NumOfPasses 8 halves one pass of 146", Mode{146, {1, 0}, {3, 0}, 1200}, 0, 8},
      {"input resolution 0", Mode{152, {6, 0}, {3, 0}, 0}, 0, 0},
      {"black input below the firing resolution (S = 0)", Mode{131, {2, 2}, {3, 1}, 1200}, 0, 0},
      {"vertical resolution below the nozzle pitch", Mode{152, {6, 0}, {3, 0}, 1200, 600}, 0, 0},
      {"vertical resolution 0", Mode{152, {6, 0}, {3, 0}, 1200, 0}, 0, 0},
      {"65 segment entries", Mode{152, {6, 0}, {3, 0}, 1200, 1200 * 33}, 0, 0},
      {"4800 input, 9 lines per nozzle", Mode{65, {8, 0}, {3, 0}, 4800, 1200 * 9}, 0, 0},
      {"taper as tall as the head", Mode{7, {1, 1}, {3, 1}, 300, 1200, 600}, 640, 0},
      {"more passes than the head rows", Mode{152, {641, 0}, {3, 0}, 1200}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Set("TaperSize", c.taper);
    f.Set("NumOfPasses", c.passOverride);
    tagBinaryDescriptorInfo d = Descriptor(c.mode);
    if (std::string(c.what).find("S = 0") != std::string::npos) d.b4Slot2HorizontalInputRes = 600;
    EXPECT_EQ(0u, f.SetMode(d));
    f.Set("TaperSize", 0);
    f.Set("NumOfPasses", 0);
    EXPECT_EQ(1u, f.SetMode(k152));
    EXPECT_EQ(std::vector<unsigned>{106}, f.Advances());
  }
}

// Every combination of awkward resolutions and pass counts either sets up
// within the tables (advances of at least one line, at most 64 segment
// entries, a segment for each slot) or answers 0; the sanitizers watch the
// rest.
TEST(VesprinModes, AwkwardDescriptorsStayInsideTheTables) {
  const uint32_t horizontals[] = {0, 1, 300, 600, 1200, 2400, 4800, 65535};
  const uint32_t verticals[] = {0, 600, 1200, 2400, 1200 * 64, 0xFFFFFFFFu};
  const uint16_t passes[] = {0, 1, 3, 255};
  Fixture f;
  unsigned accepted = 0;
  for (uint32_t override : {0u, 8u})
    for (uint32_t h1 : horizontals)
      for (uint32_t h2 : horizontals)
        for (uint32_t v : verticals)
          for (uint16_t p : passes) {
            f.Set("NumOfPasses", override);
            tagBinaryDescriptorInfo d = Descriptor(Mode{146, {p, p}, {3, 1}, h1, v});
            d.b4Slot2HorizontalInputRes = h2;
            if (f.SetMode(d) != 1) continue;
            ++accepted;
            const VesprinModeState& s = f.s();
            ASSERT_GE(s.advanceCount, 1);
            for (unsigned i = 0; i < s.advanceCount; ++i) ASSERT_GE(s.advances[i], 1u);
            for (unsigned slot = 0; slot < 2; ++slot) {
              ASSERT_GE(s.segmentOrderSize[slot], 1);
              ASSERT_LE(s.segmentOrderSize[slot], VesprinModeState::kMaxEntries);
              ASSERT_NE(0, s.jobInfo[slot].columnGroupSize);
            }
          }
  EXPECT_GT(accepted, 0u);
}

TEST(VesprinModes, PrintDirectionKey) {
  const uint32_t expected[][2] = {{1, 1}, {1, 1}, {2, 2}, {0, 0}, {1, 2}, {2, 1},
                                  {1, 0}, {2, 0}, {0, 1}, {0, 2}, {1, 1}};
  for (uint32_t option = 0; option <= 10; ++option) {
    Fixture f;
    f.Set("PrintDirection", option);
    ASSERT_EQ(1u, f.SetMode(k131));
    EXPECT_EQ(expected[option][0], f.pmi.GetDirectionType(CL_SLOT1)) << option;
    EXPECT_EQ(expected[option][1], f.pmi.GetDirectionType(CL_SLOT2)) << option;
  }
  // 4: the colour head always prints in direction 1, the black head in 0.
  Fixture fixed;
  fixed.Set("PrintDirection", 4);
  ASSERT_EQ(1u, fixed.SetMode(k131));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(1u, fixed.pmi.GetPrintDirection(CL_SLOT1, 0));
    EXPECT_EQ(0u, fixed.pmi.GetPrintDirection(CL_SLOT2, 0));
  }
}

TEST(VesprinModes, AlternatingDirectionFollowsThePaper) {
  Fixture f;
  f.Set("PrintDirection", 3);
  ASSERT_EQ(1u, f.SetMode(k152));
  // The paper has not moved since the set-up: the same band keeps 1.
  EXPECT_EQ(1u, f.pmi.GetPrintDirection(CL_SLOT1, 1));
  EXPECT_EQ(1u, f.pmi.TestPrintDirection(CL_SLOT1, 1));
  EXPECT_EQ(0u, f.pmi.TestPrintDirection(CL_SLOT1, 0));  // without the band test it turns
  f.movement.moves = 1;
  EXPECT_EQ(0u, f.pmi.GetPrintDirection(CL_SLOT1, 1));
  EXPECT_EQ(1u, f.pmi.GetPrintDirection(CL_SLOT1, 0));
}

TEST(VesprinModes, UnderfeedFactor) {
  struct Case {
    uint16_t input;
    uint32_t enabled;
    int factor;
  } cases[] = {{21, 1, 0}, {22, 1, -4}, {39, 1, 0}, {40, 1, 0},  {43, 1, 1},
               {70, 1, 7}, {71, 1, 0},  {43, 0, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    Fixture f;
    f.underfeed[0] = c.input;
    f.Set("UnderfeedAdjustEnabled", c.enabled);
    ASSERT_EQ(1u, f.SetMode(k152));
    EXPECT_EQ(c.factor, static_cast<int>(f.pmi.CalcUnderfeedAdjustmentFactor())) << c.input;
    EXPECT_NE(std::string::npos, f.movement.Find("InitializeMovement").find("underfeed=" + std::to_string(c.factor)))
        << c.input;
  }
}

TEST(VesprinModes, SetupAlignmentByVerticalAdjust) {
  struct Case {
    unsigned short v;
    unsigned margin;      // rows taken off each end of both heads first
    uint32_t vertical;    // slot-1 vertical resolution
    int color[3], black[3];  // lowest, highest, shift
    unsigned short colorAdjust, blackAdjust, stored;
  } cases[] = {
      // Whole heads: the black head cannot move, the rest goes to the
      // heads' vertical adjust.
      {14, 0, 1200, {0, 639, 0}, {0, 639, 0}, 0, 0, 14},
      {10, 0, 1200, {0, 639, 0}, {0, 639, 0}, 4, 0, 10},
      {10, 0, 2400, {0, 639, 0}, {0, 639, 0}, 8, 0, 10},
      {20, 0, 1200, {0, 639, 0}, {0, 639, 0}, 0, 6, 20},
      {40, 0, 1200, {0, 639, 0}, {0, 639, 0}, 0, 14, 28},
      // 600 rows in use: room for both moves.
      {14, 20, 1200, {20, 619, 0}, {20, 619, 0}, 0, 0, 14},
      {10, 20, 1200, {22, 621, 2}, {18, 617, -2}, 0, 0, 10},
      {20, 20, 1200, {17, 616, -3}, {23, 622, 3}, 0, 0, 20},
      {40, 20, 1200, {13, 612, -7}, {27, 626, 7}, 0, 0, 28},
      // One row of margin: the colour head moves 1 of 2 up and the black
      // head cannot take the other 3 below its first row; down, the colour
      // head moves 1 of 7 and the black head 1 of 13.
      {10, 1, 1200, {2, 639, 1}, {0, 637, -1}, 2, 0, 10},
      {28, 1, 1200, {0, 637, -1}, {2, 639, 1}, 0, 12, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + " margin " + std::to_string(c.margin) + " at " + std::to_string(c.vertical));
    Fixture f;
    Mode mode = k145;
    mode.vertical = c.vertical;
    ASSERT_EQ(1u, f.SetMode(mode, 14));
    for (unsigned slot = 0; slot < 2; ++slot) {
      f.Head(slot)->SetMinNozzle(static_cast<unsigned short>(c.margin));
      f.Head(slot)->SetMaxNozzle(static_cast<unsigned short>(639 - c.margin));
    }
    f.pmi.SetVerticalAdjust(c.v);
    f.pmi.SetupAlignment();
    const int* want[2] = {c.color, c.black};
    for (unsigned slot = 0; slot < 2; ++slot) {
      Printhead* h = f.Head(slot);
      EXPECT_EQ(want[slot][0], h->GetMinNozzle()) << slot;
      EXPECT_EQ(want[slot][1], h->GetMaxNozzle()) << slot;
      EXPECT_EQ(want[slot][2], h->GetNozzleAdjustAmount()) << slot;
      EXPECT_EQ(want[slot][0], h->GetMinNozzleForTheMode(2)) << slot;
      EXPECT_EQ(want[slot][1], h->GetMaxNozzleForTheMode(2)) << slot;
    }
    EXPECT_EQ(c.colorAdjust, f.Head(0)->GetVerticalAdjust());
    EXPECT_EQ(c.blackAdjust, f.Head(1)->GetVerticalAdjust());
    EXPECT_EQ(c.stored, f.s().verticalAdjust);
  }
}

TEST(VesprinModes, StaggerNarrowsTheColourRanges) {
  for (int slot2Type : {3, 2}) {
    Fixture f;
    f.settings.SetProperty("StaggerAmountSlot1Bank1", 1u, kSection);
    f.settings.SetProperty("StaggerAmountSlot1Bank2", 2u, kSection);
    f.settings.SetProperty("StaggerAmountSlot1Bank3", 3u, kSection);
    Mode mode = k145;
    mode.slot2Type = slot2Type;
    ASSERT_EQ(1u, f.SetMode(mode));
    for (unsigned char i = 0; i < 3; ++i) {
      EXPECT_EQ(i + 1, f.Head(0)->GetMinNozzleForTheMode(i));
      EXPECT_EQ(639 - (i + 1), f.Head(0)->GetMaxNozzleForTheMode(i));
      // Only a photo cartridge in slot 2 keeps the colour head's amounts.
      const int s = slot2Type == 2 ? i + 1 : 0;
      EXPECT_EQ(s, f.Head(1)->GetMinNozzleForTheMode(i));
      EXPECT_EQ(639 - s, f.Head(1)->GetMaxNozzleForTheMode(i));
    }
    // The planner's moves use the widest of the three ranges.
    f.pmi.GetVerticalMovement(-1);
    EXPECT_EQ(1, f.Head(0)->GetMinNozzle());
    EXPECT_EQ(638, f.Head(0)->GetMaxNozzle());
  }
}

TEST(VesprinModes, Color2ColorAdjustmentByResolution) {
  struct Case {
    uint32_t resolution;
    int d;
    bool fixed;  // slot 1 prints in one direction
    int divisor;
    int dir1[2], dir0[2];  // part, whole
  } cases[] = {
      {300, 5, true, 1, {0, 0}, {0, 0}},
      {600, 21, true, 16, {0, -1}, {0, 2}},
      {600, -21, true, 16, {0, 1}, {0, -2}},
      {600, 13, true, 16, {0, -1}, {0, 1}},
      {600, 4, true, 16, {0, 0}, {0, 0}},
      {1200, 3, false, 8, {0, 0}, {0, 0}},
      {1200, 3, true, 8, {0, 0}, {1, 0}},
      {1200, 4, false, 8, {-1, 0}, {1, 0}},
      {1200, -13, true, 8, {1, 0}, {0, -1}},
      {1200, 7, true, 8, {-1, 0}, {1, 0}},
      {2400, 6, false, 4, {-2, 0}, {2, 0}},
      {2400, 6, true, 4, {-1, 0}, {2, 0}},
      {2400, 19, true, 4, {-1, -1}, {1, 1}},
      {2400, -5, false, 4, {1, 0}, {-1, 0}},
      {4800, 6, true, 2, {-2, 0}, {2, 0}},
      {4800, -6, true, 2, {2, 0}, {-2, 0}},
      {4800, 3, true, 2, {-2, 0}, {2, 0}},
      {4800, 2, true, 2, {0, 0}, {0, 0}},
      {900, 5, true, 1, {0, -5}, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.resolution) + " d " + std::to_string(c.d) + (c.fixed ? " fixed" : " alternating"));
    Fixture f;
    f.Set("PrintDirection", c.fixed ? 1 : 3);
    // The black slot at 1200 keeps a segment at every resolution here.
    tagBinaryDescriptorInfo d = Descriptor(Mode{145, {4, 4}, {3, 1}, c.resolution});
    d.b4Slot2HorizontalInputRes = 1200;
    ASSERT_EQ(1u, f.SetMode(d));
    const unsigned short table[3] = {40, static_cast<unsigned short>(40 + c.d), 0};
    EXPECT_EQ(c.divisor, f.pmi.Color2ColorAdjustment(table, 1));
    EXPECT_EQ(c.dir1[0], f.s().c2cPartDir1[1]);
    EXPECT_EQ(c.dir1[1], f.s().c2cWholeDir1[1]);
    EXPECT_EQ(c.dir0[0], f.s().c2cPartDir0[1]);
    EXPECT_EQ(c.dir0[1], f.s().c2cWholeDir0[1]);
  }
  // Colour 0 has nothing to adjust against itself.
  Fixture f;
  const unsigned short table[3] = {40, 50, 60};
  EXPECT_EQ(0, f.pmi.Color2ColorAdjustment(table, 0));
}

TEST(VesprinModes, HorizontalShiftByColourAndNozzle) {
  struct Case {
    const char* what;
    int descriptor;
    tagDIZCartridgeLocationType slot;
    unsigned char color;
    unsigned short nozzle;
    unsigned char x;
    int position, counter;
  } cases[] = {
      // 2400 dpi input: f = 2 parts of four.
      {"colour 0 odd nozzle", 145, CL_SLOT1, 0, 5, 3, 3, -1},
      {"colour 0 even, x >= f", 145, CL_SLOT1, 0, 4, 3, 1, -1},
      {"colour 0 even, x < f", 145, CL_SLOT1, 0, 4, 1, 3, 0},
      {"colour 1 even", 145, CL_SLOT1, 1, 4, 1, 1, 0},
      {"colour 1 odd, x >= f", 145, CL_SLOT1, 1, 5, 2, 0, -1},
      {"colour 1 odd, x < f", 145, CL_SLOT1, 1, 5, 0, 2, 0},
      {"colour 2 upper column odd", 145, CL_SLOT1, 2, 321, 2, 2, -1},
      {"colour 2 upper column even", 145, CL_SLOT1, 2, 322, 1, 3, 0},
      {"colour 2 lower column odd", 145, CL_SLOT1, 2, 3, 2, 0, -1},
      {"colour 2 lower column even", 145, CL_SLOT1, 2, 2, 1, 1, 0},
      {"fourth colour", 145, CL_SLOT1, 3, 5, 3, 3, 0},
      {"black column 1 odd", 145, CL_SLOT2, 1, 5, 1, 1, -1},
      {"black column 0 odd", 145, CL_SLOT2, 0, 5, 1, 1, 0},
      {"descriptor 134 keeps everything", 134, CL_SLOT1, 0, 5, 3, 3, 0},
      {"descriptor 149 keeps slot 1", 149, CL_SLOT1, 0, 5, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Mode mode{c.descriptor, {4, 4}, {3, 1}, 2400};
    ASSERT_EQ(1u, f.SetMode(mode));
    short counter = 0;
    EXPECT_EQ(c.position, f.pmi.CalculateHorizontalShift(c.x, c.color, c.nozzle, &counter, c.slot));
    EXPECT_EQ(c.counter, counter);
  }
}

TEST(VesprinModes, ColourToColourShiftFollowsTheDirection) {
  Fixture f;
  f.Set("PrintDirection", 3);
  ASSERT_EQ(1u, f.SetMode(Mode{145, {4, 4}, {3, 1}, 2400}));
  unsigned short near[2][3] = {{40, 59, 40}, {40, 40, 40}};
  unsigned short far[2][3] = {};
  unsigned int flags[2] = {7, 7};
  f.pmi.SetAlignmentAdjust(near, far, flags);
  EXPECT_EQ(0u, flags[0]);
  EXPECT_EQ(0u, flags[1]);
  // d = 19 at 2400: direction 1 moves one part left and one whole step back.
  short counter = 0;
  EXPECT_EQ(1, f.pmi.CalculateHorizontalShift(0, 1, 4, &counter, CL_SLOT1));
  EXPECT_EQ(-1, counter);
  // Direction 0: one part right, wrapping to the last part, one step on.
  ASSERT_EQ(0u, f.pmi.GetPrintDirection(CL_SLOT1, 0));
  counter = 0;
  EXPECT_EQ(3, f.pmi.CalculateHorizontalShift(0, 1, 4, &counter, CL_SLOT1));
  EXPECT_EQ(2, counter);
  // Colour 2 is aligned with colour 0: nothing moves.
  counter = 0;
  EXPECT_EQ(1, f.pmi.CalculateHorizontalShift(1, 2, 2, &counter, CL_SLOT1));
  EXPECT_EQ(0, counter);
}

TEST(VesprinModes, QueuesSegmentsAndFactory) {
  Fixture f;
  ASSERT_EQ(1u, f.SetMode(k145));
  // The black head's columns swap queues on odd nozzles.
  struct Q {
    unsigned slot;
    unsigned short nozzle;
    unsigned char queue;
    unsigned short drop;
    unsigned answer;
  } queues[] = {{1, 4, 0, 1, 0}, {1, 5, 0, 1, 1}, {1, 4, 1, 1, 1}, {1, 5, 1, 1, 0},
                {1, 5, 1, 2, 1}, {0, 5, 2, 1, 2}, {0, 4, 1, 2, 2}};
  for (const Q& q : queues)
    EXPECT_EQ(q.answer, f.pmi.GetColorLayerQueueNumber(f.Head(q.slot), q.nozzle, q.queue, q.drop))
        << q.slot << " " << q.nozzle << " " << int(q.queue) << " " << q.drop;
  // Segment positions wrap at the order's size; 2400 gives four segments.
  f.pmi.SetCurrentSegment(CL_SLOT1, 3);
  f.pmi.IncrementSegment(CL_SLOT1, 2);
  EXPECT_EQ(1, f.pmi.GetCurrentSegmentNumber(CL_SLOT1));
  EXPECT_EQ(2u, f.pmi.GetSegmentOrderSize(1));
  f.pmi.IncrementSwathTypeToBuild();
  EXPECT_EQ(1u, f.pmi.GetSwathTypeToBuild());
  f.pmi.IncrementSwathTypeToBuild();
  EXPECT_EQ(0u, f.pmi.GetSwathTypeToBuild());
  EXPECT_EQ(1u, f.pmi.NotOKForHeadToWait(CL_SLOT1, 159));
  EXPECT_EQ(0u, f.pmi.NotOKForHeadToWait(CL_SLOT1, 160));

  FACTORY::PMIVesprinFactory factory;
  std::unique_ptr<PrintModeInfo> made(static_cast<PrintModeInfo*>(factory.CreateObject("VesprinPMI")));
  EXPECT_NE(nullptr, dynamic_cast<VesprinPrintModeInfo*>(made.get()));
  EXPECT_EQ(nullptr, factory.CreateObject("SordavelPMI"));
}
