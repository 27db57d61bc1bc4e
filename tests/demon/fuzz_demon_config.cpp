// A configuration file's text through the line reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demon/config.h"

// Parses arbitrary bytes as configuration text on top of a fresh set of defaults and drops both
// the result and the problem list, so a finding can come only from a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > demon::kConfigMaxBytes) return 0;
  demon::DemonConfig config = demon::DefaultDemonConfig();
  std::vector<std::string> problems;
  demon::ParseDemonConfig(std::string_view(reinterpret_cast<const char*>(data), size), config, &problems);
  return 0;
}
