// BrackwenCoCo: the printhead colour correction of the pa08 family, served
// by the plug-in under the name "BrackwenCoCo" on the CoCoWrapper seam. The
// colour element creates it at document start and calls ModifyBin for every
// bin of a page's colour table; it keeps no state between calls.
#pragma once

#include <cstdint>

#include "dizcolor/cocowrapper.h"

class BrackwenCoCo : public CoCoWrapper {
 public:
  // Corrects the bin in place for the installed heads, or leaves it; writes
  // the test files when `coCoTest` is 1. Answers 1 when the bin changed.
  int ModifyBin(unsigned char* colorBlock, unsigned int colorLength, unsigned char* photoBlock,
                unsigned int photoLength, unsigned char* dataFile, int32_t mediaType,
                tagColorCartridgeSetType cartridgeSet, int32_t printQuality, unsigned char* bin, unsigned short coCoTest,
                unsigned char algorithm, int32_t printerSubFamily) override;

  // One correction run for one colour head (record = block + 1, 266 bytes).
  bool DoOneHeadCoCo(unsigned char* dataFile, const unsigned char* colorRecord, int32_t media, int32_t quality,
                     unsigned char* bin, int32_t subFamily);
  // One run for a colour and a photo head on a six-plane bin.
  bool DoTwoHeadCoCo(unsigned char* dataFile, const unsigned char* colorRecord, const unsigned char* photoRecord,
                     int32_t media, int32_t quality, unsigned char* bin, int32_t subFamily);
};

namespace coco {

// How ModifyBin treats a cartridge set.
enum class HeadArrangement { kNone, kOneHead, kTwoHeads };
HeadArrangement ArrangementOf(tagColorCartridgeSetType cartridgeSet);

// The literal names of the test files (opened in the debug directory).
extern const char kOriginalTableFile[];
extern const char kModifiedTableFile[];
extern const char kCmyRecordFile[];
extern const char kKcmRecordFile[];

}  // namespace coco
