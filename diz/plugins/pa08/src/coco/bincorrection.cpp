// The correction arithmetic joins here; until then a run changes nothing.
#include "pa08/coco/bincorrection.h"

namespace coco {

bool CorrectOneHeadBin(const unsigned char*, const CmyPatchSets&, int32_t, int32_t, unsigned char*) { return false; }

bool CorrectTwoHeadBin(const unsigned char*, const CmyPatchSets&, const KcmPatchSets&, int32_t, int32_t,
                       unsigned char*) {
  return false;
}

}  // namespace coco
