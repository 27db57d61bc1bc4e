// Any bytes through the stream reader: it stops at the first byte that does
// not fit, within its decoding limit, and never reads past the input.
#include "prnstream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prn::Document document;
  prn::Limits limits;
  limits.maxDecodedBytes = 64u << 20;
  std::string why;
  size_t where = 0;
  prn::Decode(data, size, &document, &why, &where, limits);
  return 0;
}
