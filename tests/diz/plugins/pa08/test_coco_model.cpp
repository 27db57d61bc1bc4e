// The printer model (NeugModel3), its CIE conversions and spline, the
// interpolation helpers of CoCo and the two patch-set expansions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cocotest.h"
#include "pa08/coco/coco.h"
#include "pa08/coco/neugmodel3.h"

namespace {

using cocotest::LabSet;

tagCOLOR_VAL Xyz(const tagLAB& lab) {
  tagCOLOR_VAL v;
  NeugModel3::LabToXyz(lab.L, lab.a, lab.b, &v.X, &v.Y, &v.Z);
  return v;
}

// A model of the 57 CMY patches as the expansion builds it.
bool BuildCmyModel(NeugModel3& model, const LabSet& p) {
  // A corner's index is 9c + 3m + y with each ink's level counted 0, 1, 2, so patch 5 is levels
  // (0, 1, 2), amounts (0, 128, 255).
  static const unsigned char levels[3] = {0, 128, 255};
  static const unsigned char ramp[7] = {0, 42, 84, 128, 168, 210, 255};
  // Patch numbers of the cyan, magenta and yellow ramps in the order of the amounts in `ramp`.
  // Steps 0, 3 and 6 reuse corners of the 27-patch grid (cyan: 0, 9, 18); the other four come from
  // patches 27 to 38. A changed amount needs its patch number changed with it.
  static const int ramps[3][7] = {{0, 27, 28, 9, 29, 30, 18}, {0, 31, 32, 3, 33, 34, 6}, {0, 35, 36, 1, 37, 38, 2}};
  tagCOLOR_VAL corners[27], rampColors[21];
  for (int i = 0; i < 27; ++i) corners[i] = Xyz(p[i]);
  for (int ink = 0; ink < 3; ++ink)
    for (int s = 0; s < 7; ++s) rampColors[ink * 7 + s] = Xyz(p[ramps[ink][s]]);
  // The ramp colours go in ink by ink, seven to an ink, so magenta at 84 is rampColors[1 * 7 + 2],
  // which is patch 32.
  return model.SetupModel(3, 3, levels, 7, ramp, rampColors, corners);
}

// A refusal is recorded with EXPECT, since gtest's ASSERT macros need a function that returns
// void. The 0.5 is the power at which the model mixes colours: it averages square roots and
// squares the result.
tagLAB Predict(NeugModel3& model, unsigned char c, unsigned char m, unsigned char y) {
  tagLAB out{-1, -1, -1};
  EXPECT_TRUE(model.DcToLab({{c, m, y}}, 0.5f, &out.L, &out.a, &out.b));
  return out;
}

TEST(CoCoModel, CornersAreTheMeasuredCorners) {
  const LabSet p = cocotest::NominalCmy();
  NeugModel3 model;
  ASSERT_TRUE(BuildCmyModel(model, p));
  // The four points take every ink at 0, 128 or 255 only, where the mixture is a single corner.
  // The result must be that patch up to the rounding of Lab to XYZ and back.
  EXPECT_TRUE(cocotest::LabNear(Predict(model, 0, 0, 0), p[0], 1e-3f));
  EXPECT_TRUE(cocotest::LabNear(Predict(model, 255, 255, 255), p[26], 1e-3f));
  EXPECT_TRUE(cocotest::LabNear(Predict(model, 128, 0, 0), p[9], 1e-3f));
  EXPECT_TRUE(cocotest::LabNear(Predict(model, 0, 128, 255), p[5], 1e-3f));
}

TEST(CoCoModel, PredictsTheNominalHeadBetweenItsCorners) {
  // The default data file's head is a Yule-Nielsen mixture itself, so the
  // cellular model of its 57 patches predicts the rest of its grid closely.
  const LabSet p = cocotest::NominalCmy();
  NeugModel3 model;
  ASSERT_TRUE(BuildCmyModel(model, p));
  float worst = 0;
  // Steps of 17 give 16 amounts per ink, 4096 points, and land on 255 exactly. Of the model's own
  // amounts only 0 and 255 are hit, so nearly all points are interpolated. The counters are int
  // because an unsigned char would wrap at 255 and never end the loop.
  for (int c = 0; c <= 255; c += 17)
    for (int m = 0; m <= 255; m += 17)
      for (int y = 0; y <= 255; y += 17) {
        const tagLAB truth = cocodata::SensorReading(cocodata::ColorHeadLab(c, m, y));
        const tagLAB got = Predict(model, static_cast<unsigned char>(c), static_cast<unsigned char>(m),
                                   static_cast<unsigned char>(y));
        // The nested hypot is the straight distance in Lab: differences of 1, 2 and 2 give
        // hypot(1, 2.83) = 3. The largest is kept, so one bad cell cannot hide in an average.
        worst = std::fmax(worst, std::hypot(truth.L - got.L, std::hypot(truth.a - got.a, truth.b - got.b)));
      }
  EXPECT_LT(worst, 2.0f);
}

TEST(CoCoModel, SetupRefusesWhatItCannotHold) {
  const unsigned char levels[4] = {0, 85, 170, 255};
  unsigned char ramp[18];
  // The step of 15 makes the 18th amount exactly 255, so even the longest ramp increases and fits
  // a byte. The 18-step case is then refused for its length, not for its amounts.
  for (int i = 0; i < 18; ++i) ramp[i] = static_cast<unsigned char>(i * 15);
  // 64 colours are enough for the 4 x 4 x 4 corners of the first case and the 3 x 18 ramp colours
  // of the second.
  tagCOLOR_VAL colors[64];
  for (tagCOLOR_VAL& c : colors) c = {50, 50, 50};
  struct Case {
    const char* name;
    int inks, levels, ramp;
  };
  NeugModel3 model;
  // Each case leaves the permitted range in one count. Four inks of two levels would need only 16
  // corners, fewer than the 27 of an accepted model, so there it is the ink count that is refused.
  for (const Case& c : {Case{"3 inks of 4 levels", 3, 4, 7}, Case{"a ramp of 18 steps", 3, 3, 18},
                        Case{"4 inks", 4, 2, 7}, Case{"no ink", 0, 3, 7}, Case{"one level", 3, 1, 7},
                        Case{"one ramp step", 3, 3, 1}})
    EXPECT_FALSE(model.SetupModel(c.inks, c.levels, levels, c.ramp, ramp, colors, colors)) << c.name;
  // The same arrays pass with 3 levels and 17 steps, which shows that the counts caused the
  // refusals above. The last level here is 170 and the last ramp amount 240, so neither has to
  // reach 255.
  EXPECT_TRUE(model.SetupModel(3, 3, levels, 17, ramp, colors, colors));
  // Amounts that do not increase from 0, and colours the model cannot root.
  const unsigned char unordered[3] = {0, 200, 100};
  EXPECT_FALSE(model.SetupModel(3, 3, unordered, 17, ramp, colors, colors));
  // The array serves as ramp and as corners, so this one entry spoils both.
  colors[5].Y = -1.0f;
  EXPECT_FALSE(model.SetupModel(3, 3, levels, 17, ramp, colors, colors));
  // NaN needs its own case: it compares false with everything, so a test for values below 0 would
  // not catch it.
  colors[5].Y = NAN;
  EXPECT_FALSE(model.SetupModel(3, 3, levels, 17, ramp, colors, colors));
  tagLAB out;
  // The setup with 17 steps had succeeded on this object, so a refused setup must also discard the
  // model that was there before.
  EXPECT_FALSE(model.DcToLab({{1, 2, 3}}, 0.5f, &out.L, &out.a, &out.b));  // no model after a refusal
}

TEST(CoCoModel, EqualPaperAndSolidGiveNoCoverageAndTheCellMiddle) {
  EXPECT_EQ(NeugModel3::GetBestArea(30.0f, 50.0f, 50.0f, 0.5f), 0.0f);
  // The area is measured between square roots: (10 - 5) / (10 - 0) = 0.5. Without the power it
  // would be (100 - 25) / 100 = 0.75.
  EXPECT_FLOAT_EQ(NeugModel3::GetBestArea(25.0f, 100.0f, 0.0f, 0.5f), 0.5f);
  // One ink, two levels: channel X of its ramp does not change, so the
  // position is 0.5 in X whatever the amount, while Y follows the ramp.
  const unsigned char levels[2] = {0, 255}, ramp[2] = {0, 255};
  const tagCOLOR_VAL rampColors[2] = {{80, 90, 100}, {80, 10, 100}};
  // The X values 81 and 16 have the whole roots 9 and 4, so the expected mixture can be worked by
  // hand. They differ although the ramp's X does not, which makes the position used in X visible
  // in the result.
  const tagCOLOR_VAL corners[2] = {{81, 90, 100}, {16, 10, 100}};
  NeugModel3 model;
  ASSERT_TRUE(model.SetupModel(1, 2, levels, 2, ramp, rampColors, corners));
  // The step of 2 visits channels X and Z, the two in which paper and solid are equal; Y is left
  // out because its curve does follow the ramp.
  for (int c = 0; c < 3; c += 2)
    for (int a = 0; a < 256; a += 51) EXPECT_EQ(model.CoverageCurve(0, c)[a], 0.0f);
  float X, Y, Z;
  ASSERT_TRUE(model.DcToXyz({{200, 0, 0}}, 0.5f, &X, &Y, &Z));
  // 4.5 + 2 = 6.5, squared 42.25; a plain average of 81 and 16 would give 48.5. The amount of 200
  // plays no part in X.
  EXPECT_NEAR(X, std::pow(0.5f * 9.0f + 0.5f * 4.0f, 2.0f), 1e-3f);
  ASSERT_TRUE(model.DcToXyz({{0, 0, 0}}, 0.5f, &X, &Y, &Z));
  EXPECT_NEAR(Y, 90.0f, 1e-3f);
}

TEST(CoCoModel, WhitePointBothWays) {
  float X, Y, Z, L, a, b;
  NeugModel3::LabToXyz(100, 0, 0, &X, &Y, &Z);
  EXPECT_FLOAT_EQ(X, 95.05f);
  EXPECT_FLOAT_EQ(Y, 100.0f);
  EXPECT_FLOAT_EQ(Z, 108.91f);
  NeugModel3::XyzToLab(95.05f, 100.0f, 108.91f, &L, &a, &b);
  EXPECT_FLOAT_EQ(L, 100.0f);
  EXPECT_FLOAT_EQ(a, 0.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  // The white point can be set and read back.
  NeugModel3::SetWhiteXyz(96.42f, 100.0f, 82.49f);
  NeugModel3::GetWhiteXyz(&X, &Y, &Z);
  EXPECT_EQ(X, 96.42f);
  EXPECT_EQ(Z, 82.49f);
  // The white point is static and outlives this test, and the tests below work with 95.05 and
  // 108.91, so it has to be put back. The checks before this line are EXPECTs so that a failure
  // cannot skip the restore.
  NeugModel3::SetWhiteXyz(95.05f, 100.0f, 108.91f);
}

TEST(CoCoModel, LowValueBranchesOfTheInverse) {
  // k and o belong to the straight piece that CIE Lab uses near black, f(t) = k t + o; above it f
  // is the cube root.
  const double k = 7.787, o = 16.0 / 116.0, Xn = 95.05, Zn = 108.91;
  struct Case {
    const char* name;
    float L, a, b;
    double X, Z;
  };
  // L* 5 is on the straight piece, where Y / Yn is L* / 903.3, about 0.0055. L* 50 is on the cubic
  // one, where it is (66 / 116) cubed, about 0.184.
  const double yr5 = 5.0 / 903.3;
  const double yr50 = std::pow((50.0 + 16) / 116, 3);
  // The cases cross the two pieces: Y low with X and Z low, Y low with X and Z high, and Y high
  // with X and Z low. For the last, a* -212 leaves 0.5690 - 0.4240 - 0.1379 = 0.0070 before the
  // division by k, just above 0; at a* -216 X would already be negative.
  const std::vector<Case> cases = {
      {"L* 5, grey: linear Y, first branch for X and Z", 5, 0, 0, Xn * yr5, Zn * yr5},
      {"L* 5, a* 60, b* -60: second branch", 5, 60, -60, Xn * std::pow(60 / 500.0 + k * yr5 + o, 3),
       Zn * std::pow(60 / 200.0 + k * yr5 + o, 3)},
      {"L* 50, a* -212, b* 85: third branch", 50, -212, 85, Xn * (-212 / 500.0 + std::cbrt(yr50) - o) / k,
       Zn * (-85 / 200.0 + std::cbrt(yr50) - o) / k},
  };
  for (const Case& c : cases) {
    float X, Y, Z;
    NeugModel3::LabToXyz(c.L, c.a, c.b, &X, &Y, &Z);
    EXPECT_NEAR(X, std::fmax(c.X, 0.0), 1e-4) << c.name;
    EXPECT_NEAR(Z, std::fmax(c.Z, 0.0), 1e-4) << c.name;
    // Guards the choice of cases: a value cut off at 0 would agree with the fmax above without
    // testing the formula.
    EXPECT_GT(X, 0.0f) << c.name;
    if (c.L == 5) {
      // The cubic formula would give 100 (21 / 116)^3 = 0.593 here instead of 0.554.
      EXPECT_NEAR(Y, 5 * 100 / 903.3, 1e-5) << c.name;
    }
  }
}

TEST(CoCoModel, LabRoundTrip) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> L(0, 100), ab(-120, 120);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    // The braces fix the order of the draws as L, a, b; as arguments of a function call they could
    // be drawn in any order.
    const tagLAB in{L(random), ab(random), ab(random)};
    float X, Y, Z;
    NeugModel3::LabToXyz(in.L, in.a, in.b, &X, &Y, &Z);
    // Such a colour cannot come back. L* 5 with a* -120, for example, gives 0.181 - 0.24 for X,
    // which is below 0.
    if (X <= 0 || Y <= 0 || Z <= 0) continue;  // outside the colours XYZ can hold
    tagLAB out;
    NeugModel3::XyzToLab(X, Y, Z, &out.L, &out.a, &out.b);
    ASSERT_TRUE(cocotest::LabNear(in, out, 1e-3f));
    ++checked;
  }
  // More than half the draws must have been compared, or the skip above could empty the test
  // unnoticed.
  EXPECT_GT(checked, 10000);
}

// An independent natural spline in the second-derivative form (double,
// dense elimination), with the given end curvatures.
std::vector<double> ReferenceSpline(const std::vector<double>& x, const std::vector<double>& y, double c0, double cN,
                                    const std::vector<double>& q) {
  // The unknowns are the second derivatives M at the knots. Each row of A is one equation, with
  // its right side in the extra column n.
  const size_t n = x.size();
  std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0.0));
  A[0][0] = 1, A[0][n] = c0;
  A[n - 1][n - 1] = 1, A[n - 1][n] = cN;
  for (size_t i = 1; i + 1 < n; ++i) {
    const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
    A[i][i - 1] = h0, A[i][i] = 2 * (h0 + h1), A[i][i + 1] = h1;
    // Six times the change of slope at the knot. At 42 in the test's data the slopes are 0.21 / 42
    // and 0.19 / 42, which gives -0.00286 against the coefficients 42, 168, 42.
    A[i][n] = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
  }
  // Elimination without pivoting is enough because the knots increase: each inner diagonal 2 (h0 +
  // h1) exceeds the sum of its neighbours, so no pivot becomes 0.
  for (size_t c = 0; c < n; ++c)
    for (size_t r = c + 1; r < n; ++r) {
      const double f = A[r][c] / A[c][c];
      for (size_t k = c; k <= n; ++k) A[r][k] -= f * A[c][k];
    }
  std::vector<double> M(n);
  // The test comes before the decrement, so the unsigned r runs from n - 1 down to 0 without
  // wrapping.
  for (size_t r = n; r-- > 0;) {
    double s = A[r][n];
    for (size_t k = r + 1; k < n; ++k) s -= A[r][k] * M[k];
    M[r] = s / A[r][r];
  }
  std::vector<double> out;
  for (double v : q) {
    // j stops at n - 2, so the last knot is answered by the last segment. An inner knot belongs to
    // the segment on its left, where a is 0 and the M terms cancel to leave y[j + 1].
    size_t j = 0;
    while (j + 2 < n && v > x[j + 1]) ++j;
    const double h = x[j + 1] - x[j], a = x[j + 1] - v, b = v - x[j];
    out.push_back(M[j] * a * a * a / (6 * h) + M[j + 1] * b * b * b / (6 * h) + (y[j] / h - M[j] * h / 6) * a +
                  (y[j + 1] / h - M[j + 1] * h / 6) * b);
  }
  return out;
}

TEST(CoCoModel, SplineAgainstAnIndependentReference) {
  const std::vector<float> x = {0, 42, 84, 128, 168, 210, 255};
  const std::vector<float> y = {0, 0.21f, 0.4f, 0.62f, 0.75f, 0.9f, 1.0f};
  std::vector<float> q;
  for (int v = 0; v <= 255; ++v) q.push_back(static_cast<float>(v));
  // Zero curvatures give the natural spline; the second pair has two different values so that
  // swapped ends would show.
  for (const auto& ends : {std::pair<float, float>{0, 0}, std::pair<float, float>{1e-4f, -2e-4f}}) {
    std::vector<float> got(q.size());
    ASSERT_TRUE(NeugModel3::CubicSplineInterpD1(7, 256, x.data(), y.data(), ends.first, ends.second, q.data(),
                                                got.data()));
    const std::vector<double> want = ReferenceSpline(std::vector<double>(x.begin(), x.end()),
                                                     std::vector<double>(y.begin(), y.end()), ends.first,
                                                     ends.second, std::vector<double>(q.begin(), q.end()));
    for (size_t i = 0; i < q.size(); ++i) ASSERT_NEAR(got[i], want[i], 2e-5) << q[i];
  }
  // The last knot answers its own value; queries outside the knots and
  // knots that do not increase are refused.
  float v;
  const float last = 255, below = -0.5f, beyond = 255.5f;
  ASSERT_TRUE(NeugModel3::CubicSplineInterpD1(7, 1, x.data(), y.data(), 0, 0, &last, &v));
  EXPECT_EQ(v, 1.0f);
  EXPECT_FALSE(NeugModel3::CubicSplineInterpD1(7, 1, x.data(), y.data(), 0, 0, &below, &v));
  EXPECT_FALSE(NeugModel3::CubicSplineInterpD1(7, 1, x.data(), y.data(), 0, 0, &beyond, &v));
  // The query of 255 is valid, so only the empty segment between the two 42s can be the cause of
  // the refusal.
  const std::vector<float> repeated = {0, 42, 42, 128, 168, 210, 255};
  EXPECT_FALSE(NeugModel3::CubicSplineInterpD1(7, 1, repeated.data(), y.data(), 0, 0, &last, &v));
}

TEST(CoCoArithmetic, GridSizesAndInterpolation) {
  struct Dim {
    int n, plane, cube;
  };
  // 64 and 1 are both square and cube, while 50 and 26 miss a square or a cube by one. The answer
  // is the side length, or 0 where there is none.
  for (const Dim& d : {Dim{49, 7, 0}, Dim{81, 9, 0}, Dim{125, 0, 5}, Dim{27, 0, 3}, Dim{64, 8, 4}, Dim{50, 0, 0},
                       Dim{26, 0, 0}, Dim{1, 1, 1}}) {
    EXPECT_EQ(CoCo::DataNumToPlaneDim(d.n), d.plane) << d.n;
    EXPECT_EQ(CoCo::DataNumToCubeDim(d.n), d.cube) << d.n;
    EXPECT_EQ(CoCo::isCube(d.n), d.cube) << d.n;
  }
  EXPECT_EQ(CoCo::LinearInterp(2, 10, 2, 20, 7), 15.0f);  // equal abscissae: the mean
  EXPECT_EQ(CoCo::LinearInterp(0, 10, 4, 20, 1), 12.5f);
}

TEST(CoCoExpansion, CmySetOf149) {
  const LabSet measured = cocotest::Quantised(cocotest::NominalCmy());
  LabSet out(coco::kCmyExpanded);
  CoCo coco;
  ASSERT_TRUE(coco.GetCmy149From57Data(57, measured.data(), out.data()));
  // The last twelve patches pass through unchanged, 45 to 56 becoming 137 to 148, after the 5 x 5
  // x 5 grid (0 to 124) and twelve greys (125 to 136).
  for (int m = 0; m < 12; ++m) EXPECT_TRUE(cocotest::SameLab(out[137 + m], measured[45 + m])) << m;
  // Grey 16 lies 16 x 8 / 255 of the way from paper (0) to grey 32 (39).
  const float f = 16.0f * 8.0f / 255.0f;
  EXPECT_NEAR(f, 0.502f, 1e-3f);
  const tagLAB want{measured[0].L + f * (measured[39].L - measured[0].L),
                    measured[0].a + f * (measured[39].a - measured[0].a),
                    measured[0].b + f * (measured[39].b - measured[0].b)};
  EXPECT_TRUE(cocotest::LabNear(out[125], want, 1e-4f));
  // Grey 240 between grey 224 (44) and the solid grey (26).
  const float g = 240.0f * 8 / 255 - 7;
  // The greys are placed in eighths of 255: 240 x 8 / 255 = 7.53, so g is 0.53 of the way from
  // step 7 to step 8.
  EXPECT_NEAR(out[136].L, measured[44].L + g * (measured[26].L - measured[44].L), 1e-4f);
  // The grid's corners at 0, 128 and 255 are the measured ones; 64 lies between.
  EXPECT_TRUE(cocotest::LabNear(out[0], measured[0], 1e-3f));
  EXPECT_TRUE(cocotest::LabNear(out[124], measured[26], 1e-3f));
  EXPECT_TRUE(cocotest::LabNear(out[50], measured[9], 1e-3f));  // (128, 0, 0)
  // Index 25 is one step of the first ink, as the grid is ordered 25c + 5m + y.
  EXPECT_LT(out[25].L, measured[0].L);
  EXPECT_GT(out[25].L, measured[9].L);
  EXPECT_FALSE(coco.GetCmy149From57Data(56, measured.data(), out.data()));
}

TEST(CoCoExpansion, KcmSetOf81AgainstABilinearReference) {
  const LabSet p = cocotest::NominalKcm();
  LabSet out(coco::kKcmExpanded);
  CoCo coco;
  ASSERT_TRUE(coco.GetKcm81From49Data(49, p.data(), out.data()));
  for (int r = 0; r < 9; ++r)
    for (int s = 0; s < 9; ++s) {
      // Grid point (i, j) of the 7 x 7 set sits at 255 i / 6.
      const double u = std::min(32 * r, 255) * 6.0 / 255, v = std::min(32 * s, 255) * 6.0 / 255;
      // At 255 u is 6, so i is held at 5 and fu becomes 1; otherwise i + 1 would read past the
      // seventh row.
      const int i = std::min(static_cast<int>(u), 5), j = std::min(static_cast<int>(v), 5);
      const double fu = u - i, fv = v - j;
      auto at = [&](int a, int b) { return p[7 * a + b]; };
      // The member pointer lets one formula serve L, a and b; .* binds tighter than the
      // multiplications around it.
      auto mix = [&](float tagLAB::*c) {
        return (1 - fu) * (1 - fv) * at(i, j).*c + (1 - fu) * fv * at(i, j + 1).*c + fu * (1 - fv) * at(i + 1, j).*c +
               fu * fv * at(i + 1, j + 1).*c;
      };
      const tagLAB want{static_cast<float>(mix(&tagLAB::L)), static_cast<float>(mix(&tagLAB::a)),
                        static_cast<float>(mix(&tagLAB::b))};
      ASSERT_TRUE(cocotest::LabNear(out[9 * r + s], want, 1e-3f)) << r << "," << s;
    }
  EXPECT_FALSE(coco.GetKcm81From49Data(48, p.data(), out.data()));
}

}  // namespace
