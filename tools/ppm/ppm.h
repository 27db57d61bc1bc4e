// Reader of binary PPM images (P6, 8 bits per sample) for the development tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cvntools {

struct PpmImage {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* pixels = nullptr;  // width * height RGB triplets, borrowed
};

// Largest side accepted, in pixels.
constexpr uint32_t kMaxPpmSide = 65535;

// Parses `size` bytes. On success the pixels point into `data`. On failure
// `error` says why and false is answered; nothing outside `data` is read.
bool ParsePpm(const uint8_t* data, size_t size, PpmImage& image, std::string& error);

// A PPM file read whole; `image.pixels` points into `bytes`.
struct PpmFile {
  std::vector<uint8_t> bytes;
  PpmImage image;
};

// Reads and parses the file at `path`; on failure `error` says why.
bool ReadPpmFile(const std::string& path, PpmFile& file, std::string& error);

}  // namespace cvntools
