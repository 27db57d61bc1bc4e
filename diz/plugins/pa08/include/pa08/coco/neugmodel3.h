// NeugModel3: a cellular Neugebauer model with a Yule-Nielsen exponent that
// predicts the colour a printhead prints for up to three inks. It is built
// from measured colours of a coarse grid of ink combinations (the cell
// corners) and of single-ink ramps (each ink's coverage curve), and works on
// tristimulus values. The class also carries the CIE conversions between
// L*a*b* and XYZ against one white point, and a natural cubic spline.
#pragma once

#include "pa08/coco/coco.h"

class NeugModel3 : public CoCo {
 public:
  static constexpr int kMaxInks = 3;
  static constexpr int kMaxLevels = 3;
  static constexpr int kMaxCorners = 27;
  static constexpr int kMaxRamp = 17;
  static constexpr int kChannels = 3;

  NeugModel3();
  ~NeugModel3() override;

  // Stores the grid and the ramps and builds the coverage curves. False for
  // more than 3 inks or levels, a ramp longer than 17 steps, more than 27
  // corners, and for input the model cannot use: no ink, fewer than two
  // levels or ramp steps, amounts that do not start at 0 and increase, or
  // colours that are negative or not finite.
  bool SetupModel(int inks, int levels, const unsigned char* levelAmounts, int rampLength,
                  const unsigned char* rampAmounts, const tagCOLOR_VAL* rampColors, const tagCOLOR_VAL* cornerColors);
  bool ComputeAreaCoverage();
  // Yule-Nielsen coverage of a ramp step of value `value` between paper and
  // solid; 0 when paper and solid agree.
  static float GetBestArea(float value, float paper, float solid, float e);

  // The cell of each ink's amount: its lower grid step. False for an amount
  // below the first level.
  bool GetLowIndexFromDcLevels(tagCOLOR_DC dc, int* steps) const;
  // Where each amount lies inside its cell, per ink and channel (0..1).
  void GetCurrentDeltaCoverage(tagCOLOR_DC dc, const int* steps);

  // Prediction; callers pass e = 1 / n. False before a successful set-up.
  bool DcToXyz(tagCOLOR_DC dc, float e, float* X, float* Y, float* Z);
  bool DcToLab(tagCOLOR_DC dc, float e, float* L, float* a, float* b);

  static void LabToXyz(float L, float a, float b, float* X, float* Y, float* Z);
  static void XyzToLab(float X, float Y, float Z, float* L, float* a, float* b);
  // f(t) of the forward conversion.
  static float GetColorWhiteRatioFuncValue(float t);
  // X or Z of the inverse conversion in its low-value branches: yr = Y/Yn,
  // value the first result, k 500 (X) or 200 (Z), d a* (X) or -b* (Z), w the
  // white of the channel.
  static float CorrectForSpecialLab2Xyz(float yr, float value, float k, float d, float w);

  // Natural cubic spline through `knots` points (x increasing), evaluated at
  // `queries` abscissae. False when work memory cannot be had, the knots do
  // not increase, or a query lies outside them.
  static bool CubicSplineInterpD1(int knots, int queries, const float* x, const float* y, float startCurvature,
                                  float endCurvature, const float* qx, float* qy);
  // The same with the caller's work arrays (max(knots, queries) floats each).
  static bool Sp2(int knots, int queries, const float* x, const float* y, float startCurvature, float endCurvature,
                  const float* qx, float* qy, float* work1, float* work2);

  void SetPowers(float n) { m_fPower = n; }
  float GetPower() const { return m_fPower; }
  static void SetWhiteXyz(float X, float Y, float Z);
  static void GetWhiteXyz(float* X, float* Y, float* Z);

  // The coverage curve of an ink in a channel (256 values), for tools and tests.
  const float* CoverageCurve(int ink, int channel) const { return m_afCurve[ink][channel]; }

  static float mSystemWhiteX;
  static float mSystemWhiteY;
  static float mSystemWhiteZ;

 private:
  float m_fPower = 2.0f;
  int m_nInks = 0;
  int m_nLevels = 0;
  int m_nRamp = 0;
  int m_nChannels = kChannels;
  bool m_bReady = false;
  unsigned char m_abLevel[kMaxLevels] = {};
  unsigned char m_abRamp[kMaxRamp] = {};
  tagCOLOR_VAL m_RampColor[kMaxInks][kMaxRamp] = {};
  tagCOLOR_VAL m_Corner[kMaxCorners] = {};
  float m_afCurve[kMaxInks][kChannels][256] = {};
  float m_afPosition[kMaxInks][kChannels] = {};
};
