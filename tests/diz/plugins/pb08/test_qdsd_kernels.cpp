// The QDSD scan loop against the plain reference, member by member, bit for
// bit; the members' properties; a golden worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cvntest/guardedbuffer.h"
#include "dorminth/qdsd.h"
#include "dorminth/qdsdtables.h"
#include "qdsdreference.h"

namespace {

using cvntest::GuardedBuffer;
using namespace qdsd;

// A member of the plug-in beside its reference and the density shift its
// selection rows give it (the never-selected K2QDSD_25_4x1: its 25 %).
struct Case {
  const char* name;
  const Member* member;
  ref::Member reference;
  uint16_t shift;
  int shiftK = -1;  // of K, cd and md where it differs
  uint16_t KShift() const { return static_cast<uint16_t>(shiftK < 0 ? shift : shiftK); }
};

// Three planes over one scan: a merged dark plane, a light plane counted
// in another slot, a plane of another density whose line lies beyond the
// declared ones; it shows that a member is its table of planes.
constexpr Member kThreePlanes{
    "three planes", 4, 4, 3, Passes::kParity, false, 3,
    {Plane{Source::kMerge, 0, Group::kDark, &kDensity100, ZeroLevel::kDecay, kC, kC, 0},
     Plane{Source::kPlane, 3, Group::kLight, &kDensity50, ZeroLevel::kDecay, km, kmd, 2},
     Plane{Source::kPlane, 2, Group::kBlack, &kDensity25, ZeroLevel::kHalve, kK, kK, 3}}};
constexpr Member kThreePlanesPaired{
    "three planes paired", 4, 4, 4, Passes::kParityOrTwoPass, true, 3,
    {Plane{Source::kMerge, 0, Group::kDark, &kDensity100, ZeroLevel::kDecay, kC, kC, 0},
     Plane{Source::kPlane, 3, Group::kLight, &kDensity50, ZeroLevel::kDecay, km, kmd, 2},
     Plane{Source::kPlane, 2, Group::kBlack, &kDensity25, ZeroLevel::kHalve, kK, kK, 3}}};

ref::Member ThreePlanesReference(bool paired) {
  ref::Member m;
  m.planes = {ref::Plane{0, true, 0, Startup100_1x1, Random100, 0, &ref::S100(), false, kC, kC, 0},
              ref::Plane{3, false, 1, Startup50_1x1, Random50, 0, &ref::S50Fast(), false, km, kmd, 2},
              ref::Plane{2, false, 2, Startup25_1x1, Random25, 0, &ref::S25(), true, kK, kK, 3}};
  m.lines = 4;
  m.declaredLines = paired ? 4 : 3;
  m.readsTwoPass = paired;
  m.pairRule = paired;
  return m;
}

const std::vector<Case>& Members() {
  static const std::vector<Case> cases = {
      {"K2QDSD_100", &kK2QDSD_100, ref::Black(Startup100_1x1, Random100, 0, ref::S100(), false, false), 4},
      {"K2QDSD_50_Fast", &kK2QDSD_50_Fast, ref::Black(Startup50_1x1, Random50, 0, ref::S50Fast(), false, true), 3},
      {"K2QDSD_25", &kK2QDSD_25, ref::Black(Startup25_1x1, Random25, 0, ref::S25(), true, false), 2},
      {"K2QDSD_6_25", &kK2QDSD_6_25, ref::Black(Startup6_25_1x1, nullptr, 0, ref::S6_25(), true, false), 0},
      {"K2QDSD_25_4x1", &kK2QDSD_25_4x1, ref::Black(Startup25_4x1, nullptr, 2, ref::S25_4x1(), false, false), 2},
      {"three planes", &kThreePlanes, ThreePlanesReference(false), 3},
      {"three planes paired", &kThreePlanesPaired, ThreePlanesReference(true), 3},
      {"CcMmYyKcm22QDSD_25_25_50", &kCcMmYyKcm22QDSD_25_25_50,
       ref::SixPlanes({Startup25_1x1, Random25, &ref::S25()}, {Startup25_1x1, Random25, &ref::S25()},
                      {Startup50_1x1, Random50, &ref::S50Fast()}, std::vector<bool>(9, false), false, false),
       3},
      {"CcMmYyKcm22QDSD_50_50_100_1x2", &kCcMmYyKcm22QDSD_50_50_100_1x2,
       ref::SixPlanes({Startup50_1x2, Random50_1x2, &ref::S50_1x2()}, {Startup50_1x2, Random50_1x2, &ref::S50_1x2()},
                      {Startup100_1x2, nullptr, &ref::S100_1x2()}, std::vector<bool>(9, false), false, false),
       4},
      {"CcMmYyKcm22QDSD_25_50_100_Coupled", &kCcMmYyKcm22QDSD_25_50_100_Coupled,
       ref::SixPlanes({Startup25_1x1, Random25, &ref::S25()}, {Startup50_1x1, Random50, &ref::S50Fast()},
                      {Startup100_1x1, Random100, &ref::S100()}, std::vector<bool>(9, true), true, false),
       4},
      {"CcMmYyKcm22QDSD_6_25_12_5_25_Coupled", &kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled,
       ref::SixPlanes({Startup6_25_1x1, nullptr, &ref::S6_25()}, {Startup12_5_1x1, nullptr, &ref::S12_5()},
                      {Startup25_1x1, Random25, &ref::S25()},
                      {false, true, false, true, false, false, false, true, true}, true, true),
       2},
      {"CMY22QDSD_100", &kCMY22QDSD_100, ref::CMY(false), 4},
      {"CcMmYy22QDSD_25_25_Fast", &kCcMmYy22QDSD_25_25_Fast, ref::Seven(ref::D25(), ref::D25(), ref::D50(), true), 2},
      {"CcMmYy22QDSD_50_50_1x2", &kCcMmYy22QDSD_50_50_1x2, ref::Six(ref::D50_1x2()), 3},
      {"CcMmYy22QDSD_100_50", &kCcMmYy22QDSD_100_50, ref::Seven(ref::D100(), ref::D50(), ref::D100(), false), 4},
      {"CcMmYy22QDSD_25_25", &kCcMmYy22QDSD_25_25, ref::Seven(ref::D25(), ref::D25(), ref::D25(), false), 2},
      {"CcMmYy22QDSD_50_50", &kCcMmYy22QDSD_50_50, ref::Seven(ref::D50(), ref::D50(), ref::D100(), false), 3},
      {"CcMmYy22QDSD_25_50_Coupled", &kCcMmYy22QDSD_25_50_Coupled, ref::Coupled(ref::D25(), ref::D50()), 2},
      {"CcMmYy22QDSD_12_5_25_Coupled", &kCcMmYy22QDSD_12_5_25_Coupled, ref::Coupled(ref::D12_5(), ref::D25()), 1},
      {"CcMmYy32QDSD_100_100", &kCcMmYy32QDSD_100_100, ref::Paired(false), 4},
      {"CMYK22QDSD_100_100", &kCMYK22QDSD_100_100, ref::CMY(true), 4},
      {"CcMmYyK22QDSD_25_25_50_Fast", &kCcMmYyK22QDSD_25_25_50_Fast,
       ref::Seven(ref::D25(), ref::D25(), ref::D50(), true, 7), 2},
      {"CcMmYyK22QDSD_50_50_100", &kCcMmYyK22QDSD_50_50_100,
       ref::Seven(ref::D50(), ref::D50(), ref::D100(), false, 7), 3},
      {"CcMmYyK32QDSD_100_100_100", &kCcMmYyK32QDSD_100_100_100, ref::Paired(true), 4},
      {"CcMmYyK22QDSD_25_25_50", &kCcMmYyK22QDSD_25_25_50, ref::Seven(ref::D25(), ref::D25(), ref::D50(), false, 7),
       2},
      {"CcMmYyK22QDSD_25_25_25", &kCcMmYyK22QDSD_25_25_25, ref::Seven(ref::D25(), ref::D25(), ref::D25(), false, 7),
       2},
      {"CcMmYyK22QDSD_50_50_50_2x1", &kCcMmYyK22QDSD_50_50_50_2x1,
       ref::Seven(ref::D50_2x1(), ref::D50_2x1(), ref::D50_2x1(), false, 7), 3},
      {"CcMmYyK22QDSD_50_50_50_1x2", &kCcMmYyK22QDSD_50_50_50_1x2,
       ref::Seven(ref::D50_1x2(), ref::D50_1x2(), ref::D50_1x2(), false, 7), 3},
      {"CMYKcm22QDSD_100_100", &kCMYKcm22QDSD_100_100, ref::CMYKcm(), 4},
      {"CcMmYyKKccmm23QDSD_25_25_50_Fast", &kCcMmYyKKccmm23QDSD_25_25_50_Fast,
       ref::NinePlanes(ref::D25(), 1, false, true), 2, 3},
      {"CcMmYyKKccmm23QDSD_50_50_200", &kCcMmYyKKccmm23QDSD_50_50_200, ref::NinePlanes(ref::D50(), 1, true, false), 3,
       5},
      {"CCccMMmmYYyyKKccmm33QDSD_100_100_200", &kCCccMMmmYYyyKKccmm33QDSD_100_100_200,
       ref::NinePlanes(ref::D100(), 2, true, false), 4, 5},
  };
  return cases;
}

// The plug-in's state over buffers of exactly the sizes the element
// allocates, each between inaccessible pages, beside the reference state.
class Buffers {
 public:
  Buffers(const Member& m, uint32_t numPix, uint32_t width) : numPix_(numPix), width_(width) {
    const uint32_t W = numPix * width, B = ((W - 1) >> 3) + 1;
    out_ = std::make_unique<GuardedBuffer<uint8_t>>(size_t{m.lines} * B, uint8_t{0xEE});
    state.out = out_->data();
    state.numPix = numPix;
    state.width = width;
    for (uint8_t k = 0; k < m.planeCount; ++k) {
      const Slot s = m.planes[k].slot;
      rows_[s] = std::make_unique<GuardedBuffer<int16_t>>(W + 2);
      state.rows[s] = rows_[s]->data();
    }
    reference.numPix = numPix;
    reference.width = width;
    reference.out.assign(size_t{m.lines} * B, 0xEE);
    for (int s = 0; s < kSlots; ++s) reference.rows[s].assign(W + 2, 0);
  }
  uint32_t pixels() const { return numPix_ * width_; }

  // The same random start in both: carries, rows (full 16-bit range, so
  // sums wrap), counters, noise index, shifts.
  void Randomise(std::mt19937& rng, uint16_t shiftK, bool smallRows) {
    std::uniform_int_distribution<int> any(-32768, 32767), small(-3000, 3000), noise(0, 1023);
    for (int s = 0; s < kSlots; ++s) {
      const int16_t carry = static_cast<int16_t>(smallRows ? small(rng) : any(rng));
      state.carry[s] = reference.carry[s] = carry;
      state.count[s] = reference.count[s] = static_cast<uint32_t>(noise(rng));
      if (!state.rows[s]) continue;
      for (size_t e = 0; e < reference.rows[s].size(); ++e)
        state.rows[s][e] = reference.rows[s][e] = static_cast<int16_t>(smallRows ? small(rng) : any(rng));
    }
    state.noise = reference.noise = static_cast<uint32_t>(noise(rng));
    state.shiftCMY = 4, state.shiftcmy = 3, state.shiftK = shiftK;
    reference.shift[0] = 4, reference.shift[1] = 3, reference.shift[2] = shiftK;
  }

  void ExpectSame(const Member& m) const {
    EXPECT_EQ(reference.bytesPerRaster, state.bytesPerRaster);
    EXPECT_EQ(reference.noise, state.noise);
    for (size_t b = 0; b < out_->size(); ++b) ASSERT_EQ(reference.out[b], (*out_)[b]) << "output byte " << b;
    for (uint8_t k = 0; k < m.planeCount; ++k) {
      const Slot s = m.planes[k].slot;
      EXPECT_EQ(reference.carry[s], state.carry[s]) << "carry " << int(s);
      for (size_t e = 0; e < reference.rows[s].size(); ++e)
        ASSERT_EQ(reference.rows[s][e], state.rows[s][e]) << "row " << int(s) << " entry " << e;
    }
    for (int s = 0; s < kSlots; ++s) EXPECT_EQ(reference.count[s], state.count[s]) << "counter " << s;
  }

  State state;
  ref::State reference;

 private:
  uint32_t numPix_, width_;
  std::unique_ptr<GuardedBuffer<uint8_t>> out_;
  std::unique_ptr<GuardedBuffer<int16_t>> rows_[kSlots];
};

// A line of random levels with runs and zeros, exactly as long as the
// member reads.
std::vector<uint8_t> RandomLine(std::mt19937& rng, uint32_t bytes) {
  std::vector<uint8_t> line(bytes);
  std::uniform_int_distribution<int> level(0, 255), kind(0, 5);
  int v = 0;
  for (uint8_t& b : line) {
    switch (kind(rng)) {
      case 0: v = 0; break;
      case 1: v = 255; break;
      case 2: case 3: v = level(rng); break;
      default: break;  // a run
    }
    b = static_cast<uint8_t>(v);
  }
  return line;
}

// The members of the plug-in first, then the ones only this test builds.
constexpr size_t kPluginMembers = 5;
// The colour members of the seven-plane ink set, after the six-plane ones.
constexpr size_t kColourFirst = 11, kColourEnd = 32;

class Kernel : public ::testing::TestWithParam<size_t> {
 protected:
  const Case& member() const { return Members()[GetParam()]; }
};
using Reference = Kernel;

std::string CaseName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = Members()[info.param].name;
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name;
}

// Random widths 24 to 40, NumPix 1 and 2, both pass rules, spans from
// empty to whole, carries and rows anywhere in 16 bits, two lines in a row
// (the carry and rows of line 1 feed line 2).
TEST_P(Reference, EqualsTheReferenceBitForBit) {
  const Case& c = member();
  std::mt19937 rng(static_cast<uint32_t>(GetParam()) * 7919u + 1);
  std::uniform_int_distribution<uint32_t> widths(24, 40);
  for (int trial = 0; trial < 48; ++trial) {
    const uint32_t width = widths(rng), numPix = 1 + trial % 2;
    SCOPED_TRACE("trial " + std::to_string(trial) + " width " + std::to_string(width));
    Buffers b(*c.member, numPix, width);
    b.Randomise(rng, static_cast<uint16_t>(trial % 6), trial % 3 == 0);
    b.state.twoPass = static_cast<uint16_t>(trial / 2 % 2);
    b.reference.twoPass = b.state.twoPass != 0;
    for (uint32_t line = 1 + trial % 3u; line < 3 + trial % 3u; ++line) {
      std::uniform_int_distribution<uint32_t> at(0, width);
      uint32_t first = at(rng), end = at(rng);
      if (first > end) std::swap(first, end);
      if (trial % 8 == 0) first = 0, end = width;
      if (trial % 8 == 4) end = first;
      SCOPED_TRACE("line " + std::to_string(line) + " span " + std::to_string(first) + ".." + std::to_string(end));
      GuardedBuffer<uint8_t> in(size_t{c.member->inputPlanes} * width);
      const std::vector<uint8_t> levels = RandomLine(rng, static_cast<uint32_t>(in.size()));
      std::copy(levels.begin(), levels.end(), in.data());
      ASSERT_EQ(1, qdsd::Run(*c.member, b.state, in.data(), line, first, end));
      ref::Run(c.reference, b.reference, levels.data(), line, first, end);
      b.ExpectSame(*c.member);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Lines of one flat level from empty state, every line number in turn.
struct Flat {
  std::vector<std::vector<uint8_t>> lines;  // output of each line
  uint32_t dots = 0;                        // counted
  int16_t carry = 0;
};
Flat RunFlat(const Case& c, uint8_t level, uint32_t width, uint32_t lines, uint32_t numPix, uint32_t first,
             uint32_t end, uint16_t shift, int shiftK = -1) {
  Buffers b(*c.member, numPix, width);
  b.state.shiftCMY = b.state.shiftcmy = shift;
  b.state.shiftK = static_cast<uint16_t>(shiftK < 0 ? shift : shiftK);
  GuardedBuffer<uint8_t> in(size_t{c.member->inputPlanes} * width, level);
  Flat f;
  const uint32_t B = ((b.pixels() - 1) >> 3) + 1;
  for (uint32_t line = 0; line < lines; ++line) {
    b.state.noise = static_cast<uint32_t>(rand_nos[line % 1024]) % 1024;
    qdsd::Run(*c.member, b.state, in.data(), line, first, end);
    f.lines.emplace_back(b.state.out, b.state.out + size_t{c.member->lines} * B);
  }
  for (int s = 0; s < kSlots; ++s) f.dots += b.state.count[s];
  for (int s = 0; s < kSlots; ++s) f.carry = static_cast<int16_t>(f.carry | b.state.carry[s]);
  return f;
}

bool Bit(const std::vector<uint8_t>& line, uint32_t x) { return (line[x / 8] >> (7 - x % 8)) & 1; }

bool ThreeLevel(const Plane& p) { return p.dots == Dots::kThreeLevel; }

TEST_P(Kernel, LevelZeroPlacesNoDotWhateverTheState) {
  const Case& c = member();
  std::mt19937 rng(5);
  Buffers b(*c.member, 2, 32);
  b.Randomise(rng, c.shift, false);
  const auto counted = [&b] {
    uint32_t n = 0;
    for (uint32_t count : b.state.count) n += count;
    return n;
  };
  const uint32_t before = counted();
  GuardedBuffer<uint8_t> in(size_t{c.member->inputPlanes} * 32, 0);
  for (uint32_t line = 0; line < 4; ++line) {
    qdsd::Run(*c.member, b.state, in.data(), line, 0, 32);
    for (uint32_t i = 0; i < c.member->lines * 8u; ++i) ASSERT_EQ(0, b.state.out[i]) << "line " << line;
  }
  EXPECT_EQ(before, counted());
}

// Error diffusion keeps the ink: a flat level v at shift s puts a dot on
// about v * 2^s / 4080 of the pixels, and a three-level plane about
// (v mod 128) * 2^s / 4064 + [v >= 128] dots on each (at shift 5: a
// residual of 127 is one more dot). The counters count the dots as placed,
// before any pair rule; the share is the mean over the planes.
TEST_P(Kernel, AFlatLevelGivesItsShareOfDots) {
  const Case& c = member();
  for (uint8_t level : {8, 40, 100, 128, 200}) {
    const uint32_t width = 240, lines = 64;
    const Flat f = RunFlat(c, level, width, lines, 1, 0, width, c.shift, c.shiftK);
    const double share = double(f.dots) / (double(width) * lines * c.member->planeCount);
    double expected = 0;
    for (uint8_t k = 0; k < c.member->planeCount; ++k) {
      const Plane& p = c.member->planes[k];
      const double scale = double(1u << (p.group == Group::kBlack ? c.KShift() : c.shift));
      expected += ThreeLevel(p) ? (level % 128) * scale / 4064 + (level >= 128) : level * scale / 4080;
    }
    expected /= c.member->planeCount;
    EXPECT_NEAR(expected, share, 0.01 + 0.03 * expected) << "level " << int(level);
  }
}

TEST_P(Kernel, SameInputSameOutput) {
  const Case& c = member();
  const Flat a = RunFlat(c, 77, 64, 6, 2, 5, 60, c.shift), b = RunFlat(c, 77, 64, 6, 2, 5, 60, c.shift);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.dots, b.dots);
}

// Nothing lands outside the span, but for a pair rule moving a dot onto
// the first pixel of a pair that straddles the span's start; the exact
// buffers catch anything beyond them.
TEST_P(Kernel, DotsStayInTheSpan) {
  const Case& c = member();
  for (uint32_t numPix : {1u, 2u}) {
    const uint32_t width = 37, first = 9, end = 30;
    const Flat f = RunFlat(c, 255, width, 4, numPix, first, end, 4);
    const uint32_t W = numPix * width, B = ((W - 1) >> 3) + 1;
    const uint32_t lo = c.member->pairRule ? first * numPix & ~1u : first * numPix, hi = end * numPix;
    for (const std::vector<uint8_t>& out : f.lines)
      for (uint8_t l = 0; l < c.member->lines; ++l) {
        const std::vector<uint8_t> line(out.begin() + l * B, out.begin() + (l + 1) * B);
        for (uint32_t x = 0; x < W; ++x)
          if (x < lo || x >= hi) {
            EXPECT_FALSE(Bit(line, x)) << "line " << int(l) << " pixel " << x;
          }
      }
  }
}

// Level 255 at shift 4 places a dot at every pixel of the span and the
// carry returns to 0 after each; a pair rule then keeps the first of each
// pair (0xFF becomes 0xAA) while the counter still counts every dot. A
// three-level plane at shift 5 places two on every pixel: its two-dot line
// is full, its one-dot line empty.
TEST_P(Kernel, FullLevelAtShiftFourFillsTheSpan) {
  const Case& c = member();
  if (c.member == &kCcMmYyK22QDSD_50_50_50_2x1) {
    ASSERT_GT(Startup50_2x1[255] + 256, kDotCharge);
    GTEST_SKIP() << "its threshold at 255 with the largest noise lies above one dot's charge";
  }
  const uint32_t width = 64;
  bool three = false;
  for (uint8_t k = 0; k < c.member->planeCount; ++k) three = three || ThreeLevel(c.member->planes[k]);
  const Flat f = RunFlat(c, 255, width, 3, 1, 0, width, 4, three ? 5 : 4);
  // Lines no plane fills (the second line of a paired slot, the one-dot
  // lines here) stay empty.
  bool full[2 * kSlots] = {};
  uint32_t dotsPerPixel = 0;
  for (uint8_t k = 0; k < c.member->planeCount; ++k) {
    const Plane& p = c.member->planes[k];
    full[ThreeLevel(p) ? p.twoDotLine : p.line] = true;
    dotsPerPixel += ThreeLevel(p) ? 2 : 1;
  }
  for (const std::vector<uint8_t>& out : f.lines)
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(!full[i / 8] ? 0 : c.member->pairRule ? 0xAA : 0xFF, out[i]) << "line " << i / 8;
  EXPECT_EQ(3u * width * dotsPerPixel, f.dots);
  EXPECT_EQ(0, f.carry);
}

INSTANTIATE_TEST_SUITE_P(Members, Kernel, ::testing::Range<size_t>(0, kPluginMembers), CaseName);
INSTANTIATE_TEST_SUITE_P(ColourMembers, Kernel, ::testing::Range<size_t>(kColourFirst, kColourEnd), CaseName);
INSTANTIATE_TEST_SUITE_P(Members, Reference, ::testing::Range<size_t>(0, kColourEnd), CaseName);

// The pair rule works on whole bytes: a dot on the second pixel of a pair
// that straddles the start of the span moves to the pixel before it.
TEST(PairRule, MovesASecondPixelDotToThePairsFirst) {
  const Case& c = Members()[1];  // K2QDSD_50_Fast
  Buffers b(*c.member, 1, 16);
  b.state.shiftK = 4;
  GuardedBuffer<uint8_t> in(16, 255);
  qdsd::Run(*c.member, b.state, in.data(), 1, 3, 16);  // span from pixel 3, the second of pair 2-3
  EXPECT_EQ(0xAA, b.state.out[1]);
  EXPECT_EQ(0x2A, b.state.out[0]);  // pixels 2, 4, 6: the dot of pixel 3 stands on 2
  EXPECT_EQ(13u, b.state.count[kK]);
}

// K2QDSD_100, line 1 (left to right), six pixels, NumPix 1, ShiftK 4, empty
// state, noise index seeded from line 1: rand_nos[1] = 192. The entries it
// reads: rand_nos[192 ... 197] = 47, 103, 109, 164, 203, 72 in bank 0 and
// rand_nos[2048 + 196] = 812 in bank 2 (Random100[128] = 2, 0 at the other
// levels); Startup100_1x1[200] = 2810, [50] = 963, [255] = 3823,
// [128] = 1485, [1] = 61; S100: 200 and 50 W15, 0, 255 and 1 W5, 128 W14.
//   x0 v=200: e = 3200 > 47 + 2810: dot, e = -880. W15: B = H = -220 - 55
//      = -275, carry = -330. Entries: e1 = -275, e0 = -275.
//   x1 v=50: e = -330 + 800 = 470, not > 103 + 963. W15: B = H = 117 + 29
//      = 146, carry = 178. e2 = 146, e1 = -275 + 146 = -129.
//   x2 v=0: e = 178, * 31 / 32 = 172. W5: B = H = 21, carry = 130.
//      e3 = 21, e2 = 167.
//   x3 v=255: e = 4210 > 164 + 3823: dot, e = 130. W5: B = H = 16,
//      carry = 98. e4 = 16, e3 = 37.
//   x4 v=128: e = 98 + 2048 = 2146, not > 812 + 1485 (bank 2). W14:
//      B = 536, H = 536 + 268 = 804, carry = 806. e5 = 536, e4 = 820.
//   x5 v=1: e = 806 + 16 = 822 > 72 + 61: dot, e = -3258. W5: B = H =
//      -408 (rounded down), carry = -2442. e6 = -408, e5 = 128.
//   Fold: e1 += e0 (-404), e0 = 0.
// Output 1001 0100, Kcount 3, noise index 198.
TEST(Golden, K2QDSD_100OnSixPixels) {
  ASSERT_EQ(192, rand_nos[1]);
  const int32_t noise[6] = {47, 103, 109, 164, 203, 72};
  for (int i = 0; i < 6; ++i) ASSERT_EQ(noise[i], rand_nos[192 + i]) << i;
  ASSERT_EQ(812, rand_nos[2048 + 196]);
  ASSERT_EQ(2810, Startup100_1x1[200]);
  ASSERT_EQ(963, Startup100_1x1[50]);
  ASSERT_EQ(1485, Startup100_1x1[128]);
  ASSERT_EQ(2, Random100[128]);
  Buffers b(kK2QDSD_100, 1, 6);
  b.state.shiftK = 4;
  b.state.noise = 192;
  const uint8_t in[6] = {200, 50, 0, 255, 128, 1};
  qdsd::Run(kK2QDSD_100, b.state, in, 1, 0, 6);
  EXPECT_EQ(0x94, b.state.out[0]);
  EXPECT_EQ(1u, b.state.bytesPerRaster);
  EXPECT_EQ(3u, b.state.count[kK]);
  EXPECT_EQ(-2442, b.state.carry[kK]);
  EXPECT_EQ(198u, b.state.noise);
  const int16_t row[8] = {0, -404, 167, 37, 820, 128, -408, 0};
  for (int e = 0; e < 8; ++e) EXPECT_EQ(row[e], b.state.rows[kK][e]) << "entry " << e;
}

// ---------------------------------------------------------------------------
// What the colour members add.

// A merged plane takes (3 * dark + light) >> 2: flat lines of a dark and a
// light level give that level's share of dots in the C line, none in the
// light ink's own, and a level of 0 leaves the line empty.
TEST(Merge, DarkAndLightBecomeOneLevel) {
  const struct {
    uint8_t dark, light, level;
  } kCases[] = {{255, 0, 191}, {0, 255, 63}, {0, 3, 0}, {0, 1, 0}, {255, 255, 255}, {100, 200, 125}};
  const uint32_t width = 200, lines = 48;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.dark) + "/" + std::to_string(c.light));
    Buffers b(kCMY22QDSD_100, 1, width);
    b.state.shiftCMY = b.state.shiftcmy = b.state.shiftK = 4;
    GuardedBuffer<uint8_t> in(6 * width, 0);
    std::fill(in.data(), in.data() + width, c.dark);
    std::fill(in.data() + width, in.data() + 2 * width, c.light);
    for (uint32_t line = 0; line < lines; ++line) qdsd::Run(kCMY22QDSD_100, b.state, in.data(), line, 0, width);
    const double share = double(b.state.count[kC]) / (width * lines);
    EXPECT_NEAR(c.level * 16 / 4080.0, share, 0.01) << "level " << int(c.level);
    if (c.level == 0 || c.level == 255) {
      EXPECT_EQ(c.level ? width * lines : 0u, b.state.count[kC]);
    }
    for (Slot s : {kc, kM, km, kY, ky, kK}) EXPECT_EQ(0u, b.state.count[s]) << int(s);
    EXPECT_EQ(3u * 25, b.state.bytesPerRaster);
  }
}

// The seven-plane members halftone K into a seventh line the item does not
// declare; only Kcount sees its dots. The Fast member's pair rule reaches
// that line too.
TEST(SevenPlanes, KGoesIntoTheLineBehindTheItem) {
  for (const Member* m : {&kCcMmYy22QDSD_25_25, &kCcMmYy22QDSD_100_50, &kCcMmYy22QDSD_25_25_Fast}) {
    SCOPED_TRACE(m->name);
    const uint32_t width = 64, B = 8;
    Buffers b(*m, 1, width);
    b.state.shiftCMY = b.state.shiftcmy = b.state.shiftK = 4;
    GuardedBuffer<uint8_t> in(7 * width, 0);
    std::fill(in.data() + 6 * width, in.data() + 7 * width, 255);
    qdsd::Run(*m, b.state, in.data(), 1, 0, width);
    EXPECT_EQ(6 * B, b.state.bytesPerRaster);
    for (uint32_t i = 0; i < 6 * B; ++i) ASSERT_EQ(0, b.state.out[i]) << "byte " << i;
    for (uint32_t i = 6 * B; i < 7 * B; ++i) EXPECT_EQ(m->pairRule ? 0xAA : 0xFF, b.state.out[i]) << "byte " << i;
    EXPECT_EQ(width, b.state.count[kK]);
    for (Slot s : {kC, kc, kM, km, kY, ky}) EXPECT_EQ(0u, b.state.count[s]) << int(s);
  }
}

// The coupled pair on one pixel (line 1, Shiftcmy 3, empty rows): the
// carries after gathering, and which of c and m get a dot.
TEST(Coupled, OnePixelDecisions) {
  const struct {
    uint8_t c, m;
    int16_t carryC, carryM;
    bool dotC, dotM;
  } kCases[] = {
      {10, 10, 3000, 2000, true, false},     // joint: the larger carry
      {10, 10, 2500, 2500, false, true},     // a tie goes to m
      {0, 10, 3000, 2000, false, true},      // c at level 0 cannot take it
      {10, 0, 2000, 3000, false, false},     // m at level 0 neither: the error stays
      {1, 1, 20000, 19000, true, false},     // 39000 is not wrapped
      {47, 47, 5000, 5000, false, true},     // still joint: one dot
      {48, 1, 5000, 5000, true, true},       // independent: both
      {0, 0, 5000, 5000, false, false},      // both at level 0
      {10, 10, -3000, 2000, false, false},   // the sum is below the threshold
  };
  for (const Member* m : {&kCcMmYy22QDSD_25_50_Coupled, &kCcMmYy22QDSD_12_5_25_Coupled})
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(m->name) + " " + std::to_string(c.c) + "/" + std::to_string(c.m) + " carries " +
                   std::to_string(c.carryC) + "/" + std::to_string(c.carryM));
      Buffers b(*m, 1, 1);
      b.state.shiftCMY = b.state.shiftK = 2;
      b.state.shiftcmy = 3;
      for (int16_t* row : b.state.rows)
        if (row) row[0] = row[1] = row[2] = 0;
      b.state.carry[kc] = static_cast<int16_t>(c.carryC - (c.c << 3));
      b.state.carry[km] = static_cast<int16_t>(c.carryM - (c.m << 3));
      uint8_t in[7] = {0, c.c, 0, c.m, 0, 0, 0};
      qdsd::Run(*m, b.state, in, 1, 0, 1);
      EXPECT_EQ(c.dotC ? 1u : 0u, b.state.count[kc]);
      EXPECT_EQ(c.dotM ? 1u : 0u, b.state.count[km]);
      EXPECT_EQ(c.dotC ? 0x80 : 0, b.state.out[1]);
      EXPECT_EQ(c.dotM ? 0x80 : 0, b.state.out[3]);
    }
}

// Joint mode never dots c and m on one pixel and keeps their total near
// (c + m) * 2^s / 4080.
TEST(Coupled, JointModeShareAndNoDoubleDots) {
  const uint32_t width = 256, lines = 32, B = 32;
  Buffers b(kCcMmYy22QDSD_25_50_Coupled, 1, width);
  b.state.shiftCMY = b.state.shiftK = 2;
  b.state.shiftcmy = 3;
  std::vector<uint8_t> in(7 * width, 0);
  for (uint32_t x = 0; x < width; ++x) in[width + x] = static_cast<uint8_t>(x % 48), in[3 * width + x] = 30;
  double ink = 0;
  for (uint32_t x = 0; x < width; ++x) ink += (x % 48 + 30) * 8 / 4080.0;
  for (uint32_t line = 0; line < lines; ++line) {
    b.state.noise = static_cast<uint32_t>(rand_nos[line]) % 1024;
    qdsd::Run(kCcMmYy22QDSD_25_50_Coupled, b.state, in.data(), line, 0, width);
    for (uint32_t i = 0; i < B; ++i) ASSERT_EQ(0, b.state.out[B + i] & b.state.out[3 * B + i]) << "line " << line;
  }
  EXPECT_NEAR(ink * lines, b.state.count[kc] + b.state.count[km], 0.05 * ink * lines);
}

// ---------------------------------------------------------------------------
// The exported tables.

TEST(Tables, NoiseBanks) {
  const int32_t start[8] = {178, 192, 37, 86, 55, 50, 160, 50};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(start[i], rand_nos[i]) << i;
  std::vector<int> times(257, 0);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_GE(rand_nos[i], 1);
    ASSERT_LE(rand_nos[i], 256);
    ++times[rand_nos[i]];
    EXPECT_EQ(2 * rand_nos[i], rand_nos[1024 + i]) << i;
    EXPECT_EQ(4 * rand_nos[i], rand_nos[2048 + i]) << i;
  }
  for (int v = 1; v <= 256; ++v) EXPECT_EQ(4, times[v]) << v;
}

// "first-last:bank" ranges, as the banks of each level are documented.
std::vector<int32_t> Ranges(const char* text) {
  std::vector<int32_t> t(256, -1);
  std::istringstream in(text);
  int first, last, value;
  char dash, colon, semicolon;
  while (in >> first >> dash >> last >> colon >> value) {
    for (int v = first; v <= last; ++v) t[v] = value;
    in >> semicolon;
  }
  return t;
}

TEST(Tables, BanksByLevel) {
  const struct {
    const int32_t* table;
    const char* ranges;
  } kCases[] = {
      {Random25, "0-248:0; 249-255:2"},
      {Random50, "0-124:0; 125-139:2; 140-167:0; 168-173:2; 174-175:1; 176-244:0; 245-246:1; 247-255:2"},
      {Random100,
       "0-62:0; 63-69:2; 70-83:0; 84-86:2; 87-87:1; 88-121:0; 122-123:1; 124-131:2; 132-133:1; 134-167:0; "
       "168-168:1; 169-171:2; 172-185:0; 186-192:2; 193-255:0"},
      {Random200,
       "0-31:0; 32-34:2; 35-41:0; 42-43:2; 44-60:0; 61-61:1; 62-65:2; 66-66:1; 67-83:0; 84-84:1; 85-85:2; "
       "86-92:0; 93-96:2; 97-159:0; 160-162:2; 163-169:0; 170-171:2; 172-188:0; 189-189:1; 190-193:2; "
       "194-194:1; 195-211:0; 212-212:1; 213-213:2; 214-220:0; 221-224:2; 225-255:0"},
      {Random50_1x2, "0-81:0; 82-122:1; 123-255:2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ranges);
    EXPECT_EQ(Ranges(c.ranges), std::vector<int32_t>(c.table, c.table + 256));
  }
}

// Level 0 is 0; the documented samples at levels 1, 64, 128 and 255; the
// maximum is reached and never passed; none rises throughout.
TEST(Tables, BaseThresholds) {
  const struct {
    const char* name;
    const int32_t* table;
    int32_t maximum;
    int32_t samples[4];
  } kCases[] = {
      {"Startup6_25_1x1", Startup6_25_1x1, 495, {15, 165, 283, 479}},
      {"Startup12_5_1x1", Startup12_5_1x1, 907, {15, 283, 481, 907}},
      {"Startup25_1x1", Startup25_1x1, 1331, {29, 481, 823, 1169}},
      {"Startup25_4x1", Startup25_4x1, 2231, {79, 974, 1477, 2231}},
      {"Startup50_2x1", Startup50_2x1, 4016, {71, 1151, 2843, 4016}},
      {"Startup50_1x1", Startup50_1x1, 2233, {47, 911, 1161, 1573}},
      {"Startup100_1x1", Startup100_1x1, 3823, {61, 1161, 1485, 3823}},
      {"Startup100_1x2", Startup100_1x2, 6502, {45, 2107, 3805, 6502}},
      {"Startup200_1x1", Startup200_1x1, 3813, {101, 1493, 1, 3807}},
  };
  const int levels[4] = {1, 64, 128, 255};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, c.table[0]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.samples[k], c.table[levels[k]]) << "level " << levels[k];
    EXPECT_EQ(0, *std::min_element(c.table, c.table + 256));
    EXPECT_EQ(c.maximum, *std::max_element(c.table, c.table + 256));
    EXPECT_FALSE(std::is_sorted(c.table, c.table + 256));
  }
  EXPECT_EQ(std::vector<int32_t>(256, 0), std::vector<int32_t>(Startup50_1x2, Startup50_1x2 + 256));
}

TEST(Tables, PairRule) {
  EXPECT_EQ(0x02, ConsecDots[0x01]);
  EXPECT_EQ(0x0A, ConsecDots[0x0F]);
  EXPECT_EQ(0xAA, ConsecDots[0xFF]);
  EXPECT_EQ(0x00, ConsecDots[0x00]);
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned pair = 0; pair < 4; ++pair) {
      const unsigned in = (b >> (2 * pair)) & 3, out = (ConsecDots[b] >> (2 * pair)) & 3;
      EXPECT_EQ(in ? 2u : 0u, out) << "byte " << b << " pair " << pair;
    }
}

// Each switch gives every level exactly one of W1 ... W15, and S100 gives
// levels v and 255 - v the same.
TEST(Tables, SwitchesCoverEveryLevelOnce) {
  const struct {
    const char* name;
    const SwitchRange* ranges;
    size_t count;
    const Switch* weights;
    const ref::Switch* documented;
  } kCases[] = {
      {"S100", kS100Ranges, std::size(kS100Ranges), &kS100, &ref::S100()},
      {"50_Fast", kS50Ranges, std::size(kS50Ranges), &kS50, &ref::S50Fast()},
      {"25", kS25Ranges, std::size(kS25Ranges), &kS25, &ref::S25()},
      {"6_25", kS6_25Ranges, std::size(kS6_25Ranges), &kS6_25, &ref::S6_25()},
      {"25_4x1", kS25_4x1Ranges, std::size(kS25_4x1Ranges), &kS25_4x1, &ref::S25_4x1()},
      {"12_5", kS12_5Ranges, std::size(kS12_5Ranges), &kS12_5, &ref::S12_5()},
      {"50_1x2", kS50_1x2Ranges, std::size(kS50_1x2Ranges), &kS50_1x2, &ref::S50_1x2()},
      {"100_1x2", kS100_1x2Ranges, std::size(kS100_1x2Ranges), &kS100_1x2, &ref::S100_1x2()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    int times[256] = {};
    for (size_t r = 0; r < c.count; ++r)
      for (int v = c.ranges[r].first; v <= c.ranges[r].last; ++v) ++times[v];
    for (int v = 0; v < 256; ++v) {
      EXPECT_EQ(1, times[v]) << "level " << v;
      EXPECT_GE((*c.weights)[v], 1) << "level " << v;
      EXPECT_LE((*c.weights)[v], kWeightSetCount - 1) << "level " << v;
      EXPECT_EQ(c.documented->set[v], (*c.weights)[v]) << "level " << v;
    }
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(kS100[v], kS100[255 - v]) << v;
}

// The sets as the loop prepares them against their formulas for every
// 16-bit error: 2 * (e >> 4) and e >> 3 stay apart.
TEST(Tables, WeightSetsInTheirExactForm) {
  for (int set = 1; set < kWeightSetCount; ++set) {
    const WeightSet& w = kWeightSets[set];
    for (int32_t e = -32768; e <= 32767; ++e) {
      int16_t below = 0, behind = 0;
      ref::Shares(set, static_cast<int16_t>(e), below, behind);
      const int32_t b = w.below.e2 * (e >> 2) + w.below.e3 * (e >> 3) + w.below.e4 * (e >> 4);
      const int32_t h = w.behind.e2 * (e >> 2) + w.behind.e3 * (e >> 3) + w.behind.e4 * (e >> 4);
      ASSERT_EQ(below, static_cast<int16_t>(b)) << "W" << set << " e " << e;
      ASSERT_EQ(behind, static_cast<int16_t>(h)) << "W" << set << " e " << e;
    }
  }
  int16_t below = 0, behind = 0;
  ref::Shares(3, 8, below, behind);  // bit 3 set
  EXPECT_EQ(0, below);               // 2 * (8 >> 4), where 8 >> 3 would be 1
}

}  // namespace
