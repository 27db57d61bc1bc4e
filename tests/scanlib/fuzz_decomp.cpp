// Decomp on arbitrary ring contents: the first bytes choose the scan (width,
// channels, byte stuffing) and how far the ring is read; the output block
// has a fixed size, sitting at the end of its allocation so that any write
// past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scanlib/cdecomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 200000) return 0;
  const int width = 1 + (data[0] | (data[1] & 0x03) << 8);  // 1..1024
  const int channels = data[1] & 0x80 ? 3 : 1;
  const int stuffing = data[1] & 0x40 ? 0 : 1;
  const int chunks = 1 + (data[2] & 0x07);
  const int outSize = 1024 * (1 + (data[3] & 0x7F));
  std::vector<uint8_t> ring(data + 4, data + size);
  if (ring.empty()) ring.push_back(0);
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(outSize)));
  CDecompTambel dec(stuffing);
  dec.StartDecomp(width, 64, channels, channels * 8);
  for (int i = 0; i < chunks; ++i) {
    int converted = 0, generated = 0;
    dec.Decomp(ring.data(), static_cast<int>(ring.size()), &converted, out, outSize, &generated);
  }
  std::free(out);
  return 0;
}
