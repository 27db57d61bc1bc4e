// A synthetic 600-dpi RGB page with what printed pages hold, at any size: a
// white margin; black and coloured text (sharp glyph-like strokes); white
// lines; grey and ink ramps across; flat patches from pale to full ink; a
// smooth two-way gradient beside a noisy photo-like area; and a band inked
// only in its middle third, so lines start and end away from the page's
// edges. Bands are fractions of the height, so a small page passes every
// kind of line a Letter page does, and the same generator serves the golden
// tests (small) and the benchmarks (Letter). The noise is a fixed LCG: the
// page is the same bytes on every machine.
//
// Also the FNV-1a hash the golden tests keep, and a PPM writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace cvntest {

namespace syntheticpage {

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Lcg {
  uint32_t state;
  int Next(int range) {  // 0 .. range - 1
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<uint32_t>(range));
  }
};

// A glyph cell 12 pixels wide and 20 high (10-point text at 600 dpi is about
// twice that; this is denser): strokes chosen by the cell's number.
inline bool Glyph(uint32_t cell, uint32_t gx, uint32_t gy) {
  const uint32_t shape = (cell * 2654435761u) >> 27;  // 0 .. 31
  if (gx >= 10 || gy >= 16) return false;            // the gap between letters and lines
  const bool stem = gx < 2, right = gx >= 8, top = gy < 2, middle = gy >= 7 && gy < 9, bottom = gy >= 14;
  return (stem && (shape & 1)) || (right && (shape & 2)) || (top && (shape & 4)) || (middle && (shape & 8)) ||
         (bottom && (shape & 16)) || (stem && shape == 0);
}

}  // namespace syntheticpage

// The page, `width` x `height` pixels, RGB, rows top down.
inline std::vector<uint8_t> SyntheticPage(uint32_t width, uint32_t height) {
  using namespace syntheticpage;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 255);
  const uint32_t margin = width / 32;
  const uint32_t left = margin, right = width > margin ? width - margin : 0;
  const uint32_t inner = right > left ? right - left : 1;
  Lcg noise{12345};
  // Band limits in 1/100 of the height.
  auto at = [&](unsigned percent) { return static_cast<uint32_t>(uint64_t{height} * percent / 100); };
  const uint32_t textEnd = at(20), blankEnd = at(23), rampEnd = at(42), patchEnd = at(56), photoEnd = at(80);
  for (uint32_t y = margin < height ? margin / 2 : 0; y + margin / 2 < height; ++y) {
    uint8_t* row = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (uint32_t x = left; x < right; ++x) {
      uint8_t* p = row + static_cast<size_t>(x) * 3;
      const uint32_t u = x - left;  // across the inked width
      if (y < textEnd) {
        // Words of 3 to 7 letters; every fourth text line in colour.
        const uint32_t line = y / 20, cell = u / 12, word = cell % 9;
        if (word < 3 + line % 5 && Glyph(cell + 131 * line, u % 12, y % 20)) {
          static const uint8_t kInk[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {200, 0, 30}};
          const uint8_t* ink = kInk[line % 4];
          p[0] = ink[0], p[1] = ink[1], p[2] = ink[2];
        }
      } else if (y < blankEnd) {
        // White lines.
      } else if (y < rampEnd) {
        // Six ramps, dark on the left to white on the right: grey, C, M, Y,
        // red, blue.
        const uint32_t band = (y - blankEnd) * 6 / (rampEnd - blankEnd);
        const int v = static_cast<int>(255 * u / inner);
        static const uint8_t kFull[6][3] = {{0, 0, 0},     {0, 255, 255}, {255, 0, 255},
                                            {255, 255, 0}, {255, 0, 0},   {0, 0, 255}};
        for (int c = 0; c < 3; ++c) p[c] = Clamp(kFull[band][c] + (255 - kFull[band][c]) * v / 255);
      } else if (y < patchEnd) {
        // Two rows of twelve flat patches: full inks and their mixes above,
        // pale tints and greys below (the lightest levels decide few dots).
        static const uint8_t kPatches[24][3] = {
            {0, 255, 255},   {255, 0, 255},   {255, 255, 0},   {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
            {0, 0, 0},       {128, 128, 128}, {64, 32, 16},    {30, 90, 160},   {180, 40, 120},  {90, 160, 40},
            {250, 250, 250}, {252, 248, 244}, {240, 250, 255}, {255, 240, 250}, {248, 255, 235}, {230, 230, 230},
            {210, 210, 210}, {192, 200, 224}, {224, 192, 200}, {200, 224, 192}, {254, 254, 254}, {253, 255, 251}};
        const uint32_t patchRow = (y - rampEnd) * 2 / (patchEnd - rampEnd);
        const uint8_t* c = kPatches[patchRow * 12 + u * 12 / inner];
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
      } else if (y < photoEnd) {
        const int gy = static_cast<int>(255 * (y - patchEnd) / (photoEnd - patchEnd));
        const int gx = static_cast<int>(255 * u / inner);
        if (u < inner / 2) {
          // A smooth gradient: red across, green down, blue against both.
          p[0] = Clamp(2 * gx), p[1] = Clamp(gy), p[2] = Clamp(255 - (2 * gx + gy) / 2);
        } else {
          // A photo: soft blobs of colour with grain.
          const int grain = noise.Next(41) - 20;
          const int blob = ((u / 37 + y / 29) % 3) * 40;
          p[0] = Clamp(120 + blob - gy / 3 + grain), p[1] = Clamp(90 + gx / 4 + grain),
          p[2] = Clamp(60 + gy / 2 - blob / 2 + grain);
        }
      } else if (u >= inner / 3 && u < 2 * inner / 3) {
        // Ink only in the middle third: noise over a dark diagonal edge.
        const bool dark = (u - inner / 3) > (y - photoEnd) * 2;
        const int base = dark ? 40 : 200;
        p[0] = Clamp(base + noise.Next(61) - 30), p[1] = Clamp(base + noise.Next(61) - 30),
        p[2] = Clamp(base - 20 + noise.Next(61) - 30);
      }
    }
  }
  return rgb;
}

inline bool WritePpm(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

// 64-bit FNV-1a, chained through `hash`.
constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;
inline uint64_t Fnv1a(const void* data, size_t size, uint64_t hash = kFnvStart) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

inline std::string HashText(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace cvntest
