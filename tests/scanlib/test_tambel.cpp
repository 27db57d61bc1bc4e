/*
 * Checks the Tambel decoder from its tables up to whole pages: quality scaling, chunk headers,
 * Huffman codes and the inverse DCT, then bands written bit by bit and pages from the test
 * encoder. DecodeOne runs a single chunk through a fresh decoder, so those cases share no state.
 * The round trips keep one decoder for a whole page, because it remembers its read position in the
 * ring between calls. StartDecomp comes before the first Decomp, as it sets the line width and
 * channels that the chunks are checked against.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "huffman.h"
#include "idct.h"
#include "scanlib/cdecomp.h"
#include "tambel.h"
#include "tambelencoder.h"
#include "tambeltestutil.h"

namespace {

using tambeltest::Bits;
using tambeltest::Chunk;
using Bytes = std::vector<uint8_t>;

// ---- Quality scaling ----

struct QualityCase {
  int quality;
  // Only the entries listed are compared, so a case may give the first few or all 64.
  std::vector<int> luminance;    // leading entries, natural order
  std::vector<int> chrominance;
};

class QualityTables : public ::testing::TestWithParam<QualityCase> {};

// Below 50 the scale is 5000 / quality, from there on 200 - 2 x quality, and an entry becomes
// (base x scale + 50) / 100, held within 1 to 255. At quality 80 the scale is 40, so the base
// value 16 gives 690 / 100 = 6.
TEST_P(QualityTables, ScaledLikeTheIjgLibrary) {
  const QualityCase& c = GetParam();
  tambel::Tambel core;
  core.QualityFactor(c.quality);
  for (size_t i = 0; i < c.luminance.size(); ++i) EXPECT_EQ(core.LuminanceDequantTable()[i], c.luminance[i]) << i;
  for (size_t i = 0; i < c.chrominance.size(); ++i) {
    EXPECT_EQ(core.ChrominanceDequantTable()[i], c.chrominance[i]) << i;
  }
}

std::vector<int> Repeat(int v) { return std::vector<int>(64, v); }
std::vector<int> Table(const uint8_t* t) { return std::vector<int>(t, t + 64); }

// Quality 50 has scale 100 and returns the base tables. Quality 0 and below count as 1, where the
// scale of 5000 pushes each entry past 255; 100 and above have scale 0, and the resulting 0 is
// raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, QualityTables,
    ::testing::Values(QualityCase{80, {6, 4, 4, 6, 10, 16, 20, 24}, {7, 7, 10, 19, 40, 40, 40, 40}},
                      QualityCase{50, Table(tambel::kLuminanceQuant), Table(tambel::kChrominanceQuant)},
                      QualityCase{25, {32, 22, 20, 32}, {34, 36, 48, 94}}, QualityCase{0, Repeat(255), Repeat(255)},
                      QualityCase{-5, Repeat(255), Repeat(255)}, QualityCase{100, Repeat(1), Repeat(1)},
                      QualityCase{1000, Repeat(1), Repeat(1)}));

TEST(Tambel, DefaultTablesAreQualityEighty) {
  // QualityFactor is not called here; 6 and 7 are the first entries of the quality 80 case above.
  tambel::Tambel core;
  EXPECT_EQ(core.Status(), 0);
  EXPECT_EQ(core.LuminanceDequantTable()[0], 6);
  EXPECT_EQ(core.ChrominanceDequantTable()[0], 7);
}

// ---- Chunk header and geometry ----

TEST(TambelChunk, HeaderWordsAndPadding) {
  // Four 32-bit words, high byte first: size, height, width and quality. Bytes 02 FA are 762.
  const Bytes header = {0, 0, 1, 0, 0, 0, 0, 0x20, 0, 0, 2, 0xFA, 0, 0, 0, 0x50};
  EXPECT_EQ(CDecompTambel::GetChunkSize(header.data()), 256u);
  EXPECT_EQ(CDecompTambel::GetChunkHeight(header.data()), 32u);
  EXPECT_EQ(CDecompTambel::GetChunkWidth(header.data()), 762u);
  EXPECT_EQ(CDecompTambel::GetChunkQualityFactor(header.data()), 80u);

  CDecompTambel colour(1);
  colour.StartDecomp(762, 100, 3, 24);
  // 762 is raised to the next multiple of 8, 768; the six extra pixels are 18 bytes in colour and
  // 6 in grey.
  EXPECT_EQ(colour.RaisedWidth(762), 768);
  EXPECT_EQ(colour.GetNumPadBytesPerLine(), 18);
  EXPECT_EQ(colour.GetMaxLinesPerBand(), 32);
  CDecompTambel grey(1);
  grey.StartDecomp(762, 100, 1, 8);
  EXPECT_EQ(grey.GetNumPadBytesPerLine(), 6);
  // A second StartDecomp on the same decoder works the padding out again, and a width that is
  // already a multiple of 8 gets none.
  grey.StartDecomp(768, 100, 1, 8);
  EXPECT_EQ(grey.GetNumPadBytesPerLine(), 0);
  CDecompTambel unstuffed(0);
  unstuffed.StartDecomp(762, 100, 1, 8);
  // With 0 passed to the constructor, grey lines are raised to a multiple of 48: 762 % 48 is 42,
  // so 6 are added.
  EXPECT_EQ(unstuffed.GetNumPadBytesPerLine(), 48 - 762 % 48);
  EXPECT_EQ(unstuffed.RaisedWidth(762), 768);
  unstuffed.StartDecomp(762, 100, 3, 8);
  // In colour the step is 16 here: 770 becomes 784, where a step of 8 would give 776.
  EXPECT_EQ(unstuffed.RaisedWidth(770), 784);
}

// ---- Hand-assembled chunks ----

// Decodes one chunk alone; the output is the raised band.
struct Decoded {
  int result;
  // Input bytes consumed and output bytes produced; both keep -1 when Decomp does not set them.
  int converted;
  int generated;
  Bytes pixels;
};

// An outSize of 0 selects the default buffer of 32 x 1024 bytes. The 0xEE fill lets a test see
// whether a byte was written.
Decoded DecodeOne(const Bytes& chunk, int scanWidth, int channels, size_t outSize = 0) {
  CDecompTambel dec(1);
  dec.StartDecomp(scanWidth, 100, channels, channels * 8);
  // Decomp takes a pointer to writable bytes, so it gets a copy of the chunk.
  Bytes input = chunk;
  Decoded d{0, -1, -1, Bytes(outSize ? outSize : 32 * 1024, 0xEE)};
  d.result = dec.Decomp(input.data(), static_cast<int>(input.size()), &d.converted, d.pixels.data(),
                        static_cast<int>(d.pixels.size()), &d.generated);
  return d;
}

TEST(TambelHandAssembled, FlatGreyBlocksFollowTheirDcPrediction) {
  // Quality 50: DC step 16, so a DC value d gives samples 2d + 128.
  // Block 1: DC diff +10 (category 4 "101", bits 1010), EOB "1010".
  // Block 2: DC diff -3 (category 2 "011", bits 00), EOB.
  const Bytes chunk = Chunk(8, 16, 50, Bits("101 1010 1010  011 00 1010"));
  const Decoded d = DecodeOne(chunk, 16, 1);
  ASSERT_EQ(d.result, CDecomp::DECOMP_LINE_COMPLETED);
  EXPECT_EQ(d.converted, static_cast<int>(chunk.size()));
  EXPECT_EQ(d.generated, 16 * 8);
  for (int y = 0; y < 8; ++y) {
    // The second block's DC is 10 - 3 = 7, which gives 2 x 7 + 128 = 142; the first gives 2 x 10 +
    // 128 = 148.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(d.pixels[y * 16 + x], x < 8 ? 148 : 142) << x << "," << y;
  }
}

TEST(TambelHandAssembled, LongLuminanceDcCategories) {
  // Quality 100 (step 1): samples (4d + 16) >> 5, plus 128.
  // Block 1: +1000, category 10 "11111110" + 1111101000 -> 125 + 128 = 253.
  // Block 2: -1500, category 11 "111111110" + 01000100011 -> d = -500 -> 66.
  const Bytes chunk = Chunk(8, 16, 100, Bits("11111110 1111101000 1010  111111110 01000100011 1010"));
  const Decoded d = DecodeOne(chunk, 16, 1);
  ASSERT_EQ(d.result, CDecomp::DECOMP_LINE_COMPLETED);
  EXPECT_EQ(d.pixels[0], 253);
  // The DC is 1000 - 1500 = -500, and (-2000 + 16) >> 5 is -62, so the sample is 66.
  EXPECT_EQ(d.pixels[8], 66);
  EXPECT_EQ(d.pixels[7 * 16 + 15], 66);
}

TEST(TambelHandAssembled, LongChrominanceDcCategoriesAndColourConversion) {
  // Quality 100. Y DC 0 everywhere (Y' = 131072).
  // Position 1: Cb +400 (category 9) -> 50; Cr -800 (category 10) -> -100:
  //   R = (131072 - 143600 + 128) >> 10 -> 0, G = 182, B = 216.
  // Position 2: Cb -1200 (category 11) -> -800 -> -100; Cr +1000 -> 200 -> 25:
  //   R = 163, G = 144, B -> 0.
  const std::string y = "00 1010 ";
  // Each 8 x 8 position holds a Y, a Cb and a Cr block in turn. The chrominance blocks close with
  // their own EOB, 00, and each component keeps its own DC prediction, so Cb goes from 400 to 400
  // - 1200 = -800.
  const Bytes chunk = Chunk(8, 16, 100,
                            Bits(y + "111111110 110010000 00  1111111110 0011011111 00 " + y +
                                 "11111111110 01101001111 00  1111111110 1111101000 00"));
  const Decoded d = DecodeOne(chunk, 16, 3);
  ASSERT_EQ(d.result, CDecomp::DECOMP_LINE_COMPLETED);
  // The band is 16 pixels of 3 bytes wide, so a row takes 48 bytes; byte 24 opens the second
  // position and byte 45 is the last pixel. In the first position the red sum is -12400, which is
  // clamped to 0.
  const uint8_t* row = d.pixels.data() + 5 * 48;
  EXPECT_EQ((Bytes{row[0], row[1], row[2]}), (Bytes{0, 182, 216}));
  EXPECT_EQ((Bytes{row[24], row[25], row[26]}), (Bytes{163, 144, 0}));
  EXPECT_EQ((Bytes{row[45], row[46], row[47]}), (Bytes{163, 144, 0}));
}

TEST(TambelHandAssembled, ZeroColourBlockIsMidGrey) {
  // Category 0 is 00 in both code sets and carries no further bits; EOB is 1010 for Y and 00 for
  // Cb and Cr.
  const Bytes chunk = Chunk(8, 8, 80, Bits("00 1010  00 00  00 00"));
  const Decoded d = DecodeOne(chunk, 8, 3);
  ASSERT_EQ(d.result, CDecomp::DECOMP_LINE_COMPLETED);
  for (int i = 0; i < 8 * 8 * 3; ++i) ASSERT_EQ(d.pixels[i], 128) << i;
  EXPECT_EQ(d.pixels[8 * 8 * 3], 0xEE);  // nothing written past the band
}

TEST(TambelHandAssembled, StuffedByteInsideACode) {
  // Quality 100. Block 1: DC +1023 (category 10 "11111110" + 1111111111),
  // so the second data byte is 0xFF and a stuffing byte follows it; block 2:
  // DC -1000 (0000010111) -> d = 23 -> (92 + 16) >> 5 = 3 -> 131.
  const Bytes data = Bits("11111110 1111111111 1010  11111110 0000010111 1010");
  // Makes sure that the stuffing byte really falls inside the DC bits. A decoder that read it as
  // data would take eight zero bits into the middle of the value.
  ASSERT_EQ(data[0], 0xFE);
  ASSERT_EQ(data[1], 0xFF);
  ASSERT_EQ(data[2], 0x00);
  const Decoded d = DecodeOne(Chunk(8, 16, 100, data), 16, 1);
  ASSERT_EQ(d.result, CDecomp::DECOMP_LINE_COMPLETED);
  // (4 x 1023 + 16) >> 5 is 128, and with 128 added the sample is 256, which is clamped to 255.
  EXPECT_EQ(d.pixels[0], 255);
  EXPECT_EQ(d.pixels[8], 131);
}

// Damaged bands end with the first failing block's code.
struct ErrorCase {
  const char* name;
  int channels;
  uint32_t width;
  std::string bits;
  int result;
};

class TambelErrors : public ::testing::TestWithParam<ErrorCase> {};

// The chunk's width is also the scan width, so the header is accepted and the result comes from
// the bits.
TEST_P(TambelErrors, FirstFailingBlockEndsTheBand) {
  const ErrorCase& c = GetParam();
  const Decoded d = DecodeOne(Chunk(8, c.width, 80, Bits(c.bits)), static_cast<int>(c.width), c.channels);
  EXPECT_EQ(d.result, c.result);
}

// Four ZRL skip 64 coefficients. A run of ones matches no code and gives 261. The other three run
// out of data and give 513: a colour position with only its Y block, one block where 16 pixels
// need two, and a category 10 difference with two of its ten bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TambelErrors,
    ::testing::Values(
        // Four ZRL (11111111001) pass the 63 AC coefficients.
        ErrorCase{"runs_pass_the_block", 1, 8, "00 11111111001 11111111001 11111111001 11111111001",
                  CDecomp::DECOMP_ERROR},
        ErrorCase{"no_dc_code", 1, 8, "1111111111111111 1111", 261},
        ErrorCase{"colour_ends_mid_block", 3, 8, "00 1010", 513},
        ErrorCase{"grey_ends_early", 1, 16, "00 1010", 513},
        ErrorCase{"dc_bits_cut", 1, 8, "11111110 11", 513}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TambelErrors, BandLayoutChecksOfTheCore) {
  tambel::Tambel core;
  // Large enough for each band size tried below.
  uint8_t out[16 * 16 * 3];
  const uint8_t data[4] = {0, 0, 0, 0};
  // The arguments after the output are width, then height; 12 is no multiple of 8 in either place.
  EXPECT_EQ(core.DecompressOnePlane(data, 4, out, 12, 8, nullptr, nullptr), tambel::kErrWidth);
  EXPECT_EQ(core.DecompressThreePlanes(data, 4, out, 8, 12, nullptr, nullptr), tambel::kErrHeight);
  // Without byte stuffing the width steps grow to 48 for one plane and 16 for three, so 16 and 8
  // are now refused.
  core.SetByteStuffing(0);
  EXPECT_EQ(core.DecompressOnePlane(data, 4, out, 16, 8, nullptr, nullptr), tambel::kErrWidth);
  EXPECT_EQ(core.DecompressThreePlanes(data, 4, out, 8, 8, nullptr, nullptr), tambel::kErrWidth);
}

// Chunk headers the decoder refuses or passes over, and what it consumes.
struct HeaderCase {
  const char* name;
  Bytes chunk;
  int channels;
  // 0 takes DecodeOne's default buffer.
  size_t outSize;
  int result;
  int converted;  // -1: untouched
};

class TambelHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TambelHeaders, RefusedOrConsumed) {
  const HeaderCase& c = GetParam();
  // The scan is 24 pixels wide, so a chunk of width 25 is one too wide.
  const Decoded d = DecodeOne(c.chunk, 24, c.channels, c.outSize);
  EXPECT_EQ(d.result, c.result);
  EXPECT_EQ(d.converted, c.converted);
  // The output is untouched in the consumed case too, as a chunk of width 0 has no pixels.
  EXPECT_EQ(d.pixels[0], 0xEE);
}

using tambeltest::ChunkOfSize;

// A size below the 16 header bytes or past the input is refused, and so is an output of 575 bytes
// for a band of 24 x 8 x 3 = 576. A refusal leaves the consumed count at -1; width 0 counts as
// success and consumes the 40 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TambelHeaders,
    ::testing::Values(HeaderCase{"size_zero", ChunkOfSize(0, 8, 8), 1, 0, CDecomp::DECOMP_ERROR, -1},
                      HeaderCase{"size_below_header", ChunkOfSize(15, 8, 8), 1, 0, CDecomp::DECOMP_ERROR, -1},
                      HeaderCase{"size_past_input", ChunkOfSize(4096, 8, 8, 40), 1, 0, CDecomp::DECOMP_ERROR, -1},
                      HeaderCase{"width_zero_is_consumed", ChunkOfSize(40, 8, 0), 1, 0, CDecomp::DECOMP_LINE_COMPLETED, 40},
                      HeaderCase{"height_above_band", ChunkOfSize(40, 33, 8), 1, 0, CDecomp::DECOMP_ERROR, -1},
                      HeaderCase{"wider_than_scan", ChunkOfSize(40, 8, 25), 1, 0, CDecomp::DECOMP_ERROR, -1},
                      HeaderCase{"output_too_small", ChunkOfSize(40, 8, 24), 3, 24 * 8 * 3 - 1, CDecomp::DECOMP_ERROR, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TambelHeaders, NullPointerDecodesNothing) {
  CDecompTambel dec(1);
  dec.StartDecomp(8, 8, 1, 8);
  Bytes chunk = Chunk(8, 8, 80, Bits("00 1010"));
  uint8_t out[64];
  int converted = 0;
  // The chunk itself is valid; the missing pointer for the output count alone makes the call fail.
  EXPECT_EQ(dec.Decomp(chunk.data(), static_cast<int>(chunk.size()), &converted, out, 64, nullptr),
            CDecomp::DECOMP_ERROR);
  EXPECT_EQ(dec.Decomp(nullptr, 10, &converted, out, 64, &converted), CDecomp::DECOMP_ERROR);
}

// ---- Huffman code sets ----

TEST(TambelHuffman, AnnexKCodesAndIndexes) {
  tambel::Huffman h;
  ASSERT_EQ(h.Status(), 0);
  const tambel::HuffCodec& lum = h.Codec(0);
  const tambel::HuffCodec& chrom = h.Codec(1);
  EXPECT_EQ(lum.dcLen[11], 9);
  EXPECT_EQ(lum.dcCode[11], 0x1FE);
  EXPECT_EQ(chrom.dcLen[11], 11);
  EXPECT_EQ(chrom.dcCode[11], 0x7FE);
  EXPECT_EQ(chrom.dcIndex[0xFF], 9);  // categories 9-11 share their first 8 bits
  // Luminance category 10 is the 8-bit code 0xFE, so a window of 0xFF can only begin category 11.
  EXPECT_EQ(lum.dcIndex[0xFF], 11);
  EXPECT_EQ(lum.acLen[tambel::kEob], 4);
  EXPECT_EQ(lum.acCode[tambel::kEob], 0xA);
  EXPECT_EQ(lum.acLen[tambel::kZrl], 11);
  EXPECT_EQ(lum.acCode[tambel::kZrl], 0x7F9);
  EXPECT_EQ(chrom.acLen[tambel::kEob], 2);
  // The table is indexed by the next 16 bits and holds the symbol in the high byte and the code
  // length in the low one. 0xA000 begins with 1010, so it finds EOB with length 4.
  EXPECT_EQ(lum.acTable[0xA000], (0x00 << 8) | 4);
  EXPECT_EQ(lum.acTable[0xFFFF], 0);  // the all-ones window is no code
  EXPECT_EQ(tambel::AcSymbolIndex(0x01), 0);
  // The index is (size - 1) x 16 + run: 0xFA has run 15 and size 10, which gives 159. For 0x10 and
  // 0x0B the sizes 0 and 11 lie outside 1 to 10, so the result is -1.
  EXPECT_EQ(tambel::AcSymbolIndex(0xFA), 9 * 16 + 15);
  EXPECT_EQ(tambel::AcSymbolIndex(0x10), -1);
  EXPECT_EQ(tambel::AcSymbolIndex(0x0B), -1);
}

struct BuildCase {
  const char* name;
  int dcChange;  // added to the DC count of length 2
  int acChange;  // added to the AC count of length 16
  int symbolAt;  // index of the AC symbol list to replace (-1 none)
  uint8_t symbol;
  int result;
};

class TambelBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(TambelBuild, TableErrors) {
  const BuildCase& c = GetParam();
  uint8_t dcBits[16], acBits[16], acVals[tambel::kAcSymbols + 1];
  std::memcpy(dcBits, tambel::kLumDcBits, 16);
  std::memcpy(acBits, tambel::kLumAcBits, 16);
  std::memcpy(acVals, tambel::kLumAcVals, tambel::kAcSymbols);
  // The extra entry gives a count that is one too high a valid symbol to read inside the array.
  acVals[tambel::kAcSymbols] = 0xFA;
  // Index i holds the number of codes of length i + 1, so 1 is length 2 and, below, 15 is length
  // 16.
  dcBits[1] = static_cast<uint8_t>(dcBits[1] + c.dcChange);
  acBits[15] = static_cast<uint8_t>(acBits[15] + c.acChange);
  if (c.symbolAt >= 0) acVals[c.symbolAt] = c.symbol;
  // The codec goes on the heap, as its AC table has an entry for each 16-bit window.
  auto codec = std::make_unique<tambel::HuffCodec>();
  EXPECT_EQ(tambel::BuildHuffCodec(dcBits, acBits, acVals, *codec), c.result);
}

// A DC total of 11 or 13 codes in place of 12 gives 257, and an AC total one short gives 258.
// Symbols that AcSymbolIndex has no place for give 1, and a symbol listed twice gives 259.
INSTANTIATE_TEST_SUITE_P(Cases, TambelBuild,
                         ::testing::Values(BuildCase{"good", 0, 0, -1, 0, 0}, BuildCase{"dc_eleven", -1, 0, -1, 0, 257},
                                           BuildCase{"dc_thirteen", 1, 0, -1, 0, 257},
                                           BuildCase{"ac_count", 0, -1, -1, 0, 258},
                                           BuildCase{"size_zero_symbol", 0, 0, 3, 0x10, 1},
                                           BuildCase{"size_eleven_symbol", 0, 0, 3, 0x0B, 1},
                                           BuildCase{"symbol_twice", 0, 0, 3, 0x01, 259}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Inverse DCT ----

// T.81 A.3.3: s(y,x) = 1/4 sum C(u) C(v) S(v,u) cos((2x+1)u pi/16) cos((2y+1)v pi/16).
void ReferenceIdct(const int32_t* coef, double* out) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
          // The terms with index 0 are scaled by the square root of one half in each direction;
          // the forward sum in the test below uses the same factors.
          const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
          s += cu * cv * coef[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
        }
      }
      out[y * 8 + x] = s / 4;
    }
  }
}

TEST(TambelIdct, IntegerTransformWithinOneOfTheExactOne) {
  std::mt19937 rng(1180);
  // Samples are centred on 0, so neither the added 128 nor the clamping to 0 to 255 takes part in
  // the comparison.
  std::uniform_int_distribution<int> sample(-128, 127);
  int worst = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // Coefficients of a random block (sparse ones every third trial), as a
    // coder at quality 100 would give them.
    double pixels[64], exact[64];
    int32_t coef[64], out[64];
    for (double& p : pixels) p = sample(rng);
    for (int v = 0; v < 8; ++v) {
      for (int u = 0; u < 8; ++u) {
        double s = 0;
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            s += pixels[y * 8 + x] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
          }
        }
        const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
        // Coefficients are rounded to whole numbers before both transforms, so the rounding
        // cancels out and only the error of the integer transform is measured.
        coef[v * 8 + u] = static_cast<int32_t>(std::lround(cu * cv * s / 4));
        // Keeps the six coefficients with u + v of at most 2, so most of the block is zero.
        if (trial % 3 == 0 && (u + v) > 2) coef[v * 8 + u] = 0;
      }
    }
    tambel::InverseDct(coef, out);
    ReferenceIdct(coef, exact);
    for (int i = 0; i < 64; ++i) {
      const int diff = std::abs(out[i] - static_cast<int>(std::lround(exact[i])));
      worst = std::max(worst, diff);
    }
  }
  EXPECT_LE(worst, 1);
}

// ---- Round trips through the test encoder ----

struct RoundTripCase {
  const char* name;
  int width, height, channels, quality;
  // Both limits are absolute differences per sample: the average over the page and the largest
  // single one.
  double maxMeanError;
  int maxError;
};

class TambelRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The chunks pass a ring smaller than the stream, so headers and bodies wrap
// around its end as they would in the transport's ring.
TEST_P(TambelRoundTrip, DecodesWithinTheQuantisationError) {
  const RoundTripCase& c = GetParam();
  const Bytes image = tambeltest::TestImage(c.width, c.height, c.channels);
  const Bytes stream = tambeltest::EncodeImage(image.data(), c.width, c.height, c.channels, c.quality);

  size_t largest = 0;
  // Steps from chunk to chunk by the size in each header, which includes the header itself.
  for (size_t at = 0; at < stream.size(); at += CDecompTambel::GetChunkSize(&stream[at])) {
    largest = std::max<size_t>(largest, CDecompTambel::GetChunkSize(&stream[at]));
  }
  // The largest chunk fits with 13 bytes to spare. The filler takes 21, so a page of a single
  // chunk wraps as well: 21 + size is more than size + 13.
  const int ringSize = static_cast<int>(largest + 13);
  Bytes ring(ringSize);
  CDecompTambel dec(1);
  dec.StartDecomp(c.width, c.height, c.channels, c.channels * 8);
  // The width is raised to a multiple of 8, with 32 lines and three channels; a grey band uses a
  // third of this.
  Bytes out(static_cast<size_t>((c.width + 7) / 8 * 8) * 32 * 3);
  Bytes decoded;
  // A chunk of width 0 first moves the read position, as a scanner's
  // filler would.
  Bytes filler = Chunk(0, 0, 80, Bytes(5, 0xAA));
  std::copy(filler.begin(), filler.end(), ring.begin());
  int converted = 0, generated = 0;
  // Decomp is given the start and size of the whole ring and finds the chunk at its own read
  // position. The 21 bytes consumed are the header and five data bytes.
  ASSERT_EQ(dec.Decomp(ring.data(), ringSize, &converted, out.data(), static_cast<int>(out.size()), &generated),
            CDecomp::DECOMP_LINE_COMPLETED);
  ASSERT_EQ(converted, 21);
  ASSERT_EQ(generated, 0);
  // Counts all bytes written so far; its remainder by the ring size has to match the decoder's
  // read position, or the next header is looked for in the wrong place.
  size_t write = filler.size();
  int wrappedHeaders = 0, wrappedBodies = 0;
  for (size_t at = 0; at < stream.size();) {
    const size_t size = CDecompTambel::GetChunkSize(&stream[at]);
    const size_t start = write % ringSize;
    // A header counts as wrapped when its 16 bytes cross the end of the ring, otherwise a body
    // when the rest of the chunk does.
    if (start + 16 > static_cast<size_t>(ringSize)) ++wrappedHeaders;
    else if (start + size > static_cast<size_t>(ringSize)) ++wrappedBodies;
    // The previous chunk has been consumed by now, so its bytes may be overwritten.
    for (size_t i = 0; i < size; ++i) ring[(write + i) % ringSize] = stream[at + i];
    write += size;
    // Taken from the stream, where the header is in one piece; in the ring it may be split.
    const uint32_t lines = CDecompTambel::GetChunkHeight(&stream[at]);
    ASSERT_EQ(dec.Decomp(ring.data(), ringSize, &converted, out.data(), static_cast<int>(out.size()), &generated),
              CDecomp::DECOMP_LINE_COMPLETED);
    ASSERT_EQ(converted, static_cast<int>(size));
    ASSERT_EQ(generated, static_cast<int>(c.width * c.channels * lines));
    // The output count leaves the padding out, but the lines in the buffer lie at the raised
    // width: 37 colour pixels count as 111 bytes and are 120 apart.
    const size_t pitch = static_cast<size_t>(dec.RaisedWidth(c.width)) * (c.channels == 1 ? 1 : 3);
    for (uint32_t y = 0; y < lines; ++y) {
      decoded.insert(decoded.end(), out.begin() + y * pitch, out.begin() + y * pitch + c.width * c.channels);
    }
    at += size;
  }
  // Without a wrapped chunk the case would not have tested the ring at all.
  EXPECT_GT(wrappedHeaders + wrappedBodies, 0);
  ASSERT_EQ(decoded.size(), image.size());
  double sum = 0;
  int worst = 0;
  for (size_t i = 0; i < image.size(); ++i) {
    const int e = std::abs(decoded[i] - image[i]);
    sum += e;
    worst = std::max(worst, e);
  }
  EXPECT_LE(sum / image.size(), c.maxMeanError);
  EXPECT_LE(worst, c.maxError);
}

// Widths such as 37 and 13 and a height of 9 leave partly filled blocks at the edges. The limits
// loosen as quality falls, because the quantisation steps grow: at 25 they are twice the base
// table, at 100 they are 1.
INSTANTIATE_TEST_SUITE_P(Cases, TambelRoundTrip,
                         ::testing::Values(RoundTripCase{"grey_q80", 762, 100, 1, 80, 0.8, 6},
                                           RoundTripCase{"colour_q80", 250, 75, 3, 80, 1.5, 10},
                                           RoundTripCase{"colour_q100", 37, 40, 3, 100, 0.8, 3},
                                           RoundTripCase{"grey_q100_odd", 13, 9, 1, 100, 0.3, 2},
                                           RoundTripCase{"grey_q25", 120, 64, 1, 25, 2.5, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
