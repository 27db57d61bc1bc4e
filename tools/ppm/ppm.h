// Reader of binary PPM images (P6, 8 bits per sample) and, through the
// Pnm functions, binary PGM images (P5) for the development tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// A PPM file read a band of rows at a time: the header when opened, the rows
// on demand, so only the caller's band is ever held. The header goes through
// the parser of ParsePpm; a header longer than kMaxHeader bytes is refused.
class PpmBandReader {
 public:
  static constexpr size_t kMaxHeader = 65536;

  PpmBandReader() = default;
  ~PpmBandReader();
  PpmBandReader(const PpmBandReader&) = delete;
  PpmBandReader& operator=(const PpmBandReader&) = delete;

  // Opens the file and reads its header; `Image()` then has the size (its
  // pixels stay null).
  bool Open(const std::string& path, std::string& error);
  const PpmImage& Image() const { return image_; }
  size_t RowBytes() const { return static_cast<size_t>(image_.width) * image_.channels; }

  // The next `rows` rows into `out` (rows * RowBytes() bytes). False when
  // that passes the last row, or the file ends or fails before them.
  bool ReadRows(uint32_t rows, uint8_t* out, std::string& error);
  // Back to the first row, to read the image again (a file that cannot seek
  // cannot).
  bool Rewind(std::string& error);

 private:
  FILE* file_ = nullptr;
  PpmImage image_;
  long pixelsAt_ = 0;             // offset of the first row
  std::vector<uint8_t> pending_;  // samples read with the header, not yet handed out
  size_t pendingAt_ = 0;
  uint32_t nextRow_ = 0;
};

}  // namespace cvntools
