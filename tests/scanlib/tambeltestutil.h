// Helpers of the Tambel tests: hand-assembled chunks from bit strings, and
// generated test images.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tambelencoder.h"

namespace tambeltest {

// Bytes of a bit string ("101 1010", blanks ignored), the last byte filled
// with 1 bits, 0xFF followed by a stuffing byte.
inline std::vector<uint8_t> Bits(const std::string& text) {
  std::vector<uint8_t> out;
  int acc = 0, n = 0;
  auto put = [&](int bit) {
    acc = acc << 1 | bit;
    if (++n == 8) {
      out.push_back(static_cast<uint8_t>(acc));
      if (acc == 0xFF) out.push_back(0);
      acc = n = 0;
    }
  };
  for (char c : text) {
    if (c == '0' || c == '1') put(c - '0');
  }
  while (n) put(1);
  return out;
}

inline std::vector<uint8_t> Chunk(uint32_t height, uint32_t width, uint32_t quality, const std::vector<uint8_t>& data) {
  return MakeChunk(height, width, quality, data);
}

// `length` bytes (default: `size`, at least the header) of a chunk whose
// header says `size`, zeros after the header: refused and waiting chunks.
inline std::vector<uint8_t> ChunkOfSize(uint32_t size, uint32_t height, uint32_t width, size_t length = 0) {
  std::vector<uint8_t> c;
  for (uint32_t word : {size, height, width, 80u}) PutWord(c, word);
  c.resize(length ? length : (size > c.size() ? size : c.size()), 0);
  return c;
}

// A smooth test picture: gradients with a slow wave, inside 16..240 so no
// sample saturates after coding.
inline std::vector<uint8_t> TestImage(int width, int height, int channels) {
  std::vector<uint8_t> img(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const double wave = 40 * std::sin((x + 2 * y + 50 * c) / 23.0) * std::cos((y - x) / 37.0);
        const double ramp = 128 + 60 * std::sin((x * (c + 1)) / 301.0 + y / 211.0);
        double v = ramp + wave;
        v = v < 16 ? 16 : (v > 240 ? 240 : v);
        img[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return img;
}

}  // namespace tambeltest
