// Span scan of one 5,100-pixel RGB page line (ns per line), full ink and
// blank: the blank line is the worst case, every pixel is looked at.
#include <benchmark/benchmark.h>

#include <diz/qraster.h>

#include <vector>

namespace {

void ScanLine(benchmark::State& state, unsigned char fill) {
  const uint32_t pixels = 5100;
  std::vector<unsigned char> line(pixels * 3, fill);
  QRGBContoneRaster raster;
  raster.m_eDIZRasterFormatType = RF_RGBCONTONE_RGBRGB;
  raster.m_b4PixelsPerRaster = pixels;
  raster.m_b4BytesPerRaster = static_cast<uint32_t>(line.size());
  raster.m_pbRasterData = line.data();
  for (auto _ : state) {
    raster.CalculateRasterOffsets();
    benchmark::DoNotOptimize(raster.m_b4XStartOffsetPixel);
    benchmark::DoNotOptimize(raster.m_b4XEndOffsetPixel);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SpanFullInk(benchmark::State& state) { ScanLine(state, 0); }
void BM_SpanBlank(benchmark::State& state) { ScanLine(state, 255); }

}  // namespace

BENCHMARK(BM_SpanFullInk);
BENCHMARK(BM_SpanBlank);
