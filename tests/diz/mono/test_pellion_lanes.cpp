// The Pellion kernels' two walks: planes side by side in lanes (the
// default) and plane by plane must leave the same bits, counters, tallies,
// rows and running errors, line after line, in both directions and over
// partial spans.
#include <gtest/gtest.h>
#include <mono/pellionhalftone.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pa08/diffusion.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds the same pseudo-random lines to two identically built kernels, one with the lane walk
// allowed and one with it switched off, and demands equal results after each line. Build makes a
// ready kernel or answers null, LaneWalk switches the walk for one scope, and SameRows compares
// the error state. Both kernels live through all 30 lines of a width, so that state carries on
// from line to line.
std::unique_ptr<Halftone> Build(const char* name, unsigned planes, uint32_t scale, uint32_t width) {
  const pellion::Selection row{name, static_cast<uint8_t>(planes), RF_CMYKBINARY_CMYK, 0, 1, pellion::ScaleRule::kAny};
  HalftoneSetup s;
  // Rounds the dots of one plane up to whole bytes: scale 2 and width 13 give 26 bits, (25 >> 3) +
  // 1 = 4 bytes. Width must not be 0, or the unsigned subtraction wraps.
  const uint32_t B = ((scale * width - 1) >> 3) + 1;
  s.scale = scale;
  s.width = width;
  s.planeBytes[0] = s.planeBytes[1] = B;
  s.bytesPerRaster = B * planes;
  std::unique_ptr<Halftone> k(pellion::MakeKernel(row, s));
  if (!k || k->Initialize() != Halftone::kReady) return nullptr;
  return k;
}

// Every row entry and running error of a kernel's planes.
template <unsigned P, unsigned R>
bool SameRows(Halftone* a, Halftone* b, unsigned planes) {
  auto* x = dynamic_cast<HalftoneErrorRows<P, R>*>(a);
  auto* y = dynamic_cast<HalftoneErrorRows<P, R>*>(b);
  // A failed cast means another template shape, and answers false just as differing rows do.
  if (!x || !y) return false;
  for (unsigned p = 0; p < planes; ++p)
    for (unsigned r = 0; r < R; ++r) {
      if (!x->Row(p, r)) continue;
      if (x->Running(p, r) != y->Running(p, r)) return false;
      if (!std::equal(x->Row(p, r), x->Row(p, r) + x->RowEntries(p), y->Row(p, r))) return false;
    }
  return true;
}

// Tries each shape in turn. A kernel of a shape not listed here fails the comparison, so a new
// shape needs its own entry.
bool SameRows(Halftone* a, Halftone* b, unsigned planes) {
  return SameRows<3, 2>(a, b, planes) || SameRows<4, 2>(a, b, planes) || SameRows<4, 3>(a, b, planes) ||
         SameRows<4, 1>(a, b, planes);
}

struct LaneWalk {
  explicit LaneWalk(bool allowed) { pa08ht::AllowLaneWalk(allowed); }
  // Sets the switch back to allowed, not to its former value, even when a failed ASSERT leaves the
  // test early.
  ~LaneWalk() { pa08ht::AllowLaneWalk(true); }
};

TEST(PellionWalks, LanesEqualThePlaneByPlaneWalk) {
  const struct {
    const char* name;
    unsigned planes;
    uint32_t scale;
  } kernels[] = {{"CMY2_100_Azurline_2", 3, 2},      {"CMY2_50_Azurline_2", 3, 6},
                 {"CMYK22_100100_Azurline_2", 4, 2}, {"CMYK22_050100_Azurline_2", 4, 4},
                 {"CMYK22_050050_Azurline_2", 4, 2}, {"CMYK22_100100_Azurline_3", 4, 2},
                 {"CMYK22_Draft", 4, 1}};
  std::mt19937 rng(6);
  for (const auto& c : kernels)
    for (uint32_t w : {1u, 13u, 203u}) {
      SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(w));
      auto lanes = Build(c.name, c.planes, c.scale, w), plain = Build(c.name, c.planes, c.scale, w);
      ASSERT_TRUE(lanes && plain);
      for (unsigned line = 0; line < 30; ++line) {
        // Flat, light, dark and noisy lines; some with level 0 (faded) and
        // 255 (black tallies) pixels among others.
        Bytes in(c.planes * w);
        const int base = static_cast<int>(rng() % 256), spread = line % 3 ? static_cast<int>(rng() % 256) : 0;
        for (auto& v : in) {
          // With spread 200 the offset runs from -100 to 99 before clamping; spread 0 skips the
          // modulo and gives a flat line.
          v = static_cast<uint8_t>(std::clamp(base + (spread ? static_cast<int>(rng() % spread) - spread / 2 : 0), 0, 255));
          if (line % 5 == 1 && rng() % 4 == 0) v = rng() % 2 ? 0 : 255;
        }
        uint32_t start = line % 4 ? rng() % w : 0, end = line % 4 ? rng() % (w + 1) : w;
        // After the swap start may equal end, so empty spans are tried too.
        if (start > end) std::swap(start, end);
        // The equal fill exposes a byte that just one walk writes, such as one outside the span.
        Bytes a(lanes->m_b4BytesPerRaster, 0xEE), b(a);
        for (Halftone* k : {lanes.get(), plain.get()})
          for (uint32_t& t : k->m_ab4LineDotCounts) t = 0;
        ASSERT_EQ(1, lanes->Convert(in.data(), a.data(), line, start, end));
        {
          // The inner scope ends the ban before the next line's lane conversion.
          LaneWalk off(false);
          ASSERT_EQ(1, plain->Convert(in.data(), b.data(), line, start, end));
        }
        ASSERT_EQ(a, b) << "line " << line;
        for (unsigned p = 0; p < c.planes; ++p) EXPECT_EQ(lanes->m_ab4DotCount[p], plain->m_ab4DotCount[p]) << p;
        for (unsigned t = 0; t < 3; ++t) EXPECT_EQ(lanes->m_ab4LineDotCounts[t], plain->m_ab4LineDotCounts[t]) << t;
        EXPECT_EQ(lanes->m_b4NoiseIndex, plain->m_b4NoiseIndex);
        ASSERT_TRUE(SameRows(lanes.get(), plain.get(), c.planes)) << "line " << line;
      }
    }
}

}  // namespace
