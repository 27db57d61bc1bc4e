// The six-plane QDSD members (descriptors 108 and 109): share arithmetic on
// worked errors, the coupled pairs' joint decisions, the plane order, the
// two passes, an empty span and each group's share of dots. Bit-for-bit
// agreement with the plain reference is in test_qdsd_kernels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cvntest/guardedbuffer.h"
#include "dorminth/qdsd.h"
#include "dorminth/qdsdtables.h"

namespace {

using cvntest::GuardedBuffer;
using namespace qdsd;

// The state of a member over buffers of exactly the element's sizes.
struct Page {
  Page(uint32_t numPix, uint32_t width, uint16_t shiftCMY, uint16_t shiftcmy, uint16_t shiftK) {
    const uint32_t W = numPix * width;
    B = ((W - 1) >> 3) + 1;
    out = std::make_unique<GuardedBuffer<uint8_t>>(size_t{kSlots} * B);
    state.out = out->data();
    state.numPix = numPix;
    state.width = width;
    state.shiftCMY = shiftCMY;
    state.shiftcmy = shiftcmy;
    state.shiftK = shiftK;
    for (int s = 0; s < kSlots; ++s) {
      rows[s] = std::make_unique<GuardedBuffer<int16_t>>(W + 2);
      state.rows[s] = rows[s]->data();
    }
  }
  bool Bit(unsigned line, uint32_t x) const { return ((*out)[line * B + x / 8] >> (7 - x % 8)) & 1; }
  unsigned Dots(unsigned line) const {
    unsigned n = 0;
    for (uint32_t b = 0; b < B; ++b) n += static_cast<unsigned>(__builtin_popcount((*out)[line * B + b]));
    return n;
  }
  State state;
  uint32_t B;
  std::unique_ptr<GuardedBuffer<uint8_t>> out;
  std::unique_ptr<GuardedBuffer<int16_t>> rows[kSlots];
};

// Nine planes of one pixel each.
std::vector<uint8_t> Pixel(std::initializer_list<std::pair<Slot, uint8_t>> levels) {
  std::vector<uint8_t> in(kSlots, 0);
  for (const auto& [slot, level] : levels) in[slot] = level;
  return in;
}

// ---- Tables ----

// The base thresholds the six-plane members read hold the printer's rows at
// level 16 too.
TEST(SixPlaneTables, BaseThresholdsAtLevelSixteen) {
  const struct {
    const int32_t* table;
    int32_t value;
  } rows[] = {{Startup6_25_1x1, 61},  {Startup12_5_1x1, 101}, {Startup25_1x1, 165},
              {Startup50_1x1, 283},   {Startup100_1x1, 481},  {Startup100_1x2, 725}};
  for (const auto& row : rows) EXPECT_EQ(row.value, row.table[16]);
}

// ---- Shares and zero levels on worked errors ----

// One pixel, line 1 (left to right), span [0, 1): the error e = carry +
// level weight meets no dot (the thresholds lie above it), so the carry
// after it is e's carry share and the folded entry 1 holds its below and
// diagonal shares together.
struct ShareCase {
  const char* name;
  const Member* member;
  Slot slot;
  uint8_t level;
  uint16_t shift;
  int16_t e;
  int16_t carry, entry;  // after the pixel
};

TEST(SixPlaneShares, WorkedErrors) {
  const ShareCase cases[] = {
      // N (level 78 of Weights100_1x2): d = 255, b = 766, carry 1025 (a unit dropped).
      {"N", &kCcMmYyKcm22QDSD_50_50_100_1x2, kK, 78, 4, 2047, 1025, 766 + 255},
      // F (level 100 of Weights100_1x2): 511, 511, carry 1025.
      {"F", &kCcMmYyKcm22QDSD_50_50_100_1x2, kK, 100, 4, 2047, 1025, 511 + 511},
      // H (level 30 of Weights50_1x2) at -2047: -640, -640, carry -767.
      {"H", &kCcMmYyKcm22QDSD_50_50_100_1x2, kC, 30, 3, -2047, -767, -1280},
      // Level 0, x 31/32: -101 becomes -97, then A: b = -7, d = -14, carry -76.
      {"Decay", &kCcMmYyKcm22QDSD_25_25_50, kC, 0, 2, -101, -76, -21},
      // Level 0, halving: -101 becomes -50, then A: b = -4, d = -8, carry -38.
      {"Halve", &kCcMmYyKcm22QDSD_25_50_100_Coupled, kC, 0, 2, -101, -38, -12},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.slot == kK) {
      ASSERT_GT(Startup100_1x2[c.level], 2047);  // no dot
    }
    Page page(1, 1, c.shift, c.shift, c.shift);
    page.state.carry[c.slot] = static_cast<int16_t>(c.e - (c.level << c.shift));
    const std::vector<uint8_t> in = Pixel({{c.slot, c.level}});
    ASSERT_EQ(1, qdsd::Run(*c.member, page.state, in.data(), 1, 0, 1));
    EXPECT_EQ(0u, page.state.count[c.slot]);
    EXPECT_EQ(c.carry, page.state.carry[c.slot]);
    EXPECT_EQ(c.entry, page.state.rows[c.slot][1]);
    EXPECT_EQ(0, page.state.rows[c.slot][0]);
  }
}

// ---- Coupled pairs ----

// c and m of CcMmYyKcm22QDSD_25_50_100_Coupled at one pixel, noise index
// 0: each error given as it stands after the level's weight is added.
struct PairCase {
  const char* name;
  uint8_t levelC, levelM;
  int16_t errorC, errorM;
  bool dotC, dotM;
};

int32_t Threshold(int level) { return rand_nos[Random50[level] * 1024] + Startup50_1x1[level]; }

TEST(SixPlanePairs, JointDecisions) {
  // 800 + 800 passes the threshold of level 94 while 800 alone stays under
  // that of 47: only a joint decision places a dot, and equal errors give
  // it to m.
  ASSERT_GT(1600, Threshold(94));
  ASSERT_LE(800, Threshold(47));
  const PairCase cases[] = {
      {"JointAt94EqualErrorsToM", 47, 47, 800, 800, false, true},
      {"JointLargerErrorWins", 20, 20, 1000, 500, true, false},
      {"JointFirstWithoutInkGivesToSecond", 0, 30, 3000, 100, false, true},
      {"JointBothWithoutInkNoDot", 0, 0, 5000, 5000, false, false},
      {"ApartAt48And0", 48, 0, 2000, 5000, true, false},
      {"ApartAt48And48", 48, 48, 800, 800, false, false},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(1, 1, 2, 3, 4);
    page.state.carry[kc] = static_cast<int16_t>(c.errorC - (c.levelC << 3));
    page.state.carry[km] = static_cast<int16_t>(c.errorM - (c.levelM << 3));
    const std::vector<uint8_t> in = Pixel({{kc, c.levelC}, {km, c.levelM}});
    qdsd::Run(kCcMmYyKcm22QDSD_25_50_100_Coupled, page.state, in.data(), 1, 0, 1);
    EXPECT_EQ(c.dotC, page.Bit(1, 0));
    EXPECT_EQ(c.dotM, page.Bit(3, 0));
    EXPECT_EQ(c.dotC ? 1u : 0u, page.state.count[kc]);
    EXPECT_EQ(c.dotM ? 1u : 0u, page.state.count[km]);
  }
}

// ---- Plane order, passes, span ----

// Level 255 at shift 4 in one input plane fills exactly its output line:
// C c M m Y y in lines 0 to 5, K in 8, cd in 6, md in 7. (Startup100_1x2
// lies above 4080 at 255, so the K group of the 1x2 member builds its error
// up over several lines and places dots on only some pixels of the first.)
TEST(SixPlaneOrder, EachInputPlaneFillsItsLine) {
  const unsigned lineOf[kSlots] = {0, 1, 2, 3, 4, 5, 8, 6, 7};
  for (const Member* m : {&kCcMmYyKcm22QDSD_25_25_50, &kCcMmYyKcm22QDSD_50_50_100_1x2,
                          &kCcMmYyKcm22QDSD_25_50_100_Coupled, &kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled})
    for (int input = 0; input < kSlots; ++input) {
      SCOPED_TRACE(std::string(m->name) + " input " + std::to_string(input));
      const uint32_t width = 24;
      Page page(2, width, 4, 4, 4);
      std::vector<uint8_t> in(size_t{kSlots} * width, 0);
      std::fill(in.begin() + input * width, in.begin() + (input + 1) * width, 255);
      qdsd::Run(*m, page.state, in.data(), 1, 0, width);
      const bool buildsUp = m == &kCcMmYyKcm22QDSD_50_50_100_1x2 && input >= kK;
      for (unsigned line = 0; line < kSlots; ++line) {
        if (line != lineOf[input])
          EXPECT_EQ(0u, page.Dots(line)) << "line " << line;
        else if (buildsUp)
          EXPECT_GT(page.Dots(line), 0u) << "line " << line;
        else
          EXPECT_EQ(2 * width, page.Dots(line)) << "line " << line;
      }
    }
}

// With the two-pass flag both passes run over the same pixels: a dot in
// each shows once in the line and twice in the counter.
TEST(SixPlanePasses, TwoPassesOneBitTwoCounts) {
  Page page(1, 1, 4, 4, 4);
  page.state.twoPass = 1;
  const std::vector<uint8_t> in = Pixel({{kC, 255}});
  qdsd::Run(kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, page.state, in.data(), 2, 0, 1);
  EXPECT_TRUE(page.Bit(0, 0));
  EXPECT_EQ(1u, page.Dots(0));
  EXPECT_EQ(2u, page.state.count[kC]);
  EXPECT_EQ(2u, page.state.noise);  // one step per pass

  // Without the flag, and in members that do not read it, one pass.
  for (const Member* m : {&kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, &kCcMmYyKcm22QDSD_25_50_100_Coupled}) {
    Page one(1, 1, 4, 4, 4);
    one.state.twoPass = m == &kCcMmYyKcm22QDSD_25_50_100_Coupled ? 1 : 0;
    qdsd::Run(*m, one.state, in.data(), 2, 0, 1);
    EXPECT_EQ(1u, one.state.count[kC]) << m->name;
  }
}

TEST(SixPlaneSpan, EmptySpanClearsTheLinesAndKeepsTheState) {
  Page page(2, 16, 2, 3, 4);
  std::fill(page.out->data(), page.out->data() + page.out->size(), 0xEE);
  for (int s = 0; s < kSlots; ++s) {
    page.state.carry[s] = static_cast<int16_t>(100 * s - 300);
    page.state.count[s] = 7;
  }
  page.state.noise = 500;
  page.state.twoPass = 1;
  std::vector<uint8_t> in(size_t{kSlots} * 16, 200);
  qdsd::Run(kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, page.state, in.data(), 3, 5, 5);
  for (size_t b = 0; b < page.out->size(); ++b) EXPECT_EQ(0, (*page.out)[b]) << b;
  EXPECT_EQ(size_t{kSlots} * page.B, page.state.bytesPerRaster);
  for (int s = 0; s < kSlots; ++s) {
    EXPECT_EQ(100 * s - 300, page.state.carry[s]);
    EXPECT_EQ(7u, page.state.count[s]);
  }
  EXPECT_EQ(500u, page.state.noise);
}

// ---- Density ----

// A flat level L at the shifts the member's selection row gives puts a dot
// on about L * 2^s / 4080 of the pixels of each plane (levels above the
// joint limit, so the pairs decide apart), and the same input gives the same
// output.
struct DensityCase {
  const Member* member;
  uint16_t shifts[3];
};

TEST(SixPlaneDensity, EachGroupGetsItsShareOfDots) {
  const DensityCase cases[] = {
      {&kCcMmYyKcm22QDSD_25_25_50, {2, 2, 3}},
      {&kCcMmYyKcm22QDSD_50_50_100_1x2, {3, 3, 4}},
      {&kCcMmYyKcm22QDSD_25_50_100_Coupled, {2, 3, 4}},
      {&kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, {0, 1, 2}},
  };
  const unsigned groupOf[kSlots] = {0, 1, 0, 1, 0, 1, 2, 2, 2};
  const unsigned lineOf[kSlots] = {0, 1, 2, 3, 4, 5, 8, 6, 7};
  for (const DensityCase& c : cases)
    for (uint8_t level : {60, 128, 220}) {
      SCOPED_TRACE(std::string(c.member->name) + " level " + std::to_string(level));
      const uint32_t width = 240, lines = 48;
      std::vector<uint8_t> in(size_t{kSlots} * width, level);
      std::vector<std::vector<uint8_t>> outputs[2];
      uint32_t counts[2][kSlots] = {};
      for (int run = 0; run < 2; ++run) {
        Page page(1, width, c.shifts[0], c.shifts[1], c.shifts[2]);
        page.state.twoPass = c.member == &kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled;
        for (uint32_t line = 0; line < lines; ++line) {
          page.state.noise = static_cast<uint32_t>(rand_nos[line % 1024]) % 1024;
          qdsd::Run(*c.member, page.state, in.data(), line, 0, width);
          outputs[run].emplace_back(page.out->data(), page.out->data() + page.out->size());
        }
        for (int s = 0; s < kSlots; ++s) counts[run][s] = page.state.count[s];
      }
      EXPECT_EQ(outputs[0], outputs[1]);
      const double passes = c.member == &kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled ? 2 : 1;
      for (int s = 0; s < kSlots; ++s) {
        const double share = counts[0][s] / (double(width) * lines * passes);
        const double expected = level * double(1u << c.shifts[groupOf[s]]) / 4080.0;
        EXPECT_NEAR(expected, share, 0.01 + 0.03 * expected) << "plane " << s << " (line " << lineOf[s] << ")";
      }
    }
}

}  // namespace
