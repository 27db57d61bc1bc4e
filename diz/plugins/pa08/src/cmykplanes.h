// Where the planes of the four- and six-plane kernels lie, and what their
// Initialize checks before it allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pa08/halftone.h"
#include "plainline.h"

namespace pa08ht {

// Contone, output plane and its bytes, by contone plane (C, M, Y, K, c, m).
struct PlaneSet {
  const unsigned char* in[HT_PLANE_COUNT];
  unsigned char* out[HT_PLANE_COUNT];
  uint32_t bytes[HT_PLANE_COUNT];
};

// Output offset of each contone plane's output plane, in strides:
// colour strides, further strides.
struct PlaneOffset {
  uint8_t colour, further;
};

// C, M, Y, then K.
constexpr PlaneOffset kFourPlaneOffsets[HT_PLANE_COUNT] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 0}, {0, 0}};
// C, M, Y, then c, m and K.
constexpr PlaneOffset kSixPlaneOffsets[HT_PLANE_COUNT] = {{0, 0}, {1, 0}, {2, 0}, {2, 3}, {2, 1}, {2, 2}};

inline PlaneSet LayPlanes(const Halftone& k, unsigned planes, unsigned char* in, unsigned char* out) {
  const PlaneOffset* offsets = planes == 6 ? kSixPlaneOffsets : kFourPlaneOffsets;
  PlaneSet s{};
  for (unsigned p = 0; p < planes; ++p) {
    s.in[p] = in + static_cast<size_t>(p) * k.m_b4Width;
    s.out[p] = out + static_cast<size_t>(offsets[p].colour) * k.m_ab4PlaneBytes[0] +
               static_cast<size_t>(offsets[p].further) * k.m_ab4PlaneBytes[1];
    s.bytes[p] = k.m_ab4PlaneBytes[p < 3 ? 0 : 1];
  }
  return s;
}

// kReady when the output line holds its planes (three colour planes and
// planes - 3 further ones) and each plane its positions; else kBadGeometry.
inline int CheckLayout(const Halftone& k, unsigned planes, uint64_t colourPositions, uint64_t furtherPositions) {
  const uint64_t colour = k.m_ab4PlaneBytes[0], further = k.m_ab4PlaneBytes[1];
  const bool fits = 3 * colour + (planes - 3) * further <= k.m_b4BytesPerRaster && colourPositions <= colour * 8 &&
                    furtherPositions <= further * 8;
  return fits ? Halftone::kReady : Halftone::kBadGeometry;
}

// Rows of n + 2 entries for C, M, Y and of further + 2 for the other
// planes; kBadGeometry when either count is 0 or beyond 32-bit sizes.
template <class Rows>
int AllocateTwoWidths(Rows& k, uint64_t n, uint64_t further) {
  if (n == 0 || further == 0 || n + 2 > UINT32_MAX || further + 2 > UINT32_MAX) return Halftone::kBadGeometry;
  return k.AllocateErrorBuffers(static_cast<uint32_t>(n), static_cast<uint32_t>(further)) ? Halftone::kReady
                                                                                          : Halftone::kNoMemory;
}

// Staged bytes a plane of a plain kernel takes: its output plane's, or its
// row positions' if more.
inline uint32_t StageStride(const Halftone& k, uint64_t positions) {
  uint64_t bytes = (positions + 7) / 8;
  for (uint32_t b : k.m_ab4PlaneBytes)
    if (b > bytes) bytes = b;
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

// The whole set-up of a kernel: layout, rows of rows + 2 entries, then a
// dot stage of `stageColumns` columns (or every column of an output plane if
// more), with lane rows of `laneRowLanes` lanes as long as the rows (none
// for 0).
template <class Kernel>
int InitializePlanes(Kernel& k, unsigned planes, uint64_t colourPositions, uint64_t furtherPositions, uint64_t rows,
                     uint64_t stageColumns, unsigned laneRowLanes = 0) {
  const int fits = CheckLayout(k, planes, colourPositions, furtherPositions);
  if (fits != Halftone::kReady) return fits;
  return AllocateStage(k, AllocateTwoWidths(k, rows, rows), stageColumns, laneRowLanes ? rows + 2 : 0, laneRowLanes);
}

}  // namespace pa08ht
