// Rotators, shinglers and their manager, the printhead base and the swath
// builder's factory, by their stated values.
#include <diz/colorlayer.h>
#include <diz/printhead.h>
#include <diz/qstartpage.h>
#include <diz/qswath.h>
#include <diz/rotator.h>
#include <diz/sendswath.h>
#include <diz/shingle.h>
#include <diz/shinglemanager.h>
#include <diz/swathbuilder.h>
#include <testswath/testmode.h>
#include <zyta/properties.h>

#include <gtest/gtest.h>

#include "../memstream.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Eight rows of one byte column each; answers the output bytes and the
// rotator's answer.
template <class R>
std::pair<Bytes, unsigned> RotateColumn(const Bytes& rows, unsigned count, unsigned outBytes) {
  // Rotate takes non-const row pointers, so the rows are copied first. The output starts as 0xEE,
  // which makes an untouched byte differ from one written as zero; the CountZeroWritesNothing case
  // depends on that.
  R rotator;
  Bytes in = rows;
  unsigned char* p[8];
  for (int r = 0; r < 8; ++r) p[r] = &in[r];
  Bytes out(outBytes, 0xEE);
  const unsigned any = rotator.Rotate(p, 0, out.data(), 0, 1, count);
  return {out, any};
}

// The size of out also sets how large a buffer the rotator gets. any is compared with a bool
// turned to a number, so a case may hold only 0 or 1 there.
struct RotateCase {
  const char* name;
  bool everySecond;  // Rotator4aa
  Bytes rows, out;
  unsigned count, any;
};

class RotatorTest : public ::testing::TestWithParam<RotateCase> {};

TEST_P(RotatorTest, WritesNozzleOrderedBytes) {
  const RotateCase& c = GetParam();
  auto got = c.everySecond ? RotateColumn<Rotator4aa>(c.rows, c.count, static_cast<unsigned>(c.out.size()))
                           : RotateColumn<Rotator8>(c.rows, c.count, static_cast<unsigned>(c.out.size()));
  EXPECT_EQ(c.out, got.first);
  EXPECT_EQ(c.any, got.second != 0);
}

// In EverySecondTakesEvenPixels, row 0 is 0xAA and sets bit 7 of all four output bytes, while row
// 7 is 0x80 and adds bit 0 to the first, giving 0x81, 0x80, 0x80, 0x80. EverySecondSkipsOddPixels
// expects a non-zero answer beside an all-zero output, so the answer can't be taken from the
// output bytes alone.
INSTANTIATE_TEST_SUITE_P(
    Columns, RotatorTest,
    ::testing::Values(
        RotateCase{"FirstRowLeftPixel", false, {0x80, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0, 0, 0, 0, 0, 0, 0}, 8, 1},
        RotateCase{"RightPixelOfEveryRow", false, Bytes(8, 0x01), {0, 0, 0, 0, 0, 0, 0, 0xFF}, 8, 1},
        RotateCase{"Diagonal", false, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
                   {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, 8, 1},
        RotateCase{"LastRowAllPixels", false, {0, 0, 0, 0, 0, 0, 0, 0xFF}, Bytes(8, 0x01), 8, 1},
        RotateCase{"EverySecondSkipsOddPixels", true, Bytes(8, 0x55), {0, 0, 0, 0}, 4, 1},
        RotateCase{"EverySecondTakesEvenPixels", true, {0xAA, 0, 0, 0, 0, 0, 0, 0x80}, {0x81, 0x80, 0x80, 0x80}, 4, 1},
        RotateCase{"CountZeroWritesNothing", false, Bytes(8, 0xFF), Bytes(8, 0xEE), 0, 0},
        RotateCase{"BlankColumn", false, Bytes(8, 0), Bytes(8, 0), 8, 0}),
    [](const ::testing::TestParamInfo<RotateCase>& info) { return std::string(info.param.name); });

TEST(Rotator8, TransposesEveryColumnOfARun) {
  // Three columns, output bytes 2 apart: byte k of column x holds bit 7 - k
  // of every row, row r in bit 7 - r.
  Bytes rows[8];
  unsigned char* p[8];
  // A fixed seed with wrapping 32-bit arithmetic gives the same rows on each run; the top byte of
  // the state is the one used.
  uint32_t s = 99;
  for (int r = 0; r < 8; ++r) {
    // Four bytes are made per row although three columns are rotated, because the call starts at
    // byte 1 and leaves byte 0 out.
    for (int x = 0; x < 4; ++x) rows[r].push_back(static_cast<unsigned char>((s = s * 69069u + 1) >> 24));
    p[r] = rows[r].data();
  }
  Bytes out(3 * 8 * 2, 0);
  // The 1 is the first input column, the 2 the distance between output bytes and 24 the number of
  // bytes to write, 3 columns of 8. The buffer is therefore 48 bytes long.
  Rotator8().Rotate(p, 0, out.data(), 1, 2, 24);
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 8; ++k) {
      unsigned expected = 0;
      for (int r = 0; r < 8; ++r) expected |= ((rows[r][1 + x] >> (7 - k)) & 1u) << (7 - r);
      EXPECT_EQ(expected, out[(x * 8 + k) * 2]) << x << " " << k;
      // The bytes between the written ones must keep their initial zero, so the rotator may not
      // touch the gaps that its step leaves.
      EXPECT_EQ(0, out[(x * 8 + k) * 2 + 1]);
    }
}

// Masks a byte range of 0xFF with each mask index in turn: the pattern.
Bytes Pattern(Shingler& s, unsigned n) {
  // Masking 0xFF leaves the mask itself, so the byte in the buffer and the answer of Shingle must
  // agree. A fresh byte is needed for each index, since Shingle changes it in place.
  Bytes masks;
  for (unsigned i = 0; i < n; ++i) {
    unsigned char b = 0xFF;
    unsigned int dots = 0;
    masks.push_back(s.Shingle(static_cast<unsigned short>(i), 0, 0, &dots, &b, &b + 1));
    EXPECT_EQ(b, masks.back());
  }
  return masks;
}

// passes serves twice: it is the expected GetMaxPasses and the number of masks Pattern collects,
// so masks must hold that many entries. ShingleBase has zero passes and an empty list, and Shingle
// is then not called on it.
struct ShinglerCase {
  const char* name;
  std::function<Shingler*()> make;
  unsigned mode;  // 0: made only by name
  uint16_t passes;
  Bytes masks;
  // (swath, line) -> first mask index
  std::vector<std::pair<std::pair<unsigned, unsigned>, uint16_t>> starts;
};

class ShinglerTest : public ::testing::TestWithParam<ShinglerCase> {};

TEST_P(ShinglerTest, MasksAndFirstMask) {
  const ShinglerCase& c = GetParam();
  std::unique_ptr<Shingler> s(c.make());
  EXPECT_EQ(c.passes, s->GetMaxPasses());
  EXPECT_EQ(c.masks, Pattern(*s, c.passes));
  for (const auto& start : c.starts)
    EXPECT_EQ(start.second, s->GetInitialMask(static_cast<unsigned short>(start.first.first), 0, start.first.second))
        << "swath " << start.first.first << " line " << start.first.second;
  // A mode number must lead to a shingler with the same passes and masks as the class made
  // directly. The caller owns what CreateShingler returns, hence the unique_ptr.
  if (c.mode) {
    std::unique_ptr<Shingler> made(ShingleManager::CreateShingler(static_cast<unsigned char>(c.mode)));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(c.passes, made->GetMaxPasses());
    EXPECT_EQ(c.masks, Pattern(*made, c.passes));
  }
}

template <class T>
std::function<Shingler*()> Make() {
  // The function type fixes the result as Shingler*, so the derived pointer is converted here and
  // cases of different classes fit one table.
  return [] { return new T(); };
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ShinglerTest,
    ::testing::Values(
        ShinglerCase{"Shingle100", Make<Shingle100>(), 7, 1, {0xFF}, {{{5, 3}, 0}}},
        ShinglerCase{"Shingle50", Make<Shingle50>(), 2, 2, {0x55, 0xAA}, {{{0, 0}, 0}, {{1, 2}, 1}, {{3, 5}, 0}}},
        ShinglerCase{"Shingle25", Make<Shingle25>(), 4, 4, {0x88, 0x44, 0x22, 0x11}, {{{1, 6}, 3}, {{2, 6}, 0}}},
        ShinglerCase{"Shingle50_2", Make<Shingle50_2>(), 8, 2, {0xAA, 0x55}, {{{2, 4}, 1}, {{0, 4}, 0}, {{5, 3}, 1}}},
        ShinglerCase{"Shingle50_3", Make<Shingle50_3>(), 9, 2, {0x55, 0xAA}, {{{6, 1}, 0}, {{4, 1}, 1}}},
        ShinglerCase{"Shingle12", Make<Shingle12>(), 11, 8, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
                     {{{3, 6}, 1}}},
        ShinglerCase{"Shingle50_2on2off", Make<Shingle50_2on2off>(), 12, 2, {0xCC, 0x33}, {{{1, 0}, 1}}},
        ShinglerCase{"Shingle25_2on2off", Make<Shingle25_2on2off>(), 13, 4, {0xC0, 0x30, 0x0C, 0x03}, {{{1, 1}, 2}}},
        ShinglerCase{"Shingle50_4", Make<Shingle50_4>(), 15, 2, {0xAA, 0x55}, {{{1, 7}, 1}, {{1, 6}, 0}}},
        ShinglerCase{"Shingle50_5", Make<Shingle50_5>(), 16, 2, {0x55, 0xAA}, {{{0, 5}, 1}}},
        ShinglerCase{"Shingle16", Make<Shingle16>(), 0, 6, {0x82, 0x41, 0x20, 0x10, 0x08, 0x04}, {{{4, 5}, 3}}},
        ShinglerCase{"Shingle33", Make<Shingle33>(), 0, 3, {0x92, 0x49, 0x24}, {{{2, 2}, 1}}},
        ShinglerCase{"Shingle33_1", Make<Shingle33_1>(), 0, 3, {0xB6, 0x6D, 0xDB}, {{{1, 1}, 2}}},
        ShinglerCase{"ShingleBase", Make<ShingleBase>(), 0, 0, {}, {{{1, 1}, 0}}}),
    [](const ::testing::TestParamInfo<ShinglerCase>& info) { return std::string(info.param.name); });

TEST(Shingler, PatternsPrintEveryPixelOnceOverTheirPasses) {
  for (Shingler* s : std::initializer_list<Shingler*>{new Shingle50, new Shingle25, new Shingle12, new Shingle16,
                                                      new Shingle33, new Shingle50_2on2off, new Shingle25_2on2off}) {
    unsigned all = 0;
    for (uint16_t i = 0; i < s->GetMaxPasses(); ++i) {
      unsigned char b = 0xFF;
      const unsigned char mask = s->Shingle(i, 0, 0, nullptr, &b, &b + 1);
      // Checked before the mask is added: an overlap with an earlier pass would print a pixel
      // twice. The check after the loop finds pixels that no pass printed.
      EXPECT_EQ(0u, all & mask);
      all |= mask;
    }
    EXPECT_EQ(0xFFu, all);
    // The list holds plain pointers, so each shingler is freed at the end of its turn. The checks
    // above are EXPECT, not ASSERT, so a failure still reaches this line.
    delete s;
  }
  // Shingle33_1 prints every pixel twice.
  Shingle33_1 twice;
  // Counting per bit is needed because these masks overlap. Bit 7 is set in 0xB6 and 0xDB but not
  // in 0x6D, which makes two.
  unsigned per[8] = {};
  for (uint16_t i = 0; i < 3; ++i) {
    unsigned char b = 0xFF;
    const unsigned char mask = twice.Shingle(i, 0, 0, nullptr, &b, &b + 1);
    for (int bit = 0; bit < 8; ++bit) per[bit] += (mask >> bit) & 1;
  }
  for (unsigned n : per) EXPECT_EQ(2u, n);
}

TEST(Shingler, CountsTheDotsLeftAndAnEmptyRangeStillAnswersTheMask) {
  Shingle50 s;
  Bytes row = {0xFF, 0xF0, 0x0F};
  unsigned int dots = 10;
  // Index 3 is past the two masks and wraps to 1, which is 0xAA. The bytes left are 0xAA, 0xA0 and
  // 0x0A with 4, 2 and 2 dots, and these 8 are added to the 10 already counted.
  EXPECT_EQ(0xAA, s.Shingle(3, 0, 0, &dots, row.data(), row.data() + row.size()));
  EXPECT_EQ((Bytes{0xAA, 0xA0, 0x0A}), row);
  EXPECT_EQ(10u + 8u, dots);
  // Begin equals end, so no byte is masked or counted, yet the mask for index 0 still comes back.
  EXPECT_EQ(0x55, s.Shingle(0, 0, 0, &dots, row.data(), row.data()));
  EXPECT_EQ(18u, dots);
  Shingle100 all;
  Bytes full = {0xFF, 0x01};
  dots = 0;
  EXPECT_EQ(0xFF, all.Shingle(0, 0, 0, &dots, full.data(), full.data() + 2));
  // 8 dots from 0xFF and 1 from 0x01; the counter was reset first because Shingle adds to it.
  EXPECT_EQ(9u, dots);
}

TEST(Shingle12_2on2off, MasksBytePairsWithTheHalvesOfA16BitMask) {
  Shingle12_2on2off s;
  EXPECT_EQ(8, s.GetMaxPasses());
  Bytes row = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  unsigned int dots = 0;
  // Index 9 wraps to 1 in the eight masks. The answer is the low half of 0x3000, so 0x00, even
  // though the last byte of this odd range took the high half. Three bytes of 0x30 make the 6
  // dots.
  EXPECT_EQ(0x00, s.Shingle(9, 0, 0, &dots, row.data(), row.data() + row.size()));
  EXPECT_EQ((Bytes{0x30, 0x00, 0x30, 0x00, 0x30}), row);  // index 9: 0x3000; an odd last byte takes the high half
  EXPECT_EQ(6u, dots);
  Bytes low = {0xFF, 0xFF};
  // Index 6 has its two bits in the low half, so the first byte of the pair is cleared and the
  // second keeps 0x0C.
  EXPECT_EQ(0x0C, s.Shingle(6, 0, 0, nullptr, low.data(), low.data() + 2));
  EXPECT_EQ((Bytes{0x00, 0x0C}), low);
}

TEST(Shingle50AltStartPattern, SwapsItsMasksEverySecondSwath) {
  Shingle50AltStartPattern s;
  EXPECT_EQ(0, s.GetInitialMask(3, 0, 5));
  std::vector<unsigned> got;
  // The mask index stays 0, so any change comes from the swath number: 0xAA for swath 0, 0x55 for
  // 1 and 2, 0xAA again for 3. The repeated numbers check that a second call within a swath does
  // not swap the masks again.
  for (unsigned short swath : {0, 0, 1, 1, 2, 3, 3}) {
    unsigned char b = 0xFF;
    got.push_back(s.Shingle(0, swath, 0, nullptr, &b, &b + 1));
  }
  EXPECT_EQ((std::vector<unsigned>{0xAA, 0xAA, 0x55, 0x55, 0x55, 0xAA, 0xAA}), got);
}

// The table shinglers pick a mask by mask set, swath and line pair; the
// arguments of Shingle other than the range and counter are not used.
unsigned char TableMask(TableShingler& s, unsigned char set, unsigned short swath, unsigned line) {
  // SaveParameters has to come first, since the lookup uses what it stored. The 7, 99 and 3 passed
  // to Shingle below are deliberately unrelated to it.
  s.SaveParameters(set, swath, line);
  unsigned char b = 0xFF;
  return s.Shingle(7, 99, 3, nullptr, &b, &b + 1);
}

TEST(TableShingler, TakesTheMaskOfSetSwathAndLinePair) {
  Shingle24To48 s24;
  s24.InitializeColor(0);
  EXPECT_EQ(0x44, TableMask(s24, 3, 17, 13));
  s24.InitializeColor(1);  // magenta: cyan with its two sets exchanged
  EXPECT_EQ(0x44, TableMask(s24, 0, 1, 4));
  s24.InitializeColor(7);  // keeps magenta
  EXPECT_EQ(0x11, TableMask(s24, 1, 1, 4));
  s24.InitializeColor(2);
  EXPECT_EQ(0x11, TableMask(s24, 1, 15, 7));

  Shingle12To48 s12;
  s12.InitializeColor(0);
  EXPECT_EQ(0x10, TableMask(s12, 0, 0, 0));
  EXPECT_EQ(0x01, TableMask(s12, 0, 0, 15));
  EXPECT_EQ(0x80, TableMask(s12, 0, 1, 14));
  // Mode 19 gives a shingler that is ready without InitializeColor; only its parameters are saved
  // before use, through the base class.
  std::unique_ptr<Shingler> yellow(ShingleManager::CreateShingler(19));
  yellow->SaveParameters(0, 3, 8);
  unsigned char b = 0xFF;
  EXPECT_EQ(0x40, yellow->Shingle(0, 0, 0, nullptr, &b, &b + 1));
}

// A 12To48 table is 4 sets of 16 swaths of 8 masks, 128 bytes a set; a 24To48 table is 2 sets of
// 16 swaths of 4 masks, 64 bytes a set. For the shift, set 2 swath 0 must equal set 0 swath 4, as
// 20 mod 16 is 4.
TEST(MaskSetTables, LaterSetsAreTheFirstMovedOnBy10SwathsAndMagenta24SwapsCyansSets) {
  const unsigned char* tables12[3] = {CyanMaskSets_12To48, MagentaMaskSets_12To48, YellowMaskSets_12To48};
  for (const unsigned char* t : tables12)
    for (unsigned set = 1; set < 4; ++set)
      for (unsigned swath = 0; swath < 16; ++swath)
        for (unsigned pair = 0; pair < 8; ++pair)
          ASSERT_EQ(t[((swath + 10 * set) % 16) * 8 + pair], t[set * 128 + swath * 8 + pair]);
  for (unsigned i = 0; i < 64; ++i) {
    EXPECT_EQ(CyanMaskSets_24To48[64 + i], MagentaMaskSets_24To48[i]);
    EXPECT_EQ(CyanMaskSets_24To48[i], MagentaMaskSets_24To48[64 + i]);
  }
  // Each 12To48 row fires one line pair per pixel: its eight masks are the
  // eight single bits.
  for (const unsigned char* t : tables12)
    for (unsigned row = 0; row < 64; ++row) {
      // The 64 rows are the 16 swaths of all four sets. Together the eight masks of a row must
      // cover every pixel of a byte.
      unsigned all = 0;
      for (unsigned pair = 0; pair < 8; ++pair) all |= t[row * 8 + pair];
      EXPECT_EQ(0xFFu, all) << row;
    }
  EXPECT_EQ((Bytes{0x40, 0x80, 0x08, 0x10, 0x01, 0x02, 0x20, 0x04}),
            Bytes(YellowMaskSets_12To48 + 15 * 8, YellowMaskSets_12To48 + 16 * 8));
  EXPECT_EQ((Bytes{0x22, 0x88, 0x88, 0x11}), Bytes(YellowMaskSets_24To48 + 64 + 60, YellowMaskSets_24To48 + 128));
}

// The masks of mask set 0 (12To48) and of both sets (24To48) in every
// swath, as written down in data/shingle-mask-sets.txt.
TEST(MaskSetTables, AsWrittenDown) {
  std::ifstream in(std::string(CVN_TEST_DATA_DIR) + "/shingle-mask-sets.txt");
  ASSERT_TRUE(in);
  // Section, swath, then the hexadecimal masks of each cell.
  std::map<std::string, std::map<unsigned, std::vector<Bytes>>> written;
  std::string line, section;
  while (std::getline(in, line)) {
    // A bracketed line names the section for the rows after it, until the next such line.
    if (!line.empty() && line[0] == '[') section = line.substr(1, line.find(']') - 1);
    // Only lines that begin with a bar and a space are data. Their first cell must be a number,
    // because std::stoul throws on anything else.
    if (line.compare(0, 2, "| ") != 0) continue;
    std::istringstream cells(line.substr(1));
    std::string cell;
    std::getline(cells, cell, '|');
    const unsigned swath = static_cast<unsigned>(std::stoul(cell));
    while (std::getline(cells, cell, '|')) {
      std::istringstream masks(cell);
      Bytes bytes;
      for (std::string hex; masks >> hex;) bytes.push_back(static_cast<unsigned char>(std::stoul(hex, nullptr, 16)));
      // Text after the closing bar gives a cell without masks, which is dropped. A row that lacks
      // a real cell then ends up short and is caught by the size checks below.
      if (!bytes.empty()) written[section][swath].push_back(bytes);
    }
  }
  // operator[] creates a missing section as an empty one, so an absent table fails here with size
  // 0.
  ASSERT_EQ(16u, written["12To48"].size());
  ASSERT_EQ(16u, written["24To48"].size());
  const unsigned char* tables12[3] = {CyanMaskSets_12To48, MagentaMaskSets_12To48, YellowMaskSets_12To48};
  for (unsigned swath = 0; swath < 16; ++swath) {
    SCOPED_TRACE("swath " + std::to_string(swath));
    const std::vector<Bytes>& row12 = written["12To48"][swath];
    ASSERT_EQ(3u, row12.size());
    for (unsigned colour = 0; colour < 3; ++colour)
      EXPECT_EQ(row12[colour], Bytes(tables12[colour] + swath * 8, tables12[colour] + swath * 8 + 8)) << colour;
    // Cyan set 0 and 1, yellow set 0 and 1; magenta is cyan, sets exchanged.
    const std::vector<Bytes>& row24 = written["24To48"][swath];
    ASSERT_EQ(4u, row24.size());
    // Cuts out the four masks of one set and swath; for set 1, swath 2 they start at 64 + 8 = 72.
    auto masks24 = [swath](const unsigned char* table, unsigned set) {
      return Bytes(table + set * 64 + swath * 4, table + set * 64 + swath * 4 + 4);
    };
    EXPECT_EQ(row24[0], masks24(CyanMaskSets_24To48, 0));
    EXPECT_EQ(row24[1], masks24(CyanMaskSets_24To48, 1));
    EXPECT_EQ(row24[2], masks24(YellowMaskSets_24To48, 0));
    EXPECT_EQ(row24[3], masks24(YellowMaskSets_24To48, 1));
    EXPECT_EQ(row24[1], masks24(MagentaMaskSets_24To48, 0));
    EXPECT_EQ(row24[0], masks24(MagentaMaskSets_24To48, 1));
  }
}

// The manager keeps ownership of what its getters return, so the pointers are only looked at here.
// One obtained before a slot is set again must not be used afterwards.
TEST(ShingleManager, KeepsOneShinglerPerSlotBankVariantAndDrop) {
  ShingleManager m;
  // Mode 0 is refused and leaves the place empty. Mode 30 below is accepted and gives a
  // Shingle100, the class that mode 7 gives as well.
  EXPECT_EQ(0, m.SetShingler(0, 1, 0, 0));
  EXPECT_EQ(nullptr, m.GetShingler(0, 1, 0));
  EXPECT_EQ(1, m.SetShingler(0, 1, 30, 0));
  ASSERT_NE(nullptr, m.GetShingler(0, 1, 0));
  EXPECT_NE(nullptr, dynamic_cast<Shingle100*>(m.GetShingler(0, 1, 0)));
  EXPECT_EQ(1, m.SetShingler(1, 2, 2, 1));
  EXPECT_NE(nullptr, dynamic_cast<Shingle50*>(m.GetShingler(1, 2, 1)));
  EXPECT_EQ(nullptr, m.GetShingler(1, 2, 0));
  EXPECT_EQ(nullptr, m.GetShingler(1, 2, 2));  // only variant 1 reads the slot-2-alone group
  // The second shingler is stored apart from the first: this place now holds a Shingle25 for
  // variant 1, while SetShingler put a Shingle50 under the same slot and bank.
  EXPECT_EQ(1, m.SetSecondShingler(1, 2, 4, 5));  // any non-zero variant stores as 1
  EXPECT_NE(nullptr, dynamic_cast<Shingle25*>(m.GetSecondShingler(1, 2, 1)));
  EXPECT_EQ(nullptr, m.GetSecondShingler(1, 2, 0));
  EXPECT_EQ(1, m.SetShingler(0, 1, 2, 0));  // replaces (the old one is freed)
  EXPECT_NE(nullptr, dynamic_cast<Shingle50*>(m.GetShingler(0, 1, 0)));
  // Mode 2 was accepted above, so the refusal comes from the place asked for, not from the mode.
  EXPECT_EQ(0, m.SetShingler(2, 0, 2, 0));
  EXPECT_EQ(nullptr, m.GetShingler(0, 3, 0));
}

// CreateElement and CreateObject answer to separate names: ESwathBuilder comes only from the
// first, and names are case-sensitive. The caller owns each result. static_cast checks nothing at
// run time, so each name must be cast to the type it makes.
TEST(SwathBuilderFactory, BuildsEveryNameOfItsListAndNothingElse) {
  FACTORY::SwathBuilderFactory factory;
  std::unique_ptr<ZYTA::EObject> element(factory.CreateElement("ESwathBuilder"));
  EXPECT_NE(nullptr, dynamic_cast<ESwathBuilder*>(element.get()));
  EXPECT_EQ(nullptr, factory.CreateElement("eswathbuilder"));
  EXPECT_EQ(nullptr, factory.CreateObject("ESwathBuilder"));
  EXPECT_EQ(nullptr, factory.CreateObject("Shingle12"));  // made only by mode number
  delete static_cast<ColorLayer*>(factory.CreateObject("ColorLayer"));
  delete static_cast<ColorLayerDataHeap*>(factory.CreateObject("ColorLayerDataHeap"));
  delete static_cast<PrintController*>(factory.CreateObject("PrintController"));
  delete static_cast<SendSwath*>(factory.CreateObject("SendSwath"));
  delete static_cast<ShingleManager*>(factory.CreateObject("ShingleManager"));
  for (const char* name : {"Rotator4aa", "Rotator8"}) {
    std::unique_ptr<Rotator> r(static_cast<Rotator*>(factory.CreateObject(name)));
    EXPECT_NE(nullptr, r) << name;
  }
  const std::vector<std::pair<const char*, uint16_t>> shinglers = {
      {"Shingle100", 1}, {"Shingle16", 6},   {"Shingle25", 4},   {"Shingle33", 3},
      {"Shingle33_1", 3}, {"Shingle50", 2},  {"Shingle50_2", 2}, {"Shingle50_3", 2},
      {"Shingle50AltStartPattern", 2},       {"ShingleBase", 0}};
  for (const auto& s : shinglers) {
    std::unique_ptr<Shingler> made(static_cast<Shingler*>(factory.CreateObject(s.first)));
    ASSERT_NE(nullptr, made) << s.first;
    EXPECT_EQ(s.second, made->GetMaxPasses()) << s.first;
  }
}

// A head with 10 nozzles per colour, two colours, colour offsets 0 and 3.
class SmallHead : public Printhead {
 public:
  explicit SmallHead(int* deleted = nullptr) : m_deleted(deleted) {
    m_b2NozzlesPerColor = 10;
    m_b2ColorsOnHead = 2;
    m_b2ColorGroupCount = 2;
    m_asb4ColorOffset[1] = 3;
    m_apb2HorzShift[0] = kShifts;
    m_b2ShiftResolution = 600;
    m_eSlotType = CL_SLOT2;
  }
  ~SmallHead() override {
    if (m_deleted) ++*m_deleted;
  }
  static const unsigned short kShifts[4];

 private:
  int* m_deleted;
};
const unsigned short SmallHead::kShifts[4] = {1, 2, 3, 5};

TEST(Printhead, InitializeLaysOutQueuesAndModeLimits) {
  SmallHead head;
  // Two queues per colour give queues 0 and 1 to the first colour and 2 and 3 to the second. A
  // queue holds the 10 nozzles plus its colour offset, so 10 or 13; an index past the queues in
  // use answers 0.
  head.InitializePrinthead(4, 1, 30, 2, QS_ROWS_IN_TURN);
  EXPECT_EQ(2, head.GetNumberOfQueuesPerColor());
  EXPECT_EQ(10, head.GetQueueSize(0));
  EXPECT_EQ(10, head.GetQueueSize(1));
  EXPECT_EQ(13, head.GetQueueSize(2));
  EXPECT_EQ(13, head.GetQueueSize(3));
  EXPECT_EQ(0, head.GetQueueSize(20));
  EXPECT_EQ(13, head.GetLogicalHeadSize());
  EXPECT_EQ(9, head.GetMaxNozzle());
  EXPECT_EQ(9, head.GetMaxNozzleForTheMode(2));
  EXPECT_EQ(10, head.GetCurrentHeadSize());
  EXPECT_EQ(1u, head.CombineRasters2To2());
  EXPECT_EQ(QS_ROWS_IN_TURN, head.GetQueueSplitType());
  head.SetMinNozzle(2);
  head.SetMaxNozzle(5);
  // Both ends count, so rows 2 to 5 make 4 nozzles.
  EXPECT_EQ(4, head.GetCurrentHeadSize());
  // In range: rows 2..5 of each of the two colour groups (nozzle mod 320).
  std::vector<unsigned> notInRange;
  // Nozzle 12 is row 2 of the second group and in range, 16 is row 6 and out. 22 would also be row
  // 2, but of a third group that this head lacks. 322 wraps to 2, and 330 to 10, which is row 0 of
  // the second group.
  for (unsigned short n : {1, 2, 5, 6, 12, 15, 16, 22, 322, 330})
    notInRange.push_back(head.IsNozzleNotInRange(n));
  EXPECT_EQ((std::vector<unsigned>{1, 0, 0, 1, 0, 0, 1, 1, 0, 1}), notInRange);
  EXPECT_EQ(7, head.MapNozzleNumToRLN(17));
}

TEST(Printhead, ShiftsScaleToTheAskedResolution) {
  SmallHead head;
  // The expected value is shift * resolution / 600, rounded down but at least 1. Nozzle 3 has
  // shift 5: 10 at 1200, 2 at 300 and 1 at 150. Nozzle 0 has shift 1, which would become 0 at 300
  // and is kept at 1.
  struct {
    unsigned short nozzle, resolution;
    short shift;
  } cases[] = {{0, 600, 1}, {3, 1200, 10}, {3, 2400, 20}, {0, 300, 1}, {3, 300, 2}, {1, 300, 1}, {3, 150, 1}};
  for (const auto& c : cases) EXPECT_EQ(c.shift, head.GetNozzleHorzShiftAmt(0, c.nozzle, c.resolution)) << c.nozzle;
  EXPECT_EQ(0, head.GetNozzleHorzShiftAmt(1, 3, 600));  // no table for that colour
}

TEST(Printhead, HeadSizeSettingReplacesTheNozzleCountButNeverWithZero) {
  SmallHead head;
  ZYTA::PROPERTIES settings;
  head.SetDebugProperties(&settings);
  EXPECT_EQ(10, head.GetTotalHeadHeight());
  // The setting name goes with the slot type CL_SLOT2 that SmallHead sets. It is read when the
  // height is asked for, so a change after SetDebugProperties still counts.
  settings.SetProperty("Slot2HeadSize", static_cast<int32_t>(12), "ESwathBuilder");
  EXPECT_EQ(12, head.GetTotalHeadHeight());
  settings.SetProperty("Slot2HeadSize", static_cast<int32_t>(0), "ESwathBuilder");
  // The answer stays 12, not 10: the earlier setting has replaced the head's own count, and zero
  // does not bring the old one back.
  EXPECT_EQ(12, head.GetTotalHeadHeight());
}

TEST(Printhead, IsDeletedThroughItsBase) {
  int deleted = 0;
  Printhead* head = new SmallHead(&deleted);
  // Needs a virtual destructor in Printhead; the counter rises only if the derived destructor
  // runs.
  delete head;
  EXPECT_EQ(1, deleted);
}

TEST(Printhead, PointerPropertiesNameOnlyHeadsThatExist) {
  SmallHead head;
  ZYTA::PROPERTIES live;
  live.SetProperty("Slot1PrintHead", static_cast<const void*>(&head));
  EXPECT_EQ(&head, Printhead::FromProperty(&live, "Slot1PrintHead"));
  EXPECT_EQ(nullptr, Printhead::FromProperty(&live, "Slot2PrintHead"));

  // A recorded start page names an address this process never gave a head.
  QStartPage recorded;
  // The address is written as text, as a recording would hold it. It must survive writing and
  // reading but never be followed as a pointer.
  recorded.m_Properties.SetProperty("Slot1PrintHead", "0x1234560");
  MemWrite writer;
  ASSERT_EQ(1, recorded.Serialize(&writer));
  MemRead reader(writer.text);
  // Deserialize starts after the class name, so that line has to be taken from the reader first.
  ASSERT_NE(nullptr, reader.ReadLine());  // the class name
  QStartPage replayed;
  ASSERT_EQ(1, replayed.Deserialize(&reader));
  EXPECT_EQ(nullptr, Printhead::FromProperty(&replayed.m_Properties, "Slot1PrintHead"));

  // Once a head is gone, its address names nothing.
  auto* gone = new SmallHead();
  ZYTA::PROPERTIES stale;
  stale.SetProperty("Slot1PrintHead", static_cast<const void*>(gone));
  // The property is set while the head lives and keeps its address after the delete. FromProperty
  // must therefore check the address against the living heads before touching the memory.
  delete gone;
  EXPECT_EQ(nullptr, Printhead::FromProperty(&stale, "Slot1PrintHead"));
}

TEST(SendSwath, RecordsSurviveTheTripThroughTheItem) {
  PrinterCommand::tagPrinterCmdSwathInfo in;
  // Checks the non-zero defaults first; the lines below then give a range of fields values of
  // their own, so that a field lost on the way shows in the comparison.
  PrinterCommand::InitSwathInfo(&in);
  EXPECT_EQ(3u, in.m_eCompression);
  EXPECT_EQ(1u, in.m_fEmptySwath);
  EXPECT_EQ(4u, in.m_ePrintHead);
  EXPECT_EQ(1u, in.m_eNextPrintDirection);
  unsigned char bytes[4] = {};
  in.m_pbSwathStart = bytes;
  in.m_pbPrintStart = bytes + 2;
  in.m_b2LeftPrintPos = 123;
  in.m_ab4DotCount[5] = 77;
  in.m_eNextSlotType = CL_SLOT2;
  in.m_bNumPasses = 4;
  in.m_fInJumpZone = 1;
  in.m_b2NextPrintSpeed = 12;
  in.m_bSkewPattern = 60;
  QSwath item;
  SendSwath::CopyToItem(in, &item);
  // The item's data pointer is the print start, two bytes into the buffer, and not the swath
  // start.
  EXPECT_EQ(bytes + 2, item.m_pbSwathData);
  EXPECT_EQ(4, item.m_bPasses);
  PrinterCommand::tagPrinterCmdSwathInfo out;
  SendSwath::CopyFromItem(item, &out);
  // Compares the whole record byte by byte, and out was not initialised before the call.
  // CopyFromItem thus has to fill all of it, including the fields that kept their defaults.
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));

  // Nothing has been bound to this sender, so a filled record is refused with 0.
  SendSwath unbound;
  EXPECT_EQ(0, unbound.SendSwathData(&in));
}

}  // namespace
