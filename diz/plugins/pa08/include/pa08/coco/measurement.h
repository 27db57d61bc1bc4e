// The measurement side of a correction run: a printhead record unpacked,
// checked and repaired against the data file's nominal patches, and the
// measured, nominal and reference sets expanded to the grids the correction
// works on. Nothing is kept between runs; every bin repeats it.
#pragma once

#include <cstdint>

#include "pa08/coco/cocodc.h"
#include "pa08/coco/cocouncompress.h"
#include "pa08/coco/cocotypes.h"

namespace coco {

// The colour head's sets: 125 grid patches, 12 grey levels, 12 monitor patches.
struct CmyPatchSets {
  tagLAB measured[kCmyExpanded];
  tagLAB nominal[kCmyExpanded];
  tagLAB reference[kCmyExpanded];
};

// The photo head's sets: the 9 x 9 grid over the two light inks.
struct KcmPatchSets {
  tagLAB measured[kKcmExpanded];
  tagLAB nominal[kKcmExpanded];
  tagLAB reference[kKcmExpanded];
};

// What a run saw of one record, for tools and tests.
struct MeasurementReport {
  CoCoUncompress::Report unpack;
  bool unpacked = false;
  tagLAB decoded[kCmyPatches] = {};  // as unpacked, before repairs
  CoCoDC::Report check;
  bool checked = false;  // the check ran and passed
  bool expanded = false;
  const char* refusedAt = nullptr;  // the step that refused, null when none did
};

// Colour record (kind 0) against blocks 0, 1, 6 and 7. False when the record
// fails its parity checks, the data file's blocks are not finite, the check
// refuses the patches, or an expansion fails.
bool ReadCmyPatchSets(const unsigned char* dataFile, const unsigned char* record, int32_t subFamily,
                      CmyPatchSets& sets, MeasurementReport* report = nullptr);
// Photo record (kind 1) against blocks 3, 4, 8 and 9.
bool ReadKcmPatchSets(const unsigned char* dataFile, const unsigned char* record, int32_t subFamily,
                      KcmPatchSets& sets, MeasurementReport* report = nullptr);

}  // namespace coco
