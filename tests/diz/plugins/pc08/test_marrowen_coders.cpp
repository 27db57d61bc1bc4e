// The coders of the Marrowen data path on hand-worked examples: delta rows
// and bands, compression units and filler units, word masks; the dot and
// density tables. Built once per build (the pb08 band coder always allows
// run-length pairs).
#include <gtest/gtest.h>
#include <pcg/crdrecompress.h>
#include <pcg/marrowenprintercommand.h>

#include <string>
#include <vector>

#include "pcgtest.h"

namespace {

using pcgtest::Bytes;
using pcgtest::Hex;
using Bytes_t = std::vector<unsigned char>;

std::string RowCode(const Bytes_t& seed, const Bytes_t& row, uint32_t runLength, uint32_t* answer = nullptr) {
  CRDRECompress coder;
  EXPECT_EQ(1u, coder.Initialize(static_cast<uint32_t>(row.size())));
  uint32_t length = 0;
  const unsigned char* code = nullptr;
  const uint32_t a = coder.DoCRDREncoding(seed.data(), row.data(), static_cast<uint32_t>(row.size()), runLength,
                                          &length, &code);
  if (answer) *answer = a;
  return Hex(Bytes_t(code, code + length));
}

uint32_t Band(CRDRECompress& coder, const Bytes_t& rows, uint32_t width, unsigned char* out, int32_t capacity,
              int32_t* length) {
  const int32_t count = static_cast<int32_t>(rows.size() / width);
#if defined(CVN_FAMILY_PB08)
  return coder.CompressRasterDataBand(rows.data(), static_cast<int32_t>(width), count, out, capacity, length);
#else
  return coder.CompressRasterDataBand(rows.data(), static_cast<int32_t>(width), count, out, capacity, length, 1);
#endif
}

TEST(DeltaRow, CommandsOfWorkedRows) {
  const Bytes_t blank(48, 0);
  Bytes_t byte20 = blank;
  byte20[20] = 0xB7;
  Bytes_t forty = blank;
  for (int i = 0; i < 40; ++i) forty[i] = 0x5A;
  Bytes_t twoRuns = blank;
  twoRuns[2] = 1;
  twoRuns[3] = 2;
  twoRuns[40] = 3;
  struct Case {
    const char* what;
    Bytes_t row;
    uint32_t runLength;
    const char* code;
  };
  const Case cases[] = {
      {"unchanged row: empty code", blank, 1, ""},
      {"byte 20: offset 15 + 5, count 1", byte20, 0, "78 05 B7"},
      {"byte 20 with pairs allowed: one byte gains nothing", byte20, 1, "78 05 B7"},
      {"forty equal bytes as one pair", forty, 1, "9F 08 27 5A"},
      {"forty equal bytes, pairs not allowed", forty, 0, nullptr},
      // The second run's offset counts from the end of the first.
      {"two runs", twoRuns, 0, "11 01 02 78 15 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string code = RowCode(blank, c.row, c.runLength);
    if (c.code) {
      EXPECT_EQ(c.code, code);
    } else {
      // Literal: field 7 and extension 32, then the forty bytes.
      EXPECT_EQ(0, code.rfind("07 20 5A", 0));
      EXPECT_EQ(3u * (2 + 40) - 1, code.size());
    }
  }
}

// Rows that differ everywhere, with no equal neighbours: the run-by-run
// code fits the capacity (row + 16) up to 3,577 bytes; from 3,578 on the
// row is coded whole, and that code is never empty.
TEST(DeltaRow, LongRowsAreCodedWhole) {
  struct Case {
    uint32_t n;
    uint32_t answer;
    const char* head;  // command byte and count extension
  };
  const Case cases[] = {
      {3577, 1, "07 FF FF FF FF FF FF FF FF FF FF FF FF FF FE"},
      {3578, 0, "07 FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00"},
      {5000, 0, "07 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 93"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const Bytes_t seed(c.n, 0);
    Bytes_t row(c.n);
    for (uint32_t i = 0; i < c.n; ++i) row[i] = static_cast<unsigned char>(i % 255 + 1);
    uint32_t answer = 2;
    const std::string code = RowCode(seed, row, 0, &answer);
    EXPECT_EQ(c.answer, answer);
    const std::string head = c.head;
    ASSERT_EQ(0u, code.rfind(head, 0));
    EXPECT_EQ(head.size() + 3 * c.n, code.size());
    EXPECT_EQ(code.substr(head.size() + 1), Hex(row));
  }
}

TEST(DeltaRow, BandCarriesLengthsAndKeepsTheLastRowAsSeed) {
  CRDRECompress coder;
  ASSERT_EQ(1u, coder.Initialize(24));
  Bytes_t seed(24, 0);
  coder.SetSeedRowPointer(seed.data(), 24);
  Bytes_t rows(3 * 24, 0);
  rows[24 + 20] = 0xB7;  // row 1 differs in byte 20
  rows[48 + 20] = 0xB7;  // row 2 equals row 1
  Bytes_t out(CRDRECompress::MaxBandLength(24, 3));
  int32_t length = -1;
  ASSERT_EQ(1u, Band(coder, rows, 24, out.data(), static_cast<int32_t>(out.size()), &length));
  EXPECT_EQ("00 00 00 03 78 05 B7 00 00", Hex(Bytes_t(out.begin(), out.begin() + length)));
  EXPECT_EQ(Hex(Bytes_t(rows.begin() + 48, rows.end())), Hex(seed));

  // One byte short of the band: refused, nothing claimed.
  Bytes_t seed2(24, 0);
  coder.SetSeedRowPointer(seed2.data(), 24);
  EXPECT_EQ(0u, Band(coder, rows, 24, out.data(), 8, &length));
  // Nothing to code against.
  CRDRECompress noSeed;
  ASSERT_EQ(1u, noSeed.Initialize(24));
  EXPECT_EQ(0u, Band(noSeed, rows, 24, out.data(), static_cast<int32_t>(out.size()), &length));
}

TEST(DeltaRow, RunLengthPairs) {
  Bytes_t run(300, 7);
  run.push_back(9);
  unsigned char out[8];
  // 256 + 44 sevens, one nine.
  ASSERT_EQ(6u, CRDRECompress::DoRunLengthEncoding(run.data(), out, static_cast<uint32_t>(run.size()), 8));
  EXPECT_EQ("FF 07 2B 07 00 09", Hex(Bytes_t(out, out + 6)));
  EXPECT_EQ(0u, CRDRECompress::DoRunLengthEncoding(run.data(), out, static_cast<uint32_t>(run.size()), 5));
}

TEST(Units, BytePlaneOfOneFireGroup) {
  Bytes_t plane(80, 0);
  plane[0] = 0x6D;
  Bytes_t out(MarrowenPrinterCommand::UnitCompressBound(80));
  const uint32_t n = MarrowenPrinterCommand::Compress(out.data(), plane.data(), 80u, 1, 80);
  EXPECT_EQ("81 00 00 6D 80 00 00 80 00 00 C0 00 00 00 00 00", Hex(Bytes_t(out.begin(), out.begin() + n)));
}

TEST(Units, EmissionOrderByDirection) {
  // A 40-byte fire group (two units) with bytes 0 and 5 set.
  Bytes_t plane(40, 0);
  plane[0] = 0xA1;
  plane[5] = 0xA2;
  Bytes_t out(MarrowenPrinterCommand::UnitCompressBound(40));
  struct Case {
    uint8_t direction;
    const char* code;
  };
  // Direction 1: groups of four reversed (byte 0 is position 3, bit 16;
  // byte 5 is position 6, bit 13). Others: from the plane's end (the first
  // unit holds bytes 39-20; in the second byte 5 is position 14, byte 0
  // position 19). Eight bytes: no padding.
  const Case cases[] = {
      {1, "01 20 00 A1 A2 00 00 00"},
      {0, "00 00 00 00 00 21 A2 A1"},
      {2, "00 00 00 00 00 21 A2 A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.direction});
    const uint32_t n = MarrowenPrinterCommand::Compress(out.data(), plane.data(), 40u, c.direction, 40);
    EXPECT_EQ(c.code, Hex(Bytes_t(out.begin(), out.begin() + n)));
  }
}

TEST(Units, FireGroupFormClosesWithAnEmptyFireGroup) {
  struct Case {
    uint8_t b;
    const char* closing;  // the filler units after one unit of 0x11 bytes
  };
  Bytes_t plane(80, 0x11);
  Bytes_t out(MarrowenPrinterCommand::UnitCompressBound(80) + 64);
  // One fire group of 0x11 bytes. 40-byte groups: two units of 20 present
  // bytes (46 bytes), then 2 pad + 8 bytes in two filler units of 5;
  // 80-byte groups: four units (92), then 16 bytes in four fillers of 4.
  const Case cases[] = {
      {40, "00 00 03 00 00 00 00 03 00 00"},
      {80, "80 00 01 00 80 00 01 00 80 00 01 00 80 00 01 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.b});
    uint16_t groups = 1;
    const uint32_t units = c.b / 20;
    const uint32_t n = MarrowenPrinterCommand::Compress(out.data(), plane.data(), groups, c.b, 1);
    EXPECT_EQ(2u, groups);
    const std::string code = Hex(Bytes_t(out.begin(), out.begin() + n));
    const std::string closing = c.closing;
    ASSERT_GE(code.size(), closing.size());
    EXPECT_EQ(closing, code.substr(code.size() - closing.size()));
    EXPECT_EQ(units * 23 + (closing.size() + 1) / 3, n);
  }
}

TEST(Units, FillerUnitMasks) {
  struct Case {
    uint8_t size;
    uint32_t header;
  };
  // n = size - 3 zero bytes, all present: bits 7-0 up to eight, then bits
  // 15-8 join, then bits 19-16.
  const Case cases[] = {{3, 0x000000},  {4, 0x000001},  {5, 0x000003},  {6, 0x000007},  {7, 0x00000F},
                        {8, 0x00001F},  {9, 0x00003F},  {10, 0x00007F}, {11, 0x0000FF}, {12, 0x00FF01},
                        {13, 0x00FF03}, {14, 0x00FF07}, {15, 0x00FF0F}, {16, 0x00FF1F}, {17, 0x00FF3F},
                        {18, 0x00FF7F}, {19, 0x00FFFF}, {20, 0x0FFF1F}, {21, 0x0FFF3F}, {22, 0x0FFF7F},
                        {23, 0x0FFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.size});
    for (uint32_t flags : {0u, 0x800000u}) {
      Bytes_t out(32, 0xEE);
      MarrowenPrinterCommand::CreateCompressionUnit(flags, out.data(), c.size);
      const uint32_t header = flags | c.header;
      Bytes_t expected = {static_cast<unsigned char>(header >> 16), static_cast<unsigned char>(header >> 8),
                          static_cast<unsigned char>(header)};
      expected.resize(c.size, 0);
      expected.resize(32, 0xEE);
      EXPECT_EQ(Hex(expected), Hex(out));
    }
  }
  Bytes_t out(32, 0xEE);
  MarrowenPrinterCommand::CreateCompressionUnit(0, out.data(), 24);
  EXPECT_EQ(Hex(Bytes_t(32, 0xEE)), Hex(out));
}

TEST(WordMask, BlocksAndSizes) {
  Bytes_t out(400, 0xEE);
  const Bytes_t zeros(120, 0);
  EXPECT_EQ(4u, MarrowenPrinterCommand::Compress(out.data(), zeros.data(), 120u, 1));
  EXPECT_EQ("FF FF FF BF", Hex(Bytes_t(out.begin(), out.begin() + 4)));
  // A size that is not whole blocks is left uncompressed rather than
  // losing its tail.
  EXPECT_EQ(0u, MarrowenPrinterCommand::Compress(out.data(), zeros.data(), 119u, 1));
  const Bytes_t longer(300, 0);
  EXPECT_EQ(0u, MarrowenPrinterCommand::Compress(out.data(), longer.data(), 300u, 1));

  // Word 0 = 1, the rest 0: zero-word form (one word listed). Direction 0
  // reads the words from the last and writes the words before the mask.
  Bytes_t first(120, 0);
  first[0] = 1;
  ASSERT_EQ(8u, MarrowenPrinterCommand::Compress(out.data(), first.data(), 120u, 1));
  EXPECT_EQ("FE FF FF BF 01 00 00 00", Hex(Bytes_t(out.begin(), out.begin() + 8)));
  ASSERT_EQ(8u, MarrowenPrinterCommand::Compress(out.data(), first.data(), 120u, 0));
  EXPECT_EQ("01 00 00 00 FF FF FF 9F", Hex(Bytes_t(out.begin(), out.begin() + 8)));
  // Thirty equal non-zero words: repeat form, word 0 listed once.
  Bytes_t same(120);
  for (size_t i = 0; i < same.size(); ++i) same[i] = static_cast<unsigned char>(i % 4 + 1);
  ASSERT_EQ(8u, MarrowenPrinterCommand::Compress(out.data(), same.data(), 120u, 1));
  EXPECT_EQ("FE FF FF 3F 01 02 03 04", Hex(Bytes_t(out.begin(), out.begin() + 8)));
  // Nothing repeats and nothing is zero: it does not pay.
  Bytes_t busy(120);
  for (size_t i = 0; i < busy.size(); ++i) busy[i] = static_cast<unsigned char>(i + 1);
  EXPECT_EQ(0u, MarrowenPrinterCommand::Compress(out.data(), busy.data(), 120u, 1));
}

TEST(Tables, DotsAndDensityClasses) {
  for (int i = 0; i < 256; ++i) ASSERT_EQ(__builtin_popcount(i), BitCountArray[i]) << i;
  const Bytes_t bytes = Bytes("FF 01 80 00 0F");
  EXPECT_EQ(14u, MarrowenPrinterCommand::CountRasterDots(5, bytes.data()));
  EXPECT_EQ(0u, MarrowenPrinterCommand::CountRasterDots(0, bytes.data()));
  // The last percentage of each class and the first of the next.
  const int edges[][2] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 3},   {5, 4},   {6, 4},   {7, 5},
                          {9, 5},   {10, 6},  {14, 6},  {15, 7},  {19, 7},  {20, 8},  {25, 8},  {26, 9},
                          {32, 9},  {33, 10}, {41, 10}, {42, 11}, {50, 11}, {51, 12}, {61, 12}, {62, 13},
                          {73, 13}, {74, 14}, {86, 14}, {87, 15}, {100, 15}};
  for (const auto& e : edges) EXPECT_EQ(e[1], Marrowen_DENSITY_DEFINE[e[0]]) << e[0] << "%";
}

}  // namespace
