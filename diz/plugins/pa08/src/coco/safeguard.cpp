// The delta-table safeguards: the float deltas of a run are forced into a
// plausible shape before they become signed bytes. Along a channel's own
// axis a delta divided by the node's coordinate is a slope; every channel's
// slopes must agree in sign with its typical slope, stay near its median
// and within limits that tighten the more the channels disagree; each grid
// line becomes a smooth quadratic, the grey diagonal and the light inks'
// full-strength curves as well, and faces where a channel's own ink is 0
// keep 0.
#include <cmath>
#include <memory>
#include <new>

#include "pa08/coco/coco.h"

namespace {

// The two layouts of the float vector.
struct DeltaLayout {
  // The spacing falls one short on the last interval: 64 * 4 and 32 * 8 would be 256, and the
  // coordinates stop at 255.
  bool twoDimensional;  // the light inks' 9 x 9 grid
  int nodes;            // per axis
  int cells;            // per channel
  int channels;
  int step;             // node spacing on the 0..255 scale
};
constexpr DeltaLayout kCmyLayout = {false, 5, 125, 3, 64};
constexpr DeltaLayout kKcmLayout = {true, 9, 81, 2, 32};
// 375 is 3 channels of 125 cells. 230 is 2 channels of 81 cells plus 4 curves of 17 levels, so the
// curves begin at value 162.
constexpr int kCmyValues = 375;
constexpr int kKcmValues = 230;
constexpr int kCurveNodes = 17;
constexpr int kFullStrengthFirst = 162;  // within the Kcm values
constexpr int kCurves = 4;
constexpr int kCoordinateSlots = 17;
constexpr int kFitCoefficients = 3;

// The grid axis that is channel ch's own: 0 the slowest (C), 2 the fastest.
// The two-dimensional grid has no first axis.
int OwnAxis(bool twoDimensional, int ch) { return twoDimensional ? ch + 1 : ch; }

// Five nodes give strides of 25, 5 and 1. The 9 x 9 grid uses axes 1 and 2 only, with strides 9
// and 1.
int AxisStride(int nodes, int axis) { return axis == 0 ? nodes * nodes : axis == 1 ? nodes : 1; }

// With 5 nodes cell 38 is 1 * 25 + 2 * 5 + 3, so its indices on axes 0, 1 and 2 are 1, 2 and 3.
int AxisIndex(int nodes, int cell, int axis) { return axis == 0 ? cell / (nodes * nodes) : axis == 1 ? cell / nodes % nodes : cell % nodes; }

// Round half away from zero into a signed byte; what is not a number is 0.
char StoreDelta(float v) {
  if (!std::isfinite(v)) return 0;
  const float r = std::round(v);
  // The limits are tested on the float, because converting one outside the range of int is
  // undefined. 2.5 becomes 3, -2.5 becomes -3 and 300 becomes 127.
  if (r > 127.0f) return 127;
  if (r < -128.0f) return -128;
  return static_cast<char>(static_cast<int>(r));
}

float WithSignOf(float magnitude, float sign) { return std::copysign(std::fabs(magnitude), sign); }

}  // namespace

// Changes values in place as well as filling out. With the safeguard off any positive count is
// merely rounded; with it on the count must be 375, or 605 when the light-ink values follow. A
// failure in the second part comes after the first 375 bytes were written, so out is complete only
// when this returns true.
bool CoCo::SafeguardDeltaTable(int count, float* values, char* out) {
  if (!values || !out || count <= 0) return false;
  // A NaN or infinity would poison every fit it meets and has no byte.
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) values[i] = 0.0f;
  if (!mSafeguardOn) {
    for (int i = 0; i < count; ++i) out[i] = StoreDelta(values[i]);
    return true;
  }
  if (count != kCmyValues && count != kCmyValues + kKcmValues) return false;
  if (!SafeguardCmyOrKcmDeltaData(kCmyValues, values, out)) return false;
  if (count == kCmyValues) return true;
  return SafeguardCmyOrKcmDeltaData(kKcmValues, values + kCmyValues, out + kCmyValues);
}

// The count alone picks the layout, and whatever is not 375 is taken as the light-ink one, so the
// caller must have checked it. The order is clean, guard, fit, guard, clean, and then the grey
// diagonal or the full-strength curves.
bool CoCo::SafeguardCmyOrKcmDeltaData(int count, float* values, char* out) {
  const DeltaLayout& L = count == kCmyValues ? kCmyLayout : kKcmLayout;
  std::unique_ptr<unsigned char[]> coordinates(new (std::nothrow) unsigned char[kCoordinateSlots]);
  // Slots 0 to 2 hold the mean slope per channel and 3 to 5 the median; the third of each stays 0
  // for the 9 x 9 grid.
  std::unique_ptr<float[]> status(new (std::nothrow) float[6]);
  std::unique_ptr<float[]> line(new (std::nothrow) float[L.nodes]);
  std::unique_ptr<float[]> coef(new (std::nothrow) float[kFitCoefficients]);
  if (!coordinates || !status || !line || !coef) return false;
  // Gives 0, 64, 128, 192, 255 for five nodes and 0, 32 up to 224, 255 for nine. The slots behind
  // the grid's nodes get 255 until the curves need all 17.
  for (int i = 0; i < kCoordinateSlots; ++i) coordinates[i] = static_cast<unsigned char>(i < L.nodes && L.step * i < 255 ? L.step * i : 255);
  for (int i = 0; i < 6; ++i) status[i] = 0.0f;
  float* d[3] = {values, values + L.cells, L.twoDimensional ? nullptr : values + 2 * L.cells};
  float f[3] = {1.0f, 1.0f, 1.0f};

  // Each call measures afresh, so the second pass judges the fitted lines by their own slopes. The
  // factors compare channels and must be complete before a cell changes; they stay in f, where the
  // full-strength curves use them later.
  auto guardPass = [&] {
    FindDeltaDataPrimStatus(L.twoDimensional, L.nodes, coordinates.get(), d[0], d[1], d[2], line.get(), status.get());
    DetermineChannelDifferenceFactors(L.twoDimensional, status.get(), &f[0], &f[1], &f[2]);
    for (int cell = 0; cell < L.cells; ++cell)
      for (int ch = 0; ch < L.channels; ++ch) {
        const unsigned char c = coordinates[AxisIndex(L.nodes, cell, OwnAxis(L.twoDimensional, ch))];
        GlobalGuardOne(f[ch] * static_cast<float>(mMaxDelta), f[ch] * mMaxSlope, c, status[ch], status[ch + 3],
                       &d[ch][cell]);
      }
  };

  CleanDeltaDataFaces(L.twoDimensional, L.nodes, d[0], d[1], d[2]);
  guardPass();
  // Every line of every channel along its own axis, the last channel first.
  for (int ch = L.channels - 1; ch >= 0; --ch) {
    const int axis = OwnAxis(L.twoDimensional, ch), stride = AxisStride(L.nodes, axis);
    for (int start = 0; start < L.cells; ++start) {
      // A line starts at each cell whose index on this axis is 0: 25 lines per channel in the
      // three-dimensional grid, 9 in the other.
      if (AxisIndex(L.nodes, start, axis) != 0) continue;
      // False means that an end of the fitted line lies beyond mMaxDelta. The repair then
      // evaluates the coefficients this call left in coef, so no other fit may come between the
      // two.
      if (!FitGridLine(ch * L.cells, start, stride, L.nodes, values, coordinates.get(), line.get(), kFitCoefficients,
                       coef.get()))
        FixUsingTwoEndValues(ch * L.cells, start, stride, L.nodes, values, coordinates.get(), line.get(),
                             kFitCoefficients, coef.get());
    }
  }
  guardPass();
  // A fitted line need not pass through 0 at its first node, and the guard tests no slope at
  // coordinate 0, so the faces have to be cleared once more.
  CleanDeltaDataFaces(L.twoDimensional, L.nodes, d[0], d[1], d[2]);

  if (!L.twoDimensional) {
    // The grey cells (i, i, i) of each channel on their quadratic; the
    // paper cell keeps its value.
    const int grey = L.nodes * L.nodes + L.nodes + 1;
    for (int ch = 0; ch < L.channels; ++ch) {
      // The grey cells are 0, 31, 62, 93 and 124. The paper cell takes part in the fit although
      // the loop that writes back starts at 1.
      for (int i = 0; i < L.nodes; ++i) line[i] = d[ch][grey * i];
      if (!FitCurve(L.nodes, coordinates.get(), line.get(), kFitCoefficients, coef.get())) continue;
      for (int i = 1; i < L.nodes; ++i)
        d[ch][grey * i] = GetFittedValue(kFitCoefficients, coef.get(), static_cast<float>(coordinates[i]));
    }
  } else {
    // The four full-strength curves of 17 levels.
    for (int k = 0; k < kCurveNodes; ++k) coordinates[k] = static_cast<unsigned char>(16 * k < 255 ? 16 * k : 255);
    float* curves = values + kFullStrengthFirst;
    const int all = kCurves * kCurveNodes;
    // Guarding before the fit keeps an outlier from bending the whole quadratic. f[0] serves both
    // inks, since the two-dimensional case gives them equal factors. The cast drops the fraction
    // of the limit: 12.7 becomes 12.
    GlobalGuardCrossTalks(static_cast<char>(static_cast<int>(f[0] * static_cast<float>(mMaxDelta))),
                          f[0] * mMaxCrossTalkSlope, all, coordinates.get(), curves);
    for (int q = 0; q < kCurves; ++q) {
      float* curve = curves + q * kCurveNodes;
      if (!FitCurve(kCurveNodes, coordinates.get(), curve, kFitCoefficients, coef.get())) continue;
      // The quadratic may miss 0 at level 0, so the start is set by hand; the other levels take
      // the fitted values.
      curve[0] = 0.0f;
      for (int t = 1; t < kCurveNodes; ++t)
        curve[t] = GetFittedValue(kFitCoefficients, coef.get(), static_cast<float>(coordinates[t]));
    }
    // How far the two light inks' additions part at full strength.
    float g = std::fabs((curves[kCurveNodes - 1] - curves[2 * kCurveNodes - 1]) / 255.0f);
    // End values of 24 and -27 differ by 51, which makes g 0.2. The negated test also sends a g
    // that is not a number to the cap.
    if (!(g <= 2.0f * mMaxCrossTalkSlope)) g = 2.0f * mMaxCrossTalkSlope;
    float factor = 1.0f;
    // A g of 0 must not divide and leaves the limits as they are. A g of twice mFactorBase gives
    // 0.5 and halves both limits of the last guard.
    if (g > 0.0f && mFactorBase / g < 1.0f) factor = mFactorBase / g;
    GlobalGuardCrossTalks(static_cast<char>(static_cast<int>(factor * static_cast<float>(mMaxDelta))),
                          factor * mMaxCrossTalkSlope, all, coordinates.get(), curves);
  }

  for (int i = 0; i < count; ++i) out[i] = StoreDelta(values[i]);
  return true;
}

// Each channel looks at its own axis only: in cell (0, 2, 3) the first channel is cleared and the
// other two keep their deltas.
void CoCo::CleanDeltaDataFaces(bool twoDimensional, int n, float* d0, float* d1, float* d2) {
  float* const d[3] = {d0, d1, d2};
  const int channels = twoDimensional ? 2 : 3;
  const int cells = twoDimensional ? n * n : n * n * n;
  for (int cell = 0; cell < cells; ++cell)
    for (int ch = 0; ch < channels; ++ch)
      if (AxisIndex(n, cell, OwnAxis(twoDimensional, ch)) == 0) d[ch][cell] = 0.0f;
}

// Samples one line per channel, the one through cell 0 where the other inks are 0, and leaves out
// both end nodes: 3 slopes from five nodes, 7 from nine. line is scratch space for n floats.
void CoCo::FindDeltaDataPrimStatus(bool twoDimensional, int n, const unsigned char* coordinates, const float* d0,
                                   const float* d1, const float* d2, float* line, float* status) {
  const float* const d[3] = {d0, d1, d2};
  const int channels = twoDimensional ? 2 : 3;
  for (int ch = 0; ch < channels; ++ch) {
    const int stride = AxisStride(n, OwnAxis(twoDimensional, ch));
    for (int i = 0; i < n; ++i) line[i] = d[ch][i * stride];
    GetDeltaDataStat(n - 2, coordinates + 1, line + 1, &status[ch], &status[ch + 3]);
  }
}

// m must be above 0, since the sum is divided by it. A node with coordinate 0 adds nothing to the
// sum but still counts in m.
void CoCo::GetDeltaDataStat(int m, const unsigned char* coordinates, const float* values, float* mean,
                            float* median) {
  auto slope = [&](int i) { return coordinates[i] ? values[i] / static_cast<float>(coordinates[i]) : 0.0f; };
  int dup = 0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j)
      if (j != i && slope(j) == slope(i)) {
        ++dup;
        break;
      }
  // dup counts every slope that has an equal one, so a single pair makes it 2. With seven distinct
  // slopes it is 0 and target is 3, the number of larger slopes the middle one has.
  const int target = (m - dup + (dup > 0 ? 1 : 0)) / 2;
  float sum = 0.0f;
  for (int i = 0; i < m; ++i)
    if (coordinates[i]) sum += slope(i);
  *mean = sum / static_cast<float>(m);
  *median = 0.0f;
  for (int i = 0; i < m; ++i) {
    if (!coordinates[i]) continue;
    int greater = 0;
    for (int j = 0; j < m; ++j)
      if (j != i && slope(j) > slope(i)) ++greater;
    if (greater == target) {
      *median = slope(i);
      return;
    }
  }
}

void CoCo::DetermineChannelDifferenceFactors(bool twoDimensional, const float* status, float* f0, float* f1,
                                             float* f2) {
  const float cap = 2.0f * mMaxSlope;
  // Differences of mean slopes, capped; one that is not a number counts as
  // the largest (the tightest limits).
  auto difference = [cap](float x, float y) {
    const float d = std::fabs(x - y);
    return d <= cap ? d : cap;
  };
  // The factor never exceeds 1: differences up to mFactorBase leave the limits alone, and a
  // difference of twice that gives 0.5.
  auto factor = [this](float x) {
    const float g = x > 0.0f ? mFactorBase / x : 1.0f;
    return g < 1.0f ? g : 1.0f;
  };
  const float d01 = difference(status[0], status[1]);
  if (twoDimensional) {
    *f0 = *f1 = factor(d01);
    *f2 = 1.0f;
    return;
  }
  // Each channel takes the larger of its two differences, so one channel that strays from two
  // agreeing ones tightens the limits of all three.
  const float d12 = difference(status[1], status[2]), d20 = difference(status[2], status[0]);
  *f0 = factor(std::fmax(d01, d20));
  *f1 = factor(std::fmax(d12, d01));
  *f2 = factor(std::fmax(d20, d12));
}

// The tests run in a fixed order, direction or band first, then the slope limit, then the absolute
// limit, and each works on what the one before left. The absolute limit therefore has the last
// word. A mean of 0 counts no slope as reversed.
void CoCo::GlobalGuardOne(float absoluteLimit, float slopeLimit, unsigned char coordinate, float mean, float median,
                          float* value) {
  float v = *value;
  // Coordinate 0 has no slope, so only the absolute limit applies there.
  if (coordinate != 0) {
    const float c = static_cast<float>(coordinate);
    const float g = v / c;
    float h;
    if (g * mean < 0.0f) {
      // Against the channel's direction.
      if (std::fabs(g) > mMaxReverseSlope) {
        v = WithSignOf(mMaxReverseSlope * c, g);
        h = mMaxReverseSlope;
      } else {
        h = std::fabs(g);
      }
    } else if (std::fabs(g - median) > mSlopeBand) {
      // The slope moves to the nearer edge of the band, not to the median. With a median of 0.1
      // and a band of 0.05, 25.6 at coordinate 128 is a slope of 0.2 and becomes 0.15, or 19.2.
      const float bound = g < median ? median - mSlopeBand : median + mSlopeBand;
      v = bound * c;
      h = std::fabs(bound);
    } else {
      h = std::fabs(g);
    }
    if (h > slopeLimit) v = WithSignOf(slopeLimit * c, v);
  }
  if (std::fabs(v) > absoluteLimit) v = WithSignOf(absoluteLimit, v);
  *value = v;
}

void CoCo::GlobalGuardCrossTalks(char limit, float slopeLimit, int count, const unsigned char* levels,
                                 float* values) {
  const int half = count / 2;
  for (int i = 0; i < count; ++i) {
    const int k = i % kCurveNodes, level = levels[k];
    int coordinate = level / 2;
    if (i >= half) {
      // The second half of the curves is measured at the midpoint between the level and 256: k = 4
      // gives 64 + 96 = 160, where the first half uses 32. At k = 0 it is already 128, so the
      // slope limit applies there too.
      coordinate = level + (256 - 16 * k) / 2;
      if (coordinate > 255) coordinate = 255;
    }
    GlobalGuardOneCrossTalk(limit, slopeLimit, static_cast<unsigned char>(coordinate), &values[i]);
  }
}

void CoCo::GlobalGuardOneCrossTalk(char limit, float slopeLimit, unsigned char coordinate, float* value) {
  // Plain char is unsigned on some platforms; going through signed char gives the same bound on
  // all of them.
  const float bound = static_cast<float>(static_cast<signed char>(limit));
  float v = *value;
  if (std::fabs(v) > bound)
    v = WithSignOf(bound, v);
  else if (v < static_cast<float>(mMinCrossTalk))
    v = static_cast<float>(mMinCrossTalk);
  if (coordinate != 0 && std::fabs(v / static_cast<float>(coordinate)) > slopeLimit)
    v = WithSignOf(slopeLimit * static_cast<float>(coordinate), v);
  *value = v;
}

// Replaces a line by its quadratic. True means the caller has nothing to repair, which includes a
// line that could not be fitted; false guarantees that coef holds a computed fit.
bool CoCo::FitGridLine(int base, int offset, int stride, int n, float* values, const unsigned char* coordinates,
                       float* work, int k, float* coef) {
  float* at = values + base + offset;
  for (int i = 0; i < n; ++i) work[i] = at[i * stride];
  // Without a fit the line keeps its values: coefficients that were never
  // computed have nothing to say about it.
  if (!FitCurve(n, coordinates, work, k, coef)) return true;
  const float limit = static_cast<float>(mMaxDelta);
  for (int i = 0; i < n; ++i) {
    const float fitted = GetFittedValue(k, coef, static_cast<float>(coordinates[i]));
    at[i * stride] = fitted;
    // Stopping at the first node leaves the other nodes unfitted, while stopping at the last one
    // leaves the whole line overwritten. The repair works from coef and needs neither.
    if ((i == 0 || i == n - 1) && std::fabs(fitted) > limit) return false;
  }
  return true;
}

// Rebuilds a line whose fit overshot at an end. Only a curve that changes sign between two ends of
// like sign is redrawn, as a parabola from the larger end to a pivot and a straight line from
// there to the other end.
bool CoCo::FixUsingTwoEndValues(int base, int offset, int stride, int n, float* values,
                                const unsigned char* coordinates, float* work, int k, float* coef) {
  float* at = values + base + offset;
  const float limit = static_cast<float>(mMaxDelta);
  auto bounded = [limit](float v) { return v > limit ? limit : v < -limit ? -limit : v; };
  for (int i = 0; i < n; ++i) work[i] = GetFittedValue(k, coef, static_cast<float>(coordinates[i]));
  const float first = bounded(work[0]), last = bounded(work[n - 1]);
  const bool bigFirst = std::fabs(first) > std::fabs(last);
  auto opposite = [&](float v) {
    return (first > 0 && v < 0) || (first < 0 && v > 0) || (last > 0 && v < 0) || (last < 0 && v > 0);
  };
  int idx = 0;
  // Finds the sign change nearest the larger end: the first one if that end is node 0, otherwise
  // the last, which is why only one case breaks off.
  for (int i = 0; i < n; ++i) {
    if (!opposite(work[i])) continue;
    idx = i;
    if (bigFirst) break;
  }
  // An idx of 0 means no sign change, or ends of opposite sign with the first larger; n - 1 is the
  // mirrored case. The line then stays as FitGridLine left it.
  if (idx == 0 || idx == n - 1) return true;

  // The pivot is at least as far from the larger end as the middle node. It stays within 1 to n -
  // 2, which keeps the divisors cp, cn - cp and cp - c0 above 0.
  const int pivot = bigFirst ? (idx > n / 2 ? idx : n / 2) : (idx < n / 2 ? idx : n / 2);
  const float E = bigFirst ? first : last;
  const int far = bigFirst ? 0 : n - 1;
  const float cp = static_cast<float>(coordinates[pivot]);
  float D = E / static_cast<float>(n - 1);
  if (std::fabs(D / cp) > mMaxSlope) D = WithSignOf(mMaxSlope * cp, D);
  const float reach = static_cast<float>(coordinates[far]) - cp;
  // The parabola is flat at the pivot, where it equals D, and reaches E at the far end. With E =
  // 100, D = 25 and the pivot at 128, Q is 75 / 16384 and the node at 64 gets 43.75.
  const float Q = (E - D) / (reach * reach + 0.0001f);
  const float c0 = static_cast<float>(coordinates[0]), cn = static_cast<float>(coordinates[n - 1]);
  for (int i = 0; i < n; ++i) {
    const float ci = static_cast<float>(coordinates[i]);
    const float fromPivot = ci - cp;
    float v;
    // Both branches give D at the pivot, so the two pieces join without a step.
    if (bigFirst)
      v = i < pivot ? fromPivot * fromPivot * Q + D : D + fromPivot * (last - D) / (cn - cp);
    else
      v = i <= pivot ? first + (ci - c0) * (D - first) / (cp - c0) : fromPivot * fromPivot * Q + D;
    at[i * stride] = v;
  }
  return true;
}
