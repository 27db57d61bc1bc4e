// How the installed head prints each patch, in the reference space: the
// reference patch scaled by the measured patch's lightness and chroma
// ratios to the nominal one and turned by its hue shift, each within the
// limits of where the patch lies in the ink grid.
#include <cmath>

#include "pa08/coco/colorcorrector.h"

namespace {

// Length of (255, 255, 255): the three-ink corner.
constexpr double kCornerDistance = 441.673;
constexpr float kHueShiftLimit = 45.0f;
// Below this chroma a hue means nothing; up to the second one its shift is
// not limited.
constexpr float kHuelessChroma = 0.5f;
constexpr float kLimitedHueChroma = 5.0f;
constexpr double kRatioGuard = 1e-6;

float Distance(int c0, int c1, int c2) {
  return std::sqrt(static_cast<float>(c0 * c0 + c1 * c1 + c2 * c2));
}

// A ratio of two components, limited to [1 / limit, limit].
float LimitedRatio(float measured, float nominal, float limit) {
  const float k = static_cast<float>(static_cast<double>(measured) / (static_cast<double>(nominal) + kRatioGuard));
  if (k > limit) return limit;
  const float low = 1.0f / limit;
  return k < low ? low : k;
}

}  // namespace

float ColorEstimator::GetMaxLRatio(int c0, int c1, int c2) {
  return static_cast<float>(1.2 + 0.3 * Distance(c0, c1, c2) / kCornerDistance);
}

float ColorEstimator::GetMaxChromaRatio(int c0, int c1, int c2) {
  return static_cast<float>(1.5 - 0.3 * Distance(c0, c1, c2) / kCornerDistance);
}

float ColorEstimator::GetMaxHueShiftDegrees(int c0, int c1, int c2) {
  return static_cast<float>(kHueShiftLimit + 0.0 * Distance(c0, c1, c2) / kCornerDistance);
}

bool ColorEstimator::EstimateColors(int n, int neutrals, const tagLAB* nominal, const tagLAB* measured,
                                    const tagLAB* reference, tagLAB* estimated) {
  mPatchCount = n;
  mNeutralCount = neutrals;
  mNominalLab = nominal;
  mMeasuredLab = measured;
  mReferenceLab = reference;
  mEstimatedLab = estimated;
  mGridDim = DataNumToCubeDim(n - neutrals);
  return DoEstimation();
}

bool ColorEstimator::DoEstimation() {
  const int dim = mGridDim ? mGridDim : static_cast<int>(std::sqrt(static_cast<float>(mPatchCount - mNeutralCount)));
  if (dim < 2) return false;
  const int step = 256 / (dim - 1);
  for (int i = 0; i < mPatchCount; ++i) {
    // Neutral patches lie past the grid: their first coordinate is 255.
    int axis[3];
    GetCubeAxesDexsFrom1DIndex(i, dim, &axis[0], &axis[1], &axis[2]);
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = SetIntDataToRange(step * axis[k], 0, 255);
    const float lMax = GetMaxLRatio(c[0], c[1], c[2]);
    const float cMax = GetMaxChromaRatio(c[0], c[1], c[2]);
    const float hMax = GetMaxHueShiftDegrees(c[0], c[1], c[2]);

    const tagLAB& p = mNominalLab[i];
    const tagLAB& r = mReferenceLab[i];
    const tagLAB& q = mMeasuredLab[i];
    float cp, hp, cr, hr, cq, hq;
    AbToChromaDegree(p.a, p.b, &cp, &hp);
    AbToChromaDegree(r.a, r.b, &cr, &hr);
    AbToChromaDegree(q.a, q.b, &cq, &hq);

    float hue = hr;
    if (cp > kHuelessChroma && cr > kHuelessChroma && cq > kHuelessChroma) {
      float shift = NormalizeDegreeDiff(hq - hp);
      if (cp > kLimitedHueChroma && std::fabs(shift) > hMax) shift = std::copysign(hMax, shift);
      hue = NormalizeDegree(hr + shift);
    }
    const float chroma = LimitedRatio(cq, cp, cMax);
    tagLAB& out = mEstimatedLab[i];
    AbFromChromaDegree(chroma * cr, hue, &out.a, &out.b);
    out.L = LimitedRatio(q.L, p.L, lMax) * r.L;
  }
  return true;
}
