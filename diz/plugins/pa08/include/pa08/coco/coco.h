// CoCo: base of every colour-correction class. It holds the safeguard
// limits, the data side of the correction (the data file's block table, its
// byte-order fix-up, paper and table choice, the coefficient tables) and the
// numeric helpers the measurement side needs: linear interpolation in one
// and two dimensions, moving-average smoothing and the patch-set expansions.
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

  // ---- interpolation and smoothing -------------------------------------
  static float LinearInterp(float x0, float y0, float x1, float y1, float x);
  // n Lab values evenly spread over 0..range, read at x.
  tagLAB LinearInterp1DLab(int n, int range, const tagLAB* lab, int x);
  // Bilinear value of an n x n grid spread over 0..range at (a, b); the
  // first coordinate runs along the rows.
  void LinearInterp2DLab(int a, int b, int range, int n, const tagLAB* grid, float* L, float* A, float* B);
  void ContribFromOnePoint(int i, int j, int k, float w1, float w2, float w3);
  // Centred moving average of width `width` in place.
  static void SmoothFloatData(float* buf, int n, int width);

  // ---- patch-set expansions --------------------------------------------
  // 57 CMY patches to 149: the 5 x 5 x 5 grid from a printer model of the
  // patches, twelve grey levels between the grey patches, the twelve
  // monitor patches as they are. Only n = 57 is accepted.
  bool GetCmy149From57Data(int n, const tagLAB* patches57, tagLAB* patches149);
  // d x d Kcm patches (n a square) to the 9 x 9 grid, bilinearly.
  bool GetKcm81From49Data(int n, const tagLAB* patches, tagLAB* patches81);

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
