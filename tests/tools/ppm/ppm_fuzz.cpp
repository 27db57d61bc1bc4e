/*
 * Hands the same bytes to both parsers and, for each image accepted, reads width times height
 * times channels bytes, so a sanitizer build catches a pixel range reaching past valid memory.
 */
#include "ppm.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (auto parse : {cvntools::ParsePpm, cvntools::ParsePnm}) {
    cvntools::PpmImage image;
    std::string error;
    if (!parse(data, size, image, error)) continue;
    // Touch every pixel byte the parser promised.
    volatile uint8_t sum = 0;
    const size_t n = static_cast<size_t>(image.width) * image.height * image.channels;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + image.pixels[i]);
  }
  return 0;
}
