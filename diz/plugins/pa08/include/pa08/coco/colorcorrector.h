// The colour science of the printhead correction.
//
// ColorEstimator predicts how the installed printhead prints each patch in
// the reference space of the data file: it scales every reference patch by
// how far the measured patch departs from the nominal one (lightness ratio,
// chroma ratio, hue shift), within limits that depend on where the patch
// lies in the ink grid.
//
// ColorCorrector turns the difference between the estimated and the target
// (reference) patches into ink deltas on the correction grid: a local
// second-order printer model per grid cell gives the deltas everywhere, and
// on the grey axis a neutral correction inverts per-level Lab sensitivities
// that the monitor patches measure (patches a little off grey in one ink).
// The one- and two-head engines derive from it.
#pragma once

#include "pa08/coco/coco.h"

class ColorEstimator : public CoCo {
 public:
  // Estimates n patches (the last `neutrals` of them follow the grid) into
  // `estimated`; the sets are lent for the call. False only for a grid of
  // fewer than two nodes per axis.
  bool EstimateColors(int n, int neutrals, const tagLAB* nominal, const tagLAB* measured, const tagLAB* reference,
                      tagLAB* estimated);
  bool DoEstimation();

  // Limits of a patch at grid coordinates (c0, c1, c2) on the 0..255 scale:
  // the lightness ratio, the chroma ratio and the hue shift in degrees.
  static float GetMaxLRatio(int c0, int c1, int c2);
  static float GetMaxChromaRatio(int c0, int c1, int c2);
  static float GetMaxHueShiftDegrees(int c0, int c1, int c2);

 private:
  const tagLAB* mNominalLab = nullptr;    // borrowed
  const tagLAB* mReferenceLab = nullptr;  // borrowed
  const tagLAB* mMeasuredLab = nullptr;   // borrowed
  tagLAB* mEstimatedLab = nullptr;        // borrowed, written
  int mPatchCount = 0;
  int mGridDim = 0;
  int mNeutralCount = 0;
};

class ColorCorrector : public CoCo {
 public:
  static constexpr int kRampNodes = 17;     // grey ramp levels 0, 16, ..., 240, 255
  static constexpr int kMonitorLevels = 4;  // grey levels with monitor patches
  static constexpr int kNeutralEntries = kRampNodes + 3 * kMonitorLevels;  // 29

  // Grey levels of the monitor patches and the change of their one ink.
  static const int mMonitorNeutralSensCmy[kMonitorLevels];
  static const float mMonitorNeutralSensCmyChanges[kMonitorLevels];

  // Deltas of every grid cell from the data file's model: the CMY model on a
  // dim^3 grid (three channels, ink-value units) or the light inks' model on
  // a dim^2 grid (two channels, coordinate units). Only the grid part of the
  // sets takes part. False when the scratch cannot be had.
  bool ComputeDeltaValuesByModel(bool twoDimensional, int dim, const unsigned char* dataFile, const tagLAB* target,
                                 const tagLAB* estimated, float* out);
  // The 17-step grey ramp (grid greys and the grey patches between them),
  // then the monitor patches, from a patch set.
  bool MoveNeutralDataToNeutralBuf(int dim, int neutrals, int nodes, const tagLAB* set, tagLAB* out);
  // Coordinate-unit corrections of the grey grid nodes (g, g, g), one per
  // ink in the three slots of out[g]; out[0] is 0.
  bool CorrectNeutralColors(int total, int dim, tagLAB* out);
  // Lab change per coordinate unit of each ink alone, at `nodes` levels.
  bool ComputePrimSensitivity(int nodes, int dim, const tagLAB* set, tagLAB* const out[3]);
  // The same near the grey axis, from the monitor patches.
  void ComputeNeutralSensitivity(int nodes, const tagLAB* ramp, int levels, const tagLAB* monitor,
                                 tagLAB* const prim[3], tagLAB* const out[3]);
  // out = w X + (1 - w) Y, ink by ink and node by node (out may be X or Y).
  static void GetWeightedSens(int nodes, float w, tagLAB* const X[3], tagLAB* const Y[3], tagLAB* const out[3]);

  // The neutral correction of a CMY target and estimate (149 patches each)
  // with the counts set.
  bool NeutralCorrection(const tagLAB* target, const tagLAB* estimated, tagLAB out[5]);
  // Smoothing width of the neutral correction for a table of this many
  // nodes per axis.
  static int NeutralSmoothingWidth(int tableNodes);

  // The base has no buffer of its own.
  bool GetMemory() { return true; }
  void ReleaseMemory() {}

  // The counts of a CMY run: 149 patches, 4,913 table entries, grid 5,
  // 17 table nodes, 24 neutral patches.
  void SetCmyCounts();

 protected:
  // Model deltas of the CMY grid (values 0..374), blended with the neutral
  // correction on the grey nodes 1..4 when it can be made.
  bool ComputeCmyDeltaValues(const unsigned char* dataFile, const tagLAB* target, const tagLAB* estimated,
                             float* values);

  const tagLAB* mTargetLab = nullptr;     // borrowed for one run
  const tagLAB* mEstimatedLab = nullptr;  // borrowed for one run
  float* mDeltaValues = nullptr;          // the one-head engine's buffer
  tagLAB mTargetNeutrals[kNeutralEntries] = {};
  tagLAB mEstimatedNeutrals[kNeutralEntries] = {};
  int mPatchCount = 0;
  int mTableEntryCount = 0;
  int mGridDim = 0;
  int mTableNodes = 17;
  int mNeutralCount = 0;
};
