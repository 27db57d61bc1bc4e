// The Pellion planner and heads: cycle base, grid adjustment, bottom-zone and
// edge-to-edge moves, no underfeed; head geometry, maps, offsets, the line
// of a nozzle and the colour-bank offsets; their factories.
#include <diz/movement.h>
#include <diz/printhead.h>
#include <gtest/gtest.h>
#include <mono/factories.h>
#include <mono/pellionheads.h>
#include <mono/pellionmovement.h>
#include <zyta/properties.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const unsigned short kLowest[2] = {0, 0};
const unsigned short kHighest[2] = {639, 639};

// A planner over one advance at h lines per nozzle with a bottom zone from
// `zoneStart` (first bottom move `first`, limit `limit`).
std::unique_ptr<PellionMovement> Planner(unsigned advance, unsigned short h, unsigned zoneStart = 0,
                                         unsigned short first = 0, unsigned limit = 0) {
  std::unique_ptr<PellionMovement> m(new PellionMovement());
  const unsigned int advances[] = {advance};
  m->InitializeMovement(advances, 1, h, kLowest, kHighest, 3, 1);
  if (limit) {
    const unsigned short bottom[] = {first};
    m->InitializeBOPMovement(bottom, 1, 0, 1, zoneStart, limit);
  }
  return m;
}

}  // namespace

TEST(PellionMovement, CycleBaseCountsAgainst312LinesPerColumn) {
  struct Case {
    unsigned advance;
    unsigned short h;
    uint32_t base;
  } cases[] = {
      {40, 1, 280},   // 7 x 40 = 280 <= 312 < 320
      {160, 1, 160},  // 2 x 160 > 312: one cycle
      {156, 1, 312},  // 2 x 156 = 312: two cycles
      {40, 2, 300},   // 15 x 40 = 600 <= 624: base 600 / 2
  };
  for (const Case& c : cases) EXPECT_EQ(c.base, Planner(c.advance, c.h)->GetNormalBase()) << c.advance;
}

TEST(PellionMovement, KeepsNoUnderfeed) {
  std::unique_ptr<PellionMovement> m = Planner(40, 1);
  EXPECT_EQ(0, m->CalculateUnderfeedAdjust(40));
  EXPECT_EQ(0, m->CalculateUnderfeedAdjust(40, 280));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(40, m->GetVerticalMovement(i * 40));
    EXPECT_EQ(0, m->GetUnderfeedAdjust());
  }
  EXPECT_EQ(0, m->GetCumulativeUnderfeed());
  // ResetPrinter only restarts the move count.
  m->ResetPrinter();
  EXPECT_EQ(0xFFFF, m->GetMovesThisPage());
}

TEST(PellionMovement, GridAdjustment) {
  struct Case {
    uint32_t target;
    uint16_t advance, h, last;
    bool up;
    unsigned short move;
  } cases[] = {
      {8, 13, 1, 0, true, 13},   // 1 mod 4: low bits cleared, + 5
      {5, 13, 1, 0, true, 5},    // already 1 mod 4
      {8, 15, 1, 0, true, 11},   // 3 mod 4: raised to 3 mod 4
      {11, 15, 1, 0, true, 11},
      {9, 12, 1, 0, true, 12},   // 0 mod 4: low bits cleared, + 4
      {8, 12, 1, 0, true, 8},
      {9, 10, 1, 0, true, 9},    // 2 mod 4: kept
      {8, 13, 2, 0, true, 9},    // h 2, bit 2 of 0 + 13 set, 13 < 17: four less
      {8, 13, 2, 3, true, 13},   // bit 2 of 16 clear
      {8, 41, 2, 0, true, 17},   // 41 >= 13 + 4: four more
      {8, 41, 2, 0, false, 9},   // the zone's form only goes down
      {8, 12, 2, 0, true, 8},    // bit 2 of 0 + 8 clear
      {1, 13, 2, 0, true, 1},
      {3, 12, 2, 0, true, 8},    // 4, bit 2 of 4 set, 12 >= 8: four more
      {3, 15, 2, 0, true, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.move, PellionMovement::GridAdjusted(c.target, c.advance, c.h, c.last, c.up))
        << c.target << " " << c.advance << " " << c.h << " " << c.last;
  // Four less never wraps a small move below zero.
  EXPECT_EQ(8, PellionMovement::GridAdjusted(4, 12, 2, 0, false));
}

TEST(PellionMovement, BottomZoneMoves) {
  struct Case {
    unsigned advance;
    unsigned short move;
  } past[] = {{10, 10}, {12, 4}, {13, 1}, {15, 7}};
  // Past bottom limit + 6 the move depends on the advance mod 4 alone.
  for (const Case& c : past) {
    std::unique_ptr<PellionMovement> m = Planner(c.advance, 1, 1000, 6, 1000);
    EXPECT_EQ(c.move, m->GetVerticalMovement(1001)) << c.advance;
  }
  // Up to limit + 6 the first bottom move, fitted to the advance's grid.
  std::unique_ptr<PellionMovement> m = Planner(12, 1, 1000, 6, 1100);
  EXPECT_EQ(8, m->GetVerticalMovement(1000));
  // Before the zone: the table advance, then the gap fitted to the grid.
  std::unique_ptr<PellionMovement> n = Planner(13, 1, 1000, 2, 1100);
  EXPECT_EQ(13, n->GetVerticalMovement(100));
  EXPECT_EQ(5, n->GetVerticalMovement(995));  // max(1000 - 995, 2) = 5, already 1 mod 4
}

TEST(PellionMovement, EdgeToEdgeMoves) {
  std::unique_ptr<PellionMovement> m = Planner(20, 1, 5000, 4, 6000);
  const unsigned short topAdvances[] = {8};
  const unsigned short bottomAdvances[] = {6};
  const unsigned short topLow[2] = {600, 600}, topHigh[2] = {639, 639};
  const unsigned short bottomLow[2] = {0, 0}, bottomHigh[2] = {40, 40};
  // top edge to 100, transition to 200, middle to 3000, bottom edge from 5000.
  m->InitializeE2EMovement(100, 200, 3000, 5000, bottomLow, bottomHigh, 1, bottomAdvances, topLow, topHigh, 1,
                           topAdvances);
  ASSERT_TRUE(m->IsEdgeToEdgeSetUp());
  EXPECT_EQ(8, m->GetVerticalMovementE2E(-1));  // no extra offset on the first swath
  EXPECT_EQ(600, m->GetMinNozzle());
  EXPECT_EQ(0, m->GetMovesThisPage());
  EXPECT_EQ(8, m->GetVerticalMovementE2E(8));
  EXPECT_EQ(1, m->GetMovesThisPage());  // the first swath did not restart the count
  EXPECT_EQ(8, m->GetVerticalMovementE2E(150));  // transition: shift grows by the move
  EXPECT_EQ(8 + 639, m->GetMaxNozzle(CL_SLOT1));
  EXPECT_EQ(20, m->GetVerticalMovementE2E(1000));  // middle: normal pairs, no shift
  EXPECT_EQ(639, m->GetMaxNozzle(CL_SLOT1));
  EXPECT_EQ(6, m->GetVerticalMovementE2E(3500));   // past the middle, before the bottom edge
  EXPECT_EQ(639, m->GetMaxNozzle());
  EXPECT_EQ(6, m->GetVerticalMovementE2E(4999));   // 4999 + 6 reaches the bottom edge
  EXPECT_EQ(40, m->GetMaxNozzle());
  EXPECT_EQ(0, m->InJumpZone());
}

// Without a bottom limit every move is a bottom-edge advance; the pairs are
// the normal ones until the swath reaches the bottom edge. The first swath
// (pos -1) is far above it.
TEST(PellionMovement, EdgeToEdgeWithoutABottomLimitStartsOnTheNormalPairs) {
  std::unique_ptr<PellionMovement> m = Planner(20, 1);
  const unsigned short advances[] = {6};
  const unsigned short edgeLow[2] = {0, 0}, edgeHigh[2] = {40, 40};
  m->InitializeE2EMovement(100, 200, 3000, 5000, edgeLow, edgeHigh, 1, advances, edgeLow, edgeHigh, 1, advances);
  EXPECT_EQ(6, m->GetVerticalMovementE2E(-1));
  EXPECT_EQ(639, m->GetMaxNozzle());
  EXPECT_EQ(6, m->GetVerticalMovementE2E(4999));  // 4999 + 6 reaches the bottom edge
  EXPECT_EQ(40, m->GetMaxNozzle());
}

TEST(PellionMovement, LookAheadCountsAgainst300Lines) {
  std::unique_ptr<PellionMovement> m = Planner(100, 1, 5000, 4, 6000);
  const unsigned short adv[] = {8};
  const unsigned short pair[2] = {0, 639};
  m->InitializeE2EMovement(100, 200, 3000, 5000, pair, pair, 1, adv, pair, pair, 1, adv);
  EXPECT_EQ(3u, m->GetLookAhead());  // 3 x 100 reaches 300
  EXPECT_EQ(152u, m->GetEdgeBase());  // 19 x 8 < 160: the edge cycle keeps the Dorminth height
}

TEST(PellionHeads, Geometry) {
  PellionColorPrinthead color;
  PellionMonoPrinthead mono;
  struct Row {
    Printhead* head;
    tagDIZCartridgeLocationType slot;
    tagDIZCartridgeType type;
    unsigned short colors;
    unsigned char headData;
  } rows[] = {{&color, CL_SLOT1, CT_CMY, 3, 67}, {&mono, CL_SLOT2, CT_K, 2, 65}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.slot, r.head->GetSlotType());
    EXPECT_EQ(r.type, r.head->GetHeadType());
    EXPECT_EQ(640, r.head->GetTotalHeadHeight());
    EXPECT_EQ(640, r.head->GetCurrentHeadSize());
    EXPECT_EQ(1, r.head->GetReadsPerPass());
    EXPECT_EQ(1200, r.head->GetVerticalHeadResolution());
    EXPECT_EQ(r.colors, r.head->GetNumberOfColorsOnHead());
    EXPECT_EQ(80, r.head->GetFiregroupByteSize());
    EXPECT_EQ(8, r.head->GetFiregroupsPerByte());
    EXPECT_EQ(1, r.head->GetFiregroupResolutionMultiplier());
    EXPECT_EQ(1, r.head->GetNumberColorsInFiregroup());
    EXPECT_EQ(r.headData, r.head->GetHeadData(0));
    int delays[3] = {7, 7, 7};
    r.head->GetColorDelays(delays);
    for (int i = 0; i < r.colors && i < 3; ++i) EXPECT_EQ(0, delays[i]);
  }
  // Horizontal offsets at 1200 dpi: the first column of 320 is shifted.
  struct Offset {
    Printhead* head;
    unsigned char color;
    unsigned short nozzle;
    short pixels;
  } offsets[] = {{&color, 0, 0, 18}, {&color, 1, 319, 18}, {&color, 2, 0, 17},  {&color, 0, 320, 0},
                 {&color, 2, 639, 0}, {&mono, 0, 0, 85},    {&mono, 0, 320, 67}, {&mono, 1, 319, 18},
                 {&mono, 1, 320, 0}};
  for (const Offset& o : offsets)
    EXPECT_EQ(o.pixels, o.head->GetNozzleHorzShiftAmt(o.color, o.nozzle, 1200)) << int(o.color) << " " << o.nozzle;
}

TEST(PellionHeads, MapsArePermutationsInFiringRuns) {
  for (const pellion::HeadTable* map : {&pellion::kColorMap, &pellion::kMonoMap}) {
    std::vector<uint16_t> sorted(map->begin(), map->end());
    std::sort(sorted.begin(), sorted.end());
    for (unsigned i = 0; i < 640; ++i) ASSERT_EQ(i + 1, sorted[i]);
  }
  // Pair 0 starts from t = 1, pair 1 from t = 13.
  const std::vector<uint16_t> colorRuns(pellion::kColorMap.begin(), pellion::kColorMap.begin() + 24);
  const std::vector<uint16_t> wantColor = {281, 241, 201, 161, 121, 81,  41,  1,   321, 361, 401, 441,
                                           481, 521, 561, 601, 293, 253, 213, 173, 133, 93,  53,  13};
  EXPECT_EQ(wantColor, colorRuns);
  const std::vector<uint16_t> monoRuns(pellion::kMonoMap.begin(), pellion::kMonoMap.begin() + 16);
  const std::vector<uint16_t> wantMono = {1, 41, 81, 121, 161, 201, 241, 281, 601, 561, 521, 481, 441, 401, 361, 321};
  EXPECT_EQ(wantMono, monoRuns);
  PellionColorPrinthead color;
  EXPECT_EQ(pellion::kColorMap.data(), color.GetNozzleMap(0));
  EXPECT_EQ(pellion::kColorMap.data(), color.GetNozzleMap(1));
}

TEST(PellionHeads, NozzleToRasterLine) {
  PellionColorPrinthead color;
  PellionMonoPrinthead mono;
  struct Case {
    unsigned short nozzle, line;
  } cases[] = {{0, 0}, {1, 2}, {319, 638}, {320, 1}, {321, 3}, {639, 639}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, color.MapNozzleNumToRLN(c.nozzle)) << c.nozzle;
    EXPECT_EQ(c.line, mono.MapNozzleNumToRLN(c.nozzle)) << c.nozzle;
  }
  // A head cut to 320 rows or fewer by the debugging keys takes n mod height.
  ZYTA::PROPERTIES debug;
  debug.SetProperty("Slot1HeadSize", static_cast<uint16_t>(300), "ESwathBuilder");
  debug.SetProperty("Slot2HeadSize", static_cast<uint16_t>(320), "ESwathBuilder");
  color.SetDebugProperties(&debug);
  mono.SetDebugProperties(&debug);
  EXPECT_EQ(19, color.MapNozzleNumToRLN(319));
  EXPECT_EQ(0, mono.MapNozzleNumToRLN(320));
  EXPECT_EQ(319, mono.MapNozzleNumToRLN(319));
}

TEST(PellionHeads, ColorbankOffsets) {
  struct Case {
    unsigned char first, second;
    unsigned short want[3];
  } cases[] = {{1, 0, {134, 66, 0}}, {1, 1, {67, 33, 0}}, {0, 0, {142, 71, 0}}, {0, 1, {71, 35, 0}},
               {2, 2, {142, 71, 0}}};
  PellionColorPrinthead color;
  for (const Case& c : cases) {
    unsigned short got[3] = {9, 9, 9};
    color.GetColorbankOffset(got, c.first, c.second);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.want[i], got[i]) << int(c.first) << int(c.second) << i;
  }
  PellionMonoPrinthead mono;
  unsigned short got[3] = {9, 9, 9};
  mono.GetColorbankOffset(got, 1, 0);
  for (unsigned short v : got) EXPECT_EQ(0, v);
}

TEST(PellionFactories, CreateByName) {
  FACTORY::MovementPellionFactory movement;
  FACTORY::PellionHeadFactory heads;
  std::unique_ptr<Movement> planner(static_cast<Movement*>(movement.CreateObject("PellionMovement")));
  EXPECT_NE(nullptr, dynamic_cast<PellionMovement*>(planner.get()));
  EXPECT_EQ(nullptr, movement.CreateObject("DorminthMovement"));
  std::unique_ptr<Printhead> c(static_cast<Printhead*>(heads.CreateObject("PellionColorPrinthead")));
  std::unique_ptr<Printhead> k(static_cast<Printhead*>(heads.CreateObject("PellionMonoPrinthead")));
  EXPECT_NE(nullptr, dynamic_cast<PellionColorPrinthead*>(c.get()));
  EXPECT_NE(nullptr, dynamic_cast<PellionMonoPrinthead*>(k.get()));
  EXPECT_EQ(nullptr, heads.CreateObject("pellioncolorprinthead"));
  EXPECT_EQ(nullptr, heads.CreateObject(nullptr));
}
