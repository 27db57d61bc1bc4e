// The print modes of every printer family, one row per (family, descriptor):
// what the colour element and the raster expansion element both need to
// know about a mode. Both read this one table, so the number of print lines
// the colour element makes of an input line is always the number the
// expansion element counts with.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

namespace dizmodes {

struct PrintModeRow {
  int32_t family;      // the page's "PrinterFamily"
  int32_t descriptor;  // the page's "CMYKBinaryDescriptor"
  // Cartridge-set letter of the colour tables and the colour element's
  // output planes; 0 and 0 for a mode whose colour tables the colour
  // element does not know.
  char cartridgeSet;
  uint8_t planes;
  // Native vertical resolution of the mode in rows per inch; 0: the mode
  // prints one line per input line whatever the input resolution.
  uint16_t nativeResolution;
  // The mode prints at 600 rows instead when "UseAlternateModes" is 2.
  bool alternateAt600;
};

// The row of a mode, or null when the table has none.
DIZ_EXPORT const PrintModeRow* FindPrintMode(int32_t family, int32_t descriptor);

// Print lines per input line: native resolution / vertical input resolution
// (remainder dropped), 1 for a fixed mode. 0 when the input resolution is 0
// or above the mode's own.
DIZ_EXPORT uint32_t LinesPerInputLine(const PrintModeRow& row, uint16_t useAlternateModes,
                                      uint32_t verticalInputResolution);

}  // namespace dizmodes
