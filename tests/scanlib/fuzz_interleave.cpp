// Interleaving with arbitrary layouts: the first 12 bytes give the page and
// the layout the scanner reported (offsets and trim may be negative or past
// the line), the rest is the line data.
#include <cstdint>
#include <cstring>

#include "scanlib/databuffer.h"
#include "scanlib/imagehandlers.h"

namespace {
int16_t Signed(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > 200000) return 0;
  const int channels = data[0] & 1 ? 3 : 1;
  const int width = data[1] | (data[2] & 7) << 8;
  const int stride = (data[3] | (data[4] & 7) << 8);
  ImageData image;
  image.SetAttributes(stride / channels, 64, stride, channels == 3 ? RGB : GRAY, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
  image.SetInterleaveInfo(width, 64, Signed(data + 5), 0, Signed(data + 7));
  DataBuffer scan;
  scan.SetRawData(data + 12, static_cast<int>(size - 12));
  scan.SetProcessedDataSize(static_cast<int>(size - 12));
  InterleaveHandler().DoInterleave(&scan, &image);
  return 0;
}
