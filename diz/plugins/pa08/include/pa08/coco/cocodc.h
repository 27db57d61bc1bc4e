// CoCoDC: checks measured patches against the nominal patches of the data
// file before they are trusted. It refuses measurements that are implausible
// as a whole, marks patches whose colour or whose step from the neighbouring
// patch disagrees with the nominal set, repairs marked patches from sound
// neighbours and refuses the measurement when one cannot be repaired.
//
// One object per check: the entry initialises it, and it cleans up on every
// exit. The caller's measured set is written only on success with repairs.
#pragma once

#include <cstdint>

#include "pa08/coco/cocotypes.h"

class CoCoDC {
 public:
  // Result codes of the steps.
  enum : int { kNothing = 0, kRepaired = 1, kFailed = 2, kNoMemory = 3, kMarked = 4, kDone = 5 };
  static constexpr int kMaxPatches = coco::kCmyPatches;
  static constexpr int kThresholdSlots = 55;

  // What a check saw, for tools and tests: the step that refused (null when
  // the check passed), the starting differences, the marks at the end
  // (0 sound, 1 suspect, -1 repaired) and the measured set after repairs.
  struct Report {
    const char* refusedAt = nullptr;
    int patches = 0;
    float mean = 0, spread = 0;
    float startDeltaE[kMaxPatches] = {};
    float marks[kMaxPatches][3] = {};
    tagLAB repaired[kMaxPatches] = {};
  };

  // `thresholds` points at the block's 16-bit tag, followed by its floats
  // (little-endian, as in the data file). True when the measured set may be
  // used; it is then changed in place where patches were repaired.
  bool CMY_CoCoDC(tagLAB* measured, const tagLAB* nominal, const unsigned char* thresholds);
  bool KCM_CoCoDC(tagLAB* measured, const tagLAB* nominal, const unsigned char* thresholds);
  void CleanUp();

  void SetReport(Report* report) { m_pReport = report; }

  // ---- steps ----------------------------------------------------------
  bool Initialize(const tagLAB* measured, const tagLAB* nominal, int d, int n);
  bool setCMY_Threshold(const unsigned char* block);
  bool setKCM_Threshold(const unsigned char* block);
  bool QuickCheck();
  bool InitialCheck();
  int FixWhitePoint(int mode);
  int CheckDifference(const int* list, int length, const float* thresholds);
  int CheckTrend(const int* list, int length, const float* thresholds);
  int CheckCMY_Trend();
  int CheckCM_Trend();
  int FixLab_1D(const int* list, int length);
  int FixALL_CMY();
  int FixLab_CMY(int i, int j, int k);
  int FixALL_KCM();
  int FixLab_KCM(int row, int column);
  int CheckNearNeutral(int group);
  int FixNearNeutral(int group);
  void estimate_from_neighbor(int patch, int a, int b);
  int isFixed();
  void copyData(tagLAB* measured) const;
  float deltaE(int patch) const;
  void Difference(int patch);

  // State for tests.
  float Mark(int patch, int component) const { return m_afMark[patch][component]; }
  void SetMark(int patch, int component, float mark) { m_afMark[patch][component] = mark; }
  const tagLAB& Measured(int patch) const { return m_Measured[patch]; }
  float Mean() const { return m_fMean; }
  float Spread() const { return m_fSpread; }
  float Threshold(int slot) const { return m_afT[slot]; }

 private:
  // The steps both entries start with (initialisation, thresholds, the
  // quick and initial checks, the paper white) and end with (the verdict,
  // the repaired set written back).
  bool Begin(const tagLAB* measured, const tagLAB* nominal, const unsigned char* thresholds, bool kcm);
  bool End(tagLAB* measured);
  bool Refuse(const char* step);
  void Finish();
  bool AnyMark(int patch, float value) const;
  void MarkAll(int patch, float value);
  // Repairs the components of `patch` marked 1 from its repair sums when a
  // component has at least `needed` usable neighbours; false when one has
  // not. Sums, counts and visits are reset and the difference recomputed.
  bool RepairFromSums(int patch, int needed);
  void ResetRepair(int patch);
  float Component(const tagLAB& lab, int c) const;

  int m_n = 0, m_d = 0, m_d2 = 0, m_d3 = 0, m_dm1 = 0;
  tagLAB m_Measured[kMaxPatches] = {};
  tagLAB m_Nominal[kMaxPatches] = {};
  float m_afDiff[kMaxPatches][3] = {};
  float m_afDeltaE[kMaxPatches] = {};
  float m_afStartDeltaE[kMaxPatches] = {};
  float m_afMark[kMaxPatches][3] = {};
  float m_afRepairSum[kMaxPatches][3] = {};
  float m_afRepairCount[kMaxPatches][3] = {};
  int m_anVisits[kMaxPatches] = {};
  float m_fMean = 0, m_fSpread = 0;
  uint16_t m_wTag = 0;
  float m_afT[kThresholdSlots] = {};
  Report* m_pReport = nullptr;  // borrowed
};
