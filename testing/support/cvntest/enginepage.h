// Whole pages through tools/hpedriver: the staged tree, the driver run with
// its standard error kept in a file, the test images, the dots of a
// decoded plane, and a preview's ink against the page it printed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cvntest/process.h"

namespace cvntest {

inline std::string StageDir() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : ".";
}

// Runs `args` (args[0] the program) with standard error into `errPath` (and
// standard output into `outPath` when given); answers the exit status, -1
// when it did not start or did not exit.
inline int RunWithErrors(std::vector<std::string> args, const std::string& errPath, const std::string& outPath = "") {
  SpawnSpec spec;
  spec.stderrPath = errPath;
  spec.stdoutPath = outPath;
  return RunToExit(args, spec);
}

enum class PageImage { kColour, kBlack, kInks };

// The four stripes of a PageImage::kInks page, left to right.
inline constexpr unsigned char kInkStripes[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};

// 64 x 48 pixels (the pattern repeats on taller pages). Colour: hue ramps
// over the top third, pale hues over the second, a black bar below. Black:
// grey and black squares on white. Inks: cyan, magenta, yellow and black
// stripes.
inline void WritePageImage(const std::string& path, PageImage kind, int h = 48) {
  const int w = 64;
  std::string pixels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char r, g, b;
      if (kind == PageImage::kInks) {
        const unsigned char* ink = kInkStripes[x * 4 / w];
        r = ink[0], g = ink[1], b = ink[2];
      } else if (kind == PageImage::kColour) {
        const int band = y % 48 / 16;  // 0 full, 1 pale, 2 black
        const int scale = band == 1 ? 4 : 1, lift = band == 1 ? 192 : 0;
        r = band == 2 ? 0 : static_cast<unsigned char>(lift + x * 4 / scale);
        g = band == 2 ? 0 : static_cast<unsigned char>(lift + (y % 16) * 16 / scale);
        b = band == 2 ? 0 : static_cast<unsigned char>(lift + (255 - x * 4) / scale);
      } else {
        const unsigned char v = ((x / 8 + y / 8) % 2) ? 255 : static_cast<unsigned char>(x * 2);
        r = g = b = v;
      }
      pixels += static_cast<char>(r);
      pixels += static_cast<char>(g);
      pixels += static_cast<char>(b);
    }
  }
  std::ofstream(path, std::ios::binary) << "P6\n" << w << " " << h << "\n255\n" << pixels;
}

// A page of black text on white: "THE QUICK BROWN FOX JUMPS OVER THE LAZY
// DOG 0123456789" in 5 x 7 letters drawn `scale` pixels to a letter pixel,
// line after line until `h` rows are filled; `w` x `h` pixels.
inline void WriteTextPage(const std::string& path, int w, int h, int scale = 4) {
  // Rows of each glyph, top first, bit 4 the leftmost column.
  static const unsigned char kGlyphs[37][7] = {
      {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // A B
      {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // C D
      {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // E F
      {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // G H
      {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // I J
      {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // K L
      {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // M N
      {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // O P
      {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // Q R
      {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // S T
      {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // U V
      {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // W X
      {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Y Z
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 0 1
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 2 3
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 4 5
      {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 6 7
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 8 9
      {0, 0, 0, 0, 0, 0, 0},                                                                  // space
  };
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";
  auto glyph = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' : c >= '0' && c <= '9' ? 26 + c - '0' : 36; };
  const int cell = 6 * scale, line = 10 * scale, margin = 2 * scale;
  const int perLine = std::max(1, (w - 2 * margin) / cell);
  std::string pixels(static_cast<size_t>(w) * h * 3, static_cast<char>(255));
  size_t next = 0;
  for (int top = margin; top + 7 * scale <= h; top += line)
    for (int k = 0; k < perLine; ++k) {
      const unsigned char* rows = kGlyphs[glyph(text[next++ % text.size()])];
      for (int y = 0; y < 7 * scale; ++y)
        for (int x = 0; x < 5 * scale; ++x)
          if (rows[y / scale] & (0x10 >> (x / scale))) {
            const size_t at = (static_cast<size_t>(top + y) * w + margin + k * cell + x) * 3;
            pixels[at] = pixels[at + 1] = pixels[at + 2] = 0;
          }
    }
  std::ofstream(path, std::ios::binary) << "P6\n" << w << " " << h << "\n255\n" << pixels;
}

struct PpmImage {
  size_t width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// A binary PPM (P6, maximum 255) as the tools write it; false otherwise.
inline bool ReadPpm(const std::string& path, PpmImage* image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  unsigned max = 0;
  if (!(in >> magic >> image->width >> image->height >> max) || magic != "P6" || max != 255) return false;
  in.get();
  image->rgb.assign(image->width * image->height * 3, 0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(image->rgb.data()), static_cast<std::streamsize>(image->rgb.size())));
}

// Pixels of `preview` with ink (not white) and how many of them fall on dark
// pixels of `page` (red, green and blue below 128 on average); the two on
// one grid.
struct InkOnPage {
  uint64_t inked = 0, onDark = 0, dark = 0;
};
inline InkOnPage CompareInk(const PpmImage& preview, const PpmImage& page) {
  InkOnPage r;
  auto darkAt = [&](size_t x, size_t y) {
    if (x >= page.width || y >= page.height) return false;
    const unsigned char* p = &page.rgb[(y * page.width + x) * 3];
    return p[0] + p[1] + p[2] < 3 * 128;
  };
  for (size_t y = 0; y < page.height; ++y)
    for (size_t x = 0; x < page.width; ++x) r.dark += darkAt(x, y) ? 1 : 0;
  for (size_t y = 0; y < preview.height; ++y)
    for (size_t x = 0; x < preview.width; ++x) {
      const unsigned char* p = &preview.rgb[(y * preview.width + x) * 3];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      ++r.inked;
      r.onDark += darkAt(x, y) ? 1 : 0;
    }
  return r;
}

inline uint64_t PlaneDots(const std::vector<uint8_t>& plane) {
  uint64_t n = 0;
  for (uint8_t b : plane) n += static_cast<uint64_t>(__builtin_popcount(b));
  return n;
}

}  // namespace cvntest
