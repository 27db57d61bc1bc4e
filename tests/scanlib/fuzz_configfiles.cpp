// Both configuration readers on the same arbitrary text: the feature-file
// reader (then every computed key) and the SANE configuration reader.
#include <cstdint>
#include <cstdio>

#include "scanlib/configreader.h"
#include "scanlib/saneconfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 100000) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return 0;
  FlatFileReader features;
  features.LoadConfigStream(f);
  for (const char* key : {"SCANOFFSETX", "SCANOFFSETY", "SCANWIDTH", "SCANHEIGHT", "PIXELS_PER_LINE", "LINES",
                          "BYTES_PER_LINE"}) {
    features.GetIntOption(key);
  }
  features.GetStringOption("SCLIB");
  std::rewind(f);
  SaneConfReader scanners;
  scanners.LoadConfStream(f);
  scanners.isFound(0x1234, 0x5678);
  scanners.GetFeatureFile(0x03F0, 0x0001);
  std::fclose(f);
  return 0;
}
