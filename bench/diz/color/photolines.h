// Photograph-like test content for the colour benchmarks: smooth gradients
// with fine noise, so that few neighbouring pixels repeat.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// `count` RGB lines of `width` pixels.
inline std::vector<uint8_t> PhotoLines(unsigned count, unsigned width) {
  std::vector<uint8_t> img(static_cast<size_t>(count) * width * 3);
  std::mt19937 rng(1);
  for (unsigned y = 0; y < count; ++y)
    for (unsigned x = 0; x < width; ++x) {
      uint8_t* p = &img[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.003 + y * 0.05) + rng() % 7);
      p[1] = static_cast<uint8_t>(128 + 100 * std::cos(x * 0.002) + rng() % 7);
      p[2] = static_cast<uint8_t>((x * 255 / width + rng() % 5) & 255);
    }
  return img;
}
