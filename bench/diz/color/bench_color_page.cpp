// A whole Letter page at 600 dpi (5,100 x 6,600 RGB pixels) through the
// colour elements as the engine joins them: sharpening, colour conversion
// through the default pa08 table (four planes) and edge-to-edge expansion,
// each line a queue item pushed down the pads, ending in a sink that takes
// every line. One page per iteration: the time columns are ms per page.
#include <benchmark/benchmark.h>
#include <diz/qenddoc.h>
#include <diz/qendpage.h>
#include <diz/qraster.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"
#include "defaulttables.h"
#include "dizcolor/ecolorinline.h"
#include "dizcolor/eimagesharpen.h"
#include "dizcolor/erea.h"
#include "lutpack.h"

namespace {

constexpr uint32_t kWidth = 5100, kHeight = 6600, kSpray = 30;

class Sink : public ZYTA::EObject {
 public:
  Sink() { AddSinkPad(new ZYTA::SINKPAD(this, 0)); }
  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    if (item->GetType() == 6) {
      ++lines;
      benchmark::DoNotOptimize(static_cast<QRaster*>(item)->m_pbRasterData);
    }
    return 1;
  }
  uint64_t lines = 0;
};

// Photograph-like content: gradients with fine noise, 64 different lines.
std::vector<uint8_t> PhotoLines(unsigned count) {
  std::vector<uint8_t> img(static_cast<size_t>(count) * kWidth * 3);
  std::mt19937 rng(1);
  for (unsigned y = 0; y < count; ++y)
    for (unsigned x = 0; x < kWidth; ++x) {
      uint8_t* p = &img[(static_cast<size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.003 + y * 0.05) + rng() % 7);
      p[1] = static_cast<uint8_t>(128 + 100 * std::cos(x * 0.002) + rng() % 7);
      p[2] = static_cast<uint8_t>((x * 255 / kWidth + rng() % 5) & 255);
    }
  return img;
}

void BM_LetterPage(benchmark::State& state) {
  cvntest::TempDir dir("cvnbench");
  std::vector<uint8_t> lut;
  lutpack::MakeDefaultLut3(lut);
  lutpack::WriteFile(dir.File("pa08.lut"), lut);
  const std::string table = dir.File("pa08");

  ZYTA::FRAMEWORK fw;
  fw.m_Properties.SetProperty("ColorTableFilename", table.c_str(), "Standard");
  EImageSharpen sharpen;
  EColorInline color;
  ERasterExpansionAlgorithm expand;
  Sink sink;
  for (ZYTA::EObject* e : {static_cast<ZYTA::EObject*>(&sharpen), static_cast<ZYTA::EObject*>(&color),
                           static_cast<ZYTA::EObject*>(&expand)}) {
    e->SetFramework(&fw);
    e->Initialize();
  }
  sharpen.GetSourcePad(0)->SetPeer(color.GetSinkPad(0));
  color.GetSourcePad(0)->SetPeer(expand.GetSinkPad(0));
  expand.GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));

  QStartDoc doc;
  sharpen.DataArrived(&doc, 0);
  // Family 5, descriptor 126: four planes at 600 rows, so one print line per
  // input line; sharpening on; edge to edge with 30 pixels of over-spray.
  QStartPage page;
  auto& p = page.m_Properties;
  p.SetProperty("DIZRasterFormat", 1u, "Standard");
  p.SetProperty("PrinterFamily", 5, "Standard");
  p.SetProperty("VerticalInputResolution", 600u, "Standard");
  p.SetProperty("PrintableWidth", kWidth, "Standard");
  p.SetProperty("PrintableHeight", kHeight, "Standard");
  p.SetProperty("ColorPreference", 2, "Standard");
  p.SetProperty("PageIntent", 1, "Standard");
  p.SetProperty("PrintQuality", 2, "Standard");
  p.SetProperty("RawMediaType", 3, "Standard");
  p.SetProperty("ImageSharpeningLevel", 5u, "Standard");
  p.SetProperty("EdgeToEdge", 1u, "Standard");
  p.SetProperty("ExpandRasters", 1u, "Standard");
  for (const char* k : {"TopOverSprayPixels", "BottomOverSprayPixels", "LeftOverSprayPixels", "RightOverSprayPixels"})
    p.SetProperty(k, kSpray, "Standard");
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", 126, "Standard");

  const unsigned distinct = 64;
  const std::vector<uint8_t> img = PhotoLines(distinct);
  QRGBContoneRaster raster;
  raster.m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(1);
  raster.m_b4PixelsPerRaster = kWidth;
  raster.m_b4BytesPerRaster = 3 * kWidth;
  raster.m_b4XStartOffsetPixel = 0;
  raster.m_b4XEndOffsetPixel = kWidth;
  QEndPage end;
  for (auto _ : state) {
    if (!sharpen.DataArrived(&page, 0)) {
      state.SkipWithError("page start refused");
      return;
    }
    for (uint32_t y = 0; y < kHeight; ++y) {
      // The engine copies each line into its page buffer before the push.
      raster.m_pbRasterData = const_cast<uint8_t*>(&img[static_cast<size_t>(y % distinct) * kWidth * 3]);
      raster.m_b4YStart = y;
      if (!sharpen.DataArrived(&raster, 0)) {
        state.SkipWithError("line refused");
        return;
      }
    }
    sharpen.DataArrived(&end, 0);
  }
  QEndDoc endDoc;
  sharpen.DataArrived(&endDoc, 0);
  // The time columns are per page (one page per iteration, in ms).
  const double pages = static_cast<double>(state.iterations());
  state.counters["Mpixel/s"] = benchmark::Counter(pages * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
  state.counters["lines/page"] = static_cast<double>(sink.lines) / (pages > 0 ? pages : 1);
}
BENCHMARK(BM_LetterPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
