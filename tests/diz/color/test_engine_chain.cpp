// Bands through the C interface into the engine's own colour chain:
// DIZSendBand -> EImageSharpen -> EColorInline -> ERasterExpansionAlgorithm
// -> the test command generator, with the installed default pa08 table. The
// test plug-in reports family 5 and descriptor 49 (three planes at 1,200
// rows), so every 600-dpi line becomes two print lines, stretched edge to
// edge over a page of 960 x 1,280 pixels. The planes that reach the command generator are checked against the
// table and the expansion rule computed here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dizcolor/inputraster.h"
#include "dizcolor/rasterexpansion.h"
#include "dizcolor/readlut.h"
#include "enginefixture.h"

namespace {

constexpr uint32_t kWidth = 960, kHeight = 1280;

struct Raster {
  uint32_t y;
  std::vector<uint8_t> data;
};

// The raster commands of the test command generator: 'R', y, byte count, bytes.
std::vector<Raster> Rasters(const std::vector<unsigned char>& bytes) {
  std::vector<Raster> out;
  auto u32 = [&](size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  };
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] != 'R') {
      while (i < bytes.size() && bytes[i] != '\n') ++i;  // a text line
      ++i;
      continue;
    }
    const uint32_t y = u32(i + 1), n = u32(i + 5);
    out.push_back({y, std::vector<uint8_t>(bytes.begin() + i + 9, bytes.begin() + i + 9 + n)});
    i += 9 + n;
  }
  return out;
}

class EngineColorChain : public ::testing::Test, public EngineHarness {
 protected:
  void SetUp() override {
    const char* stage = std::getenv("CVN_STAGE_DIR");
    ASSERT_NE(stage, nullptr);
    table = std::string(stage) + "/share/cvn/color/cvnpa08";
    tree.Write("cfg.ini", "[Configuration]\nStubColorChain=1\nStubPrinterFamily=5\nStubDescriptor=49\n");
    Start();
    ASSERT_EQ(0u, Initialize());
    ASSERT_EQ(0u, api().DIZStartDoc(h, CommandSink::Callback, &table[0], nullptr, 0, 1, &sink));
    unsigned s = Configure(kWidth);
    s |= api().SetColorPreference(h, CP_NATURAL);
    s |= api().SetPageIntent(h, PI_PHOTO);
    s |= api().SetPrintableHeight(h, kHeight);
    s |= api().SetEdgeToEdge(h, 1);
    ASSERT_EQ(0u, s);
  }
  void TearDown() override { Stop(); }

  // One page of identical lines; answers the rasters that reached the
  // command generator.
  std::vector<Raster> Page(const std::vector<uint8_t>& line, uint32_t sharpening) {
    sink.bytes.clear();
    EXPECT_EQ(0u, api().SetImageSharpeningLevel(h, sharpening));
    EXPECT_EQ(0u, api().DIZStartPage(h));
    // Bands of 64 lines.
    std::vector<uint8_t> band;
    for (uint32_t y = 0; y < 64; ++y) band.insert(band.end(), line.begin(), line.end());
    for (uint32_t y = 0; y < kHeight; y += 64)
      EXPECT_EQ(0u, api().DIZSendBand(h, 0, y, 64, kWidth, 3 * kWidth, band.data()));
    EXPECT_EQ(0u, api().DIZEndPage(h, 0));
    return Rasters(sink.bytes);
  }

  // What one line must become: converted through the table's bin for these
  // settings (set G, plain paper, natural, normal quality, photo), then
  // stretched by the over-spray of the test plug-in at 600 dpi (left 32,
  // right 64).
  std::vector<uint8_t> Expected(const std::vector<uint8_t>& line, dizcolor::ExpansionGeometry* geometry) {
    ReadLUT reader;
    EXPECT_EQ(reader.OpenLUT(table.c_str()), 1);
    EXPECT_EQ(reader.ReadLUTHeader(), 1);
    reader.SetReadLUTProperties(49, 'G', 1, 2, 1, 2, 0, 0);
    RGBInputRaster raster;
    EXPECT_EQ(raster.GetBinList(&reader), 1);
    std::vector<uint8_t> planes(3 * kWidth);
    raster.Convert(const_cast<uint8_t*>(line.data()), planes.data(), 0, kWidth, kWidth);
    raster.DeleteBinList(&reader);
    *geometry = dizcolor::ComputeExpansionGeometry(kHeight, kWidth, 20, 32, 64, 68);
    RasterExpansion x;
    x.Initialize(geometry->Gv, geometry->Gh, kWidth, kHeight, geometry->EW, geometry->EH, 20, 32, 64, 68);
    std::vector<uint8_t> out(3 * geometry->EW);
    unsigned s = 0, e = 0;
    x.HorizontalExpansionAlgorithm(planes.data(), 0, kWidth, out.data(), &s, &e, 3, kWidth);
    return out;
  }

  std::string table;
};

TEST_F(EngineColorChain, BandsBecomeStretchedPlanesOfTheTable) {
  std::vector<uint8_t> line(3 * kWidth);
  for (uint32_t x = 0; x < kWidth; ++x) {
    line[3 * x] = static_cast<uint8_t>(x * 6);
    line[3 * x + 1] = static_cast<uint8_t>(255 - x * 5);
    line[3 * x + 2] = static_cast<uint8_t>(x * 37);
  }
  dizcolor::ExpansionGeometry g;
  const std::vector<uint8_t> expect = Expected(line, &g);
  const auto rasters = Page(line, 12);  // level 12: no sharpening
  // Two print lines per input line, cropped to paper plus over-spray: every
  // line from 0 to 2 x EH - 1 arrives, in order, each as the stretched planes.
  ASSERT_FALSE(rasters.empty());
  EXPECT_EQ(rasters.front().y, 0u);
  EXPECT_EQ(rasters.back().y, 2 * g.EH - 1);
  for (size_t i = 1; i < rasters.size(); ++i) EXPECT_LE(rasters[i - 1].y, rasters[i].y);
  for (const Raster& r : rasters) ASSERT_EQ(r.data, expect) << "line " << r.y;
  EXPECT_EQ(0u, api().DIZEndDoc(h, 0));
}

TEST_F(EngineColorChain, SharpenedFlatPagesKeepTheirColour) {
  // With sharpening on, lines are held back four at a time and flushed at
  // the page end; a flat grey page comes out as the flat grey.
  const std::vector<uint8_t> line(3 * kWidth, 100);
  dizcolor::ExpansionGeometry g;
  const std::vector<uint8_t> expect = Expected(line, &g);
  const auto plain = Page(line, 12);
  const auto sharpened = Page(line, 5);
  ASSERT_EQ(sharpened.size(), plain.size());
  for (size_t i = 0; i < sharpened.size(); ++i) {
    EXPECT_EQ(sharpened[i].y, plain[i].y);
    ASSERT_EQ(sharpened[i].data, expect) << "line " << sharpened[i].y;
  }
  EXPECT_EQ(0u, api().DIZEndDoc(h, 0));
}

}  // namespace
