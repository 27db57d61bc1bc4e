// The correction of one colour-table bin from the patch sets a run has
// read: estimation of how the installed heads print, the delta table with
// its safeguards, and its application to the bin through the coefficient
// table of the paper and quality. For tools, tests and benchmarks that start
// from expanded sets; the drivers of BrackwenCoCo run the same engines from
// the printhead records. True when the bin was corrected.
#pragma once

#include <cstdint>

#include "pa08/coco/measurement.h"

namespace coco {

// One head: planes C, M, Y of the bin. `deltaTable` (375 bytes), when given,
// receives the table that was applied.
bool CorrectOneHeadBin(const unsigned char* dataFile, const CmyPatchSets& cmy, int32_t media, int32_t quality,
                       unsigned char* bin, char* deltaTable = nullptr);
// Two heads: planes C, M, Y, c, m of a six-plane bin (K stays); `deltaTable`
// 605 bytes.
bool CorrectTwoHeadBin(const unsigned char* dataFile, const CmyPatchSets& cmy, const KcmPatchSets& kcm,
                       int32_t media, int32_t quality, unsigned char* bin, char* deltaTable = nullptr);

}  // namespace coco
