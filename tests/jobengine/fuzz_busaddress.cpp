// The dialog client's reading of a bus address file: any bytes give an
// address that is a single unix: address, or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "events/vuzclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string a = vuz::addressFromFile(data, size);
  if (!a.empty() && (!vuz::acceptableAddress(a) || a.size() >= 150 || a.find('\0') != std::string::npos)) abort();
  return 0;
}
