// The one- and two-head correction engines: a delta table from the
// printhead records, and its application to a colour-table bin.
#include "pa08/coco/cocoengines.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kCmyCells = 125;
// The grid over the two light inks has 9 x 9 nodes; it must agree with mKcmGridDim and with the
// literal 9 in TwoHeadCoCo::MakeCoCoTable.
constexpr int kKcmCells = 81;
constexpr int kNeutralPatches = coco::kCmyExpanded - kCmyCells;  // 24
constexpr int kCurveEntries = 256;
constexpr int kFullStrengthValues = 4 * coco::kCurveLevels;       // 68
// Every entry but the last (input corner 16, 16, 16) is corrected.
constexpr int kCorrectedEntries = static_cast<int>(coco::kBinPlaneBytes) - 1;
// Planes of the bin follow one another at this distance. Within a plane, an entry's index is 289 x
// first + 17 x second + third input level, each 0..16.
constexpr int kPlane = static_cast<int>(coco::kBinPlaneBytes);

// The effective delta of a table byte: delta x coefficient / 100.
float Scaled(const char* delta, const unsigned char* coefficients, int i) {
  // Plain char may be unsigned on some platforms, so the cast keeps negative deltas negative. The
  // division is done in float and keeps fractions: a delta of -15 with coefficient 50 gives -7.5.
  return static_cast<float>(static_cast<signed char>(delta[i]) * coefficients[i]) / 100.0f;
}

// The C, M, Y deltas of the 5 x 5 x 5 grid, node by node.
void FillCmyGrid(const char* delta, const unsigned char* coefficients, tagLAB* grid) {
  // The table holds all 125 C deltas, then all M, then all Y. They are gathered into tagLAB
  // triples, not as colours, but so that the Lab interpolation can treat a node's three deltas as
  // one value.
  for (int n = 0; n < kCmyCells; ++n)
    grid[n] = {Scaled(delta, coefficients, n), Scaled(delta, coefficients, n + kCmyCells),
               Scaled(delta, coefficients, n + 2 * kCmyCells)};
}

// A corrected ink amount: the sum truncated and kept within 0..255.
unsigned char Corrected(float v) {
  // Written as a negated comparison so that a NaN also ends up here; converting it to int below
  // would be undefined.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(static_cast<int>(v));
}

// The data file's parts an application needs; null when one lies outside.
struct Application {
  const unsigned char* coefficients;
  const unsigned char* inkToCoordinate;  // C, M, Y, 256 bytes each
};

// The head count selects both the offset and the length of the coefficient table, so a caller must
// pass the count its delta table was made for. Both pointers have to be tested before use.
Application ApplicationOf(const unsigned char* dataFile, bool twoHeads, unsigned char media, unsigned char quality) {
  const CoCoDataFile file(dataFile);
  const size_t bytes = twoHeads ? coco::kTwoHeadTableBytes : coco::kOneHeadTableBytes;
  return {file.Bytes(CoCo::CoefficientTableOffset(twoHeads, media, quality), bytes),
          file.Bytes(coco::kInkToCoordinateTables, 3 * 256)};
}

// The interpolated C, M, Y deltas at an entry's ink amounts.
void CmyDeltasAt(const Application& app, const tagLAB* grid, int C, int M, int Y, float* dC, float* dM, float* dY) {
  // Ink amounts are not grid positions: each ink first goes through its own 256-byte map, and only
  // the mapped values are interpolated.
  const unsigned char* map = app.inkToCoordinate;
  CoCo::TetrahedralInterp3DLab(map[C], map[256 + M], map[512 + Y], 64, 255, 5, grid, dC, dM, dY);
}

}  // namespace

// ---------------------------------------------------------------- one head

OneHeadCoCo::OneHeadCoCo() { mDeltaValues = nullptr; }

OneHeadCoCo::~OneHeadCoCo() { ReleaseMemory(); }

// Releases the old buffer first, so the engine can be run repeatedly without leaking. The buffer
// then stays allocated until the next call or the destructor.
bool OneHeadCoCo::GetMemory() {
  ReleaseMemory();
  mDeltaValues = new (std::nothrow) float[3 * coco::kCmyExpanded];
  return mDeltaValues != nullptr;
}

// Clearing the pointer makes a second release harmless, as when the destructor follows an explicit
// call.
void OneHeadCoCo::ReleaseMemory() {
  delete[] mDeltaValues;
  mDeltaValues = nullptr;
}

// Reads the patch sets from the records and hands them to CreateDeltaTableFromSets. The table is
// cleared before anything can fail, so after a false return it holds zero deltas, which leave the
// inks as they are. It must have room for kOneHeadDeltas bytes.
bool OneHeadCoCo::CreateDefaultDeltaTable(const unsigned char* dataFile, const unsigned char* colorRecord,
                                          char* deltaTable, int32_t subFamily) {
  if (!deltaTable) return false;
  std::memset(deltaTable, 0, coco::kOneHeadDeltas);
  std::unique_ptr<coco::CmyPatchSets> cmy(new (std::nothrow) coco::CmyPatchSets);
  if (!cmy || !coco::ReadCmyPatchSets(dataFile, colorRecord, subFamily, *cmy)) return false;
  return CreateDeltaTableFromSets(dataFile, *cmy, deltaTable);
}

// Estimates what this printhead prints for the expanded patches from the nominal, measured and
// reference sets, then lets CorrectColors turn the difference from the reference into deltas.
bool OneHeadCoCo::CreateDeltaTableFromSets(const unsigned char* dataFile, const coco::CmyPatchSets& cmy,
                                           char* deltaTable) {
  if (!dataFile || !deltaTable) return false;
  std::memset(deltaTable, 0, coco::kOneHeadDeltas);
  std::unique_ptr<tagLAB[]> estimated(new (std::nothrow) tagLAB[coco::kCmyExpanded]);
  std::unique_ptr<ColorEstimator> estimator(new (std::nothrow) ColorEstimator());
  if (!estimated || !estimator ||
      !estimator->EstimateColors(coco::kCmyExpanded, kNeutralPatches, cmy.nominal, cmy.measured, cmy.reference,
                                 estimated.get()))
    return false;
  // The estimator is no longer needed, so its memory is given back before CorrectColors allocates
  // its own.
  estimator.reset();
  if (CorrectColors(dataFile, cmy.reference, estimated.get(), deltaTable)) return true;
  // A safeguard that failed halfway may have written part of the table.
  std::memset(deltaTable, 0, coco::kOneHeadDeltas);
  return false;
}

// Deltas are worked out as floats in mDeltaValues first; only SafeguardDeltaTable writes the byte
// table. The patch counts are set before the computation, and the buffer must exist because the
// results go straight into it.
bool OneHeadCoCo::CorrectColors(const unsigned char* dataFile, const tagLAB* target, const tagLAB* estimated,
                                char* deltaTable) {
  SetCmyCounts();
  if (!GetMemory()) return false;
  if (!ComputeCmyDeltaValues(dataFile, target, estimated, mDeltaValues)) return false;
  return SafeguardDeltaTable(coco::kOneHeadDeltas, mDeltaValues, deltaTable);
}

// Corrects the first three planes of the bin in place, so a second call on the same bin would
// correct it twice. Everything that can fail comes before the loop: a false return leaves the bin
// untouched.
bool OneHeadCoCo::MakeCoCoTable(unsigned char media, unsigned char quality, const unsigned char* dataFile,
                                const char* deltaTable, unsigned char* bin) {
  const Application app = ApplicationOf(dataFile, false, media, quality);
  if (!app.coefficients || !app.inkToCoordinate || !deltaTable || !bin) return false;
  std::unique_ptr<tagLAB[]> grid(new (std::nothrow) tagLAB[kCmyCells]);
  if (!grid) return false;
  FillCmyGrid(deltaTable, app.coefficients, grid.get());
  for (int e = 0; e < kCorrectedEntries; ++e) {
    // These are references into the bin, so each assignment below changes the table itself.
    unsigned char& C = bin[e];
    unsigned char& M = bin[kPlane + e];
    unsigned char& Y = bin[2 * kPlane + e];
    float dC, dM, dY;
    // All three deltas are taken before any ink is written, since each depends on the uncorrected
    // amounts of all three. With C = 100 and dC = -7.5, the sum 92.5 is stored as 92.
    CmyDeltasAt(app, grid.get(), C, M, Y, &dC, &dM, &dY);
    // An ink the entry does not use stays unused.
    if (C) C = Corrected(static_cast<float>(C) + dC);
    if (M) M = Corrected(static_cast<float>(M) + dM);
    if (Y) Y = Corrected(static_cast<float>(Y) + dY);
  }
  return true;
}

// ---------------------------------------------------------------- two heads

TwoHeadCoCo::~TwoHeadCoCo() { ReleaseMemory(); }

// One buffer holds the CMY deltas, the light-ink deltas and the full-strength curves, at the same
// offsets as the byte table that is made from it.
bool TwoHeadCoCo::GetMemory() {
  ReleaseMemory();
  mAllDeltaValues = new (std::nothrow) float[coco::kTwoHeadDeltas];
  return mAllDeltaValues != nullptr;
}

void TwoHeadCoCo::ReleaseMemory() {
  delete[] mAllDeltaValues;
  mAllDeltaValues = nullptr;
}

// Needs both printhead records: the colour record supplies the CMY sets and the photo record the
// light-ink sets. If either cannot be read, the result is false and the already cleared table
// stays zero.
bool TwoHeadCoCo::CreateDefaultDeltaTable(const unsigned char* dataFile, const unsigned char* colorRecord,
                                          const unsigned char* photoRecord, char* deltaTable, int32_t subFamily) {
  if (!deltaTable) return false;
  std::memset(deltaTable, 0, coco::kTwoHeadDeltas);
  std::unique_ptr<coco::CmyPatchSets> cmy(new (std::nothrow) coco::CmyPatchSets);
  std::unique_ptr<coco::KcmPatchSets> kcm(new (std::nothrow) coco::KcmPatchSets);
  if (!cmy || !kcm || !coco::ReadCmyPatchSets(dataFile, colorRecord, subFamily, *cmy) ||
      !coco::ReadKcmPatchSets(dataFile, photoRecord, subFamily, *kcm))
    return false;
  return CreateDeltaTableFromSets(dataFile, *cmy, *kcm, deltaTable);
}

// Runs one estimator over both patch sets in turn; the light-ink set has no neutral patches, hence
// the 0. Both estimates must succeed before any delta is computed.
bool TwoHeadCoCo::CreateDeltaTableFromSets(const unsigned char* dataFile, const coco::CmyPatchSets& cmy,
                                           const coco::KcmPatchSets& kcm, char* deltaTable) {
  if (!dataFile || !deltaTable) return false;
  std::memset(deltaTable, 0, coco::kTwoHeadDeltas);
  std::unique_ptr<tagLAB[]> cmyEstimated(new (std::nothrow) tagLAB[coco::kCmyExpanded]);
  std::unique_ptr<tagLAB[]> kcmEstimated(new (std::nothrow) tagLAB[coco::kKcmExpanded]);
  std::unique_ptr<ColorEstimator> estimator(new (std::nothrow) ColorEstimator());
  if (!cmyEstimated || !kcmEstimated || !estimator ||
      !estimator->EstimateColors(coco::kCmyExpanded, kNeutralPatches, cmy.nominal, cmy.measured, cmy.reference,
                                 cmyEstimated.get()) ||
      !estimator->EstimateColors(coco::kKcmExpanded, 0, kcm.nominal, kcm.measured, kcm.reference,
                                 kcmEstimated.get()))
    return false;
  estimator.reset();
  if (CorrectColors(dataFile, cmy.reference, cmyEstimated.get(), kcm.reference, kcmEstimated.get(), deltaTable))
    return true;
  // The CMY part may be written when the light inks' safeguard fails.
  std::memset(deltaTable, 0, coco::kTwoHeadDeltas);
  return false;
}

// Fills the float buffer in three parts, CMY, light inks and full-strength curves, and then
// converts it in one go. The light-ink Lab pointers are kept as members without copying, so the
// caller's arrays must outlive the call to FindDeltaFullStrengthInk below.
bool TwoHeadCoCo::CorrectColors(const unsigned char* dataFile, const tagLAB* cmyTarget, const tagLAB* cmyEstimated,
                                const tagLAB* kcmTarget, const tagLAB* kcmEstimated, char* deltaTable) {
  SetCmyCounts();
  mKcmPatchCount = coco::kKcmExpanded;
  mKcmNeutralCount = 0;
  mKcmGridDim = 9;
  mKcmTargetLab = kcmTarget;
  mKcmEstimatedLab = kcmEstimated;
  if (!GetMemory()) return false;
  float* values = mAllDeltaValues;
  if (!ComputeCmyDeltaValues(dataFile, cmyTarget, cmyEstimated, values) ||
      !ComputeDeltaValuesByModel(true, mKcmGridDim, dataFile, kcmTarget, kcmEstimated, values + coco::kLightCyanDeltas))
    return false;

  // The full-strength curves, sampled at their 17 levels. Without curve
  // memory they are 0: no dark ink is added.
  float* full = values + coco::kFullStrengthDeltas;
  for (int j = 0; j < kFullStrengthValues; ++j) full[j] = 0.0f;
  std::unique_ptr<short[]> curves(new (std::nothrow) short[4 * kCurveEntries]);
  if (curves) {
    short* const A1 = &curves[0];
    short* const A2 = &curves[kCurveEntries];
    short* const B1 = &curves[2 * kCurveEntries];
    short* const B2 = &curves[3 * kCurveEntries];
    // The results can be ignored: on false both curves have already been set to 0, which means no
    // dark ink is added for that light ink.
    FindDeltaFullStrengthInk(true, A1, A2);
    FindDeltaFullStrengthInk(false, B1, B2);
    // The stored order is both rising curves, then both falling ones. MakeCoCoTable finds them by
    // position, at 0, 17, 34 and 51, so the two places must change together.
    const short* const inOrder[4] = {A1, B1, A2, B2};
    for (int q = 0; q < 4; ++q)
      for (int t = 0; t < coco::kCurveLevels; ++t) {
        // Levels lie 16 apart, but the last would be 256, one past the end of the curve, so it
        // takes entry 255.
        const int x = t == coco::kCurveLevels - 1 ? 255 : 16 * t;
        const int v = inOrder[q][x];
        // Limited to what a signed byte can hold, as the values end up in the char table.
        full[q * coco::kCurveLevels + t] = static_cast<float>(v < -128 ? -128 : v > 127 ? 127 : v);
      }
  }
  return SafeguardDeltaTable(coco::kTwoHeadDeltas, values, deltaTable);
}

// Finds how much dark ink makes up for a light ink that prints too light. rise is indexed by the
// light-ink amount and fall by the dark-ink amount, both with 256 entries. It needs the grid sizes
// and Lab pointers that CorrectColors sets up. False means no compensation, with both curves all
// 0.
bool TwoHeadCoCo::FindDeltaFullStrengthInk(bool first, short* rise, short* fall) {
  for (int i = 0; i < kCurveEntries; ++i) rise[i] = fall[i] = 0;
  // The light ink alone at full strength, as referenced and as estimated.
  const int a = first ? 255 : 0, b = first ? 0 : 255;
  tagLAB R, E;
  LinearInterp2DLab(a, b, 255, mKcmGridDim, mKcmTargetLab, &R.L, &R.a, &R.b);
  LinearInterp2DLab(a, b, 255, mKcmGridDim, mKcmEstimatedLab, &E.L, &E.a, &E.b);
  // Lightness grows with L, so a positive dL means the estimate is lighter than the reference.
  const float dL = E.L - R.L, da = E.a - R.a, db = E.b - R.b;
  // Only a light ink that prints at least 0.5 lighter than referenced.
  if (dL < 0.0f || std::fabs(dL) < 0.5f || std::sqrt(dL * dL + da * da + db * db) < 0.5f) return false;

  // The reference light-ink level that prints like the estimate.
  int best = 255;
  // Larger than any squared distance between colours in the ranges DecodePatch yields: 100² + 340²
  // + 400² = 285600.
  float bestDistance = 300000.0f;
  // Runs downwards with a strict comparison, so of equally close levels the highest wins. Levels 0
  // and 255 are not tried; best stays 255 only if no distance was below the starting value.
  for (int n = 254; n >= 1; --n) {
    tagLAB P;
    LinearInterp2DLab(first ? n : 0, first ? 0 : n, 255, mKcmGridDim, mKcmTargetLab, &P.L, &P.a, &P.b);
    const float dPL = P.L - E.L, dPa = P.a - E.a, dPb = P.b - E.b;
    const float d = dPL * dPL + dPa * dPa + dPb * dPb;
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  if (best == 255) return false;
  // Compensation sets in 8 levels before the matching one, but not below 0: best = 200 gives 192,
  // best = 5 gives 0. As best is at most 254 here, start is at most 246 and the ramp below never
  // has zero width.
  const int start = best - 8 > 0 ? best - 8 : 0;

  // Along the dark ink's reference ramp: from where it is as dark as the
  // estimate, how far it takes to change by what the light ink lacks.
  int i0 = -1, offset = 0;
  tagLAB P0 = {0, 0, 0};
  float closest = 300000.0f;
  for (int i = 0; i < kCurveEntries; ++i) {
    tagLAB P;
    // Uses the CMY reference grid with one dark ink alone, the others at 0.
    LinearInterp3DLab(first ? i : 0, first ? 0 : i, 0, 255, mGridDim, mTargetLab, &P.L, &P.a, &P.b);
    if (i0 < 0) {
      // The first level at least as dark as the estimate becomes the origin. If the ramp never
      // gets that dark, offset stays 0 and both curves come out as 0, though the function still
      // returns true.
      if (P.L <= E.L) {
        i0 = i;
        P0 = P;
      }
      continue;
    }
    // Compares sizes of change only, channel by channel; the signs of the differences play no
    // part. The level whose change from P0 comes closest to dL, da and db gives the offset.
    const float eL = std::fabs(P0.L - P.L) - std::fabs(dL);
    const float ea = std::fabs(P0.a - P.a) - std::fabs(da);
    const float eb = std::fabs(P0.b - P.b) - std::fabs(db);
    const float d = eL * eL + ea * ea + eb * eb;
    if (d < closest) {
      closest = d;
      offset = i - i0;
    }
  }
  // Only half the distance is used, rounded down. With i0 = 90 and the closest match at 130,
  // offset is 40 and half is 20.
  const int half = offset / 2;
  // Light-ink amounts below start keep the 0 set on entry; from there the addition climbs towards
  // half at 255.
  for (int j = start; j < kCurveEntries; ++j)
    rise[j] = static_cast<short>(LinearInterp(static_cast<float>(start), 0.0f, 255.0f, static_cast<float>(half),
                                              static_cast<float>(j), 3.0f));
  // This amounts to half x (1 - k / 128), truncated: with half = 20, k = 64 gives 20 + 54 - 64 =
  // 10. The more dark ink there already is, the less is added. Entry 0 and those from 128 up stay
  // 0.
  for (int k = 1; k < 128; ++k) {
    const float v = static_cast<float>(half) + static_cast<float>(k) * static_cast<float>(128 - half) / 128.0f -
                    static_cast<float>(k);
    const int truncated = static_cast<int>(v);
    fall[k] = static_cast<short>(truncated > 0 ? truncated : 0);
  }
  return true;
}

// Corrects C, M, Y and the two light inks in planes 4 and 5 in place; plane 3 is neither read nor
// written. As with one head, failures come before the first write, and a second call would correct
// again.
bool TwoHeadCoCo::MakeCoCoTable(unsigned char media, unsigned char quality, const unsigned char* dataFile,
                                const char* deltaTable, unsigned char* bin) {
  const Application app = ApplicationOf(dataFile, true, media, quality);
  if (!app.coefficients || !app.inkToCoordinate || !deltaTable || !bin) return false;
  std::unique_ptr<tagLAB[]> cmyGrid(new (std::nothrow) tagLAB[kCmyCells]);
  std::unique_ptr<tagLAB[]> kcmGrid(new (std::nothrow) tagLAB[kKcmCells]);
  std::unique_ptr<char[]> full(new (std::nothrow) char[kFullStrengthValues]);
  if (!cmyGrid || !kcmGrid || !full) return false;
  const unsigned char* k = app.coefficients;
  FillCmyGrid(deltaTable, k, cmyGrid.get());
  // The light inks need just two values per node, so the L slot is filled with 0 and its
  // interpolated result is dropped later.
  for (int n = 0; n < kKcmCells; ++n)
    kcmGrid[n] = {0.0f, Scaled(deltaTable, k, coco::kLightCyanDeltas + n),
                  Scaled(deltaTable, k, coco::kLightMagentaDeltas + n)};
  for (int j = 0; j < kFullStrengthValues; ++j) {
    // Rounded before the conversion to char, which would otherwise cut the fraction off: 7.5
    // becomes 8. The limits keep a coefficient above 100 from overflowing the byte.
    const float v = std::round(Scaled(deltaTable, k, coco::kFullStrengthDeltas + j));
    full[j] = static_cast<char>(v < -128.0f ? -128 : v > 127.0f ? 127 : static_cast<int>(v));
  }
  const char* const A1 = &full[0];
  const char* const B1 = &full[coco::kCurveLevels];
  const char* const A2 = &full[2 * coco::kCurveLevels];
  const char* const B2 = &full[3 * coco::kCurveLevels];

  // How strongly the light inks are used along their own input axes.
  unsigned char cMax = 0, mMax = 0;
  // Entry i x 289 has only the first input level set and entry i x 17 only the second. The maxima
  // must be taken before the main loop, which overwrites these planes.
  for (int i = 0; i < 17; ++i) {
    const unsigned char c = bin[4 * kPlane + i * 17 * 17], m = bin[5 * kPlane + i * 17];
    if (c > cMax) cMax = c;
    if (m > mMax) mMax = m;
  }
  const float scaleC = static_cast<float>(cMax) / 255.0f, scaleM = static_cast<float>(mMax) / 255.0f;

  // Dark ink to add for a light-ink amount; where the dark ink is already
  // used, by the dark-ink amount instead.
  auto addition = [](int light, int dark, const char* byLight, const char* byDark, float scale) -> float {
    // The light-ink curve decides whether anything is added at all. Only when it gives a nonzero
    // value and dark ink is present does the falling curve take over, scaled by the light ink's
    // peak: 17 at a peak of 128 gives 17 x 0.502, rounded to 9.
    if (light == 0) return 0.0f;
    const float v = LinearInterpCharData(coco::kCurveLevels, 255, byLight, light);
    if (v == 0.0f || dark == 0) return v;
    return std::round(static_cast<float>(LinearInterpCharData(coco::kCurveLevels, 255, byDark, dark)) * scale);
  };

  for (int e = 0; e < kCorrectedEntries; ++e) {
    unsigned char& C = bin[e];
    unsigned char& M = bin[kPlane + e];
    unsigned char& Y = bin[2 * kPlane + e];
    unsigned char& c = bin[4 * kPlane + e];
    unsigned char& m = bin[5 * kPlane + e];
    // The original light amounts are kept, because the additions, the conditions and the light-ink
    // interpolation all depend on them.
    const int c0 = c, m0 = m;
    // Both additions and the CMY deltas are computed from uncorrected C and M, so they must come
    // before the assignments below.
    const float addC = addition(c0, C, A1, A2, scaleC);
    const float addM = addition(m0, M, B1, B2, scaleM);
    float dC, dM, dY;
    CmyDeltasAt(app, cmyGrid.get(), C, M, Y, &dC, &dM, &dY);
    // Unlike with one head, a dark ink at 0 may become used here, provided its light counterpart
    // is: that is how a weak light ink gets dark ink added.
    if (C || c0) C = Corrected(static_cast<float>(C) + dC + addC);
    if (M || m0) M = Corrected(static_cast<float>(M) + dM + addM);
    if (Y) Y = Corrected(static_cast<float>(Y) + dY);
    float unused, dc, dm;
    LinearInterp2DLab(c0, m0, 255, 9, kcmGrid.get(), &unused, &dc, &dm);
    // C is already corrected at this point. A light ink at 0 can thus receive its delta where the
    // dark ink remains in use, but stays 0 where both are 0.
    if (C || c0) c = Corrected(static_cast<float>(c0) + dc);
    if (M || m0) m = Corrected(static_cast<float>(m0) + dm);
  }
  return true;
}
