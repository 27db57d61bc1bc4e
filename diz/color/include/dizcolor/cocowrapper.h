// The printhead colour correction as the colour element sees it. Declared
// here once; the pa08 halftoning plug-in implements it (class name
// "BrackwenCoCo"), and the colour element creates it by the document's
// "CoCoClassName" through the framework.
#pragma once

#include <cstdint>

#include "dizcolor/colortypes.h"

// Size of the colour-correction data file the element reads whole.
constexpr uint32_t kCoCoDataFileSize = 26540;

class CoCoWrapper {
 public:
  // Corrects one colour-table bin in place, or leaves it. All pointers are
  // lent for the call; the two printhead blocks are only read; the data-file
  // buffer (kCoCoDataFileSize bytes) may be rewritten to host byte order.
  // The enumeration arguments are the engine's values as plain numbers
  // (media class, print quality, printer sub-family). The answer is not used.
  virtual int ModifyBin(unsigned char* colorBlock, unsigned int colorLength, unsigned char* photoBlock,
                        unsigned int photoLength, unsigned char* dataFile, int32_t mediaType,
                        tagColorCartridgeSetType cartridgeSet, int32_t printQuality, unsigned char* bin,
                        unsigned short coCoTest, unsigned char algorithm, int32_t printerSubFamily) = 0;
  virtual ~CoCoWrapper() = default;
};
