// The paper-feed correction the Brackwen (factor 4) and Dorminth (factor
// 12) movements share: increments of the rounded cumulative correction.
#include <gtest/gtest.h>
#include <mech/underfeed.h>

#include <string>
#include <vector>

namespace {

struct UnderfeedCase {
  const char* name;
  uint32_t factor;
  int divisor;
  uint32_t scale;
  uint32_t base;
  std::vector<uint32_t> advances;
  std::vector<int> increments;
};

class Underfeed : public ::testing::TestWithParam<UnderfeedCase> {};

TEST_P(Underfeed, IncrementsOfTheRoundedCumulativeCorrection) {
  const UnderfeedCase& c = GetParam();
  uint32_t feed = 0;
  int32_t applied = 0;
  std::vector<int> got;
  for (uint32_t a : c.advances) got.push_back(mech::NextUnderfeed(feed, applied, a, c.scale, c.base, c.factor, c.divisor));
  EXPECT_EQ(c.increments, got);
  int sum = 0;
  for (int i : got) sum += i;
  EXPECT_EQ(sum, applied);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Underfeed,
    ::testing::Values(
        // q = 312 x 4 / 4 = 312: (3P + 156) / 312 for P = 39, 78, 117, 156.
        UnderfeedCase{"PositiveQ4", 4, 4, 1, 312, {39, 39, 39, 39}, {0, 1, 0, 1}},
        UnderfeedCase{"NegativeQ4", 4, -4, 1, 312, {39, 39, 39, 39}, {0, -1, 0, -1}},
        UnderfeedCase{"QZero4", 4, 5000, 1, 312, {39, 39}, {0, 0}},
        UnderfeedCase{"DivisorZero4", 4, 0, 1, 312, {39, 39}, {0, 0}},
        // 3P passes 32 bits and wraps; q = 4 or -4.
        UnderfeedCase{"WrapsWithoutOverflow4", 4, 1, 0x40000000u, 1, {1}, {-268435455}},
        UnderfeedCase{"WrapsNegativeQ4", 4, -1, 0x40000000u, 1, {1}, {268435455}},
        // q = 12 / 2 = 6: K = round(3t / 6) with halves away from zero.
        UnderfeedCase{"PositiveQ12", 12, 2, 1, 1, {1, 1, 1, 1}, {1, 0, 1, 0}},
        UnderfeedCase{"NegativeQ12", 12, -2, 1, 1, {1, 1, 1, 1}, {-1, 0, -1, 0}},
        UnderfeedCase{"QTruncatesTowardZero12", 12, 5, 1, 1, {1, 1}, {2, 1}},  // q = 12 / 5 = 2
        UnderfeedCase{"QZero12", 12, 2, 1, 0, {5, 5}, {0, 0}},
        UnderfeedCase{"DivisorZero12", 12, 0, 1, 1, {5, 5}, {0, 0}},
        // base x 12 and 3 x total pass 32 bits: they wrap (-12 and INT_MIN),
        // never overflow.
        UnderfeedCase{"WrapsWithoutOverflow12", 12, 1, 0x80000000u, 0x7FFFFFFFu, {1}, {178956970}}),
    [](const ::testing::TestParamInfo<UnderfeedCase>& info) { return std::string(info.param.name); });

}  // namespace
