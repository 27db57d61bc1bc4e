// The correction of one colour-table bin from the patch sets a run has read:
// estimation of how the installed heads print, the delta table with its
// safeguards, and its application to the bin through the coefficient table
// of the paper and quality. The drivers of BrackwenCoCo call these after the
// measurement side; true when the bin was changed.
//
// Until the correction arithmetic is part of the library they change
// nothing, so a run ends after the expansion with the bin as it was.
#pragma once

#include <cstdint>

#include "pa08/coco/measurement.h"

namespace coco {

// One head: planes C, M, Y of the bin.
bool CorrectOneHeadBin(const unsigned char* dataFile, const CmyPatchSets& cmy, int32_t media, int32_t quality,
                       unsigned char* bin);
// Two heads: planes C, M, Y, c, m of a six-plane bin (K stays).
bool CorrectTwoHeadBin(const unsigned char* dataFile, const CmyPatchSets& cmy, const KcmPatchSets& kcm,
                       int32_t media, int32_t quality, unsigned char* bin);

}  // namespace coco
