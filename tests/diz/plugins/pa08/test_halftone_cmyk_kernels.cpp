// The four- and six-plane kernels: each against the position-by-position
// model over random pages and spans; properties over all of them (density,
// silence at level 0, repeatability, nothing outside the span, plane order,
// phases that never meet, silent black planes); the worked cases of the
// tiles, the pair rule and the Mixed black; refused factors and failed
// allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <cvntest/syntheticpage.h>

#include "cmykreference.h"
#include "failnew.h"
#include "halftonetest.h"
#include "pa08/halftone.h"
#include "pa08/halftonekernels.h"
#include "pa08/sublevels.h"
#include "pa08/thresholds.h"

namespace {

using ht::Bytes;

struct KernelCase {
  const char* name;
  uint32_t scale;  // as the element sets it for the kernel's print modes at 600 (300) dpi input
};

const KernelCase kCases[] = {
    {"CMYK22_100100", 1},
    {"CMYK22_100075", 2},
    {"CMYK22_100050", 2},
    {"CMYK22_050100_Mixed", 1},
    {"CMYK22_100050_Azurline_4", 2},
    {"CMYK22_100075_Mixed_Azurline_4", 2},
    {"CMYK22_050025_Azurline_8", 4},
    {"CMYK22_050100_Mixed_Azurline_4", 1},
    {"CMYK22_050100_Mixed_Azurline_2", 1},
    {"CMYK22_100100_Mixed_Azurline_2", 1},
    {"CMYKcm22_100050", 2},
    {"CMYKcm22_050050", 2},
    {"CMYKcm22_100050Coupled", 2},
    {"CMYKcm22_025012Coupled", 4},
    {"CMYKcm22_100050_Azurline_4", 2},
    {"CMYKcm22_050050_Azurline_4", 2},
    {"CMYKcm22_050050_Azurline_2", 2},
    {"CMYKcm22_050025_Azurline_8_4x2", 4},
    {"CMYKcm22_050025_Azurline_8_2x4", 2},
    {"CMYcm22_050025_Azurline_8_2x4", 2},
};

const ref::Model& ModelOf(const char* name) {
  for (const ref::Model& m : ref::Models())
    if (std::string(m.name) == name) return m;
  ADD_FAILURE() << "no model of " << name;
  return ref::Models()[0];
}

// Output planes in output order, as contone plane numbers.
std::vector<unsigned> OutputOrder(unsigned planes) {
  return planes == 4 ? std::vector<unsigned>{0, 1, 2, 3} : std::vector<unsigned>{0, 1, 2, 4, 5, 3};
}

// The element's geometry for the kernel: colour and further strides, and
// the output size, as the model computes them.
HalftoneSetup SetupOf(const ref::Model& m, uint32_t scale, uint32_t width) {
  const ref::Kernel model(m, scale, width);
  HalftoneSetup s;
  s.scale = scale;
  s.width = width;
  s.bytesPerRaster = model.OutputBytes();
  s.planeBytes[0] = model.ColourBytes();
  s.planeBytes[1] = model.FurtherBytes();
  s.algorithmId = 4000;
  return s;
}

std::unique_ptr<Halftone> Make(const char* name, const HalftoneSetup& s) {
  const HalftoneKernelEntry* entry = FindHalftoneKernel(name);
  if (!entry || !entry->make) {
    ADD_FAILURE() << "no kernel " << name;
    return nullptr;
  }
  return std::unique_ptr<Halftone>(entry->make(s));
}

std::unique_ptr<Halftone> Build(const char* name, uint32_t scale, uint32_t width) {
  std::unique_ptr<Halftone> k = Make(name, SetupOf(ModelOf(name), scale, width));
  if (k && k->Initialize() != Halftone::kReady) {
    ADD_FAILURE() << name << " does not initialise at scale " << scale;
    return nullptr;
  }
  return k;
}

// The rows and running errors of any of the kernels' plane classes.
struct RowsView {
  int16_t* const* rows = nullptr;
  const int16_t* running = nullptr;
  unsigned perPlane = 0;
  uint32_t entries[6] = {};
};

template <class Base>
bool TryView(Halftone& k, RowsView& v) {
  auto* b = dynamic_cast<Base*>(&k);
  if (!b) return false;
  v.rows = b->m_apsb2Rows;
  v.running = b->m_asb2Running;
  v.perPlane = Base::kRowsPerPlane;
  for (unsigned p = 0; p < Base::kPlanes; ++p) v.entries[p] = b->RowEntries(p);
  return true;
}

RowsView ViewOf(Halftone& k) {
  RowsView v;
  TryView<HalftoneCMYK>(k, v) || TryView<HalftoneCMYK_Azurline_2>(k, v) || TryView<HalftoneCMYK_Azurline_4>(k, v) ||
      TryView<HalftoneCMYK_Azurline_8>(k, v) || TryView<HalftoneCMYKcm>(k, v) ||
      TryView<HalftoneCMYKcm_Azurline_2>(k, v) || TryView<HalftoneCMYKcm_Azurline_4>(k, v) ||
      TryView<HalftoneCMYKcm_Azurline_8>(k, v);
  return v;
}

int16_t& RunningOf(Halftone& k, unsigned plane, unsigned phase = 0) {
  RowsView v = ViewOf(k);
  return const_cast<int16_t*>(v.running)[plane * v.perPlane + phase];
}

int16_t* RowOf(Halftone& k, unsigned plane, unsigned phase = 0) {
  RowsView v = ViewOf(k);
  return v.rows[plane * v.perPlane + phase];
}

// Random levels, a good share of them light (where the coupled pairs and
// the split tables do their work) and some zero.
Bytes MixedLevels(size_t bytes, uint32_t seed) {
  Bytes b = ht::Random(bytes, seed);
  const Bytes pick = ht::Random(bytes, seed + 77);
  for (size_t i = 0; i < bytes; ++i) {
    if (pick[i] < 80) b[i] = static_cast<uint8_t>(b[i] % 50);
    if (pick[i] > 235) b[i] = 0;
  }
  return b;
}

// Output positions a column covers in a colour and in a black plane.
struct Span {
  uint32_t colour, black;
};
Span PositionsPerColumn(const ref::Model& m, uint32_t f) {
  switch (m.shape) {
    case ref::Shape::kPlain:
    case ref::Shape::kTiled: return {f, f};
    case ref::Shape::kMixed: return {2 * f, f};
    case ref::Shape::kTwoPhase: return {m.colourStep, m.blackStep};
    case ref::Shape::kMixedFour: return {2, 1};
  }
  return {0, 0};
}

// The walks of the kernels: all planes side by side in the lanes of one
// register (sixteen where the processor has them, or eight), and plane by
// plane.
enum class Walk { kInLanes, kInNarrowLanes, kPlaneByPlane };

class CmykWalks : public ::testing::TestWithParam<Walk> {
 protected:
  void SetUp() override {
    pa08ht::AllowLaneWalk(GetParam() != Walk::kPlaneByPlane);
    pa08ht::AllowWideLanes(GetParam() == Walk::kInLanes);
  }
  void TearDown() override {
    pa08ht::AllowLaneWalk(true);
    pa08ht::AllowWideLanes(true);
  }
};

INSTANTIATE_TEST_SUITE_P(Walks, CmykWalks, ::testing::Values(Walk::kInLanes, Walk::kInNarrowLanes, Walk::kPlaneByPlane),
                         [](const ::testing::TestParamInfo<Walk>& i) {
                           return i.param == Walk::kInLanes ? "InLanes"
                                  : i.param == Walk::kInNarrowLanes ? "InNarrowLanes"
                                                                    : "PlaneByPlane";
                         });

// Every kernel against the model, line after line: output, dot counters,
// running errors and every row entry. Spans cover whole lines, inner spans,
// empty and reversed ones and an end past the width; scales the element's
// and another one the kernel serves.
TEST_P(CmykWalks, EveryKernelAgreesWithThePositionByPositionModel) {
  struct LineSpan {
    uint32_t start, end;
  };
  const uint32_t W = 37;
  const LineSpan spans[] = {{0, W}, {3, 30}, {0, W}, {11, 12}, {20, 20}, {25, 9}, {0, W + 6},
                            {5, W}, {0, 17}, {0, W}, {W, W},   {0, W},   {2, 35}, {0, W}};
  for (const KernelCase& c : kCases) {
    const ref::Model& m = ModelOf(c.name);
    std::vector<uint32_t> scales = {c.scale};
    if (m.shape == ref::Shape::kTiled) scales.push_back(c.scale * 2);
    if (m.shape == ref::Shape::kPlain || m.shape == ref::Shape::kMixed) scales.push_back(c.scale == 1 ? 2 : 3);
    if (m.shape == ref::Shape::kMixedFour || (m.shape == ref::Shape::kTwoPhase && m.planes == 4)) scales.push_back(2);
    for (uint32_t f : scales) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(f));
      std::unique_ptr<Halftone> k = Build(c.name, f, W);
      ASSERT_TRUE(k);
      ref::Kernel model(m, f, W);
      const RowsView view = ViewOf(*k);
      ASSERT_NE(nullptr, view.rows);
      ASSERT_LE(model.PhasesPerPlane(), view.perPlane);
      for (unsigned p = 0; p < m.planes; ++p) ASSERT_EQ(model.RowCells(), view.entries[p]) << "row size of plane " << p;
      for (uint32_t y = 0; y < 2 * (sizeof spans / sizeof spans[0]); ++y) {
        SCOPED_TRACE("line " + std::to_string(y));
        const LineSpan s = spans[y % (sizeof spans / sizeof spans[0])];
        const Bytes in = MixedLevels(size_t{m.planes} * W, y * 31 + f);
        const Bytes expected = model.Convert(in, y, s.start, s.end);
        ASSERT_EQ(expected, ht::Convert(*k, in, y, s.start, s.end));
        for (unsigned p = 0; p < m.planes; ++p) {
          ASSERT_EQ(model.dots_[p], k->m_ab4DotCount[p]) << "dots of plane " << p;
          for (unsigned phase = 0; phase < model.PhasesPerPlane(); ++phase) {
            ASSERT_EQ(model.running_[p][phase], view.running[p * view.perPlane + phase])
                << "running error of plane " << p << " phase " << phase;
            const int16_t* row = view.rows[p * view.perPlane + phase];
            ASSERT_EQ(model.rows_[p][phase], std::vector<int16_t>(row, row + view.entries[p]))
                << "row of plane " << p << " phase " << phase;
          }
        }
      }
    }
  }
}

// The model's split tables are the plug-in's, and the worked rows hold.
TEST(CmykKernels, SplitTablesKeepTheInkOfTheirLevel) {
  using namespace pa08ht;
  for (int L = 0; L < 256; ++L) {
    ASSERT_EQ(ref::Split(2, L), std::vector<int>(kSubLevels2x24.level[L], kSubLevels2x24.level[L] + 2)) << L;
    ASSERT_EQ(ref::Split(4, L), std::vector<int>(kSubLevels4x16.level[L], kSubLevels4x16.level[L] + 4)) << L;
    ASSERT_EQ(ref::Split(8, L), std::vector<int>(kSubLevels8x32.level[L], kSubLevels8x32.level[L] + 8)) << L;
    for (unsigned P : {2u, 4u, 8u}) {
      int sum = 0;
      for (int s : ref::Split(P, L)) sum += s;
      ASSERT_EQ(static_cast<int>(P) * L, sum) << P << " " << L;
    }
  }
  struct Row {
    unsigned P;
    int L;
    std::vector<int> split;
  };
  const Row rows[] = {
      {2, 1, {2, 0}},   {2, 12, {24, 0}},  {2, 13, {24, 2}},  {2, 23, {24, 22}}, {2, 24, {24, 24}}, {2, 25, {25, 25}},
      {4, 1, {4, 0, 0, 0}},       {4, 4, {16, 0, 0, 0}},      {4, 5, {16, 0, 4, 0}},      {4, 8, {16, 0, 16, 0}},
      {4, 9, {16, 4, 16, 0}},     {4, 12, {16, 16, 16, 0}},   {4, 13, {16, 16, 16, 4}},   {4, 15, {16, 16, 16, 12}},
      {4, 16, {16, 16, 16, 16}},  {4, 17, {17, 17, 17, 17}},
      {8, 1, {8, 0, 0, 0, 0, 0, 0, 0}},        {8, 4, {32, 0, 0, 0, 0, 0, 0, 0}},
      {8, 5, {32, 0, 0, 0, 8, 0, 0, 0}},       {8, 9, {32, 0, 8, 0, 32, 0, 0, 0}},
      {8, 13, {32, 0, 32, 0, 32, 0, 8, 0}},    {8, 16, {32, 0, 32, 0, 32, 0, 32, 0}},
      {8, 17, {32, 4, 32, 0, 32, 4, 32, 0}},   {8, 24, {32, 32, 32, 0, 32, 32, 32, 0}},
      {8, 25, {32, 32, 32, 4, 32, 32, 32, 4}}, {8, 31, {32, 32, 32, 28, 32, 32, 32, 28}},
      {8, 32, {32, 32, 32, 32, 32, 32, 32, 32}},
  };
  for (const Row& r : rows) EXPECT_EQ(r.split, ref::Split(r.P, r.L)) << r.P << " phases, level " << r.L;
}

TEST(CmykKernels, AFlatLevelGivesItsShareOfDots) {
  const uint32_t W = 96, H = 64;
  struct Tolerance {
    uint8_t level;
    double absolute, relative;
  };
  const Tolerance tolerances[] = {{4, 0.004, 0.25}, {20, 0.004, 0.08}, {64, 0.005, 0.04},
                                  {128, 0.005, 0.03}, {200, 0.006, 0.03}, {255, 0.006, 0.02}};
  for (const KernelCase& c : kCases) {
    const ref::Model& m = ModelOf(c.name);
    const HalftoneKernelEntry* entry = FindHalftoneKernel(c.name);
    const Span span = PositionsPerColumn(m, c.scale);
    const std::vector<unsigned> order = OutputOrder(m.planes);
    for (const Tolerance& t : tolerances) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(t.level));
      std::unique_ptr<Halftone> k = Build(c.name, c.scale, W);
      ASSERT_TRUE(k);
      const Bytes in = ht::Flat(W, std::vector<uint8_t>(m.planes, t.level));
      for (uint32_t y = 0; y < H; ++y) ht::Convert(*k, in, y, 0, W);
      std::vector<double> share(6);
      for (unsigned p = 0; p < m.planes; ++p)
        share[p] = k->m_ab4DotCount[p] / double(uint64_t{W} * H * (p == 3 ? span.black : span.colour));
      for (size_t o = 0; o < order.size(); ++o) {
        const unsigned p = order[o];
        const double expected = entry->weights[o] * double(t.level) / 4080;
        // A coupled pair shares its dots in light tones: judge the pair.
        const bool paired = m.coupled && p != 2 && p != 3;
        const unsigned other = p == 0 || p == 4 ? p + 1 : p - 1;
        const double got = paired ? (share[p] + share[other]) / 2 : share[p];
        EXPECT_NEAR(expected, got, t.absolute + t.relative * expected) << "plane " << entry->outputPlanes[o];
      }
    }
  }
}

TEST(CmykKernels, LevelZeroNeverGivesADot) {
  for (const KernelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const unsigned planes = ModelOf(c.name).planes;
    std::unique_ptr<Halftone> k = Build(c.name, c.scale, 40);
    ASSERT_TRUE(k);
    // Error left over from inked lines must fade without a dot.
    for (uint32_t y = 0; y < 4; ++y) ht::Convert(*k, ht::Flat(40, std::vector<uint8_t>(planes, 255)), y, 0, 40);
    for (uint32_t y = 4; y < 16; ++y) {
      const Bytes out = ht::Convert(*k, Bytes(planes * 40, 0), y, 0, 40);
      EXPECT_EQ(Bytes(out.size(), 0), out) << "line " << y;
    }
  }
}

TEST(CmykKernels, TheSamePageGivesTheSameDotsAndLine1024StartsLikeLine0) {
  for (const KernelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const unsigned planes = ModelOf(c.name).planes;
    auto run = [&](uint32_t first) {
      std::vector<Bytes> page;
      std::unique_ptr<Halftone> k = Build(c.name, c.scale, 40);
      if (!k) return page;
      for (uint32_t y = 0; y < 16; ++y) page.push_back(ht::Convert(*k, MixedLevels(planes * 40, y), first + y, 0, 40));
      return page;
    };
    const std::vector<Bytes> a = run(0);
    ASSERT_EQ(16u, a.size());
    EXPECT_EQ(a, run(0));
    EXPECT_EQ(a, run(1024));  // same noise start, direction and phases
  }
}

// The page goldens hold the walk the processor chooses (sixteen AVX2 lanes
// where it has them); a processor without AVX2 walks the SSE2 lanes, which
// must give the same page. Lines as long as a page's, with what a page
// holds (text, ramps, flat patches, gradient, grain, white margins), some in
// a part of the line only.
TEST(CmykKernels, WideAndNarrowLanesGiveTheSamePage) {
  constexpr uint32_t W = 1280, H = 64;
  const std::vector<uint8_t> rgb = cvntest::SyntheticPage(W, H);
  for (const KernelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const unsigned planes = ModelOf(c.name).planes;
    auto run = [&](bool wide) {
      pa08ht::AllowWideLanes(wide);
      std::vector<Bytes> page;
      std::unique_ptr<Halftone> k = Build(c.name, c.scale, W);
      if (!k) return page;
      for (uint32_t y = 0; y < H; ++y) {
        // Inks from the line's colour: C, M, Y, K the least of them, the
        // light inks following C and M.
        Bytes in(size_t{planes} * W);
        for (uint32_t x = 0; x < W; ++x) {
          const uint8_t* px = &rgb[(size_t{y} * W + x) * 3];
          const uint8_t ink[3] = {static_cast<uint8_t>(255 - px[0]), static_cast<uint8_t>(255 - px[1]),
                                  static_cast<uint8_t>(255 - px[2])};
          for (unsigned p = 0; p < 3; ++p) in[p * W + x] = ink[p];
          in[3 * W + x] = std::min({ink[0], ink[1], ink[2]});
          for (unsigned p = 4; p < planes; ++p) in[p * W + x] = ink[p - 4];
        }
        const bool part = y % 5 == 3;
        page.push_back(ht::Convert(*k, in, y, part ? W / 3 : 0, part ? W - 7 : W));
      }
      page.emplace_back(reinterpret_cast<const uint8_t*>(k->m_ab4DotCount),
                        reinterpret_cast<const uint8_t*>(k->m_ab4DotCount + planes));
      return page;
    };
    const std::vector<Bytes> wide = run(true);
    const std::vector<Bytes> narrow = run(false);
    pa08ht::AllowWideLanes(true);
    ASSERT_EQ(H + 1, wide.size());
    for (uint32_t y = 0; y <= H; ++y) ASSERT_EQ(wide[y], narrow[y]) << (y < H ? "line " : "dot counts ") << y;
  }
}

// Exactly sized buffers: under the sanitizers any access beyond them fails.
TEST(CmykKernels, NothingIsSetOutsideTheSpansPositions) {
  const uint32_t W = 29;  // leaves unused bits in the planes' last bytes
  struct LineSpan {
    uint32_t start, end;
  };
  for (const KernelCase& c : kCases) {
    const ref::Model& m = ModelOf(c.name);
    const Span per = PositionsPerColumn(m, c.scale);
    const ref::Kernel geometry(m, c.scale, W);
    const std::vector<unsigned> order = OutputOrder(m.planes);
    for (const LineSpan s : {LineSpan{3, 22}, LineSpan{0, W}, LineSpan{12, 13}, LineSpan{20, 20}, LineSpan{25, 9}}) {
      SCOPED_TRACE(std::string(c.name) + " span " + std::to_string(s.start) + "-" + std::to_string(s.end));
      std::unique_ptr<Halftone> k = Build(c.name, c.scale, W);
      ASSERT_TRUE(k);
      for (uint32_t y = 0; y < 8; ++y) {
        const Bytes out = ht::Convert(*k, ht::Random(m.planes * W, y, 100, 255), y, s.start, s.end);
        for (unsigned p = 0; p < m.planes; ++p) {
          const uint32_t step = p == 3 ? per.black : per.colour;
          const uint32_t bytes = p < 3 ? geometry.ColourBytes() : geometry.FurtherBytes();
          for (uint32_t x = 0; x < bytes * 8; ++x)
            if (x < s.start * step || x >= s.end * step) {
              ASSERT_FALSE(ht::Bit(out, geometry.OutOffset(p), x)) << "plane " << p << " position " << x;
            }
        }
      }
    }
  }
}

// Inking one contone plane at a time: its dots land in its own output plane
// (C, M, Y, c, m, K in six-plane output) and count in its own counter.
TEST(CmykKernels, EachContonePlaneReachesItsOutputPlaneAndCounter) {
  for (const KernelCase& c : kCases) {
    const ref::Model& m = ModelOf(c.name);
    const ref::Kernel geometry(m, c.scale, 32);
    const std::vector<unsigned> order = OutputOrder(m.planes);
    for (unsigned inked = 0; inked < m.planes; ++inked) {
      SCOPED_TRACE(std::string(c.name) + " contone plane " + std::to_string(inked));
      std::unique_ptr<Halftone> k = Build(c.name, c.scale, 32);
      ASSERT_TRUE(k);
      std::vector<uint8_t> levels(m.planes, 0);
      levels[inked] = 150;
      const Bytes out = ht::Convert(*k, ht::Flat(32, levels), 1, 0, 32);
      size_t offset = 0;
      for (size_t o = 0; o < order.size(); ++o) {
        const unsigned p = order[o];
        const uint32_t bytes = p < 3 ? geometry.ColourBytes() : geometry.FurtherBytes();
        const unsigned bits = ht::CountBits(out, offset, bytes);
        const bool prints = p == inked && m.density[p] != ref::kSilent;
        EXPECT_EQ(prints, bits > 0) << "output plane " << o;
        EXPECT_EQ(prints, k->m_ab4DotCount[p] > 0) << "counter " << p;
        if (prints && m.shape != ref::Shape::kMixed) {
          EXPECT_EQ(static_cast<int>(bits), k->m_ab4DotCount[p]);
        }
        offset += bytes;
      }
      EXPECT_EQ(geometry.OutputBytes(), offset);
    }
  }
}

TEST(CmykKernels, AzurlinePhasesNeverExchangeError) {
  for (const KernelCase& c : kCases) {
    const ref::Model& m = ModelOf(c.name);
    if (m.shape == ref::Shape::kPlain || m.shape == ref::Shape::kMixed) continue;
    SCOPED_TRACE(c.name);
    const unsigned R = m.R;
    std::vector<Bytes> lines;
    for (uint32_t y = 0; y < 16; ++y) lines.push_back(MixedLevels(m.planes * 32, y + 5));
    auto run = [&] {
      std::vector<Bytes> page;
      std::unique_ptr<Halftone> k = Build(c.name, c.scale, 32);
      for (uint32_t y = 0; k && y < lines.size(); ++y) page.push_back(ht::Convert(*k, lines[y], y, 0, 32));
      return page;
    };
    const std::vector<Bytes> a = run();
    const uint32_t changed = 5;
    lines[changed] = MixedLevels(m.planes * 32, 999);
    const std::vector<Bytes> b = run();
    ASSERT_EQ(a.size(), b.size());
    bool later = false;
    for (uint32_t y = 0; y < a.size(); ++y) {
      if (y < changed || y % R != changed % R) {
        EXPECT_EQ(a[y], b[y]) << "line " << y;
      }
      if (y > changed && y % R == changed % R) later = later || a[y] != b[y];
    }
    EXPECT_TRUE(later) << "the change never reached the next lines of its phases";
  }
}

TEST(CmykKernels, SilentBlackPlanesStayEmptyWhateverTheInput) {
  for (const char* name : {"CMYKcm22_025012Coupled", "CMYcm22_050025_Azurline_8_2x4"}) {
    SCOPED_TRACE(name);
    const ref::Model& m = ModelOf(name);
    const uint32_t f = std::string(name).find("025012") != std::string::npos ? 4 : 2;
    const ref::Kernel geometry(m, f, 40);
    std::unique_ptr<Halftone> k = Build(name, f, 40);
    ASSERT_TRUE(k);
    unsigned others = 0;
    for (uint32_t y = 0; y < 12; ++y) {
      Bytes in = ht::Random(6 * 40, y, 0, 255);
      std::memset(&in[3 * 40], y % 2 ? 255 : 128, 40);
      const Bytes out = ht::Convert(*k, in, y, 0, 40);
      EXPECT_EQ(0u, ht::CountBits(out, geometry.OutOffset(3), geometry.FurtherBytes())) << "line " << y;
      others += ht::CountBits(out, 0, geometry.OutOffset(3));
    }
    EXPECT_EQ(0, k->m_ab4DotCount[HT_PLANE_K]);
    EXPECT_GT(others, 500u);
  }
}

// An error equal to the threshold gives no dot; one more does.
TEST(CmykKernels, AnErrorEqualToTheThresholdGivesNoDot) {
  std::unique_ptr<Halftone> k = Build("CMYK22_100050", 1, 1);
  ASSERT_TRUE(k);
  const uint32_t noise = static_cast<uint32_t>(rand_nos[1]) % 1024;  // line 1
  const int T = Startup100_1x1[128] + rand_nos[Random100[128] * 1024 + noise];
  RunningOf(*k, HT_PLANE_C) = static_cast<int16_t>(T - 16 * 128);
  RunningOf(*k, HT_PLANE_M) = static_cast<int16_t>(T - 16 * 128 + 1);
  const Bytes out = ht::Convert(*k, {128, 128, 0, 0}, 1, 0, 1);
  EXPECT_EQ((Bytes{0x00, 0x80, 0x00, 0x00}), out);
}

// ---------------------------------------------------------------------------
// Worked cases of the tiles.

// Dots of output plane C over a page of flat levels.
struct Dot {
  uint32_t y, x;
};
std::vector<Dot> CyanDots(const char* name, uint32_t f, uint32_t W, uint32_t H, std::vector<uint8_t> levels,
                          Halftone** kept = nullptr, std::unique_ptr<Halftone>* owner = nullptr) {
  std::vector<Dot> dots;
  std::unique_ptr<Halftone> k = Build(name, f, W);
  if (!k) return dots;
  const ref::Kernel geometry(ModelOf(name), f, W);
  for (uint32_t y = 0; y < H; ++y) {
    const Bytes out = ht::Convert(*k, ht::Flat(W, levels), y, 0, W);
    for (uint32_t x = 0; x < geometry.ColourBytes() * 8; ++x)
      if (ht::Bit(out, 0, x)) dots.push_back({y, x});
  }
  if (kept && owner) {
    *kept = k.get();
    *owner = std::move(k);
  }
  return dots;
}

TEST(CmykKernels, LevelOneOnAFourPhaseKernelPrintsOnlyTheFirstPositionOfEvenLines) {
  Halftone* k = nullptr;
  std::unique_ptr<Halftone> owner;
  const std::vector<Dot> dots = CyanDots("CMYK22_100050_Azurline_4", 2, 64, 64, {1, 0, 0, 0}, &k, &owner);
  EXPECT_GT(dots.size(), 10u);
  for (const Dot& d : dots) EXPECT_TRUE(d.y % 2 == 0 && d.x % 2 == 0) << d.y << " " << d.x;
  // Phase 0 takes sub-level 4; the other phases stay untouched.
  for (unsigned phase : {1u, 2u, 3u}) {
    EXPECT_EQ(0, RunningOf(*k, HT_PLANE_C, phase)) << phase;
    const int16_t* row = RowOf(*k, HT_PLANE_C, phase);
    for (uint32_t e = 0; e < 64 + 2; ++e) ASSERT_EQ(0, row[e]) << phase << " " << e;
  }
}

TEST(CmykKernels, TwoPhaseBlackAndColourReachOddLinesFromLevelThirteen) {
  for (uint8_t level : {1, 6, 12, 13, 20}) {
    SCOPED_TRACE(level);
    const std::vector<Dot> dots = CyanDots("CMYK22_100100_Mixed_Azurline_2", 1, 64, 96, {level, 0, 0, 0});
    unsigned odd = 0;
    for (const Dot& d : dots) odd += d.y % 2;
    EXPECT_GT(dots.size(), 0u);
    if (level <= 12)
      EXPECT_EQ(0u, odd);
    else
      EXPECT_GT(odd, 0u);
  }
}

TEST(CmykKernels, MixedTwoPhaseColourTakesEvenPositionsLeftToRightAndOddOnesBack) {
  const ref::Kernel geometry(ModelOf("CMYK22_050100_Mixed_Azurline_2"), 1, 48);
  std::unique_ptr<Halftone> k = Build("CMYK22_050100_Mixed_Azurline_2", 1, 48);
  ASSERT_TRUE(k);
  unsigned colour = 0, black = 0;
  for (uint32_t y = 0; y < 16; ++y) {
    const Bytes out = ht::Convert(*k, ht::Random(4 * 48, y, 40, 255), y, 0, 48);
    for (unsigned p = 0; p < 3; ++p)
      for (uint32_t x = 0; x < 96; ++x)
        if (ht::Bit(out, geometry.OutOffset(p), x)) {
          ++colour;
          EXPECT_EQ(y % 4 < 2 ? 0u : 1u, x % 2) << "line " << y;
        }
    for (uint32_t x = 0; x < geometry.FurtherBytes() * 8; ++x)
      if (ht::Bit(out, geometry.OutOffset(3), x)) {
        ++black;
        EXPECT_LT(x, 48u);
      }
  }
  EXPECT_GT(colour, 300u);
  EXPECT_GT(black, 100u);
}

// C = 5 on a 2 x 4 tile at f = 2: phase 0 gets 32, phase 4 gets 8, the rest
// nothing, so dots fall on lines y mod 4 = 0 only: more on even positions.
TEST(CmykKernels, TwoByFourTileWithCyanFive) {
  Halftone* k = nullptr;
  std::unique_ptr<Halftone> owner;
  const std::vector<Dot> dots =
      CyanDots("CMYKcm22_050025_Azurline_8_2x4", 2, 64, 64, {5, 0, 0, 0, 0, 0}, &k, &owner);
  unsigned even = 0, odd = 0;
  for (const Dot& d : dots) {
    EXPECT_EQ(0u, d.y % 4) << d.y << " " << d.x;
    (d.x % 2 ? odd : even) += 1;
  }
  EXPECT_GT(odd, 0u);
  EXPECT_GT(even, 2 * odd);
  for (unsigned phase : {1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_EQ(0, RunningOf(*k, HT_PLANE_C, phase)) << phase;
}

// ---------------------------------------------------------------------------
// The pair rule, one position of CMYKcm22_100050Coupled (one column at
// f = 1, line 1: left to right, position 0 uses entry 1, its behind entry 0
// folds into it). Running errors are set so that the gathered errors are
// the case's; every joint threshold is far below the pair's sum.
struct PairCase {
  const char* what;
  uint8_t u, v;    // levels of C and M
  int Eu, Ev;      // errors after the gather
  uint8_t bits;    // C bit (0x80 of plane C) and M bit
  int runU, runV;  // running errors after the position
  int rowU, rowV;  // entry 1 after the fold
};

TEST(CmykKernels, PairRule) {
  const PairCase cases[] = {
      // Class of 40: B = H = (E >> 2) + (E >> 4); M takes the dot on equal errors.
      {"equal errors", 20, 20, 3000, 3000, 0x01, 1126, -404, 1874, -676},
      // Pair class 20: B = H = E >> 2; M at level 0 halves, C keeps its error.
      {"second plane at level 0", 20, 0, 3000, 3000, 0x00, 1500, 750, 1500, 750},
      // C at level 0 cannot take the dot though its error is larger; it halves.
      {"first plane at level 0", 0, 20, 3500, 3000, 0x01, 876, -540, 874, -540},
      // Coupled at 47/47: both split by the class of 94, E >> 2 twice.
      {"47 and 47", 47, 47, 400, 400, 0x00, 200, 200, 200, 200},
      // 47/48: each by its own class, (E >> 3) + (E >> 4) below, (E >> 2) + (E >> 3) behind.
      {"47 and 48", 47, 48, 400, 400, 0x00, 175, 175, 225, 225},
      // Larger error on C: C takes the dot.
      {"first plane larger", 20, 20, 3200, 3000, 0x02, -330, 1126, -550, 1874},
  };
  const uint32_t noise = static_cast<uint32_t>(rand_nos[1]) % 1024;
  // No dot in the 400 cases: each threshold is above the errors.
  ASSERT_GT(Startup100_1x1[94] + rand_nos[Random100[94] * 1024 + noise], 800);
  ASSERT_GT(Startup100_1x1[47] + rand_nos[Random100[47] * 1024 + noise], 400);
  ASSERT_GT(Startup100_1x1[48] + rand_nos[Random100[48] * 1024 + noise], 400);
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Halftone> k = Build("CMYKcm22_100050Coupled", 1, 1);
    ASSERT_TRUE(k);
    RunningOf(*k, HT_PLANE_C) = static_cast<int16_t>(c.Eu - 16 * c.u);
    RunningOf(*k, HT_PLANE_M) = static_cast<int16_t>(c.Ev - 16 * c.v);
    const Bytes out = ht::Convert(*k, {c.u, c.v, 0, 0, 0, 0}, 1, 0, 1);
    EXPECT_EQ(c.bits, ((out[0] >> 6) & 2) | (out[1] >> 7));
    EXPECT_EQ(c.runU, RunningOf(*k, HT_PLANE_C));
    EXPECT_EQ(c.runV, RunningOf(*k, HT_PLANE_M));
    EXPECT_EQ(c.rowU, RowOf(*k, HT_PLANE_C)[1]);
    EXPECT_EQ(c.rowV, RowOf(*k, HT_PLANE_M)[1]);
    EXPECT_EQ(0, RowOf(*k, HT_PLANE_C)[0]);
  }
}

// All six levels 0: no dot anywhere, although the joint test of a pair at
// 0 + 0 passes; Y and K fade by 31/32, the pair planes halve.
TEST(CmykKernels, ALineOfLevelZeroInACoupledKernel) {
  std::unique_ptr<Halftone> k = Build("CMYKcm22_100050Coupled", 1, 1);
  ASSERT_TRUE(k);
  for (unsigned p = 0; p < 6; ++p) RunningOf(*k, p) = 5000;
  const Bytes out = ht::Convert(*k, Bytes(6, 0), 1, 0, 1);
  EXPECT_EQ(Bytes(6, 0), out);
  // C, M (full): 2500, B = H = E >> 3 = 312. c, m (half): 2500, B = E >> 4 =
  // 156, H = 2 * (E >> 4) = 312. Y (full): 4843, B = H = 605. K (half):
  // 4843, B = 302, H = 604.
  const int running[6] = {1876, 1876, 3633, 3937, 2032, 2032};
  const int entry[6] = {624, 624, 1210, 906, 468, 468};
  for (unsigned p = 0; p < 6; ++p) {
    EXPECT_EQ(running[p], RunningOf(*k, p)) << p;
    EXPECT_EQ(entry[p], RowOf(*k, p)[1]) << p;
  }
}

// Both decisions of a Mixed black bit fire: one bit, two dots.
TEST(CmykKernels, AMixedBlackBitCanCountTwoDots) {
  std::unique_ptr<Halftone> k = Build("CMYK22_050100_Mixed", 1, 1);
  ASSERT_TRUE(k);
  // 8 * 255 = 2040 a decision; 9000 of running error passes any threshold
  // of the half density (at most 1906 + 6 * 256) twice.
  RunningOf(*k, HT_PLANE_K) = 9000;
  const Bytes out = ht::Convert(*k, {0, 0, 0, 255}, 1, 0, 1);
  EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x80}), out);
  EXPECT_EQ(2, k->m_ab4DotCount[HT_PLANE_K]);
}

// At factors above 1 the single- and Mixed kernels give each column f (2 f)
// positions, so both directions cover the whole line.
TEST(CmykKernels, PlainKernelsSpreadEveryColumnOverItsPositions) {
  for (const char* name : {"CMYK22_100100", "CMYK22_050100_Mixed"}) {
    SCOPED_TRACE(name);
    const ref::Kernel geometry(ModelOf(name), 2, 40);
    std::unique_ptr<Halftone> k = Build(name, 2, 40);
    ASSERT_TRUE(k);
    for (uint32_t y = 0; y < 4; ++y) {
      const Bytes out = ht::Convert(*k, ht::Flat(40, {128, 128, 128, 128}), y, 0, 40);
      for (unsigned p = 0; p < 4; ++p) {
        const uint32_t bytes = p < 3 ? geometry.ColourBytes() : geometry.FurtherBytes();
        const unsigned left = ht::CountBits(out, geometry.OutOffset(p), bytes / 2);
        const unsigned right = ht::CountBits(out, geometry.OutOffset(p) + bytes / 2, bytes - bytes / 2);
        EXPECT_GT(left, bytes / 2) << "line " << y << " plane " << p;
        EXPECT_GT(right, bytes / 2) << "line " << y << " plane " << p;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(CmykKernels, FactorsAKernelCannotServeAreRefusedAndNothingIsConverted) {
  struct Refused {
    const char* name;
    uint32_t scale;
  };
  std::vector<Refused> refused;
  for (const KernelCase& c : kCases) refused.push_back({c.name, 0});
  for (const char* name : {"CMYK22_100050_Azurline_4", "CMYK22_100075_Mixed_Azurline_4", "CMYKcm22_100050_Azurline_4",
                           "CMYKcm22_050050_Azurline_4", "CMYKcm22_050025_Azurline_8_2x4",
                           "CMYcm22_050025_Azurline_8_2x4"})
    for (uint32_t f : {1u, 3u}) refused.push_back({name, f});
  for (const char* name : {"CMYK22_050025_Azurline_8", "CMYKcm22_050025_Azurline_8_4x2"})
    for (uint32_t f : {1u, 2u, 6u}) refused.push_back({name, f});
  for (uint32_t f : {1u, 4u}) refused.push_back({"CMYKcm22_050050_Azurline_2", f});
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(r.scale));
    std::unique_ptr<Halftone> k = Make(r.name, SetupOf(ModelOf(r.name), r.scale ? r.scale : 1, 16));
    ASSERT_TRUE(k);
    k->m_b4Scale = r.scale;
    EXPECT_EQ(Halftone::kBadGeometry, k->Initialize());
    Bytes in(6 * 16, 200), out(k->m_b4BytesPerRaster, 0xEE);
    EXPECT_EQ(0, k->Convert(in.data(), out.data(), 1, 0, 16));
    EXPECT_EQ(Bytes(out.size(), 0xEE), out);
  }
  // An output line too small for the planes, or planes too small for the line.
  for (const KernelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int which = 0; which < 3; ++which) {
      HalftoneSetup s = SetupOf(ModelOf(c.name), c.scale, 16);
      if (which == 0) s.bytesPerRaster -= 1;
      if (which == 1) s.planeBytes[0] -= 1;
      if (which == 2) s.planeBytes[1] -= 1;
      std::unique_ptr<Halftone> k = Make(c.name, s);
      ASSERT_TRUE(k);
      EXPECT_EQ(Halftone::kBadGeometry, k->Initialize()) << which;
    }
  }
}

TEST(CmykKernels, AFailedAllocationLeavesAKernelThatConvertsNothing) {
  for (const KernelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const HalftoneSetup s = SetupOf(ModelOf(c.name), c.scale, 24);
    failnew::Arm(1 << 30);
    std::unique_ptr<Halftone> probe = Make(c.name, s);
    ASSERT_EQ(Halftone::kReady, probe->Initialize());
    failnew::Disarm();
    const int allocations = failnew::g_calls - 1;  // the kernel itself first
    ASSERT_GE(allocations, 2);
    for (int failing = 0; failing < allocations; ++failing) {
      SCOPED_TRACE(failing);
      std::unique_ptr<Halftone> k = Make(c.name, s);
      failnew::Arm(failing);
      const int answer = k->Initialize();
      failnew::Disarm();
      EXPECT_EQ(Halftone::kNoMemory, answer);
      Bytes in(6 * 24, 200), out(s.bytesPerRaster, 0xEE);
      EXPECT_EQ(0, k->Convert(in.data(), out.data(), 1, 0, 24));
      EXPECT_EQ(Bytes(out.size(), 0xEE), out);
    }
  }
}

TEST(CmykKernels, AnEndPastTheWidthCountsAsTheWidth) {
  for (const KernelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const unsigned planes = ModelOf(c.name).planes;
    std::unique_ptr<Halftone> a = Build(c.name, c.scale, 24), b = Build(c.name, c.scale, 24);
    ASSERT_TRUE(a && b);
    for (uint32_t y = 0; y < 6; ++y) {
      const Bytes in = MixedLevels(planes * 24, y);
      EXPECT_EQ(ht::Convert(*a, in, y, 0, 24), ht::Convert(*b, in, y, 0, 24 + 1000 * y)) << y;
      EXPECT_EQ(ht::Convert(*a, in, y, 30, 24), ht::Convert(*b, in, y, 24, 24)) << y;
    }
  }
}

}  // namespace
