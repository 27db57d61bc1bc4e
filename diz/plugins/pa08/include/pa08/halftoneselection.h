// Which kernel halftones a page: one table of rows by binary descriptor,
// refined by the page properties "Azurline" and "UseAlternateModes", and the
// page geometry that follows from a row.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

enum class HalftoneCondition : uint8_t {
  kAny,             // neither property is consulted (also: what is left)
  kAzurlineIs,      // "Azurline" equals the row's value
  kAlternateModes,  // "UseAlternateModes" is not 0
};

// Byte count of an output plane: P = ceil(scale * width / 8), Q the same at
// twice the columns (the colour planes of the Mixed print mode).
enum class HalftonePlaneSize : uint8_t { kNone, kP, kQ };

struct HalftoneSelection {
  int32_t descriptors[2];  // the descriptors the row serves (0: none)
  uint32_t resolution;     // output dots per inch
  tagDIZRasterFormatType format;
  uint8_t timesP, timesQ;  // bytes per raster = timesP * P + timesQ * Q
  HalftoneCondition condition;
  uint32_t value;          // the "Azurline" value of kAzurlineIs
  const char* kernel;      // a name of the kernel catalog
  uint32_t algorithmId;
  HalftonePlaneSize planes[2];  // each C, M, Y plane (or the only one); each further plane
};

const HalftoneSelection* HalftoneSelectionTable(unsigned* count);

// The descriptor's rows are tried top down; null when it has none.
const HalftoneSelection* SelectHalftone(int32_t descriptor, uint32_t azurline, uint32_t alternateModes);

struct HalftoneGeometry {
  uint32_t scale = 0;  // output pixels per input pixel
  uint32_t width = 0;  // input pixels per raster
  uint32_t P = 0, Q = 0;
  uint32_t bytesPerRaster = 0;
  uint32_t planeBytes[2] = {0, 0};
  uint32_t planePixels[2] = {0, 0};
};

// The page geometry of a row: 0, or the DIZ status that refuses the page
// with `why` saying which value: 14 when the horizontal input resolution
// is 0 or does not divide the row's resolution into a whole scale, 18 when
// the width is 0 or a byte or row size would not fit 32 bits.
int ComputeHalftoneGeometry(const HalftoneSelection& row, uint32_t printableWidth, uint32_t leftOverSpray,
                            uint32_t rightOverSpray, uint32_t horizontalInputResolution, HalftoneGeometry* geometry,
                            const char** why);
