/*
 * Predicts the colour of an ink combination with a cellular Neugebauer model and converts between
 * XYZ and Lab. Set-up turns measured single-ink ramps into 256-entry coverage curves by spline;
 * prediction finds the cell of measured corner colours around the ink amounts and mixes those
 * corners, weighted by coverage, in a power domain. SetupModel must succeed before any prediction.
 * The reference white is shared by all instances.
 */
#include "pa08/coco/neugmodel3.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr float kEpsilon = 0.008856f;
constexpr float kKappa = 903.3f;
// Slope and offset of the straight part of the Lab function, which meets the cube root at
// kEpsilon: 7.787 * 0.008856 + 16 / 116 is about 0.2069, as is the cube root of 0.008856.
constexpr float kLinear = 7.787f;
constexpr float kOffset = 16.0f / 116.0f;

float Channel(const tagCOLOR_VAL& v, int c) { return c == 0 ? v.X : c == 1 ? v.Y : v.Z; }

// Tristimulus values the model can take a root of.
bool Usable(const tagCOLOR_VAL* colors, int n) {
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      if (!(Channel(colors[i], c) >= 0.0f) || !std::isfinite(Channel(colors[i], c))) return false;
  return true;
}

bool Increasing(const unsigned char* amounts, int n) {
  // The first amount must be 0, since the coverage curves are evaluated from amount 0 and the
  // spline refuses positions before its first knot.
  if (amounts[0] != 0) return false;
  for (int i = 1; i < n; ++i)
    if (amounts[i] <= amounts[i - 1]) return false;
  return true;
}

}  // namespace

float NeugModel3::mSystemWhiteX = 95.05f;
float NeugModel3::mSystemWhiteY = 100.0f;
float NeugModel3::mSystemWhiteZ = 108.91f;

NeugModel3::NeugModel3() = default;
NeugModel3::~NeugModel3() = default;

// The white is static, so a change affects later conversions of every model object. The
// conversions divide by all three values, so none may be 0.
void NeugModel3::SetWhiteXyz(float X, float Y, float Z) {
  mSystemWhiteX = X;
  mSystemWhiteY = Y;
  mSystemWhiteZ = Z;
}

void NeugModel3::GetWhiteXyz(float* X, float* Y, float* Z) {
  *X = mSystemWhiteX;
  *Y = mSystemWhiteY;
  *Z = mSystemWhiteZ;
}

// ---------------------------------------------------------------- set-up

bool NeugModel3::SetupModel(int inks, int levels, const unsigned char* levelAmounts, int rampLength,
                            const unsigned char* rampAmounts, const tagCOLOR_VAL* rampColors,
                            const tagCOLOR_VAL* cornerColors) {
  // Cleared first, so that after any refusal DcToXyz returns false instead of using data from an
  // earlier set-up.
  m_bReady = false;
  if (inks > kMaxInks || levels > kMaxLevels || rampLength > kMaxRamp) return false;
  if (static_cast<int>(std::pow(static_cast<float>(levels), static_cast<float>(inks))) > kMaxCorners) return false;
  if (inks < 1 || levels < 2 || rampLength < 2 || !levelAmounts || !rampAmounts || !rampColors || !cornerColors)
    return false;
  // The spline needs increasing knots; the last knot is placed at 255.
  if (!Increasing(levelAmounts, levels) || !Increasing(rampAmounts, rampLength - 1)) return false;
  // The last ramp amount is replaced by 255, so the one before it must stay below. A ramp of 0,
  // 128, 255, 255 would put two knots in one place.
  if (rampLength > 2 && rampAmounts[rampLength - 2] >= 255) return false;
  int corners = 1;
  for (int i = 0; i < inks; ++i) corners *= levels;
  if (!Usable(rampColors, inks * rampLength) || !Usable(cornerColors, corners)) return false;
  m_nInks = inks;
  m_nLevels = levels;
  m_nRamp = rampLength;
  for (int i = 0; i < levels; ++i) m_abLevel[i] = levelAmounts[i];
  for (int s = 0; s < rampLength; ++s) m_abRamp[s] = rampAmounts[s];
  // Ramp colours arrive ink by ink, paper first and solid last. Corner colours are ordered with
  // the last ink changing fastest, which is how DcToXyz computes their index.
  for (int ink = 0; ink < inks; ++ink)
    for (int s = 0; s < rampLength; ++s) m_RampColor[ink][s] = rampColors[ink * rampLength + s];
  for (int c = 0; c < corners; ++c) m_Corner[c] = cornerColors[c];
  m_bReady = ComputeAreaCoverage();
  return m_bReady;
}

// Solves the mixing equation for the covered share, with all colours raised to e. With e 1, paper
// 80, solid 20 and value 50 the result is 30 / 60 = 0.5. Equal paper and solid would divide by 0,
// and such a channel gets coverage 0.
float NeugModel3::GetBestArea(float value, float paper, float solid, float e) {
  const float p = std::pow(paper, e), s = std::pow(solid, e);
  if (p == s) return 0.0f;
  return (p - std::pow(value, e)) / (p - s);
}

bool NeugModel3::ComputeAreaCoverage() {
  const float e = 1.0f / m_fPower;
  float knots[kMaxRamp], coverage[kMaxRamp], amounts[256];
  for (int s = 0; s < m_nRamp; ++s) knots[s] = static_cast<float>(m_abRamp[s]);
  // All 256 amounts are evaluated, and the spline rejects positions beyond its last knot, so that
  // knot must be at 255.
  knots[m_nRamp - 1] = 255.0f;
  for (int a = 0; a < 256; ++a) amounts[a] = static_cast<float>(a);
  for (int ink = 0; ink < m_nInks; ++ink) {
    for (int c = 0; c < m_nChannels; ++c) {
      const float paper = Channel(m_RampColor[ink][0], c), solid = Channel(m_RampColor[ink][m_nRamp - 1], c);
      for (int s = 0; s < m_nRamp; ++s) coverage[s] = GetBestArea(Channel(m_RampColor[ink][s], c), paper, solid, e);
      SmoothFloatData(coverage, m_nRamp, 3);
      // The two zeros are the curvatures at the ends, which makes this a natural spline.
      if (!CubicSplineInterpD1(m_nRamp, 256, knots, coverage, 0.0f, 0.0f, amounts, m_afCurve[ink][c])) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- prediction

bool NeugModel3::GetLowIndexFromDcLevels(tagCOLOR_DC dc, int* steps) const {
  for (int ink = 0; ink < m_nInks; ++ink) {
    const unsigned char a = dc.dc[ink];
    if (a < m_abLevel[0]) return false;
    // The top cell is the default because the intervals exclude their upper end. With levels 0,
    // 128 and 255, amount 255 matches no interval and belongs to cell 1.
    int step = m_nLevels - 2;
    for (int j = 0; j <= m_nLevels - 2; ++j) {
      if (m_abLevel[j] <= a && a < m_abLevel[j + 1]) {
        step = j;
        break;
      }
    }
    steps[ink] = step;
  }
  return true;
}

// Finds how far each ink lies between the two levels of its cell, measured in coverage and
// separately per channel. Coverages of 0.2 and 0.6 at the levels and 0.5 at the amount give 0.75.
void NeugModel3::GetCurrentDeltaCoverage(tagCOLOR_DC dc, const int* steps) {
  for (int ink = 0; ink < m_nInks; ++ink) {
    for (int c = 0; c < m_nChannels; ++c) {
      const float* curve = m_afCurve[ink][c];
      const float lo = curve[m_abLevel[steps[ink]]], hi = curve[m_abLevel[steps[ink] + 1]];
      // A flat stretch of the curve says nothing about the position, so both levels count equally
      // and no division by 0 occurs.
      float w = 0.5f;
      if (hi != lo) {
        w = (curve[dc.dc[ink]] - lo) / (hi - lo);
        // The spline can run outside the values at the two levels; without the limits a corner
        // could get a negative weight.
        if (w < 0.0f) w = 0.0f;
        if (w > 1.0f) w = 1.0f;
      }
      m_afPosition[ink][c] = w;
    }
  }
}

// The corners are averaged after raising them to e, and the mean is raised to m_fPower, so e has
// to be 1 / m_fPower for a single corner to come back as its own colour. The outputs are left
// untouched on failure.
bool NeugModel3::DcToXyz(tagCOLOR_DC dc, float e, float* X, float* Y, float* Z) {
  int steps[kMaxInks];
  if (!m_bReady || !GetLowIndexFromDcLevels(dc, steps)) return false;
  GetCurrentDeltaCoverage(dc, steps);
  float result[kChannels];
  const int cornerCount = 1 << m_nInks;
  for (int c = 0; c < m_nChannels; ++c) {
    float sum = 0.0f;
    // Corners counted like a base-2 number, the last ink changing fastest.
    for (int corner = 0; corner < cornerCount; ++corner) {
      float weight = 1.0f;
      int index = 0;
      for (int ink = 0; ink < m_nInks; ++ink) {
        const bool upper = (corner >> (m_nInks - 1 - ink)) & 1;
        const float w = m_afPosition[ink][c];
        weight *= upper ? w : 1.0f - w;
        // Builds the corner's index digit by digit in base m_nLevels. With three inks, three
        // levels, steps 1, 0, 1 and corner 5 (binary 101), the digits are 2, 0, 2 and the index is
        // 20.
        index = index * m_nLevels + steps[ink] + (upper ? 1 : 0);
      }
      sum += weight * std::pow(Channel(m_Corner[index], c), e);
    }
    result[c] = std::pow(sum, m_fPower);
  }
  *X = result[0];
  *Y = result[1];
  *Z = result[2];
  return true;
}

bool NeugModel3::DcToLab(tagCOLOR_DC dc, float e, float* L, float* a, float* b) {
  float X, Y, Z;
  if (!DcToXyz(dc, e, &X, &Y, &Z)) return false;
  XyzToLab(X, Y, Z, L, a, b);
  return true;
}

// ---------------------------------------------------------------- CIE

float NeugModel3::GetColorWhiteRatioFuncValue(float t) {
  return t > kEpsilon ? std::cbrt(t) : kLinear * t + kOffset;
}

void NeugModel3::XyzToLab(float X, float Y, float Z, float* L, float* a, float* b) {
  const float fx = GetColorWhiteRatioFuncValue(X / mSystemWhiteX);
  const float fy = GetColorWhiteRatioFuncValue(Y / mSystemWhiteY);
  const float fz = GetColorWhiteRatioFuncValue(Z / mSystemWhiteZ);
  *L = 116.0f * fy - 16.0f;
  *a = 500.0f * (fx - fy);
  *b = 200.0f * (fy - fz);
}

// Replaces the cubed value when Y, X or Z lies on the straight part of the Lab function. d / k is
// the difference between the two function values, and each case applies the straight or cubic
// branch to the side that needs it. Both straight, with d 5, k 500 and yr 0.005: 0.01 / 7.787 +
// 0.005 gives about 0.0063 of the white.
float NeugModel3::CorrectForSpecialLab2Xyz(float yr, float value, float k, float d, float w) {
  const float r = value / w;
  if (yr <= kEpsilon && r <= kEpsilon) return w * (d / k / kLinear + yr);
  if (yr <= kEpsilon) {
    const float f = d / k + kLinear * yr + kOffset;
    return w * f * f * f;
  }
  if (r <= kEpsilon) return w * (d / k + std::cbrt(yr) - kOffset) / kLinear;
  return value;
}

void NeugModel3::LabToXyz(float L, float a, float b, float* X, float* Y, float* Z) {
  const float fy = (L + 16.0f) / 116.0f;
  float y = fy * fy * fy * mSystemWhiteY;
  // Dark colours use the straight branch. fy needs no change, since (L + 16) / 116 holds on both
  // branches.
  if (y / mSystemWhiteY <= kEpsilon) y = L * mSystemWhiteY / kKappa;
  const float fx = a / 500.0f + fy, fz = fy - b / 200.0f;
  const float yr = y / mSystemWhiteY;
  float x = CorrectForSpecialLab2Xyz(yr, fx * fx * fx * mSystemWhiteX, 500.0f, a, mSystemWhiteX);
  // b enters with a minus sign because fz is fy less b / 200, whereas fx is fy plus a / 500.
  float z = CorrectForSpecialLab2Xyz(yr, fz * fz * fz * mSystemWhiteZ, 200.0f, -b, mSystemWhiteZ);
  *X = x < 0.0f ? 0.0f : x;
  *Y = y < 0.0f ? 0.0f : y;
  *Z = z < 0.0f ? 0.0f : z;
}

// ---------------------------------------------------------------- spline

bool NeugModel3::CubicSplineInterpD1(int knots, int queries, const float* x, const float* y, float startCurvature,
                                     float endCurvature, const float* qx, float* qy) {
  if (knots < 2 || queries < 0) return false;
  const int n = knots > queries ? knots : queries;
  std::unique_ptr<float[]> work1(new (std::nothrow) float[n]), work2(new (std::nothrow) float[n]);
  if (!work1 || !work2) return false;
  return Sp2(knots, queries, x, y, startCurvature, endCurvature, qx, qy, work1.get(), work2.get());
}

bool NeugModel3::Sp2(int knots, int queries, const float* x, const float* y, float startCurvature,
                     float endCurvature, const float* qx, float* qy, float* work1, float* work2) {
  const int N = knots;
  if (N < 2) return false;
  for (int k = 0; k + 1 < N; ++k)
    if (!(x[k + 1] > x[k])) return false;
  for (int q = 0; q < queries; ++q)
    if (!(qx[q] >= x[0] && qx[q] <= x[N - 1])) return false;
  // Slopes s(k) from s(k) = p(k) s(k + 1) + q(k): p in work1, q in work2.
  float* p = work1;
  float* s = work2;
  auto h = [&](int k) { return x[k + 1] - x[k]; };
  auto D = [&](int k) { return (y[k + 1] - y[k]) / h(k); };
  // The start condition: the first slope expressed through the second, from the given curvature at
  // the first knot.
  p[0] = -0.5f;
  s[0] = 1.5f * D(0) - 0.25f * h(0) * startCurvature;
  // Forward elimination. Each inner knot ties its slope to both neighbours so that the curvature
  // is continuous there; the lower neighbour is replaced by its own relation, leaving only the
  // upper one.
  for (int k = 1; k <= N - 2; ++k) {
    const float lambda = h(k - 1) / (h(k - 1) + h(k)), mu = 1.0f - lambda;
    const float r = 3.0f * (mu * D(k - 1) + lambda * D(k));
    const float den = 2.0f + mu * p[k - 1];
    p[k] = -lambda / den;
    s[k] = (r - mu * s[k - 1]) / den;
  }
  const float rEnd = 3.0f * D(N - 2) + h(N - 2) * endCurvature / 2.0f;
  s[N - 1] = (rEnd - s[N - 2]) / (2.0f + p[N - 2]);
  // Runs backwards because s[k + 1] must already be a final slope, while s[k] still holds its
  // constant term. With two knots, a rise of 1 per unit and no curvature, the last slope is (3 -
  // 1.5) / 1.5 = 1 and the first -0.5 + 1.5 = 1, a straight line.
  for (int k = N - 2; k >= 0; --k) s[k] = p[k] * s[k + 1] + s[k];
  for (int q = 0; q < queries; ++q) {
    const float v = qx[q];
    // A position on an inner knot belongs to the segment ending there. The search stops at the
    // last segment, so j + 1 stays a valid knot.
    int j = 0;
    while (j < N - 2 && !(v <= x[j + 1])) ++j;
    const float hj = h(j), t = (v - x[j]) / hj, u = 1.0f - t;
    // Cubic Hermite form: t 0 gives y[j] and t 1 gives y[j + 1], and the slope terms vanish at
    // both ends, so the curve passes through every knot.
    qy[q] = (3.0f - 2.0f * u) * u * u * y[j] + (3.0f - 2.0f * t) * t * t * y[j + 1] + u * u * t * hj * s[j] -
            t * t * u * hj * s[j + 1];
  }
  return true;
}
