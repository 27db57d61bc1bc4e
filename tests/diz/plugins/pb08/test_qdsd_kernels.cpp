// The QDSD scan loop against the plain reference, member by member, bit for
// bit; the members' properties; a golden worked by hand.
#include <gtest/gtest.h>

#include <diz/diffusionstep.h>

#include <emmintrin.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cvntest/guardedbuffer.h"
#include "dorminth/qdsd.h"
#include "dorminth/qdsdselection.h"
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

// Lines wider than the lane walk stages at once (256 input pixels), NumPix
// up to 8 and one beyond (where the planes go one by one), spans that start
// and end inside chunks and inside bytes; every plane, lane walk or not,
// equals the reference.
TEST_P(Reference, WideLinesAndSubPixelsEqualTheReference) {
  const Case& c = member();
  std::mt19937 rng(static_cast<uint32_t>(GetParam()) * 104729u + 3);
  std::uniform_int_distribution<uint32_t> widths(520, 700);
  const uint32_t numPixes[] = {1, 3, 4, 8, 9};
  for (int trial = 0; trial < 5; ++trial) {
    const uint32_t width = widths(rng), numPix = numPixes[trial];
    SCOPED_TRACE("width " + std::to_string(width) + " NumPix " + std::to_string(numPix));
    Buffers b(*c.member, numPix, width);
    b.Randomise(rng, static_cast<uint16_t>(2 + trial % 3), trial % 2 == 0);
    if (trial == 1) {
      // From a page's empty start: white stretches whose error has faded.
      for (int s = 0; s < kSlots; ++s) {
        b.state.carry[s] = b.reference.carry[s] = 0;
        if (b.state.rows[s]) std::fill(b.state.rows[s], b.state.rows[s] + b.pixels() + 2, int16_t{0});
        std::fill(b.reference.rows[s].begin(), b.reference.rows[s].end(), int16_t{0});
      }
    }
    b.state.twoPass = static_cast<uint16_t>(trial % 2);
    b.reference.twoPass = b.state.twoPass != 0;
    for (uint32_t line = 1; line < 4; ++line) {
      std::uniform_int_distribution<uint32_t> at(0, width);
      uint32_t first = line == 1 ? 0 : at(rng), end = line == 1 ? width : at(rng);
      if (first > end) std::swap(first, end);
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

// The lane walk (in the build for this processor and in the SSE2 build)
// and the planes one by one leave the same state, line after line, for a
// member of each kind: the walk is on by default, so the other tests hold
// it to the reference; this holds the other two to it as well.
TEST(LaneWalk, EveryWayOfWalkingGivesTheSameLines) {
  for (size_t index : {size_t{5}, size_t{8}, size_t{10}, size_t{17}, size_t{23}, size_t{26}, size_t{30}}) {
    const Case& c = Members()[index];
    SCOPED_TRACE(c.name);
    const uint32_t width = 300, numPix = 2, B = ((numPix * width - 1) >> 3) + 1;
    const PlaneWalk walks[] = {PlaneWalk::kLanes, PlaneWalk::kLanesSse2, PlaneWalk::kOneByOne};
    std::unique_ptr<Buffers> b[3];
    for (int w = 0; w < 3; ++w) {
      b[w] = std::make_unique<Buffers>(*c.member, numPix, width);
      std::mt19937 same(11);
      b[w]->Randomise(same, 3, false);
    }
    std::mt19937 rng(12);
    for (uint32_t line = 0; line < 4; ++line) {
      GuardedBuffer<uint8_t> in(size_t{c.member->inputPlanes} * width);
      const std::vector<uint8_t> levels = RandomLine(rng, static_cast<uint32_t>(in.size()));
      std::copy(levels.begin(), levels.end(), in.data());
      for (int w = 0; w < 3; ++w) {
        SetPlaneWalk(walks[w]);
        qdsd::Run(*c.member, b[w]->state, in.data(), line, 7, width - 5);
      }
      SetPlaneWalk(PlaneWalk::kLanes);
      for (int w = 1; w < 3; ++w) {
        const State& x = b[0]->state;
        const State& y = b[w]->state;
        ASSERT_TRUE(std::equal(x.out, x.out + size_t{c.member->lines} * B, y.out)) << "line " << line << " walk " << w;
        for (int s = 0; s < kSlots; ++s) {
          ASSERT_EQ(x.carry[s], y.carry[s]) << "slot " << s << " walk " << w;
          ASSERT_EQ(x.count[s], y.count[s]) << "slot " << s << " walk " << w;
          if (x.rows[s]) {
            ASSERT_TRUE(std::equal(x.rows[s], x.rows[s] + numPix * width + 2, y.rows[s]))
                << "slot " << s << " walk " << w;
          }
        }
      }
    }
  }
}

// The lane forms of the step's rules equal the plain ones for every error.
TEST(LaneRules, EqualThePlainRulesForEveryError) {
  const int16_t factors[] = {0, 1 << 12, 1 << 13, 1 << 14};
  for (int base = -32768; base < 32768; base += 8) {
    alignas(16) int16_t e[8], decay[8], halve[8], share[8];
    for (int k = 0; k < 8; ++k) e[k] = static_cast<int16_t>(base + k);
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(e));
    _mm_store_si128(reinterpret_cast<__m128i*>(decay), dizht::DecayLanes(v));
    _mm_store_si128(reinterpret_cast<__m128i*>(halve), dizht::HalveLanes(v));
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(dizht::Decay(e[k]), decay[k]) << e[k];
      ASSERT_EQ(dizht::Halve(e[k]), halve[k]) << e[k];
    }
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        _mm_store_si128(reinterpret_cast<__m128i*>(share),
                        dizht::ShareOfTermsLanes(v, _mm_set1_epi16(factors[a]), _mm_set1_epi16(factors[b])));
        for (int k = 0; k < 8; ++k) {
          const int expected = (a ? e[k] >> (5 - a) : 0) + (b ? e[k] >> (5 - b) : 0);
          ASSERT_EQ(expected, share[k]) << e[k] << " terms " << a << ", " << b;
        }
      }
  }
}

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
  for (const Member* m : {&kCMY22QDSD_100, &kCMYKcm22QDSD_100_100})
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(m->name) + " " + std::to_string(c.dark) + "/" + std::to_string(c.light));
      Buffers b(*m, 1, width);
      b.state.shiftCMY = b.state.shiftcmy = b.state.shiftK = 4;
      GuardedBuffer<uint8_t> in(size_t{m->inputPlanes} * width, 0);
      std::fill(in.data(), in.data() + width, c.dark);
      std::fill(in.data() + width, in.data() + 2 * width, c.light);
      for (uint32_t line = 0; line < lines; ++line) qdsd::Run(*m, b.state, in.data(), line, 0, width);
      const double share = double(b.state.count[kC]) / (width * lines);
      EXPECT_NEAR(c.level * 16 / 4080.0, share, 0.01) << "level " << int(c.level);
      if (c.level == 0 || c.level == 255) {
        EXPECT_EQ(c.level ? width * lines : 0u, b.state.count[kC]);
      }
      for (Slot s : {kc, kM, km, kY, ky, kK, kcd, kmd}) EXPECT_EQ(0u, b.state.count[s]) << int(s);
      EXPECT_EQ(m->declaredLines * 25u, b.state.bytesPerRaster);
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
// Goldens of the families. Each runs line 1 (left to right), NumPix 1,
// noise index 192, rows empty; the other planes stay at level 0 and empty.

// The six pixels of the K2QDSD_100 golden above (levels 200, 50, 0, 255,
// 128, 1 at shift 4 through Startup100_1x1, Random100 and S100), left in
// `slot` and `line` of whatever member carried them.
void ExpectSixPixelGolden(const Buffers& b, Slot slot, uint32_t line, uint32_t B) {
  EXPECT_EQ(0x94, b.state.out[line * B]) << "line " << line;
  EXPECT_EQ(-2442, b.state.carry[slot]);
  const int16_t row[8] = {0, -404, 167, 37, 820, 128, -408, 0};
  for (int e = 0; e < 8; ++e) EXPECT_EQ(row[e], b.state.rows[slot][e]) << "slot " << int(slot) << " entry " << e;
}
uint32_t LinesWithDots(const Buffers& b, const Member& m) {
  uint32_t lines = 0;
  for (uint32_t l = 0; l < m.lines; ++l) lines += b.state.out[l] != 0;  // B = 1
  return lines;
}

// Merge: CMYKcm22QDSD_100_100 with C = (3 * dark + light) >> 2 of the
// pairs 190/230, 60/20, 0/3, 255/255, 100/212, 0/7, that is 200, 50, 0,
// 255, 128, 1, and cd at those levels: both are the six-pixel golden, C in
// slot and line C, cd in carry and row slot c, line 4, counted in cdcount.
TEST(Golden, MergedColourAndSecondHeadPlane) {
  Buffers b(kCMYKcm22QDSD_100_100, 1, 6);
  b.state.shiftCMY = b.state.shiftK = 4;
  b.state.noise = 192;
  uint8_t in[9 * 6] = {190, 60, 0, 255, 100, 0, 230, 20, 3, 255, 212, 7};
  const uint8_t cd[6] = {200, 50, 0, 255, 128, 1};
  std::copy(cd, cd + 6, in + 7 * 6);
  qdsd::Run(kCMYKcm22QDSD_100_100, b.state, in, 1, 0, 6);
  ExpectSixPixelGolden(b, kC, 0, 1);
  ExpectSixPixelGolden(b, kc, 3, 1);
  EXPECT_EQ(2u, LinesWithDots(b, kCMYKcm22QDSD_100_100));
  EXPECT_EQ(3u, b.state.count[kC]);
  EXPECT_EQ(3u, b.state.count[kcd]);
  EXPECT_EQ(0u, b.state.count[kc]);
  EXPECT_EQ(6u, b.state.bytesPerRaster);
  EXPECT_EQ(198u, b.state.noise);
}

// Paired line: m at the six golden levels (Shiftcmy 4) in
// CcMmYy32QDSD_100_100 lands in line 6, the first of m's slot; line 7 and
// the rest stay empty.
TEST(Golden, PairedLine) {
  Buffers b(kCcMmYy32QDSD_100_100, 1, 6);
  b.state.shiftCMY = b.state.shiftcmy = b.state.shiftK = 4;
  b.state.noise = 192;
  uint8_t in[6 * 6] = {};
  const uint8_t m[6] = {200, 50, 0, 255, 128, 1};
  std::copy(m, m + 6, in + 3 * 6);
  qdsd::Run(kCcMmYy32QDSD_100_100, b.state, in, 1, 0, 6);
  ExpectSixPixelGolden(b, km, 6, 1);
  EXPECT_EQ(1u, LinesWithDots(b, kCcMmYy32QDSD_100_100));
  EXPECT_EQ(3u, b.state.count[km]);
  EXPECT_EQ(12u, b.state.bytesPerRaster);
}

// Coupled pair: CcMmYy22QDSD_25_50_Coupled, Shiftcmy 3, c and m (both at
// the 50 % tables: Startup50_1x1, bank 0 at these levels, the switch of
// K2QDSD_50_Fast) start with carries 700 and 300; rand_nos[192 ... 194] =
// 47, 103, 109; Startup50_1x1[70] = 934, [40] = 597, [60] = 859, [10] = 189.
//   x0 c 40, m 30, joint at S 70: c 700 + 320 = 1020, m 300 + 240 = 540;
//      1560 > 934 + 47: the dot to c, the larger: c = -3060. Set of S 70,
//      W15: c B = H = -765 - 192 = -957, c = -1146; m B = H = 135 + 33 =
//      168, m = 204. Rows c: e1 -957, e0 -957; m: e1 168, e0 168.
//   x1 c 0, m 40, joint at S 40: c -1146, m 204 + 320 = 524; -622 is not
//      above 597 + 103. c halves: -573. W12: c B = H = -144, c = -285; m
//      B = H = 131, m = 262. c: e2 -144, e1 -1101; m: e2 131, e1 299.
//   x2 c 60, m 10, each alone: c -285 + 480 = 195, not above 859 + 109;
//      m 262 + 80 = 342 > 189 + 109: dot, m = -3738. c by W12: B = H = 48,
//      c = 99; m by W7: B = -468, H = -935, m = -2335. c: e3 48, e2 -96;
//      m: e3 -468, e2 -804.
//   Fold: c e1 = -2058, m e1 = 467.
// Lines c 1000 0000, m 0010 0000; noise index 195.
TEST(Golden, CoupledPair) {
  ASSERT_EQ(934, Startup50_1x1[70]);
  ASSERT_EQ(597, Startup50_1x1[40]);
  ASSERT_EQ(859, Startup50_1x1[60]);
  ASSERT_EQ(189, Startup50_1x1[10]);
  const Member& m = kCcMmYy22QDSD_25_50_Coupled;
  Buffers b(m, 1, 3);
  b.state.shiftCMY = b.state.shiftK = 2;
  b.state.shiftcmy = 3;
  b.state.noise = 192;
  b.state.carry[kc] = 700;
  b.state.carry[km] = 300;
  uint8_t in[7 * 3] = {0, 0, 0, 40, 0, 60, 0, 0, 0, 30, 40, 10};
  qdsd::Run(m, b.state, in, 1, 0, 3);
  EXPECT_EQ(0x80, b.state.out[1]);
  EXPECT_EQ(0x20, b.state.out[3]);
  EXPECT_EQ(2u, LinesWithDots(b, m));
  EXPECT_EQ(1u, b.state.count[kc]);
  EXPECT_EQ(1u, b.state.count[km]);
  EXPECT_EQ(99, b.state.carry[kc]);
  EXPECT_EQ(-2335, b.state.carry[km]);
  const int16_t rowC[5] = {0, -2058, -96, 48, 0}, rowM[5] = {0, 467, -804, -468, 0};
  for (int e = 0; e < 5; ++e) {
    EXPECT_EQ(rowC[e], b.state.rows[kc][e]) << "c entry " << e;
    EXPECT_EQ(rowM[e], b.state.rows[km][e]) << "m entry " << e;
  }
  EXPECT_EQ(195u, b.state.noise);
}

// Three-level plane: K of CcMmYyKKccmm23QDSD_50_50_200 at ShiftK 5;
// Startup200_1x1[200] = 2159, [128] = 1, [60] = 1405, bank 0 at these
// levels; rand_nos[192 ... 194] = 47, 103, 109.
//   x0 v=200 (r 72): e = 2304 > 2159 + 47: two dots, e = 2304 - 4064 =
//      -1760. S200[72] W12: B = H = -440, carry -880. e1 -440, e0 -440.
//   x1 v=128 (r 0): e = -880, not above 1 + 103: one dot, carry kept.
//      S200[0] W5: B = H = -110, carry -660. e2 -110, e1 -550.
//   x2 v=60: e = -660 + 1920 = 1260, not above 1405 + 109: none. W15:
//      B = H = 315 + 78 = 393, carry 474. e3 393, e2 283.
//   x3 v=0: e = 474 * 31 / 32 = 459, no test. W5: B = H = 57, carry 345.
//      e4 57, e3 450.
//   Fold: e1 = -990, e0 = 0.
// One-dot line (11th) 0100 0000, two-dot line (12th) 1000 0000, Kcount 3.
TEST(Golden, ThreeLevelPlane) {
  ASSERT_EQ(2159, Startup200_1x1[200]);
  ASSERT_EQ(1, Startup200_1x1[128]);
  ASSERT_EQ(1405, Startup200_1x1[60]);
  for (int v : {200, 128, 60}) ASSERT_EQ(0, Random200[v]) << v;
  const Member& m = kCcMmYyKKccmm23QDSD_50_50_200;
  Buffers b(m, 1, 4);
  b.state.shiftCMY = b.state.shiftcmy = 3;
  b.state.shiftK = 5;
  b.state.noise = 192;
  uint8_t in[9 * 4] = {};
  const uint8_t k[4] = {200, 128, 60, 0};
  std::copy(k, k + 4, in + 6 * 4);
  qdsd::Run(m, b.state, in, 1, 0, 4);
  EXPECT_EQ(0x40, b.state.out[10]);
  EXPECT_EQ(0x80, b.state.out[11]);
  EXPECT_EQ(2u, LinesWithDots(b, m));
  EXPECT_EQ(3u, b.state.count[kK]);
  EXPECT_EQ(345, b.state.carry[kK]);
  const int16_t row[6] = {0, -990, 283, 450, 57, 0};
  for (int e = 0; e < 6; ++e) EXPECT_EQ(row[e], b.state.rows[kK][e]) << "entry " << e;
  EXPECT_EQ(12u, b.state.bytesPerRaster);
  EXPECT_EQ(196u, b.state.noise);
}

// Table C: C of CcMmYyK22QDSD_50_50_50_2x1 at ShiftCMY 5, bank 0 always;
// Startup50_2x1[90] = 2163, [49] = 894, [40] = 740.
//   x0 v=90: e = 2880 > 2163 + 47: dot, e = -1200. Row 64-120: B = -300,
//      H = -150 - 75 = -225, carry -675. e1 -300, e0 -225.
//   x1 v=49: e = -675 + 1568 = 893, not above 894 + 103. Row 45-63: B =
//      H = 111 + 55 = 166, carry 893 - 3 * 111 = 560 (not 561). e2 166,
//      e1 -134.
//   x2 v=40: e = 560 + 1280 = 1840 > 740 + 109: dot, e = -2240. Row
//      35-44: B = -280 - 140 = -420, H = -280, carry -1540. e3 -420,
//      e2 -114.
//   x3 v=0: e = -1540 * 31 / 32 = -1491. Row 0-2: B = H = -94, carry
//      -1491 + 187 = -1304 (not -1303). e4 -94, e3 -514.
//   Fold: e1 = -359, e0 = 0.
// C line 1010 0000, Ccount 2.
TEST(Golden, TableCWithItsCarries) {
  ASSERT_EQ(2163, Startup50_2x1[90]);
  ASSERT_EQ(894, Startup50_2x1[49]);
  ASSERT_EQ(740, Startup50_2x1[40]);
  const Member& m = kCcMmYyK22QDSD_50_50_50_2x1;
  Buffers b(m, 1, 4);
  b.state.shiftCMY = 5;
  b.state.shiftcmy = b.state.shiftK = 3;
  b.state.noise = 192;
  uint8_t in[7 * 4] = {90, 49, 40, 0};
  qdsd::Run(m, b.state, in, 1, 0, 4);
  EXPECT_EQ(0xA0, b.state.out[0]);
  EXPECT_EQ(1u, LinesWithDots(b, m));
  EXPECT_EQ(2u, b.state.count[kC]);
  EXPECT_EQ(-1304, b.state.carry[kC]);
  const int16_t row[6] = {0, -359, -114, -514, -94, 0};
  for (int e = 0; e < 6; ++e) EXPECT_EQ(row[e], b.state.rows[kC][e]) << "entry " << e;
  EXPECT_EQ(7u, b.state.bytesPerRaster);
  EXPECT_EQ(196u, b.state.noise);
}

// ---------------------------------------------------------------------------
// The nine-plane members.

// Flat K, cd and md from empty state over one line of 64 pixels: which of
// each plane's lines fill, what the counters gain, where a three-level
// plane's carry ends.
// Three-level at ShiftK 5: 128 is one dot everywhere (the residual 0 never
// passes the threshold of 1 plus noise), 255 two (4064 is above every
// threshold at 255), 0 none. The Fast member at ShiftK 3 and 255 dots every
// second pixel's worth, all moved onto pairs' first pixels (0xAA).
TEST(NinePlanes, FlatBlackAndSecondHeadPlanes) {
  const struct {
    const Member* member;
    uint8_t level;
    uint16_t shiftK;
    uint8_t first, second;  // bytes of the plane's two lines
    uint32_t counted;       // per plane
  } kCases[] = {
      {&kCcMmYyKKccmm23QDSD_50_50_200, 128, 5, 0xFF, 0x00, 64},
      {&kCcMmYyKKccmm23QDSD_50_50_200, 255, 5, 0x00, 0xFF, 128},
      {&kCcMmYyKKccmm23QDSD_50_50_200, 0, 5, 0x00, 0x00, 0},
      {&kCCccMMmmYYyyKKccmm33QDSD_100_100_200, 128, 5, 0xFF, 0x00, 64},
      {&kCCccMMmmYYyyKKccmm33QDSD_100_100_200, 255, 5, 0x00, 0xFF, 128},
      {&kCcMmYyKKccmm23QDSD_25_25_50_Fast, 255, 3, 0xAA, 0x00, 32},
  };
  const uint32_t width = 64, B = 8;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.member->name) + " level " + std::to_string(c.level));
    Buffers b(*c.member, 1, width);
    b.state.shiftCMY = b.state.shiftcmy = 3;
    b.state.shiftK = c.shiftK;
    GuardedBuffer<uint8_t> in(9 * width, 0);
    std::fill(in.data() + 6 * width, in.data() + 9 * width, c.level);
    qdsd::Run(*c.member, b.state, in.data(), 1, 0, width);
    const uint32_t at = c.member->lines - 6;  // cd's first line
    for (uint32_t l = 0; l < c.member->lines; ++l)
      for (uint32_t i = 0; i < B; ++i) {
        const uint8_t expected = l < at ? 0 : (l - at) % 2 == 0 ? c.first : c.second;
        ASSERT_EQ(expected, b.state.out[l * B + i]) << "line " << l << " byte " << i;
      }
    for (Slot s : {kK, kcd, kmd}) {
      EXPECT_EQ(c.counted, b.state.count[s]) << int(s);
      if (c.shiftK == 5) {
        EXPECT_EQ(0, b.state.carry[s]) << int(s);
      }
    }
    for (Slot s : {kC, kc, kM, km, kY, ky}) EXPECT_EQ(0u, b.state.count[s]) << int(s);
  }
}

// On any input no pixel has a bit in both lines of a three-level plane,
// and the paired-line member's second lines stay empty.
TEST(NinePlanes, NoPixelInBothLinesOfAThreeLevelPlane) {
  std::mt19937 rng(17);
  for (const Member* m : {&kCcMmYyKKccmm23QDSD_50_50_200, &kCCccMMmmYYyyKKccmm33QDSD_100_100_200}) {
    SCOPED_TRACE(m->name);
    const uint32_t width = 96, B = 12;
    Buffers b(*m, 1, width);
    b.state.shiftCMY = b.state.shiftcmy = 4;
    b.state.shiftK = 5;
    for (uint32_t line = 0; line < 24; ++line) {
      const std::vector<uint8_t> in = RandomLine(rng, 9 * width);
      qdsd::Run(*m, b.state, in.data(), line, 0, width);
      for (uint8_t k = 0; k < m->planeCount; ++k) {
        const Plane& p = m->planes[k];
        if (!ThreeLevel(p)) continue;
        for (uint32_t i = 0; i < B; ++i)
          ASSERT_EQ(0, b.state.out[p.line * B + i] & b.state.out[p.twoDotLine * B + i]) << "line " << line;
      }
      if (m->lines == 18) {
        for (uint32_t l = 1; l < 12; l += 2)
          for (uint32_t i = 0; i < B; ++i) ASSERT_EQ(0, b.state.out[l * B + i]) << "line " << l;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Every selection row's member inside the buffers the element holds for
// that row: the output line of the row's line count, error rows of W + 2
// entries for the row's slots only (no row at all for the others), the
// input line exactly as long as the member's planes, each between
// inaccessible pages; full, partial and empty spans, both directions, the
// row's shifts (4 where it keeps the page's).
TEST(Selection, EveryRowsMemberStaysInItsBuffers) {
  unsigned count = 0;
  const QdsdSelection* rows = QdsdSelectionTable(&count);
  std::mt19937 rng(104);
  for (unsigned r = 0; r < count; ++r) {
    const QdsdSelection& row = rows[r];
    const Member* m = QdsdKernel(row.kernel).member;
    SCOPED_TRACE(std::to_string(row.descriptors[0]) + " alternates " + std::to_string(row.alternates));
    ASSERT_NE(nullptr, m);
    const uint32_t width = 45, numPix = row.numerator / 600 ? row.numerator / 600 : 1;
    const uint32_t W = numPix * width, B = ((W - 1) >> 3) + 1;
    GuardedBuffer<uint8_t> out(size_t{row.buffers.lines} * B);
    std::unique_ptr<GuardedBuffer<int16_t>> errorRows[kSlots];
    State st;
    st.numPix = numPix, st.width = width, st.out = out.data();
    st.shiftCMY = row.shiftCMY < 0 ? 4 : row.shiftCMY;
    st.shiftcmy = row.shiftcmy < 0 ? 4 : row.shiftcmy;
    st.shiftK = row.shiftK < 0 ? 4 : row.shiftK;
    st.twoPass = row.twoPass;
    for (int slot = 0; slot < kSlots; ++slot)
      if (row.buffers.rows & (1u << slot)) {
        errorRows[slot] = std::make_unique<GuardedBuffer<int16_t>>(W + 2);
        st.rows[slot] = errorRows[slot]->data();
      }
    GuardedBuffer<uint8_t> in(size_t{m->inputPlanes} * width);
    const uint32_t spans[][2] = {{0, width}, {7, 31}, {20, 20}, {0, 1}, {width - 1, width}};
    for (uint32_t line = 0; line < 10; ++line) {
      const std::vector<uint8_t> levels = RandomLine(rng, static_cast<uint32_t>(in.size()));
      std::copy(levels.begin(), levels.end(), in.data());
      const auto& span = spans[line % 5];
      ASSERT_EQ(1, qdsd::Run(*m, st, in.data(), line, span[0], span[1]));
      EXPECT_LE(st.bytesPerRaster, size_t{row.buffers.lines} * B);
    }
  }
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
