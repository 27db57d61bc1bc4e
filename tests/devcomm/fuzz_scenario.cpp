// The scenario parser of the simulated printer over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  printersim::Scenario sc;
  std::string error;
  printersim::parseScenario(std::string(reinterpret_cast<const char*>(data), size), sc, error);
  return 0;
}
