// A TCP byte stream through the HBN3 reassembly: each piece is two bytes of
// length (big-endian) then the bytes; everything handed out is drained.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "scanlib/hbn3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 400000) return 0;
  HBN3 h;
  static std::vector<unsigned char> area(HBN3::kBufferSize);
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t want = (static_cast<size_t>(data[at]) << 8 | data[at + 1]) + 1;
    at += 2;
    const size_t n = std::min(want, size - at);
    if (n == 0) break;
    if (data[at] == 0xFF && n == 1) h.destroyBuffer();
    h.setHBNData(data + at, static_cast<int>(n));
    at += n;
    int got = 0, result = 0;
    do {
      result = h.getHBNData(area.data(), &got);
      if (got < 0 || got > HBN3::kBufferSize) __builtin_trap();
    } while (got > 0 && result != HBN3::HBN3_STREAM_ERROR);
  }
  return 0;
}
