/*
 * Turns grey or RGB pixels into a byte stream of chunks that can each be decoded without the one
 * before. EncodeImage cuts the image into bands; QuantiseBand pads a band to whole 8x8 blocks,
 * transforms and rounds them into a Band, and CodeChunk entropy-codes that Band and puts the
 * header in front. Because the two halves meet only in Band, a caller can alter coefficients
 * between them, but values must stay within the clamped ranges for which the code tables are
 * indexed.
 */
#include "tambelencoder.h"

#include <algorithm>
#include <cmath>

#include "huffman.h"
#include "tambel.h"

namespace tambeltest {

namespace {

using tambel::HuffCodec;

// Orthonormal 8x8 DCT as T.81 defines it (A.3.3).
void ForwardDct(const double in[64], double out[64]) {
  static double basis[8][8];
  static bool ready = false;
  if (!ready) {
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) {
        basis[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * M_PI / 16);
      }
    }
    ready = true;
  }
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) s += in[y * 8 + x] * basis[u][x] * basis[v][y];
      }
      // The basis rows carry sqrt(0.5) for frequency 0, so a flat block of value 100 gives 64 *
      // 100 * 0.5 / 4 = 800 at index 0, eight times its mean.
      out[v * 8 + u] = s / 4;
    }
  }
}

// Level-shifted component c of the pixel at (x, y), edges replicated.
double Sample(const uint8_t* pixels, int width, int height, int channels, size_t stride, int x, int y, int c) {
  // Only the upper ends are clamped, so x and y must not be negative. With width 10, columns 10 to
  // 15 of the second block repeat column 9.
  const uint8_t* p = pixels + static_cast<size_t>(std::min(y, height - 1)) * stride +
                     static_cast<size_t>(std::min(x, width - 1)) * channels;
  if (channels == 1) return p[0] - 128.0;
  const double r = p[0], g = p[1], b = p[2];
  switch (c) {
    // Only luminance is shifted by 128; the chrominance weights sum to zero, so those components
    // are already centred.
    case 0: return 0.299 * r + 0.587 * g + 0.114 * b - 128.0;
    case 1: return -0.168736 * r - 0.331264 * g + 0.5 * b;
    default: return 0.5 * r - 0.418688 * g - 0.081312 * b;
  }
}

class BitWriter {
 public:
  explicit BitWriter(bool stuffing) : stuffing_(stuffing) {}
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      // Bits enter at the low end and move up, so the first bit written ends as the highest of its
      // byte.
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((bits >> i) & 1));
      if (++n_ == 8) Flush();
    }
  }
  // Flush resets n_ on the eighth bit, which ends the padding; on a byte boundary nothing is
  // added. The buffer is moved out, so this is the last call on a writer.
  std::vector<uint8_t> Finish() {
    while (n_) Put(1, 1);
    return std::move(out_);
  }

 private:
  void Flush() {
    out_.push_back(acc_);
    if (acc_ == 0xFF && stuffing_) out_.push_back(0x00);
    acc_ = 0;
    n_ = 0;
  }
  bool stuffing_;
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

// Number of bits in the magnitude: 0 gives 0, 5 gives 3, -1023 gives 10.
int Category(int v) {
  int n = 0;
  for (int a = std::abs(v); a; a >>= 1) ++n;
  return n;
}

// Negative values are offset so that their top bit is 0: with n = 3, 5 is sent as 101 and -5 as -5
// + 8 - 1 = 2, or 010.
uint32_t AdditionalBits(int v, int n) { return static_cast<uint32_t>(v < 0 ? v + (1 << n) - 1 : v); }

void PutAc(BitWriter& w, const HuffCodec& hc, int run, int value) {
  const int size = Category(value);
  // Run goes in the high four bits and size in the low four, so run must be below 16: two zeros
  // before a 5 give 0x23.
  const int index = tambel::AcSymbolIndex(static_cast<uint8_t>(run << 4 | size));
  w.Put(hc.acCode[index], hc.acLen[index]);
  w.Put(AdditionalBits(value, size), size);
}

void CodeBlock(BitWriter& w, const HuffCodec& hc, const int32_t* block, int& predictor) {
  const int diff = block[0] - predictor;
  predictor = block[0];
  const int cat = Category(diff);
  w.Put(hc.dcCode[cat], hc.dcLen[cat]);
  w.Put(AdditionalBits(diff, cat), cat);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = block[tambel::kZigZag[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    // Long runs are written only once a non-zero value follows; a run of 35 gives two ZRL codes
    // and leaves 3 for PutAc.
    for (; run >= 16; run -= 16) w.Put(hc.acCode[tambel::kZrl], hc.acLen[tambel::kZrl]);
    PutAc(w, hc, run, v);
    run = 0;
  }
  // Trailing zeros collapse into one end code. When coefficient 63 is non-zero, run is 0 and the
  // block ends without it.
  if (run) w.Put(hc.acCode[tambel::kEob], hc.acLen[tambel::kEob]);
}

const HuffCodec& Codec(int set) {
  static tambel::Huffman huffman;
  return huffman.Codec(set);
}

}  // namespace

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

std::vector<uint8_t> MakeChunk(uint32_t height, uint32_t width, uint32_t quality, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  // The size word counts the header too: 100 data bytes give 116.
  PutWord(chunk, static_cast<uint32_t>(data.size() + 16));
  PutWord(chunk, height);
  PutWord(chunk, width);
  PutWord(chunk, quality);
  chunk.insert(chunk.end(), data.begin(), data.end());
  return chunk;
}

Band QuantiseBand(const uint8_t* pixels, int width, int height, int channels, size_t stride, int quality) {
  Band band;
  band.blocksWide = (width + 7) / 8;
  band.blocksHigh = (height + 7) / 8;
  band.planes = channels == 1 ? 1 : 3;
  band.coef.assign(static_cast<size_t>(band.blocksWide) * band.blocksHigh * band.planes * 64, 0);
  int32_t lum[64], chrom[64];
  tambel::ScaleQuantTable(tambel::kLuminanceQuant, quality, lum);
  tambel::ScaleQuantTable(tambel::kChrominanceQuant, quality, chrom);
  double in[64], out[64];
  for (int by = 0; by < band.blocksHigh; ++by) {
    for (int bx = 0; bx < band.blocksWide; ++bx) {
      for (int plane = 0; plane < band.planes; ++plane) {
        for (int i = 0; i < 64; ++i) {
          in[i] = Sample(pixels, width, height, channels, stride, bx * 8 + i % 8, by * 8 + i / 8, plane);
        }
        ForwardDct(in, out);
        const int32_t* q = plane == 0 ? lum : chrom;
        int32_t* block = band.Block(by * band.blocksWide + bx, plane);
        // The baseline ranges: DC differences within 11 bits, AC values within 10.
        for (int i = 0; i < 64; ++i) {
          const long v = std::lround(out[i] / q[i]);
          // The DC limits keep the largest difference at 1023 + 1024 = 2047, which is category 11.
          block[i] = static_cast<int32_t>(i == 0 ? std::clamp(v, -1024L, 1023L) : std::clamp(v, -1023L, 1023L));
        }
      }
    }
  }
  return band;
}

std::vector<uint8_t> CodeChunk(const Band& band, uint32_t width, uint32_t height, uint32_t quality, bool stuffing) {
  BitWriter w(stuffing);
  // Prediction restarts at zero in each chunk, with one predictor per plane.
  int predictors[3] = {0, 0, 0};
  const int positions = band.blocksWide * band.blocksHigh;
  for (int pos = 0; pos < positions; ++pos) {
    for (int plane = 0; plane < band.planes; ++plane) {
      CodeBlock(w, Codec(plane == 0 ? 0 : 1), band.Block(pos, plane), predictors[plane]);
    }
  }
  return MakeChunk(height, width, quality, w.Finish());
}

std::vector<uint8_t> EncodeImage(const uint8_t* pixels, int width, int height, int channels, int quality,
                                 int linesPerBand) {
  std::vector<uint8_t> out;
  const size_t stride = static_cast<size_t>(width) * channels;
  // linesPerBand must be positive or y never advances. A height of 100 at 32 lines gives bands of
  // 32, 32, 32 and 4, the last padded to 8 by QuantiseBand.
  for (int y = 0; y < height; y += linesPerBand) {
    const int lines = std::min(linesPerBand, height - y);
    const Band band = QuantiseBand(pixels + y * stride, width, lines, channels, stride, quality);
    const std::vector<uint8_t> chunk =
        CodeChunk(band, static_cast<uint32_t>(width), static_cast<uint32_t>(lines), static_cast<uint32_t>(quality));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace tambeltest
