// The pb08/pc08 paper-movement planner: cycle bases, the bottom of the page,
// underfeed increments, edge-to-edge phases and nozzle ranges, and the
// set-ups it cannot use.
#include <dorminth/movement.h>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

struct PlannerSetUp {
  std::vector<unsigned> advances;
  unsigned short h = 1;
  int divisor = 0;
  unsigned scale = 0;
  unsigned short lowest[2] = {0, 0};
  unsigned short highest[2] = {159, 159};
};

std::unique_ptr<DorminthMovement> Make(const PlannerSetUp& s) {
  auto m = std::make_unique<DorminthMovement>();
  m->InitializeMovement(s.advances.data(), static_cast<unsigned char>(s.advances.size()), s.h, s.lowest, s.highest,
                        s.divisor, s.scale);
  return m;
}

void Bottom(DorminthMovement& m, unsigned short firstMove, unsigned zoneStart, unsigned limit) {
  const unsigned short moves[2] = {firstMove, 99};  // only the first entry counts
  m.InitializeBOPMovement(moves, 2, limit - zoneStart, 3, zoneStart, limit);
}

// ---- Cycle bases ----

struct CycleCase {
  const char* name;
  std::vector<unsigned> advances;
  unsigned short h;
  uint32_t base;
  unsigned length;
};

class CycleBase : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleBase, WholeCyclesThatFitTheHead) {
  const CycleCase& c = GetParam();
  auto m = Make({c.advances, c.h});
  ASSERT_TRUE(m->IsSetUp());
  EXPECT_EQ(c.base, m->GetNormalBase());
  EXPECT_EQ(c.length, m->GetNormalTableLength());
}

INSTANTIATE_TEST_SUITE_P(
    Normal, CycleBase,
    ::testing::Values(CycleCase{"FourOfForty", {10, 10, 10, 10}, 1, 160, 16},  // k = 4
                      CycleCase{"MoreThanHalfTheHead", {100}, 1, 100, 1},     // 200 > 160: k = 1
                      CycleCase{"ExactlyHalf", {80}, 1, 160, 2},              // 160 <= 160: k = 2
                      CycleCase{"JustOverHalf", {81}, 1, 81, 1},
                      CycleCase{"TwoLinesPerNozzle", {10, 10, 10, 10}, 2, 160, 32},  // k = 8, 320 / 2
                      CycleCase{"TableCutToCapacity", {1, 1}, 1, 160, 64}),      // k = 80: 160 entries
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

struct EdgeCase {
  const char* name;
  unsigned short bottom;
  unsigned short h;
  uint32_t edgeBase;
};

class EdgeBase : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeBase, StrictlyBelowTheHeadAndNotDividedByH) {
  const EdgeCase& c = GetParam();
  auto m = Make({{10, 10, 10, 10}, c.h});
  Bottom(*m, 8, 900, 1000);
  const unsigned short top[] = {4}, bottom[] = {c.bottom}, pair[] = {0, 0};
  m->InitializeE2EMovement(100, 200, 300, 800, pair, pair, 1, bottom, pair, pair, 1, top);
  ASSERT_TRUE(m->IsEdgeToEdgeSetUp());
  EXPECT_EQ(c.edgeBase, m->GetEdgeBase());
  EXPECT_EQ(160u / c.h, m->GetNormalBase());  // the normal base is divided by h once more
}

INSTANTIATE_TEST_SUITE_P(
    Edge, EdgeBase,
    ::testing::Values(EdgeCase{"HalfTheHeadIsOneCycle", 80, 1, 80},  // 2 x 80 >= 160, where the normal form says 160
                      EdgeCase{"StrictBelow", 40, 1, 120},            // 3 x 40 < 160, 4 x 40 is not
                      EdgeCase{"NotDividedByH", 40, 2, 280}),         // 7 x 40 < 320
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// ---- Normal moves and the bottom of the page ----

struct Step {
  int pos;
  unsigned short move;
};

struct BottomCase {
  const char* name;
  std::vector<unsigned> advances;
  unsigned short h;
  unsigned short firstMove;
  unsigned zoneStart, limit;
  std::vector<Step> steps;
};

class BottomOfPage : public ::testing::TestWithParam<BottomCase> {};

TEST_P(BottomOfPage, MovesApproachTheZoneAndCrawlThroughIt) {
  const BottomCase& c = GetParam();
  auto m = Make({c.advances, c.h});
  Bottom(*m, c.firstMove, c.zoneStart, c.limit);
  for (const Step& s : c.steps) EXPECT_EQ(s.move, m->GetVerticalMovement(s.pos)) << "at " << s.pos;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BottomOfPage,
    ::testing::Values(
        // max(100 / 2, 8) two moves out, max(50, 8) one move out, then 8 while
        // pos + 8 <= 1106, then single lines.
        BottomCase{"OneLinePerNozzle", {60}, 1, 8, 1000, 1100,
                   {{-1, 60}, {0, 60}, {839, 60}, {900, 50}, {950, 50}, {1000, 8}, {1098, 8}, {1099, 1}, {1200, 1}}},
        // The targets take the parity of the advance.
        BottomCase{"OddAdvance", {61}, 1, 8, 1000, 1100, {{900, 51}, {951, 49}}},
        // Two lines per nozzle: bit 1 of (last move + move) alternates; 50 + 2
        // fits under the advance, 8 - 2 in the zone.
        BottomCase{"TwoLinesPerNozzle", {60}, 2, 8, 1000, 1100, {{100, 60}, {900, 50}, {950, 52}, {1002, 6}, {1008, 8}}},
        // A first bottom move of 2 that would become 0: it goes to 4 instead.
        BottomCase{"NeverAMoveOfNothing", {60}, 2, 2, 1000, 1100, {{1000, 2}, {1002, 4}, {1006, 2}}},
        BottomCase{"NoBottomLimit", {60, 30}, 1, 8, 1000, 0, {{900, 60}, {1000, 30}, {5000, 60}}}),
    [](const ::testing::TestParamInfo<BottomCase>& info) { return std::string(info.param.name); });

TEST(Movement, CountersStartEachSetUpAtNoMove) {
  auto m = Make({{10, 20, 30}});
  EXPECT_EQ(DorminthMovement::kNoMove, m->GetMovesThisPage());
  EXPECT_EQ(DorminthMovement::kNoMove, m->GetMovesSinceLastSkip());
  EXPECT_EQ(10, m->GetVerticalMovement(-1));
  EXPECT_EQ(20, m->GetVerticalMovement(9));
  EXPECT_EQ(30, m->GetVerticalMovement(29));
  EXPECT_EQ(2, m->GetMovesThisPage());
  EXPECT_EQ(2, m->GetMovesSinceLastSkip());
  m->ResetPrinter();  // the page's count starts again, the set-up's does not
  EXPECT_EQ(DorminthMovement::kNoMove, m->GetMovesThisPage());
  EXPECT_EQ(10, m->GetVerticalMovement(59));
  EXPECT_EQ(3, m->GetMovesSinceLastSkip());
}

TEST(Movement, TheSetUpsItDoesNotUseChangeNothing) {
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
  EXPECT_EQ(10, m->GetVerticalMovement(-1));
  EXPECT_EQ(20, m->GetVerticalMovement(9));
  EXPECT_EQ(0, m->InJumpZone());
}

// ---- Underfeed ----

// The rule is mech/underfeed.h's (test_underfeed); the movement's factor is
// 12: with 4 the same advances would give 2, 1, 2, 1.
TEST(Movement, UnderfeedWithTheFactorTwelve) {
  auto m = Make({{100}, 1, 2, 1});
  std::vector<int> got;
  for (int i = 0; i < 4; ++i) got.push_back(m->CalculateUnderfeedAdjust(1, 1));
  EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), got);
}

TEST(Movement, IncrementsOverAPageSumToTheCumulativeCorrection) {
  // Base 160, q = 1920 / 7 = 274; one cycle of 16 advances of 10 x 3 gives
  // K = (3 x 480 + 137) / 274 = 5, so three cycles correct by 15.
  auto m = Make({{10, 10, 10, 10}, 1, 7, 3});
  int sum = 0;
  int pos = -1;
  for (int i = 0; i < 48; ++i) {
    pos += m->GetVerticalMovement(pos);
    sum += m->GetUnderfeedAdjust();
  }
  EXPECT_EQ(15, sum);
  EXPECT_EQ(15, m->GetCumulativeUnderfeed());
  m->ResetPrinter();
  EXPECT_EQ(0, m->GetCumulativeUnderfeed());
}

// ---- Edge to edge ----

struct E2EStep {
  int pos;
  unsigned short move;
  unsigned short minSlot1, maxSlot1;
};

struct E2ECase {
  const char* name;
  std::vector<unsigned> advances;
  unsigned short h;
  unsigned short top, bottom;
  unsigned topEnd, transitionEnd, bottomStart, limit;
  std::vector<E2EStep> steps;
};

class EdgeToEdge : public ::testing::TestWithParam<E2ECase> {};

TEST_P(EdgeToEdge, PhasesMoveTheNozzleRange) {
  const E2ECase& c = GetParam();
  PlannerSetUp s{c.advances, c.h};
  s.lowest[0] = 10;
  s.highest[0] = 150;
  auto m = Make(s);
  Bottom(*m, 8, c.limit - 100, c.limit);
  const unsigned short top[] = {c.top}, bottom[] = {c.bottom};
  const unsigned short topLowest[] = {100, 101}, topHighest[] = {159, 158}, unused[] = {7, 7};
  m->InitializeE2EMovement(c.topEnd, c.transitionEnd, 0, c.bottomStart, unused, unused, 1, bottom, topLowest,
                           topHighest, 1, top);
  for (const E2EStep& st : c.steps) {
    EXPECT_EQ(st.move, m->GetVerticalMovementE2E(st.pos)) << "at " << st.pos;
    EXPECT_EQ(st.minSlot1, m->GetMinNozzle(CL_SLOT1)) << "at " << st.pos;
    EXPECT_EQ(st.maxSlot1, m->GetMaxNozzle(CL_SLOT1)) << "at " << st.pos;
    EXPECT_GE(m->GetHighestNozzleShift(), -DorminthMovement::kMaxShift);
    EXPECT_LE(m->GetHighestNozzleShift(), DorminthMovement::kMaxShift);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, EdgeToEdge,
    ::testing::Values(
        // First swath: T + 80 h. Then the transition raises the highest nozzle
        // by ceil(T / h) a swath, at most 80.
        E2ECase{"FirstSwathTwoLinesPerNozzle", {40}, 2, 4, 8, 0, 100, 1000, 2000, {{-1, 164, 100, 159}}},
        E2ECase{"TransitionCapsAt80",
                {40},
                1,
                30,
                8,
                0,
                500,
                1000,
                2000,
                {{-1, 110, 100, 159}, {109, 30, 100, 189}, {139, 30, 100, 219}, {169, 30, 100, 239}, {199, 30, 100, 239}}},
        // Top edge, then middle with the normal pairs, then the bottom edge:
        // the shift falls by ceil(N / h) - ceil(Bn / h) a swath, at least -80,
        // and Bc replaces N once the bottom-edge moves reach 154 h.
        E2ECase{"ThroughThePage",
                {40},
                1,
                4,
                8,
                50,
                90,
                1000,
                2000,
                {{-1, 84, 100, 159},
                 {83, 4, 100, 163},  // transition: 87 < 90
                 {87, 40, 10, 150},  // middle: 90 <= 127 < 1000
                 {939, 40, 10, 150},
                 {979, 40, 10, 118},  // bottom edge: -32
                 {1019, 40, 10, 86},
                 {1059, 40, 10, 70},  // -96 capped at -80
                 {1099, 40, 10, 70},
                 {1139, 8, 10, 70},  // 160 lines moved: Bc
                 {1147, 8, 10, 70}}},
        // Arriving past the bottom-edge start with the top phase still on: the
        // shift starts at (start - pos) / h.
        E2ECase{"LateBottomEdge", {40}, 2, 4, 8, 0, 0, 1000, 2000, {{1011, 40, 10, 150 - 5 + 4 - 20}}},
        // No bottom limit: every swath is a bottom-edge swath.
        E2ECase{"NoBottomLimit", {40}, 1, 4, 8, 50, 90, 1000, 0, {{-1, 40, 10, 118}}}),
    [](const ::testing::TestParamInfo<E2ECase>& info) { return std::string(info.param.name); });

TEST(Movement, SlotsWithoutShiftsAndOutsideTheTables) {
  PlannerSetUp s{{40}, 1};
  s.lowest[1] = 20;
  s.highest[1] = 140;
  auto m = Make(s);
  Bottom(*m, 8, 1900, 2000);
  const unsigned short top[] = {30}, bottom[] = {8}, topLowest[] = {100, 101}, topHighest[] = {159, 158};
  m->InitializeE2EMovement(0, 500, 0, 1000, nullptr, nullptr, 1, bottom, topLowest, topHighest, 1, top);
  m->GetVerticalMovementE2E(-1);
  m->GetVerticalMovementE2E(109);  // shift 30
  EXPECT_EQ(159, m->GetMaxNozzle());
  EXPECT_EQ(100, m->GetMinNozzle());
  EXPECT_EQ(188, m->GetMaxNozzle(CL_SLOT2));
  EXPECT_EQ(101, m->GetMinNozzle(CL_SLOT2));
  EXPECT_EQ(0, m->GetMaxNozzle(CL_ENDOF));
  EXPECT_EQ(0, m->GetMinNozzle(CL_ENDOF));
  EXPECT_EQ(0, m->InJumpZone());
}

TEST(Movement, FirstEdgeToEdgeSwathRestartsTheCountAndTakesTheLastTopIncrement) {
  // Top advances {4, 6}, normal table of 4 entries: the top table has
  // max(2, 4) entries; the first swath uses entry 65535 mod 4 = 3.
  auto m = Make({{40, 40, 40, 40}, 1, 7, 1});
  Bottom(*m, 8, 1900, 2000);
  const unsigned short top[] = {4, 6}, bottom[] = {8};
  m->InitializeE2EMovement(100, 200, 0, 1000, nullptr, nullptr, 1, bottom, nullptr, nullptr, 2, top);
  EXPECT_EQ(84, m->GetVerticalMovementE2E(-1));
  EXPECT_EQ(DorminthMovement::kNoMove, m->GetMovesThisPage());
  EXPECT_EQ(4, m->GetVerticalMovementE2E(83));  // counter 0 again: top advance 0
  EXPECT_EQ(6, m->GetVerticalMovementE2E(87));
}

// ---- Set-ups it cannot use ----

TEST(Movement, UnusableSetUpsMoveAFullHeadWithoutCorrection) {
  const unsigned advances[] = {40, 40};
  const unsigned zeros[] = {0, 0};
  struct Case {
    const char* name;
    const unsigned* advances;
    unsigned char count;
    unsigned short h;
  } cases[] = {
      {"NoAdvances", nullptr, 2, 1}, {"CountZero", advances, 0, 1}, {"SumZero", zeros, 2, 1},
      {"HZero", advances, 2, 0},     {"HThree", advances, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DorminthMovement m;
    m.InitializeMovement(c.advances, c.count, c.h, nullptr, nullptr, 7, 3);
    EXPECT_FALSE(m.IsSetUp());
    EXPECT_EQ(DorminthMovement::kUnsetMove, m.GetVerticalMovement(-1));
    EXPECT_EQ(DorminthMovement::kUnsetMove, m.GetVerticalMovement(500));
    EXPECT_EQ(0, m.GetUnderfeedAdjust());
    EXPECT_EQ(1, m.GetMovesThisPage());
    const unsigned short edge[] = {4};
    m.InitializeE2EMovement(0, 0, 0, 0, nullptr, nullptr, 1, edge, nullptr, nullptr, 1, edge);
    EXPECT_FALSE(m.IsEdgeToEdgeSetUp());
    EXPECT_EQ(DorminthMovement::kUnsetMove, m.GetVerticalMovementE2E(-1));
  }
}

TEST(Movement, UnusableEdgeSetUpsLeaveEdgeToEdgeUnset) {
  const unsigned short four[] = {4}, zero[] = {0};
  struct Case {
    const char* name;
    const unsigned short* top;
    unsigned char topCount;
    const unsigned short* bottom;
    unsigned char bottomCount;
  } cases[] = {
      {"NoTop", nullptr, 1, four, 1},   {"TopCountZero", four, 0, four, 1}, {"BottomCountZero", four, 1, four, 0},
      {"BottomSumZero", four, 1, zero, 1}, {"TopSumZero", zero, 1, four, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Make({{40}});
    Bottom(*m, 8, 1900, 2000);
    m->InitializeE2EMovement(0, 100, 0, 1000, nullptr, nullptr, c.bottomCount, c.bottom, nullptr, nullptr, c.topCount,
                             c.top);
    EXPECT_FALSE(m->IsEdgeToEdgeSetUp());
    EXPECT_EQ(DorminthMovement::kUnsetMove, m->GetVerticalMovementE2E(-1));
    EXPECT_EQ(40, m->GetVerticalMovement(200));  // normal printing is untouched
  }
}

TEST(Movement, TablesAreCutToTheirCapacities) {
  std::vector<unsigned> advances(100);
  std::iota(advances.begin(), advances.end(), 1u);
  auto m = Make({advances});
  int pos = -1;
  for (unsigned i = 0; i < DorminthMovement::kMaxAdvances; ++i) {
    ASSERT_EQ(i + 1, m->GetVerticalMovement(pos));
    pos = 0;
  }
  EXPECT_EQ(1, m->GetVerticalMovement(0));  // entry 64 is entry 0 again

  std::vector<unsigned short> edge(20, 5);
  edge[0] = 9;
  edge[16] = 77;  // beyond the 16 kept
  Bottom(*m, 8, 1900, 2000);
  m->InitializeE2EMovement(0, 5000, 0, 9000, nullptr, nullptr, 20, edge.data(), nullptr, nullptr, 20, edge.data());
  ASSERT_TRUE(m->IsEdgeToEdgeSetUp());
  m->GetVerticalMovementE2E(-1);
  for (unsigned i = 0; i < 16; ++i) m->GetVerticalMovementE2E(100);
  EXPECT_EQ(9, m->GetVerticalMovementE2E(100));  // move 16 takes entry 0, never 77
}

TEST(Movement, LookAheadEndsWhenSixteenBitSumsWouldWrap) {
  // 1 + 65535 is 0 in 16 bits: summed wide, two moves reach 154 lines.
  auto m = Make({{1, 65535}});
  Bottom(*m, 8, 1900, 2000);
  const unsigned short edge[] = {4};
  m->InitializeE2EMovement(0, 100, 0, 1000, nullptr, nullptr, 1, edge, nullptr, nullptr, 1, edge);
  ASSERT_TRUE(m->IsEdgeToEdgeSetUp());
  EXPECT_EQ(2u, m->GetLookAhead());
}

TEST(Movement, BottomMovesWithoutATableLeaveTheBottomAlone) {
  auto m = Make({{60}});
  m->InitializeBOPMovement(nullptr, 1, 100, 3, 1000, 1100);
  EXPECT_EQ(60, m->GetVerticalMovement(1050));
  const unsigned short moves[] = {8};
  m->InitializeBOPMovement(moves, 0, 100, 3, 1000, 1100);
  EXPECT_EQ(60, m->GetVerticalMovement(1050));
}

}  // namespace
