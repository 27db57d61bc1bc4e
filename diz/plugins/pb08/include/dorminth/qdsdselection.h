// Which QDSD kernel halftones a page of families pb08 and pc08: one row per
// binary descriptor (and "UseAlternateModes" where it matters), with what
// the kernels need of the page and the buffers the element holds for it.
#pragma once

#include <cstdint>

#include "dorminth/qdsd.h"

// Every member of the family; rows name them by this number.
enum class QdsdKernelId : uint8_t {
  K2QDSD_100,
  K2QDSD_50_Fast,
  K2QDSD_25,
  K2QDSD_6_25,
  K2QDSD_25_4x1,
  CMY22QDSD_100,
  CcMmYy22QDSD_25_25_Fast,
  CcMmYy22QDSD_50_50_1x2,
  CcMmYy22QDSD_100_50,
  CcMmYy22QDSD_25_25,
  CcMmYy22QDSD_50_50,
  CcMmYy32QDSD_100_100,
  CcMmYy22QDSD_25_50_Coupled,
  CcMmYy22QDSD_12_5_25_Coupled,
  CMYK22QDSD_100_100,
  CcMmYyK22QDSD_25_25_50_Fast,
  CcMmYyK22QDSD_50_50_100,
  CcMmYyK32QDSD_100_100_100,
  CcMmYyK22QDSD_25_25_50,
  CcMmYyK22QDSD_25_25_25,
  CcMmYyK22QDSD_50_50_50_2x1,
  CcMmYyK22QDSD_50_50_50_1x2,
  CMYKcm22QDSD_100_100,
  CcMmYyKKccmm23QDSD_25_25_50_Fast,
  CcMmYyKKccmm23QDSD_50_50_200,
  CCccMMmmYYyyKKccmm33QDSD_100_100_200,
  CcMmYyKcm22QDSD_25_25_50,
  CcMmYyKcm22QDSD_50_50_100_1x2,
  CcMmYyKcm22QDSD_25_50_100_Coupled,
  CcMmYyKcm22QDSD_6_25_12_5_25_Coupled,
  kCount,
};

// A kernel of the family: its name and, once it is part of this library,
// its description. Pages whose row names a kernel without one are refused.
struct QdsdKernelEntry {
  const char* name;
  const qdsd::Member* member;
};
const QdsdKernelEntry& QdsdKernel(QdsdKernelId id);

// The buffers of a page: the output line of `lines` * B bytes and error
// rows of W + 2 entries for the slots in `rows` (bit s for slot s), of
// 2W + 4 entries for those also in `longRows`.
struct QdsdBuffers {
  uint8_t lines;
  uint16_t rows;
  uint16_t longRows;
};

constexpr int8_t kKeepShift = -1;  // the row leaves this shift as it was

struct QdsdSelection {
  int32_t descriptors[2];  // 0: none
  uint8_t alternates;      // bit a: serves "UseAlternateModes" a (a value but 1 and 2 counts as 0)
  QdsdKernelId kernel;
  uint32_t numerator;      // NumPix = numerator / horizontal input resolution
  int8_t shiftCMY, shiftcmy, shiftK;
  uint16_t twoPass;
  uint32_t format;         // raster format of the output item (23 to 26 beyond the named ones)
  const char* modes[2];    // the log's mode texts (second: null when one)
  QdsdBuffers buffers;
};

// Null when the descriptor has no row for that "UseAlternateModes".
const QdsdSelection* SelectQdsd(int32_t descriptor, uint16_t alternateModes);
const QdsdSelection* QdsdSelectionTable(unsigned* count);
