/*
 * Checks measured Lab patches against nominal ones, then repairs the outliers or refuses the set.
 * Begin copies the input, loads the thresholds and runs the coarse tests; trend checks then mark
 * components, and the repairs rebuild them as nominal plus the mean difference of unmarked
 * neighbours. A mark is 0 for accepted, 1 for suspect and -1 for repaired, and the steps must keep
 * their order because later ones read earlier marks and repairs. The caller's array is written
 * only by End, so a refused set comes back unchanged.
 */
#include "pa08/coco/cocodc.h"

#include <cvn/bytereader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Patch lists of the 57-patch set.
constexpr int kYellowRamp[7] = {0, 35, 36, 1, 37, 38, 2};
constexpr int kMagentaRamp[7] = {0, 31, 32, 3, 33, 34, 6};
constexpr int kCyanRamp[7] = {0, 27, 28, 9, 29, 30, 18};
// Patches 13 and 26 are the grid's middle and last points, so this ramp shares them with the grid
// check.
constexpr int kNeutralRamp[9] = {0, 39, 40, 41, 13, 42, 43, 44, 26};
// Monitor groups: the neutral patch, then its three monitor patches.
constexpr int kMonitorGroups[4][4] = {{39, 45, 46, 47}, {41, 48, 49, 50}, {42, 51, 52, 53}, {44, 54, 55, 56}};

// Threshold slots.
constexpr int T0 = 0;
// Each of these is the first of three consecutive slots, for L, a and b, so a pointer to it can be
// indexed by component.
constexpr int kCyanSlots = 1, kMagentaSlots = 4, kYellowSlots = 7;
constexpr int kFirstAxisSlots = 13, kSecondAxisSlots = 16, kThirdAxisSlots = 19;
constexpr int kNeutralSlots = 22, kMonitorSlots = 28, kWhiteSlots = 31;

// Reads a threshold block: the tag, then `count` little-endian floats.
// False when a float is not finite.
bool ReadThresholds(const unsigned char* block, int count, uint16_t& tag, float* out) {
  if (!block) return false;
  cvn::ByteReader in(block, 2 + 4 * static_cast<size_t>(count));
  if (!in.u16le(tag)) return false;
  for (int i = 0; i < count; ++i) {
    uint32_t v = 0;
    if (!in.u32le(v)) return false;
    std::memcpy(&out[i], &v, sizeof v);
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

// Counts bad patches of one QuickCheck group: fails on two in a row or
// more than `most`.
class BadRun {
 public:
  // With most = 2, a bad, good, bad sequence passes, while two bad in a row or three bad in all
  // fail. Add must be called in the order of the patches along the group.
  explicit BadRun(int most) : most_(most) {}
  void Add(bool bad) {
    if (bad) {
      ++count_;
      if (previous_) twoInARow_ = true;
    }
    previous_ = bad;
  }
  bool Failed() const { return twoInARow_ || count_ > most_; }

 private:
  int most_, count_ = 0;
  bool previous_ = false, twoInARow_ = false;
};

}  // namespace

float CoCoDC::Component(const tagLAB& lab, int c) const { return c == 0 ? lab.L : c == 1 ? lab.a : lab.b; }

// Exact comparison works because marks are only assigned the literals 0, 1 and -1.
bool CoCoDC::AnyMark(int patch, float value) const {
  return m_afMark[patch][0] == value || m_afMark[patch][1] == value || m_afMark[patch][2] == value;
}

void CoCoDC::MarkAll(int patch, float value) {
  for (int c = 0; c < 3; ++c) m_afMark[patch][c] = value;
}

// ---------------------------------------------------------------- entries

bool CoCoDC::Refuse(const char* step) {
  // The first refusal names the step and later ones leave it alone. Finish runs here as well, so a
  // caller that gets false has nothing left to close.
  if (m_pReport && !m_pReport->refusedAt) m_pReport->refusedAt = step;
  Finish();
  return false;
}

// The report has to be filled before CleanUp, which zeroes the patch count, mean and spread it is
// taken from.
void CoCoDC::Finish() {
  if (m_pReport) {
    Report& r = *m_pReport;
    r.patches = m_n;
    r.mean = m_fMean;
    r.spread = m_fSpread;
    for (int p = 0; p < m_n; ++p) {
      r.startDeltaE[p] = m_afStartDeltaE[p];
      for (int c = 0; c < 3; ++c) r.marks[p][c] = m_afMark[p][c];
      r.repaired[p] = m_Measured[p];
    }
  }
  CleanUp();
}

// Thresholds are loaded ahead of InitialCheck, which compares with them. kcm selects the grid
// side, the patch count, the threshold block and the neighbours used for paper.
bool CoCoDC::Begin(const tagLAB* measured, const tagLAB* nominal, const unsigned char* thresholds, bool kcm) {
  if (m_pReport) *m_pReport = Report();
  if (!measured || !nominal) return Refuse("input");
  if (!Initialize(measured, nominal, kcm ? 7 : 3, kcm ? coco::kKcmPatches : coco::kCmyPatches))
    return Refuse("initialize");
  if (!(kcm ? setKCM_Threshold(thresholds) : setCMY_Threshold(thresholds))) return Refuse("thresholds");
  if (!QuickCheck()) return Refuse("quick check");
  if (!InitialCheck()) return Refuse("mean difference");
  // Paper comes first because the ramps start from it and FixLab_1D gives up when the first entry
  // of its list is suspect.
  if (AnyMark(0, 1.0f) && FixWhitePoint(kcm ? 1 : 0) == kFailed) return Refuse("paper white");
  return true;
}

bool CoCoDC::End(tagLAB* measured) {
  // This also renews the mean, so a completed run reports the mean after repair beside the spread
  // of the input.
  const int fixed = isFixed();
  if (fixed == kFailed) return Refuse("unrepaired");
  if (fixed == kRepaired) copyData(measured);
  Finish();
  return true;
}

bool CoCoDC::CMY_CoCoDC(tagLAB* measured, const tagLAB* nominal, const unsigned char* thresholds) {
  if (!Begin(measured, nominal, thresholds, false)) return false;
  struct Ramp {
    const int* list;
    int length, slots;
    const char* name;
  };
  const Ramp ramps[] = {{kYellowRamp, 7, kYellowSlots, "yellow ramp"},
                        {kMagentaRamp, 7, kMagentaSlots, "magenta ramp"},
                        {kCyanRamp, 7, kCyanSlots, "cyan ramp"},
                        {kNeutralRamp, 9, kNeutralSlots, "neutral ramp"}};
  // Each ramp is repaired right after its check, since its grid patches, such as 1 and 2 for
  // yellow, are compared again in the grid check.
  for (const Ramp& ramp : ramps) {
    const int found = CheckDifference(ramp.list, ramp.length, &m_afT[ramp.slots]);
    if (found == kNoMemory) return Refuse(ramp.name);
    if (found == kMarked && FixLab_1D(ramp.list, ramp.length) == kFailed) return Refuse(ramp.name);
  }
  const int trend = CheckCMY_Trend();
  if (trend == kNoMemory) return Refuse("grid");
  if (trend == kMarked && FixALL_CMY() == kFailed) return Refuse("grid");
  // The monitor groups lean on neutral patches 39, 41, 42 and 44, so they must follow the neutral
  // ramp.
  for (int group = 0; group < 4; ++group) {
    CheckNearNeutral(group);
    if (FixNearNeutral(group) == kFailed) return Refuse("monitor patches");
  }
  return End(measured);
}

bool CoCoDC::KCM_CoCoDC(tagLAB* measured, const tagLAB* nominal, const unsigned char* thresholds) {
  if (!Begin(measured, nominal, thresholds, true)) return false;
  // This set has no patches outside its 7 x 7 grid, so rows and columns cover it.
  const int trend = CheckCM_Trend();
  if (trend == kNoMemory) return Refuse("grid");
  if (trend == kMarked && FixALL_KCM() == kFailed) return Refuse("grid");
  return End(measured);
}

// The patch arrays keep their old contents; a count of 0 puts them out of use until the next
// Initialize.
void CoCoDC::CleanUp() {
  m_n = m_d = m_d2 = m_d3 = m_dm1 = 0;
  m_fMean = m_fSpread = 0.0f;
  m_wTag = 0;
  std::fill(std::begin(m_afT), std::end(m_afT), 0.0f);
}

// ---------------------------------------------------------------- set-up

bool CoCoDC::Initialize(const tagLAB* measured, const tagLAB* nominal, int d, int n) {
  // Two patches are the least that works, as the variance divides by n - 1.
  if (!measured || !nominal || n < 2 || n > kMaxPatches) {
    CleanUp();
    return false;
  }
  m_n = n;
  m_d = d;
  m_d2 = d * d;
  m_d3 = d * d * d;
  m_dm1 = d - 1;
  float sum = 0.0f, squares = 0.0f;
  for (int p = 0; p < n; ++p) {
    m_Measured[p] = measured[p];
    m_Nominal[p] = nominal[p];
    ResetRepair(p);
    MarkAll(p, 0.0f);
    Difference(p);
    // Kept apart from m_afDeltaE, which changes with each repair: the trend and monitor checks
    // judge a patch by how far off it started.
    m_afStartDeltaE[p] = m_afDeltaE[p];
    sum += m_afDeltaE[p];
    squares += m_afDeltaE[p] * m_afDeltaE[p];
  }
  // Delta E values 1, 2 and 3 give mean 2, sum of squares 14 and variance (14 - 12) / 2 = 1.
  m_fMean = sum / static_cast<float>(n);
  // Rounding can leave the variance a hair below 0.
  const float variance = (squares - m_fMean * m_fMean * static_cast<float>(n)) / static_cast<float>(n - 1);
  m_fSpread = variance > 0.0f ? std::sqrt(variance) : 0.0f;
  return true;
}

bool CoCoDC::setCMY_Threshold(const unsigned char* block) {
  // Values land in a local array first, so a short block, a non-finite float or a wrong tag leaves
  // m_afT as it was.
  float values[coco::kCmyThresholdCount];
  if (!ReadThresholds(block, coco::kCmyThresholdCount, m_wTag, values) || m_wTag != coco::kCmyThresholdTagValue)
    return false;
  for (int i = 0; i < coco::kCmyThresholdCount; ++i) m_afT[i] = values[i];
  return true;
}

// Spreads packed values over the slots that the shared checks use: value 4 goes to slot 13, the
// first of kFirstAxisSlots, and value 10 to slot 31, the first of kWhiteSlots.
bool CoCoDC::setKCM_Threshold(const unsigned char* block) {
  float values[coco::kKcmThresholdCount];
  if (!ReadThresholds(block, coco::kKcmThresholdCount, m_wTag, values) || m_wTag != coco::kKcmThresholdTagValue)
    return false;
  m_afT[0] = values[0];
  for (int i = 1; i <= 9; ++i) m_afT[9 + i] = values[i];     // T10..T18
  for (int i = 10; i <= 21; ++i) m_afT[21 + i] = values[i];  // T31..T42
  return true;
}

// Must follow each change to m_Measured[patch], because m_afDiff and m_afDeltaE are derived from
// it and neighbours borrow the difference for their own repair.
void CoCoDC::Difference(int patch) {
  const tagLAB& m = m_Measured[patch];
  const tagLAB& n = m_Nominal[patch];
  m_afDiff[patch][0] = m.L - n.L;
  m_afDiff[patch][1] = m.a - n.a;
  m_afDiff[patch][2] = m.b - n.b;
  m_afDeltaE[patch] = deltaE(patch);
}

float CoCoDC::deltaE(int patch) const {
  const float* d = m_afDiff[patch];
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void CoCoDC::ResetRepair(int patch) {
  for (int c = 0; c < 3; ++c) m_afRepairSum[patch][c] = m_afRepairCount[patch][c] = 0.0f;
  m_anVisits[patch] = 0;
}

// ---------------------------------------------------------------- checks

bool CoCoDC::QuickCheck() {
  // A rough test with fixed limits on lightness and on the signs of a and b, independent of the
  // thresholds. A set of any other size is turned down.
  auto L = [&](int p) { return m_Measured[p].L; };
  auto A = [&](int p) { return m_Measured[p].a; };
  auto B = [&](int p) { return m_Measured[p].b; };
  auto lightness = [&](int p) { return L(p) < 30.0f || L(p) > 100.0f; };
  if (m_n == coco::kCmyPatches) {
    // Each bracket is a bool, so the sum counts how many of paper, mid yellow and full yellow look
    // wrong; one is tolerated.
    int bad = (L(0) < 80.0f) + (L(1) < 75.0f || A(1) > 0.0f || B(1) < 0.0f) + (L(2) < 70.0f || A(2) > 0.0f || B(2) < 0.0f);
    if (bad >= 2) return false;
    BadRun neutral(4);
    // A squared chroma over 100 means more than 10 away from the neutral axis: a = 6, b = 8 just
    // passes.
    for (int p = 39; p <= 56; ++p) neutral.Add(A(p) * A(p) + B(p) * B(p) > 100.0f || L(p) < 30.0f);
    if (neutral.Failed()) return false;
    BadRun yellow(2), magenta(2), cyan(2);
    // Paper leads each ramp and was judged above, so the runs start at the second entry.
    for (int i = 1; i < 7; ++i) {
      const int y = kYellowRamp[i], m = kMagentaRamp[i], c = kCyanRamp[i];
      yellow.Add(lightness(y) || A(y) > 0.0f || B(y) < 0.0f);
      magenta.Add(lightness(m) || A(m) < 0.0f || B(m) > 0.0f);
      cyan.Add(lightness(c) || A(c) > 0.0f || B(c) > 0.0f);
    }
    return !yellow.Failed() && !magenta.Failed() && !cyan.Failed();
  }
  if (m_n == coco::kKcmPatches) {
    BadRun firstRow(2), lastRow(2), firstColumn(2);
    firstRow.Add(L(0) < 80.0f);
    for (int s = 1; s < 7; ++s) firstRow.Add(lightness(s) || A(s) < 0.0f || B(s) > 0.0f);
    for (int p = 42; p <= 48; ++p) lastRow.Add(lightness(p) || B(p) > 0.0f);
    // Patch 0 was counted in the first row, so the column begins at row 1.
    for (int r = 1; r < 7; ++r) {
      const int p = 7 * r;
      firstColumn.Add(lightness(p) || A(p) > 0.0f || B(p) > 0.0f);
    }
    return !firstRow.Failed() && !lastRow.Failed() && !firstColumn.Failed();
  }
  return false;
}

bool CoCoDC::InitialCheck() {
  // The negated form makes a NaN mean fail too.
  if (!(m_fMean <= m_afT[T0])) return false;
  // The cap stops a scattered set from raising its own limit: with T0 = 6, mean 3 and spread 5,
  // the sum is 14 but 12 applies.
  const float outlier = std::min(2.0f * m_afT[T0], m_fMean + m_afT[T0] + m_fSpread);
  for (int p = 0; p < m_n; ++p)
    if (m_afDeltaE[p] > outlier) MarkAll(p, 1.0f);
  // Paper also has a limit for each component, and exceeding one marks all three.
  const float* d = m_afDiff[0];
  if (std::fabs(d[0]) > m_afT[kWhiteSlots] || std::fabs(d[1]) > m_afT[kWhiteSlots + 1] ||
      std::fabs(d[2]) > m_afT[kWhiteSlots + 2])
    MarkAll(0, 1.0f);
  return true;
}

// Rebuilds paper as nominal plus the mean difference of the grid patches one step away along each
// axis: 1, 3 and 9 in the 27-patch grid, 1 and 7 in the 49-patch one.
int CoCoDC::FixWhitePoint(int mode) {
  static const int kCmyNeighbours[] = {1, 3, 9};
  static const int kKcmNeighbours[] = {1, 7};
  const int* neighbours = mode == 0 ? kCmyNeighbours : kKcmNeighbours;
  const int count = mode == 0 ? 3 : 2;
  float sum[3] = {0, 0, 0};
  int usable = 0;
  for (int i = 0; i < count; ++i) {
    const int p = neighbours[i];
    // A donor must be near the average itself and carry no mark, or its own error would pass into
    // paper.
    if (m_afDeltaE[p] < m_fMean + m_fSpread && !AnyMark(p, 1.0f) && !AnyMark(p, -1.0f)) {
      for (int c = 0; c < 3; ++c) sum[c] += m_afDiff[p][c];
      ++usable;
    }
  }
  if (usable == 0) return kFailed;
  float mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = sum[c] / static_cast<float>(usable);
  // If the donors share a shift this large, the rebuilt paper would break the very limits that
  // InitialCheck applies.
  if (std::fabs(mean[0]) > m_afT[kWhiteSlots] || std::fabs(mean[1]) > m_afT[kWhiteSlots + 1] ||
      std::fabs(mean[2]) > m_afT[kWhiteSlots + 2])
    return kFailed;
  m_Measured[0] = {m_Nominal[0].L + mean[0], m_Nominal[0].a + mean[1], m_Nominal[0].b + mean[2]};
  for (int c = 0; c < 3; ++c)
    if (m_afMark[0][c] == 1.0f) m_afMark[0][c] = -1.0f;
  Difference(0);
  return kDone;
}

// Compares each step between list neighbours with the nominal step and marks the patch held
// responsible. thresholds points at three limits, for L, a and b.
int CoCoDC::CheckDifference(const int* list, int length, const float* thresholds) {
  const float limit = std::min(m_fMean + 3.0f * m_fSpread, m_afT[T0]);
  int result = kNothing;
  for (int i = 1; i < length; ++i) {
    const int p = list[i - 1], c = list[i];
    // A patch that started closer to nominal than the average is not questioned, even if its step
    // looks odd.
    if (!(m_afStartDeltaE[c] >= m_fMean)) continue;
    float measuredStep[3], nominalStep[3];
    bool sound = true;
    for (int x = 0; x < 3; ++x) {
      measuredStep[x] = Component(m_Measured[c], x) - Component(m_Measured[p], x);
      nominalStep[x] = Component(m_Nominal[c], x) - Component(m_Nominal[p], x);
      // Direction is tested first: if all three components move the nominal way, the size of the
      // step is not looked at. A flat step gives a product of 0 and goes on to the size test.
      if (!(measuredStep[x] * nominalStep[x] > 0.0f)) sound = false;
    }
    if (sound) continue;
    for (int x = 0; x < 3; ++x) {
      if (!(std::fabs(measuredStep[x] - nominalStep[x]) > thresholds[x])) continue;
      if (m_afMark[p][x] != 1.0f) {
        // The patch that started further from nominal takes the blame, with a tie going to c:
        // starts of 7 and 4 mark p.
        const int larger = m_afStartDeltaE[p] > m_afStartDeltaE[c] ? p : c;
        m_afMark[larger][x] = 1.0f;
      } else if (m_afStartDeltaE[c] > limit) {
        // p is already suspect and may account for the bad step, so c is marked only if its own
        // start exceeds limit.
        m_afMark[c][x] = 1.0f;
      }
      // Tells that a step was off, not that a new mark was set; the repairs look at the marks
      // themselves.
      result = kMarked;
    }
    // A suspect component condemns the whole of c, while a p blamed in this round keeps its single
    // marks.
    if (AnyMark(c, 1.0f)) MarkAll(c, 1.0f);
  }
  return result;
}

// Cutting the list into runs of m_d keeps the end of one grid line from being compared with the
// start of the next; 27 entries with side 3 make nine runs.
int CoCoDC::CheckTrend(const int* list, int length, const float* thresholds) {
  int result = kNothing;
  for (int start = 0; start + m_d <= length; start += m_d) {
    const int found = CheckDifference(list + start, m_d, thresholds);
    if (found == kNoMemory) return kNoMemory;
    if (found == kMarked) result = kMarked;
  }
  return result;
}

int CoCoDC::CheckCMY_Trend() {
  int alongYellow[27], alongMagenta[27], alongCyan[27];
  int n = 0;
  // The innermost index moves along the axis under test, so each three entries form one grid line:
  // for i = 0, j = 1, alongCyan receives 1, 10, 19.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k, ++n) {
        alongYellow[n] = 9 * i + 3 * j + k;
        alongMagenta[n] = 9 * i + 3 * k + j;
        alongCyan[n] = 9 * k + 3 * i + j;
      }
  int result = kNothing;
  struct Axis {
    const int* list;
    int slots;
  };
  // The order matters, since marks left by one axis change which patch the next one blames.
  for (const Axis& axis : {Axis{alongYellow, kThirdAxisSlots}, Axis{alongMagenta, kSecondAxisSlots},
                           Axis{alongCyan, kFirstAxisSlots}}) {
    const int found = CheckTrend(axis.list, 27, &m_afT[axis.slots]);
    if (found == kNoMemory) return kNoMemory;
    if (found == kMarked) result = kMarked;
  }
  return result;
}

int CoCoDC::CheckCM_Trend() {
  int rows[49], columns[49];
  for (int r = 0; r < 7; ++r)
    for (int s = 0; s < 7; ++s) {
      rows[7 * r + s] = 7 * r + s;
      // The transpose of rows: r = 1 lists 1, 8, 15 up to 43, one column from top to bottom.
      columns[7 * r + s] = 7 * s + r;
    }
  const int alongRows = CheckTrend(rows, 49, &m_afT[kSecondAxisSlots]);
  if (alongRows == kNoMemory) return kNoMemory;
  const int alongColumns = CheckTrend(columns, 49, &m_afT[kFirstAxisSlots]);
  if (alongColumns == kNoMemory) return kNoMemory;
  return alongRows == kMarked || alongColumns == kMarked ? kMarked : kNothing;
}

// Holds monitor patches against the measured neutral patch of their group, not against their own
// nominal values. The outcome lies in the marks, so the return value carries no verdict.
int CoCoDC::CheckNearNeutral(int group) {
  const int* g = kMonitorGroups[group];
  const tagLAB& neutral = m_Measured[g[0]];
  for (int i = 1; i < 4; ++i) {
    const int p = g[i];
    if (!(m_afStartDeltaE[p] >= m_fMean)) continue;
    for (int x = 0; x < 3; ++x)
      if (std::fabs(Component(m_Measured[p], x) - Component(neutral, x)) > m_afT[kMonitorSlots + x])
        m_afMark[p][x] = 1.0f;
    if (AnyMark(p, 1.0f)) MarkAll(p, 1.0f);
  }
  return kDone;
}

// ---------------------------------------------------------------- repairs

void CoCoDC::estimate_from_neighbor(int patch, int a, int b) {
  // A negative index stands for a neighbour beyond the edge. Visits count the neighbours that
  // exist, repair counts only those that contributed, and the grid repairs weigh one against the
  // other.
  for (int neighbour : {a, b}) {
    if (neighbour < 0) continue;
    ++m_anVisits[patch];
    for (int x = 0; x < 3; ++x) {
      // A repaired component, marked -1, does not contribute either, so no estimate rests on
      // another estimate.
      if (m_afMark[neighbour][x] != 0.0f) continue;
      m_afRepairSum[patch][x] += m_afDiff[neighbour][x];
      m_afRepairCount[patch][x] += 1.0f;
    }
  }
}

// Repairs the suspect components that have enough contributions and returns false if one is left
// over. Nominal 50 with neighbour differences 2 and 4 becomes 53.
bool CoCoDC::RepairFromSums(int patch, int needed) {
  bool all = true;
  // At least one contribution is demanded even when needed is 0, which also rules out a division
  // by zero.
  const float least = static_cast<float>(needed > 1 ? needed : 1);
  float* values[3] = {&m_Measured[patch].L, &m_Measured[patch].a, &m_Measured[patch].b};
  for (int x = 0; x < 3; ++x) {
    if (m_afMark[patch][x] != 1.0f) continue;
    if (m_afRepairCount[patch][x] >= least) {
      *values[x] = Component(m_Nominal[patch], x) + m_afRepairSum[patch][x] / m_afRepairCount[patch][x];
      m_afMark[patch][x] = -1.0f;
    } else {
      all = false;
    }
  }
  ResetRepair(patch);
  Difference(patch);
  return all;
}

int CoCoDC::FixLab_1D(const int* list, int length) {
  // CheckDifference can blame the first entry as well, and no repair is tried for it here.
  if (AnyMark(list[0], 1.0f)) return kFailed;
  bool any = false, unrepaired = false;
  for (int i = 1; i < length; ++i) {
    const int c = list[i];
    if (!AnyMark(c, 1.0f)) continue;
    any = true;
    // Of two adjacent suspects, the first relies on the patch before it and the second on the
    // patch after it, as neither can contribute to the other.
    estimate_from_neighbor(c, list[i - 1], i + 1 < length ? list[i + 1] : -1);
    if (!RepairFromSums(c, 1)) unrepaired = true;
  }
  if (!any) return kNothing;
  return unrepaired ? kFailed : kRepaired;
}

// Uses up to six neighbours and asks for half of those present, rounded down: a corner has 3 and
// needs 1, the centre has 6 and needs 3.
int CoCoDC::FixLab_CMY(int i, int j, int k) {
  const int patch = 9 * i + 3 * j + k;
  const int at[3] = {i, j, k};
  const int stride[3] = {9, 3, 1};
  for (int axis = 0; axis < 3; ++axis)
    estimate_from_neighbor(patch, at[axis] > 0 ? patch - stride[axis] : -1,
                           at[axis] < m_dm1 ? patch + stride[axis] : -1);
  // The visit count is passed by value, so it is read before RepairFromSums resets it.
  return RepairFromSums(patch, m_anVisits[patch] / 2) ? kRepaired : kFailed;
}

int CoCoDC::FixALL_CMY() {
  bool any = false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        if (!AnyMark(9 * i + 3 * j + k, 1.0f)) continue;
        // One failure is enough to stop, because CMY_CoCoDC then refuses the whole set.
        if (FixLab_CMY(i, j, k) == kFailed) return kFailed;
        any = true;
      }
  return any ? kRepaired : kNothing;
}

// A corner has 2 neighbours and needs 1, an edge patch has 3 and needs 1, an inner patch has 4 and
// needs 2.
int CoCoDC::FixLab_KCM(int row, int column) {
  const int patch = 7 * row + column;
  estimate_from_neighbor(patch, row > 0 ? patch - 7 : -1, row < m_dm1 ? patch + 7 : -1);
  estimate_from_neighbor(patch, column > 0 ? patch - 1 : -1, column < m_dm1 ? patch + 1 : -1);
  return RepairFromSums(patch, m_anVisits[patch] / 2) ? kRepaired : kFailed;
}

// Carries on after a failure, unlike FixALL_CMY. The set is refused all the same, but the report
// then shows the other repairs too.
int CoCoDC::FixALL_KCM() {
  bool any = false, failed = false;
  for (int r = 0; r < 7; ++r)
    for (int s = 0; s < 7; ++s) {
      if (!AnyMark(7 * r + s, 1.0f)) continue;
      any = true;
      if (FixLab_KCM(r, s) == kFailed) failed = true;
    }
  if (failed) return kFailed;
  return any ? kRepaired : kNothing;
}

// Borrows the mean difference of the unmarked members of the group, the neutral patch included.
// Without a donor the value becomes nominal and the result is kFailed.
int CoCoDC::FixNearNeutral(int group) {
  const int* g = kMonitorGroups[group];
  bool any = false, missing = false;
  for (int i = 1; i < 4; ++i) {
    const int p = g[i];
    // Looking at L is enough, because InitialCheck and CheckNearNeutral mark all three components
    // of a monitor patch together.
    if (m_afMark[p][0] != 1.0f) continue;
    any = true;
    float* values[3] = {&m_Measured[p].L, &m_Measured[p].a, &m_Measured[p].b};
    bool fix[3];
    for (int x = 0; x < 3; ++x) fix[x] = x == 0 || m_afMark[p][x] == 1.0f;
    for (int x = 0; x < 3; ++x) {
      if (!fix[x]) continue;
      float sum = 0.0f;
      int donors = 0;
      // The patch under repair is in the group too, but its own mark keeps it out of the sum.
      for (int d = 0; d < 4; ++d)
        if (m_afMark[g[d]][x] == 0.0f) {
          sum += m_afDiff[g[d]][x];
          ++donors;
        }
      if (donors == 0) missing = true;
      *values[x] = Component(m_Nominal[p], x) + (donors ? sum / static_cast<float>(donors) : 0.0f);
    }
    // The -1 also keeps this patch from acting as a donor for the rest of its group.
    for (int x = 0; x < 3; ++x)
      if (fix[x]) m_afMark[p][x] = -1.0f;
    Difference(p);
  }
  if (!any) return kNothing;
  return missing ? kFailed : kRepaired;
}

// Gives the final verdict: a mark still at 1 fails the set, and otherwise a mark of -1 shows that
// there is something to copy back.
int CoCoDC::isFixed() {
  float sum = 0.0f;
  bool suspect = false, touched = false;
  for (int p = 0; p < m_n; ++p) {
    sum += m_afDeltaE[p];
    for (int x = 0; x < 3; ++x) {
      if (m_afMark[p][x] == 1.0f) suspect = true;
      if (m_afMark[p][x] != 0.0f) touched = true;
    }
  }
  m_fMean = sum / static_cast<float>(m_n);
  if (suspect) return kFailed;
  return touched ? kRepaired : kNothing;
}

// Has to run before Finish, whose CleanUp sets m_n to 0 and would leave nothing to copy.
void CoCoDC::copyData(tagLAB* measured) const {
  for (int p = 0; p < m_n; ++p) measured[p] = m_Measured[p];
}
