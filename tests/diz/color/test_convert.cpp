// Colour conversion: the three-dimensional converters against a reference
// written from the interpolation rule (every node pixel, random pixels, runs
// of equal pixels, tags), the one-dimensional letters, RGB-plus-tag bin
// pairs and the bin list bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "dizcolor/inputraster.h"
#include "dizcolor/readlut.h"
#include "tablefiles.h"

namespace {

// Reference: node (i, j, k) of plane p is bin[p * 4913 + i * 289 + j * 17 + k].
struct Axis {
  // Position of a value on one axis of the cube: the lower node, 0 to 15, and the distance towards
  // the next one in 256ths, 0 to 256.
  unsigned cell, fraction;
};
// Takes an inverted component, so 0 is white. For 239 the cell is 14 and the fraction 3838 - 3584
// = 254. For 255 it is cell 15 with fraction 256, which reaches node 16 without a cell of that
// number.
Axis Split(unsigned v) {
  const unsigned cell = v / 16;
  return {cell, v * 4096 / 255 - 256 * cell};
}

// Tetrahedral interpolation: walks from the lower corner of the cell to the upper one, one axis at
// a time in order of falling fraction, and weights the four corners passed. The weights add up to
// 256, so the result fits a byte.
unsigned Reference(const std::vector<uint8_t>& bin, unsigned plane, unsigned r, unsigned g, unsigned b) {
  const Axis a[3] = {Split(255 - r), Split(255 - g), Split(255 - b)};
  // Axes ordered by fraction, largest first.
  std::array<int, 3> order = {0, 1, 2};
  // The order of equal fractions does not matter: the corner in which the two orders differ gets
  // the weight f1 - f2 or f2 - f3, which is then 0.
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return a[x].fraction > a[y].fraction; });
  auto node = [&](std::array<unsigned, 3> idx) {
    return static_cast<unsigned>(bin[plane * 4913 + idx[0] * 289 + idx[1] * 17 + idx[2]]);
  };
  std::array<unsigned, 3> p0 = {a[0].cell, a[1].cell, a[2].cell};
  // Adding 1 to a cell gives at most 16, the last node of an axis, so the lookup stays inside the
  // plane.
  std::array<unsigned, 3> p1 = p0, p2, p3 = {p0[0] + 1, p0[1] + 1, p0[2] + 1};
  p1[order[0]] += 1;
  p2 = p1;
  p2[order[1]] += 1;
  const unsigned f1 = a[order[0]].fraction, f2 = a[order[1]].fraction, f3 = a[order[2]].fraction;
  const unsigned sum = node(p0) * (256 - f1) + node(p1) * (f1 - f2) + node(p2) * (f2 - f3) + node(p3) * f3;
  return sum / 256;
}

// A fixed seed makes failures repeatable. Random nodes make it likely that a wrong node, plane or
// weight changes the result, which a smooth table could hide.
std::vector<uint8_t> RandomBin(unsigned planes, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bin(planes * 4913);
  for (auto& v : bin) v = static_cast<uint8_t>(rng());
  return bin;
}

// Converts a whole line: the span runs from 0 to pixels, and the last argument is the distance
// between planes in the output. The const_cast is there because the reader takes a pointer to
// non-const data.
template <class Reader>
void Convert(Reader& reader, const std::vector<uint8_t>& line, std::vector<uint8_t>& out, unsigned pixels) {
  reader.Convert(const_cast<uint8_t*>(line.data()), out.data(), 0, pixels, pixels);
}

}  // namespace

// The parameter is the format letter of a converter that reads a cube of 17 nodes per axis.
class ColorConvertTetrahedral : public ::testing::TestWithParam<unsigned char> {};

TEST_P(ColorConvertTetrahedral, MatchesReferenceAtEveryNodeAndRandomPixels) {
  const unsigned char letter = GetParam();
  RGBInputRaster reader;
  ASSERT_EQ(reader.SetupColorConvert(letter), 1);
  const unsigned planes = reader.GetPlanes();
  // The letter doubles as seed, so the letters are tested with different bins.
  auto bin = RandomBin(planes, letter);
  // The entries hold bare pointers, so the bin has to outlive the conversions. With all of them
  // set, it does not matter which one an untagged pixel uses.
  for (auto& entry : reader.GetConverter()->m_apbBins) entry = bin.data();

  // Pixels that land on or next to each node: v = 16 n - n / 16 for node n.
  std::vector<uint8_t> line;
  std::vector<std::array<unsigned, 3>> pixels;
  for (unsigned i = 0; i <= 16; ++i)
    for (unsigned j = 0; j <= 16; ++j)
      for (unsigned k = 0; k <= 16; ++k) {
        // Gives the component for node n, inverted because nodes count from white. Node 1 gives
        // 255 - 16 = 239; node 16 gives 255 - (256 - 1) = 0.
        auto level = [](unsigned n) { return 255 - std::min(255u, n * 16 - n / 16); };
        pixels.push_back({level(i), level(j), level(k)});
      }
  std::mt19937 rng(99);
  for (int n = 0; n < 20000; ++n) pixels.push_back({static_cast<unsigned>(rng() & 255u), static_cast<unsigned>(rng() & 255u), static_cast<unsigned>(rng() & 255u)});
  for (auto& p : pixels) line.insert(line.end(), {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
  const unsigned count = static_cast<unsigned>(pixels.size());
  // Filled with a marker rather than zeros, so that bytes the converter leaves out are likely to
  // fail the comparison.
  std::vector<uint8_t> out(planes * count, 0xEE);
  Convert(reader, line, out, count);
  for (unsigned x = 0; x < count; ++x)
    for (unsigned p = 0; p < planes; ++p)
      ASSERT_EQ(out[p * count + x], Reference(bin, p, pixels[x][0], pixels[x][1], pixels[x][2]))
          << "pixel " << pixels[x][0] << "," << pixels[x][1] << "," << pixels[x][2] << " plane " << p;
  // White is node (0, 0, 0), black node (16, 16, 16).
  std::vector<uint8_t> wb = {255, 255, 255, 0, 0, 0};
  std::vector<uint8_t> o(2 * planes);
  reader.Convert(wb.data(), o.data(), 0, 2, 2);
  // With two pixels per line, plane p holds white at 2 * p and black at 2 * p + 1. Node 4912 is 16
  // * 289 + 16 * 17 + 16, the last of a plane.
  for (unsigned p = 0; p < planes; ++p) {
    EXPECT_EQ(o[2 * p], bin[p * 4913]);
    EXPECT_EQ(o[2 * p + 1], bin[p * 4913 + 4912]);
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, ColorConvertTetrahedral, ::testing::Values('T', 'U', 'V', 'W', 'X', 'Y'));

// Pins the lookup table behind the converters at its awkward places: just below a node, the very
// end of the axis, and the middle gray.
TEST(ColorConvert, CellsAndFractions) {
  // 239 * 4096 / 255 is 3838 in whole numbers, and 3838 - 14 * 256 = 254.
  EXPECT_EQ(dizcolor::kCellFraction.cell[239], 14);
  EXPECT_EQ(dizcolor::kCellFraction.fraction[239], 254);
  // The top value stays in cell 15 with a full fraction of 256, so that adding 1 to the cell still
  // finds a node.
  EXPECT_EQ(dizcolor::kCellFraction.cell[255], 15);
  EXPECT_EQ(dizcolor::kCellFraction.fraction[255], 256);
  // Gray 128: c = m = y = 127, cell 7, fraction 247 on every axis.
  EXPECT_EQ(dizcolor::kCellFraction.cell[127], 7);
  EXPECT_EQ(dizcolor::kCellFraction.fraction[127], 247);
  RGBInputRaster reader;
  ASSERT_EQ(reader.SetupColorConvert('U'), 1);
  auto bin = RandomBin(3, 5);
  for (auto& e : reader.GetConverter()->m_apbBins) e = bin.data();
  std::vector<uint8_t> grey = {128, 128, 128};
  uint8_t out[3];
  reader.Convert(grey.data(), out, 0, 1, 1);
  // With three equal fractions the two middle corners get weight 0, leaving 256 - 247 = 9 for the
  // lower node and 247 for the upper. One step along the gray diagonal is 289 + 17 + 1 = 307
  // entries.
  for (unsigned p = 0; p < 3; ++p)
    EXPECT_EQ(out[p], (9u * bin[p * 4913 + 7 * 307] + 247u * bin[p * 4913 + 8 * 307]) / 256);
}

TEST(ColorConvert, AlternatingPixelsGiveTheirOwnOutputs) {
  // (18, 52, 86) and (34, 68, 102) agree in their low four bits per
  // component (a memo slot keyed by them would mix them up).
  RGBInputRaster reader;
  ASSERT_EQ(reader.SetupColorConvert('V'), 1);
  auto bin = RandomBin(4, 17);
  for (auto& e : reader.GetConverter()->m_apbBins) e = bin.data();
  std::vector<uint8_t> line;
  // The two colours take turns, so no pixel equals the one before it and nothing can be carried
  // over from a neighbour.
  for (int n = 0; n < 6; ++n) line.insert(line.end(), n % 2 ? std::initializer_list<uint8_t>{34, 68, 102}
                                                            : std::initializer_list<uint8_t>{18, 52, 86});
  std::vector<uint8_t> out(4 * 6);
  reader.Convert(line.data(), out.data(), 0, 6, 6);
  for (unsigned x = 0; x < 6; ++x)
    for (unsigned p = 0; p < 4; ++p)
      EXPECT_EQ(out[p * 6 + x], Reference(bin, p, line[3 * x], line[3 * x + 1], line[3 * x + 2]));
}

TEST(ColorConvert, RunsOfEqualPixels) {
  // Runs of every length around the sixteen pixels the converter takes at
  // once, in a span that starts inside the line, for RGB and gray lines.
  const unsigned runs[] = {1, 2, 1, 15, 16, 17, 1, 31, 32, 33, 3, 100, 1, 1, 47};
  std::mt19937 rng(7);
  // These five pixels lie before the span; their output bytes must keep the marker value.
  std::vector<std::array<uint8_t, 3>> pixels(5, {0, 0, 0});  // before the span
  for (unsigned run : runs) {
    const std::array<uint8_t, 3> colour = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                           static_cast<uint8_t>(rng())};
    pixels.insert(pixels.end(), run, colour);
  }
  // The runs add up to 301 pixels, which with the five in front makes a line of 306.
  const unsigned count = static_cast<unsigned>(pixels.size()), first = 5;
  auto bin = RandomBin(7, 31);
  for (bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "gray" : "rgb");
    std::vector<uint8_t> line;
    for (const auto& p : pixels) {
      // A gray line takes just the first component of each colour, so the same runs serve both
      // kinds of reader.
      if (gray) line.push_back(p[0]);
      else line.insert(line.end(), p.begin(), p.end());
    }
    std::vector<uint8_t> out(7 * count, 0xEE);
    RGBInputRaster rgb;
    GRAYInputRaster g;
    // Set-up and conversion go through the common base class, while the bin entries have to be
    // reached through the concrete reader.
    InputRaster& reader = gray ? static_cast<InputRaster&>(g) : rgb;
    ASSERT_EQ(reader.SetupColorConvert('X'), 1);
    auto* bins = gray ? g.GetConverter()->m_apbBins : rgb.GetConverter()->m_apbBins;
    for (unsigned i = 0; i < 256; ++i) bins[i] = bin.data();
    reader.Convert(line.data(), out.data(), first, count, count);
    for (unsigned x = 0; x < count; ++x)
      for (unsigned p = 0; p < 7; ++p) {
        const auto& px = pixels[x];
        // A gray value stands for a pixel with three equal components, so the same reference
        // covers both kinds of line.
        const unsigned expect = x < first ? 0xEE : gray ? Reference(bin, p, px[0], px[0], px[0])
                                                         : Reference(bin, p, px[0], px[1], px[2]);
        ASSERT_EQ(out[p * count + x], expect) << "pixel " << x << " plane " << p;
      }
  }
}

TEST(ColorConvert, TagsChooseTheirBinPixelByPixel) {
  // Equal colours with other tags go through other bins (the run of equal
  // pixels compares the tag too); a tag without a bin gives 0 in every plane.
  RGBMInputRaster reader(false);
  ASSERT_EQ(reader.SetupColorConvert('U'), 1);
  auto photo = RandomBin(3, 23), graphic = RandomBin(3, 29);
  // All entries are set to the graphic bin first and the exceptions for tags 0, 1 and 7 are put in
  // afterwards; the other way round they would be overwritten.
  for (auto& e : reader.GetConverter()->m_apbBins) e = graphic.data();
  reader.GetConverter()->m_apbBins[0] = reader.GetConverter()->m_apbBins[1] = photo.data();
  reader.GetConverter()->m_apbBins[7] = nullptr;
  const uint8_t tags[] = {0, 0, 1, 200, 200, 0, 7, 7, 255, 1};
  const unsigned n = sizeof tags;
  std::vector<uint8_t> line;
  // The colour is the same throughout, so a difference in the output can only come from the tag.
  for (unsigned x = 0; x < n; ++x) line.insert(line.end(), {40, 90, 200, tags[x]});
  // A run of 40 equal pixels after them, then a change of tag only.
  for (unsigned x = 0; x < 40; ++x) line.insert(line.end(), {40, 90, 200, 200});
  // After a run of 40 pixels with tag 200, this one differs in its tag alone. A comparison of
  // colours without tags would give it the graphic bin's output.
  line.insert(line.end(), {40, 90, 200, 0});
  const unsigned count = static_cast<unsigned>(line.size() / 4);
  std::vector<uint8_t> out(3 * count);
  reader.Convert(line.data(), out.data(), 0, count, count);
  for (unsigned x = 0; x < count; ++x) {
    const uint8_t tag = line[4 * x + 3];
    for (unsigned p = 0; p < 3; ++p) {
      const unsigned expect = tag == 7 ? 0 : Reference(tag < 2 ? photo : graphic, p, 40, 90, 200);
      ASSERT_EQ(out[p * count + x], expect) << "pixel " << x << " tag " << int(tag) << " plane " << p;
    }
  }
}

// These letters use one table of 256 entries per plane, indexed by a single lightness value L.
// Letter 'A' uses the inverted index, 255 - 95 = 160 for red.
TEST(ColorConvert, OneDimensionalLetters) {
  struct Case {
    unsigned char letter;
    unsigned planes;
    unsigned index;  // for (255, 0, 0): L = 95
  };
  for (const Case& c : {Case{'A', 1, 160}, Case{'C', 3, 95}, Case{'D', 4, 95}, Case{'E', 6, 95},
                        Case{'F', 7, 95}, Case{'G', 9, 95}}) {
    GRAYInputRaster gray;
    RGBInputRaster rgb;
    ASSERT_EQ(rgb.SetupColorConvert(c.letter), 1);
    ASSERT_EQ(gray.SetupColorConvert(c.letter), 1);
    EXPECT_EQ(rgb.GetPlanes(), c.planes);
    std::vector<uint8_t> bin(c.planes * 256);
    // Within a plane the values step by 31, which is odd, so all 256 differ. The second term
    // shifts each plane by one more, so a wrong plane shows as well as a wrong index.
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<uint8_t>(i * 31 + i / 256);
    for (auto& e : rgb.GetConverter()->m_apbBins) e = bin.data();
    for (auto& e : gray.GetConverter()->m_apbBins) e = bin.data();
    std::vector<uint8_t> red = {255, 0, 0};
    std::vector<uint8_t> out(c.planes);
    rgb.Convert(red.data(), out.data(), 0, 1, 1);
    for (unsigned p = 0; p < c.planes; ++p) EXPECT_EQ(out[p], bin[p * 256 + c.index]) << c.letter;
    // A gray pixel v has L = v.
    std::vector<uint8_t> g = {200};
    gray.Convert(g.data(), out.data(), 0, 1, 1);
    // For 'A' the gray value 200 is inverted to 255 - 200 = 55; the other letters use it as it is.
    const unsigned gi = c.letter == 'A' ? 55 : 200;
    for (unsigned p = 0; p < c.planes; ++p) EXPECT_EQ(out[p], bin[p * 256 + gi]) << c.letter;
  }
  RGBInputRaster none;
  // Letters without a converter are refused with 0, among them the lower-case form of a valid one
  // and the null character.
  for (unsigned char letter : {'B', 'O', 'P', 'a', 'b', 'Z', '\0'}) EXPECT_EQ(none.SetupColorConvert(letter), 0);
}

TEST(ColorConvert, OnlyTheSpanIsWritten) {
  RGBInputRaster reader;
  ASSERT_EQ(reader.SetupColorConvert('C'), 1);
  // Three planes of 256 equal entries, so a converted pixel gives 77 whatever its colour and the
  // test can look at positions alone.
  std::vector<uint8_t> bin(768, 77);
  for (auto& e : reader.GetConverter()->m_apbBins) e = bin.data();
  std::vector<uint8_t> line(3 * 8, 0), out(3 * 8, 1);
  // An empty span must leave the output untouched.
  reader.Convert(line.data(), out.data(), 3, 3, 8);
  EXPECT_EQ(out, std::vector<uint8_t>(24, 1));
  // Span 2 to 5 covers pixels 2, 3 and 4. The planes are still eight bytes apart, because the last
  // argument and not the span sets their distance.
  reader.Convert(line.data(), out.data(), 2, 5, 8);
  for (unsigned p = 0; p < 3; ++p)
    for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(out[p * 8 + x], x >= 2 && x < 5 ? 77 : 1);
}

// ---- bin choice of the readers -------------------------------------------

namespace {

// One LUT3 file: dimension C (intent) and F (preference); photo bins (M) are
// 'U' with a cyan plane of `photoCyan`, graphic bins (N) are 'V' with a black
// plane of 200.
std::vector<uint8_t> PairTable(unsigned char photoLetter = 'U', unsigned char graphicLetter = 'V') {
  // Builds a bin in which a whole plane has one value, so that the cyan read back tells which bin
  // was used. A three-plane letter gets no black plane.
  auto make = [](unsigned char letter, uint8_t cyan) {
    unsigned planes = 0, stride = 0;
    dizcolor::FormatShape(letter, &planes, &stride);
    std::vector<uint8_t> bin(planes * stride, 0);
    std::fill(bin.begin(), bin.begin() + stride, cyan);
    if (planes >= 4) std::fill(bin.begin() + 3 * stride, bin.begin() + 4 * stride, 200);
    return bin;
  };
  std::vector<lutpack::Lut3Bin> bins;
  // Writes four bins: photo with cyan 10 under N and 11 under V, graphic with 20 and 21. The first
  // index selects the intent, the second the preference.
  for (unsigned pref = 0; pref < 2; ++pref) {
    bins.push_back({{0, pref}, static_cast<char>(photoLetter), make(photoLetter, static_cast<uint8_t>(10 + pref))});
    bins.push_back({{1, pref}, static_cast<char>(graphicLetter), make(graphicLetter, static_cast<uint8_t>(20 + pref))});
  }
  std::vector<uint8_t> file;
  EXPECT_TRUE(lutpack::WriteLut3({{'C', "MN"}, {'F', "NV"}}, bins, file));
  return file;
}

// A reader opened on a table written for the occasion. The directory is declared first and
// therefore outlives the reader that uses its file.
struct Opened {
  ScratchDir dir;
  ReadLUT reader;
  explicit Opened(const std::vector<uint8_t>& file, int intent, int preference) {
    EXPECT_EQ(reader.OpenLUT(dir.Table("pairs", file).c_str()), 1);
    EXPECT_EQ(reader.ReadLUTHeader(), 1);
    // Just preference and intent vary between the tests; the other arguments stay the same.
    reader.SetReadLUTProperties(0, 'G', 1, preference, intent, 1, 1, 1);
  }
};

// Cyan and black of a white pixel (node 0) with tag m.
std::pair<int, int> CyanBlack(InputRaster& raster, unsigned char m) {
  // White falls on node 0, so no interpolation blurs the value that marks the bin.
  std::vector<uint8_t> px = {255, 255, 255, m};
  uint8_t out[4] = {0, 0, 0, 0};
  // With one pixel and a plane distance of 1, plane p lands in out[p]. The buffer has room for
  // four planes, so the raster must not have more.
  raster.Convert(px.data(), out, 0, 1, 1);
  return {out[0], out[3]};
}

}  // namespace

// Untagged pages choose one bin from intent and preference: intent 2 takes the graphic side, 0 and
// 1 the photo side. Preference 1 means V and 2 means N.
TEST(ColorBinList, RgbAndGrayPagesTakeOneBin) {
  struct Case {
    int preference, intent;
    int cyan;  // which bin: 10/11 photo N/V, 20/21 graphic N/V; 0 = failure
  };
  // Preference 3 depends on the side: graphic takes V and gives 21, photo takes N and gives 10.
  // Preferences 0 and 4 have no bin and must fail.
  for (const Case& c : {Case{1, 2, 21}, Case{1, 1, 11}, Case{1, 0, 11}, Case{2, 2, 20}, Case{2, 1, 10},
                        Case{3, 2, 21}, Case{3, 1, 10}, Case{0, 1, 0}, Case{4, 2, 0}}) {
    // Both letters are 'V' here, so the output has four planes whichever side is chosen.
    Opened t(PairTable('V', 'V'), c.intent, c.preference);
    RGBInputRaster rgb;
    ASSERT_EQ(rgb.GetBinList(&t.reader), c.cyan ? 1 : 0) << c.preference << "/" << c.intent;
    if (!c.cyan) {
      // A failed choice must leave the reader without planes.
      EXPECT_EQ(rgb.GetPlanes(), 0u);
      continue;
    }
    std::vector<uint8_t> white = {255, 255, 255};
    uint8_t out[4];
    rgb.Convert(white.data(), out, 0, 1, 1);
    EXPECT_EQ(out[0], c.cyan);
    // The many entries of the converter point to one bin, and the enumeration reports it once
    // before it ends with null.
    rgb.ResetEnum();
    EXPECT_NE(rgb.EnumBin(), nullptr);
    EXPECT_EQ(rgb.EnumBin(), nullptr);
    // Bins are handed back to the reader they came from; afterwards the list is empty. The gray
    // reader below then takes its bin from the same reader.
    EXPECT_EQ(rgb.DeleteBinList(&t.reader), 1);
    EXPECT_EQ(rgb.EnumBin(), nullptr);
    GRAYInputRaster gray;
    ASSERT_EQ(gray.GetBinList(&t.reader), 1);
    gray.DeleteBinList(&t.reader);
  }
  RGBInputRaster rgb;
  EXPECT_EQ(rgb.GetBinList(nullptr), 0);
  EXPECT_EQ(rgb.DeleteBinList(nullptr), 0);
}

// On tagged pages tags 0 and 1 count as photo and the tested higher ones, 9 and 255, as graphic.
// Intent 0 splits by tag, while 1 and 2 use one side for the whole page unless the split is
// forced.
TEST(ColorBinList, TaggedPagesPairPhotoAndGraphicBins) {
  struct Case {
    bool splitAlways;
    int intent;
    std::pair<int, int> tag0, tag9;  // (cyan, black)
    int bins;                         // distinct bins in the list
  };
  // Preference 3: photo takes N (cyan 10), graphic takes V (cyan 21).
  const Case cases[] = {
      {false, 0, {10, 0}, {21, 200}, 2},  // split by tag; the photo bin gains a zero black plane
      {false, 1, {10, 0}, {10, 0}, 1},    // photo for every tag
      {false, 2, {21, 200}, {21, 200}, 1},
      {true, 1, {10, 0}, {21, 200}, 2},   // the pb08 build splits whatever the intent
      {true, 2, {10, 0}, {21, 200}, 2},
  };
  for (const Case& c : cases) {
    Opened t(PairTable(), c.intent, 3);
    RGBMInputRaster rgbm(c.splitAlways);
    ASSERT_EQ(rgbm.GetBinList(&t.reader), 1);
    // Four planes in all cases, even where each tag uses the three-plane photo bin: it is widened
    // to match its graphic partner.
    EXPECT_EQ(rgbm.GetPlanes(), 4u);
    EXPECT_EQ(CyanBlack(rgbm, 0), c.tag0) << c.splitAlways << c.intent;
    EXPECT_EQ(CyanBlack(rgbm, 1), c.tag0);
    EXPECT_EQ(CyanBlack(rgbm, 9), c.tag9);
    EXPECT_EQ(CyanBlack(rgbm, 255), c.tag9);
    rgbm.ResetEnum();
    int distinct = 0;
    while (rgbm.EnumBin()) ++distinct;
    // Counts bins and not tags: 256 entries share one or two of them.
    EXPECT_EQ(distinct, c.bins);
    EXPECT_EQ(rgbm.DeleteBinList(&t.reader), 1);  // LeakSanitizer checks every bin came back
  }
}

// A pair is accepted only if its two letters fit together and a converter exists for the result.
// Otherwise the list fails as a whole and no planes are set.
TEST(ColorBinList, TaggedPagesRefuseUnknownPairs) {
  struct Case {
    const char* name;
    unsigned char photo, graphic;
    int preference;
  } cases[] = {
      {"O and P pair up, but no converter reads P", 'O', 'P', 1},
      {"the wrong way round", 'V', 'U', 1},
      {"preference without a bin", 'U', 'V', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened t(PairTable(c.photo, c.graphic), 0, c.preference);
    RGBMInputRaster rgbm(false);
    EXPECT_EQ(rgbm.GetBinList(&t.reader), 0);
    EXPECT_EQ(rgbm.GetPlanes(), 0u);
  }
}

TEST(ColorBinList, BinShorterThanItsLetterIsRefused) {
  // A 'C' bin (768 bytes) whose header claims 'V' (19652 bytes).
  std::vector<uint8_t> file;
  ASSERT_TRUE(lutpack::WriteLut3({{'C', "MN"}, {'F', "NV"}},
                                 {{{0, 1}, 'V', std::vector<uint8_t>(768, 1)}, {{1, 1}, 'V', std::vector<uint8_t>(768, 1)}},
                                 file));
  // The size has to be checked against the letter: the converter would index up to 19652 bytes in
  // a block of 768.
  Opened t(file, 1, 1);
  RGBInputRaster rgb;
  EXPECT_EQ(rgb.GetBinList(&t.reader), 0);
  RGBMInputRaster rgbm(false);
  EXPECT_EQ(rgbm.GetBinList(&t.reader), 0);
}

// Here the caller names the keys itself. N and V lead to the graphic bin with cyan 21, although
// the reader's own settings, intent 1 and preference 1, would lead to 11.
TEST(ColorBinList, KeyedLookupFillsEveryEntry) {
  Opened t(PairTable(), 1, 1);
  RGBInputRaster rgb;
  unsigned char types[2] = {'C', 'F'}, values[2] = {'N', 'V'};
  ASSERT_EQ(rgb.GetBinList(&t.reader, types, values, 2), 1);
  std::vector<uint8_t> white = {255, 255, 255};
  uint8_t out[4];
  rgb.Convert(white.data(), out, 0, 1, 1);
  EXPECT_EQ(out[0], 21);
  EXPECT_EQ(rgb.DeleteBinList(&t.reader), 1);
  // The file has no 'X' in dimension C, so the lookup fails and does not fall back to another bin.
  values[0] = 'X';
  EXPECT_EQ(rgb.GetBinList(&t.reader, types, values, 2), 0);
}
