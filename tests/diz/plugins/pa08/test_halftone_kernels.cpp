// The K and CMY kernels: properties over all of them (density, silence at
// level 0, repeatability, the same dots in lanes as plane by plane, nothing
// outside the span, directions, error that carries between lines), the rules of the coupled and Azurline kernels, and
// one hand-worked line per family.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "halftonetest.h"
#include "pa08/diffusion.h"
#include "pa08/halftone.h"
#include "pa08/halftonekernels.h"
#include "pa08/thresholds.h"

namespace {

using ht::Bytes;

struct KernelCase {
  const char* name;
  uint32_t scale;        // as the element sets it for the kernel's print modes
  unsigned rowPhases;    // 0: a plain kernel (odd lines left to right)
  unsigned cap;          // sub-level at or above which every cell gets the level
  int weight[3];         // level weight of each plane
  uint32_t columns;      // output columns one input pixel spans
  uint32_t decisions;    // decisions per input pixel
  bool coupled;
};

const KernelCase kKernels[] = {
    {"K2_025", 1, 0, 0, {4}, 1, 1, false},
    {"K2_050", 2, 0, 0, {8}, 2, 2, false},
    {"K2_100", 1, 0, 0, {16}, 1, 1, false},
    {"CMY2_025", 1, 0, 0, {4, 4, 2}, 1, 1, false},
    {"CMY2_050", 2, 0, 0, {8, 8, 8}, 2, 2, false},
    {"CMY2_100", 2, 0, 0, {16, 16, 16}, 2, 2, false},
    {"CMY2_100Coupled", 2, 0, 0, {16, 16, 16}, 2, 2, true},
    {"CMY2_25Coupled", 4, 0, 0, {4, 4, 4}, 4, 4, true},
    {"K2_100_Azurline_2", 1, 2, 48, {16}, 1, 1, false},
    {"K2_050_Azurline_4", 2, 2, 128, {8}, 2, 2, false},
    {"CMY2_100_Azurline_2", 1, 2, 24, {16, 16, 16}, 1, 1, false},
    {"CMY2_50_Azurline_2", 2, 2, 24, {16, 16, 16}, 2, 1, false},
    {"CMY2_100_Azurline_4", 2, 2, 16, {16, 16, 16}, 2, 2, false},
    {"CMY2_50_Azurline_4", 2, 2, 16, {8, 8, 8}, 2, 2, false},
    {"CMY2_25_Azurline_4", 4, 2, 32, {4, 4, 4}, 4, 4, false},
    {"CMY2_50_Azurline_8", 4, 2, 32, {8, 8, 8}, 4, 4, false},
    {"CMY2_25_Azurline_16", 4, 4, 64, {4, 4, 4}, 4, 4, false},
};

unsigned Planes(const KernelCase& c) { return ht::InputPlanes(c.name); }

struct Page {
  std::vector<Bytes> out;  // one output raster per line
};

// Converts `lines` lines (line numbers first, first + 1, ...) with a fresh kernel.
Page RunPage(const KernelCase& c, uint32_t width, const std::vector<Bytes>& lines, uint32_t first = 0,
         uint32_t start = 0, uint32_t end = UINT32_MAX) {
  Page page;
  std::unique_ptr<Halftone> k = ht::Build(c.name, c.scale, width);
  if (!k) return page;
  for (size_t i = 0; i < lines.size(); ++i)
    page.out.push_back(ht::Convert(*k, lines[i], first + static_cast<uint32_t>(i), start, end == UINT32_MAX ? width : end));
  return page;
}

std::vector<Bytes> FlatPage(const KernelCase& c, uint32_t width, uint32_t height, uint8_t level) {
  return std::vector<Bytes>(height, ht::Flat(width, std::vector<uint8_t>(Planes(c), level)));
}

std::vector<Bytes> RandomPage(const KernelCase& c, uint32_t width, uint32_t height, uint32_t seed, uint8_t lo = 0,
                              uint8_t hi = 255) {
  std::vector<Bytes> page;
  for (uint32_t y = 0; y < height; ++y) page.push_back(ht::Random(width * Planes(c), seed * 1000 + y, lo, hi));
  return page;
}

TEST(HalftoneKernels, AFlatLevelGivesItsShareOfDots) {
  const uint32_t width = 192, height = 96;
  struct Tolerance {
    uint8_t level;
    double absolute, relative;
  };
  const Tolerance tolerances[] = {{4, 0.004, 0.25}, {16, 0.004, 0.08}, {64, 0.005, 0.04},
                                  {128, 0.005, 0.03}, {200, 0.006, 0.03}, {255, 0.006, 0.02}};
  for (const KernelCase& c : kKernels) {
    const uint32_t columns = width * c.columns;
    for (const Tolerance& t : tolerances) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(t.level));
      const Page page = RunPage(c, width, FlatPage(c, width, height, t.level));
      ASSERT_EQ(height, page.out.size());
      const uint32_t P = ht::PlaneBytesFor(c.scale * width);
      std::vector<double> share(Planes(c));
      for (unsigned p = 0; p < Planes(c); ++p) {
        unsigned dots = 0;
        for (const Bytes& out : page.out) dots += ht::CountBits(out, p * P, P);
        share[p] = double(dots) / (double(columns) * height);
      }
      for (unsigned p = 0; p < Planes(c); ++p) {
        const double expected = double(t.level) * c.weight[p] * c.decisions / (4080.0 * c.columns);
        // A coupled pair shares its dots in light tones: judge the pair.
        const double got = c.coupled && p < 2 ? (share[0] + share[1]) / 2 : share[p];
        EXPECT_NEAR(expected, got, t.absolute + t.relative * expected) << "plane " << p;
      }
    }
  }
}

TEST(HalftoneKernels, LevelZeroNeverGivesADot) {
  for (const KernelCase& c : kKernels) {
    SCOPED_TRACE(c.name);
    // Error left over from inked lines must fade without a dot.
    std::vector<Bytes> lines = FlatPage(c, 64, 4, 255);
    for (int i = 0; i < 12; ++i) lines.push_back(ht::Flat(64, std::vector<uint8_t>(Planes(c), 0)));
    const Page page = RunPage(c, 64, lines);
    for (size_t y = 4; y < page.out.size(); ++y)
      EXPECT_EQ(Bytes(page.out[y].size(), 0), page.out[y]) << "line " << y;
  }
}

TEST(HalftoneKernels, TheSamePageGivesTheSameDots) {
  for (const KernelCase& c : kKernels) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> lines = RandomPage(c, 40, 12, 7);
    const Page a = RunPage(c, 40, lines), b = RunPage(c, 40, lines);
    EXPECT_EQ(a.out, b.out);
    // The noise of a line depends on its number modulo 1024 alone.
    const Page shifted = RunPage(c, 40, lines, 1024);
    EXPECT_EQ(a.out, shifted.out);
  }
}

// The kernels of three planes walk them side by side in the lanes of one
// register; walked plane by plane they must place the same dots, line after
// line (so with the same errors carried), on light levels where the coupled
// pairs decide together, zero levels that fade, and every kind of span.
TEST(HalftoneKernels, PlanesInLanesGiveTheDotsOfPlaneByPlane) {
  struct LineSpan {
    uint32_t start, end;
  };
  const uint32_t W = 41;
  const LineSpan spans[] = {{0, W}, {3, 30}, {0, W}, {11, 12}, {20, 20}, {25, 9}, {0, W + 6}, {5, W}, {0, 17}};
  for (const KernelCase& c : kKernels) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Halftone> inLanes = ht::Build(c.name, c.scale, W), byPlane = ht::Build(c.name, c.scale, W);
    ASSERT_TRUE(inLanes && byPlane);
    for (uint32_t y = 0; y < 3 * (sizeof spans / sizeof spans[0]); ++y) {
      SCOPED_TRACE("line " + std::to_string(y));
      Bytes in = ht::Random(size_t{W} * Planes(c), y + 5);
      const Bytes pick = ht::Random(in.size(), y + 99);
      for (size_t i = 0; i < in.size(); ++i) {
        if (pick[i] < 100) in[i] = static_cast<uint8_t>(in[i] % 48);
        if (pick[i] > 230) in[i] = 0;
      }
      const LineSpan s = spans[y % (sizeof spans / sizeof spans[0])];
      pa08ht::AllowLaneWalk(false);
      const Bytes expected = ht::Convert(*byPlane, in, y, s.start, s.end);
      pa08ht::AllowLaneWalk(true);
      ASSERT_EQ(expected, ht::Convert(*inLanes, in, y, s.start, s.end));
      for (unsigned p = 0; p < HT_PLANE_COUNT; ++p) ASSERT_EQ(byPlane->m_ab4DotCount[p], inLanes->m_ab4DotCount[p]);
    }
  }
}

TEST(HalftoneKernels, NothingIsWrittenOutsideTheSpan) {
  const uint32_t width = 37;  // leaves unused bits in each plane's last byte
  struct Span {
    uint32_t start, end;
  };
  const Span spans[] = {{3, 30}, {0, width}, {12, 13}, {20, 20}, {25, 9}};
  for (const KernelCase& c : kKernels) {
    for (const Span& s : spans) {
      SCOPED_TRACE(std::string(c.name) + " span " + std::to_string(s.start) + "-" + std::to_string(s.end));
      const Page page = RunPage(c, width, RandomPage(c, width, 9, 3, 100, 255), 0, s.start, s.end);
      const uint32_t P = ht::PlaneBytesFor(c.scale * width);
      const uint32_t first = s.start * c.columns, last = s.end * c.columns;
      for (const Bytes& out : page.out)
        for (unsigned p = 0; p < Planes(c); ++p)
          for (uint32_t x = 0; x < P * 8; ++x)
            if (x < first || x >= last) {
              ASSERT_FALSE(ht::Bit(out, p * P, x)) << "plane " << p << " column " << x;
            }
    }
  }
}

// The error behind the first converted column folds into it; no row entry
// outside the span keeps any error.
TEST(HalftoneKernels, PlainRowsKeepNoErrorOutsideTheSpan) {
  for (const char* name : {"K2_100", "CMY2_050", "CMY2_25Coupled"}) {
    for (uint32_t line : {1u, 2u}) {
      SCOPED_TRACE(std::string(name) + " line " + std::to_string(line));
      std::unique_ptr<Halftone> k = ht::Build(name, 2, 20);
      ASSERT_TRUE(k);
      ht::Convert(*k, ht::Random(20 * ht::InputPlanes(name), 5, 30, 220), line, 4, 15);
      auto* rows = dynamic_cast<HalftoneErrorRows<3, 1>*>(k.get());
      auto* krows = dynamic_cast<HalftoneErrorRows<1, 1>*>(k.get());
      const unsigned planes = rows ? 3 : 1;
      for (unsigned p = 0; p < planes; ++p) {
        const int16_t* row = rows ? rows->Row(p, 0) : krows->Row(0, 0);
        for (uint32_t e = 0; e < 42; ++e)
          if (e < 4 * 2 + 1 || e > 15 * 2) {
            EXPECT_EQ(0, row[e]) << "entry " << e;
          }
      }
    }
  }
}

TEST(HalftoneKernels, PlainLinesAlternateDirectionByLineParity) {
  // A line clears the row entries on the side it starts from: odd lines
  // the left ones, even lines the right ones.
  for (uint32_t line : {0u, 1u, 2u, 3u}) {
    std::unique_ptr<Halftone> k = ht::Build("K2_100", 1, 10);
    ASSERT_TRUE(k);
    int16_t* row = dynamic_cast<HalftoneK*>(k.get())->Row(0, 0);
    for (int e = 0; e < 12; ++e) row[e] = 1;
    ht::Convert(*k, Bytes(10, 0), line, 5, 5);
    const bool leftToRight = line % 2 == 1;
    EXPECT_EQ(leftToRight ? 0 : 1, row[0]) << line;
    EXPECT_EQ(leftToRight ? 1 : 0, row[11]) << line;
  }
}

// Lines of one row phase and one noise start that run in opposite
// directions: the one running right to left gives the mirror image of the
// other's output for the mirrored input.
TEST(HalftoneKernels, LinesRunningRightToLeftMirrorThoseRunningLeftToRight) {
  const uint32_t width = 32;
  for (const KernelCase& c : kKernels) {
    SCOPED_TRACE(c.name);
    const unsigned R = c.rowPhases ? c.rowPhases : 1;
    auto leftToRight = [&](uint32_t y) { return c.rowPhases ? (y / R) % 2 == 0 : y % 2 == 1; };
    uint32_t ltr = 0, rtl = 0;
    bool found = false;
    for (uint32_t a = 0; a < 1024 && !found; ++a)
      for (uint32_t b = 0; b < 1024 && !found; ++b)
        if (rand_nos[a] == rand_nos[b] && a % R == b % R && leftToRight(a) && !leftToRight(b))
          ltr = a, rtl = b, found = true;
    ASSERT_TRUE(found);
    // Above the cap every cell gets the level, so mirrored cells match.
    const Bytes in = ht::Random(width * Planes(c), 11, static_cast<uint8_t>(c.cap), 255);
    Bytes mirrored(in.size());
    for (unsigned p = 0; p < Planes(c); ++p)
      for (uint32_t i = 0; i < width; ++i) mirrored[p * width + i] = in[p * width + width - 1 - i];
    const Bytes forward = RunPage(c, width, {in}, ltr).out.at(0);
    const Bytes backward = RunPage(c, width, {mirrored}, rtl).out.at(0);
    const uint32_t P = ht::PlaneBytesFor(c.scale * width), columns = c.scale * width;
    for (unsigned p = 0; p < Planes(c); ++p)
      for (uint32_t x = 0; x < columns; ++x)
        ASSERT_EQ(ht::Bit(forward, p * P, x), ht::Bit(backward, p * P, columns - 1 - x)) << "plane " << p << " " << x;
  }
}

TEST(HalftoneKernels, TheRunningErrorCarriesIntoTheNextLine) {
  // Plain kernels: line 2 starts where line 1 ended, with its running error.
  for (const KernelCase& c : kKernels) {
    if (c.rowPhases) continue;
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> lines = RandomPage(c, 24, 2, 9, 60, 160);
    std::unique_ptr<Halftone> a = ht::Build(c.name, c.scale, 24), b = ht::Build(c.name, c.scale, 24);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ht::Convert(*a, lines[0], 1, 0, 24), ht::Convert(*b, lines[0], 1, 0, 24));
    for (unsigned p = 0; p < Planes(c); ++p) {
      int16_t& running = Planes(c) == 1 ? dynamic_cast<HalftoneK&>(*b).Running(0, 0)
                                        : dynamic_cast<HalftoneCMY&>(*b).Running(p, 0);
      running = static_cast<int16_t>(running + 2000);
    }
    const Bytes outA = ht::Convert(*a, lines[1], 2, 0, 24), outB = ht::Convert(*b, lines[1], 2, 0, 24);
    // Line 2 runs right to left: its first columns end the last byte.
    const uint32_t P = ht::PlaneBytesFor(c.scale * 24);
    bool changed = false;
    for (unsigned p = 0; p < Planes(c); ++p) changed = changed || outA[p * P + P - 1] != outB[p * P + P - 1];
    EXPECT_TRUE(changed);
  }
}

TEST(HalftoneKernels, AzurlineRowPhasesNeverTouchEachOther) {
  for (const KernelCase& c : kKernels) {
    if (!c.rowPhases) continue;
    SCOPED_TRACE(c.name);
    std::vector<Bytes> lines = RandomPage(c, 32, 12, 4);
    const Page a = RunPage(c, 32, lines);
    lines[5] = ht::Random(lines[5].size(), 99);
    const Page b = RunPage(c, 32, lines);
    bool later = false;
    for (size_t y = 0; y < lines.size(); ++y) {
      if (y % c.rowPhases != 5 % c.rowPhases) {
        EXPECT_EQ(a.out[y], b.out[y]) << "line " << y;
      }
      if (y > 5 && y % c.rowPhases == 5 % c.rowPhases) later = later || a.out[y] != b.out[y];
    }
    EXPECT_TRUE(later) << "the change did not reach the next lines of its row phase";
  }
}

// Sub-levels of light tones: only the cells the table fills print.
TEST(HalftoneKernels, LightTonesPrintOnlyTheirCells) {
  {
    SCOPED_TRACE("K2_100_Azurline_2, level 12: table row (48, 0, 0, 0)");
    const KernelCase c = kKernels[8];
    const Page page = RunPage(c, 64, FlatPage(c, 64, 24, 12));
    unsigned dots = 0;
    for (uint32_t y = 0; y < 24; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        if (ht::Bit(page.out[y], 0, x)) {
          ++dots;
          EXPECT_TRUE(y % 2 == 0 && x % 2 == 0) << y << " " << x;
        }
    EXPECT_GT(dots, 0u);
  }
  {
    SCOPED_TRACE("CMY2_100_Azurline_4, scale 2, level 5: table row (16, 0, 4, 0)");
    const KernelCase c = kKernels[12];
    const Page page = RunPage(c, 96, FlatPage(c, 96, 48, 5));
    const uint32_t P = ht::PlaneBytesFor(192);
    unsigned even = 0, odd = 0;
    for (uint32_t y = 0; y < 48; ++y)
      for (unsigned p = 0; p < 3; ++p)
        for (uint32_t x = 0; x < 192; ++x) {
          if (!ht::Bit(page.out[y], p * P, x)) continue;
          EXPECT_EQ(0u, y % 2) << "a dot on an odd line";
          (x % 2 ? odd : even) += 1;
        }
    // Even columns at sub-level 16, odd ones at 4.
    EXPECT_GT(even, 3 * odd);
    EXPECT_GT(odd, 0u);
  }
}

TEST(HalftoneKernels, HalfDensityTwoCellKernelAlternatesItsColumnsEveryTwoLines) {
  const KernelCase c = kKernels[11];  // CMY2_50_Azurline_2
  const Page page = RunPage(c, 48, RandomPage(c, 48, 16, 2, 40, 255));
  const uint32_t P = ht::PlaneBytesFor(96);
  unsigned dots = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (unsigned p = 0; p < 3; ++p)
      for (uint32_t x = 0; x < 96; ++x)
        if (ht::Bit(page.out[y], p * P, x)) {
          ++dots;
          EXPECT_EQ(y % 4 < 2 ? 0u : 1u, x % 2) << "line " << y;
        }
  EXPECT_GT(dots, 100u);
}

TEST(HalftoneKernels, FullDensityTwoCellKernelWorksAtScaleOne) {
  std::unique_ptr<Halftone> k = ht::Build("CMY2_100_Azurline_2", 2, 20);
  ASSERT_TRUE(k);
  const Bytes out = ht::Convert(*k, ht::Flat(20, {255, 255, 255}), 0, 0, 20);
  EXPECT_EQ(1u, k->m_b4Scale);
  const uint32_t P = ht::PlaneBytesFor(40);
  for (unsigned p = 0; p < 3; ++p) {
    EXPECT_GT(ht::CountBits(out, p * P, P), 15u);
    for (uint32_t x = 20; x < 40; ++x) EXPECT_FALSE(ht::Bit(out, p * P, x)) << x;
  }
}

TEST(HalftoneKernels, CoupledCyanAndMagentaShareNoColumnInLightTones) {
  for (const char* name : {"CMY2_100Coupled", "CMY2_25Coupled"}) {
    const KernelCase& c = name[4] == '1' ? kKernels[6] : kKernels[7];
    struct Levels {
      uint8_t cyan, magenta;
      bool mayShare;
    };
    for (const Levels& l : {Levels{30, 30, false}, Levels{47, 47, false}, Levels{0, 20, false},
                            Levels{48, 47, true}, Levels{120, 120, true}}) {
      SCOPED_TRACE(std::string(name) + " C " + std::to_string(l.cyan) + " M " + std::to_string(l.magenta));
      const Page page = RunPage(c, 64, std::vector<Bytes>(32, ht::Flat(64, {l.cyan, l.magenta, 0})));
      const uint32_t P = ht::PlaneBytesFor(c.scale * 64);
      unsigned shared = 0, cyan = 0;
      for (const Bytes& out : page.out)
        for (uint32_t i = 0; i < P; ++i) {
          shared += __builtin_popcount(out[i] & out[P + i]);
          cyan += __builtin_popcount(out[i]);
        }
      if (l.mayShare)
        EXPECT_GT(shared, 0u);
      else
        EXPECT_EQ(0u, shared);
      if (l.cyan == 0) {
        EXPECT_EQ(0u, cyan);
      }
    }
  }
}

// Hand-worked lines. Line 13 starts its noise at position 7 (rand_nos[13]
// is 7), where bank 0 holds 50, 162, 164, 169; line 13 runs left to right.
TEST(HalftoneKernels, PlainBlackByHand) {
  std::unique_ptr<Halftone> k = ht::Build("K2_100", 1, 4);
  ASSERT_TRUE(k);
  auto* rows = dynamic_cast<HalftoneK*>(k.get());
  // Levels 32, 32, 255, 16 (startup 911, 911, 3824, 482; bank 0):
  //  x0: e 512 <= 50+911, no dot; q4 128 behind and below, run 256
  //  x1: e 768 <= 162+911; q4 192: err[1] 320, err[2] 192, run 384
  //  x2: e 4464 > 164+3824, dot, e 384; q8 48: err[2] 240, err[3] 48, run 288
  //  x3: e 544 <= 169+482; q4 136: err[3] 184, err[4] 136, run 272
  //  fold: err[1] += err[0] -> 448
  Bytes out = ht::Convert(*k, {32, 32, 255, 16}, 13, 0, 4);
  EXPECT_EQ(Bytes{0x20}, out);
  EXPECT_EQ((std::vector<int16_t>{0, 448, 240, 184, 136, 0}), std::vector<int16_t>(rows->Row(0, 0), rows->Row(0, 0) + 6));
  EXPECT_EQ(272, rows->Running(0, 0));
  // Line 14 runs right to left; its decisions do not depend on the noise:
  //  x3: level 0, e 408 fades to 395; q8 49: err[5] 49, err[4] 49, run 297
  //  x2: e 4561 > any threshold of level 255, dot, e 481; q8 60: err[4] 109, err[3] 60, run 361
  //  x1: level 0, e 601 fades to 582; q8 72: err[3] 132, err[2] 72, run 438
  //  x0: level 0, e 886 fades to 858; q8 107: err[2] 179, err[1] 107, run 644
  //  fold: err[4] += err[5] -> 158
  out = ht::Convert(*k, {0, 0, 255, 0}, 14, 0, 4);
  EXPECT_EQ(Bytes{0x20}, out);
  EXPECT_EQ((std::vector<int16_t>{0, 107, 179, 132, 158, 0}), std::vector<int16_t>(rows->Row(0, 0), rows->Row(0, 0) + 6));
  EXPECT_EQ(644, rows->Running(0, 0));
  EXPECT_EQ(2, k->m_ab4DotCount[HT_PLANE_K]);
}

TEST(HalftoneKernels, CoupledPairByHand) {
  // Cyan and magenta 32 each decide as one pair at level 64 (startup 1162,
  // bank 2: noise 200, 648, 656, 676): pair errors 1024, 1536, 1792 stay
  // below; 1920 passes at x3 with equal errors, so magenta takes the dot.
  // Every split is the level-64 row, q4 and q4.
  {
    std::unique_ptr<Halftone> k = ht::Build("CMY2_100Coupled", 1, 4);
    ASSERT_TRUE(k);
    auto* rows = dynamic_cast<HalftoneCMY*>(k.get());
    const Bytes out = ht::Convert(*k, {32, 32, 32, 32, 32, 32, 32, 32, 0, 0, 0, 0}, 13, 0, 4);
    EXPECT_EQ((Bytes{0x00, 0x10, 0x00}), out);
    EXPECT_EQ((std::vector<int16_t>{0, 448, 416, 464, 240, 0}), std::vector<int16_t>(rows->Row(0, 0), rows->Row(0, 0) + 6));
    EXPECT_EQ((std::vector<int16_t>{0, 448, 416, -556, -780, 0}),
              std::vector<int16_t>(rows->Row(1, 0), rows->Row(1, 0) + 6));
    EXPECT_EQ(480, rows->Running(0, 0));
    EXPECT_EQ(-1560, rows->Running(1, 0));
  }
  // With cyan 0 at x3 the pair is level 32 (startup 911, bank 0, noise 169):
  // 448 + 960 passes, magenta has the larger error and takes the dot; cyan's
  // error halves to 224 and both split by the level-32 row.
  {
    std::unique_ptr<Halftone> k = ht::Build("CMY2_100Coupled", 1, 4);
    ASSERT_TRUE(k);
    auto* rows = dynamic_cast<HalftoneCMY*>(k.get());
    const Bytes out = ht::Convert(*k, {32, 32, 32, 0, 32, 32, 32, 32, 0, 0, 0, 0}, 13, 0, 4);
    EXPECT_EQ((Bytes{0x00, 0x10, 0x00}), out);
    EXPECT_EQ((std::vector<int16_t>{0, 448, 416, 280, 56, 0}), std::vector<int16_t>(rows->Row(0, 0), rows->Row(0, 0) + 6));
    EXPECT_EQ(112, rows->Running(0, 0));
    EXPECT_EQ(-1560, rows->Running(1, 0));
  }
}

TEST(HalftoneKernels, AzurlineCellsByHand) {
  // CMY2_100_Azurline_4 at scale 2, cyan levels 255 and 32 (both at or above
  // the cap 16), line 13: row phase 1, left to right, cells 1 (column phase
  // 0) and 3 (phase 1), both starting at entry 1.
  //  pixel 0: cell 1 e 4080 > 50+3824, dot; cell 3 e 4080 > 162+3824, dot
  //  pixel 1: cell 1 e 512 <= 164+911; q4 128: entry 1 128, entry 2 128, run 256
  //           cell 3 e 512 <= 169+911; the same
  std::unique_ptr<Halftone> k = ht::Build("CMY2_100_Azurline_4", 2, 2);
  ASSERT_TRUE(k);
  auto* rows = dynamic_cast<HalftoneCMY_Azurline_4*>(k.get());
  const Bytes out = ht::Convert(*k, {255, 32, 0, 0, 0, 0}, 13, 0, 2);
  EXPECT_EQ((Bytes{0xC0, 0x00, 0x00}), out);
  for (unsigned cell : {1u, 3u}) {
    EXPECT_EQ((std::vector<int16_t>{0, 128, 128, 0}), std::vector<int16_t>(rows->Row(0, cell), rows->Row(0, cell) + 4));
    EXPECT_EQ(256, rows->Running(0, cell));
  }
  for (unsigned cell : {0u, 2u}) {
    EXPECT_EQ((std::vector<int16_t>{0, 0, 0, 0}), std::vector<int16_t>(rows->Row(0, cell), rows->Row(0, cell) + 4));
    EXPECT_EQ(0, rows->Running(0, cell));
  }
  EXPECT_EQ(2, k->m_ab4DotCount[HT_PLANE_C]);
}

TEST(HalftoneKernels, ScalesAKernelCannotServeAreRefused) {
  struct Case {
    const char* name;
    uint32_t scale;
  };
  for (const Case& c : {Case{"CMY2_100_Azurline_4", 1}, Case{"CMY2_25_Azurline_4", 3}, Case{"CMY2_50_Azurline_8", 2},
                        Case{"CMY2_25_Azurline_16", 6}, Case{"CMY2_50_Azurline_2", 1}, Case{"K2_100", 0}}) {
    const HalftoneKernelEntry* entry = FindHalftoneKernel(c.name);
    std::unique_ptr<Halftone> k(entry->make(ht::SetupFor(*entry, c.scale ? c.scale : 1, 16)));
    k->m_b4Scale = c.scale;
    EXPECT_EQ(Halftone::kBadGeometry, k->Initialize()) << c.name << " " << c.scale;
  }
}

}  // namespace
