// Whole pages through tools/hpedriver: the staged tree, the driver run with
// its standard error kept in a file, the two test images, and the dots of a
// decoded plane.
#pragma once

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

inline uint64_t PlaneDots(const std::vector<uint8_t>& plane) {
  uint64_t n = 0;
  for (uint8_t b : plane) n += static_cast<uint64_t>(__builtin_popcount(b));
  return n;
}

}  // namespace cvntest
