// Test-only Tambel encoder: images into Tambel chunks (16-byte big-endian
// header, then the band's blocks coded with the Annex K tables, 0xFF bytes
// stuffed, the last byte filled with 1 bits). Grey images give one
// luminance block per position, colour (RGB) images Y, Cb, Cr blocks at
// full resolution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambeltest {

// Quantised coefficients of one band: for each block position in raster
// order, `planes` blocks of 64 values in natural order.
struct Band {
  int blocksWide = 0;
  int blocksHigh = 0;
  int planes = 1;
  std::vector<int32_t> coef;
  int32_t* Block(int position, int plane) { return coef.data() + (static_cast<size_t>(position) * planes + plane) * 64; }
  const int32_t* Block(int position, int plane) const {
    return coef.data() + (static_cast<size_t>(position) * planes + plane) * 64;
  }
};

// Forward DCT and quantisation of width x height pixels (`channels` bytes
// each, rows `stride` bytes apart), edges replicated to whole blocks.
Band QuantiseBand(const uint8_t* pixels, int width, int height, int channels, size_t stride, int quality);

// One chunk from quantised coefficients; the header carries the given
// width, height and quality.
std::vector<uint8_t> CodeChunk(const Band& band, uint32_t width, uint32_t height, uint32_t quality,
                               bool stuffing = true);

// A chunk: the 16-byte header (size of header and data, height, width,
// quality) and the data.
std::vector<uint8_t> MakeChunk(uint32_t height, uint32_t width, uint32_t quality, const std::vector<uint8_t>& data);

// A big-endian 32-bit word appended to `out`.
void PutWord(std::vector<uint8_t>& out, uint32_t v);

// A whole image as chunks of `linesPerBand` lines, one after the other.
std::vector<uint8_t> EncodeImage(const uint8_t* pixels, int width, int height, int channels, int quality,
                                 int linesPerBand = 32);

}  // namespace tambeltest
