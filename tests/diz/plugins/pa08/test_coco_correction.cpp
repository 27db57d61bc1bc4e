// The correction side: estimation, delta values by model and the neutral
// correction, the engines' application of a delta table to one- and
// two-head bins, and whole runs from encoder-made printhead blocks checked
// against a plain reference of the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cocotest.h"
#include "failnew.h"
#include "pa08/coco/bincorrection.h"
#include "pa08/coco/cocoengines.h"
#include "pa08/coco/measurement.h"

namespace {

using cocotest::Bytes;
using cocotest::LabSet;

using cocotest::DefaultData;

// Entries in one ink plane: 17 x 17 x 17 = 4,913, first axis slowest, so index = 289 i0 + 17 i1 +
// i2.
constexpr int kPlane = static_cast<int>(coco::kBinPlaneBytes);

// ---------------------------------------------------------------- estimation

struct EstimateCase {
  const char* name;
  int patch;  // 0: paper, 124: the three-ink corner
  // The estimate applies the change from nominal to measured to the reference colour; the last
  // field is that result.
  tagLAB nominal, measured, reference, want;
};

// Each case isolates one ratio or the hue shift at a place where its limit is known.
TEST(CoCoEstimation, RatiosAndHueShiftWithinTheirLimits) {
  const float r2 = std::sqrt(2.0f);
  // The lightness ratio is limited to 1.2 at paper and 1.5 at the corner: 80 / 40 = 2 gives 50 x
  // 1.2 = 60 or 50 x 1.5 = 75, and 4 / 40 gives 60 / 1.2 = 50. Chroma runs the other way, 1.5 at
  // paper and 1.2 at the corner. A hue shift of 60 is cut to 45 at chroma 10 but applied whole at
  // chroma 4: 90 + 60 = 150 degrees. At chroma 0.4 the hue means nothing, so the reference hue
  // stays.
  const std::vector<EstimateCase> cases = {
      {"measured = nominal", 60, {40, 12, -7}, {40, 12, -7}, {45, 10, -9}, {45, 10, -9}},
      {"twice as light at paper", 0, {40, 0, 0}, {80, 0, 0}, {50, 0, 0}, {60, 0, 0}},
      {"twice as light at the corner", 124, {40, 0, 0}, {80, 0, 0}, {50, 0, 0}, {75, 0, 0}},
      {"a tenth as light at paper", 0, {40, 0, 0}, {4, 0, 0}, {60, 0, 0}, {50, 0, 0}},
      {"chroma x3 at paper", 0, {50, 10, 0}, {50, 30, 0}, {50, 20, 0}, {50, 30, 0}},
      {"chroma x3 at the corner", 124, {50, 10, 0}, {50, 30, 0}, {50, 20, 0}, {50, 24, 0}},
      {"chroma x0.1 at paper", 0, {50, 10, 0}, {50, 1, 0}, {50, 15, 0}, {50, 10, 0}},
      {"hue +60 at chroma 10", 60, {50, 10, 0}, {50, 5, 10 * 0.8660254f}, {50, 0, 20}, {50, -10 * r2, 10 * r2}},
      {"hue +60 at chroma 4", 60, {50, 4, 0}, {50, 2, 4 * 0.8660254f}, {50, 0, 20}, {50, -20 * 0.8660254f, 10}},
      {"hue -60 across 0 at chroma 10", 60, {50, 0, 10}, {50, 10 * 0.8660254f, 5}, {50, 20, 0}, {50, 10 * r2, -10 * r2}},
      {"hueless nominal", 60, {50, 0.4f, 0}, {50, 0, 0.4f}, {50, 0, 20}, {50, 0, 20}},
  };
  for (const EstimateCase& c : cases) {
    // The rest of the set is one colour, nominal and measured alike, so a change can come from the
    // patch under test alone.
    LabSet nominal(149, {50, 10, 10}), measured = nominal, reference = nominal, estimated(149);
    nominal[c.patch] = c.nominal, measured[c.patch] = c.measured, reference[c.patch] = c.reference;
    ColorEstimator estimator;
    // 125 grid patches and 24 further ones make up the 149.
    ASSERT_TRUE(estimator.EstimateColors(149, 24, nominal.data(), measured.data(), reference.data(), estimated.data()));
    EXPECT_TRUE(cocotest::LabNear(estimated[c.patch], c.want, 2e-3f)) << c.name;
    // Looks at a patch other than the one changed; it must return its reference unaltered.
    EXPECT_TRUE(cocotest::LabNear(estimated[c.patch == 0 ? 1 : 0], {50, 10, 10}, 1e-3f)) << c.name;
  }
  // The limits depend on the ink coordinates, from paper at (0, 0, 0) to the three-ink corner.
  EXPECT_FLOAT_EQ(ColorEstimator::GetMaxLRatio(0, 0, 0), 1.2f);
  EXPECT_NEAR(ColorEstimator::GetMaxLRatio(255, 255, 255), 1.5f, 1e-5f);
  EXPECT_NEAR(ColorEstimator::GetMaxChromaRatio(255, 255, 255), 1.2f, 1e-5f);
  EXPECT_FLOAT_EQ(ColorEstimator::GetMaxHueShiftDegrees(255, 0, 0), 45.0f);
}

TEST(CoCoEstimation, PhotoHeadGridIsNineByNine) {
  LabSet nominal(81, {70, -10, -10}), measured = nominal, reference(81, {72, -11, -9}), estimated(81);
  measured[80] = {77, -10, -10};  // 1.1 times as light at (255, 255): within 1.2 + 0.3 * 360.6 / 441.7
  ColorEstimator estimator;
  // There are no extra patches after the grid here. A patch measured as nominal returns its
  // reference.
  ASSERT_TRUE(estimator.EstimateColors(81, 0, nominal.data(), measured.data(), reference.data(), estimated.data()));
  EXPECT_TRUE(cocotest::LabNear(estimated[0], reference[0], 1e-3f));
  EXPECT_NEAR(estimated[80].L, 72 * 1.1f, 1e-3f);
}

// ---------------------------------------------------------------- delta values

// A target grid whose colours all differ: darker and more chromatic with ink.
LabSet TargetGrid(int dim) {
  // Nodes are 64 apart in the five-node grid and 32 apart in the nine-node one. The CMY set has 24
  // entries after its 125 cells, which keep the neutral filler colour.
  const int cells = dim == 5 ? 125 : 81, step = 256 / (dim - 1);
  LabSet t(dim == 5 ? 149 : 81, {50, 0, 0});
  for (int k = 0; k < cells; ++k) {
    int i[3];
    // For the nine-node grid k stays below 81, so the first index is 0 and the colours depend on
    // the other two alone.
    CoCo::GetCubeAxesDexsFrom1DIndex(k, dim, &i[0], &i[1], &i[2]);
    // The last node would land on 256 and is held at 255.
    const float c0 = float(std::min(step * i[0], 255)), c1 = float(std::min(step * i[1], 255)),
                c2 = float(std::min(step * i[2], 255));
    // Linear in the coordinates, with different weights per ink, so that a nearest-colour search
    // has one clear answer.
    t[k] = {95 - 0.12f * c0 - 0.1f * c1 - 0.04f * c2, -0.15f * c0 + 0.2f * c1 - 0.03f * c2,
            -0.2f * c0 - 0.05f * c1 + 0.3f * c2};
  }
  return t;
}

TEST(CoCoDeltas, ModelDeltasOfExactAndShiftedTargets) {
  const Bytes& data = DefaultData();
  const LabSet target = TargetGrid(5);
  // The filler 99 exposes cells that were not written.
  std::vector<float> out(375, 99);
  ColorCorrector corrector;
  ASSERT_TRUE(corrector.ComputeDeltaValuesByModel(false, 5, data.data(), target.data(), target.data(), out.data()));
  for (float v : out) ASSERT_EQ(v, 0.0f);
  // Cell (1, 1, 1) prints like the target one C step further.
  LabSet estimated = target;
  // Cell 56 is (2, 1, 1), so the nearest target is one step of 64 further along the first axis and
  // no model move is needed on top.
  estimated[31] = target[56];
  ASSERT_TRUE(corrector.ComputeDeltaValuesByModel(false, 5, data.data(), target.data(), estimated.data(), out.data()));
  // The delta is the ink curve at the cell's own coordinate minus the curve at the coordinate it
  // prints like. The first 256 bytes of the data serve as the curve for C.
  EXPECT_EQ(out[31], float(data[64]) - float(data[128]));
  EXPECT_NE(out[31], 0.0f);
  EXPECT_EQ(out[125 + 31], 0.0f);
  EXPECT_EQ(out[250 + 31], 0.0f);
  // Exactly one value may change: neither another cell nor another channel reacts.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 374);

  // The light inks' grid, in coordinate units: one c step further is -32.
  const LabSet kcm = TargetGrid(9);
  LabSet kcmEstimated = kcm;
  // Cell 20 is (2, 2) and 29 is (3, 2), so the coordinate goes from 64 to 96. The sign is reversed
  // because ink has to be taken away.
  kcmEstimated[20] = kcm[29];
  std::vector<float> two(162, 99);
  ASSERT_TRUE(corrector.ComputeDeltaValuesByModel(true, 9, data.data(), kcm.data(), kcmEstimated.data(), two.data()));
  EXPECT_EQ(two[20], -32.0f);
  EXPECT_EQ(two[81 + 20], 0.0f);
  EXPECT_EQ(std::count(two.begin(), two.end(), 0.0f), 161);
}

TEST(CoCoDeltas, ZeroDivisorsGiveTheirTermsNothing) {
  Bytes data = DefaultData();
  // Clears the six 16-bit divisors at the head of both models.
  for (size_t at : {size_t{2904}, size_t{14592}})
    for (int t = 0; t < 6; ++t) data[at + 2 * t] = data[at + 2 * t + 1] = 0;
  const LabSet target = TargetGrid(5);
  LabSet estimated = target;
  // The shift is small against the distance between cells, so each cell stays its own nearest
  // target and only the model terms could move it. With those terms dropped the delta is exactly
  // 0; a real division by zero would give infinity or NaN.
  for (tagLAB& e : estimated) e.L += 0.7f, e.b -= 0.4f;
  std::vector<float> out(375, 99);
  ColorCorrector corrector;
  ASSERT_TRUE(corrector.ComputeDeltaValuesByModel(false, 5, data.data(), target.data(), estimated.data(), out.data()));
  for (float v : out) ASSERT_EQ(v, 0.0f);
  const LabSet kcm = TargetGrid(9);
  LabSet kcmEstimated = kcm;
  for (tagLAB& e : kcmEstimated) e.a += 0.3f;
  std::vector<float> two(162, 99);
  ASSERT_TRUE(corrector.ComputeDeltaValuesByModel(true, 9, data.data(), kcm.data(), kcmEstimated.data(), two.data()));
  for (float v : two) ASSERT_EQ(v, 0.0f);
}

// Encoded and read once, then shared. The sets live on the heap for the rest of the run, so
// pointers into them stay valid.
const coco::CmyPatchSets& NominalCmySets() {
  static const std::unique_ptr<coco::CmyPatchSets> sets = [] {
    std::unique_ptr<coco::CmyPatchSets> s(new coco::CmyPatchSets);
    // The encoded block starts with one byte that the reader does not take, hence the + 1 below.
    const Bytes block = cocorecord::EncodeBlock(0, cocotest::NominalCmy().data());
    // EXPECT is used because ASSERT returns without a value, which this lambda cannot do.
    EXPECT_TRUE(coco::ReadCmyPatchSets(DefaultData().data(), block.data() + 1, 0, *s));
    return s;
  }();
  return *sets;
}

TEST(CoCoDeltas, NeutralCorrectionOfTheGreyRamp) {
  const coco::CmyPatchSets& sets = NominalCmySets();
  ColorCorrector corrector;
  // NeutralCorrection has no parameters for the patch counts, so they must be set on the object
  // beforehand.
  corrector.SetCmyCounts();
  tagLAB out[5];
  // A ramp compared with itself needs no correction.
  ASSERT_TRUE(corrector.NeutralCorrection(sets.reference, sets.reference, out));
  for (const tagLAB& g : out) EXPECT_TRUE(cocotest::LabNear(g, {0, 0, 0}, 1e-5f));
  // A grey ramp printing lighter asks for more of every ink on the grey
  // nodes; paper stays.
  LabSet lighter(sets.reference, sets.reference + 149);
  // Every patch is raised, paper included, so the zero at node 0 is a rule and not a result of
  // equal input.
  for (int i = 0; i < 149; ++i) lighter[i].L += 2.0f;
  ASSERT_TRUE(corrector.NeutralCorrection(sets.reference, lighter.data(), out));
  // Zero tolerance: paper gets exactly no correction.
  EXPECT_TRUE(cocotest::LabNear(out[0], {0, 0, 0}, 0.0f));
  // The ramp's last node has no sensitivity step of its own: its
  // correction is 0, and node 4 (255) reads it.
  for (int g = 1; g < 4; ++g) EXPECT_GT(out[g].L + out[g].a + out[g].b, 0.0f) << g;
  struct Width {
    int nodes, width;
  };
  // These widths are the node count divided by three and cut to a whole number, for example 17 / 3
  // = 5. All are odd, so the window has a middle.
  for (const Width& w : {Width{11, 3}, Width{9, 3}, Width{17, 5}, Width{21, 7}})
    EXPECT_EQ(ColorCorrector::NeutralSmoothingWidth(w.nodes), w.width) << w.nodes;
}

// ---------------------------------------------------------------- application

// The data file with every byte of the coefficient table of media 2,
// quality 2 set to `k`.
Bytes WithCoefficients(bool twoHeads, unsigned char k) {
  // One coefficient belongs to each delta, in percent: k = 100 applies the deltas as they are and
  // 0 switches them off.
  Bytes data = DefaultData();
  const size_t at = CoCo::CoefficientTableOffset(twoHeads, 2, 2), n = twoHeads ? 605 : 375;
  std::fill(data.begin() + long(at), data.begin() + long(at + n), k);
  return data;
}

TEST(CoCoBins, OneHeadUniformDeltasMoveEveryUsedInk) {
  const unsigned char values[6] = {0, 1, 3, 100, 250, 255};
  struct Case {
    const char* name;
    signed char delta;
    unsigned char k;
    unsigned char want[6];
  };
  // The sum is truncated, not the shift: 1 + 0.9 stays 1, but 3 - 0.9 = 2.1 drops to 2. Results
  // stop at 0 and 255. With coefficient 200 a delta of -127 counts as -254, which leaves 1 of 255.
  // An ink at 0 stays 0 even for +10, because unused ink must not start printing.
  const std::vector<Case> cases = {
      {"zero deltas", 0, 100, {0, 1, 3, 100, 250, 255}},
      {"zero coefficients", 50, 0, {0, 1, 3, 100, 250, 255}},
      {"+10", 10, 100, {0, 11, 13, 110, 255, 255}},
      {"-10", -10, 100, {0, 0, 0, 90, 240, 245}},
      {"+0.9 truncated", 9, 10, {0, 1, 3, 100, 250, 255}},
      {"-0.9 truncated", -9, 10, {0, 0, 2, 99, 249, 254}},
      {"-127 at coefficient 200", -127, 200, {0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = WithCoefficients(false, c.k);
    std::vector<char> delta(375, 0);
    // Equal deltas across the whole C grid interpolate to the same number anywhere, so M and Y
    // cannot influence the expected C.
    std::fill(delta.begin(), delta.begin() + 125, static_cast<char>(c.delta));  // C only
    Bytes bin(3 * kPlane);
    for (int e = 0; e < kPlane; ++e) {
      // The M and Y planes step through their values at different strides, so the lookups visit
      // many grid cells.
      bin[e] = values[e % 6];
      bin[kPlane + e] = static_cast<uint8_t>(e * 7);
      bin[2 * kPlane + e] = static_cast<uint8_t>(e * 13);
    }
    // The engine edits the bin in place.
    const Bytes before = bin;
    OneHeadCoCo engine;
    ASSERT_TRUE(engine.MakeCoCoTable(2, 2, data.data(), delta.data(), bin.data()));
    for (int e = 0; e < kPlane - 1; ++e) ASSERT_EQ(bin[e], c.want[e % 6]) << e;
    // The last entry is left as it was. It holds 250, so a shift of 10 would have shown here.
    EXPECT_EQ(bin[kPlane - 1], before[kPlane - 1]);  // entry 4,912
    // The deltas for M and Y are 0, so both planes must come out byte for byte.
    EXPECT_TRUE(std::equal(bin.begin() + kPlane, bin.end(), before.begin() + kPlane));
  }
}

// One bin entry with its six ink levels, in plane order: C, M, Y, K, then the light inks.
struct TwoHeadEntry {
  int e;
  unsigned char C, M, Y, K, c, m;
};

TEST(CoCoBins, TwoHeadLightInksAndDarkInkAddition) {
  // Entry (16, 0, 0) sets the light cyan scale to 1; (0, 16, 0) light
  // magenta's to 0.5.
  const std::vector<TwoHeadEntry> entries = {
      {16 * 289, 0, 0, 0, 0, 255, 0}, {16 * 17, 0, 0, 0, 0, 0, 128},   {100, 0, 0, 0, 9, 0, 0},
      {200, 0, 0, 0, 0, 100, 0},      {300, 50, 0, 0, 0, 100, 0},      {400, 60, 0, 0, 0, 0, 0},
      {500, 0, 0, 0, 0, 0, 100},      {600, 0, 40, 0, 0, 0, 100},      {4912, 70, 70, 70, 70, 70, 70},
  };
  // Gives a fresh bin per case, since a run overwrites it. Entries not listed are 0 in all planes.
  auto makeBin = [&] {
    Bytes bin(6 * kPlane, 0);
    for (const TwoHeadEntry& t : entries) {
      const unsigned char v[6] = {t.C, t.M, t.Y, t.K, t.c, t.m};
      for (int p = 0; p < 6; ++p) bin[p * kPlane + t.e] = v[p];
    }
    return bin;
  };
  const Bytes data = WithCoefficients(true, 100);
  struct Case {
    const char* name;
    int from, to;
    signed char value;
    // C, M, c, m wanted at entries 100 .. 600
    std::vector<std::vector<int>> want;
  };
  // Each case fills one section of the 605 deltas. With A1 = 10, entry 200 (C 0, c 100) gains C
  // 10, while entry 300 (C 50) switches to curve A2, which is 0 here. A2 alone does nothing: an
  // addition needs a nonzero value from the first curve before the second is read.
  const std::vector<Case> cases = {
      {"zero deltas", 0, 0, 0, {{0, 0, 0, 0}, {0, 0, 100, 0}, {50, 0, 100, 0}, {60, 0, 0, 0}, {0, 0, 0, 100}, {0, 40, 0, 100}}},
      // c moves wherever C or c is used, also where c was 0.
      {"c +5", 375, 456, 5, {{0, 0, 0, 0}, {0, 0, 105, 0}, {50, 0, 105, 0}, {60, 0, 5, 0}, {0, 0, 0, 100}, {0, 40, 0, 100}}},
      {"m -5", 456, 537, -5, {{0, 0, 0, 0}, {0, 0, 100, 0}, {50, 0, 100, 0}, {60, 0, 0, 0}, {0, 0, 0, 95}, {0, 40, 0, 95}}},
      // C by light-cyan level where C is 0; where C is used, by C level
      // (curve A2, zero here).
      {"A1 10", 537, 554, 10, {{0, 0, 0, 0}, {10, 0, 100, 0}, {50, 0, 100, 0}, {60, 0, 0, 0}, {0, 0, 0, 100}, {0, 40, 0, 100}}},
      {"A2 20", 571, 588, 20, {{0, 0, 0, 0}, {0, 0, 100, 0}, {50, 0, 100, 0}, {60, 0, 0, 0}, {0, 0, 0, 100}, {0, 40, 0, 100}}},
      {"B1 8", 554, 571, 8, {{0, 0, 0, 0}, {0, 0, 100, 0}, {50, 0, 100, 0}, {60, 0, 0, 0}, {0, 8, 0, 100}, {0, 40, 0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> delta(605, 0);
    std::fill(delta.begin() + c.from, delta.begin() + c.to, static_cast<char>(c.value));
    Bytes bin = makeBin();
    const Bytes before = bin;
    TwoHeadCoCo engine;
    ASSERT_TRUE(engine.MakeCoCoTable(2, 2, data.data(), delta.data(), bin.data()));
    for (size_t i = 0; i < c.want.size(); ++i) {
      // The two axis entries that set the scales are skipped.
      const int e = entries[i + 2].e;
      // Planes 2 and 3, Y and K, are left out; the K plane is compared as a whole below.
      const std::vector<int> got = {bin[e], bin[kPlane + e], bin[4 * kPlane + e], bin[5 * kPlane + e]};
      EXPECT_EQ(got, c.want[i]) << "entry " << e;
    }
    EXPECT_TRUE(std::equal(bin.begin() + 3 * kPlane, bin.begin() + 4 * kPlane, before.begin() + 3 * kPlane));
    for (int p = 0; p < 6; ++p) EXPECT_EQ(bin[p * kPlane + 4912], 70) << p;
  }
  // Both additions where both inks are used: A1 at c, then A2 at C scaled
  // by the light ink's full use on its axis.
  std::vector<char> delta(605, 0);
  // All four curves are filled, so both steps of the addition take part: the first decides whether
  // dark ink is added, the second how much where that ink is already used.
  std::fill(delta.begin() + 537, delta.begin() + 554, static_cast<char>(10));
  std::fill(delta.begin() + 571, delta.begin() + 588, static_cast<char>(20));
  std::fill(delta.begin() + 588, delta.begin() + 605, static_cast<char>(20));
  std::fill(delta.begin() + 554, delta.begin() + 571, static_cast<char>(8));
  Bytes bin = makeBin();
  TwoHeadCoCo engine;
  ASSERT_TRUE(engine.MakeCoCoTable(2, 2, data.data(), delta.data(), bin.data()));
  EXPECT_EQ(bin[300], 70);           // 50 + round(20 x 1)
  // The lower scale of light magenta halves the addition: 20 x 128 / 255 = 10.04 rounds to 10.
  EXPECT_EQ(bin[kPlane + 600], 50);  // 40 + round(20 x 128 / 255)
  // C is 0 at this entry, so curve A1 is applied directly and without scaling.
  EXPECT_EQ(bin[200], 10);
}

// ---------------------------------------------------------------- whole runs

// A plain form of the application: the delta at an entry as the weights of
// the four corners of its tetrahedron, the light inks' deltas bilinear,
// the sums truncated and clamped.
double Tetra(const double grid[125], const int v[3]) {
  return cocotest::ReferenceTetrahedral(v, [grid](int i) { return grid[i]; });
}

double Bilinear(const double grid[81], int c, int m) {
  // Eight intervals span 255 units, so each is 31.875 wide. At 255 the position is 8; the index is
  // held at 7 and the fraction becomes 1, which reads the last node without stepping past the
  // grid.
  const double pc = c * 8.0 / 255.0, pm = m * 8.0 / 255.0;
  const int ic = std::min(int(pc), 7), im = std::min(int(pm), 7);
  const double fc = pc - ic, fm = pm - im;
  return (1 - fc) * (1 - fm) * grid[ic * 9 + im] + (1 - fc) * fm * grid[ic * 9 + im + 1] +
         fc * (1 - fm) * grid[(ic + 1) * 9 + im] + fc * fm * grid[(ic + 1) * 9 + im + 1];
}

// The range is tested before the conversion to int, and fractions are cut: 254.9 gives 254.
int Clamp255(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v); }

// Takes the bin by value and returns the changed copy, so the caller still has the input to
// compare with.
Bytes ReferenceApplication(const Bytes& data, bool twoHeads, const std::vector<char>& delta, Bytes bin) {
  const unsigned char* k = data.data() + CoCo::CoefficientTableOffset(twoHeads, 2, 2);
  // The delta byte is signed, the coefficient is not. A delta of 9 at coefficient 10 counts as
  // 0.9.
  auto eff = [&](int i) { return double(static_cast<signed char>(delta[i])) * k[i] / 100.0; };
  double grid[3][125], light[2][81];
  for (int ch = 0; ch < 3; ++ch)
    for (int n = 0; n < 125; ++n) grid[ch][n] = eff(ch * 125 + n);
  // With one head the table has just 375 values, so the light-ink part must not be read.
  for (int ch = 0; ch < 2 && twoHeads; ++ch)
    for (int n = 0; n < 81; ++n) light[ch][n] = eff(375 + 81 * ch + n);
  auto curve = [&](int first, int level) {
    // 17 samples at 0, 16, ..., 240, 255, read linearly, truncated.
    double fs[17];
    // Each sample is rounded and held within a signed byte before it is interpolated, so the curve
    // works on whole numbers.
    for (int t = 0; t < 17; ++t) fs[t] = std::max(-128.0, std::min(127.0, std::round(eff(first + t))));
    const double pos = level * 16.0 / 255.0;
    // At level 255 the position is 16; both indices stop there and the last sample is read alone.
    const int i = std::min(int(pos), 16), j = std::min(i + 1, 16);
    return std::trunc((1 - (pos - i)) * fs[i] + (pos - i) * fs[j]);
  };
  // The scales must be read before the main loop, which overwrites the same planes. They are the
  // largest light-ink levels along each ink's own axis.
  int cMax = 0, mMax = 0;
  for (int i = 0; i < 17 && twoHeads; ++i) {
    cMax = std::max<int>(cMax, bin[4 * kPlane + i * 289]);
    mMax = std::max<int>(mMax, bin[5 * kPlane + i * 17]);
  }
  const unsigned char* map = data.data() + 768;
  // Stops one entry early: the last one is not corrected.
  for (int e = 0; e < kPlane - 1; ++e) {
    uint8_t &C = bin[e], &M = bin[kPlane + e], &Y = bin[2 * kPlane + e];
    // Each ink byte passes through its own 256-byte map to get a grid coordinate. All three deltas
    // are computed before any ink changes, because each depends on the original C, M and Y.
    const int v[3] = {map[C], map[256 + M], map[512 + Y]};
    const double d[3] = {Tetra(grid[0], v), Tetra(grid[1], v), Tetra(grid[2], v)};
    if (!twoHeads) {
      // An ink that is not used in an entry stays at 0.
      if (C) C = uint8_t(Clamp255(C + d[0]));
      if (M) M = uint8_t(Clamp255(M + d[1]));
      if (Y) Y = uint8_t(Clamp255(Y + d[2]));
      continue;
    }
    uint8_t &c = bin[4 * kPlane + e], &m = bin[5 * kPlane + e];
    // The light inks are kept as they were: both of their corrections and the dark-ink additions
    // need the original levels, and c is overwritten before m is computed.
    const int c0 = c, m0 = m;
    double addC = 0, addM = 0;
    if (c0) {
      addC = curve(537, c0);
      // Where C is already used, the second curve replaces the first value instead of adding to
      // it. At C = 50, a curve value of 20 and cMax = 255 this adds 20.
      if (addC != 0 && C) addC = std::round(curve(571, C) * cMax / 255.0);
    }
    if (m0) {
      addM = curve(554, m0);
      if (addM != 0 && M) addM = std::round(curve(588, M) * mMax / 255.0);
    }
    if (C || c0) C = uint8_t(Clamp255(C + d[0] + addC));
    if (M || m0) M = uint8_t(Clamp255(M + d[1] + addM));
    if (Y) Y = uint8_t(Clamp255(Y + d[2]));
    // C is tested after its own update. If it was cut to 0 and the entry had no light cyan, c
    // stays at 0.
    if (C || c0) c = uint8_t(Clamp255(c0 + Bilinear(light[0], c0, m0)));
    if (M || m0) m = uint8_t(Clamp255(m0 + Bilinear(light[1], c0, m0)));
  }
  return bin;
}

// A colour-table bin as the default tables hold them: smooth ramps of
// each ink with zeros on the faces.
Bytes RampBin(int planes) {
  Bytes bin(size_t(planes) * kPlane);
  for (int e = 0; e < kPlane; ++e) {
    // Splits the entry number into its three axis indices, first axis slowest.
    const int i0 = e / 289, i1 = e / 17 % 17, i2 = e % 17;
    // The dark inks rise by 15 per step with a slight influence from a second axis, so the planes
    // are not mere copies of one ramp. K appears where all three indices are above 0. The light
    // inks fall from 241 at step 1 to 31 at step 16 and are 0 at step 0.
    const int v[6] = {i0 * 15 + i1 / 4, i1 * 15 + i2 / 4, i2 * 15 + i0 / 4, std::min(i0, std::min(i1, i2)) * 12,
                      i0 ? 255 - i0 * 14 : 0, i1 ? 255 - i1 * 14 : 0};
    for (int p = 0; p < planes; ++p) bin[p * kPlane + e] = uint8_t(std::min(v[p], 255));
  }
  return bin;
}

struct Head {
  const char* name;
  // How far the simulated head departs from nominal: L* added on the colour head, its hue turn in
  // degrees, and L* added on the photo head.
  float lighter, hueDegrees, photoLighter;
};

LabSet Changed(LabSet set, const Head& h) {
  const float t = h.hueDegrees * 0.017453292f;
  for (tagLAB& p : set) {
    // Lightness cannot exceed 100, so near-white patches shift by less than asked.
    p.L = std::min(p.L + h.lighter, 100.0f);
    // A rotation about the neutral axis, which keeps the chroma. Both new values are computed
    // before either is stored, since each needs the old a* and b*.
    const float a = p.a * std::cos(t) - p.b * std::sin(t), b = p.a * std::sin(t) + p.b * std::cos(t);
    p.a = a, p.b = b;
  }
  return set;
}

// The sets a run reads from encoder-made blocks of a head.
struct HeadSets {
  // The sets are allocated along with the struct, so the readers always have a destination, and
  // they move with it when it is returned.
  std::unique_ptr<coco::CmyPatchSets> cmy{new coco::CmyPatchSets};
  std::unique_ptr<coco::KcmPatchSets> kcm{new coco::KcmPatchSets};
  bool read = false;
};

HeadSets ReadHead(const Head& h) {
  HeadSets sets;
  const Bytes color = cocorecord::EncodeBlock(0, Changed(cocotest::NominalCmy(), h).data());
  // The photo head varies in lightness alone; the hue turn applies to the colour head.
  LabSet photoPatches = cocotest::NominalKcm();
  for (tagLAB& p : photoPatches) p.L = std::min(p.L + h.photoLighter, 100.0f);
  const Bytes photo = cocorecord::EncodeBlock(1, photoPatches.data());
  const Bytes& data = DefaultData();
  // Both blocks must be readable. If the colour block fails, the second read is skipped and its
  // set stays unfilled, so tests check this flag before using the sets.
  sets.read = coco::ReadCmyPatchSets(data.data(), color.data() + 1, 0, *sets.cmy) &&
              coco::ReadKcmPatchSets(data.data(), photo.data() + 1, 0, *sets.kcm);
  return sets;
}

// Nominal, uniformly lighter, hue-shifted, and a photo head too light.
const std::vector<Head> kHeads = {
    {"nominal", 0, 0, 0}, {"lighter", 2.5f, 0, 0}, {"hue-shifted", 0, 6, 0}, {"light ink too light", 0, 0, 2.5f}};

// Runs the complete path for each head: encoded block, patch sets, delta table and corrected bin.
// The engine's own table is then applied by the plain reference, so this test judges the
// application and not the deltas.
TEST(CoCoRuns, EncodedHeadsAgainstThePlainApplication) {
  const Bytes& data = DefaultData();
  const Bytes one = RampBin(3), two = RampBin(6);
  for (const Head& h : kHeads) {
    SCOPED_TRACE(h.name);
    const HeadSets sets = ReadHead(h);
    ASSERT_TRUE(sets.read);
    const coco::CmyPatchSets* cmy = sets.cmy.get();
    const coco::KcmPatchSets* kcm = sets.kcm.get();

    Bytes bin = one;
    std::vector<char> delta(605, 0);
    ASSERT_TRUE(coco::CorrectOneHeadBin(data.data(), *cmy, 2, 2, bin.data(), delta.data()));
    // Only the first 375 deltas concern a one-head bin.
    const Bytes want = ReferenceApplication(data, false, std::vector<char>(delta.begin(), delta.begin() + 375), one);
    int off = 0;
    for (size_t i = 0; i < bin.size(); ++i) {
      // Engine and reference may differ by one: when a sum lies next to a whole number, a tiny
      // arithmetic difference decides where truncation puts it.
      ASSERT_LE(std::abs(int(bin[i]) - int(want[i])), 1) << i;
      off += bin[i] != want[i];
    }
    // Such cases must stay rare: at most 20 of the 14,739 bytes. A systematic rounding error would
    // exceed that quickly.
    EXPECT_LE(off, 20);

    // The same colour head with the photo head: C, M, Y take the same table.
    Bytes six = two;
    std::vector<char> delta2(605, 0);
    ASSERT_TRUE(coco::CorrectTwoHeadBin(data.data(), *cmy, *kcm, 2, 2, six.data(), delta2.data()));
    // Adding a photo head must not alter what the colour head asks for.
    EXPECT_TRUE(std::equal(delta.begin(), delta.begin() + 375, delta2.begin()));
    const Bytes want2 = ReferenceApplication(data, true, delta2, two);
    for (size_t i = 0; i < six.size(); ++i) ASSERT_LE(std::abs(int(six[i]) - int(want2[i])), 1) << i;
    // K is not corrected, so its plane is compared with the input itself.
    EXPECT_TRUE(std::equal(six.begin() + 3 * kPlane, six.begin() + 4 * kPlane, two.begin() + 3 * kPlane));

    // Zeros stay zero on every corrected plane of the one-head bin.
    for (size_t i = 0; i < bin.size(); ++i)
      if (one[i] == 0) {
        ASSERT_EQ(bin[i], 0) << i;
      }
    // True if any of the four dark-ink curves holds a nonzero value.
    const bool full = std::any_of(delta2.begin() + 537, delta2.end(), [](char d) { return d != 0; });
    if (std::string(h.name) == "nominal") {
      // A nominal head should need no correction; one unit is allowed for.
      for (char d : delta) EXPECT_LE(std::abs(int(static_cast<signed char>(d))), 1);
      EXPECT_FALSE(full);
    }
    if (std::string(h.name) == "lighter") {
      // More of every ink.
      for (int p = 0; p < 3; ++p) {
        long sum = 0, was = 0;
        // Sums whole planes, because single entries may be clamped or unused.
        for (int e = 0; e < kPlane; ++e) sum += bin[p * kPlane + e], was += one[p * kPlane + e];
        EXPECT_GT(sum, was) << p;
      }
    }
    if (std::string(h.name) == "light ink too light") {
      // A light ink that prints too light cannot be made up at full strength by itself, so dark
      // ink has to be added.
      EXPECT_TRUE(full);
    }
  }
}

// A plain form of the estimation and of the model's deltas, in double and
// with the library's trigonometry: ratios of lightness and chroma within
// the limits of the patch's place, the hue turned by the measured shift,
// then per cell the nearest target, the model's move and its ink delta.
std::vector<tagLAB> ReferenceEstimate(const tagLAB* nominal, const tagLAB* measured, const tagLAB* reference, int n,
                                      int dim) {
  std::vector<tagLAB> out(n);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < n; ++i) {
    const int step = 256 / (dim - 1), sq = dim * dim;
    // The nine-node set has no first axis. For the 24 patches after the CMY grid the first index
    // comes out as 5, which the cap on the next line turns into 255: patch 125 is treated as (255,
    // 0, 0).
    const int a0 = dim == 9 ? 0 : i / sq, a1 = (i % sq) / dim, a2 = i % dim;
    const double c0 = std::min(step * a0, 255), c1 = std::min(step * a1, 255), c2 = std::min(step * a2, 255);
    // Distance from paper as a share of the cube's diagonal, 255 x sqrt(3). The limits on the next
    // line slide with it, lightness from 1.2 up to 1.5 and chroma from 1.5 down to 1.2.
    const double r = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2) / 441.673;
    const double lMax = 1.2 + 0.3 * r, cMax = 1.5 - 0.3 * r;
    auto chroma = [](const tagLAB& p) { return std::hypot(double(p.a), double(p.b)); };
    auto hue = [&](const tagLAB& p) {
      double h = std::atan2(double(p.b), double(p.a)) * 180 / pi;
      return h < 0 ? h + 360 : h;
    };
    const tagLAB &p = nominal[i], &q = measured[i], &ref = reference[i];
    const double Cp = chroma(p), Cq = chroma(q), Cr = chroma(ref);
    double h = hue(ref);
    // Below a chroma of 0.5 in any of the three colours the hue is too uncertain, and the
    // reference hue is kept.
    if (Cp > 0.5 && Cq > 0.5 && Cr > 0.5) {
      // The difference takes the short way round: from 350 to 10 degrees is -340 at first and
      // becomes +20.
      double d = hue(q) - hue(p);
      if (d > 180) d -= 360;
      if (d < -180) d += 360;
      // The cap of 45 degrees applies to nominal colours with a chroma above 5; paler ones may
      // turn further.
      if (Cp > 5 && std::fabs(d) > 45) d = d > 0 ? 45 : -45;
      h = h + d;
    }
    // Holds a ratio between 1 / limit and limit, so darkening and lightening are treated alike.
    auto limited = [](double k, double limit) { return std::max(std::min(k, limit), 1 / limit); };
    // The small addend keeps a zero nominal value from dividing by zero. A patch with no chroma on
    // either side has ratio 0 and ends at the lower limit.
    const double kc = limited(Cq / (Cp + 1e-6), cMax), kl = limited(q.L / (p.L + 1e-6), lMax);
    // The hue may have left 0 to 360 here, which does no harm because sine and cosine repeat.
    out[i] = {float(kl * ref.L), float(kc * Cr * std::cos(h * pi / 180)), float(kc * Cr * std::sin(h * pi / 180))};
  }
  return out;
}

std::vector<double> ReferenceModelDeltas(const Bytes& data, bool light, const tagLAB* target,
                                         const std::vector<tagLAB>& estimated) {
  const int dim = light ? 9 : 5, cells = light ? 81 : 125, channels = light ? 2 : 3, step = 256 / (dim - 1);
  const size_t model = light ? 14592 : 2904;
  // Reads a signed 16-bit number, low byte first: the bytes 254 and 255 give -2.
  auto s16 = [&](size_t at) { return double(int16_t(data[at] | data[at + 1] << 8)); };
  // The coordinate of a cell on one axis, with the last node at 255. For the light inks the first
  // axis is unused and stays at 0.
  auto coordinate = [&](int cell, int axis) {
    const int index = axis == 0 ? cell / (dim * dim) : axis == 1 ? cell / dim % dim : cell % dim;
    return std::min(step * (light && axis == 0 ? 0 : index), 255);
  };
  std::vector<double> out(size_t(channels) * cells);
  for (int k = 0; k < cells; ++k) {
    auto dist = [&](int j) {
      const double dL = estimated[k].L - target[j].L, da = estimated[k].a - target[j].a,
                   db = estimated[k].b - target[j].b;
      return dL * dL + da * da + db * db;
    };
    // The search starts at the cell itself and changes on a strictly smaller distance, so a tie
    // with its own target leaves the cell in place.
    int best = k;
    for (int j = 0; j < cells; ++j)
      if (dist(j) < dist(best)) best = j;
    const double dL = estimated[k].L - target[best].L, da = estimated[k].a - target[best].a,
                 db = estimated[k].b - target[best].b;
    // The model's inputs: the three differences that remain after the nearest target, and their
    // pairwise products.
    const double v[6] = {dL, da, db, dL * da, dL * db, da * db};
    for (int r = 0; r < channels; ++r) {
      double move = 0;
      for (int t = 0; t < 6; ++t) {
        const double divisor = s16(model + 2 * t);
        // After the six divisors, 12 bytes in all, come six coefficients for each channel of each
        // cell. For best = 2, r = 1 with three channels the first is number (2 x 3 + 1) x 6 = 42,
        // which starts 84 bytes further on. A zero divisor drops its term.
        if (divisor != 0) move += s16(model + 12 + 2 * ((size_t(best) * channels + r) * 6 + t)) / divisor * v[t];
      }
      // The two light inks lie on the second and third axes.
      const int axis = light ? r + 1 : r;
      if (light) {
        // Light-ink deltas stay in coordinate units. With no move and the nearest target one step
        // further, this gives -(96 - 64) = -32.
        out[size_t(r) * cells + k] = -(move + coordinate(best, axis) - coordinate(k, axis));
        continue;
      }
      // Rounded and held to 0 to 255, because it becomes an index into a 256-byte ink curve.
      const int moved = std::max(0, std::min(255, coordinate(best, axis) + int(std::lround(move))));
      out[size_t(r) * cells + k] = double(data[256 * r + coordinate(k, axis)]) - double(data[256 * r + moved]);
    }
  }
  return out;
}

TEST(CoCoRuns, UnguardedDeltasAgainstThePlainEstimationAndModel) {
  const Bytes& data = DefaultData();
  for (const Head& h : kHeads) {
    SCOPED_TRACE(h.name);
    const HeadSets sets = ReadHead(h);
    ASSERT_TRUE(sets.read);
    const coco::CmyPatchSets* cmy = sets.cmy.get();
    const coco::KcmPatchSets* kcm = sets.kcm.get();

    TwoHeadCoCo engine;
    // Must be switched off before the table is made. The deltas are then merely rounded and
    // clamped, which the reference can reproduce; the guards would hide the raw values.
    engine.SetSafeguardOn(false);
    std::vector<char> delta(605);
    ASSERT_TRUE(engine.CreateDeltaTableFromSets(data.data(), *cmy, *kcm, delta.data()));
    // The reference starts from the same decoded sets as the engine, so quantisation in the blocks
    // affects both sides equally.
    const std::vector<tagLAB> cmyEstimate = ReferenceEstimate(cmy->nominal, cmy->measured, cmy->reference, 149, 5);
    const std::vector<tagLAB> kcmEstimate = ReferenceEstimate(kcm->nominal, kcm->measured, kcm->reference, 81, 9);
    const std::vector<double> cmyDeltas = ReferenceModelDeltas(data, false, cmy->reference, cmyEstimate);
    const std::vector<double> kcmDeltas = ReferenceModelDeltas(data, true, kcm->reference, kcmEstimate);
    int moved = 0;
    for (int i = 0; i < 375; ++i) {
      const int cell = i % 125;
      // Skips cells 31, 62, 93 and 124. Cell 0 is still compared.
      if (cell && cell % 31 == 0) continue;  // grey nodes: blended with the neutral correction
      // Repeats the conversion to signed bytes that the engine applies when the safeguard is off.
      const double want = std::max(-128.0, std::min(127.0, std::round(cmyDeltas[i])));
      ASSERT_LE(std::fabs(static_cast<signed char>(delta[i]) - want), 1.0) << i;
      moved += want != 0;
    }
    for (int i = 0; i < 162; ++i) {
      const double want = std::max(-128.0, std::min(127.0, std::round(kcmDeltas[i])));
      ASSERT_LE(std::fabs(static_cast<signed char>(delta[375 + i]) - want), 1.0) << 375 + i;
    }
    if (std::string(h.name) != "nominal") {
      // If the wanted deltas were all 0, agreement would prove little, so a head that departs from
      // nominal must ask for some change.
      EXPECT_GT(moved, 0);
    }
  }
}

TEST(CoCoRuns, APhotoInkPrintingDarkerGetsNoDarkInk) {
  const Bytes& data = DefaultData();
  // Covers a light ink clearly darker than nominal and one lighter by just 0.3; neither may lead
  // to dark ink being added.
  for (float change : {-2.5f, 0.3f}) {
    const HeadSets sets = ReadHead({"photo head", 0, 0, change});
    ASSERT_TRUE(sets.read);
    const coco::CmyPatchSets* cmy = sets.cmy.get();
    const coco::KcmPatchSets* kcm = sets.kcm.get();
    TwoHeadCoCo engine;
    // Filled with 1, so the zeros checked below must have been written by the run.
    std::vector<char> delta(605, 1);
    ASSERT_TRUE(engine.CreateDeltaTableFromSets(data.data(), *cmy, *kcm, delta.data()));
    for (int i = 537; i < 605; ++i) EXPECT_EQ(delta[i], 0) << change << " " << i;
  }
}

TEST(CoCoRuns, WithoutCurveMemoryNoDarkInkIsAdded) {
  const Bytes& data = DefaultData();
  // The head whose light ink prints too light: its normal run produces nonzero curves, without
  // which losing them could not be seen.
  const HeadSets sets = ReadHead(kHeads[3]);
  ASSERT_TRUE(sets.read);
  const coco::CmyPatchSets* cmy = sets.cmy.get();
  const coco::KcmPatchSets* kcm = sets.kcm.get();
  std::vector<char> whole(605);
  {
    TwoHeadCoCo engine;
    ASSERT_TRUE(engine.CreateDeltaTableFromSets(data.data(), *cmy, *kcm, whole.data()));
  }
  // Fail each work allocation of a run in turn: a run either fails with a
  // zero table or succeeds; one of them is the curves' and keeps the rest.
  bool curvesFailed = false;
  // The bound of 200 is a safety stop; normally the loop ends once n is past the last allocation
  // of a run.
  for (int n = 0; n < 200; ++n) {
    // Engine and table are created before the failure is armed, so their own allocations are not
    // counted or failed.
    TwoHeadCoCo engine;
    std::vector<char> delta(605, 1);
    failnew::Arm(n);
    const bool ok = engine.CreateDeltaTableFromSets(data.data(), *cmy, *kcm, delta.data());
    // Read before disarming, so that the count belongs to this run.
    const int calls = failnew::g_calls;
    failnew::Disarm();
    if (calls <= n) break;  // nothing failed: every allocation was tried
    if (!ok) {
      // A failed run must clear the whole table, not leave the 1s it started with or half-finished
      // deltas.
      EXPECT_TRUE(std::all_of(delta.begin(), delta.end(), [](char d) { return d == 0; })) << n;
      continue;
    }
    // The run succeeded although an allocation failed. If the curves are 0 and the first 537
    // values match the undisturbed run, the loss was confined to the curves.
    const bool noCurves = std::all_of(delta.begin() + 537, delta.end(), [](char d) { return d == 0; });
    if (noCurves && std::equal(delta.begin(), delta.begin() + 537, whole.begin())) curvesFailed = true;
  }
  EXPECT_TRUE(curvesFailed);
  // Confirms that the undisturbed run had curves to lose; otherwise the condition above would be
  // met without any failure of theirs.
  EXPECT_TRUE(std::any_of(whole.begin() + 537, whole.end(), [](char d) { return d != 0; }));
}

}  // namespace
