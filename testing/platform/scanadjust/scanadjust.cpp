// Stand-in for the outside scan-correction library. Its correction is a
// known one: every sample passes through the table, one 256-byte curve per
// sample of a pixel (grey: one curve, colour: three, in byte order). A
// table shorter than that is refused with 2 and the image stays as it was;
// bad arguments give 1. Each call's arguments are remembered.
#include "scanadjust_record.h"

namespace {
ScanAdjustRecord g_record;
}

extern "C" __attribute__((visibility("default"))) int ScanAdjust(unsigned char* image, int width, int lines,
                                                                 int stride, TRIPLET_TYPE tripletType,
                                                                 unsigned char* table, int tableSize) {
  ++g_record.calls;
  g_record.image = image;
  g_record.width = width;
  g_record.lines = lines;
  g_record.stride = stride;
  g_record.tripletType = tripletType;
  g_record.table = table;
  g_record.tableSize = tableSize;

  const int samples = tripletType == TRIPLET_TYPE_GRAY ? 1 : 3;
  if (!image || !table || width < 0 || lines < 0 || stride < width * samples) return 1;
  if (tableSize < 256 * samples) return 2;
  for (int y = 0; y < lines; ++y) {
    unsigned char* p = image + static_cast<long>(y) * stride;
    for (int x = 0; x < width; ++x) {
      for (int s = 0; s < samples; ++s, ++p) *p = table[256 * s + *p];
    }
  }
  return 0;
}

extern "C" __attribute__((visibility("default"))) void ScanAdjustGetRecord(ScanAdjustRecord* out) {
  if (out) *out = g_record;
}

extern "C" __attribute__((visibility("default"))) void ScanAdjustClearRecord(void) { g_record = ScanAdjustRecord{}; }
