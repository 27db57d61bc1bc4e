// Reader of binary PPM images (P6, 8 bits per sample) and, through the
// Pnm functions, binary PGM images (P5) for the development tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cvntools {

struct PpmImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 3;            // 3 (RGB) or, from a PGM, 1 (gray)
  const uint8_t* pixels = nullptr;  // width * height * channels samples, borrowed
};

// Largest side accepted, in pixels.
constexpr uint32_t kMaxPpmSide = 65535;

// Parses `size` bytes. On success the pixels point into `data`. On failure
// `error` says why and false is answered; nothing outside `data` is read.
bool ParsePpm(const uint8_t* data, size_t size, PpmImage& image, std::string& error);

// The same for a PPM (P6) or a PGM (P5).
bool ParsePnm(const uint8_t* data, size_t size, PpmImage& image, std::string& error);

// A PPM file read whole; `image.pixels` points into `bytes`.
struct PpmFile {
  std::vector<uint8_t> bytes;
  PpmImage image;
};

// Reads and parses the file at `path`; on failure `error` says why.
bool ReadPpmFile(const std::string& path, PpmFile& file, std::string& error);
// A PPM or PGM file.
bool ReadPnmFile(const std::string& path, PpmFile& file, std::string& error);

}  // namespace cvntools
