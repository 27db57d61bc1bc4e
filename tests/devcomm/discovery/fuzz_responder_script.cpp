// The discovery responder's script parser and packet builder over arbitrary
// text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "responder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  discoveryresponder::Script script;
  std::string error;
  discoveryresponder::parseScript(std::string(reinterpret_cast<const char*>(data), size), script, error);
  return 0;
}
