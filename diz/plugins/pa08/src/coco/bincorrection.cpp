/*
 * Turns decoded patch sets into a corrected bin. Both entry points share one template, which
 * builds a delta table with a fresh engine, copies it out if the caller asks for it and hands it
 * on with the bin to the same engine. A failed allocation or delta step returns false before
 * either output is touched.
 */
#include "pa08/coco/bincorrection.h"

#include <cstring>
#include <memory>
#include <new>

#include "pa08/coco/cocoengines.h"

namespace coco {

namespace {

template <typename Engine, typename... Sets>
bool Correct(const unsigned char* dataFile, int32_t media, int32_t quality, unsigned char* bin, char* deltaTable,
             int deltas, const Sets&... sets) {
  std::unique_ptr<Engine> engine(new (std::nothrow) Engine());
  // The two-head size serves both engines; deltas says how many entries the caller's buffer must
  // hold.
  char table[kTwoHeadDeltas];
  if (!engine || !engine->CreateDeltaTableFromSets(dataFile, sets..., table)) return false;
  if (deltaTable) std::memcpy(deltaTable, table, static_cast<size_t>(deltas));
  return engine->MakeCoCoTable(static_cast<unsigned char>(media), static_cast<unsigned char>(quality), dataFile,
                               table, bin);
}

}  // namespace

bool CorrectOneHeadBin(const unsigned char* dataFile, const CmyPatchSets& cmy, int32_t media, int32_t quality,
                       unsigned char* bin, char* deltaTable) {
  return Correct<OneHeadCoCo>(dataFile, media, quality, bin, deltaTable, kOneHeadDeltas, cmy);
}

bool CorrectTwoHeadBin(const unsigned char* dataFile, const CmyPatchSets& cmy, const KcmPatchSets& kcm,
                       int32_t media, int32_t quality, unsigned char* bin, char* deltaTable) {
  return Correct<TwoHeadCoCo>(dataFile, media, quality, bin, deltaTable, kTwoHeadDeltas, cmy, kcm);
}

}  // namespace coco
