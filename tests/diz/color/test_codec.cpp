// The colour-table codec: hand-written goldens for each packed layout (so
// packer and decoder cannot share a bug), round trips of every line mode
// through our packer, and damaged blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dizcolor/colortypes.h"
#include "dizcolor/compression.h"
#include "lutpack.h"

using namespace dizcolor;

namespace {

// Decoding works in place: the stored block sits at the end of a buffer of the expanded size, and
// deCompressTable fills that buffer from the front. The stored block must not be longer than
// `expanded`, or the copy would start before the buffer. The codec's return value goes to
// `written`: the full size on success, 0 on a refused block.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& stored, size_t expanded, int* written = nullptr) {
  std::vector<uint8_t> buffer(expanded, 0);
  std::copy(stored.begin(), stored.end(), buffer.end() - static_cast<long>(stored.size()));
  Decompress codec;
  const int n = codec.deCompressTable(buffer.data(), static_cast<int>(expanded), static_cast<int>(stored.size()));
  if (written) *written = n;
  return buffer;
}

// A plain (not yet scrambled) line stream: 4 free bytes, the parameters, the
// records; scrambled with our formula.
std::vector<uint8_t> Stream(const std::vector<uint8_t>& params, const std::vector<uint8_t>& records) {
  // The fifth byte counts the parameters, one for each cube of 289 lines. Scrambling leaves bytes
  // 0 to 4 alone, so the count stays readable, and it comes last because the seed depends on the
  // final length.
  std::vector<uint8_t> s = {'t', 'e', 's', 't', static_cast<uint8_t>(params.size())};
  s.insert(s.end(), params.begin(), params.end());
  s.insert(s.end(), records.begin(), records.end());
  ColorTableScramble(s.data(), static_cast<uint32_t>(s.size()));
  return s;
}

}  // namespace

TEST(ColorCodec, ScrambleSeedIsOurDocumentedFormula) {
  EXPECT_EQ(ColorTableScrambleSeed(0), 0xA5C3E1F7u);
  EXPECT_EQ(ColorTableScrambleSeed(1), 0x3BF5A428u);
  EXPECT_EQ(ColorTableScrambleSeed(1000), 0xAD70ABF9u);
  // Bytes 0..4 stay as they are; byte 5 takes the seed's low byte, byte 6 the
  // next mask after one rotation to the right.
  std::vector<uint8_t> b(8, 0);
  // On a block of zeros the scrambled bytes are the mask itself, which lets the checks below read
  // it directly.
  ColorTableScramble(b.data(), 8);
  const uint32_t seed = ColorTableScrambleSeed(8);
  const uint32_t next = (seed >> 1) | (seed << 31);
  EXPECT_EQ(b[4], 0);
  EXPECT_EQ(b[5], seed & 0xFF);
  EXPECT_EQ(b[6], next & 0xFF);
}

// One line of 17 entries in packed and plain form. The mode's high nibble is the field width in
// bits; for widths 1 to 6 the low nibble is 0 for steps added, 1 for steps subtracted and 2 for
// steps with a sign bit each.
struct LineGolden {
  const char* name;
  unsigned mode;
  std::vector<uint8_t> data;
  std::vector<uint8_t> entries;
};

class ColorCodecLayouts : public ::testing::TestWithParam<LineGolden> {};

TEST_P(ColorCodecLayouts, DecodesHandWrittenLine) {
  const LineGolden& g = GetParam();
  ASSERT_EQ(LineModeDataBytes(g.mode), static_cast<int>(g.data.size()));
  uint8_t out[17];
  ASSERT_TRUE(DecodeLine(g.mode, g.data.data(), out));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 17), g.entries);
  // The packer's inverse gives a line that decodes the same.
  uint8_t packed[17];
  // The packed bytes are not compared with the golden ones, only their count and what they decode
  // to.
  const int n = lutpack::EncodeLine(g.entries.data(), g.mode, packed);
  ASSERT_EQ(n, LineModeDataBytes(g.mode));
  uint8_t again[17];
  ASSERT_TRUE(DecodeLine(g.mode, packed, again));
  EXPECT_EQ(std::vector<uint8_t>(again, again + 17), g.entries);
}

// In most layouts the first byte is entry 0 and the fields are steps from one entry to the next.
// OneBitAdd: A0 is 1010 0000, so 5 becomes 6, 6, 7 and stays 7 until the last bit of 01 makes it
// 8. FourBitSigned: the two last bytes are signs, where a set bit adds, so the first F gives 0 +
// 15 and the last F, with a clear bit, 15 - 15. SevenBitOffset instead adds each field to the
// common base 250: 250 + 127 wraps to 121, and 250 + 64 to 58.
INSTANTIATE_TEST_SUITE_P(
    Goldens, ColorCodecLayouts,
    ::testing::Values(
        LineGolden{"OneBitAdd", 0x10, {5, 0xA0, 0x01}, {5, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8}},
        LineGolden{"TwoBitSub", 0x21, {20, 0xC0, 0, 0, 0x01},
                   {20, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 16}},
        LineGolden{"ThreeBitAdd", 0x30, {10, 0xC1, 0x40, 0x00, 0x80, 0x00, 0x00},
                   {10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 18, 18, 18, 20}},
        LineGolden{"ThreeBitHighFields", 0x30, {0, 0x00, 0x00, 0x40, 0x40, 0x80, 0xC0},
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 8, 9}},
        LineGolden{"FourBitSigned", 0x42, {0, 0xF0, 0, 0, 0, 0, 0, 0, 0x0F, 0x80, 0x00},
                   {0, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 0}},
        LineGolden{"FiveBitSub", 0x51, {100, 0xE3, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0},
                   {100, 97, 97, 97, 97, 97, 97, 97, 97, 97, 97, 68, 68, 68, 68, 68, 52}},
        LineGolden{"FiveBitHighFields", 0x50, {1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xE0, 0x60},
                   {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 32, 48}},
        LineGolden{"SixBitSigned", 0x62, {50, 0x85, 0x40, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00},
                   {50, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 16, 16, 16, 16}},
        LineGolden{"SixBitHighFields", 0x61, {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x80, 0xC5},
                   {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 95, 95, 95, 95, 68}},
        LineGolden{"SevenBitAdd", 0x70, {0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80},
                   {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 65, 66}},
        LineGolden{"SevenBitOffset", 0x72, {250, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   {121, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 58, 250}}),
    [](const ::testing::TestParamInfo<LineGolden>& info) { return std::string(info.param.name); });

TEST(ColorCodec, FourBitStepLineWrapsAround) {
  // 128 bytes of 11 hex: entry 0 is 1, each nibble adds 1.
  int written = 0;
  // A stored size of 128 for a 256-byte bin selects nibble steps. The running sum starts at 0
  // before the first nibble, so entry 255 is 256, which wraps to 0.
  auto bin = Expand(std::vector<uint8_t>(128, 0x11), 256, &written);
  EXPECT_EQ(written, 256);
  for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(bin[i], (i + 1) & 0xFF) << i;
}

TEST(ColorCodec, PlainBlockOf256IsTheBin) {
  std::vector<uint8_t> plain(256);
  for (unsigned i = 0; i < 256; ++i) plain[i] = static_cast<uint8_t>(i * 7);
  int written = 0;
  EXPECT_EQ(Expand(plain, 256, &written), plain);
  EXPECT_EQ(written, 256);
}

TEST(ColorCodec, RepeatCountsAndCountByte) {
  // 0C 02: three zero lines; 0C FF and 0C 1F fill the cube up to 288 lines,
  // one flat line of 7 ends it; 80 with repeat 1 (84) gives two raw lines of
  // the second cube, which then continues flat.
  std::vector<uint8_t> raw1(17), raw2(17);
  for (int i = 0; i < 17; ++i) raw1[i] = static_cast<uint8_t>(i), raw2[i] = static_cast<uint8_t>(200 + i);
  // Bits 2 and 3 of a record byte hold the repeat: 1 means two lines, 3 means that a count byte
  // follows, holding the number of lines less one. The zero lines here are 3 + 256 + 29 = 288, and
  // the flat line of 7 is the 289th, which completes the first cube.
  std::vector<uint8_t> rec = {0x0C, 0x02, 0x0C, 0xFF, 0x0C, 0x1C, 0x01, 7, 0x84};
  rec.insert(rec.end(), raw1.begin(), raw1.end());
  rec.insert(rec.end(), raw2.begin(), raw2.end());
  rec.push_back(0x0D);  // flat, count byte follows
  rec.push_back(254);   // 255 lines
  // A repeated flat record still carries one value byte for each of its lines, whereas zero lines
  // carry none.
  for (int i = 0; i < 255; ++i) rec.push_back(9);
  rec.insert(rec.end(), {0x0D, 31});  // 32 more flat lines of 3: 2 + 255 + 32 = 289
  for (int i = 0; i < 32; ++i) rec.push_back(3);
  int written = 0;
  auto bin = Expand(Stream({0, 0}, rec), 2 * 4913, &written);
  ASSERT_EQ(written, 2 * 4913);
  for (unsigned i = 0; i < 288 * 17; ++i) ASSERT_EQ(bin[i], 0) << i;
  for (unsigned i = 288 * 17; i < 4913; ++i) EXPECT_EQ(bin[i], 7);
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 4913, bin.begin() + 4913 + 17), raw1);
  EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 4913 + 17, bin.begin() + 4913 + 34), raw2);
  EXPECT_EQ(bin[4913 + 34], 9);
  EXPECT_EQ(bin[4913 + 34 + 255 * 17 - 1], 9);
  EXPECT_EQ(bin[2 * 4913 - 1], 3);
}

TEST(ColorCodec, PermutePlaneExchangesAxes) {
  std::vector<uint8_t> cube(4913);
  std::mt19937 rng(7);
  for (auto& v : cube) v = static_cast<uint8_t>(rng());
  Compression c;
  // Parameters outside 1 to 3 leave the cube as it is.
  for (int p : {0, 4, -1}) {
    auto copy = cube;
    c.PermutePlane(copy.data(), p);
    EXPECT_EQ(copy, cube) << p;
  }
  // The cube is stored with the last axis running fastest: 289 = 17 * 17 bytes to a step of the
  // first axis and 17 to a step of the second.
  auto at = [](const std::vector<uint8_t>& v, int a, int b, int cc) { return v[a * 289 + b * 17 + cc]; };
  for (int p = 1; p <= 3; ++p) {
    auto copy = cube;
    c.PermutePlane(copy.data(), p);
    EXPECT_NE(copy, cube);
    for (int a = 0; a < 17; a += 5)
      for (int b = 0; b < 17; b += 3)
        for (int cc = 0; cc < 17; cc += 4) {
          // Parameter 1 exchanges the first and second axes, 2 the first and third, 3 the second
          // and third. Each is its own inverse, which is why the packer and the decoder can use
          // the same call.
          const uint8_t moved = p == 1 ? at(cube, b, a, cc) : p == 2 ? at(cube, cc, b, a) : at(cube, a, cc, b);
          EXPECT_EQ(at(copy, a, b, cc), moved);
        }
    c.PermutePlane(copy.data(), p);
    EXPECT_EQ(copy, cube) << "twice gives the cube back, parameter " << p;
  }
}

namespace {

// A line that the given mode can express.
std::vector<uint8_t> LineFor(unsigned mode, std::mt19937& rng) {
  std::vector<uint8_t> e(17);
  const unsigned width = mode >> 4, kind = mode & 0x0F;
  if (mode == kModeZero) return e;
  if (mode == kModeFlat) return std::vector<uint8_t>(17, static_cast<uint8_t>(rng()));
  if (mode == kModeRaw) {
    for (auto& v : e) v = static_cast<uint8_t>(rng());
    return e;
  }
  // This mode has to be handled before the general case, which would read its low nibble 2 as
  // signed steps. Its entries need only lie within 127 above one base, modulo 256, and not near
  // their neighbours.
  if (mode == kMode7Offset) {
    const uint8_t b = static_cast<uint8_t>(rng());
    for (auto& v : e) v = static_cast<uint8_t>(b + rng() % 128);
    return e;
  }
  e[0] = static_cast<uint8_t>(rng());
  for (int i = 1; i < 17; ++i) {
    // A step fits the field width, below 8 for three bits, for example. The sums may wrap past 255
    // or below 0, as the decoder works modulo 256 too.
    const unsigned step = rng() % (1u << width);
    const bool add = kind == 0 || (kind == 2 && (rng() & 1));
    e[i] = static_cast<uint8_t>(add ? e[i - 1] + step : e[i - 1] - step);
  }
  return e;
}

const unsigned kAllModes[] = {0x00, 0x01, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x30, 0x31, 0x32, 0x40,
                              0x41, 0x42, 0x50, 0x51, 0x52, 0x60, 0x61, 0x62, 0x70, 0x71, 0x72, 0x80};

}  // namespace

TEST(ColorCodec, EveryLineModeRoundTripsThroughThePacker) {
  std::mt19937 rng(42);
  for (unsigned mode : kAllModes) {
    // Two cubes, so records cross a cube boundary and the second cube's
    // parameter is read.
    std::vector<uint8_t> bin;
    for (int line = 0; line < 2 * 289; ++line) {
      auto l = LineFor(mode, rng);
      bin.insert(bin.end(), l.begin(), l.end());
    }
    // A run of 1 needs no repeat, 3 fits in the record byte, and 256 is the most a count byte can
    // express (FF).
    for (unsigned run : {1u, 3u, 256u}) {
      lutpack::PackOptions opt;
      opt.forceMode = static_cast<int>(mode);
      // Exchanging axes would regroup the entries into other lines, which the forced mode might be
      // unable to express.
      opt.forceCubeParam = 0;
      opt.maxRun = run;
      std::vector<uint8_t> stored;
      ASSERT_TRUE(lutpack::PackLineStream(bin.data(), bin.size(), stored, opt)) << std::hex << mode;
      // With raw lines, 578 lines of 17 data bytes already fill the 9826 bytes of the bin, before
      // the header and the record bytes. Expand cannot place a block longer than its buffer.
      if (stored.size() > bin.size()) continue;  // raw lines do not fit in place; nothing to expand
      int written = 0;
      EXPECT_EQ(Expand(stored, bin.size(), &written), bin) << std::hex << "mode " << mode << " run " << run;
      EXPECT_EQ(written, static_cast<int>(bin.size()));
    }
  }
}

TEST(ColorCodec, CubeParametersRoundTrip) {
  // A smooth cube that compresses best along one axis; every parameter
  // choice must give the cube back.
  std::vector<uint8_t> cube(4913);
  for (int a = 0; a < 17; ++a)
    for (int b = 0; b < 17; ++b)
      for (int c = 0; c < 17; ++c) cube[a * 289 + b * 17 + c] = static_cast<uint8_t>(a * 15 + (b * c) % 5);
  for (int p = -1; p <= 3; ++p) {
    lutpack::PackOptions opt;
    opt.forceCubeParam = p;
    std::vector<uint8_t> stored;
    ASSERT_TRUE(lutpack::PackLineStream(cube.data(), cube.size(), stored, opt));
    EXPECT_EQ(Expand(stored, cube.size()), cube) << p;
  }
}

// The ramp rises by 1, so each step fits a nibble and 256 entries take 128 bytes. The noise has
// steps above 15 and is stored plain. The stored size alone tells the decoder which of the two it
// has.
TEST(ColorCodec, PackBinPicksTheBlockKind) {
  std::vector<uint8_t> ramp(256), noise(256);
  std::mt19937 rng(3);
  for (unsigned i = 0; i < 256; ++i) ramp[i] = static_cast<uint8_t>(i), noise[i] = static_cast<uint8_t>(rng());
  std::vector<uint8_t> stored;
  ASSERT_TRUE(lutpack::PackBin(ramp.data(), 256, stored));
  EXPECT_EQ(stored.size(), 128u);
  EXPECT_EQ(Expand(stored, 256), ramp);
  ASSERT_TRUE(lutpack::PackBin(noise.data(), 256, stored));
  EXPECT_EQ(stored.size(), 256u);
  EXPECT_EQ(Expand(stored, 256), noise);
}

// Those two lengths mark the nibble and plain blocks, so the decoder would not read a stream of
// either length as lines.
TEST(ColorCodec, LineStreamsAvoidTheSpecialLengths) {
  // Grow a bin's content until its stream would be 128 or 256 bytes long;
  // the packer must step around both.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<uint8_t> bin(4913, 0);
    // The 400 trials pair 0 to 19 random lines at the front with 0 to 19 lines at the back that
    // have only their last entry random. Trial 45 has 5 of the former and 2 of the latter, so the
    // stream length changes in small amounts.
    const int rawLines = trial % 20;
    for (int l = 0; l < rawLines; ++l)
      for (int i = 0; i < 17; ++i) bin[l * 17 + i] = static_cast<uint8_t>(rng());
    for (int i = 0; i < trial / 20; ++i) bin[4913 - 1 - i * 17] = static_cast<uint8_t>(rng());
    std::vector<uint8_t> stored;
    ASSERT_TRUE(lutpack::PackLineStream(bin.data(), bin.size(), stored));
    EXPECT_NE(stored.size(), 128u);
    EXPECT_NE(stored.size(), 256u);
    EXPECT_EQ(Expand(stored, bin.size()), bin);
  }
}

// A stream that breaks one rule of the format, with the size of the bin it claims to fill.
struct Damage {
  const char* name;
  std::vector<uint8_t> params;
  std::vector<uint8_t> records;
  size_t expanded;
};

class ColorCodecDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ColorCodecDamage, IsRefusedWithinTheBuffer) {
  const Damage& d = GetParam();
  auto stored = Stream(d.params, d.records);
  ASSERT_LE(stored.size(), d.expanded);
  // Starting at -1 shows that the 0 expected below was really answered by the decoder.
  int written = -1;
  Expand(stored, d.expanded, &written);
  EXPECT_EQ(written, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ColorCodecDamage,
    ::testing::Values(Damage{"UnknownMode", {0}, {0x90, 1, 2, 3}, 4913},
                      Damage{"NoRecords", {0}, {}, 4913},
                      Damage{"ParameterCountPastEnd", {0, 0, 0}, {}, 4913},
                      Damage{"RecordCutShort", {0}, {0x0C, 0xFF, 0x80, 1, 2, 3}, 4913},
                      Damage{"CountByteMissing", {0}, {0x0C, 0xFF, 0x0C}, 4913},
                      Damage{"TooFewLines", {0}, {0x0C, 0xFF}, 4913},
                      Damage{"MoreCubesThanParameters", {0}, {0x0C, 0xFF, 0x0C, 0xFF, 0x0C, 0xFF}, 2 * 4913},
                      Damage{"LinesPastTheEnd", {0}, {0x0C, 0xFF, 0x0C, 0x1F, 0x0C, 0x05}, 4913},
                      Damage{"NotWholeLines", {0}, {0x00}, 256 + 17}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(ColorCodec, SpecialKindsNeedA256ByteBin) {
  int written = -1;
  // The same 128 bytes expand well into 256 entries in the wrap-around test; only the bin size
  // differs here.
  Expand(std::vector<uint8_t>(128, 0x11), 4913, &written);
  EXPECT_EQ(written, 0);
  Expand(std::vector<uint8_t>(256, 1), 4913, &written);
  EXPECT_EQ(written, 0);
  Decompress codec;
  uint8_t small[4] = {0};
  // The codec is called directly, because Expand could not fit 8 stored bytes into a buffer of 4.
  // The sizes have to be refused before the buffer is touched.
  EXPECT_EQ(codec.deCompressTable(small, 4, 8), 0);  // stored longer than the bin
  EXPECT_EQ(codec.deCompressTable(nullptr, 256, 128), 0);
}
