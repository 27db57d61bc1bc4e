// The Tessik print mode made by its factory, on the real Brackwen heads and a
// recording movement, driven in the swath builder's page-start order.
#include <diz/printhead.h>
#include <gtest/gtest.h>
#include <zyta/properties.h>

#include "tessikdrive.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using tessikdrive::Page;

class TessikPmi : public ::testing::Test {
 protected:
  void SetUp() override {
    pmi = tessikdrive::Create();
    ASSERT_TRUE(pmi);
    pmi->SetDebugProperties(&settings);
    pmi->StartDocument(&movement);
  }

  uint32_t Start(Page& page) {
    movement.calls.clear();
    return tessikdrive::StartPage(*pmi, page);
  }
  uint32_t Start(int descriptor) {
    Page page;
    page.descriptor = descriptor;
    return Start(page);
  }
  const TessikModeState& State() { return tessikdrive::Tessik(*pmi).GetState(); }
  Printhead* Head(unsigned slot) {
    Printhead* heads[2] = {};
    pmi->GetPrintheads(heads);
    return heads[slot];
  }
  void Set(const char* key, unsigned value) { settings.SetProperty(key, value, "ESwathBuilder"); }

  ZYTA::PROPERTIES settings;
  pmidrive::RecordingMovement movement;
  std::unique_ptr<PrintModeInfo> pmi;
};

TEST(TessikFactory, AnswersOnlyItsName) {
  FACTORY::PMITessikFactory factory;
  EXPECT_EQ(factory.CreateObject("SordavelPMI"), nullptr);
  EXPECT_EQ(factory.CreateObject("tessikpmi"), nullptr);
  EXPECT_EQ(factory.CreateObject(""), nullptr);
  // Deleted through the seam's virtual destructor, heads and rotators with it.
  std::unique_ptr<PrintModeInfo> pmi = tessikdrive::Create();
  ASSERT_TRUE(pmi);
  Page page;
  ZYTA::PROPERTIES settings;
  pmi->SetDebugProperties(&settings);
  EXPECT_EQ(tessikdrive::StartPage(*pmi, page), 1u);
}

TEST_F(TessikPmi, JobInformationRoundsTheRowAndCountsPositions) {
  struct Case {
    int descriptor;
    unsigned slot;
    unsigned short width;
    unsigned short rounded, rowBytes, rowUnits, perColumn, positions;
  } cases[] = {
      {149, 0, 301, 302, 301, 151, 2, 4},  // 1200 input on a 600-dpi firing head
      {49, 0, 301, 301, 301, 301, 1, 4},
      {48, 1, 301, 301, 150, 301, 1, 8},   // split slot 2: both halved, K doubles positions
      {123, 1, 301, 301, 301, 301, 1, 16}, // 600 input on a K slot
      {123, 0, 301, 301, 301, 301, 1, 8},  // the same input on the colour slot
      {65, 0, 301, 302, 301, 151, 2, 2},
  };
  for (const Case& c : cases) {
    Page page;
    page.descriptor = c.descriptor;
    page.rowBytes[0] = page.rowBytes[1] = c.width;
    ASSERT_EQ(Start(page), 1u) << c.descriptor;
    PrintModeInfo::JobInfo jobs[2];
    pmi->GetJobInfo(jobs);
    const PrintModeInfo::JobInfo& j = jobs[c.slot];
    EXPECT_EQ(page.rowBytes[c.slot], c.rounded) << c.descriptor;
    EXPECT_EQ(j.rowBytes, c.rowBytes) << c.descriptor;
    EXPECT_EQ(j.columnGroupCount, c.rowUnits) << c.descriptor;
    EXPECT_EQ(j.columnGroupSize, c.perColumn) << c.descriptor;
    EXPECT_EQ(j.positionsPerColumn, c.positions) << c.descriptor;
    EXPECT_EQ(j.bitsPerByte, 8);
    EXPECT_EQ(j.baseResolution, 600);
  }
  PrintModeInfo::PrinterInfo printer;
  pmi->GetPrinterInfo(&printer);
  EXPECT_EQ(printer.verticalUnitsPerInch, 9600);
  EXPECT_EQ(printer.horizontalUnitsPerInch, 4800);
  EXPECT_EQ(printer.printheadCount, 2);
  EXPECT_EQ(printer.swathRowUnit, 120);
}

TEST_F(TessikPmi, ModeValuesOfAPage) {
  Page page;
  page.descriptor = 3;
  page.pageRasters = 3000;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(pmi->GetBottomRasterLineNumber(), 6000u);

  page.descriptor = 121;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(State().headPasses[0], 16);
  EXPECT_EQ(State().headPasses[1], 16);
  EXPECT_EQ(State().advances[0], 153u);
  EXPECT_EQ(State().advances[1], 157u);
  EXPECT_EQ(pmi->GetShingleRange(), 153u);
  EXPECT_EQ(pmi->NotOKForHeadToWait(CL_SLOT1, 152), 1u);
  EXPECT_EQ(pmi->NotOKForHeadToWait(CL_SLOT1, 153), 0u);

  // Speed S by sub-family.
  page.descriptor = 65;
  page.subFamily = 31;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(State().printSpeed[0], 20);
  page.subFamily = 16;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(State().printSpeed[0], 30);
}

TEST_F(TessikPmi, UnwrittenValuesStayFromThePreviousPage) {
  ASSERT_EQ(Start(48), 1u);
  ASSERT_EQ(Start(4), 1u);  // writes no slot-2 shingle modes
  EXPECT_EQ(pmi->GetShingleMode(1, 0, 0), 2);
  EXPECT_EQ(pmi->GetShingleMode(1, 1, 0), 2);
  EXPECT_EQ(pmi->GetShingleMode(1, 0, 1), 2);
  EXPECT_EQ(pmi->GetShingleMode(0, 0, 0), 1);
  EXPECT_EQ(pmi->GetSecondShingleMode(1, 0, 0), 1);

  Set("PrintDirection", 2);  // both always 0
  ASSERT_EQ(Start(50), 1u);
  settings.SetProperty("PrintDirection", 0u, "ESwathBuilder");
  ASSERT_EQ(Start(130), 1u);  // keeps the slot-2 direction type
  EXPECT_EQ(pmi->GetDirectionType(CL_SLOT1), 0u);
  EXPECT_EQ(pmi->GetDirectionType(CL_SLOT2), 2u);
}

TEST_F(TessikPmi, PrintDirectionSettingOverridesTheSetUp) {
  struct Case {
    unsigned setting, slot1, slot2;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 0, 0}, {4, 1, 2}, {5, 2, 1},
               {6, 1, 0}, {7, 2, 0}, {8, 0, 1}, {9, 0, 2}, {10, 0, 0}};
  for (const Case& c : cases) {
    Set("PrintDirection", c.setting);
    ASSERT_EQ(Start(50), 1u);
    EXPECT_EQ(pmi->GetDirectionType(CL_SLOT1), c.slot1) << c.setting;
    EXPECT_EQ(pmi->GetDirectionType(CL_SLOT2), c.slot2) << c.setting;
  }
}

TEST_F(TessikPmi, BidirectionalDirectionKeepsAtTheSamePaperPosition) {
  ASSERT_EQ(Start(50), 1u);
  movement.moves = 5;
  const uint32_t first = pmi->GetPrintDirection(CL_SLOT1, 1);
  EXPECT_EQ(first, 0u);  // after SetMode: 1, and the paper moved since
  EXPECT_EQ(pmi->GetPrintDirection(CL_SLOT2, 1), first);
  EXPECT_EQ(pmi->TestPrintDirection(CL_SLOT2, 0), 1u - first);  // without keep: the other one
  movement.moves = 6;
  EXPECT_EQ(pmi->GetPrintDirection(CL_SLOT1, 1), 1u - first);
}

TEST_F(TessikPmi, VerticalAlignmentOfABlackHeadBesideColour) {
  struct Case {
    int descriptor;
    unsigned short value, stored;
  } cases[] = {{50, 3, 0}, {50, 4, 0}, {50, 10, 6}, {49, 10, 10}, {48, 10, 10}, {55, 10, 10}};
  for (const Case& c : cases) {
    Page page;
    page.descriptor = c.descriptor;
    page.verticalAdjust = c.value;
    ASSERT_EQ(Start(page), 1u);
    EXPECT_EQ(State().verticalAdjust, c.stored) << c.descriptor << " " << c.value;
  }
}

TEST_F(TessikPmi, HeadToHeadAlignmentBecomesAVerticalDelay) {
  // Photo head in slot 2, 1200-dpi rasters: two rasters per nozzle row.
  struct Case {
    unsigned short value;
    unsigned short head1Delay, head2Delay, stored;
  } cases[] = {{14, 0, 0, 14}, {10, 8, 0, 10}, {20, 0, 12, 20}, {40, 0, 28, 28}, {0, 28, 0, 0}};
  for (const Case& c : cases) {
    Page page;
    page.descriptor = 55;
    page.verticalAdjust = c.value;
    ASSERT_EQ(Start(page), 1u);
    EXPECT_EQ(Head(0)->GetVerticalAdjust(), c.head1Delay) << c.value;
    EXPECT_EQ(Head(1)->GetVerticalAdjust(), c.head2Delay) << c.value;
    EXPECT_EQ(State().verticalAdjust, c.stored) << c.value;
    for (unsigned slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(Head(slot)->GetNozzleAdjustAmount(), 0);
      EXPECT_EQ(Head(slot)->GetMinNozzle(), 0);
      EXPECT_EQ(Head(slot)->GetMaxNozzle(), 311);
    }
  }
  // One head in use: nothing moves.
  Page page;
  page.descriptor = 49;
  page.verticalAdjust = 40;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(Head(0)->GetVerticalAdjust(), 0);
  EXPECT_EQ(State().verticalAdjust, 40);
}

TEST_F(TessikPmi, StaggerTrimsTheBankWindowsAndIsAddedOncePerHead) {
  Set("StaggerAmountSlot1Bank1", 2);
  Set("StaggerAmountSlot1Bank3", 5);
  ASSERT_EQ(Start(55), 1u);
  EXPECT_EQ(Head(0)->GetMinNozzleForTheMode(0), 2);
  EXPECT_EQ(Head(0)->GetMaxNozzleForTheMode(0), 309);
  EXPECT_EQ(Head(0)->GetMinNozzleForTheMode(1), 0);
  EXPECT_EQ(Head(0)->GetMinNozzleForTheMode(2), 5);
  EXPECT_EQ(Head(0)->GetMaxNozzleForTheMode(2), 306);
  int before[4] = {}, after[4] = {};
  Head(0)->GetColorDelays(before);
  ASSERT_EQ(Start(55), 1u);
  Head(0)->GetColorDelays(after);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]) << i;
  // Non-edge pages take each head's window from its banks.
  pmi->GetVerticalMovement(0);
  EXPECT_EQ(Head(0)->GetMinNozzle(), 0);
  EXPECT_EQ(Head(0)->GetMaxNozzle(), 311);
}

TEST_F(TessikPmi, QueueNumbersOfABlackSlot) {
  struct Case {
    int descriptor;
    unsigned short skew, nozzle;
    unsigned char color;
    int swathStart;  // -1: none yet
    unsigned short drop, queue;
  } cases[] = {
      {50, 0, 159, 0, -1, 1, 0}, {50, 0, 160, 0, -1, 1, 1}, {50, 4, 170, 1, -1, 1, 0},
      {50, 5, 170, 0, -1, 1, 0}, {50, 11, 170, 0, -1, 1, 0}, {50, 12, 170, 0, -1, 1, 1},
      {50, 12, 170, 1, -1, 1, 0}, {50, 0, 160, 0, -1, 2, 2}, {48, 0, 200, 1, -1, 2, 1},
      {122, 0, 200, 0, -1, 1, 0}, {128, 0, 200, 1, -1, 1, 1}, {131, 0, 200, 0, -1, 1, 0},
      {127, 0, 10, 0, 0, 1, 1},  {127, 0, 10, 1, 0, 1, 0}, {127, 0, 10, 1, 1, 1, 1},
      {127, 0, 10, 0, 1, 1, 0},  {127, 0, 10, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    Page page;
    page.descriptor = c.descriptor;
    page.skew[1] = c.skew;
    ASSERT_EQ(Start(page), 1u);
    movement.advance = 0;
    if (c.swathStart >= 0) pmi->GetVerticalMovement(c.swathStart);
    EXPECT_EQ(pmi->GetColorLayerQueueNumber(Head(1), c.nozzle, c.color, c.drop), c.queue)
        << c.descriptor << " skew " << c.skew << " nozzle " << c.nozzle << " colour " << int(c.color);
  }
  // A colour slot: queues per colour times the colour.
  ASSERT_EQ(Start(55), 1u);
  EXPECT_EQ(pmi->GetColorLayerQueueNumber(Head(0), 200, 2), 2);
  EXPECT_EQ(pmi->GetColorLayerQueueNumber(Head(1), 200, 2, 2), 3);
}

// Near values (cyan, other) at a horizontal resolution and slot-1 direction
// type: {fraction, whole} for direction 1 and direction 0.
TEST_F(TessikPmi, ColourToColourShifts) {
  struct Case {
    int descriptor;  // its slot-1 horizontal resolution
    unsigned setting;  // "PrintDirection": 0 bidirectional, 1 fixed
    unsigned short cyan, other;
    int16_t dir1[2], dir0[2];
  } cases[] = {
      {49, 0, 40, 45, {-1, 0}, {1, 0}},    // 1200: t = 5, flags (1, 1)
      {49, 1, 40, 45, {0, 0}, {1, 0}},     // fixed direction: (0, 1)
      {49, 0, 40, 43, {0, 0}, {0, 0}},     // a = 3 exactly
      {49, 0, 40, 50, {-1, 0}, {1, 0}},    // a = 10, t = 2: Q = 1
      {49, 0, 40, 57, {0, -1}, {0, 1}},    // a = 17, t = 1: Q = 2
      {3, 0, 40, 45, {0, 0}, {0, 0}},      // 300: nothing
      {48, 0, 40, 37, {0, 0}, {0, 0}},     // d = -3 at 1200: (0, 0)
      {6, 0, 40, 45, {0, 0}, {0, 0}},      // 300 output
      {65, 0, 40, 42, {-1, 0}, {1, 0}},    // 2400: t = 2, bidirectional (1, 1)
      {65, 1, 40, 42, {0, 0}, {1, 0}},     // 2400: fixed direction (0, 1)
      {65, 0, 40, 47, {-2, 0}, {2, 0}},    // a = 7, t = 3: Q = 1, +1
      {65, 0, 40, 25, {0, 1}, {0, -1}},    // a = 15: Q = -3, t = 3: -4; B = 4
      {80, 0, 40, 42, {-0, 0}, {0, 0}},    // 4800: d = 2 -> 1, Q = 0
      {80, 0, 40, 43, {-2, 0}, {2, 0}},    // d = 3 -> 4, Q = 2
      {80, 0, 40, 46, {-2, 0}, {2, 0}},    // d = 6 -> 5, Q = 2
      {80, 0, 40, 38, {0, 0}, {0, 0}},     // d = -2 -> -1, Q = 0
      {80, 0, 40, 37, {2, 0}, {-2, 0}},    // d = -3 -> -4, Q = -2
  };
  for (const Case& c : cases) {
    Set("PrintDirection", c.setting);
    Page page;
    page.descriptor = c.descriptor;
    page.nearValues[0][0] = c.cyan;
    page.nearValues[0][1] = c.other;
    page.nearValues[0][2] = c.other;
    ASSERT_EQ(Start(page), 1u);
    for (unsigned color = 0; color < 2; ++color) {
      const int16_t(&pair)[2][2] = State().colorShift[color];
      EXPECT_EQ(pair[1][0], c.dir1[0]) << c.descriptor << " " << c.other;
      EXPECT_EQ(pair[1][1], c.dir1[1]) << c.descriptor << " " << c.other;
      EXPECT_EQ(pair[0][0], c.dir0[0]) << c.descriptor << " " << c.other;
      EXPECT_EQ(pair[0][1], c.dir0[1]) << c.descriptor << " " << c.other;
    }
  }
}

TEST_F(TessikPmi, ColourShiftsAt600) {
  // No pa08 record prints slot 1 at 600; a page of descriptor 49 with that
  // output resolution takes the 600 row.
  struct Case {
    unsigned short other;
    int16_t dir1[2], dir0[2];
  } cases[] = {{37, {0, 0}, {0, 0}}, {20, {0, 1}, {0, -1}}, {45, {0, 0}, {0, 1}}, {53, {0, -1}, {0, 1}}};
  Page page;
  page.descriptor = 49;
  tagBinaryDescriptorInfo d = tessikdrive::Record(page);
  d.b4Slot1HorizontalRes = 600;
  unsigned short widths[2] = {100, 100}, heights[2] = {40, 40};
  ASSERT_EQ(pmi->SetMode(d, widths, 14, 1000, 0, static_cast<tagDIZCompressionType>(3), 0, 0, heights,
                         static_cast<tagDIZMediaType>(1)),
            1u);
  for (const Case& c : cases) {
    unsigned short nearValues[2][3] = {{40, c.other, 40}, {40, 40, 40}};
    unsigned int present[2] = {1, 1};
    pmi->SetAlignmentAdjust(nearValues, nullptr, present);
    EXPECT_EQ(present[0], 0u);
    EXPECT_EQ(present[1], 0u);
    const int16_t(&pair)[2][2] = State().colorShift[0];
    EXPECT_EQ(pair[1][0], c.dir1[0]) << c.other;
    EXPECT_EQ(pair[1][1], c.dir1[1]) << c.other;
    EXPECT_EQ(pair[0][0], c.dir0[0]) << c.other;
    EXPECT_EQ(pair[0][1], c.dir0[1]) << c.other;
  }
}

TEST_F(TessikPmi, HorizontalShiftAndSkew) {
  struct Case {
    int descriptor;
    unsigned slot;
    unsigned short skew;
    unsigned char color;
    unsigned short nozzle;
    unsigned char position;
    unsigned char result;
    short shift;  // from 0
  } cases[] = {
      // Black slot, skew 3: colour 1 past nozzle 160 moves back.
      {50, 1, 3, 1, 170, 0, 0, -1}, {50, 1, 3, 0, 170, 0, 0, 0}, {50, 1, 3, 1, 150, 0, 0, 0},
      {122, 1, 3, 1, 170, 0, 0, 0}, {50, 1, 12, 0, 160, 0, 0, 1}, {50, 1, 8, 1, 170, 0, 0, 0},
      // Colour slot, skew 12: nozzle 156 and up.
      {49, 0, 12, 0, 156, 0, 0, 1}, {49, 0, 12, 0, 155, 0, 0, 0}, {49, 0, 0, 0, 156, 0, 0, -1},
      {126, 0, 0, 0, 200, 0, 0, 0}, {65, 0, 8, 3, 10, 5, 1, 0},  // other colours: position mod 2
  };
  for (const Case& c : cases) {
    Page page;
    page.descriptor = c.descriptor;
    page.skew[c.slot] = c.skew;
    ASSERT_EQ(Start(page), 1u);
    short shift = 0;
    EXPECT_EQ(pmi->CalculateHorizontalShift(c.position, c.color, c.nozzle, &shift,
                                            static_cast<tagDIZCartridgeLocationType>(c.slot)),
              c.result)
        << c.descriptor << " colour " << int(c.color) << " nozzle " << c.nozzle;
    EXPECT_EQ(shift, c.shift) << c.descriptor << " colour " << int(c.color) << " nozzle " << c.nozzle;
  }
  // Magenta 45 against cyan 40 at 1200, bidirectional: direction 1 has
  // fraction -1 over two sub-columns.
  Page page;
  page.descriptor = 65;  // 2400 input on a 1200 head: two sub-columns
  page.skew[0] = 8;
  page.nearValues[0][1] = 42;
  ASSERT_EQ(Start(page), 1u);
  ASSERT_EQ(State().jobInfo[0].columnGroupSize, 2);
  ASSERT_EQ(State().colorShift[0][1][0], -1);
  pmi->TestPrintDirection(CL_SLOT1, 0);  // lastTested: 0 (after SetMode's 1)
  pmi->SetOnePassPrinting(0);
  short shift = 0;
  ASSERT_EQ(State().lastTestedDirection, 0u);
  EXPECT_EQ(pmi->CalculateHorizontalShift(0, 1, 10, &shift, CL_SLOT1), 1);  // fraction 1: (0 + 2 - 1) % 2
  EXPECT_EQ(shift, 1);
  pmi->TestPrintDirection(CL_SLOT1, 0);  // direction 1
  shift = 0;
  EXPECT_EQ(pmi->CalculateHorizontalShift(1, 1, 10, &shift, CL_SLOT1), 0);  // (1 + 2 + 1) % 2
  EXPECT_EQ(shift, 0);

  ASSERT_EQ(Start(48), 1u);
  EXPECT_EQ(pmi->AdjustRLN(0, CL_SLOT2), -1);
  EXPECT_EQ(pmi->AdjustRLN(1, CL_SLOT2), 0);
  EXPECT_EQ(pmi->AdjustRLN(0, CL_SLOT1), 0);
  ASSERT_EQ(Start(122), 1u);
  EXPECT_EQ(pmi->AdjustRLN(0, CL_SLOT2), 0);
  short offsets[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  pmi->GetNozzleOffsets(&offsets[0], &offsets[1], &offsets[2], &offsets[3], &offsets[4], &offsets[5], &offsets[6],
                        nullptr);
  for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(offsets[i], 0);
}

// The horizontal shift worked out the long way, straight from the page's
// state: the per-nozzle call takes shortcuts decided at page start, and must
// answer exactly this for every input.
uint8_t ShiftTheLongWay(const TessikModeState& s, unsigned slot, unsigned char position, unsigned char color,
                        unsigned short nozzle, short& shift) {
  const int type = slot == 0 ? s.descriptorInfo.sb4Slot1Type : s.descriptorInfo.sb4Slot2Type;
  const int descriptor = s.descriptorInfo.sb4Descriptor;
  const unsigned u = s.jobInfo[slot].columnGroupSize;
  unsigned result = position;
  if (type == 4 && color != 0) {
    if (color == 1 || color == 2) {
      const int16_t* pair = s.colorShift[color - 1][s.lastTestedDirection != 0 ? 1 : 0];
      result = static_cast<uint8_t>(position + u - pair[0]) % u;
      if (pair[0] > 0 && result > position) ++shift;
      if (pair[0] < 0 && result < position) --shift;
      shift = static_cast<short>(shift + pair[1]);
    } else {
      result = static_cast<uint8_t>(position + u) % u;
    }
  }
  const unsigned skew = s.skewValue[slot];
  const int delta = skew <= 4 ? -1 : skew >= 12 ? 1 : 0;
  if (type == 3) {
    if (descriptor != 122 && descriptor != 126 && nozzle >= 160 && ((delta < 0 && color == 1) || (delta > 0 && color == 0)))
      shift = static_cast<short>(shift + delta);
  } else if (descriptor != 126 && nozzle >= 156) {
    shift = static_cast<short>(shift + delta);
  }
  return static_cast<uint8_t>(result);
}

TEST_F(TessikPmi, HorizontalShiftAnswersAsTheLongWayForEveryInput) {
  // Modes with one, two and four input pixels per head column, a black and
  // a photo slot 2, the two descriptors without skew corrections, and a
  // page refused for want of a set-up (7: its black slot 2 follows 129's
  // photo slot 2).
  const int descriptors[] = {50, 65, 81, 119, 85, 122, 126, 4, 129, 7};
  // Each band on both slots; the first corrects slot 2 as the page changes.
  const unsigned short skews[] = {12, 0, 4, 5, 11, 30};
  // Magenta and yellow against cyan 40: whole and fractional shifts of both
  // signs at every resolution.
  const unsigned short others[][2] = {{45, 20}, {40, 40}, {57, 23}, {37, 52}};
  const unsigned short nozzles[] = {0, 155, 156, 159, 160, 319, 0xFFFF};
  // Small positions, and those whose sum with the columns and a fraction of
  // up to 7 wraps at 8 bits.
  std::vector<unsigned> positions;
  for (unsigned p = 0; p < 10; ++p) positions.push_back(p);
  for (unsigned p = 127; p < 130; ++p) positions.push_back(p);
  for (unsigned p = 243; p < 256; ++p) positions.push_back(p);
  Set("PrintDirection", 0);  // both directions on every page
  // Both directions, both slots, every colour class, position and skew band.
  auto compare = [&](const std::string& when) {
    uint32_t directions[2] = {};
    for (int turn = 0; turn < 2; ++turn) {
      directions[turn] = pmi->GetPrintDirection(CL_SLOT1, 0);  // the other direction each turn
      for (unsigned slot = 0; slot < 2; ++slot)
        for (unsigned color = 0; color < 5; ++color)
          for (unsigned short nozzle : nozzles)
            for (unsigned position : positions) {
              short fast = static_cast<short>(position - 100), slow = fast;
              const uint8_t answer =
                  pmi->CalculateHorizontalShift(static_cast<unsigned char>(position), static_cast<unsigned char>(color),
                                                nozzle, &fast, static_cast<tagDIZCartridgeLocationType>(slot));
              const uint8_t expected = ShiftTheLongWay(State(), slot, static_cast<unsigned char>(position),
                                                       static_cast<unsigned char>(color), nozzle, slow);
              if (answer == expected && fast == slow) continue;
              FAIL() << when << " direction " << State().lastTestedDirection << " slot " << slot + 1 << " colour "
                     << color << " nozzle " << nozzle << " position " << position << ": " << int(answer) << "/"
                     << fast << ", the long way " << int(expected) << "/" << slow;
            }
    }
    ASSERT_NE(directions[0], directions[1]) << when;
  };
  for (int descriptor : descriptors) {
    for (unsigned short skew : skews) {
      Page page;
      page.descriptor = descriptor;
      page.skew[0] = skew;
      page.skew[1] = static_cast<unsigned short>(skew ^ 8);  // the other band on slot 2
      page.nearValues[0][1] = others[0][0];
      page.nearValues[0][2] = others[0][1];
      ASSERT_EQ(Start(page), descriptor == 7 ? 0u : 1u) << descriptor;
      const std::string pageName = "descriptor " + std::to_string(descriptor) + " skew " + std::to_string(skew);
      ASSERT_NO_FATAL_FAILURE(compare(pageName));
      // New alignment values in the middle of the page count at once.
      for (const auto& other : others) {
        unsigned short nearValues[2][3] = {{40, other[0], other[1]}, {40, 40, 40}};
        pmi->SetAlignmentAdjust(nearValues, nullptr, nullptr);
        ASSERT_NO_FATAL_FAILURE(compare(pageName + " magenta " + std::to_string(other[0])));
      }
    }
  }
}

TEST_F(TessikPmi, SwathOffsetsOfThe4800Modes) {
  ASSERT_EQ(Start(85), 1u);
  pmi->ResetPrinter();
  const int expected[] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0};
  for (int e : expected) EXPECT_EQ(pmi->CalculateSwathOffset(CL_SLOT2, 0), e);
  EXPECT_EQ(pmi->CalculateSwathOffset(CL_SLOT1, 1), 4);  // 4800 / 1200 positions + offset 0
  EXPECT_EQ(pmi->GetNumOfRastersInOneShingleGroup(), 16);
  EXPECT_EQ(pmi->GetTotalNumOfMaskSets(), 4);
  ASSERT_EQ(Start(80), 1u);
  EXPECT_EQ(State().swathOffsetCycle[1], 1);
  ASSERT_EQ(Start(50), 1u);
  EXPECT_EQ(pmi->GetNumOfRastersInOneShingleGroup(), 0);
  EXPECT_EQ(pmi->CalculateSwathOffset(CL_SLOT1, 3), 12);
}

TEST_F(TessikPmi, UnderfeedFactorFromTheColourHeadHeight) {
  struct Case {
    unsigned enabled;
    unsigned short height;
    int factor;
  } cases[] = {{1, 21, 0},  {1, 22, -4}, {1, 25, -4}, {1, 26, -3}, {1, 37, -1}, {1, 38, 0}, {1, 42, 0},
               {1, 43, 1},  {1, 46, 1},  {1, 47, 2},  {1, 67, 7},  {1, 70, 7},  {1, 71, 0}, {0, 43, 0}};
  for (const Case& c : cases) {
    Set("UnderfeedAdjustEnabled", c.enabled);
    Page page;
    page.headHeights[0] = c.height;
    ASSERT_EQ(Start(page), 1u);
    EXPECT_EQ(static_cast<int>(pmi->CalcUnderfeedAdjustmentFactor()), c.factor) << c.height;
    EXPECT_NE(movement.Find("InitializeMovement").find(" underfeed=" + std::to_string(c.factor) + " "),
              std::string::npos)
        << movement.Find("InitializeMovement");
  }
}

TEST_F(TessikPmi, MovementSetUpInItsOrder) {
  Page page;
  page.descriptor = 48;
  page.edgeToEdge = 1;
  page.pageRasters = 13200;
  page.headHeights[0] = 43;
  movement.moves = 7;
  ASSERT_EQ(Start(page), 1u);
  ASSERT_EQ(movement.calls.size(), 3u);
  EXPECT_EQ(movement.calls[0], "InitializeMovement advances=159,161 lines=2 min=0,0 max=311,319 underfeed=1 units=8");
  EXPECT_EQ(movement.calls[1], "InitializeBOPMovement steps=9 distance=27 rows=8 limit=13173 bottom=13200");
  EXPECT_EQ(movement.calls[2],
            "InitializeE2EMovement limits=208,528,12000,12480 A=0,0/231,239 23,161,21,23,21,23,21,23 "
            "B=0,0/231,239 23,161,21,23,21,23,21,23");
  EXPECT_EQ(State().movesAtLastDirection, 7);

  // Edge to edge: each swath takes the movement's nozzle windows.
  movement.advance = 23;
  EXPECT_EQ(pmi->GetVerticalMovement(100), 23);
  EXPECT_EQ(movement.calls.back(), "GetVerticalMovementE2E 100");
  EXPECT_EQ(State().lastSwathStart, 123);
  EXPECT_EQ(Head(1)->GetMaxNozzle(), 0);  // the recording movement answers 0

  // One-pass edge to edge: the plain table; limits with one raster a row.
  page.descriptor = 4;
  page.pageRasters = 3000;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(movement.Find("InitializeE2EMovement"),
            "InitializeE2EMovement limits=104,264,5400,5640 A=0,0/231,239 312 B=0,0/231,239 312");

  // Without edge to edge no nozzle windows are asked for.
  page.edgeToEdge = 0;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(movement.Find("InitializeE2EMovement"), "");
  movement.calls.clear();
  pmi->GetVerticalMovement(0);
  ASSERT_EQ(movement.calls.size(), 1u);
  EXPECT_EQ(movement.calls[0], "GetVerticalMovement 0");
}

TEST_F(TessikPmi, GroupFactorFollowsTheBlackHeadsQueues) {
  Page page;
  page.descriptor = 49;
  page.slot2Type = 3;  // black cartridge, but no slot-2 queues
  page.edgeToEdge = 1;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(State().e2eMoveCount, 4);
  page.descriptor = 48;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(State().e2eMoveCount, 8);
}

// Faults of the page set-up that must not come back.
TEST_F(TessikPmi, SlotTwoHeadFollowsTheCartridge) {
  struct Case {
    int descriptor, slot2Type;
    unsigned nozzles, colors;  // the black head's two rows count as two
  } cases[] = {{2, 3, 320, 2}, {55, 2, 312, 3}, {55, 2, 312, 3}, {48, 3, 320, 2}, {104, 2, 312, 3}};
  for (const Case& c : cases) {
    Page page;
    page.descriptor = c.descriptor;
    page.slot2Type = c.slot2Type;
    ASSERT_EQ(Start(page), 1u);
    Printhead* head = Head(1);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->GetTotalHeadHeight(), c.nozzles) << c.descriptor;
    EXPECT_EQ(head->GetNumberOfColorsOnHead(), c.colors) << c.descriptor;
    EXPECT_NE(head->GetRotator(), nullptr);
  }
}

TEST_F(TessikPmi, EdgeTablesDoNotDependOnEarlierPages) {
  Page page;
  page.edgeToEdge = 1;
  page.descriptor = 48;
  ASSERT_EQ(Start(page), 1u);
  const std::string fresh48 = tessikdrive::Join(State().e2eMoves, State().e2eMoveCount);
  for (int earlier : {4, 49, 124, 48}) {
    page.descriptor = earlier;
    ASSERT_EQ(Start(page), 1u);
    page.descriptor = 48;
    ASSERT_EQ(Start(page), 1u);
    EXPECT_EQ(tessikdrive::Join(State().e2eMoves, State().e2eMoveCount), fresh48) << "after " << earlier;
  }
  EXPECT_EQ(fresh48, "23,161,21,23,21,23,21,23");
}

TEST_F(TessikPmi, ShortPagesSaturateTheirLimits) {
  Page page;
  page.descriptor = 48;
  page.edgeToEdge = 1;
  page.pageRasters = 20;
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(State().e2eBottomLimit, 0u);
  EXPECT_EQ(State().e2eBottomLimit2, 0u);
  EXPECT_NE(movement.Find("InitializeBOPMovement").find(" limit=0 bottom=20"), std::string::npos);
  page.pageRasters = 1000;  // between 360 and 600 rows of 2 rasters
  ASSERT_EQ(Start(page), 1u);
  EXPECT_EQ(State().e2eBottomLimit, 0u);
  EXPECT_EQ(State().e2eBottomLimit2, 280u);
}

TEST_F(TessikPmi, PagesThatCannotBePrintedAreRefused) {
  EXPECT_EQ(Start(5), 0u);    // no set-up serves it
  EXPECT_EQ(Start(1), 0u);
  EXPECT_EQ(Start(0), 0u);
  Page page;
  page.descriptor = 50;
  ASSERT_EQ(Start(page), 1u);

  struct Case {
    int descriptor;
    unsigned field;  // 0 slot-1 horizontal input, 1 slot-1 vertical input, 2 slot-2 horizontal input,
                     // 3 slot-2 vertical input, 4 slot-1 horizontal output
    uint32_t result;
  } cases[] = {{50, 0, 0}, {50, 1, 0}, {50, 2, 0}, {50, 3, 0}, {50, 4, 0},
               {49, 2, 1}, {49, 3, 1}, {48, 0, 1}, {48, 1, 1}, {48, 3, 0}};
  for (const Case& c : cases) {
    tagBinaryDescriptorInfo d = tessikdrive::Record(page);
    d.sb4Descriptor = c.descriptor;
    d.sb4Slot2Type = 3;
    uint32_t* fields[] = {&d.b4Slot1HorizontalInputRes, &d.b4Slot1VerticalInputRes, &d.b4Slot2HorizontalInputRes,
                          &d.b4Slot2VerticalInputRes, &d.b4Slot1HorizontalRes};
    *fields[c.field] = 0;
    unsigned short widths[2] = {100, 100}, heights[2] = {40, 40};
    EXPECT_EQ(pmi->SetMode(d, widths, 14, 1000, 1, static_cast<tagDIZCompressionType>(3), 0, 0, heights,
                           static_cast<tagDIZMediaType>(1)),
              c.result)
        << c.descriptor << " field " << c.field;
  }
}

TEST_F(TessikPmi, SequencingWrapsAndNeverDividesByZero) {
  ASSERT_EQ(Start(81), 1u);
  EXPECT_EQ(pmi->GetSegmentOrderSize(0), 8);
  std::string segments;
  for (unsigned i = 0; i < 10; ++i) {
    segments += std::to_string(pmi->GetCurrentSegmentNumber(CL_SLOT1));
    pmi->IncrementSegment(CL_SLOT1, 1);
  }
  EXPECT_EQ(segments, "0011110000");
  pmi->SetCurrentSegment(CL_SLOT1, 2);
  EXPECT_EQ(pmi->GetCurrentSegmentNumber(CL_SLOT1), 1);

  ASSERT_EQ(Start(50), 1u);
  std::string types;
  for (unsigned i = 0; i < 5; ++i) {
    types += std::to_string(pmi->GetSwathTypeToBuild());
    pmi->IncrementSwathTypeToBuild();
  }
  EXPECT_EQ(types, "01010");
  EXPECT_EQ(pmi->OneHeadPrinting(CL_SLOT1), 0u);
  ASSERT_EQ(Start(49), 1u);
  EXPECT_EQ(pmi->OneHeadPrinting(CL_SLOT1), 1u);
  EXPECT_EQ(pmi->OneHeadPrinting(CL_SLOT2), 0u);

  // A fresh object asked before any page: nothing divides by zero.
  std::unique_ptr<PrintModeInfo> fresh = tessikdrive::Create();
  fresh->IncrementSegment(CL_SLOT2, 3);
  fresh->IncrementSwathTypeToBuild();
  EXPECT_EQ(fresh->GetSwathTypeToBuild(), 0u);
  EXPECT_EQ(fresh->GetCurrentSegmentNumber(CL_SLOT2), 0);
  EXPECT_EQ(fresh->CalculateSwathOffset(CL_SLOT1, 5), 0);
  EXPECT_EQ(fresh->GetVerticalMovement(0), 0);
  short shift = 0;
  EXPECT_EQ(fresh->CalculateHorizontalShift(7, 1, 0, &shift, CL_SLOT1), 7);
  fresh->CalculateShingleRange();
  EXPECT_EQ(fresh->GetShingleRange(), 0u);
}

// Both heads of the cycle print at one paper position, as the core's print
// controller builds every head the mode names in turn; with keep the second
// takes the first one's direction, and each step turns it.
TEST_F(TessikPmi, StepsSwathsOfAPage) {
  Page page;
  page.descriptor = 50;
  ASSERT_EQ(Start(page), 1u);
  movement.advance = 155;
  EXPECT_EQ(tessikdrive::StepSwaths(*pmi, 2, nullptr, 1, &movement),
            "swath 0 step 0 slot1 at 154 rows 155 units 1240 underfeed 0 printed direction 0 passes 4 speed 20 "
            "segment 0 offset 0\n"
            "swath 1 step 0 slot2 at 154 rows 0 units 0 underfeed 0 printed direction 0 passes 4 speed 20 "
            "segment 0 offset 0\n"
            "swath 2 step 1 slot1 at 309 rows 155 units 1240 underfeed 0 printed direction 1 passes 4 speed 20 "
            "segment 0 offset 0\n"
            "swath 3 step 1 slot2 at 309 rows 0 units 0 underfeed 0 printed direction 1 passes 4 speed 20 "
            "segment 0 offset 0\n");
  // An empty swath asks for no direction: the next printed one turns once.
  Page again;
  again.descriptor = 50;
  ASSERT_EQ(Start(again), 1u);
  const std::set<unsigned> printed = {0, 2};
  const std::string steps = tessikdrive::StepSwaths(*pmi, 2, &printed, 0, &movement);
  EXPECT_NE(std::string::npos, steps.find("swath 0 step 0 slot1 at 154 rows 155 units 1240 underfeed 0 printed direction 0"))
      << steps;
  EXPECT_NE(std::string::npos, steps.find("swath 1 step 0 slot2 at 154 rows 0 units 0 underfeed 0\n")) << steps;
  EXPECT_NE(std::string::npos, steps.find("swath 2 step 1 slot1 at 309 rows 155 units 1240 underfeed 0 printed direction 1"))
      << steps;
}

}  // namespace
