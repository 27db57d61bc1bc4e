// The numeric toolbox of the correction: Lab arithmetic, grid indexing,
// interpolation, hue and chroma, smoothing, inversion and fitting. Every
// value is a 32-bit float unless a step says otherwise; the few places that
// work in double say so.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "pa08/coco/coco.h"

namespace {

// Position of x on a table of n values spread over 0..range: the lower
// node, the upper node (the same at the last) and the fraction between.
struct TablePosition {
  int i, j;
  float f;
};

// With n = 7 and range 255, x = 100 gives 2.353: nodes 2 and 3, fraction 0.353. x is not clamped
// and must lie in 0..range; at x = range both nodes are the last one, so nothing past the table is
// read.
TablePosition PositionOn(int n, int range, int x) {
  const float pos = static_cast<float>(x) * static_cast<float>(n - 1) / static_cast<float>(range);
  const int i = static_cast<int>(pos);
  return {i, i < n - 1 ? i + 1 : i, pos - static_cast<float>(i)};
}

// Cell and fraction along one axis of a grid whose last cell reaches `max`.
void StretchedCell(int v, int step, int max, int n, int* cell, int* upper, float* f) {
  // Nodes lie step apart except the last, which sits at max. With step 64, max 255 and n = 5, v =
  // 224 gives 3.5, past last = 3, so the fraction becomes 32 / 63 and reaches 1 exactly at 255.
  const float pos = static_cast<float>(v) / static_cast<float>(step);
  const int last = n - 2;
  if (pos > static_cast<float>(last)) {
    *cell = last;
    *f = static_cast<float>(v - step * last) / static_cast<float>(max - step * last);
  } else {
    *cell = static_cast<int>(pos);
    *f = pos - static_cast<float>(*cell);
  }
  *upper = *cell < n - 1 ? *cell + 1 : *cell;
}

// Rounded like the quarter turns 1.5708 and 4.7124 in Get2DPointAngle, so the angles agree where
// the quadrants meet.
constexpr float kPi = 3.1416f;

}  // namespace

// ---------------------------------------------------------------- Lab and indexing

tagLAB CoCo::LabMul(tagLAB p, float f) { return {f * p.L, f * p.a, f * p.b}; }

tagLAB CoCo::LabSub(tagLAB p, tagLAB q) { return {p.L - q.L, p.a - q.a, p.b - q.b}; }

int CoCo::SetIntDataToRange(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v >= hi) return hi;
  return v;
}

// Undoes index = (i0 * dim + i1) * dim + i2; for dim 5, index 86 gives 3, 2, 1.
void CoCo::GetCubeAxesDexsFrom1DIndex(int index, int dim, int* i0, int* i1, int* i2) {
  const int square = dim * dim;
  *i0 = index / square;
  *i1 = (index - *i0 * square) / dim;
  *i2 = index - *i0 * square - *i1 * dim;
}

// ---------------------------------------------------------------- interpolation

float CoCo::LinearInterp(float x0, float y0, float x1, float y1, float x) {
  // Coinciding nodes have no slope. LinearInterp1DLab counts on this at the last node, where both
  // ends are the same entry.
  if (x0 == x1) return (y0 + y1) * 0.5f;
  return y0 + (y1 - y0) / (x1 - x0) * (x - x0);
}

// Straight in x^p rather than in x: with p = 2 between 0 and 2, x = 1 gets a quarter of the rise,
// not half.
float CoCo::LinearInterp(float x0, float y0, float x1, float y1, float x, float p) {
  const float X0 = static_cast<float>(std::pow(static_cast<double>(x0), static_cast<double>(p)));
  const float X1 = static_cast<float>(std::pow(static_cast<double>(x1), static_cast<double>(p)));
  // Tested after the power, since different abscissae can meet there; p = 0 turns each of them
  // into 1.
  if (X0 == X1) return (y0 + y1) * 0.5f;
  const float s = (y1 - y0) / (X1 - X0);
  const float X = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(p)));
  return X * s + (y0 - X0 * s);
}

float CoCo::LinearInterp1DFloat(int n, int range, const float* values, int x) {
  const TablePosition t = PositionOn(n, range, x);
  return (1.0f - t.f) * values[t.i] + t.f * values[t.j];
}

signed char CoCo::LinearInterpCharData(int n, int range, const char* data, int x) {
  const TablePosition t = PositionOn(n, range, x);
  // char may be unsigned, so entries are made signed before they become floats; otherwise -1 would
  // count as 255.
  const float lo = static_cast<signed char>(data[t.i]), hi = static_cast<signed char>(data[t.j]);
  // Between two signed bytes, so the truncated value is one as well.
  return static_cast<signed char>((1.0f - t.f) * lo + t.f * hi);
}

tagLAB CoCo::LinearInterp1DLab(int n, int range, const tagLAB* lab, int x) {
  const float pos = static_cast<float>(x) * static_cast<float>(n - 1) / static_cast<float>(range);
  const int i = static_cast<int>(pos);
  const int j = i < n - 1 ? i + 1 : i;
  const float fi = static_cast<float>(i), fj = static_cast<float>(j);
  return {LinearInterp(fi, lab[i].L, fj, lab[j].L, pos), LinearInterp(fi, lab[i].a, fj, lab[j].a, pos),
          LinearInterp(fi, lab[i].b, fj, lab[j].b, pos)};
}

// Adds one node, weighted by the product of its axis weights, to sums kept in members. The callers
// must set the grid and node count and clear the sums first, and two threads must not interpolate
// through one object.
void CoCo::ContribFromOnePoint(int i, int j, int k, float w1, float w2, float w3) {
  const tagLAB& p = mInterpGrid[(i * mInterpNodes + j) * mInterpNodes + k];
  const float w = w1 * w2 * w3;
  mInterpSum[0] += w * p.L;
  mInterpSum[1] += w * p.a;
  mInterpSum[2] += w * p.b;
}

// Bilinear interpolation done as slab 0 of a cube: first index 0, first weight 1. a runs along the
// slower axis of the grid, b along the faster one.
void CoCo::LinearInterp2DLab(int a, int b, int range, int n, const tagLAB* grid, float* L, float* A, float* B) {
  mInterpNodes = n;
  mInterpGrid = grid;
  mInterpSum[0] = mInterpSum[1] = mInterpSum[2] = 0.0f;
  const TablePosition pa = PositionOn(n, range, a), pb = PositionOn(n, range, b);
  ContribFromOnePoint(0, pa.i, pb.i, 1.0f, 1.0f - pa.f, 1.0f - pb.f);
  ContribFromOnePoint(0, pa.i, pb.j, 1.0f, 1.0f - pa.f, pb.f);
  ContribFromOnePoint(0, pa.j, pb.i, 1.0f, pa.f, 1.0f - pb.f);
  ContribFromOnePoint(0, pa.j, pb.j, 1.0f, pa.f, pb.f);
  *L = mInterpSum[0];
  *A = mInterpSum[1];
  *B = mInterpSum[2];
}

void CoCo::LinearInterp3DLab(int a, int b, int c, int range, int n, const tagLAB* grid, float* L, float* A,
                             float* B) {
  mInterpNodes = n;
  mInterpGrid = grid;
  mInterpSum[0] = mInterpSum[1] = mInterpSum[2] = 0.0f;
  const TablePosition p[3] = {PositionOn(n, range, a), PositionOn(n, range, b), PositionOn(n, range, c)};
  for (int corner = 0; corner < 8; ++corner) {
    // Corner 5, binary 101, takes the upper node on the first and third axes and the lower one on
    // the second, with weight f0 * (1 - f1) * f2.
    const bool up0 = corner & 4, up1 = corner & 2, up2 = corner & 1;
    ContribFromOnePoint(up0 ? p[0].j : p[0].i, up1 ? p[1].j : p[1].i, up2 ? p[2].j : p[2].i,
                        up0 ? p[0].f : 1.0f - p[0].f, up1 ? p[1].f : 1.0f - p[1].f, up2 ? p[2].f : 1.0f - p[2].f);
  }
  *L = mInterpSum[0];
  *A = mInterpSum[1];
  *B = mInterpSum[2];
}

// Walks from the cell's lower corner to its upper one, a single axis at a time, so four nodes
// count instead of eight. Unlike the two interpolators above it keeps its sums in locals.
void CoCo::TetrahedralInterp3DLab(int a, int b, int c, int step, int max, int n, const tagLAB* grid, float* o1,
                                  float* o2, float* o3) {
  int lo[3], hi[3];
  float f[3];
  StretchedCell(a, step, max, n, &lo[0], &hi[0], &f[0]);
  StretchedCell(b, step, max, n, &lo[1], &hi[1], &f[1]);
  StretchedCell(c, step, max, n, &lo[2], &hi[2], &f[2]);
  // The axes in the order their steps are taken: largest fraction first.
  int order[3];
  const float fx = f[0], fy = f[1], fz = f[2];
  // With equal fractions several orders fit. The tied steps carry the same weight, so the node
  // between them cancels out and the choice of branch does not matter beyond rounding.
  if (fx >= fy && fy >= fz) {
    order[0] = 0, order[1] = 1, order[2] = 2;
  } else if (fx >= fz && fz >= fy) {
    order[0] = 0, order[1] = 2, order[2] = 1;
  } else if (fz >= fx && fx >= fy) {
    order[0] = 2, order[1] = 0, order[2] = 1;
  } else if (fy >= fx && fx >= fz) {
    order[0] = 1, order[1] = 0, order[2] = 2;
  } else if (fy >= fz && fz >= fx) {
    order[0] = 1, order[1] = 2, order[2] = 0;
  } else {
    order[0] = 2, order[1] = 1, order[2] = 0;
  }
  int node[3] = {lo[0], lo[1], lo[2]};
  auto at = [&](const int* v) -> const tagLAB& { return grid[(v[0] * n + v[1]) * n + v[2]]; };
  const tagLAB& start = at(node);
  float sum[3] = {start.L, start.a, start.b};
  // With sorted fractions 0.5, 0.25 and 0, the four nodes on the path end up with weights 0.5,
  // 0.25, 0.25 and 0.
  for (int s = 0; s < 3; ++s) {
    // from refers to the grid entry, not to node, so it still names the old corner once node has
    // moved.
    const tagLAB& from = at(node);
    node[order[s]] = hi[order[s]];
    const tagLAB& to = at(node);
    const float w = f[order[s]];
    sum[0] += w * (to.L - from.L);
    sum[1] += w * (to.a - from.a);
    sum[2] += w * (to.b - from.b);
  }
  *o1 = sum[0];
  *o2 = sum[1];
  *o3 = sum[2];
}

// ---------------------------------------------------------------- hue and chroma

float CoCo::Get2DPointAngle(float a, float b) {
  // Kept apart because b / a would divide by zero; the origin has no direction and gets 0.
  if (a == 0.0f) {
    if (b == 0.0f) return 0.0f;
    return b > 0.0f ? 1.5708f : 4.7124f;
  }
  // The absolute ratio gives a first-quadrant angle in radians, which the signs then move into
  // place: a = -1, b = 1 gives 0.785 and then 3.1416 - 0.785 = 2.356.
  const float t = std::atan(std::fabs(b / a));
  if (a > 0.0f) return b >= 0.0f ? t : 2.0f * kPi - t;
  return b >= 0.0f ? kPi - t : kPi + t;
}

// Hue comes out in degrees. As kPi is rounded up, an angle just short of a full turn can exceed
// 360 slightly, and normalizing brings it back near 0.
void CoCo::AbToChromaDegree(float a, float b, float* chroma, float* hue) {
  *chroma = std::sqrt(a * a + b * b);
  *hue = NormalizeDegree(Get2DPointAngle(a, b) * 57.29578f);
}

void CoCo::AbFromChromaHue(float chroma, float hue, float* a, float* b) {
  const float h = NormalizeDegree(hue);
  // A negative chroma counts as 0 rather than turning the hue round.
  const float c = chroma > 0.0f ? chroma : 0.0f;
  // The tangent has no finite value at 90 and 270, so both are answered directly.
  if (h == 90.0f) {
    *a = 0.0f, *b = c;
    return;
  }
  if (h == 270.0f) {
    *a = 0.0f, *b = -c;
    return;
  }
  // x and y are first found without sign, and the quadrant then supplies it. Chroma 10 at hue 135
  // has t = 1, so both are 7.07 and a becomes -7.07.
  const float t = std::fabs(std::tan(h * 0.017453292f));
  float x = static_cast<float>(c / std::sqrt(1.0 + static_cast<double>(t * t)));
  float y = x * t;
  if (h > 90.0f && h < 270.0f) x = -x;
  if (h > 180.0f && h < 360.0f) y = -y;
  *a = x, *b = y;
}

void CoCo::AbFromChromaDegree(float chroma, float hue, float* a, float* b) { AbFromChromaHue(chroma, hue, a, b); }

float CoCo::NormalizeDegree(float x) {
  // Turns of 360 cannot bring a value this far out into range (they vanish
  // in its rounding): the loops would never end.
  if (!std::isfinite(x)) return x;
  // fmod keeps the sign, so a large negative value still needs the second loop to lift it.
  if (std::fabs(x) > 1e6f) x = std::fmod(x, 360.0f);
  while (x >= 360.0f) x -= 360.0f;
  while (x < 0.0f) x += 360.0f;
  return x;
}

// The short way round between two hues: 350 - 10 = 340 becomes -20. At most one turn is removed,
// so d must lie within -540..540 for the result to fall in -180..180.
float CoCo::NormalizeDegreeDiff(float d) {
  if (std::fabs(d) > 180.0f) return d > 0.0f ? d - 360.0f : d + 360.0f;
  return d;
}

// ---------------------------------------------------------------- smoothing

void CoCo::SmoothFloatData(float* buf, int n, int width) {
  // A centred moving average. An even width acts as the next odd one: 4 and 5 both give half = 2.
  // Where smoothing cannot be done, the data silently stays as it was.
  if (!buf || width < 2) return;
  int half = width / 2;
  // The full window must fit: n = 4 with width 5 drops half from 2 to 1, and fewer than three
  // entries are left alone.
  while (2 * half > n - 1) {
    if (half <= 1) return;
    --half;
  }
  // Averages go to a copy so that smoothed entries do not feed the windows after them.
  std::unique_ptr<float[]> copy(new (std::nothrow) float[n]);
  if (!copy) return;
  for (int j = 0; j < n; ++j) {
    // Near an end the window shrinks on both sides alike. It stays centred, so a straight ramp is
    // not bent, and the end entries keep their values.
    int r = half;
    if (j < r) r = j;
    if (n - 1 - j < r) r = n - 1 - j;
    if (r == 0) {
      copy[j] = buf[j];
      continue;
    }
    float sum = 0.0f;
    for (int t = j - r; t <= j + r; ++t) sum += buf[t];
    copy[j] = sum / static_cast<float>(2 * r + 1);
  }
  std::memcpy(buf, copy.get(), sizeof(float) * static_cast<size_t>(n));
}

void CoCo::SmoothLabData(int n, int width, tagLAB* lab) {
  if (!lab || n <= 0) return;
  std::unique_ptr<float[]> component(new (std::nothrow) float[n]);
  if (!component) return;
  // SmoothFloatData needs adjacent floats, so each Lab member is gathered, smoothed and scattered
  // back in turn.
  float tagLAB::*const members[3] = {&tagLAB::L, &tagLAB::a, &tagLAB::b};
  for (float tagLAB::*m : members) {
    for (int i = 0; i < n; ++i) component[i] = lab[i].*m;
    SmoothFloatData(component.get(), n, width);
    for (int i = 0; i < n; ++i) lab[i].*m = component[i];
  }
}

// ---------------------------------------------------------------- inversion and fitting

bool CoCo::InvertMatrix(int n, float* m) {
  std::unique_ptr<float[]> u(new (std::nothrow) float[n]);
  if (!u) return false;
  // A sequence of rank-one updates of the identity: m starts as A - I.
  for (int i = 0; i < n; ++i) m[i * n + i] -= 1.0f;
  for (int i = 0; i < n; ++i) {
    float* row = m + i * n;
    for (int l = 0; l < n; ++l) {
      u[l] = row[l];
      row[l] = l == i ? 1.0f : 0.0f;
    }
    // The divisor of the update. Rows are not exchanged, so a matrix such as 0 1 / 1 0 stops here
    // too, and m has already been altered by then.
    const float p = u[i] + 1.0f;
    if (std::fabs(p) < 1e-10f) return false;
    for (int k = 0; k < n; ++k) {
      float* target = m + k * n;
      const float w = target[i] / p;
      for (int l = 0; l < n; ++l) target[l] -= w * u[l];
    }
  }
  return true;
}

namespace {

// Gaussian elimination with the first non-zero pivot, then back
// substitution, on the k x (k + 1) augmented matrix m.
template <typename T>
bool SolveAugmented(int k, T* m, float* coef) {
  const int columns = k + 1;
  auto at = [m, columns](int r, int c) -> T& { return m[r * columns + c]; };
  for (int i = 0; i < k; ++i) {
    int pivot = i;
    while (pivot < k && at(pivot, i) == T(0)) ++pivot;
    // A column without a pivot means that the system has no single solution.
    if (pivot == k) return false;
    if (pivot != i)
      for (int c = i; c <= k; ++c) std::swap(at(i, c), at(pivot, c));
    const T p = at(i, i);
    // Column i itself is left as it is: back substitution reads only right of the diagonal and
    // takes the pivot as 1.
    for (int c = i + 1; c <= k; ++c) at(i, c) /= p;
    for (int r = i + 1; r < k; ++r) {
      const T factor = at(r, i);
      for (int c = i + 1; c <= k; ++c) at(r, c) -= factor * at(i, c);
    }
  }
  // Must keep pace with kMaxCoefficients, against which both callers check k.
  T solved[8];
  solved[k - 1] = at(k - 1, k);
  for (int r = k - 2; r >= 0; --r) {
    T known = 0;
    for (int c = r + 1; c < k; ++c) known += at(r, c) * solved[c];
    solved[r] = at(r, k) - known;
  }
  for (int r = 0; r < k; ++r) coef[r] = static_cast<float>(solved[r]);
  return true;
}

constexpr int kMaxCoefficients = 8;

}  // namespace

// Least-squares polynomial with k coefficients, lowest power first. A single solution needs at
// least k distinct values of x.
bool CoCo::FitCurve(int n, const unsigned char* x, const float* y, int k, float* coef) {
  if (k < 1 || k > kMaxCoefficients) return false;
  const int columns = k + 1;
  std::unique_ptr<double[]> m(new (std::nothrow) double[static_cast<size_t>(k) * columns]);
  if (!m) return false;
  // The normal equations in double: sums of x^4 over 8-bit abscissae reach
  // 1e10, where a float keeps no unit, and an exact line would come back
  // bent by its own rounding.
  for (int r = 0; r < k; ++r) {
    for (int c = 0; c < k; ++c) {
      double sum = 0.0;
      // For x = 0, 1, 2 and k = 2 the rows of sums are 3 3 and 3 5.
      for (int i = 0; i < n; ++i) sum += std::pow(static_cast<double>(x[i]), r + c);
      m[r * columns + c] = sum;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += static_cast<double>(y[i]) * std::pow(static_cast<double>(x[i]), r);
    m[r * columns + k] = sum;
  }
  // The sum of x^0 over n points, set directly so that it does not rest on pow(0, 0).
  m[0] = static_cast<double>(n);
  return SolveAugmented(k, m.get(), coef);
}

// m holds k rows of k + 1 values, right-hand side last, and the elimination overwrites it.
bool CoCo::ComputeCurveCoefficients(int k, float* m, float* coef) {
  if (k < 1 || k > kMaxCoefficients) return false;
  return SolveAugmented(k, m, coef);
}

// Coefficients 1, 2, 3 at x = 2 give 1 + 4 + 12 = 17. k must be at least 1, as coef[0] is read
// regardless.
float CoCo::GetFittedValue(int k, const float* coef, float x) {
  float v = coef[0], power = 1.0f;
  for (int t = 1; t < k; ++t) {
    power *= x;
    v += coef[t] * power;
  }
  return v;
}
