// Small value types of the colour pipeline that travel between the page
// settings, the colour-table readers and the converters.
#pragma once

#include <cstdint>

// Format letter of a colour-table bin ('A', 'U', 'V', ...): tells the shape of
// the expanded bin and which converter reads it.
typedef unsigned char tagColorAlgorithmType;

// Installed cartridge set of a page, as a letter code ('A'..'I', 'b', 'c'):
// the letter's character code is the value. 42 ('*') means "not chosen yet".
typedef int32_t tagColorCartridgeSetType;

// The page's print-mode number ("CMYKBinaryDescriptor").
typedef int32_t tagBinaryCMYKDescriptor;

namespace dizcolor {

// Status numbers the colour elements report in their error items (the
// engine's status codes).
enum : int32_t {
  kStatusInsufficientMemory = 8,
  kStatusInvalidValue = 13,
  kStatusInvalidVerticalResolution = 15,
  kStatusInvalidPrintableHeight = 19,
  kStatusInvalidColorTable = 42,
  kStatusNotSupported = 44,
};

// Geometry of the three-dimensional tables: 17 nodes per axis.
constexpr unsigned kNodes = 17;
constexpr unsigned kCubeBytes = kNodes * kNodes * kNodes;  // 4913

}  // namespace dizcolor
