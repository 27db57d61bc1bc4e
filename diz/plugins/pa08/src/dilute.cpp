// The test patterns of the light-ink print modes: ramps and patches of
// cyan, magenta, yellow and the light inks, a row of bands every 600 lines.
#include <cstdint>

#include "pa08/ehalftonemodule.h"
#include "pa08/halftone.h"

namespace {

// Spans end at pixel 3899 at the latest, so none runs into the next plane.
constexpr uint32_t kPlaneStride = 4800;  // the pattern's planes lie this far apart
constexpr uint32_t kPatternBytes = 6 * kPlaneStride;
constexpr uint32_t kLinesPerBand = 600;
// 20 bands of 600 lines, numbered 0 to 19; lines past them stay blank.
constexpr uint32_t kPatternLines = 12000;

constexpr uint8_t kLightSteps[5] = {224, 232, 240, 248, 255};
constexpr uint8_t kGraySteps[8] = {0, 36, 73, 109, 146, 182, 219, 255};

// What a span of one plane holds, band = line / 600:
enum class Fill : uint8_t {
  kValue,      // a
  kBandRamp,   // 10 * band + a + (x - first) / 300
  kLightStep,  // kLightSteps[band - a]
  kColumnRamp, // (x - first) / 300
  kGrayStep,   // kGraySteps[band - a]
  kGrayRamp,   // kGraySteps[x / 300]
};

// Lines and pixels are both inclusive at either end. No two spans of one mode share a pixel of a
// plane, so their order in the table has no effect.
struct Span {
  uint16_t mode;
  uint32_t firstLine, lastLine;
  unsigned plane;
  uint32_t first, last;  // pixels within the plane
  Fill fill;
  int a;
};

constexpr unsigned C = HT_PLANE_C, M = HT_PLANE_M, Y = HT_PLANE_Y, c = HT_PLANE_LIGHT_C, m = HT_PLANE_LIGHT_M;

const Span kSpans[] = {
    {1, 0, 2999, c, 0, 299, Fill::kValue, 255},
    {1, 0, 2999, c, 300, 3299, Fill::kBandRamp, 1},
    {1, 3000, 5999, m, 0, 299, Fill::kValue, 255},
    {1, 3000, 5999, m, 300, 3299, Fill::kBandRamp, -49},
    {1, 6000, 8999, C, 0, 299, Fill::kValue, 255},
    {1, 6000, 8999, c, 0, 299, Fill::kValue, 255},
    {1, 6000, 8999, c, 300, 3299, Fill::kLightStep, 10},
    {1, 6000, 8999, C, 300, 3299, Fill::kColumnRamp, 0},
    {1, 6000, 8999, C, 3300, 3599, Fill::kValue, 255},
    {1, 6000, 8999, M, 3600, 3899, Fill::kValue, 255},
    {1, 9000, 11999, M, 0, 299, Fill::kValue, 255},
    {1, 9000, 11999, m, 0, 299, Fill::kValue, 255},
    {1, 9000, 11999, m, 300, 3899, Fill::kLightStep, 15},
    {1, 9000, 11999, M, 300, 3299, Fill::kColumnRamp, 0},
    {1, 9000, 11999, M, 3300, 3899, Fill::kColumnRamp, 0},
    {1, 9000, 11999, Y, 3300, 3899, Fill::kValue, 128},
    {2, 0, 4799, c, 0, 2399, Fill::kGrayStep, 0},
    {2, 0, 4799, C, 0, 2399, Fill::kGrayRamp, 0},
    {2, 4800, 9599, m, 0, 2399, Fill::kGrayStep, 8},
    {2, 4800, 9599, M, 0, 2399, Fill::kGrayRamp, 0},
    {2, 9600, 11999, Y, 0, 2399, Fill::kGrayStep, 14},
    {2, 9600, 11999, m, 0, 2399, Fill::kGrayRamp, 0},
};

uint8_t ValueAt(const Span& s, uint32_t band, uint32_t x) {
  switch (s.fill) {
    case Fill::kValue: return static_cast<uint8_t>(s.a);
    // The arithmetic is signed because a can be negative: band 5 with a = -49 starts at 1, and
    // band 9 ends at 50 + 0 after nine columns of 300 pixels.
    case Fill::kBandRamp: return static_cast<uint8_t>(10 * static_cast<int>(band) + s.a + static_cast<int>((x - s.first) / 300));
    case Fill::kLightStep: return kLightSteps[band - s.a];
    case Fill::kColumnRamp: return static_cast<uint8_t>((x - s.first) / 300);
    case Fill::kGrayStep: return kGraySteps[band - s.a];
    case Fill::kGrayRamp: return kGraySteps[x / 300];
  }
  return 0;
}

}  // namespace

// Overwrites the raster in place. Everything within the six planes is cleared first, so an unknown
// mode or a line past the pattern gives a blank line; bytes beyond the planes are left alone.
void DrawDilutePattern(unsigned char* pixels, uint32_t bytes, uint16_t mode, uint32_t line) {
  if (!pixels) return;
  const uint32_t limit = bytes < kPatternBytes ? bytes : kPatternBytes;
  for (uint32_t i = 0; i < limit; ++i) pixels[i] = 0;
  if (line >= kPatternLines) return;
  const uint32_t band = line / kLinesPerBand;
  for (const Span& s : kSpans) {
    if (s.mode != mode || line < s.firstLine || line > s.lastLine) continue;
    for (uint32_t x = s.first; x <= s.last; ++x) {
      const uint32_t at = s.plane * kPlaneStride + x;
      // Positions only grow within a span, so the first one past a short raster ends it.
      if (at >= limit) break;
      pixels[at] = ValueAt(s, band, x);
    }
  }
}
