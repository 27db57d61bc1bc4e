// The tapering shinglers of modes 23 to 25: their mask tables, which mask a
// nozzle row gets, how a segment is masked and counted.
#include <diz/shinglemanager.h>
#include <gtest/gtest.h>
#include <mono/taperingshinglers.h>

#include <bitset>
#include <memory>
#include <vector>

namespace {

int Bits(uint32_t v) { return static_cast<int>(std::bitset<32>(v).count()); }

// Masks a segment of `length` 0xFF bytes and answers it with the count.
struct Masked {
  std::vector<unsigned char> bytes;
  unsigned int count = 0;
  unsigned char result = 0;
};

Masked MaskRun(Shingler& s, unsigned short mask, unsigned short nozzle, size_t length, unsigned char fill = 0xFF) {
  Masked m;
  m.bytes.assign(length, fill);
  m.count = 7;  // the shingler adds to what is there
  m.result = s.Shingle(mask, 0, nozzle, &m.count, m.bytes.data(), m.bytes.data() + length);
  m.count -= 7;
  return m;
}

// The word a masked run of four 0xFF bytes shows.
uint32_t Word(const Masked& m, size_t at = 0) {
  return (uint32_t{m.bytes[at]} << 24) | (uint32_t{m.bytes[at + 1]} << 16) | (uint32_t{m.bytes[at + 2]} << 8) |
         m.bytes[at + 3];
}

}  // namespace

TEST(TaperingShinglers, ManagerMakesModes23To25) {
  struct Case {
    unsigned char mode;
    uint16_t passes;
  } cases[] = {{23, 2}, {24, 2}, {25, 4}};
  for (const Case& c : cases) {
    std::unique_ptr<Shingler> s(ShingleManager::CreateShingler(c.mode));
    ASSERT_NE(nullptr, s) << int(c.mode);
    EXPECT_EQ(c.passes, s->GetMaxPasses()) << int(c.mode);
  }
  EXPECT_NE(nullptr, dynamic_cast<Shingle50_tapering*>(std::unique_ptr<Shingler>(ShingleManager::CreateShingler(23)).get()));
  EXPECT_NE(nullptr, dynamic_cast<Shingle_taperedge*>(std::unique_ptr<Shingler>(ShingleManager::CreateShingler(24)).get()));
  EXPECT_NE(nullptr, dynamic_cast<Shingle50_taperedge*>(std::unique_ptr<Shingler>(ShingleManager::CreateShingler(25)).get()));
  // The modes after them are still "no shingling".
  std::unique_ptr<Shingler> other(ShingleManager::CreateShingler(26));
  EXPECT_NE(nullptr, dynamic_cast<Shingle100*>(other.get()));
}

TEST(TaperingShinglers, TablesKeepTheirDotCounts) {
  // Edge ramp: entry k keeps k dots, and k + 1 from entry 16 (none keeps 16).
  for (int k = 0; k < 32; ++k) EXPECT_EQ(k < 16 ? k : k + 1, Bits(Shingle_taperedge::kRamp[k])) << k;
  // Sets A and B: inside their halves, disjoint, equal counts j for 2j-1, 2j.
  for (int k = 0; k < 32; ++k) {
    const uint32_t a = Shingle50_taperedge::kSetA[k], b = Shingle50_taperedge::kSetB[k];
    EXPECT_EQ(0u, a & ~0x55555555u) << k;
    EXPECT_EQ(0u, b & ~0xAAAAAAAAu) << k;
    EXPECT_EQ(0u, a & b) << k;
    EXPECT_EQ(Bits(a), Bits(b)) << k;
    EXPECT_EQ((k + 1) / 2, Bits(a)) << k;
  }
  // The 40-step ramp: entry 39 - k is the complement of entry k.
  for (int k = 0; k < 40; ++k) EXPECT_EQ(~Shingle50_tapering::kRamp[k], Shingle50_tapering::kRamp[39 - k]) << k;
}

TEST(TaperingShinglers, EdgeShinglersPickTheirMaskByNozzle) {
  struct Case {
    unsigned short nozzle;
    unsigned index;
  } cases[] = {{0, 0},    {31, 31},  {32, 31},  {287, 31}, {288, 31}, {319, 0},  {320, 0},
               {351, 31}, {352, 31}, {607, 31}, {608, 31}, {639, 0},  {640, 31}, {300, 19}};
  Shingle_taperedge edge;
  Shingle50_taperedge checker;
  for (const Case& c : cases) {
    EXPECT_EQ(c.index, Shingle_taperedge::EdgeIndex(c.nozzle)) << c.nozzle;
    const Masked m = MaskRun(edge, 0, c.nozzle, 4);
    EXPECT_EQ(Shingle_taperedge::kRamp[c.index], Word(m)) << c.nozzle;
    EXPECT_EQ(static_cast<unsigned char>(Shingle_taperedge::kRamp[c.index]), m.result) << c.nozzle;
    // Mask numbers 1 and 3 take set B, every other number set A.
    for (unsigned short mask : {0, 1, 2, 3, 4, 7}) {
      const uint32_t* set = (mask == 1 || mask == 3) ? Shingle50_taperedge::kSetB : Shingle50_taperedge::kSetA;
      EXPECT_EQ(set[c.index], Word(MaskRun(checker, mask, c.nozzle, 4))) << c.nozzle << " mask " << mask;
    }
  }
  // Inside a half the edge shingler leaves the data as it is.
  const Masked inner = MaskRun(edge, 1, 100, 8, 0x5A);
  EXPECT_EQ(std::vector<unsigned char>(8, 0x5A), inner.bytes);
  EXPECT_EQ(32u, inner.count);
}

TEST(TaperingShinglers, TaperingRampRisesToTheMiddleOfEachHalf) {
  struct Case {
    unsigned short nozzle;
    unsigned index;
  } cases[] = {{0, 0},    {3, 0},    {4, 1},    {156, 39}, {159, 39}, {160, 39}, {163, 39}, {164, 38},
               {319, 0},  {320, 0},  {476, 39}, {483, 39}, {639, 0},  {640, 0},  {65535, 0}};
  Shingle50_tapering taper;
  for (const Case& c : cases) {
    EXPECT_EQ(c.index, Shingle50_tapering::RampIndex(c.nozzle)) << c.nozzle;
    EXPECT_EQ(Shingle50_tapering::kRamp[c.index], Word(MaskRun(taper, 1, c.nozzle, 4))) << c.nozzle;
  }
  // Rows 160 apart in one half together print every dot once.
  for (unsigned short n : {0, 1, 37, 159, 320, 400, 479}) {
    const uint32_t a = Word(MaskRun(taper, 0, n, 4)), b = Word(MaskRun(taper, 0, static_cast<unsigned short>(n + 160), 4));
    EXPECT_EQ(0u, a & b) << n;
    EXPECT_EQ(0xFFFFFFFFu, a | b) << n;
  }
  // The first mask of a row follows line and swath, as the plain 50 % one.
  EXPECT_EQ(0u, taper.GetInitialMask(0, 5, 0));
  EXPECT_EQ(1u, taper.GetInitialMask(0, 5, 1));
  EXPECT_EQ(0u, taper.GetInitialMask(3, 5, 1));
  Shingle50_taperedge checker;
  EXPECT_EQ(0u, checker.GetInitialMask(3, 5, 1));
}

TEST(TaperingShinglers, TailsUseTheLeadingMaskBytesAndKeptBitsAreCounted) {
  Shingle_taperedge edge;  // nozzle 9: ramp entry 9 = 24924920
  for (size_t length : {0, 1, 2, 3, 5, 6, 7}) {
    const Masked m = MaskRun(edge, 0, 9, length);
    const unsigned char mask[4] = {0x24, 0x92, 0x49, 0x20};
    unsigned expectedCount = 0;
    for (size_t i = 0; i < length; ++i) {
      EXPECT_EQ(mask[i % 4], m.bytes[i]) << length << " at " << i;
      expectedCount += static_cast<unsigned>(std::bitset<8>(mask[i % 4]).count());
    }
    EXPECT_EQ(expectedCount, m.count) << length;
  }
  // Counted are the dots left, not the ones removed; an empty mask leaves
  // the counter as it was.
  const Masked sparse = MaskRun(edge, 0, 9, 4, 0x0F);
  EXPECT_EQ(static_cast<unsigned>(Bits(0x24924920u & 0x0F0F0F0Fu)), sparse.count);
  EXPECT_EQ(0u, MaskRun(edge, 0, 0, 16).count);
  // A null counter is allowed.
  std::vector<unsigned char> line(4, 0xFF);
  edge.Shingle(0, 0, 9, nullptr, line.data(), line.data() + 4);
  EXPECT_EQ(0x24, line[0]);
}
