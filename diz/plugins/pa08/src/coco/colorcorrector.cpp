// Delta values of the correction grid from the data file's printer model,
// and the neutral correction of the grey axis.
#include <cmath>
#include <memory>
#include <new>

#include "pa08/coco/colorcorrector.h"

namespace {

// The model blocks: six divisors, then per cell one row of six coefficients
// per output channel.
constexpr size_t kOneHeadModel = 2904;
constexpr size_t kTwoHeadModel = 14592;
// The terms are L, a and b of the colour difference and their three pairwise products. The
// divisors, the coefficients of a row and the term vector are indexed in the same order.
constexpr int kModelTerms = 6;
constexpr int kMaxNeutrals = 41;
constexpr int kMaxRampPoints = 17;

// Left squared because NearestTarget only compares distances, and the root would not change their
// order.
float SquaredDistance(const tagLAB& p, const tagLAB& q) {
  const float dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
  return dL * dL + da * da + db * db;
}

// A tagLAB here also serves as a plain triple of ink values: L holds ink 0, a ink 1 and b ink 2.
// CorrectNeutralColors writes its result this way and ComputeCmyDeltaValues reads it back through
// SlotOf.
float& Slot(tagLAB& lab, int ink) { return ink == 0 ? lab.L : ink == 1 ? lab.a : lab.b; }
float SlotOf(const tagLAB& lab, int ink) { return ink == 0 ? lab.L : ink == 1 ? lab.a : lab.b; }

// The nearest target of an estimated cell: the cell itself unless another
// grid target is strictly nearer (ties keep the lowest index).
int NearestTarget(const tagLAB& estimate, const tagLAB* target, int cells, int self) {
  // Starting from the cell itself means that an estimate with a NaN component, for which no
  // comparison succeeds, stays matched to its own target.
  int best = self;
  float bestDistance = SquaredDistance(estimate, target[self]);
  for (int j = 0; j < cells; ++j) {
    const float d = SquaredDistance(estimate, target[j]);
    if (d < bestDistance) {
      bestDistance = d;
      best = j;
    }
  }
  return best;
}

// Where cell + round(move) lands on the 0..255 scale; a move that is not a
// number has no landing place (-1).
int MovedCoordinate(int coordinate, float move) {
  if (std::isnan(move)) return -1;
  // The sum is limited while still a double, so an infinite or huge move ends at 0 or 255 instead
  // of overflowing the conversion to int. Coordinate 128 with a move of 3.4 lands on 131.
  const double moved = coordinate + std::round(static_cast<double>(move));
  return moved <= 0.0 ? 0 : moved >= 255.0 ? 255 : static_cast<int>(moved);
}

}  // namespace

// The levels must rise, since ComputeNeutralSensitivity searches them for the pair around a
// position. Entry j belongs with entry j of the changes below, which are divisors and so must not
// be 0.
const int ColorCorrector::mMonitorNeutralSensCmy[kMonitorLevels] = {32, 96, 160, 224};
const float ColorCorrector::mMonitorNeutralSensCmyChanges[kMonitorLevels] = {-6.0f, -8.0f, -12.0f, -16.0f};

// The width comes out odd, so the smoothing window has a middle node. For 17 nodes, 17 / 3 is 5, 5
// / 2 is 2, and 2 * 2 + 1 gives 5.
int ColorCorrector::NeutralSmoothingWidth(int tableNodes) {
  if (tableNodes <= 11) return 3;
  return (tableNodes / 3 / 2) * 2 + 1;
}

void ColorCorrector::SetCmyCounts() {
  mPatchCount = coco::kCmyExpanded;
  mTableEntryCount = static_cast<int>(coco::kBinPlaneBytes);
  mGridDim = 5;
  mTableNodes = 17;
  // 125 is the 5 * 5 * 5 grid given by mGridDim; whatever follows the grid in the expanded set
  // counts as neutral patches. The two values have to change together.
  mNeutralCount = coco::kCmyExpanded - 125;
}

// For each grid cell, finds the target closest to the estimated print and evaluates that target's
// polynomial on the remaining difference. The move found this way, taken with a negative sign, is
// the delta. Output is planar: out[r * cells + k] is channel r of cell k, so out needs room for
// two or three planes.
bool ColorCorrector::ComputeDeltaValuesByModel(bool twoDimensional, int dim, const unsigned char* dataFile,
                                               const tagLAB* target, const tagLAB* estimated, float* out) {
  if (dim < 2) return false;
  const int channels = twoDimensional ? 2 : 3;
  const int cells = twoDimensional ? dim * dim : dim * dim * dim;
  // With dim 5 the step is 64, so the axis positions are 0, 64, 128, 192 and 256; the later clamp
  // turns the last one into 255.
  const int step = 256 / (dim - 1);
  std::unique_ptr<float[]> v(new (std::nothrow) float[kModelTerms]);
  if (!v) return false;
  const CoCoDataFile file(dataFile);
  const size_t model = twoDimensional ? kTwoHeadModel : kOneHeadModel;
  float divisor[kModelTerms];
  for (int t = 0; t < kModelTerms; ++t) divisor[t] = file.S16(model + 2 * t);
  const size_t rows = model + 2 * kModelTerms;

  for (int k = 0; k < cells; ++k) {
    const tagLAB& E = estimated[k];
    const int best = NearestTarget(E, target, cells, k);
    const tagLAB d = LabSub(E, target[best]);
    // The difference is taken to the nearest target, not to the cell's own, so the polynomial only
    // has to cover the remainder; the grid distance between the two cells is added separately.
    v[0] = d.L, v[1] = d.a, v[2] = d.b, v[3] = d.L * d.a, v[4] = d.L * d.b, v[5] = d.a * d.b;
    int c[3], cb[3];
    GetCubeAxesDexsFrom1DIndex(k, dim, &c[0], &c[1], &c[2]);
    GetCubeAxesDexsFrom1DIndex(best, dim, &cb[0], &cb[1], &cb[2]);
    for (int a = 0; a < 3; ++a) {
      c[a] = SetIntDataToRange(step * c[a], 0, 255);
      cb[a] = SetIntDataToRange(step * cb[a], 0, 255);
    }
    for (int r = 0; r < channels; ++r) {
      // Rows are ordered by cell, then channel, with two bytes per coefficient, and the nearest
      // target's cell selects them. For best 31, three channels and r 1 the row starts (31 * 3 +
      // 1) * 12 = 1128 bytes after the divisors.
      const size_t row = rows + (static_cast<size_t>(best) * channels + r) * kModelTerms * 2;
      float modelled = 0.0f;
      for (int t = 0; t < kModelTerms; ++t) {
        // A divisor of 0 gives the term nothing to say.
        if (divisor[t] == 0.0f) continue;
        modelled += static_cast<float>(file.S16(row + 2 * t)) / divisor[t] * v[t];
      }
      if (twoDimensional) {
        // Axes 1 and 2 are the light inks' own.
        out[r * cells + k] = -(modelled + static_cast<float>(cb[r + 1] - c[r + 1]));
        continue;
      }
      const unsigned char* toInk = file.Bytes(coco::kCoordinateToInkTables + 256 * static_cast<size_t>(r), 256);
      // Here the move starts at the matched cell's coordinate, and both ends then pass through the
      // channel's 256-entry table, so the delta is a difference in table values and not in grid
      // coordinates. A NaN move yields a delta of 0.
      const int moved = MovedCoordinate(cb[r], modelled);
      out[r * cells + k] = moved < 0 ? 0.0f : static_cast<float>(toInk[c[r]]) - static_cast<float>(toInk[moved]);
    }
  }
  return true;
}

// Merges the grid's grey diagonal with the neutral patches stored behind the grid into one ramp.
// With 17 nodes and dim 5 the stride is 4, so positions 0, 4, 8, 12 and 16 take the diagonal and
// the gaps take neutrals in stored order. Neutrals left over follow from position 17 on, where the
// monitor patches are expected.
bool ColorCorrector::MoveNeutralDataToNeutralBuf(int dim, int neutrals, int nodes, const tagLAB* set, tagLAB* out) {
  if (neutrals < 0 || neutrals > kMaxNeutrals || dim < 2) return false;
  std::unique_ptr<tagLAB[]> copied(new (std::nothrow) tagLAB[kMaxNeutrals]);
  if (!copied) return false;
  const int grid = dim * dim * dim;
  for (int i = 0; i < neutrals; ++i) copied[i] = set[grid + i];
  const int stride = (nodes - 1) / (dim - 1);
  int greys = 0, next = 0;
  for (int p = 0; p < dim + neutrals; ++p) {
    if (stride > 0 && p % stride == 0 && greys < dim) {
      // The index of equal coordinates on all three axes; for dim 5 it is 31 * greys, so grey 2 is
      // cell 62.
      out[p] = set[(greys * dim + greys) * dim + greys];
      ++greys;
    } else {
      out[p] = copied[next++];
    }
  }
  return true;
}

// Gives the Lab change per unit of each ink printed alone, as the difference between neighbouring
// nodes of its ramp divided by the node spacing. With 17 nodes the spacing is 16, and node 3
// covers 32 to 48. Node 0 has no predecessor and gets zero.
bool ColorCorrector::ComputePrimSensitivity(int nodes, int dim, const tagLAB* set, tagLAB* const out[3]) {
  // The upper limit is the room each ink has in the ramps buffer.
  if (dim < 2 || dim > kMaxRampPoints) return false;
  std::unique_ptr<tagLAB[]> ramps(new (std::nothrow) tagLAB[3 * kMaxRampPoints]);
  if (!ramps) return false;
  for (int i = 0; i < dim; ++i) {
    ramps[i] = set[i * dim * dim];                     // C alone
    ramps[kMaxRampPoints + i] = set[i * dim];          // M alone
    ramps[2 * kMaxRampPoints + i] = set[i];            // Y alone
  }
  const int s = 256 / (nodes - 1);
  const float perUnit = 1.0f / static_cast<float>(s);
  for (int ink = 0; ink < 3; ++ink) {
    const tagLAB* ramp = &ramps[ink * kMaxRampPoints];
    out[ink][0] = {0.0f, 0.0f, 0.0f};
    for (int t = 1; t < nodes; ++t) {
      const int lo = SetIntDataToRange(s * (t - 1), 0, 255), hi = SetIntDataToRange(s * t, 0, 255);
      out[ink][t] = LabMul(LabSub(LinearInterp1DLab(dim, 255, ramp, hi), LinearInterp1DLab(dim, 255, ramp, lo)), perUnit);
    }
  }
  return true;
}

// Derives the Lab change per unit ink around grey. Each monitor level has three patches, one per
// ink; the patch minus the ramp's grey at that level is divided by the ink change. At level 96 the
// change is -8, so a patch 4 lighter in L gives -0.5 per unit. Nodes between levels are
// interpolated.
void ColorCorrector::ComputeNeutralSensitivity(int nodes, const tagLAB* ramp, int levels, const tagLAB* monitor,
                                               tagLAB* const prim[3], tagLAB* const out[3]) {
  if (levels > kMonitorLevels) levels = kMonitorLevels;
  for (int ink = 0; ink < 3; ++ink) {
    // The end nodes have no monitor level beyond them, so they take the single-ink values and
    // anchor the interpolation below the first and above the last level.
    out[ink][0] = prim[ink][0];
    out[ink][nodes - 1] = prim[ink][nodes - 1];
  }
  for (int t = 1; t < nodes - 1; ++t) {
    // The factor 16 fits 17 nodes: node 15 lies at 240 and node 16 at 256, clamped to 255.
    const int x = SetIntDataToRange(16 * t, 0, 255);
    for (int ink = 0; ink < 3; ++ink) {
      tagLAB S[kMonitorLevels];
      for (int j = 0; j < levels; ++j) {
        const tagLAB grey = LinearInterp1DLab(nodes, 255, ramp, mMonitorNeutralSensCmy[j]);
        S[j] = LabMul(LabSub(monitor[3 * j + ink], grey), 1.0f / mMonitorNeutralSensCmyChanges[j]);
      }
      // The two points x lies between, and where.
      tagLAB pair[2];
      int lower, upper;
      if (x < mMonitorNeutralSensCmy[0]) {
        pair[0] = out[ink][0], pair[1] = S[0];
        lower = 0, upper = mMonitorNeutralSensCmy[0];
      } else if (x >= mMonitorNeutralSensCmy[levels - 1]) {
        pair[0] = S[levels - 1], pair[1] = out[ink][nodes - 1];
        lower = mMonitorNeutralSensCmy[levels - 1], upper = 255;
      } else {
        // The search stops at levels - 2 so that S[j + 1] exists. Position 128 lies between 96 and
        // 160, 32 of 64 units along, and gets the mean of both.
        int j = 0;
        while (j + 1 < levels - 1 && x >= mMonitorNeutralSensCmy[j + 1]) ++j;
        pair[0] = S[j], pair[1] = S[j + 1];
        lower = mMonitorNeutralSensCmy[j], upper = mMonitorNeutralSensCmy[j + 1];
      }
      out[ink][t] = LinearInterp1DLab(2, upper - lower, pair, x - lower);
    }
  }
}

void ColorCorrector::GetWeightedSens(int nodes, float w, tagLAB* const X[3], tagLAB* const Y[3],
                                     tagLAB* const out[3]) {
  for (int ink = 0; ink < 3; ++ink)
    for (int t = 0; t < nodes; ++t) {
      // Both inputs are copied before the write, because CorrectNeutralColors passes the same
      // buffer as input and output.
      const tagLAB x = X[ink][t], y = Y[ink][t];
      out[ink][t] = {w * x.L + (1.0f - w) * y.L, w * x.a + (1.0f - w) * y.a, w * x.b + (1.0f - w) * y.b};
    }
}

// Turns the grey error along the ramp into ink corrections for the grid's grey nodes, by inverting
// a 3 by 3 sensitivity matrix at each inner node. The neutral buffers and the Lab pointers must be
// set first, as NeutralCorrection does. Sensitivities, errors and results are each smoothed to
// keep patch noise from showing up as jumps in the correction.
bool ColorCorrector::CorrectNeutralColors(int total, int dim, tagLAB* out) {
  constexpr int N = kRampNodes;
  std::unique_ptr<tagLAB[]> bufA(new (std::nothrow) tagLAB[3 * N]);
  std::unique_ptr<tagLAB[]> bufB(new (std::nothrow) tagLAB[3 * N]);
  std::unique_ptr<tagLAB[]> bufC(new (std::nothrow) tagLAB[3 * N]);
  std::unique_ptr<float[]> matrix(new (std::nothrow) float[9]);
  std::unique_ptr<float[]> D(new (std::nothrow) float[3 * N]);
  std::unique_ptr<float[]> R(new (std::nothrow) float[3 * N]);
  if (!bufA || !bufB || !bufC || !matrix || !D || !R) return false;
  const int width = NeutralSmoothingWidth(mTableNodes);
  tagLAB* const A[3] = {&bufA[0], &bufA[N], &bufA[2 * N]};
  tagLAB* const B[3] = {&bufB[0], &bufB[N], &bufB[2 * N]};
  tagLAB* const C[3] = {&bufC[0], &bufC[N], &bufC[2 * N]};

  // Each ink's sensitivity alone, the mean of target and estimate.
  if (!ComputePrimSensitivity(N, dim, mTargetLab, A) || !ComputePrimSensitivity(N, dim, mEstimatedLab, C))
    return false;
  // The last three patches per monitor level are not part of the grey ramp, so they are left out
  // of its length.
  const int m = total - 3 * kMonitorLevels;
  // Once C is averaged into A its contents are no longer needed, and it is reused for the
  // estimate's near-grey sensitivities.
  GetWeightedSens(N, 0.5f, C, A, A);
  // Near grey, from the monitor patches; blended with the primaries.
  ComputeNeutralSensitivity(N, mTargetNeutrals, kMonitorLevels, mTargetNeutrals + N, A, B);
  ComputeNeutralSensitivity(N, mEstimatedNeutrals, kMonitorLevels, mEstimatedNeutrals + N, A, C);
  GetWeightedSens(N, 0.5f, C, B, B);
  GetWeightedSens(N, 0.5f, A, B, B);
  for (int ink = 0; ink < 3; ++ink) SmoothLabData(N, width, B[ink]);

  // The grey error along the ramp.
  for (int t = 0; t < N; ++t) {
    const int x = SetIntDataToRange(16 * t, 0, 255);
    const tagLAB e = LabSub(LinearInterp1DLab(m, 255, mEstimatedNeutrals, x), LinearInterp1DLab(m, 255, mTargetNeutrals, x));
    D[t] = e.L, D[N + t] = e.a, D[2 * N + t] = e.b;
  }
  for (int j = 0; j < 3; ++j) SmoothFloatData(&D[j * N], N, width);

  // The ink change that undoes it, node by node; a singular node stays 0.
  for (int i = 0; i < 3 * N; ++i) R[i] = 0.0f;
  // The first and last node are not solved and enter the final smoothing as 0.
  for (int t = 1; t < N - 1; ++t) {
    const int x = SetIntDataToRange(16 * t, 0, 255);
    for (int ink = 0; ink < 3; ++ink) {
      const tagLAB s = LinearInterp1DLab(N, 255, B[ink], x);
      // Rows are L, a and b, columns are inks, so the inverse takes a Lab error to three ink
      // amounts.
      matrix[0 * 3 + ink] = s.L, matrix[1 * 3 + ink] = s.a, matrix[2 * 3 + ink] = s.b;
    }
    if (!InvertMatrix(3, matrix.get())) continue;
    for (int ink = 0; ink < 3; ++ink) {
      float r = 0.0f;
      for (int j = 0; j < 3; ++j) r += matrix[ink * 3 + j] * D[j * N + t];
      R[ink * N + t] = r;
    }
  }
  for (int ink = 0; ink < 3; ++ink) SmoothFloatData(&R[ink * N], N, width);

  out[0] = {0.0f, 0.0f, 0.0f};
  for (int g = 1; g < dim; ++g) {
    // For dim 5 the levels are 64, 128, 192 and 255, the positions of the grid's grey nodes. R is
    // the ink change that would cause the error, hence the minus sign.
    const int level = SetIntDataToRange(256 / (dim - 1) * g, 0, 255);
    for (int ink = 0; ink < 3; ++ink) Slot(out[g], ink) = -LinearInterp1DFloat(N, 255, &R[ink * N], level);
  }
  return true;
}

// The buffers have to be filled before the correction reads them, and the chained conditions keep
// that order and stop at the first failure. Only the pointers are kept, so both sets must outlive
// their use here. out needs mGridDim entries.
bool ColorCorrector::NeutralCorrection(const tagLAB* target, const tagLAB* estimated, tagLAB out[5]) {
  mTargetLab = target;
  mEstimatedLab = estimated;
  return MoveNeutralDataToNeutralBuf(mGridDim, mNeutralCount, mTableNodes, target, mTargetNeutrals) &&
         MoveNeutralDataToNeutralBuf(mGridDim, mNeutralCount, mTableNodes, estimated, mEstimatedNeutrals) &&
         CorrectNeutralColors(kNeutralEntries, mGridDim, out);
}

// Fills three planes of deltas from the model, then averages those on the grey diagonal with the
// neutral correction. Only a failure of the model makes it return false. The counts must have been
// set beforehand.
bool ColorCorrector::ComputeCmyDeltaValues(const unsigned char* dataFile, const tagLAB* target,
                                           const tagLAB* estimated, float* values) {
  mTargetLab = target;
  mEstimatedLab = estimated;
  if (!ComputeDeltaValuesByModel(false, mGridDim, dataFile, target, estimated, values)) return false;
  if (mNeutralCount == 0) return true;
  // The grey nodes 1..4 (cells 31 i) meet the neutral correction halfway;
  // a neutral correction that cannot be made leaves the model's deltas.
  std::unique_ptr<tagLAB[]> neutral(new (std::nothrow) tagLAB[mGridDim]);
  if (!neutral || !NeutralCorrection(target, estimated, neutral.get())) return true;
  const int cells = mGridDim * mGridDim * mGridDim, grey = mGridDim * mGridDim + mGridDim + 1;
  for (int i = 1; i < mGridDim; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      // For dim 5, channel 1 of grey node 2 is values[125 + 62]. Node 0 keeps the model's delta.
      float& value = values[ch * cells + grey * i];
      value = 0.5f * value + 0.5f * SlotOf(neutral[i], ch);
    }
  return true;
}
