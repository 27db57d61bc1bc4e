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

#include <string>
#include <vector>

#include "colorchain.h"
#include "cvntest/tempdir.h"
#include "defaulttables.h"
#include "lutpack.h"
#include "photolines.h"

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

void BM_LetterPage(benchmark::State& state) {
  cvntest::TempDir dir("cvnbench");
  std::vector<uint8_t> lut;
  lutpack::MakeDefaultLut3(lut);
  lutpack::WriteFile(dir.File("pa08.lut"), lut);
  const std::string table = dir.File("pa08");

  ZYTA::FRAMEWORK fw;
  fw.m_Properties.SetProperty("ColorTableFilename", table.c_str(), "Standard");
  Sink sink;
  ColorChain chain(&fw, sink);
  QStartDoc doc;
  chain.Push(&doc);
  // Family 5, descriptor 126: four planes at 600 rows, so one print line per
  // input line; sharpening on; edge to edge with 30 pixels of over-spray;
  // natural colours, normal quality, glossy paper.
  QStartPage page;
  FillChainPage(page, ChainPage{5, 126, kWidth, kHeight, kSpray, 5, 2, 2, 3});

  const unsigned distinct = 64;
  const std::vector<uint8_t> img = PhotoLines(distinct, kWidth);
  QRGBContoneRaster raster;
  raster.m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(1);
  raster.m_b4PixelsPerRaster = kWidth;
  raster.m_b4BytesPerRaster = 3 * kWidth;
  raster.m_b4XStartOffsetPixel = 0;
  raster.m_b4XEndOffsetPixel = kWidth;
  QEndPage end;
  for (auto _ : state) {
    if (!chain.Push(&page)) {
      state.SkipWithError("page start refused");
      return;
    }
    for (uint32_t y = 0; y < kHeight; ++y) {
      // The engine copies each line into its page buffer before the push.
      raster.m_pbRasterData = const_cast<uint8_t*>(&img[static_cast<size_t>(y % distinct) * kWidth * 3]);
      raster.m_b4YStart = y;
      if (!chain.Push(&raster)) {
        state.SkipWithError("line refused");
        return;
      }
    }
    chain.Push(&end);
  }
  QEndDoc endDoc;
  chain.Push(&endDoc);
  // The time columns are per page (one page per iteration, in ms).
  const double pages = static_cast<double>(state.iterations());
  state.counters["Mpixel/s"] = benchmark::Counter(pages * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
  state.counters["lines/page"] = static_cast<double>(sink.lines) / (pages > 0 ? pages : 1);
}
BENCHMARK(BM_LetterPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
