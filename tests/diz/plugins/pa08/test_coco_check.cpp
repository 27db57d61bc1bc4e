// The check and repair of measured patches (CoCoDC) against the nominal
// patches and thresholds of the default data file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "cocotest.h"
#include "pa08/coco/cocodc.h"

namespace {

using cocotest::Bytes;
using cocotest::LabSet;

// Built on the first call and kept for the whole run, so the reference and its data pointer stay
// valid for all tests.
const Bytes& CmyThresholds() {
  static const Bytes b = cocotest::ThresholdBlock(coco::kCmyThresholdTagValue, cocodata::CmyThresholds());
  return b;
}
const Bytes& KcmThresholds() {
  static const Bytes b = cocotest::ThresholdBlock(coco::kKcmThresholdTagValue, cocodata::KcmThresholds());
  return b;
}

// What a check leaves behind, kept together so that a test can look at the verdict, the repaired
// colours and the marks.
struct Checked {
  bool ok;
  LabSet measured;  // the caller's set afterwards
  CoCoDC::Report report;
};

// The entry of the set's kind on `measured` against the default nominal set.
Checked Check(bool kcm, LabSet measured, const Bytes& thresholds) {
  const LabSet nominal = kcm ? cocotest::NominalKcm() : cocotest::NominalCmy();
  Checked c;
  CoCoDC dc;
  // The report has to be attached before the check runs. It belongs to c, declared before the
  // checker, so it outlives the object that was given its address.
  dc.SetReport(&c.report);
  // The set was taken by value, so repairs written through this pointer do not reach the test's
  // own copy.
  c.ok = kcm ? dc.KCM_CoCoDC(measured.data(), nominal.data(), thresholds.data())
             : dc.CMY_CoCoDC(measured.data(), nominal.data(), thresholds.data());
  // Copied after the call, because repairs change the set in place.
  c.measured = measured;
  return c;
}
Checked CheckCmy(LabSet measured, const Bytes& thresholds = CmyThresholds()) {
  return Check(false, std::move(measured), thresholds);
}
Checked CheckKcm(LabSet measured, const Bytes& thresholds = KcmThresholds()) {
  return Check(true, std::move(measured), thresholds);
}

// A mark of 0 means untouched. The tests below set 1 for a value to be repaired and expect -1 once
// it has been. Only the first r.patches rows count.
bool NoMarks(const CoCoDC::Report& r) {
  for (int p = 0; p < r.patches; ++p)
    for (int c = 0; c < 3; ++c)
      if (r.marks[p][c] != 0) return false;
  return true;
}

TEST(CoCoCheck, SoundMeasurementsPassUntouched) {
  // The quantised set shows that rounding alone must not look like a measuring fault.
  for (const LabSet& cmy : {cocotest::NominalCmy(), cocotest::Quantised(cocotest::NominalCmy())}) {
    const Checked c = CheckCmy(cmy);
    EXPECT_TRUE(c.ok);
    EXPECT_TRUE(NoMarks(c.report));
    for (size_t p = 0; p < cmy.size(); ++p) EXPECT_TRUE(cocotest::SameLab(c.measured[p], cmy[p])) << p;
  }
  for (const LabSet& kcm : {cocotest::NominalKcm(), cocotest::Quantised(cocotest::NominalKcm())}) {
    const Checked c = CheckKcm(kcm);
    EXPECT_TRUE(c.ok);
    EXPECT_TRUE(NoMarks(c.report));
  }
}

TEST(CoCoCheck, ThresholdBlocksMustCarryTheirTagAndFiniteValues) {
  std::vector<float> cmy = cocodata::CmyThresholds(), kcm = cocodata::KcmThresholds();
  // These threshold values are the ones accepted elsewhere; with nothing but the tag changed, the
  // refusal must come from the tag.
  EXPECT_FALSE(CheckCmy(cocotest::NominalCmy(), cocotest::ThresholdBlock(18, cmy)).ok);
  EXPECT_FALSE(CheckCmy(cocotest::NominalCmy(), cocotest::ThresholdBlock(8, cmy)).ok);
  EXPECT_FALSE(CheckKcm(cocotest::NominalKcm(), cocotest::ThresholdBlock(9, kcm)).ok);
  EXPECT_FALSE(CheckKcm(cocotest::NominalKcm(), cocotest::ThresholdBlock(19, kcm)).ok);
  // A NaN or infinite threshold would let every comparison pass.
  cmy[0] = NAN;
  EXPECT_FALSE(CheckCmy(cocotest::NominalCmy(), cocotest::ThresholdBlock(19, cmy)).ok);
  // The bad value sits at another index here, so looking at the first threshold alone would not be
  // enough.
  kcm[5] = INFINITY;
  EXPECT_FALSE(CheckKcm(cocotest::NominalKcm(), cocotest::ThresholdBlock(8, kcm)).ok);
  // Missing data.
  CoCoDC dc;
  // Each of the three pointers is null in turn, and a null must give false instead of being read.
  LabSet nominal = cocotest::NominalCmy();
  EXPECT_FALSE(dc.CMY_CoCoDC(nullptr, nominal.data(), CmyThresholds().data()));
  EXPECT_FALSE(dc.CMY_CoCoDC(nominal.data(), nullptr, CmyThresholds().data()));
  EXPECT_FALSE(dc.KCM_CoCoDC(nominal.data(), nominal.data(), nullptr));
}

TEST(CoCoCheck, QuickCheckOfImplausibleMeasurements) {
  struct Case {
    const char* name;
    bool kcm;
    // Spoils a copy of the nominal set, so everything not named in the case stays plausible.
    std::function<void(LabSet&)> change;
    bool passes;
  };
  // Whether a set passes depends on how many patches are implausible and on whether they are
  // neighbours. Scattered greys are tolerated up to four, yellow or cyan ramp patches in smaller
  // numbers, while two in a row refuse at once. Neighbours follow ramp order, not index: 36 and 1
  // are adjacent in the yellow ramp, and 14 and 21 in the first column of the seven-wide Kcm grid.
  const std::vector<Case> cases = {
      {"paper L* 78 and yellow 255 at L* 65", false, [](LabSet& s) { s[0].L = 78, s[2].L = 65; }, false},
      {"the same and yellow 128 with a* > 0", false, [](LabSet& s) { s[0].L = 78, s[2].L = 65, s[1].a = 2; },
       false},
      {"paper L* 78 alone", false, [](LabSet& s) { s[0].L = 78; }, true},
      {"four scattered dark greys", false, [](LabSet& s) { s[39].L = s[42].L = s[48].L = s[52].L = 25; }, true},
      {"five scattered dark greys", false,
       [](LabSet& s) { s[39].L = s[42].L = s[48].L = s[52].L = s[56].L = 25; }, false},
      {"two adjacent greys of chroma above 10", false, [](LabSet& s) { s[44].a = 11, s[45].b = -11; }, false},
      {"one reddish yellow", false, [](LabSet& s) { s[36].a = 1; }, true},
      {"two yellow ramp patches in a row", false, [](LabSet& s) { s[36].a = 1, s[1].b = -1; }, false},
      {"three scattered magenta patches", false, [](LabSet& s) { s[31].a = -1, s[3].L = 29, s[34].b = 1; }, false},
      {"two scattered cyan patches", false, [](LabSet& s) { s[27].L = 101, s[29].b = 1; }, true},
      {"Kcm paper L* 78 then patch 1 greenish", true, [](LabSet& s) { s[0].L = 78, s[1].a = -1; }, false},
      {"Kcm two of the last row yellowish", true, [](LabSet& s) { s[42].b = 1, s[44].b = 1; }, true},
      {"Kcm three of the last row yellowish", true, [](LabSet& s) { s[42].b = s[44].b = s[46].b = 1; }, false},
      {"Kcm first column two in a row", true, [](LabSet& s) { s[14].a = 1, s[21].L = 20; }, false},
  };
  for (const Case& c : cases) {
    LabSet measured = c.kcm ? cocotest::NominalKcm() : cocotest::NominalCmy();
    // Copied before the change, so the nominal side stays correct.
    const LabSet nominal = measured;
    c.change(measured);
    CoCoDC dc;
    // The third argument is the grid's nodes per axis: 3 for the CMY set, 7 for the Kcm set.
    // QuickCheck is then called directly, without thresholds or repair.
    ASSERT_TRUE(dc.Initialize(measured.data(), nominal.data(), c.kcm ? 7 : 3, static_cast<int>(measured.size())));
    EXPECT_EQ(dc.QuickCheck(), c.passes) << c.name;
  }
  // Another patch count is no set the check knows.
  LabSet some = cocotest::NominalCmy();
  CoCoDC dc;
  // Initialize accepts 50 patches; the refusal comes from QuickCheck.
  ASSERT_TRUE(dc.Initialize(some.data(), some.data(), 3, 50));
  EXPECT_FALSE(dc.QuickCheck());
}

TEST(CoCoCheck, MeanDifferenceAboveT0Refuses) {
  LabSet measured = cocotest::NominalCmy();
  // An equal shift keeps the ramps in order, so this set is wrong on average and not in single
  // patches.
  for (tagLAB& p : measured) p.L -= 8.5f;
  const Checked c = CheckCmy(measured);
  EXPECT_FALSE(c.ok);
  // The recorded stage ensures that the set was refused for its mean and not for some other
  // reason.
  EXPECT_STREQ(c.report.refusedAt, "mean difference");
  // A NaN in the measurements makes the mean NaN, which refuses too.
  measured = cocotest::NominalCmy();
  measured[20].a = NAN;
  EXPECT_FALSE(CheckCmy(measured).ok);
}

TEST(CoCoCheck, SpreadOfEqualDifferencesIsZeroNotNaN) {
  LabSet measured = cocotest::NominalCmy();
  const LabSet nominal = measured;
  // 0.7 has no exact binary form, so the differences vary by rounding. A variance computed from
  // them can fall slightly below zero, and its square root would be NaN.
  for (tagLAB& p : measured) p.L += 0.7f;
  CoCoDC dc;
  ASSERT_TRUE(dc.Initialize(measured.data(), nominal.data(), 3, 57));
  EXPECT_FALSE(std::isnan(dc.Spread()));
  EXPECT_NEAR(dc.Spread(), 0.0f, 1e-3f);
  EXPECT_TRUE(CheckCmy(measured).ok);
}

TEST(CoCoCheck, WrongSignRampStepIsMarkedAndRepairedFromItsNeighbours) {
  const LabSet nominal = cocotest::NominalCmy();
  LabSet measured = nominal;
  // Cyan at 84 (28) lighter than cyan at 42 (27): its L* step turns.
  measured[28].L = measured[27].L + 2.8f;
  measured[27].L += 0.3f;  // its two ramp neighbours, a little off
  measured[9].L += 0.5f;
  const Checked c = CheckCmy(measured);
  ASSERT_TRUE(c.ok);
  // The patch is repaired as a whole: all three components carry the mark although only L* was
  // wrong.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(c.report.marks[28][x], -1.0f) << x;
  // The mean deviation of the two neighbours, (0.3 + 0.5) / 2 = 0.4, is added to the patch's own
  // nominal value.
  EXPECT_NEAR(c.measured[28].L, nominal[28].L + 0.4f, 1e-4f);
  EXPECT_NEAR(c.measured[28].a, nominal[28].a, 1e-4f);
  EXPECT_NEAR(c.measured[28].b, nominal[28].b, 1e-4f);
  // A donor is read but not altered; it keeps its own deviation.
  EXPECT_TRUE(cocotest::SameLab(c.measured[27], measured[27]));
}

TEST(CoCoCheck, MonitorPatchRepairedFromItsGroup) {
  const LabSet nominal = cocotest::NominalCmy();
  LabSet measured = nominal;
  measured[46].a += 8.0f;   // magenta monitor at grey 32, far from its grey
  measured[45].L += 0.2f;   // donors: 39, 45, 47
  const Checked c = CheckCmy(measured);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.report.marks[46][0], -1.0f);
  // Three donors with deviations 0, 0.2 and 0 average to 0.2 / 3.
  EXPECT_NEAR(c.measured[46].L, nominal[46].L + 0.2f / 3, 1e-4f);
  // The donors have no deviation in a*, so the 8 units of error vanish completely.
  EXPECT_NEAR(c.measured[46].a, nominal[46].a, 1e-4f);
}

TEST(CoCoCheck, GridRepairNeedsHalfItsNeighbours) {
  const LabSet nominal = cocotest::NominalCmy();
  LabSet measured = nominal;
  // All five neighbours deviate equally, so the repaired value is nominal + 0.5 whichever of them
  // are used.
  for (int p : {5, 23, 11, 17, 13}) measured[p].b += 0.5f;
  // Patch 14 (C 128, M 128, Y 255): neighbours 5, 23 (cyan), 11, 17
  // (magenta) and 13 (yellow).
  {
    CoCoDC dc;
    ASSERT_TRUE(dc.Initialize(measured.data(), nominal.data(), 3, 57));
    // Marks are set by hand here, to test the repair apart from the detection.
    for (int x = 0; x < 3; ++x) dc.SetMark(14, x, 1.0f);
    EXPECT_EQ(dc.FixALL_CMY(), CoCoDC::kRepaired);
    EXPECT_NEAR(dc.Measured(14).b, nominal[14].b + 0.5f, 1e-4f);
    EXPECT_EQ(dc.Mark(14, 2), -1.0f);
  }
  {
    CoCoDC dc;
    ASSERT_TRUE(dc.Initialize(measured.data(), nominal.data(), 3, 57));
    for (int p : {14, 5, 23, 11, 17, 13})
      for (int x = 0; x < 3; ++x) dc.SetMark(p, x, 1.0f);
    // The arguments are the grid position: 1 x 9 + 1 x 3 + 2 = 14. With all five neighbours marked
    // there is no donor, and the patch must keep its mark of 1.
    EXPECT_EQ(dc.FixLab_CMY(1, 1, 2), CoCoDC::kFailed);
    EXPECT_EQ(dc.Mark(14, 0), 1.0f);
  }
  {
    // Three of five marked: two usable of five visits (5 / 2 = 2) still repair.
    CoCoDC dc;
    ASSERT_TRUE(dc.Initialize(measured.data(), nominal.data(), 3, 57));
    // Patches 17 and 13 remain as donors.
    for (int p : {14, 5, 23, 11})
      for (int x = 0; x < 3; ++x) dc.SetMark(p, x, 1.0f);
    EXPECT_EQ(dc.FixLab_CMY(1, 1, 2), CoCoDC::kRepaired);
  }
}

TEST(CoCoCheck, MonitorGroupWithoutADonorFails) {
  const LabSet nominal = cocotest::NominalCmy();
  CoCoDC dc;
  ASSERT_TRUE(dc.Initialize(nominal.data(), nominal.data(), 3, 57));
  // The monitor's whole group is marked, so nothing is left to take a deviation from.
  for (int p : {39, 45, 46, 47}) dc.SetMark(p, 0, 1.0f);
  EXPECT_EQ(dc.FixNearNeutral(0), CoCoDC::kFailed);
  // A group without marks answers kNothing, which a caller can tell apart from a failed repair.
  EXPECT_EQ(dc.FixNearNeutral(1), CoCoDC::kNothing);
}

TEST(CoCoCheck, KcmPaperWhiteRepairedFromPatches1And7) {
  const LabSet nominal = cocotest::NominalKcm();
  LabSet measured = nominal;
  measured[0].L -= 5.0f;
  measured[1].L += 0.2f;
  measured[7].L += 0.4f;
  measured[7].a += 0.1f;
  // Patch 8 is diagonal to the paper white. If it counted, the L* deviation would be (0.2 + 0.4 +
  // 1.5) / 3 = 0.7 and not 0.3.
  measured[8].L += 1.5f;  // a grid neighbour of neither
  const Checked c = CheckKcm(measured);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.report.marks[0][0], -1.0f);
  EXPECT_NEAR(c.measured[0].L, nominal[0].L + 0.3f, 1e-4f);
  // The deviations in a* are 0 and 0.1, which average to 0.05.
  EXPECT_NEAR(c.measured[0].a, nominal[0].a + 0.05f, 1e-4f);
  EXPECT_NEAR(c.measured[0].b, nominal[0].b, 1e-4f);
  // With both neighbours far off too, the paper white cannot be repaired.
  measured[1].L += 4.0f;
  measured[7].L += 4.0f;
  EXPECT_FALSE(CheckKcm(measured).ok);
}

TEST(CoCoCheck, CmyPaperWhiteRepairedFromItsNeighbours) {
  const LabSet nominal = cocotest::NominalCmy();
  LabSet measured = nominal;
  measured[0].L = 78.0f;  // one implausible value passes the quick check
  // One of the paper white's three grid neighbours deviates in b*, which gives -0.6 / 3 = -0.2
  // after the repair. None deviates in L*, so L* returns to nominal.
  measured[3].b -= 0.6f;
  const Checked c = CheckCmy(measured);
  ASSERT_TRUE(c.ok);
  EXPECT_NEAR(c.measured[0].L, nominal[0].L, 1e-4f);
  EXPECT_NEAR(c.measured[0].b, nominal[0].b - 0.2f, 1e-4f);
}

}  // namespace
