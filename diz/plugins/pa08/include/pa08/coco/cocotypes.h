// Value types of the printhead colour correction, and the layout of the
// colour-correction data file and of the printhead record.
//
// The data file (kCoCoDataFileSize bytes, one per printer family) is read
// whole by the colour element and lent to every correction call of a page.
// Its multi-byte fields are little-endian; the correction reads them as such
// where it uses them (CoCoDataFile), so the shared buffer is never rewritten.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dizcolor/cocowrapper.h"

// A colour in CIE L*a*b*.
struct tagLAB {
  float L, a, b;
};

// A colour in XYZ on the scale of the white point (paper white has Y near 100).
struct tagCOLOR_VAL {
  float X, Y, Z;
};

// Ink amounts 0..255, one per ink in ink order (C, M, Y for the colour head).
struct tagCOLOR_DC {
  unsigned char dc[3];
};

namespace coco {

// Patch counts of the measured sets and of their expansions.
constexpr int kCmyPatches = 57;
constexpr int kCmyExpanded = 149;
constexpr int kKcmPatches = 49;
constexpr int kKcmExpanded = 81;

// Printhead block: one byte the correction skips, then the record.
constexpr size_t kRecordBytes = 266;
constexpr size_t kBlockBytes = kRecordBytes + 1;
// What a test file of a record holds (two bytes past the record).
constexpr size_t kRecordTestFileBytes = 268;

// Colour-table bins: planes of 17 x 17 x 17 ink amounts.
constexpr size_t kBinPlaneBytes = 4913;
constexpr size_t kColorPlanesBytes = 3 * kBinPlaneBytes;  // C, M, Y: 14,739

// Regions of the data file (byte offsets).
constexpr size_t kCoordinateToInkTables = 0;     // 3 x 256 bytes, C, M, Y
constexpr size_t kInkToCoordinateTables = 768;   // 3 x 256 bytes
constexpr size_t kOneHeadCoefficients = 7416;    // 8 papers x 2 x 375 bytes
constexpr size_t kTwoHeadCoefficients = 16548;   // 8 papers x 2 x 605 bytes
constexpr size_t kOneHeadTableBytes = 375;
constexpr size_t kTwoHeadTableBytes = 605;

// One row of the data file's block table: offset, element count, element size.
struct CoCoDataBlock {
  uint32_t offset;
  uint32_t count;
  uint32_t size;
};

// The ten blocks with multi-byte elements; the regions between them hold
// single bytes.
enum CoCoBlock : int {
  kNominalCmy = 0,      // 57 Lab
  kReferenceCmy = 1,    // 57 Lab
  kOneHeadModel = 2,    // 6 divisors, 125 cells x 3 rows x 6 coefficients
  kNominalKcm = 3,      // 49 Lab
  kReferenceKcm = 4,    // 49 Lab
  kTwoHeadModel = 5,    // 6 divisors, 81 cells x 2 rows x 6 coefficients
  kCmyThresholdTag = 6, // 19
  kCmyThresholds = 7,   // 55 floats
  kKcmThresholdTag = 8, // 8
  kKcmThresholds = 9,   // 22 floats
  kBlockCount = 10,
};

constexpr CoCoDataBlock kDataBlocks[kBlockCount] = {
    {1536, 171, 4}, {2220, 171, 4}, {2904, 2256, 2}, {13416, 147, 4}, {14004, 147, 4},
    {14592, 978, 2}, {26228, 1, 2}, {26230, 55, 4}, {26450, 1, 2},   {26452, 22, 4},
};

// Threshold tags and counts of the two checks.
constexpr uint16_t kCmyThresholdTagValue = 19;
constexpr uint16_t kKcmThresholdTagValue = 8;
constexpr int kCmyThresholdCount = 55;
constexpr int kKcmThresholdCount = 22;

}  // namespace coco
