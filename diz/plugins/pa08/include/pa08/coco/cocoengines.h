// The two correction engines. Each is made for one colour-table bin and
// does two things: CreateDefaultDeltaTable turns the printhead record(s)
// and the data file into a small signed delta table, and MakeCoCoTable
// scales that table by the paper's and quality's coefficients and applies
// it to the bin in place.
//
// One head corrects planes C, M, Y of a bin on a 5 x 5 x 5 delta grid (375
// bytes). Two heads correct a six-plane C, M, Y, K, c, m bin: C, M, Y as for
// one head, the light inks c and m on a 9 x 9 grid of their own, and a
// dark-ink addition for a light ink that prints too light at full strength
// (605 bytes). K is never changed; nor is the bin's last entry (4,912).
//
// The engine owns its float delta buffer; every patch set, every temporary
// object and every work array lives inside the call that uses it.
#pragma once

#include <cstdint>

#include "pa08/coco/colorcorrector.h"
#include "pa08/coco/measurement.h"

namespace coco {

constexpr int kOneHeadDeltas = 375;
constexpr int kTwoHeadDeltas = 605;

// The two-head delta table: the CMY grid, the light inks' grids, then four
// full-strength curves of 17 levels (0, 16, ..., 240, 255).
constexpr int kLightCyanDeltas = 375;
constexpr int kLightMagentaDeltas = 456;
constexpr int kFullStrengthDeltas = 537;  // A1, B1, A2, B2
constexpr int kCurveLevels = 17;

}  // namespace coco

class OneHeadCoCo : public ColorCorrector {
 public:
  OneHeadCoCo();
  ~OneHeadCoCo() override;

  // The colour record unpacked, checked and expanded, then estimated and
  // corrected into `deltaTable` (375 bytes, cleared first). False when any
  // step fails; the table then holds zeros.
  bool CreateDefaultDeltaTable(const unsigned char* dataFile, const unsigned char* colorRecord, char* deltaTable,
                               int32_t subFamily);
  // The same from the expanded sets of a run.
  bool CreateDeltaTableFromSets(const unsigned char* dataFile, const coco::CmyPatchSets& cmy, char* deltaTable);
  bool CorrectColors(const unsigned char* dataFile, const tagLAB* target, const tagLAB* estimated, char* deltaTable);
  // Applies the table, scaled by the coefficients of media and quality, to
  // planes 0..2. False only when work memory is missing (bin untouched).
  bool MakeCoCoTable(unsigned char media, unsigned char quality, const unsigned char* dataFile,
                     const char* deltaTable, unsigned char* bin);

  bool GetMemory();
  void ReleaseMemory();
  // The float deltas of the last CorrectColors (3 x 149, the first 375 used).
  const float* DeltaValues() const { return mDeltaValues; }
};

class TwoHeadCoCo : public ColorCorrector {
 public:
  TwoHeadCoCo() = default;
  ~TwoHeadCoCo() override;

  bool CreateDefaultDeltaTable(const unsigned char* dataFile, const unsigned char* colorRecord,
                               const unsigned char* photoRecord, char* deltaTable, int32_t subFamily);
  bool CreateDeltaTableFromSets(const unsigned char* dataFile, const coco::CmyPatchSets& cmy,
                                const coco::KcmPatchSets& kcm, char* deltaTable);
  bool CorrectColors(const unsigned char* dataFile, const tagLAB* cmyTarget, const tagLAB* cmyEstimated,
                     const tagLAB* kcmTarget, const tagLAB* kcmEstimated, char* deltaTable);
  // How much dark ink to add where the light ink (first: c with C, else m
  // with M) is used at full strength: `rise` by light-ink level, `fall` by
  // dark-ink level (256 entries each, cleared first). False when the light
  // ink needs none.
  bool FindDeltaFullStrengthInk(bool first, short* rise, short* fall);
  // Applies the table to planes 0, 1, 2, 4 and 5 of a six-plane bin.
  bool MakeCoCoTable(unsigned char media, unsigned char quality, const unsigned char* dataFile,
                     const char* deltaTable, unsigned char* bin);

  bool GetMemory();
  void ReleaseMemory();
  const float* DeltaValues() const { return mAllDeltaValues; }

 private:
  const tagLAB* mKcmTargetLab = nullptr;     // borrowed for one run
  const tagLAB* mKcmEstimatedLab = nullptr;  // borrowed for one run
  float* mAllDeltaValues = nullptr;          // owned, 605 floats
  int mKcmPatchCount = 0;
  int mKcmNeutralCount = 0;
  int mKcmGridDim = 0;
};
