// A recording stand-in of the printhead colour correction for tests: it
// changes nothing and keeps every call.
#pragma once

#include <cstdint>
#include <vector>

#include "dizcolor/cocowrapper.h"

// RecordingCoCo overrides ModifyBin to turn its arguments into a CoCoCall and append it to calls,
// in call order. The two blocks are copied, so they outlive the caller's buffers, and a null block
// leaves its vector empty. The bin is kept as a bare address for comparing and may dangle later.
struct CoCoCall {
  std::vector<uint8_t> colorBlock, photoBlock;
  uint8_t dataFirst = 0, dataLast = 0;
  int32_t media = 0;
  tagColorCartridgeSetType cartridgeSet = 0;
  int32_t quality = 0;
  unsigned char* bin = nullptr;
  unsigned short test = 0;
  unsigned char algorithm = 0;
  int32_t subFamily = 0;
};

class RecordingCoCo : public CoCoWrapper {
 public:
  int ModifyBin(unsigned char* colorBlock, unsigned int colorLength, unsigned char* photoBlock,
                unsigned int photoLength, unsigned char* dataFile, int32_t mediaType,
                tagColorCartridgeSetType cartridgeSet, int32_t printQuality, unsigned char* bin,
                unsigned short coCoTest, unsigned char algorithm, int32_t printerSubFamily) override {
    CoCoCall c;
    if (colorBlock) c.colorBlock.assign(colorBlock, colorBlock + colorLength);
    if (photoBlock) c.photoBlock.assign(photoBlock, photoBlock + photoLength);
    // The data file has no null check: it must hold kCoCoDataFileSize bytes. Its two end bytes
    // stand for the whole.
    c.dataFirst = dataFile[0];
    c.dataLast = dataFile[kCoCoDataFileSize - 1];
    c.media = mediaType;
    c.cartridgeSet = cartridgeSet;
    c.quality = printQuality;
    c.bin = bin;
    c.test = coCoTest;
    c.algorithm = algorithm;
    c.subFamily = printerSubFamily;
    calls.push_back(c);
    return 1;
  }
  std::vector<CoCoCall> calls;
};
