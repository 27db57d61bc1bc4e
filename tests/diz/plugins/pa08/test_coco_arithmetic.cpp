// The numeric toolbox of the correction and the delta-table safeguards:
// each operation against the values it must give, tetrahedral
// interpolation against an independent reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "cocotest.h"
#include "pa08/coco/coco.h"

namespace {

// Covers the small helpers the other operations lean on: clamping, splitting a flat cell index
// into axis indices, and component-wise tagLAB arithmetic.
TEST(CoCoArithmetic, RangeAndGridIndexing) {
  struct Range {
    int v, want;
  };
  // Both ends of the range are inclusive: 300 comes back as 255 and -5 as 0, while 255 and 0
  // themselves pass through.
  for (const Range& r : {Range{300, 255}, Range{-5, 0}, Range{255, 255}, Range{254, 254}, Range{0, 0}})
    EXPECT_EQ(CoCo::SetIntDataToRange(r.v, 0, 255), r.want) << r.v;
  struct Axes {
    int index, dim, i0, i1, i2;
  };
  // The first axis varies slowest: 31 = 1 x 25 + 1 x 5 + 1. Index 130 lies past the 125 cells and
  // yields i0 = 5, so the split neither wraps nor clamps and the caller must cap the coordinate.
  // With dim 9, an index below 81 keeps i0 at 0.
  for (const Axes& a : {Axes{124, 5, 4, 4, 4}, Axes{31, 5, 1, 1, 1}, Axes{130, 5, 5, 1, 0}, Axes{80, 9, 0, 8, 8}}) {
    int i0, i1, i2;
    CoCo::GetCubeAxesDexsFrom1DIndex(a.index, a.dim, &i0, &i1, &i2);
    EXPECT_EQ(i0, a.i0) << a.index;
    EXPECT_EQ(i1, a.i1) << a.index;
    EXPECT_EQ(i2, a.i2) << a.index;
  }
  // Scale first, then subtract: 10 x 1.5 - 1 = 14, -4 x 1.5 - 1 = -7, 2 x 1.5 - 1 = 2.
  const tagLAB p = CoCo::LabSub(CoCo::LabMul({10, -4, 2}, 1.5f), {1, 1, 1});
  EXPECT_FLOAT_EQ(p.L, 14);
  EXPECT_FLOAT_EQ(p.a, -7);
  EXPECT_FLOAT_EQ(p.b, 2);
}

// Runs the scalar reference once per component, handing it a lookup from flat node index to that
// component, so the expected colour shares no code with CoCo's interpolation.
tagLAB ReferenceTetrahedral(const std::vector<tagLAB>& grid, const int v[3]) {
  return {float(cocotest::ReferenceTetrahedral(v, [&](int i) { return grid[i].L; })),
          float(cocotest::ReferenceTetrahedral(v, [&](int i) { return grid[i].a; })),
          float(cocotest::ReferenceTetrahedral(v, [&](int i) { return grid[i].b; }))};
}

TEST(CoCoArithmetic, TetrahedralNodesCellsAndRandomPoints) {
  // A fixed seed makes a failing point come back on the next run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-40.0f, 40.0f);
  std::vector<tagLAB> grid(125);
  for (tagLAB& g : grid) g = {value(rng), value(rng), value(rng)};
  // Binds the grid parameters: nodes 64 apart, the last one at 255, five per axis. The result
  // arrives through three separate pointers into one tagLAB.
  auto at = [&](int a, int b, int c) {
    tagLAB out;
    CoCo::TetrahedralInterp3DLab(a, b, c, 64, 255, 5, grid.data(), &out.L, &out.a, &out.b);
    return out;
  };
  auto same = [](const tagLAB& x, const tagLAB& y, float tol) {
    return std::fabs(x.L - y.L) <= tol && std::fabs(x.a - y.a) <= tol && std::fabs(x.b - y.b) <= tol;
  };
  // On a node the interpolation must return the node itself. Coordinate 192 is 3 x 64, so the
  // first axis stands at node 3 and the flat index is 3 x 25 = 75.
  EXPECT_TRUE(same(at(255, 255, 255), grid[124], 1e-4f));
  EXPECT_TRUE(same(at(192, 0, 0), grid[75], 1e-4f));
  // Zero tolerance: at the origin no rounding is accepted at all.
  EXPECT_TRUE(same(at(0, 0, 0), grid[0], 0.0f));
  // 224 lies 32 / 63 into the stretched last cell.
  tagLAB want;
  // The last cell runs from 192 to 255, so it is 63 wide where the others are 64. Dividing by 64
  // here would leave a step just before the last node.
  const float f = 32.0f / 63.0f;
  want.L = grid[75].L + f * (grid[100].L - grid[75].L);
  EXPECT_NEAR(at(224, 0, 0).L, want.L, 1e-4f);
  for (int i = 0; i < 4000; ++i) {
    // The remainder by 256 reaches both 0 and 255, so points on the outer faces and in the shorter
    // last cells occur as well.
    const int v[3] = {int(rng() % 256), int(rng() % 256), int(rng() % 256)};
    ASSERT_TRUE(same(at(v[0], v[1], v[2]), ReferenceTetrahedral(grid, v), 2e-3f)) << v[0] << " " << v[1] << " " << v[2];
  }
  // Ties between fractions give the same value either side.
  EXPECT_TRUE(same(at(32, 32, 10), ReferenceTetrahedral(grid, std::vector<int>{32, 32, 10}.data()), 2e-3f));
}

TEST(CoCoArithmetic, OneDimensionalTablesAndPowerLines) {
  std::vector<float> v(17);
  // Squares are used because they are not linear: a wrong interval or a wrong fraction changes the
  // result instead of cancelling out.
  for (int i = 0; i < 17; ++i) v[i] = float(i * i);
  // Coordinate 255 falls exactly on entry 16. There is no entry 17 to blend with, so the upper
  // neighbour has to be capped.
  EXPECT_FLOAT_EQ(CoCo::LinearInterp1DFloat(17, 255, v.data(), 255), v[16]);
  // Sixteen intervals span 255 units, so coordinate 16 is at position 256 / 255 = 1.0039, just
  // past entry 1. The result is about 1 + 0.0039 x 3 = 1.012, not 1.
  const float pos = 16.0f * 16.0f / 255.0f, f = pos - 1.0f;
  EXPECT_NEAR(CoCo::LinearInterp1DFloat(17, 255, v.data(), 16), (1 - f) * v[1] + f * v[2], 1e-5f);
  EXPECT_NEAR(f, 0.0039f, 1e-4f);
  // Signed bytes, truncated towards zero.
  const char bytes[17] = {0, -10, 127, -128, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Position 8 x 16 / 255 = 0.502 between 0 and -10 gives -5.02, which is cut to -5.
  EXPECT_EQ(CoCo::LinearInterpCharData(17, 255, bytes, 8), -5);
  // Position 3.0118 lies between -128 and 5: -128 + 0.0118 x 133 = -126.4.
  EXPECT_EQ(CoCo::LinearInterpCharData(17, 255, bytes, 48), -126);  // -126.4, not -127
  EXPECT_EQ(CoCo::LinearInterpCharData(17, 255, bytes, 255), 0);
  // Along the cube of x: a third of the way up the cube at x^3 = 1/3 of 2^3.
  EXPECT_NEAR(CoCo::LinearInterp(0, 0, 2, 8, 1, 3), 1.0f, 1e-5f);
  // The blend is linear in the third power of x: (8 - 1) / (27 - 1) of the way from 0 to 26 is 7.
  EXPECT_NEAR(CoCo::LinearInterp(1, 0, 3, 26, 2, 3), 7.0f, 1e-4f);
  // With power 1 this is plain linear interpolation, halfway between 2 and 6.
  EXPECT_NEAR(CoCo::LinearInterp(1, 2, 3, 6, 2, 1), 4.0f, 1e-5f);
  // Both ends have the same x, so there is no slope to divide by. The mean of the two values, 4,
  // is returned and the position 9 has no effect.
  EXPECT_FLOAT_EQ(CoCo::LinearInterp(5, 2, 5, 6, 9, 3), 4.0f);
  // The power may be left out, and the zero-width rule holds then too.
  EXPECT_FLOAT_EQ(CoCo::LinearInterp(5, 2, 5, 6, 9), 4.0f);
}

TEST(CoCoArithmetic, HueAndChroma) {
  float C, h;
  CoCo::AbToChromaDegree(0, 5, &C, &h);
  EXPECT_FLOAT_EQ(C, 5);
  // The expected value is built from the rounded constant 1.5708, slightly more than half of pi,
  // so the hue comes out near 90.0002. The next check pins that: switching to the exact library
  // angle would fail it.
  EXPECT_FLOAT_EQ(h, 1.5708f * 57.29578f);
  EXPECT_GT(h, 90.0f);
  CoCo::AbToChromaDegree(-3, 0, &C, &h);
  EXPECT_FLOAT_EQ(h, 3.1416f * 57.29578f);
  CoCo::AbToChromaDegree(3, -3, &C, &h);
  // An angle of -45 degrees is reported as 315, so hues come out non-negative.
  EXPECT_NEAR(h, 315.0f, 0.01f);
  float a, b;
  CoCo::AbFromChromaDegree(5, 90, &a, &b);
  // Exact equality is intended. A float cosine of 90 degrees in radians leaves a tiny residue,
  // which this check would reject.
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 5.0f);
  CoCo::AbFromChromaDegree(5, 180, &a, &b);
  EXPECT_FLOAT_EQ(a, -5.0f);
  EXPECT_NEAR(b, 0.0f, 1e-5f);
  // A hue beyond one turn is reduced first: 585 acts as 225, where both components are -2 /
  // sqrt(2).
  CoCo::AbFromChromaDegree(2, 225 + 360, &a, &b);
  EXPECT_NEAR(a, -std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(b, -std::sqrt(2.0f), 1e-5f);
  CoCo::AbFromChromaDegree(-3, 30, &a, &b);  // no negative chroma
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  struct Diff {
    float d, want;
  };
  // Differences are brought into -180 to 180 with both ends kept: 350 becomes -10 and -190 becomes
  // 170, but 180 and -180 stay as they are.
  for (const Diff& d : {Diff{350, -10}, Diff{-190, 170}, Diff{180, 180}, Diff{-180, -180}, Diff{20, 20}})
    EXPECT_FLOAT_EQ(CoCo::NormalizeDegreeDiff(d.d), d.want) << d.d;
  // The huge value checks that the reduction ends and is exact. Near 1e9 floats lie 64 apart, so
  // taking off 360 repeatedly would drift, while the remainder is 280.
  for (const Diff& d : {Diff{720, 0}, Diff{-30, 330}, Diff{359.5f, 359.5f}, Diff{1e9f, std::fmod(1e9f, 360.0f)}})
    EXPECT_FLOAT_EQ(CoCo::NormalizeDegree(d.d), d.want) << d.d;
}

TEST(CoCoArithmetic, Smoothing) {
  struct Smooth {
    std::vector<float> in;
    int width;
    std::vector<float> out;
  };
  // The window is symmetric and shrinks towards the ends, and it averages the original values, not
  // ones already smoothed. In the third case entry 1 is (0 + 10 + 0) / 3, entry 2 is (0 + 10 + 0 +
  // 10 + 0) / 5 = 4 and entry 4 is (0 + 10 + 0 + 10 + 40) / 5 = 12. The two end values are kept.
  const Smooth cases[] = {
      {{3, 6, 0}, 5, {3, 3, 0}},  // n = 3: half 1, only the middle changes
      {{3, 9, 0}, 5, {3, 4, 0}},
      {{0, 10, 0, 10, 0, 10, 40}, 5, {0, 10.0f / 3, 4, 6, 12, 50.0f / 3, 40}},
      {{0, 10, 20, 60, 20, 10, 0}, 5, {0, 10, 22, 24, 22, 10, 0}},
      {{1, 9, 2}, 1, {1, 9, 2}},  // width below 2: nothing
      {{1, 5}, 3, {1, 5}},        // no room for a radius of 1
  };
  for (const Smooth& c : cases) {
    // Smoothing works in place, so the case is copied to keep its input.
    std::vector<float> v = c.in;
    CoCo::SmoothFloatData(v.data(), static_cast<int>(v.size()), c.width);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_FLOAT_EQ(v[i], c.out[i]) << c.in.size() << " values, entry " << i;
  }
  // The three components are smoothed independently: the middle becomes 3 / 3, 3 / 3 and 9 / 3,
  // and the end entry keeps its 9.
  tagLAB lab[3] = {{0, 3, 9}, {3, 0, 0}, {0, 0, 0}};
  CoCo::SmoothLabData(3, 3, lab);
  EXPECT_FLOAT_EQ(lab[1].L, 1);
  EXPECT_FLOAT_EQ(lab[1].a, 1);
  EXPECT_FLOAT_EQ(lab[1].b, 3);
  EXPECT_FLOAT_EQ(lab[0].b, 9);
}

TEST(CoCoArithmetic, InversionByRankOneUpdates) {
  float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_TRUE(CoCo::InvertMatrix(3, identity));
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(identity[i], i % 4 == 0 ? 1 : 0) << i;
  // A zero row makes the matrix singular, which must be reported through the return value.
  float zeroRow[9] = {1, 2, 3, 0, 0, 0, 4, 5, 7};
  EXPECT_FALSE(CoCo::InvertMatrix(3, zeroRow));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(-2, 2);
  for (int round = 0; round < 20; ++round) {
    float m[9], inverse[9];
    // Adding 4 lifts the diagonal to between 2 and 6 while the other entries stay within 2 of
    // zero. This favours matrices that float arithmetic inverts accurately enough for the 1e-4
    // check below.
    for (int i = 0; i < 9; ++i) m[i] = value(rng) + (i % 4 == 0 ? 4.0f : 0.0f);
    // InvertMatrix overwrites its argument, and the original is still needed for the product.
    std::copy(m, m + 9, inverse);
    ASSERT_TRUE(CoCo::InvertMatrix(3, inverse));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // One entry of original times inverse, which must be the identity.
        float s = 0;
        for (int k = 0; k < 3; ++k) s += m[r * 3 + k] * inverse[k * 3 + c];
        EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-4f);
      }
  }
}

TEST(CoCoArithmetic, QuadraticFits) {
  const unsigned char x[5] = {0, 64, 128, 192, 255};
  float y[5];
  // The samples lie exactly on a quadratic, so the fit has to give its coefficients back, lowest
  // power first.
  for (int i = 0; i < 5; ++i) y[i] = 3.0f - 0.25f * x[i] + 0.001f * x[i] * x[i];
  float coef[3];
  ASSERT_TRUE(CoCo::FitCurve(5, x, y, 3, coef));
  // The tolerances shrink with the power because x reaches 255 and its square 65,025: a small
  // error in the last coefficient weighs far more than one in the first.
  EXPECT_NEAR(coef[0], 3.0f, 2e-3f);
  EXPECT_NEAR(coef[1], -0.25f, 1e-4f);
  EXPECT_NEAR(coef[2], 0.001f, 1e-6f);
  const float c17[3] = {1, 2, 3};
  // 1 + 2 x 2 + 3 x 4 = 17.
  EXPECT_FLOAT_EQ(CoCo::GetFittedValue(3, c17, 2), 17);
  // Every abscissa the same: no pivot for the linear term.
  const unsigned char flat[5] = {9, 9, 9, 9, 9};
  EXPECT_FALSE(CoCo::FitCurve(5, flat, y, 3, coef));
  // Three rows of four, coefficients first and right side last: each row says 0 = 1, so no pivot
  // exists.
  float singular[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_FALSE(CoCo::ComputeCurveCoefficients(3, singular, coef));
}

// ---------------------------------------------------------------- safeguards

std::vector<float> CmyRamp(float slope) {
  // Holds three channels of 125 cells one after the other. Each channel is proportional to its own
  // ink's coordinate and ignores the other two, so it is 0 on its own zero face. At slope 0.1,
  // cell 31 = (1, 1, 1) holds 6.4 in all three channels.
  std::vector<float> v(375);
  const int node[5] = {0, 64, 128, 192, 255};
  for (int cell = 0; cell < 125; ++cell) {
    v[cell] = slope * node[cell / 25];
    v[125 + cell] = slope * node[cell / 5 % 5];
    v[250 + cell] = slope * node[cell % 5];
  }
  return v;
}

TEST(CoCoSafeguard, OffOnlyRoundsAndClamps) {
  CoCo coco;
  coco.SetSafeguardOn(false);
  std::vector<float> v(375, 0.0f);
  // Halves round away from zero (12.5 to 13, -12.5 to -13), values outside a signed byte stop at
  // 127 or -128, and NaN or infinity becomes 0.
  v[0] = 12.5f, v[1] = -12.5f, v[2] = 200, v[3] = -200, v[4] = 0.49f, v[5] = NAN, v[6] = INFINITY;
  std::vector<char> out(375, 99);
  ASSERT_TRUE(coco.SafeguardDeltaTable(375, v.data(), out.data()));
  const int want[7] = {13, -13, 127, -128, 0, 0, 0};
  // Whether plain char is signed depends on the platform, hence the cast before comparing with
  // negative numbers.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<signed char>(out[i]), want[i]) << i;
}

TEST(CoCoSafeguard, AGentleRampPassesAndFacesAreCleared) {
  CoCo coco;
  // The largest value is 0.1 x 255 = 25.5 and the slope is equal in all channels, so the guards
  // find nothing to cut.
  std::vector<float> v = CmyRamp(0.1f);
  // The table is guarded in place, so the comparison needs its own copy.
  const std::vector<float> before = v;
  std::vector<char> out(375);
  ASSERT_TRUE(coco.SafeguardDeltaTable(375, v.data(), out.data()));
  for (int i = 0; i < 375; ++i) {
    ASSERT_NEAR(v[i], before[i], 1e-3f) << i;
    ASSERT_EQ(static_cast<signed char>(out[i]), static_cast<int>(std::lround(before[i]))) << i;
  }
  EXPECT_EQ(out[124], 26);  // 25.5 at coordinate 255
  // A value on a channel's own zero face is cleared whatever it was.
  v = CmyRamp(0.1f);
  v[3] = 50;          // C at i0 = 0
  v[125 + 25] = -40;  // M at cell 25 (i1 = 0)
  ASSERT_TRUE(coco.SafeguardDeltaTable(375, v.data(), out.data()));
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[125 + 25], 0);
}

TEST(CoCoSafeguard, GuardOneAndChannelFactors) {
  CoCo coco;
  struct Case {
    const char* name;
    // The first limit caps the value itself, the second caps the value per unit of coordinate.
    float limit, slopeLimit;
    unsigned char c;
    float mean, median, v, want;
  };
  // The numbers fit a band of 0.1 either side of the mean slope: 0.12 - 0.1 = 0.02 at coordinate
  // 100 raises 1 to 2. A value whose sign opposes the mean becomes 0. Both limits then apply: 12.8
  // at 64 is cut to 64 x 0.15 = 9.6, and 51 at 255 to 30. At coordinate 0 a slope has no meaning,
  // so just the absolute limit acts.
  const std::vector<Case> cases = {
      {"against the mean direction", 30, 0.15f, 64, -0.1f, -0.1f, 5, 0},
      {"within the band", 30, 0.15f, 64, 0.1f, 0.1f, 7.68f, 7.68f},
      {"above the band", 30, 0.15f, 64, 0.05f, 0.05f, 12, 64 * 0.15f},
      {"below the band", 30, 0.15f, 100, 0.12f, 0.12f, 1, 2},
      {"slope limit", 30, 0.15f, 64, 0.2f, 0.2f, 12.8f, 9.6f},
      {"absolute limit", 30, 0.15f, 255, 0.2f, 0.2f, 51, 30},
      {"halved limits", 15, 0.075f, 255, 0.1f, 0.1f, 25.5f, 15},
      {"coordinate 0", 30, 0.15f, 0, 0.1f, 0.1f, -45, -30},
  };
  for (const Case& c : cases) {
    float v = c.v;
    coco.GlobalGuardOne(c.limit, c.slopeLimit, c.c, c.mean, c.median, &v);
    EXPECT_NEAR(v, c.want, 1e-4f) << c.name;
  }
  float f0, f1, f2;
  const float equal[6] = {0.1f, 0.1f, 0.1f, 0, 0, 0};
  coco.DetermineChannelDifferenceFactors(false, equal, &f0, &f1, &f2);
  EXPECT_EQ(f0, 1.0f);
  EXPECT_EQ(f2, 1.0f);
  // A factor falls with the largest distance of its channel's slope from the other two. Here that
  // distance is 0.3 for all three, which gives 0.5.
  const float apart[6] = {0.4f, 0.1f, 0.1f, 0, 0, 0};
  coco.DetermineChannelDifferenceFactors(false, apart, &f0, &f1, &f2);
  EXPECT_FLOAT_EQ(f0, 0.5f);
  EXPECT_FLOAT_EQ(f1, 0.5f);
  EXPECT_EQ(f2, 0.5f);
  // The middle channel is at most 0.2 away from another and keeps 0.75; the outer two are 0.3
  // apart and get 0.5.
  const float spread[6] = {0.0f, 0.1f, 0.3f, 0, 0, 0};
  coco.DetermineChannelDifferenceFactors(false, spread, &f0, &f1, &f2);
  EXPECT_FLOAT_EQ(f0, 0.5f);
  EXPECT_FLOAT_EQ(f1, 0.75f);
  EXPECT_FLOAT_EQ(f2, 0.5f);
  coco.DetermineChannelDifferenceFactors(true, apart, &f0, &f1, &f2);
  EXPECT_FLOAT_EQ(f0, 0.5f);
  EXPECT_FLOAT_EQ(f1, 0.5f);
}

TEST(CoCoSafeguard, MedianAndMeanOfSlopes) {
  const unsigned char x[3] = {64, 128, 192};
  struct Case {
    float v[3];
    float mean, median;
  };
  // Slopes (0.1, 0.2, 0.1), (0.1, 0.3, 0.2), (-0.1, -0.1, 0).
  for (const Case& c : {Case{{6.4f, 25.6f, 19.2f}, 0.4f / 3, 0.1f}, Case{{6.4f, 38.4f, 38.4f}, 0.2f, 0.2f},
                        Case{{-6.4f, -12.8f, 0}, -0.2f / 3, -0.1f}}) {
    // Mean and median differ in the first and third case (0.133 against 0.1), so swapping the two
    // outputs would be noticed.
    float mean, median;
    CoCo::GetDeltaDataStat(3, x, c.v, &mean, &median);
    EXPECT_NEAR(mean, c.mean, 1e-5f);
    EXPECT_NEAR(median, c.median, 1e-5f);
  }
}

TEST(CoCoSafeguard, RoughDeltasComeOutBoundedSmoothAndFinite) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-60, 60);
  for (int round = 0; round < 12; ++round) {
    CoCo coco;
    // 605 values: three channels of 125 cells, two light-ink planes of 81 from 375 on, and four
    // curves of 17 from 537 on.
    std::vector<float> v(605);
    for (float& x : v) x = noise(rng);
    // One bad value in each of C, Y, the first light-ink plane and the third curve, so every kind
    // of section meets a non-finite input.
    v[37] = NAN, v[300] = INFINITY, v[400] = -INFINITY, v[580] = NAN;
    std::vector<char> out(605);
    ASSERT_TRUE(coco.SafeguardDeltaTable(605, v.data(), out.data()));
    for (int i = 0; i < 605; ++i) ASSERT_TRUE(std::isfinite(v[i])) << i;
    // Grey cells 31 i of each channel on one quadratic of the coordinate.
    for (int ch = 0; ch < 3; ++ch) {
      const float* d = v.data() + 125 * ch;
      // The grey cells 31, 62, 93 and 124 have equal indices on all three axes and stand at these
      // coordinates. Node 0 is left out.
      const double x[4] = {64, 128, 192, 255};
      const double y[4] = {d[31], d[62], d[93], d[124]};
      // The quadratic through the first three, read at the fourth.
      double at = 0;
      for (int i = 0; i < 3; ++i) {
        // Lagrange weight of point i, read at the fourth coordinate. If all four points share one
        // quadratic, the weighted sum equals the fourth value.
        double l = 1;
        for (int j = 0; j < 3; ++j)
          if (j != i) l *= (x[3] - x[j]) / (x[i] - x[j]);
        at += y[i] * l;
      }
      EXPECT_NEAR(at, y[3], 0.05) << ch;
    }
    // Full-strength curves: node 0 is 0, every value within the last guard.
    for (int q = 0; q < 4; ++q) {
      const float* curve = v.data() + 537 + 17 * q;
      EXPECT_EQ(curve[0], 0.0f);
      for (int t = 1; t < 17; ++t) {
        // Sixteen steps of 16 would end at 256, so the last sample sits at 255.
        const int level = std::min(16 * t, 255);
        // The curves are bounded by slope at a derived coordinate. For t = 4 the level is 64: the
        // first two curves use 32, the last two 64 + 96 = 160, so their bounds are 1.6 and 8. At
        // the top 0.05 x 255 = 12.75, tighter than the flat limit of 30.
        const int c = q < 2 ? level / 2 : std::min(level + (256 - 16 * t) / 2, 255);
        EXPECT_LE(std::fabs(curve[t]), 30.0f);
        EXPECT_LE(std::fabs(curve[t]), 0.05f * c + 1e-4f);
      }
    }
    // Kcm faces: c where ic = 0, m where im = 0.
    for (int cell = 0; cell < 81; ++cell) {
      if (cell / 9 == 0) {
        EXPECT_EQ(out[375 + cell], 0);
      }
      if (cell % 9 == 0) {
        EXPECT_EQ(out[456 + cell], 0);
      }
    }
  }
}

TEST(CoCoSafeguard, LinesThatCannotBeFittedStay) {
  CoCo coco;
  float values[5] = {1, 50, -3, 7, 2};
  const unsigned char flat[5] = {8, 8, 8, 8, 8};
  // The huge coefficients act as a tripwire: evaluating them after a failed fit would wreck the
  // values.
  float work[5], coef[3] = {1e30f, 1e30f, 1e30f};
  // A line that cannot be fitted returns true and stays as it was, so the caller has no repair to
  // make.
  EXPECT_TRUE(coco.FitGridLine(0, 0, 1, 5, values, flat, work, 3, coef));
  EXPECT_EQ(std::vector<float>(values, values + 5), (std::vector<float>{1, 50, -3, 7, 2}));
  // A fitted end above the limit: only the first node is rewritten, and
  // the line is then rebuilt from the fit's ends.
  const unsigned char x[5] = {0, 64, 128, 192, 255};
  float runaway[5] = {80, 0, 0, 0, 0};
  EXPECT_FALSE(coco.FitGridLine(0, 0, 1, 5, runaway, x, work, 3, coef));
  EXPECT_EQ(runaway[1], 0.0f);
  EXPECT_GT(runaway[0], 30.0f);
  // This takes over the coefficients the refused fit left behind, so it has to follow FitGridLine
  // with the same array.
  EXPECT_TRUE(coco.FixUsingTwoEndValues(0, 0, 1, 5, runaway, x, work, 3, coef));
  for (float r : runaway) EXPECT_LE(std::fabs(r), 30.0f + 1e-3f);
}

}  // namespace
