// The pa08 paper-movement planner: cycle totals and underfeed tables, the
// approach to the bottom zone, the edge-to-edge phases with their nozzle
// sets and offset, and set-ups outside the tables' room.
#include <brackwen/movement.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Phase = BrackwenMovement::Phase;
using NozzleSet = BrackwenMovement::NozzleSet;

struct PlannerSetUp {
  std::vector<unsigned> advances;
  unsigned short X = 1;
  int divisor = 0;
  unsigned multiplier = 0;
  unsigned short min[2] = {0, 0};
  unsigned short max[2] = {311, 311};
};

std::unique_ptr<BrackwenMovement> Make(const PlannerSetUp& s) {
  auto m = std::make_unique<BrackwenMovement>();
  m->InitializeMovement(s.advances.data(), static_cast<unsigned char>(s.advances.size()), s.X, s.min, s.max,
                        s.divisor, s.multiplier);
  return m;
}

void Bottom(BrackwenMovement& m, unsigned short bottomMove, unsigned zoneStart, unsigned pageEnd) {
  const unsigned short moves[2] = {bottomMove, 99};  // only the first entry counts
  m.InitializeBOPMovement(moves, 2, 40, 3, zoneStart, pageEnd);
}

struct EdgeSetUp {
  unsigned top, ramp, normal;
  std::vector<unsigned short> first, second;
  unsigned short min[2] = {0, 0};
  unsigned short max[2] = {150, 140};
};

void EdgeToEdge(BrackwenMovement& m, const EdgeSetUp& e) {
  const unsigned short unused[2] = {7, 7};  // the first-set pairs have no effect
  m.InitializeE2EMovement(e.top, e.ramp, 12345, e.normal, unused, unused,
                          static_cast<unsigned char>(e.second.size()), e.second.data(), e.min, e.max,
                          static_cast<unsigned char>(e.first.size()), e.first.data());
}

// ---- Normal set-up ----

struct CycleCase {
  const char* name;
  std::vector<unsigned> advances;
  unsigned short X;
  uint32_t cycleTotal;
  uint32_t entries;
};

class CycleTotal : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleTotal, RepeatsOfTheAdvancesThatFitTheHead) {
  const CycleCase& c = GetParam();
  auto m = Make({c.advances, c.X});
  EXPECT_EQ(c.cycleTotal, m->GetNormalCycleTotal());
  EXPECT_EQ(c.entries, m->GetNormalEntries());
}

INSTANTIATE_TEST_SUITE_P(
    Normal, CycleTotal,
    ::testing::Values(CycleCase{"EightOf39", {39}, 1, 312, 8},             // 8 x 39 = 312
                      CycleCase{"DoubledSumAboveTheHead", {200}, 1, 200, 1},  // 400 > 312: m = 1
                      CycleCase{"HalfTheHeadIsTwoRepeats", {156}, 1, 312, 2},
                      CycleCase{"TwoRastersPerNozzle", {40, 38}, 2, 312, 16},  // m = 624 / 78 = 8; 624 / 2
                      CycleCase{"XZeroCountsAsOne", {39}, 0, 312, 8},
                      CycleCase{"EntriesCutToTheTable", {1}, 1, 312, 64},  // m = 312
                      CycleCase{"ZeroSumIsOneRepeat", {0, 0}, 1, 0, 2},
                      CycleCase{"NoAdvances", {}, 1, 0, 0}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

TEST(BrackwenMovement, AdvancesBeyondTheRoomAreCut) {
  std::vector<unsigned> advances(200);
  for (unsigned i = 0; i < advances.size(); ++i) advances[i] = 1 + i;  // 1 ... 200
  auto m = Make({advances});
  // 64 kept: sum 2080, one repeat.
  EXPECT_EQ(2080u, m->GetNormalCycleTotal());
  EXPECT_EQ(64u, m->GetNormalEntries());
  for (unsigned n = 0; n < 64; ++n) EXPECT_EQ(n + 1, m->GetVerticalMovement(-1));
  EXPECT_EQ(1, m->GetVerticalMovement(-1));  // the 65th move starts the list again
}

TEST(BrackwenMovement, CountersStartEverySetUpBeforeTheFirstMove) {
  auto m = Make({{10, 20, 30}});
  EXPECT_EQ(BrackwenMovement::kNoMove, m->GetMovesThisPage());
  EXPECT_EQ(BrackwenMovement::kNoMove, m->GetMovesSinceLastSkip());
  EXPECT_EQ(10, m->GetVerticalMovement(-1));
  EXPECT_EQ(20, m->GetVerticalMovement(9));
  EXPECT_EQ(30, m->GetVerticalMovement(29));
  EXPECT_EQ(2, m->GetMovesThisPage());
  EXPECT_EQ(2, m->GetMovesSinceLastSkip());
  m->ResetPrinter();  // the page's count starts again, the other does not
  EXPECT_EQ(BrackwenMovement::kNoMove, m->GetMovesThisPage());
  EXPECT_EQ(10, m->GetVerticalMovement(59));
  EXPECT_EQ(3, m->GetMovesSinceLastSkip());
  // Edge-to-edge moves leave the count since the last skip alone.
  m->GetVerticalMovementE2E(69);
  EXPECT_EQ(1, m->GetMovesThisPage());
  EXPECT_EQ(3, m->GetMovesSinceLastSkip());
}

TEST(BrackwenMovement, TheSetUpsItDoesNotUseChangeNothing) {
  auto m = Make({{10, 20}});
  const unsigned advances[] = {99};
  const unsigned short table[] = {1, 2};
  m->InitializeMovement(advances, 1, 0);
  m->InitializeTOPMovement(5, 6);
  m->InitializeTOPMovement(1, 2, table, table, 2, table);
  m->InitializeMidMovement(1, 2, table, table, 2, table);
  m->InitializeTransitionMovement(1, 2, table, table, 2, table);
  m->InitializeStayMovement(1, 2, table, table, 2, table);
  m->InitializeFinalMovement(1, 2, table, table, 2, table);
  m->TestInvariant(nullptr, 0);
  EXPECT_EQ(10, m->GetVerticalMovement(-1));
  EXPECT_EQ(20, m->GetVerticalMovement(9));
  EXPECT_EQ(0, m->InJumpZone());
}

// ---- Bottom zone ----

struct Step {
  int line;
  unsigned short move;
  Phase phase;
};

struct BottomCase {
  const char* name;
  std::vector<unsigned> advances;
  unsigned short X;
  unsigned short bottomMove;
  unsigned zoneStart, pageEnd;
  std::vector<Step> steps;
};

class BottomZone : public ::testing::TestWithParam<BottomCase> {};

TEST_P(BottomZone, MovesApproachTheZoneAndCrawlThroughIt) {
  const BottomCase& c = GetParam();
  auto m = Make({c.advances, c.X});
  Bottom(*m, c.bottomMove, c.zoneStart, c.pageEnd);
  for (const Step& s : c.steps) {
    EXPECT_EQ(s.move, m->GetVerticalMovement(s.line)) << "at " << s.line;
    EXPECT_EQ(s.phase, m->GetPhase()) << "at " << s.line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Branches, BottomZone,
    ::testing::Values(
        // max(100 / 2, 8) two moves out, max(50, 8) one move out, then 8
        // while line + 8 <= page end + 6, then single lines.
        BottomCase{"OneRasterPerNozzle", {60}, 1, 8, 1000, 1100,
                   {{-1, 60, Phase::kAdvance},
                    {879, 60, Phase::kAdvance},
                    {900, 50, Phase::kTwoMovesOut},
                    {950, 50, Phase::kOneMoveOut},
                    {1000, 8, Phase::kInZone},
                    {1098, 8, Phase::kInZone},
                    {1099, 1, Phase::kPastPageEnd},
                    {1500, 1, Phase::kPastPageEnd}}},
        // The moves towards the zone take the advance's parity; a bottom
        // move larger than the rest wins.
        BottomCase{"OddAdvance", {61}, 1, 8, 1000, 1100, {{900, 51, Phase::kTwoMovesOut}, {951, 49, Phase::kOneMoveOut}}},
        BottomCase{"LargeBottomMove", {60}, 1, 80, 1000, 1100, {{950, 80, Phase::kOneMoveOut}}},
        // Two rasters per nozzle: bit 1 of (last move + move) alternates; 50 + 2
        // stays below the advance, 8 - 2 in the zone.
        BottomCase{"TwoRastersPerNozzle", {60}, 2, 8, 1000, 1100,
                   {{100, 60, Phase::kAdvance},
                    {900, 50, Phase::kTwoMovesOut},
                    {950, 52, Phase::kOneMoveOut},
                    {1002, 6, Phase::kInZone},
                    {1008, 8, Phase::kInZone}}},
        // A bottom move of 2 that would become 0: it becomes 4, which keeps
        // bit 1 the same way.
        BottomCase{"NeverAMoveOfNothing", {60}, 2, 2, 1000, 1100,
                   {{1000, 2, Phase::kInZone}, {1002, 4, Phase::kInZone}, {1006, 2, Phase::kInZone}}},
        // Page end 0: no bottom zone at all.
        BottomCase{"PageEndZero", {60, 30}, 1, 8, 1000, 0,
                   {{900, 60, Phase::kAdvance}, {1000, 30, Phase::kAdvance}, {5000, 60, Phase::kAdvance}}},
        // A line of 0 or less is the top of the page, however near the zone.
        BottomCase{"LineNotPositive", {60}, 1, 8, 50, 100, {{0, 60, Phase::kAdvance}, {-1, 60, Phase::kAdvance}}}),
    [](const ::testing::TestParamInfo<BottomCase>& info) { return std::string(info.param.name); });

struct AdjustCase {
  const char* name;
  unsigned short X;
  unsigned short lastMove;  // set by one move of this advance
  unsigned short nominal, move, expected;
};

class Adjust : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(Adjust, ParityThenBitOneOfTheRunningPosition) {
  const AdjustCase& c = GetParam();
  auto m = Make({{c.lastMove}, c.X});
  ASSERT_EQ(c.lastMove, m->GetVerticalMovement(0));
  EXPECT_EQ(c.expected, m->AdjustMovement(c.nominal, c.move));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Adjust,
    ::testing::Values(AdjustCase{"BitOneSetKeepsTheMove", 2, 2, 8, 7, 8},   // 7 -> 8; 2 + 8 = 0b1010
                      AdjustCase{"BitOneClearTwoLess", 2, 8, 8, 7, 6},      // 8 + 8 = 0b10000; 8 < 10
                      AdjustCase{"BitOneClearTwoMore", 2, 8, 20, 7, 10},    // 20 >= 10
                      AdjustCase{"OneRasterParityOnly", 1, 8, 8, 7, 8},
                      AdjustCase{"SameParityUntouched", 1, 8, 9, 7, 7},
                      AdjustCase{"TwoLessNeverWraps", 2, 3, 1, 1, 3}),      // 1 - 2 would wrap: 1 + 2
    [](const ::testing::TestParamInfo<AdjustCase>& info) { return std::string(info.param.name); });

// ---- Underfeed ----

// The rule is mech/underfeed.h's (tested with the Dorminth movement's); the
// movement's factor is 4: with 12 the same advances would give 0, 0, 0, 1.
TEST(BrackwenMovement, UnderfeedWithTheFactorFour) {
  auto m = Make({{100}, 1, 4, 1});
  std::vector<int> got;
  for (int i = 0; i < 4; ++i) got.push_back(m->CalculateUnderfeedAdjust(39, 312));
  EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), got);
}

// 39 and 41 with X = 1: three repeats fit, cycle total 240, six entries; K =
// 3 makes P = 720 after one cycle, so the adjustment then is
// (3 x 720 ± q / 2) / q with q = 960 / D.
class UnderfeedCycle : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(UnderfeedCycle, DeltasOfACycleAddUpToItsAdjustment) {
  const int divisor = GetParam().first;
  auto m = Make({{39, 41}, 1, divisor, 3});
  ASSERT_EQ(6u, m->GetNormalEntries());
  int sum = 0;
  for (int n = 0, line = -1; n < 6; ++n) {
    line += m->GetVerticalMovement(line);
    sum += m->GetUnderfeedAdjust();
  }
  EXPECT_EQ(GetParam().second, sum);
  EXPECT_EQ(sum, m->GetAppliedAdjustment());
  m->ResetPrinter();
  EXPECT_EQ(0, m->GetAppliedAdjustment());
}

INSTANTIATE_TEST_SUITE_P(Divisors, UnderfeedCycle,
                         ::testing::Values(std::make_pair(7, 16), std::make_pair(-7, -16), std::make_pair(0, 0)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                           const int d = info.param.first;
                           return std::string(d < 0 ? "Minus" : "") + std::to_string(d < 0 ? -d : d);
                         });

// ---- Edge-to-edge set-up ----

struct EdgeCycleCase {
  const char* name;
  std::vector<unsigned short> second;
  unsigned short X;
  uint32_t edgeCycleTotal;
};

class EdgeCycle : public ::testing::TestWithParam<EdgeCycleCase> {};

TEST_P(EdgeCycle, WholeCyclesBelowTheEdgeHeight) {
  const EdgeCycleCase& c = GetParam();
  auto m = Make({{39}, c.X});
  EdgeToEdge(*m, {0, 0, 0, {10, 12, 14}, c.second});
  EXPECT_EQ(c.edgeCycleTotal, m->GetEdgeCycleTotal());
  // The normal cycle total is divided by X a second time; every table has
  // at least the normal table's entries.
  EXPECT_EQ(312u / c.X, m->GetNormalCycleTotal());
  EXPECT_EQ(m->GetNormalEntries(), m->GetFirstEdgeEntries());
  EXPECT_EQ(m->GetNormalEntries(), m->GetSecondEdgeEntries());
}

INSTANTIATE_TEST_SUITE_P(
    Edge, EdgeCycle,
    ::testing::Values(EdgeCycleCase{"LargestMultipleBelow", {20}, 1, 140},  // 7 x 20 < 160
                      EdgeCycleCase{"TwoCyclesReachTheHeight", {80}, 1, 80},
                      EdgeCycleCase{"OneCycleAboveIt", {100, 90}, 1, 190},
                      EdgeCycleCase{"TwoRastersPerNozzle", {20}, 2, 300},  // 15 x 20 < 320
                      EdgeCycleCase{"EmptyList", {}, 1, 0}),
    [](const ::testing::TestParamInfo<EdgeCycleCase>& info) { return std::string(info.param.name); });

struct LeadOutCase {
  const char* name;
  std::vector<unsigned> advances;
  unsigned short X;
  uint16_t moves;
};

class LeadOut : public ::testing::TestWithParam<LeadOutCase> {};

TEST_P(LeadOut, MovesUntilThreeHundredNozzlePitches) {
  const LeadOutCase& c = GetParam();
  auto m = Make({c.advances, c.X});
  EdgeToEdge(*m, {0, 0, 0, {10}, {20}});
  EXPECT_EQ(c.moves, m->GetLeadOutMoves());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, LeadOut,
    ::testing::Values(LeadOutCase{"Forty", {40}, 1, 8},                  // 280 < 300 <= 320
                      LeadOutCase{"FortyTwoRasters", {40}, 2, 15},        // 600
                      LeadOutCase{"Cyclic", {100, 290}, 1, 2},
                      LeadOutCase{"NeverReachedStopsAtItsRoom", {0}, 1, 0xFFFF},
                      LeadOutCase{"NoAdvances", {}, 1, 0xFFFF},
                      // 300 x 300 lies above any 16-bit sum.
                      LeadOutCase{"BeyondSixteenBits", {60000}, 300, 0xFFFF}),
    [](const ::testing::TestParamInfo<LeadOutCase>& info) { return std::string(info.param.name); });

// ---- Edge-to-edge moves ----

// One letter per phase, the move and the nozzle offset after it.
std::string Trace(BrackwenMovement& m, int& line, unsigned moves) {
  // -: none, A: advance, 2 and 1: moves from the bottom zone, Z: in it, P:
  // past the page end, F: first, T: top, R: ramp, N: return to normal, U:
  // running, L: lead-out.
  static const char kLetters[] = "-A21ZPFTRNUL";
  std::string out;
  for (unsigned i = 0; i < moves; ++i) {
    const unsigned short move = m.GetVerticalMovementE2E(line);
    out += (out.empty() ? "" : " ") + std::string(1, kLetters[static_cast<int>(m.GetPhase())]) +
           std::to_string(move) + "/" + std::to_string(m.GetNozzleOffset());
    line += move;
  }
  return out;
}

TEST(EdgeToEdge, AWalkThroughEveryPhase) {
  // X = 1, top 120, ramp 200, normal limit 400; first list 10, second 20.
  auto m = Make({{40}, 1, 0, 0, {0, 0}, {311, 300}});
  Bottom(*m, 8, 5000, 6000);
  EdgeToEdge(*m, {120, 200, 400, {10}, {20}});
  ASSERT_EQ(8, m->GetLeadOutMoves());
  EXPECT_EQ(1u, m->GetEdgeToEdgeFlag());
  // Before the first edge-to-edge move the normal set is the only one.
  EXPECT_EQ(311, m->GetMaxNozzle(CL_SLOT1));

  int line = -1;
  // First move: e + 80; top phase while line + e < 120.
  EXPECT_EQ("F90/0 T10/0 T10/0 T10/0", Trace(*m, line, 4));
  EXPECT_EQ(NozzleSet::kEdge, m->GetNozzleSet());
  // The ramp adds e per move, up to 80.
  EXPECT_EQ("R10/10 R10/20 R10/30 R10/40 R10/50 R10/60 R10/70 R10/80", Trace(*m, line, 8));
  EXPECT_EQ(199, line);
  EXPECT_EQ(230, m->GetMaxNozzle(CL_SLOT1));  // edge maximum + offset
  EXPECT_EQ(220, m->GetMaxNozzle(CL_SLOT2));
  EXPECT_EQ(150, m->GetMaxNozzle());          // the plain query has no offset
  EXPECT_EQ(1u, m->GetEdgeToEdgeFlag());
  // Back to the normal nozzles while line + a < 400.
  EXPECT_EQ("N40/0 N40/0 N40/0 N40/0 N40/0", Trace(*m, line, 5));
  EXPECT_EQ(NozzleSet::kNormal, m->GetNozzleSet());
  EXPECT_EQ(311, m->GetMaxNozzle(CL_SLOT1));
  // Running: the offset follows -a + b' down to -80; after 300 lines the
  // second list's moves.
  EXPECT_EQ("U40/-20 U40/-40 U40/-60 U40/-80 U40/-80 U40/-80 U40/-80 U40/-80 L20/-80 L20/-80", Trace(*m, line, 10));
  EXPECT_EQ(0u, m->GetEdgeToEdgeFlag());
  EXPECT_EQ(231, m->GetMaxNozzle(CL_SLOT1));
  EXPECT_EQ(220, m->GetMaxNozzle(CL_SLOT2));
  EXPECT_EQ(0, m->GetMinNozzle(CL_SLOT2));
}

TEST(EdgeToEdge, TheRunningPhaseStartsFromTheNormalLimit) {
  // X = 2, no top phase, the normal limit below the ramp's end: the running
  // phase starts at line 199 with (150 - 199) / 2 = -24, then -24 - 20 + 10.
  auto m = Make({{40}, 2, 0, 0, {0, 0}, {311, 300}});
  Bottom(*m, 8, 5000, 6000);
  EdgeToEdge(*m, {0, 200, 150, {10}, {20}});
  int line = -1;
  EXPECT_EQ("F170/0 R10/5 R10/10 R10/15 U40/-34 U40/-44 U40/-54", Trace(*m, line, 7));
}

TEST(EdgeToEdge, PageEndZeroGoesStraightToTheRunningPhase) {
  auto m = Make({{40}});
  EdgeToEdge(*m, {120, 200, 400, {10}, {50}});
  int line = -1;
  EXPECT_EQ("U40/10 U40/20", Trace(*m, line, 2));
}

TEST(EdgeToEdge, TheOffsetStaysWithinEightyOverAWholePage) {
  // A second list larger than the advances pushes the offset up in the
  // running phase; the set-ups are varied by X and the lists.
  for (unsigned short X : {1, 2, 3}) {
    auto m = Make({{40, 24}, X, 5, 3, {0, 0}, {311, 300}});
    Bottom(*m, 8, 6400, 6600);
    EdgeToEdge(*m, {60, 300, 500, {12, 7}, {90, 70, 3}});
    int line = -1;
    for (unsigned n = 0; n < 2000 && line < 6600; ++n) {
      line += m->GetVerticalMovementE2E(line);
      EXPECT_LE(-80, m->GetNozzleOffset());
      EXPECT_GE(80, m->GetNozzleOffset());
    }
  }
}

// ---- Set-ups outside the room ----

TEST(BrackwenMovement, SetUpsOutsideTheRoomNeitherDivideByZeroNorReadPastTheirTables) {
  // Every list empty or missing, X = 0: each query answers at once.
  auto m = std::make_unique<BrackwenMovement>();
  m->InitializeMovement(nullptr, 9, 0, nullptr, nullptr, 3, 5);
  m->InitializeBOPMovement(nullptr, 4, 0, 0, 10, 20);
  m->InitializeE2EMovement(10, 20, 0, 30, nullptr, nullptr, 5, nullptr, nullptr, nullptr, 7, nullptr);
  EXPECT_EQ(1, m->GetRastersPerNozzle());
  EXPECT_EQ(0xFFFF, m->GetLeadOutMoves());
  EXPECT_EQ(80, m->GetVerticalMovementE2E(-1));  // e = 0, plus 80 pitches
  EXPECT_EQ(0, m->GetVerticalMovementE2E(0));
  EXPECT_EQ(0, m->GetVerticalMovementE2E(40));
  EXPECT_EQ(0, m->GetVerticalMovement(-1));
  EXPECT_EQ(0, m->GetVerticalMovement(15));  // in the zone with a bottom move of 0
  EXPECT_EQ(0, m->GetUnderfeedAdjust());
  EXPECT_EQ(0, m->GetMaxNozzle(static_cast<tagDIZCartridgeLocationType>(2)));
  EXPECT_EQ(0, m->GetMinNozzle(static_cast<tagDIZCartridgeLocationType>(7)));

  // Edge lists longer than 16 keep their first 16.
  std::vector<unsigned short> first(40), second(40, 5);
  for (unsigned i = 0; i < first.size(); ++i) first[i] = static_cast<unsigned short>(i + 1);
  auto e = Make({{40}});
  Bottom(*e, 8, 5000, 6000);
  EdgeToEdge(*e, {100000, 100000, 100000, first, second});
  EXPECT_EQ(80u, e->GetEdgeCycleTotal());  // 16 x 5 = 80: two cycles reach 160
  int line = -1;
  e->GetVerticalMovementE2E(line);
  for (unsigned n = 1; n < 40; ++n) EXPECT_EQ(1 + n % 16, e->GetVerticalMovementE2E(0)) << n;
}

}  // namespace
