// The discovery settings reader over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devcomm/discoverysettings.h"

// Hands the fuzzer's bytes, by pointer and length without a terminating zero, to the settings
// parser with fresh objects, ignoring the outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cvn::discovery::Settings settings;
  std::vector<std::string> problems;
  cvn::discovery::parseSettings(std::string_view(reinterpret_cast<const char*>(data), size), settings, problems);
  return 0;
}
