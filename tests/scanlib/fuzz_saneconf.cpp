// The backend's SANE configuration file: usb lines and network settings.
#include <cstdint>
#include <cstdio>

#include "scanlib/saneconfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  // The cast only meets fmemopen's signature: with mode "r" nothing is written through the stream
  // into the const input.
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return 0;
  SaneConfReader conf;
  conf.LoadConfStream(f);
  std::fclose(f);
  const NetSettings& net = conf.GetNetSettings();
  // Whatever the lines say, both times must come out at least 1; zero or a negative number traps.
  if (net.readTimeoutMs < 1 || net.tickleWaitMs < 1) __builtin_trap();
  for (const ScannerInfo& s : conf.GetScannerList()) (void)conf.GetFeatureFile(s.iVID, s.iPID);
  return 0;
}
