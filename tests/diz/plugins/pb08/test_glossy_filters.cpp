// The glossy raster filters: worked single pixels, table choice by row and
// column, the feedback chains, the second expansion, the three-level form,
// dot counts and spans on random lines for every filter and descriptor,
// refused lines, and every table entry against its rule.
#include <dorminth/dotmanagement.h>
#include <dorminth/glossyfilters.h>
#include <dorminth/glossytables.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// An input line of `planes` planes of P bytes, in a buffer of exactly that
// size (the sanitizer sees any read past it).
struct InputLine {
  InputLine(unsigned planes, uint32_t P) : P(P), bytes(static_cast<size_t>(planes) * P) {}
  void Set(unsigned plane, uint32_t x) { bytes[plane * P + x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7)); }
  uint32_t P;
  std::vector<unsigned char> bytes;
};

bool Bit(const unsigned char* plane, uint64_t x) { return (plane[x / 8] >> (7 - x % 8)) & 1; }
unsigned Count(const unsigned char* from, const unsigned char* to) {
  unsigned n = 0;
  for (; from < to; ++from) n += static_cast<unsigned>(__builtin_popcount(*from));
  return n;
}

// The set output pixels of plane j of a doubled line (planes of P2 bytes).
std::vector<uint64_t> Dots(const unsigned char* line, uint32_t P2, unsigned j) {
  std::vector<uint64_t> dots;
  for (uint64_t x = 0; x < 8ull * P2; ++x)
    if (Bit(line + static_cast<size_t>(j) * P2, x)) dots.push_back(x);
  return dots;
}

struct Filter {
  // A filter as the dot management sets it up; `buffer` defaults to exactly
  // the doubled line of `written` planes.
  Filter(DorminthFilter kind, uint8_t inputPlanes, uint8_t planes, uint32_t buffer, uint32_t kcmOnly = 0)
      : f(MakeDorminthRasterFilter(kind)) {
    f->SetFilterRasterKcmOnlyFlag(kcmOnly);
    f->SetInputPlanes(inputPlanes);
    f->SetNumberOfPlanes(planes);
    initialized = f->Initialize(buffer);
  }
  // Filters a line; afterwards S, E, P and pixels hold what the filter made
  // of them.
  unsigned char* Run(InputLine& in, uint32_t y, int32_t descriptor, uint32_t start, uint32_t end) {
    S = start;
    E = end;
    P = in.P;
    pixels = 8 * in.P;
    unsigned char* line = in.bytes.data();
    f->FilterCurrentRaster(line, y, &S, &E, &P, &pixels, descriptor);
    return line;
  }
  unsigned char* Expand(unsigned char* line, uint32_t y, int32_t descriptor) {
    f->RasterSecondExpansion(line, y, &S, &E, &P, &pixels, descriptor);
    return line;
  }
  std::unique_ptr<RasterFilterBase> f;
  int initialized;
  uint32_t S = 0, E = 0, P = 0, pixels = 0;
};

enum Side { kNone, kLeftPixel, kRightPixel, kBoth };
// Which output pixels of input pixel x are set in plane j.
Side SideOf(const unsigned char* line, uint32_t P2, unsigned j, uint32_t x) {
  const unsigned char* plane = line + static_cast<size_t>(j) * P2;
  return static_cast<Side>((Bit(plane, 2ull * x) ? 1 : 0) | (Bit(plane, 2ull * x + 1) ? 2 : 0));
}
// The side a table entry gives the plane at pair shift `shift`.
Side SideOfEntry(unsigned entry, unsigned shift) {
  switch ((entry >> shift) & 3) {
    case 2: return kLeftPixel;
    case 1: return kRightPixel;
    case 3: return kBoth;
    default: return kNone;
  }
}

// ---- Worked examples ----

TEST(BetterGlossy, SinglePixelTakesTheTableOfItsRowAndColumn) {
  // Line 1, plane 0, span from byte 2: pixel 16 + 3 is even in the span,
  // so BetterBitMap0 at index 32 (0xA0) sets only its left output pixel;
  // pixel 16 + 5 (odd) meets BetterBitMap1 (0x90): only the right one.
  for (uint32_t x : {19u, 21u}) {
    SCOPED_TRACE(x);
    InputLine in(9, 10);
    in.Set(0, x);
    Filter filter(DorminthFilter::kBetterGlossy, 9, 9, 180);
    unsigned char* out = filter.Run(in, 1, 108, 2, 5);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(((x - 16) % 2 == 0) ? kLeftPixel : kRightPixel, SideOf(out, 20, 0, x));
    EXPECT_EQ(1u, Count(out, out + 180));
  }
}

TEST(BetterGlossy, FeedbackAndNeighbourReachTheNextPixel) {
  // Pixels 16 and 18 on line 1. Pixel 16: index 32 of BetterBitMap0 (0xA0,
  // left, feedback). Pixel 17: index 64 + 16 = 80 of BetterBitMap1 (0x80,
  // feedback again). Pixel 18: index 64 + 32 = 96 of BetterBitMap0 (0x10):
  // its right pixel, where without the feedback index 32 would give the left.
  ASSERT_EQ(0x80, BetterBitMap1[80]);
  ASSERT_EQ(0x10, BetterBitMap0[96]);
  InputLine in(9, 10);
  in.Set(0, 16);
  in.Set(0, 18);
  Filter filter(DorminthFilter::kBetterGlossy, 9, 9, 180);
  unsigned char* out = filter.Run(in, 1, 108, 2, 5);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ((std::vector<uint64_t>{32, 37}), Dots(out, 20, 0));
}

TEST(GlossyFilters, SizesDoubleAndPlanesStartAtTwiceTheirPlace) {
  // S 2, E 5, P 10 become 4, 10, 20; output plane i starts at byte 2iP + 2S.
  struct Case {
    DorminthFilter kind;
    int32_t descriptor;
    uint8_t reads, written;
  };
  for (const Case& c : {Case{DorminthFilter::kBetterGlossy, 108, 9, 9}, Case{DorminthFilter::kBestGlossy, 109, 9, 9},
                        Case{DorminthFilter::kBetterGlossy1, 108, 18, 9}, Case{DorminthFilter::kBetterGlossy, 54, 7, 7}}) {
    SCOPED_TRACE(c.descriptor);
    InputLine in(c.reads, 10);
    for (unsigned j = 0; j < c.written; ++j) in.Set(c.reads == 18 ? 2 * j + 1 : j, 16);  // the first pixel of the span
    Filter filter(c.kind, c.reads, c.written, 20u * c.written);
    unsigned char* out = filter.Run(in, 0, c.descriptor, 2, 5);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(4u, filter.S);
    EXPECT_EQ(10u, filter.E);
    EXPECT_EQ(20u, filter.P);
    EXPECT_EQ(160u, filter.pixels);
    for (unsigned j = 0; j < c.written; ++j) {
      const unsigned char* first = out + 2 * j * 10 + 2 * 2;
      EXPECT_NE(0, first[0] & 0xC0) << "plane " << j;
      EXPECT_EQ(1u, Count(out + 20 * j, out + 20 * (j + 1))) << "plane " << j;
    }
  }
}

// ---- Table choice ----

// A lone pixel in plane 0 (pass A) and plane 1 (pass B) at span positions
// 0 and 1 of each row: the side must be the one of the table the cycle of the
// row names for that position.
TEST(BetterGlossy, CyclesByRowModFour) {
  const unsigned a[4][2] = {{1, 0}, {0, 1}, {5, 4}, {4, 5}};
  const unsigned b[4][2] = {{0, 1}, {1, 0}, {4, 5}, {5, 4}};
  for (uint32_t y = 0; y < 8; ++y)
    for (unsigned pass = 0; pass < 2; ++pass)
      for (unsigned position = 0; position < 2; ++position) {
        SCOPED_TRACE(testing::Message() << "y " << y << " pass " << pass << " position " << position);
        InputLine in(6, 4);
        in.Set(pass, 8 + position);
        Filter filter(DorminthFilter::kBetterGlossy, 6, 6, 48);
        unsigned char* out = filter.Run(in, y, 52, 1, 3);
        ASSERT_NE(nullptr, out);
        const unsigned table = (pass ? b : a)[y & 3][position];
        EXPECT_EQ(SideOfEntry(glossy::BetterMap(table)[32], 4), SideOf(out, 8, pass, 8 + position));
      }
}

TEST(BestGlossy, CyclesByRowParityAndTwoFeedbackChains) {
  // Even rows: pass A runs tables 0, 1, 2, 3, pass B and the slot-2 pass
  // 2, 3, 0, 1; odd rows the other way round.
  for (uint32_t y = 0; y < 4; ++y)
    for (unsigned plane : {0u, 1u, 6u})
      for (unsigned position = 0; position < 4; ++position) {
        SCOPED_TRACE(testing::Message() << "y " << y << " plane " << plane << " position " << position);
        InputLine in(9, 2);
        in.Set(plane, position);
        Filter filter(DorminthFilter::kBestGlossy, 9, 9, 36);
        unsigned char* out = filter.Run(in, y, 109, 0, 2);
        ASSERT_NE(nullptr, out);
        const bool passA = plane == 0;
        const unsigned table = ((y & 1) == (passA ? 0u : 1u)) ? position : (position + 2) % 4;
        EXPECT_EQ(SideOfEntry((*glossy::kBestMaps[table])[128], 4), SideOf(out, 4, plane, position));
      }

  // Row 0, plane 0: pixels 0 and 2 share a chain, pixels 0 and 1 do not.
  // Pixel 0 (table 0) sees its right neighbour two away: index 128 + 64.
  const uint8_t first = BestBitMap0[192];
  const unsigned f = first >> 7;
  struct Chain {
    uint32_t second;
    Side expected;
  };
  const Chain chains[] = {
      {2, SideOfEntry(BestBitMap2[512 * f + 256 + 128], 4)},  // f from pixel 0, left neighbour pixel 0
      {1, SideOfEntry(BestBitMap1[128], 4)},                  // its own chain starts at 0
  };
  ASSERT_NE(SideOfEntry(BestBitMap1[128], 4), SideOfEntry(BestBitMap1[512 * f + 128], 4))
      << "the example must tell the chains apart";
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.second);
    InputLine in(9, 2);
    in.Set(0, 0);
    in.Set(0, c.second);
    Filter filter(DorminthFilter::kBestGlossy, 9, 9, 36);
    unsigned char* out = filter.Run(in, 0, 109, 0, 2);
    ASSERT_NE(nullptr, out);
    const uint8_t expectedFirst = c.second == 2 ? first : BestBitMap0[128];
    EXPECT_EQ(SideOfEntry(expectedFirst, 4), SideOf(out, 4, 0, 0));
    EXPECT_EQ(c.expected, SideOf(out, 4, 0, c.second));
  }
}

// ---- Second expansion ----

// One pixel of cd in each of eight bytes, at column j of byte j: no two are
// neighbours, and every dot flips the feedback, so the side of dot j tells
// which map the cycle used: maphex0 puts it right with feedback 0 and left
// with 1, maphex2 the other way.
TEST(BestGlossy, ExpansionCyclesItsMapsByLineAndCarriesItsFeedback) {
  const int kMapsOfPhase[2][8] = {{0, 0, 2, 2, 2, 2, 0, 0}, {2, 2, 0, 0, 0, 0, 2, 2}};
  ASSERT_EQ(0x84, cm24to48_maphex0[8]);
  ASSERT_EQ(0x08, cm24to48_maphex0[24]);
  ASSERT_EQ(0x88, cm24to48_maphex2[8]);
  ASSERT_EQ(0x04, cm24to48_maphex2[24]);
  Filter filter(DorminthFilter::kBestGlossy, 9, 9, 9 * 8, 1);  // same width: only the expansion runs
  ASSERT_EQ(1, filter.initialized);
  for (uint32_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    InputLine in(9, 8);
    for (unsigned j = 0; j < 8; ++j) in.Set(6, 8 * j + j);
    filter.S = 0;
    filter.E = filter.P = 8;
    filter.pixels = 64;
    unsigned char* out = filter.Expand(in.bytes.data(), k, 109);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(8u, filter.P);  // the sizes stay
    const bool exchanged = (k & 3) == 1 || (k & 3) == 2;
    for (unsigned j = 0; j < 8; ++j) {
      const bool feedback = j % 2 == 0;  // 1 before the first dot of every line: eight flips per line
      const bool hex2 = kMapsOfPhase[exchanged][j] == 2;
      EXPECT_EQ(hex2 == feedback ? kRightPixel : kLeftPixel, SideOf(out, 16, 3, 8 * j + j)) << "dot " << j;
    }
  }
}

TEST(BestGlossy, ExpansionFeedbackStartsAtOneAndRunsOnToTheNextLine) {
  // A lone cd pixel: with feedback 1 (first line) maphex0[24] puts it left
  // and leaves 0; the next line (maphex2 first) meets it with that 0:
  // maphex2[8], left again; a fresh 1 would have given maphex2[24], right.
  Filter filter(DorminthFilter::kBestGlossy, 9, 9, 9 * 2, 1);
  const Side expected[] = {kLeftPixel, kLeftPixel};
  for (uint32_t k = 0; k < 2; ++k) {
    InputLine in(9, 2);
    in.Set(6, 0);
    filter.S = 0;
    filter.E = filter.P = 2;
    unsigned char* out = filter.Expand(in.bytes.data(), k, 109);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(expected[k], SideOf(out, 4, 3, 0)) << "line " << k;
  }
}

TEST(BestGlossy, ExpansionKeepsSlotTwosThreePlanesIncludingBlack) {
  // cd, md and K of a same-width line land at 6P, 8P and 10P, each 2P wide,
  // one output dot per input dot; planes 0 to 5 are copied.
  InputLine in(9, 4);
  for (unsigned j = 0; j < 6; ++j) in.bytes[j * 4 + 1] = static_cast<unsigned char>(0x11 * (j + 1));
  for (uint32_t x : {8u, 9u, 20u}) in.Set(6, x);
  for (uint32_t x : {8u, 12u}) in.Set(7, x);
  for (uint32_t x : {10u, 11u, 12u, 13u}) in.Set(8, x);
  Filter filter(DorminthFilter::kBestGlossy, 9, 9, 9 * 4, 1);
  filter.S = 1;
  filter.E = 3;
  filter.P = 4;
  unsigned char* out = filter.Expand(in.bytes.data(), 0, 109);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(std::vector<unsigned char>(in.bytes.begin(), in.bytes.begin() + 24),
            std::vector<unsigned char>(out, out + 24));
  const unsigned expected[3] = {3, 2, 4};
  for (unsigned k = 0; k < 3; ++k) {
    const unsigned char* plane = out + 24 + 8 * k;
    EXPECT_EQ(expected[k], Count(plane, plane + 8)) << "slot-2 plane " << k;
    EXPECT_EQ(0u, Count(plane, plane + 2) + Count(plane + 6, plane + 8)) << "outside bytes 2S to 2E";
  }
}

// ---- Three-level input ----

TEST(BetterGlossy1, SecondPlaneSetsOneDotInEachLineFirstAloneOneInOne) {
  for (unsigned plane : {0u, 1u}) {
    SCOPED_TRACE(plane);
    InputLine in(18, 2);
    in.Set(plane, 5);
    Filter filter(DorminthFilter::kBetterGlossy1, 18, 9, 36);
    unsigned char* line1 = filter.Run(in, 2, 108, 0, 2);
    ASSERT_NE(nullptr, line1);
    unsigned char* line2 = filter.f->GetSecondCurrentRaster();
    ASSERT_NE(nullptr, line2);
    ASSERT_NE(line1, line2);
    // Row 2: pass A cycles 3, 2, 1, 0 and starts with feedback 1, which
    // the empty pixels 0 to 4 keep; pixel 5 meets table 2 at 512 + 256a + 128b.
    const unsigned index = 512 + (plane ? 128 : 256);
    const uint16_t hit = (*glossy::kThreeLevelMaps[2])[index];
    EXPECT_EQ(SideOfEntry(hit >> 8, 4), SideOf(line1, 4, 0, 5));
    EXPECT_EQ(SideOfEntry(hit & 0xFF, 4), SideOf(line2, 4, 0, 5));
    const unsigned dots = Count(line1, line1 + 36) + Count(line2, line2 + 36);
    EXPECT_EQ(plane ? 2u : 1u, dots);
    if (plane) {
      EXPECT_EQ(1u, Count(line1, line1 + 36));
      EXPECT_EQ(1u, Count(line2, line2 + 36));
    }
  }
}

// ---- Dot counts and spans on random lines ----

struct PropertyCase {
  const char* name;
  DorminthFilter kind;
  int32_t descriptor;
  uint8_t reads, written;
};

class GlossyProperty : public ::testing::TestWithParam<PropertyCase> {};

// Level of input pixel x of output plane j (three-level: 2 when the second
// plane is set, 1 for the first alone).
unsigned LevelOf(const InputLine& in, bool threeLevel, unsigned j, uint32_t x) {
  if (!threeLevel) return Bit(in.bytes.data() + j * in.P, x);
  // Black of descriptor 54 is one plane, the last.
  const bool pair = (2 * j + 2) * in.P <= in.bytes.size();
  const unsigned a = Bit(in.bytes.data() + 2 * j * in.P, x);
  const unsigned b = pair ? Bit(in.bytes.data() + (2 * j + 1) * in.P, x) : 0;
  return b ? 2 : a;
}

// Per plane, the dots in bytes 2S to 2E - 1 equal the set input pixels of
// the span (three-level: their levels, summed over both lines); nothing
// lies outside. Pixels outside the span are set too: they never count.
TEST_P(GlossyProperty, DotsPerPlaneEqualInputPixelsAndStayInTheSpan) {
  const PropertyCase& c = GetParam();
  const bool threeLevel = c.kind == DorminthFilter::kBetterGlossy1;
  std::mt19937 random(1234);
  for (int round = 0; round < 48; ++round) {
    const uint32_t P = 1 + random() % 12;
    const uint32_t S = random() % (P + 1), E = S + random() % (P - S + 1);
    const uint32_t y = static_cast<uint32_t>(round);
    const unsigned density = random() % 5;  // 0, 1/4 ... all set
    SCOPED_TRACE(testing::Message() << "round " << round << " P " << P << " S " << S << " E " << E);
    InputLine in(c.reads, P);
    for (unsigned char& byte : in.bytes) {
      unsigned v = 0;
      for (int b = 0; b < 8; ++b) v = (v << 1) | (random() % 4 < density ? 1u : 0u);
      byte = static_cast<unsigned char>(v);
    }
    Filter filter(c.kind, c.reads, c.written, 2 * c.written * P);
    unsigned char* out = filter.Run(in, y, c.descriptor, S, E);
    ASSERT_NE(nullptr, out);
    std::vector<const unsigned char*> lines = {out};
    if (threeLevel) lines.push_back(filter.f->GetSecondCurrentRaster());
    for (unsigned j = 0; j < c.written; ++j) {
      unsigned expected = 0;
      for (uint32_t x = 8 * S; x < 8 * E; ++x) expected += LevelOf(in, threeLevel, j, x);
      unsigned inside = 0, outside = 0;
      for (const unsigned char* line : lines) {
        const unsigned char* plane = line + 2 * j * P;
        inside += Count(plane + 2 * S, plane + 2 * E);
        outside += Count(plane, plane + 2 * S) + Count(plane + 2 * E, plane + 2 * P);
      }
      EXPECT_EQ(expected, inside) << "plane " << j;
      EXPECT_EQ(0u, outside) << "plane " << j;
    }
    if (c.descriptor != 109) continue;

    // The expansion of the doubled line: planes 0 to 5 as they are, slot 2 at
    // twice the width with one dot per dot.
    std::vector<unsigned char> doubled(out, out + 18 * P);
    unsigned char* expanded = filter.Expand(out, y, 109);
    ASSERT_NE(nullptr, expanded);
    const uint32_t P2 = 2 * P;
    EXPECT_TRUE(std::equal(doubled.begin(), doubled.begin() + 6 * P2, expanded));
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned char* source = doubled.data() + (6 + k) * P2;
      const unsigned char* plane = expanded + 6 * P2 + 2 * k * P2;
      EXPECT_EQ(Count(source + 2 * S, source + 2 * E), Count(plane + 4 * S, plane + 4 * E)) << "slot-2 plane " << k;
      EXPECT_EQ(0u, Count(plane, plane + 4 * S) + Count(plane + 4 * E, plane + 2 * P2)) << "slot-2 plane " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GlossyProperty,
                         ::testing::Values(PropertyCase{"Better52", DorminthFilter::kBetterGlossy, 52, 6, 6},
                                           PropertyCase{"Better54", DorminthFilter::kBetterGlossy, 54, 7, 7},
                                           PropertyCase{"Better108", DorminthFilter::kBetterGlossy, 108, 9, 9},
                                           PropertyCase{"Best83", DorminthFilter::kBestGlossy, 83, 6, 6},
                                           PropertyCase{"Best84", DorminthFilter::kBestGlossy, 84, 7, 7},
                                           PropertyCase{"Best109", DorminthFilter::kBestGlossy, 109, 9, 9},
                                           PropertyCase{"ThreeLevel52", DorminthFilter::kBetterGlossy1, 52, 12, 6},
                                           PropertyCase{"ThreeLevel54", DorminthFilter::kBetterGlossy1, 54, 13, 7},
                                           PropertyCase{"ThreeLevel108", DorminthFilter::kBetterGlossy1, 108, 18, 9}),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

// ---- Lines that do not fit ----

struct MisfitCase {
  const char* name;
  DorminthFilter kind;
  uint8_t inputPlanes, planes;
  uint32_t buffer;
  int32_t descriptor;
  uint32_t S, E, P;
  uint32_t kcmOnly;
};

class GlossyMisfits : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(GlossyMisfits, AreRefusedWithTheSizesUntouched) {
  const MisfitCase& c = GetParam();
  Filter filter(c.kind, c.inputPlanes, c.planes, c.buffer, c.kcmOnly);
  ASSERT_EQ(1, filter.initialized);
  InputLine in(c.inputPlanes, c.P);
  std::fill(in.bytes.begin(), in.bytes.end(), 0xFF);
  uint32_t S = c.S, E = c.E, P = c.P, pixels = 8 * c.P;
  unsigned char* line = in.bytes.data();
  if (c.kcmOnly)
    filter.f->RasterSecondExpansion(line, 0, &S, &E, &P, &pixels, c.descriptor);
  else
    filter.f->FilterCurrentRaster(line, 0, &S, &E, &P, &pixels, c.descriptor);
  EXPECT_EQ(nullptr, line);
  EXPECT_EQ((std::vector<uint32_t>{c.S, c.E, c.P, 8 * c.P}), (std::vector<uint32_t>{S, E, P, pixels}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlossyMisfits,
    ::testing::Values(
        MisfitCase{"StartAfterEnd", DorminthFilter::kBetterGlossy, 9, 9, 180, 108, 4, 3, 10, 0},
        MisfitCase{"EndPastThePlane", DorminthFilter::kBetterGlossy, 9, 9, 180, 108, 0, 11, 10, 0},
        MisfitCase{"NoBytesPerPlane", DorminthFilter::kBetterGlossy, 9, 9, 180, 108, 0, 0, 0, 0},
        MisfitCase{"DescriptorOfAnotherFilter", DorminthFilter::kBetterGlossy, 9, 9, 180, 109, 0, 5, 10, 0},
        MisfitCase{"FewerPlanesThanThePassesRead", DorminthFilter::kBetterGlossy1, 17, 9, 180, 108, 0, 5, 10, 0},
        MisfitCase{"BlackPlaneMissing", DorminthFilter::kBestGlossy, 6, 7, 140, 84, 0, 5, 10, 0},
        MisfitCase{"DoubledLineLargerThanTheBuffer", DorminthFilter::kBestGlossy, 9, 9, 179, 109, 0, 5, 10, 0},
        MisfitCase{"PageSendsMorePlanesThanFit", DorminthFilter::kBetterGlossy, 6, 7, 120, 52, 0, 5, 10, 0},
        MisfitCase{"ExpansionLargerThanItsBuffer", DorminthFilter::kBestGlossy, 9, 9, 89, 109, 0, 5, 10, 1},
        MisfitCase{"ExpansionWithoutSlotTwo", DorminthFilter::kBestGlossy, 9, 9, 180, 84, 0, 5, 10, 1},
        MisfitCase{"ExpansionOfTooFewPlanes", DorminthFilter::kBestGlossy, 8, 9, 180, 109, 0, 5, 10, 1}),
    [](const ::testing::TestParamInfo<MisfitCase>& info) { return std::string(info.param.name); });

TEST(GlossyFilters, SameWidthFilteringIsRefusedAndNoBufferMeansNoFilter) {
  // The same-width Best filter has no line buffer: FilterCurrentRaster must
  // refuse rather than write through null.
  Filter sameWidth(DorminthFilter::kBestGlossy, 9, 9, 180, 1);
  InputLine in(9, 10);
  EXPECT_EQ(nullptr, sameWidth.Run(in, 0, 109, 0, 5));
  for (DorminthFilter kind : {DorminthFilter::kBetterGlossy, DorminthFilter::kBestGlossy, DorminthFilter::kBetterGlossy1}) {
    Filter empty(kind, 9, 9, 0);
    EXPECT_EQ(0, empty.initialized);
    EXPECT_EQ(nullptr, empty.Run(in, 0, 108, 0, 5));
  }
  Filter tiny(DorminthFilter::kBestGlossy, 9, 9, 2);  // no room for an expansion buffer
  EXPECT_EQ(0, tiny.initialized);
}

// ---- Tables ----

// Entries of the partly known tables the printer gives.
struct KnownEntries {
  const char* table;
  unsigned first;
  std::vector<unsigned> values;
};

TEST(GlossyTables, KnownEntriesAsGivenEveryOtherFromTheRule) {
  const BestBitMap* best[4] = {&BestBitMap0, &BestBitMap1, &BestBitMap2, &BestBitMap3};
  const std::vector<std::pair<unsigned, KnownEntries>> bestKnown = {
      {0, {"BestBitMap0", 0, {0x00, 0x40, 0x82, 0x42, 0x00, 0x00, 0x42, 0x02, 0x00, 0x40, 0x42, 0x02, 0x00, 0x00, 0x02, 0x42}}},
      {0, {"BestBitMap0", 512, {0x80, 0xC0, 0x41, 0x82, 0x80, 0x80, 0x82, 0xC2, 0x80, 0xC0, 0xC2, 0x82, 0xC0, 0xC0, 0xC2, 0x82}}},
      {1, {"BestBitMap1", 0, {0x00, 0x40, 0x81, 0x01, 0x40, 0x40, 0x01, 0x01, 0x00, 0x40, 0x41, 0x01, 0x00, 0x40, 0x01, 0x41}}},
      {2, {"BestBitMap2", 0, {0x00, 0x40, 0x81, 0x01, 0x40, 0x00, 0x41, 0x41, 0x00, 0x40, 0x41, 0x01, 0x00, 0x40, 0x01, 0x41}}},
      {3, {"BestBitMap3", 0, {0x00, 0x40, 0x82, 0x02, 0x40, 0x00, 0x02, 0x02, 0x00, 0x40, 0x02, 0x42, 0x00, 0x00, 0x02, 0x02}}}};
  for (unsigned t = 0; t < 4; ++t) {
    std::vector<bool> known(1024, false);
    for (const auto& [table, row] : bestKnown) {
      if (table != t) continue;
      for (unsigned i = 0; i < row.values.size(); ++i) {
        EXPECT_EQ(row.values[i], (*best[t])[row.first + i]) << row.table << "[" << row.first + i << "]";
        known[row.first + i] = true;
      }
    }
    for (unsigned i = 0; i < 1024; ++i)
      if (!known[i]) {
        EXPECT_EQ(glossy::BestRuleEntry(t, i), (*best[t])[i]) << "BestBitMap" << t << "[" << i << "]";
      }
  }

  const std::vector<std::pair<unsigned, KnownEntries>> threeKnown = {
      {0, {"Better_6x6_to_24x12_BitMap0", 0, {0x0000, 0x4040, 0x0201, 0x4241, 0x0001, 0x0001, 0x4241, 0x0201}}},
      {0, {"Better_6x6_to_24x12_BitMap0", 512, {0x8080, 0xC0C0, 0xC2C1, 0x8281, 0x8081, 0x8081, 0x8281, 0xC2C1}}},
      {1, {"Better_6x6_to_24x12_BitMap1", 0, {0x0000, 0x4040, 0x0102, 0x0102, 0x4140, 0x4140, 0x0102, 0x0102}}}};
  for (unsigned t = 0; t < 8; ++t) {
    std::vector<bool> known(1024, false);
    for (const auto& [table, row] : threeKnown) {
      if (table != t) continue;
      for (unsigned i = 0; i < row.values.size(); ++i) {
        EXPECT_EQ(row.values[i], (*glossy::kThreeLevelMaps[t])[row.first + i]) << row.table << "[" << row.first + i << "]";
        known[row.first + i] = true;
      }
    }
    for (unsigned i = 0; i < 1024; ++i)
      if (!known[i]) {
        EXPECT_EQ(glossy::ThreeLevelRuleEntry(t, i), (*glossy::kThreeLevelMaps[t])[i])
            << "Better_6x6_to_24x12_BitMap" << t << "[" << i << "]";
      }
  }
}

// What every entry of every table shows: an empty pixel sets nothing, a set
// one exactly one of its two output pixels per plane (three levels: by
// level, one per line for the second plane). Where a rule made the entry, an
// empty pixel also leaves the feedback alone.
TEST(GlossyTables, EveryEntryPlacesOneDotPerSetPixel) {
  auto pairs = [](unsigned entry, unsigned shift) { return (entry >> shift) & 3; };
  for (unsigned number : {0u, 1u, 4u, 5u}) {
    const BetterBitMap& map = glossy::BetterMap(number);
    for (unsigned i = 0; i < 128; ++i)
      for (unsigned j = 0; j < 3; ++j) {
        const unsigned c = (i >> (5 - 2 * j)) & 1;
        const unsigned pair = pairs(map[i], 4 - 2 * j);
        EXPECT_TRUE(c ? pair == 1 || pair == 2 : pair == 0) << "BetterBitMap" << number << "[" << i << "] plane " << j;
      }
  }
  for (unsigned t = 0; t < 4; ++t)
    for (unsigned i = 0; i < 1024; ++i) {
      const unsigned entry = (*glossy::kBestMaps[t])[i];
      for (unsigned j = 0; j < 3; ++j) {
        const unsigned c = (i >> (7 - 3 * j)) & 1;
        const unsigned pair = pairs(entry, 4 - 2 * j);
        EXPECT_TRUE(c ? pair == 1 || pair == 2 : pair == 0) << "BestBitMap" << t << "[" << i << "] plane " << j;
      }
      const unsigned rule = glossy::BestRuleEntry(t, i);
      if ((i & 0x92) == 0) {
        EXPECT_EQ((i >> 9) & 1, rule >> 7u) << "feedback of an empty pixel";
      }
    }
  for (const ExpansionMap* map : {&cm24to48_maphex0, &cm24to48_maphex2})
    for (unsigned i = 0; i < 32; ++i)
      for (unsigned j = 0; j < 2; ++j) {
        const unsigned c = (i >> (3 - 2 * j)) & 1;
        const unsigned pair = pairs((*map)[i], 2 - 2 * j);
        EXPECT_TRUE(c ? pair == 1 || pair == 2 : pair == 0) << "cm24to48 [" << i << "] plane " << j;
      }
  for (unsigned t = 0; t < 8; ++t)
    for (unsigned i = 0; i < 1024; ++i) {
      const unsigned entry = (*glossy::kThreeLevelMaps[t])[i];
      for (unsigned j = 0; j < 3; ++j) {
        const unsigned a = (i >> (8 - 3 * j)) & 1, b = (i >> (7 - 3 * j)) & 1;
        const unsigned line1 = pairs(entry >> 8, 4 - 2 * j), line2 = pairs(entry & 0xFF, 4 - 2 * j);
        auto dots = [](unsigned pair) { return pair == 3 ? 2u : pair ? 1u : 0u; };
        const std::string where = "BitMap" + std::to_string(t) + "[" + std::to_string(i) + "] pair " + std::to_string(j);
        EXPECT_LE(dots(line1), 1u) << where;
        EXPECT_LE(dots(line2), 1u) << where;
        if (b) {
          EXPECT_EQ(2u, dots(line1) + dots(line2)) << where;
        } else {
          EXPECT_EQ(a, dots(line1) + dots(line2)) << where;
        }
      }
      const unsigned rule = glossy::ThreeLevelRuleEntry(t, i);
      if ((i & 0x1B6) == 0) {
        EXPECT_EQ((i >> 9) & 1, rule >> 15u) << "feedback of an empty pixel";
      }
    }
}

}  // namespace
