// Fuzz target: the render tool's PPM reader.
#include <cstddef>
#include <cstdint>

#include "ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  colorrender::Image img;
  if (colorrender::ParsePpm(data, size, img) && img.rgb.size() != static_cast<size_t>(img.width) * img.height * 3)
    __builtin_trap();
  return 0;
}
