// Read-only tables of the pa08 printheads: nozzle bit maps (one 1-based
// nozzle number per bit of a 40-byte fire group, each nozzle once) and
// horizontal offsets per nozzle in pixels at 1,200 dpi. Every head of a
// class points at the same table.
#pragma once

#include <array>
#include <cstdint>

namespace brackwen {

constexpr unsigned kFiregroupBytes = 40;
constexpr unsigned kColorMapEntries = kFiregroupBytes * 8;  // one per bit of a fire group
constexpr unsigned kRowNozzles = 320;                       // nozzles of one row of the black head
constexpr unsigned kMonoMapEntries = 2 * kRowNozzles;

using ColorMap = std::array<uint16_t, kColorMapEntries>;
using MonoMap = std::array<uint16_t, kMonoMapEntries>;
using OffsetTable = std::array<uint16_t, kRowNozzles>;

}  // namespace brackwen

// Colour head; the photo head has its own copies of the same values.
extern const brackwen::ColorMap BRACKWEN_COLOR_NOZZLE_BIT_MAP;
extern const brackwen::ColorMap BRACKWEN_PHOTO_NOZZLE_BIT_MAP;
extern const brackwen::OffsetTable BRACKWEN_COLOR_NOZZLE_HORIZONTAL_OFFSET;
extern const brackwen::OffsetTable BRACKWEN_PHOTO_NOZZLE_HORIZONTAL_OFFSET;
// Black head: the colour map for the first row, the same plus 320 for the
// second; the first row fires 27 pixels to the right of the second.
extern const brackwen::MonoMap BRACKWEN_MONO_NOZZLE_BIT_MAP;
extern const brackwen::OffsetTable BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_1;
extern const brackwen::OffsetTable BRACKWEN_MONO_NOZZLE_HORIZONTAL_OFFSET_2;
