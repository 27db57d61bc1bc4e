// CoCo: base of every colour-correction class. It holds the safeguard
// limits, the data side of the correction (the data file's block table, its
// byte-order fix-up, paper and table choice, the coefficient tables), the
// numeric toolbox the correction is built from (Lab arithmetic, grid
// indexing, interpolation in one to three dimensions, hue and chroma,
// smoothing, matrix inversion, quadratic fits), the patch-set expansions and
// the safeguards that turn float deltas into a delta table.
//
// Interpolation keeps its running sum in the object, so one object serves
// one caller at a time. Every correction object is made for one call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pa08/coco/cocotypes.h"

// Read access to the colour-correction data file. Every multi-byte field is
// read as little-endian where it is used, so the caller's buffer (shared by
// all bins of a page) is never rewritten. Reads outside the file answer
// nothing.
class CoCoDataFile {
 public:
  explicit CoCoDataFile(const unsigned char* data) : m_pData(data) {}

  const unsigned char* Data() const { return m_pData; }
  // Bytes [offset, offset + n) of the file, or null when they lie outside.
  const unsigned char* Bytes(size_t offset, size_t n) const;
  // Start of a block of the block table.
  const unsigned char* Block(coco::CoCoBlock block) const;
  // The Lab patches of block 0, 1, 3 or 4; false when the block is another
  // one, count exceeds it, or a value is not finite.
  bool LabBlock(coco::CoCoBlock block, tagLAB* out, int count) const;
  // A little-endian signed 16-bit field; 0 outside the file.
  int16_t S16(size_t offset) const;
  // A little-endian 32-bit float; 0 outside the file.
  float F32(size_t offset) const;

 private:
  const unsigned char* m_pData;  // kCoCoDataFileSize bytes, borrowed
};

class CoCo {
 public:
  CoCo();
  virtual ~CoCo();

  // ---- data side -------------------------------------------------------
  static const coco::CoCoDataBlock mCoCoDataBlockInfo[coco::kBlockCount];

  // Brings the ten blocks of the block table to host byte order in place.
  // Not idempotent on a big-endian host; the correction itself reads the
  // file through CoCoDataFile and never calls it.
  static void MakeCoCoBinEndianIndependant(unsigned char* dataFile);
  // The same conversion for a host of the given byte order (true: big
  // endian): each element of the ten blocks is read little-endian and
  // stored in that order.
  static void ConvertDataBlocks(unsigned char* dataFile, bool bigEndianHost);

  // Paper index (0..7) and table choice (0, 1) of a media code and print
  // quality, both taken as unsigned bytes.
  static void GetHostCocoPaerQuality(unsigned char media, unsigned char quality, unsigned char* paper,
                                     unsigned char* table);
  // Offset in the data file of the coefficient table of this arrangement,
  // media and quality, and the table's address.
  static size_t CoefficientTableOffset(bool twoHeads, int32_t media, int32_t quality);
  static unsigned char* GetCoefficientTable(bool twoHeads, int32_t media, int32_t quality, unsigned char* dataFile);

  // Grid sizes: d when n = d * d (d * d * d), else 0.
  static int DataNumToPlaneDim(int n);
  static int isCube(int n);
  static int DataNumToCubeDim(int n);

  // ---- Lab arithmetic and grid indexing ------------------------------
  static tagLAB LabMul(tagLAB p, float f);
  static tagLAB LabSub(tagLAB p, tagLAB q);
  // lo below lo, hi from hi on, else v.
  static int SetIntDataToRange(int v, int lo, int hi);
  // Axes of entry `index` of a dim x dim x dim grid (the first varies slowest).
  static void GetCubeAxesDexsFrom1DIndex(int index, int dim, int* i0, int* i1, int* i2);

  // ---- interpolation and smoothing -------------------------------------
  static float LinearInterp(float x0, float y0, float x1, float y1, float x);
  // The same along x^p (powers in double): p = 3 follows the cube of x.
  static float LinearInterp(float x0, float y0, float x1, float y1, float x, float p);
  // n values spread evenly over 0..range, read at x.
  static float LinearInterp1DFloat(int n, int range, const float* values, int x);
  // Signed bytes (a delta table), truncated towards zero.
  static signed char LinearInterpCharData(int n, int range, const char* data, int x);
  tagLAB LinearInterp1DLab(int n, int range, const tagLAB* lab, int x);
  // Bilinear value of an n x n grid spread over 0..range at (a, b); the
  // first coordinate runs along the rows.
  void LinearInterp2DLab(int a, int b, int range, int n, const tagLAB* grid, float* L, float* A, float* B);
  // Trilinear value of an n x n x n grid at (a, b, c).
  void LinearInterp3DLab(int a, int b, int c, int range, int n, const tagLAB* grid, float* L, float* A, float* B);
  void ContribFromOnePoint(int i, int j, int k, float w1, float w2, float w3);
  // Tetrahedral value of an n x n x n grid whose nodes sit at 0, step, ...,
  // (n - 2) step and max (the last cell stretched to max).
  static void TetrahedralInterp3DLab(int a, int b, int c, int step, int max, int n, const tagLAB* grid, float* o1,
                                     float* o2, float* o3);

  // ---- hue and chroma (degrees unless said) ----------------------------
  // Angle of (a, b) in radians, 0 .. 2 pi.
  static float Get2DPointAngle(float a, float b);
  static void AbToChromaDegree(float a, float b, float* chroma, float* hue);
  static void AbFromChromaHue(float chroma, float hue, float* a, float* b);
  static void AbFromChromaDegree(float chroma, float hue, float* a, float* b);
  // Into 0 .. 360.
  static float NormalizeDegree(float x);
  // Into -180 .. 180 (one turn at most).
  static float NormalizeDegreeDiff(float d);

  // Centred moving average of width `width` in place; nothing happens when
  // no copy can be had.
  static void SmoothFloatData(float* buf, int n, int width);
  static void SmoothLabData(int n, int width, tagLAB* lab);

  // ---- linear algebra and fitting --------------------------------------
  // Inverts the row-major n x n matrix in place; false (matrix partly
  // changed) when a pivot is below 1e-10 or no work memory can be had.
  static bool InvertMatrix(int n, float* m);
  // Least-squares polynomial of k coefficients (at most 8) through
  // (x[i], y[i]); the normal equations are solved in double.
  static bool FitCurve(int n, const unsigned char* x, const float* y, int k, float* coef);
  // Solves the k x (k + 1) augmented system in place.
  static bool ComputeCurveCoefficients(int k, float* m, float* coef);
  static float GetFittedValue(int k, const float* coef, float x);

  // ---- patch-set expansions --------------------------------------------
  // 57 CMY patches to 149: the 5 x 5 x 5 grid from a printer model of the
  // patches, twelve grey levels between the grey patches, the twelve
  // monitor patches as they are. Only n = 57 is accepted.
  bool GetCmy149From57Data(int n, const tagLAB* patches57, tagLAB* patches149);
  // d x d Kcm patches (n a square) to the 9 x 9 grid, bilinearly.
  bool GetKcm81From49Data(int n, const tagLAB* patches, tagLAB* patches81);

  // ---- delta-table safeguards ------------------------------------------
  // Float deltas (375: C, M, Y on the 5 x 5 x 5 grid; 605: with the light
  // inks' 9 x 9 grids and the four full-strength curves) to the signed bytes
  // of a delta table, bounded and smoothed first. Non-finite values count as
  // 0. False when work memory is missing (nothing written).
  bool SafeguardDeltaTable(int count, float* values, char* out);
  // One layout: 375 the CMY grid, anything else the 230 Kcm values.
  bool SafeguardCmyOrKcmDeltaData(int count, float* values, char* out);
  void CleanDeltaDataFaces(bool twoDimensional, int n, float* d0, float* d1, float* d2);
  void FindDeltaDataPrimStatus(bool twoDimensional, int n, const unsigned char* coordinates, const float* d0,
                               const float* d1, const float* d2, float* line, float* status);
  static void GetDeltaDataStat(int m, const unsigned char* coordinates, const float* values, float* mean,
                               float* median);
  void DetermineChannelDifferenceFactors(bool twoDimensional, const float* status, float* f0, float* f1, float* f2);
  void GlobalGuardOne(float absoluteLimit, float slopeLimit, unsigned char coordinate, float mean, float median,
                      float* value);
  void GlobalGuardCrossTalks(char limit, float slopeLimit, int count, const unsigned char* levels, float* values);
  void GlobalGuardOneCrossTalk(char limit, float slopeLimit, unsigned char coordinate, float* value);
  // Replaces a line by its least-squares quadratic; false when a fitted end
  // exceeds mMaxDelta (written up to that end). A line that cannot be fitted
  // stays as it was (true).
  bool FitGridLine(int base, int offset, int stride, int n, float* values, const unsigned char* coordinates,
                   float* work, int k, float* coef);
  // Rebuilds a line whose fitted ends ran away from the fit's coefficients.
  bool FixUsingTwoEndValues(int base, int offset, int stride, int n, float* values, const unsigned char* coordinates,
                            float* work, int k, float* coef);

  // Limits of the safeguards, for tools and tests.
  void SetSafeguardOn(bool on) { mSafeguardOn = on; }

 protected:
  int mInterpNodes = 0;
  float mInterpSum[3] = {0, 0, 0};
  const tagLAB* mInterpGrid = nullptr;  // borrowed for one interpolation

  // Limits of the delta-table safeguards.
  bool mSafeguardOn;
  signed char mMaxDelta;
  float mMaxSlope;
  float mSlopeBand;
  float mMaxReverseSlope;
  float mFactorBase;
  float mMaxCrossTalkSlope;
  signed char mMinCrossTalk;
};
