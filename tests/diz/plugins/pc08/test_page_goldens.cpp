// Every print mode of the pc08 and pb08 builds held to its output: one
// synthetic 600-dpi page (text-like edges, ramps, patches, a gradient and a
// noisy photo area) through tools/hpedriver with the real plug-ins, and the
// stream it writes compared with a fixed hash, twice over:
//   - the halftoned planes: every swath's head and direction and every
//     segment's colour and decoded plane (raster pages plane by plane), read
//     back by the prndecode reader. Only the dots and where they go count,
//     so a change in how commands are coded or counted leaves it alone;
//   - the whole stream, byte for byte.
// The page is small (0.8 x 0.85 inch: the 48 pages take about half a
// minute of processor time in a sanitized build, a quarter of a minute on
// two cores), yet tall enough that every mode steps through several swaths
// and its bottom-of-page moves.
//
// A hash that changes on purpose is replaced by the value the failure
// prints, after the new pages have been looked at (prndecode lists them).
#include <gtest/gtest.h>

#include <cvntest/enginepage.h>
#include <cvntest/tempdir.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "prnstream.h"

namespace {

constexpr int kWidth = 480, kHeight = 512;

// FNV-1a, 64 bits.
class Hash {
 public:
  void Add(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001b3ull;
  }
  void Add(uint64_t v) { Add(&v, sizeof v); }
  void Add(const std::vector<uint8_t>& bytes) {
    Add(bytes.size());
    Add(bytes.data(), bytes.size());
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value_);
    return text;
  }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

// A small deterministic generator for the page's noise.
struct XorShift {
  uint32_t x = 2463534242u;
  uint32_t Next() {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    return x;
  }
};

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// 0 ... 255 ... 0 over `period` pixels.
int Triangle(int x, int period) {
  const int t = x % period;
  return (t < period / 2 ? t : period - t) * 510 / period;
}

struct Rgb {
  uint8_t r, g, b;
};

// The page, top to bottom, bands separated by white:
//   text: strokes of one to three pixels on white, mostly black, some red
//     and blue, in character cells (level-0 runs broken by full levels);
//   ramps: white to full grey, red, green, blue, cyan, magenta and yellow;
//   patches: solid squares of full, pale, dark and neutral colours;
//   gradient: hue across, lightness down;
//   photo: smooth shapes under strong pixel noise.
std::vector<Rgb> TestPage() {
  std::vector<Rgb> page(static_cast<size_t>(kWidth) * kHeight, Rgb{255, 255, 255});
  auto at = [&](int x, int y) -> Rgb& { return page[static_cast<size_t>(y) * kWidth + x]; };
  XorShift rng;

  // Text: cells of 12 x 16 pixels, each a pattern of strokes.
  const Rgb inks[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {200, 20, 30}, {20, 40, 170}};
  for (int cy = 0; cy < 6; ++cy)
    for (int cx = 0; cx * 12 + 12 <= kWidth; ++cx) {
      const uint32_t shape = rng.Next();
      const Rgb ink = inks[shape % 5];
      const int weight = 1 + static_cast<int>((shape >> 3) % 3);
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 10; ++x) {
          const bool stem = (shape & 0x100) && x < weight;
          const bool bar = (shape & 0x200) && y >= 6 && y < 6 + weight;
          const bool top = (shape & 0x400) && y < weight;
          const bool diagonal = (shape & 0x800) && x * 14 / 10 >= y && x * 14 / 10 < y + weight + 1;
          const bool bowl = (shape & 0x1000) && x >= 10 - weight && y >= 6;
          if (stem || bar || top || diagonal || bowl) at(cx * 12 + 1 + x, cy * 16 + 1 + y) = ink;
        }
    }
  int y0 = 6 * 16 + 8;

  // Ramps, 8 lines each.
  for (int k = 0; k < 7; ++k)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t v = static_cast<uint8_t>(255 - x * 255 / (kWidth - 1));
        const Rgb ramps[] = {{v, v, v}, {255, v, v}, {v, 255, v}, {v, v, 255}, {v, 255, 255}, {255, v, 255},
                             {255, 255, v}};
        at(x, y0 + 8 * k + y) = ramps[k];
      }
  y0 += 7 * 8 + 8;

  // Patches of 40 x 40.
  const Rgb patches[] = {{0, 255, 255},   {255, 0, 255},   {255, 255, 0},   {255, 0, 0},     {0, 255, 0},
                         {0, 0, 255},     {0, 0, 0},       {128, 128, 128}, {230, 240, 250}, {250, 225, 235},
                         {245, 245, 200}, {60, 30, 20},    {20, 60, 40},    {40, 20, 80},    {200, 170, 140},
                         {160, 200, 230}, {250, 250, 250}, {5, 5, 5},       {100, 0, 50},    {0, 90, 120},
                         {180, 120, 60},  {90, 160, 90},   {190, 190, 210}, {255, 128, 0}};
  const int across = kWidth / 40;
  for (size_t p = 0; p < sizeof patches / sizeof patches[0]; ++p) {
    const int px = static_cast<int>(p % across) * 40, py = y0 + static_cast<int>(p / across) * 40;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) at(px + x, py + y) = patches[p];
  }
  y0 += 2 * 40 + 8;

  // Gradient: hue across (six sectors), white to full colour to dark down.
  const int gradientLines = 96;
  for (int y = 0; y < gradientLines; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int h = x * 1536 / kWidth, f = h % 256;
      int r = 0, g = 0, b = 0;
      switch (h / 256) {
        case 0: r = 255, g = f; break;
        case 1: r = 255 - f, g = 255; break;
        case 2: g = 255, b = f; break;
        case 3: g = 255 - f, b = 255; break;
        case 4: r = f, b = 255; break;
        default: r = 255, b = 255 - f; break;
      }
      const int l = y * 512 / gradientLines;  // 0 white, 256 full, 512 black
      auto shade = [&](int c) { return l < 256 ? 255 - (255 - c) * l / 256 : c * (512 - l) / 256; };
      at(x, y0 + y) = Rgb{Clamp(shade(r)), Clamp(shade(g)), Clamp(shade(b))};
    }
  y0 += gradientLines + 8;

  // Photo: smooth shapes and noise to the bottom.
  for (int y = y0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int n = static_cast<int>(rng.Next() % 81) - 40;
      const int r = Triangle(x + 2 * y, 300), g = Triangle(3 * x + y, 420), b = Triangle(x * y / 64 + x, 260);
      at(x, y) = Rgb{Clamp(r + n), Clamp(g + n / 2), Clamp(b - n)};
    }
  return page;
}

void WriteTestPage(const std::string& path) {
  const std::vector<Rgb> page = TestPage();
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size() * 3));
}

// The halftoned planes of a decoded stream, as they go to the heads.
std::string PlanesHash(const prn::Document& doc) {
  Hash h;
  for (const prn::Swath& s : doc.swaths) {
    h.Add(uint64_t{s.headLetter} << 8 | s.direction);
    for (const prn::Segment& g : s.segments) {
      h.Add(g.color);
      h.Add(g.plane);
    }
  }
  for (const prn::RasterPage& page : doc.rasterPages)
    for (const auto& plane : page.planes)
      for (const auto& line : plane.second) {
        h.Add(uint64_t{plane.first} << 32 | line.first);
        h.Add(line.second);
      }
  return h.Hex();
}

struct Case {
  const char* name;
  const char* family;
  unsigned printerId;
  const char* slot1;
  const char* slot2;
  unsigned quality, media;
  const char* planes;  // hash of the halftoned planes
  const char* stream;  // hash of the whole stream
};

// Qualities 1 draft (300 dpi input), 2 normal, 3 better, 4 best; media 1
// plain, 3 glossy. Printer 310 is on both builds with colour and black
// cartridges; 319 (pc08) and 184 (pb08) take the photo cartridge. Normal
// colour and black is 600 dpi in seven planes, best 1200 dpi; glossy best
// goes to 4800 dpi, the photo cartridge to nine, twelve and eighteen
// planes with three-level and coupled planes.
const Case kCases[] = {
    {"Pc08DraftColourAndBlack", "pc08", 310, "colour", "black", 1, 1, "e14bf134f3f0bf0c", "b310dd23da949fd7"},
    {"Pc08DraftColourOnly", "pc08", 310, "colour", "none", 1, 1, "8ba3036d77f170e3", "7988d6115af68d61"},
    {"Pc08DraftBlack", "pc08", 310, "none", "black", 1, 1, "30d956c24756acde", "14777540f0d1da50"},
    {"Pc08DraftPhoto", "pc08", 319, "colour", "photo", 1, 1, "6a3f886419d91c8f", "4c71519f7c1a4925"},
    {"Pc08DraftGlossyColourAndBlack", "pc08", 310, "colour", "black", 1, 3, "29edf5d2a393a731", "ce46c174939a38ba"},
    {"Pc08DraftGlossyBlack", "pc08", 310, "none", "black", 1, 3, "12f604e90b106d92", "516bd4e38cdd9d7f"},
    {"Pc08DraftGlossyPhoto", "pc08", 319, "colour", "photo", 1, 3, "e8687fe02995562b", "4a1d678dbe0ccd9b"},
    {"Pc08NormalColourAndBlack", "pc08", 310, "colour", "black", 2, 1, "43f0ea5adf8502ec", "dbc100947b9fa5f3"},
    {"Pc08NormalColourOnly", "pc08", 310, "colour", "none", 2, 1, "31df402c0efed2f5", "0d83fd62aa3b7c6f"},
    {"Pc08NormalBlack", "pc08", 310, "none", "black", 2, 1, "a96ca9df4caf83c2", "f1cb2f9de7f04745"},
    {"Pc08NormalPhoto", "pc08", 319, "colour", "photo", 2, 1, "03aa290f231434e4", "673629709fadd0c1"},
    {"Pc08NormalGlossyColourAndBlack", "pc08", 310, "colour", "black", 2, 3, "96ecebaef29b8ccf", "ae01b9b00b0d7b4a"},
    {"Pc08NormalGlossyBlack", "pc08", 310, "none", "black", 2, 3, "7c1f697b24f0c89d", "34993c41bffaf3f1"},
    {"Pc08NormalGlossyPhoto", "pc08", 319, "colour", "photo", 2, 3, "4ed6acfff47bd9bf", "e91c5a061e39e3ae"},
    {"Pc08BetterColourAndBlack", "pc08", 310, "colour", "black", 3, 1, "971eadc44687d97e", "0bb68fe3783824d9"},
    {"Pc08BetterColourOnly", "pc08", 310, "colour", "none", 3, 1, "9b81a3ecfb39cda0", "661238dc010d3963"},
    {"Pc08BetterBlack", "pc08", 310, "none", "black", 3, 1, "009c10a7fc1ef97a", "4704b3623f935d32"},
    {"Pc08BetterPhoto", "pc08", 319, "colour", "photo", 3, 1, "02f50075566dcb8b", "32e1d7758ef01636"},
    {"Pc08BetterGlossyColourAndBlack", "pc08", 310, "colour", "black", 3, 3, "96ecebaef29b8ccf", "4da4f7ea7e6620c6"},
    {"Pc08BetterGlossyBlack", "pc08", 310, "none", "black", 3, 3, "7c1f697b24f0c89d", "9f9a99f612f21879"},
    {"Pc08BetterGlossyPhoto", "pc08", 319, "colour", "photo", 3, 3, "4ed6acfff47bd9bf", "9fad8544ca7b1a1a"},
    {"Pc08BestColourAndBlack", "pc08", 310, "colour", "black", 4, 1, "971eadc44687d97e", "cad1f85ebd230f30"},
    {"Pc08BestColourOnly", "pc08", 310, "colour", "none", 4, 1, "9b81a3ecfb39cda0", "47cc5419a65176b9"},
    {"Pc08BestBlack", "pc08", 310, "none", "black", 4, 1, "009c10a7fc1ef97a", "ba7ffcf8e7d3af98"},
    {"Pc08BestPhoto", "pc08", 319, "colour", "photo", 4, 1, "02f50075566dcb8b", "b6f9ef49294d25cc"},
    {"Pc08BestGlossyColourAndBlack", "pc08", 310, "colour", "black", 4, 3, "919a0c8123ef56cf", "93e82fdd81f8b5c0"},
    {"Pc08BestGlossyBlack", "pc08", 310, "none", "black", 4, 3, "45af8be884008013", "1a8cc2f651ed3a61"},
    {"Pc08BestGlossyPhoto", "pc08", 319, "colour", "photo", 4, 3, "e8af62b307aa365b", "7bccdabe8887d203"},
    {"Pb08DraftColourAndBlack", "pb08", 310, "colour", "black", 1, 1, "e14bf134f3f0bf0c", "5f49686d4fcdd9d7"},
    {"Pb08DraftBlack", "pb08", 310, "none", "black", 1, 1, "30d956c24756acde", "7569aca56f5b2c74"},
    {"Pb08DraftPhoto", "pb08", 184, "colour", "photo", 1, 1, "6a3f886419d91c8f", "f0cb9b477cb3b3ad"},
    {"Pb08DraftGlossyBlack", "pb08", 310, "none", "black", 1, 3, "12f604e90b106d92", "a7fbf55bd669368f"},
    {"Pb08DraftGlossyPhoto", "pb08", 184, "colour", "photo", 1, 3, "e8687fe02995562b", "0f3fb92bc32bd49f"},
    {"Pb08NormalColourAndBlack", "pb08", 310, "colour", "black", 2, 1, "43f0ea5adf8502ec", "bcf9024201539811"},
    {"Pb08NormalBlack", "pb08", 310, "none", "black", 2, 1, "a96ca9df4caf83c2", "7afe2506688d7e39"},
    {"Pb08NormalPhoto", "pb08", 184, "colour", "photo", 2, 1, "03aa290f231434e4", "97054a73d3091d1c"},
    {"Pb08NormalGlossyBlack", "pb08", 310, "none", "black", 2, 3, "7c1f697b24f0c89d", "bae970fb6450574d"},
    {"Pb08NormalGlossyPhoto", "pb08", 184, "colour", "photo", 2, 3, "4ed6acfff47bd9bf", "0f09eeceddc7b25e"},
    {"Pb08BetterColourAndBlack", "pb08", 310, "colour", "black", 3, 1, "971eadc44687d97e", "6077e3feb34a3e97"},
    {"Pb08BetterBlack", "pb08", 310, "none", "black", 3, 1, "8a29c880eb644b60", "1af6fd319c74589b"},
    {"Pb08BetterPhoto", "pb08", 184, "colour", "photo", 3, 1, "02f50075566dcb8b", "84d21758cb7e59c7"},
    {"Pb08BetterGlossyBlack", "pb08", 310, "none", "black", 3, 3, "7c1f697b24f0c89d", "2b057993f84c845d"},
    {"Pb08BetterGlossyPhoto", "pb08", 184, "colour", "photo", 3, 3, "4ed6acfff47bd9bf", "a9ac550477270b7a"},
    {"Pb08BestColourAndBlack", "pb08", 310, "colour", "black", 4, 1, "278e6a495232286f", "a86605146782ae1c"},
    {"Pb08BestBlack", "pb08", 310, "none", "black", 4, 1, "8a29c880eb644b60", "d0ece7fb8a11d16a"},
    {"Pb08BestPhoto", "pb08", 184, "colour", "photo", 4, 1, "02f50075566dcb8b", "c6afd13f60d35af5"},
    {"Pb08BestGlossyBlack", "pb08", 310, "none", "black", 4, 3, "45af8be884008013", "335bbd1ad9ddc8d3"},
    {"Pb08BestGlossyPhoto", "pb08", 184, "colour", "photo", 4, 3, "e8af62b307aa365b", "c75bd34c812a287c"},
};

class PageGolden : public ::testing::TestWithParam<Case> {};

TEST_P(PageGolden, PlanesAndStreamKeepTheirHashes) {
  const Case& c = GetParam();
  const std::string stage = cvntest::StageDir();
  const std::string lib = stage + "/lib/libcvn" + std::string(c.family);
  if (access((lib + "hpep.so").c_str(), F_OK) != 0) GTEST_SKIP() << "no " << c.family << " build here";
  cvntest::TempDir dir("cvn-pagegolden");
  ASSERT_TRUE(dir.ok());
  const std::string prefix = dir.File("libpage");
  for (const char* part : {"flib", "hpec", "hpeh", "hpep"})
    ASSERT_EQ(0, symlink((lib + part + ".so").c_str(), (prefix + part).c_str())) << part;
  const std::string image = dir.File("page.ppm"), output = dir.File("page.prn"), errors = dir.File("errors.txt");
  WriteTestPage(image);
  const unsigned dpi = c.quality == 1 ? 300 : 600;
  ASSERT_EQ(0, cvntest::RunWithErrors({stage + "/bin/hpedriver", "--library", prefix + "hpec", "--prefix", prefix,
                                       "--input", image, "--output", output, "--printer-id",
                                       std::to_string(c.printerId), "--slot1", c.slot1, "--slot2", c.slot2,
                                       "--quality", std::to_string(c.quality), "--media", std::to_string(c.media),
                                       "--dpi", std::to_string(dpi), "--color-table",
                                       stage + "/share/cvn/color/cvnpb08.lut"},
                                      errors))
      << cvntest::ReadFile(errors);

  const std::string bytes = cvntest::ReadFile(output);
  prn::Document doc;
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &doc, &why, &where))
      << why << " at " << where;
  ASSERT_FALSE(doc.swaths.empty() && doc.rasterPages.empty());
  Hash stream;
  stream.Add(bytes.data(), bytes.size());
  EXPECT_EQ(c.planes, PlanesHash(doc)) << "halftoned planes";
  EXPECT_EQ(c.stream, stream.Hex()) << "whole stream of " << bytes.size() << " bytes";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Modes, PageGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
