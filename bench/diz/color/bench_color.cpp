// Throughput of the colour pipeline at 5,100-pixel lines: three-dimensional
// conversion on a photograph-like image and on flat fills, sharpening, and
// raster expansion. Nothing is allocated per line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dizcolor/inputraster.h"
#include "dizcolor/rasterexpansion.h"
#include "dizcolor/sharpen.h"

namespace {

constexpr unsigned kWidth = 5100;
constexpr unsigned kLines = 64;

// Smooth gradients with fine noise, like a scanned photograph: few repeated
// pixels, so the memo rarely helps.
std::vector<uint8_t> PhotoLines() {
  std::vector<uint8_t> img(static_cast<size_t>(kLines) * kWidth * 3);
  std::mt19937 rng(1);
  for (unsigned y = 0; y < kLines; ++y)
    for (unsigned x = 0; x < kWidth; ++x) {
      uint8_t* p = &img[(static_cast<size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.003 + y * 0.05) + rng() % 7);
      p[1] = static_cast<uint8_t>(128 + 100 * std::cos(x * 0.002) + rng() % 7);
      p[2] = static_cast<uint8_t>((x * 255 / kWidth + rng() % 5) & 255);
    }
  return img;
}

void Convert3D(benchmark::State& state, bool flat) {
  RGBInputRaster reader;
  reader.SetupColorConvert('V');
  std::vector<uint8_t> bin(4 * 4913);
  std::mt19937 rng(2);
  for (auto& v : bin) v = static_cast<uint8_t>(rng());
  for (auto& e : reader.GetConverter()->m_apbBins) e = bin.data();
  std::vector<uint8_t> img = flat ? std::vector<uint8_t>(static_cast<size_t>(kLines) * kWidth * 3, 180) : PhotoLines();
  std::vector<uint8_t> out(4 * kWidth);
  unsigned y = 0;
  for (auto _ : state) {
    reader.Convert(&img[static_cast<size_t>(y % kLines) * kWidth * 3], out.data(), 0, kWidth, kWidth);
    benchmark::DoNotOptimize(out.data());
    ++y;
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth / 1e6, benchmark::Counter::kIsRate);
}
void BM_Convert3DPhoto(benchmark::State& state) { Convert3D(state, false); }
void BM_Convert3DFlat(benchmark::State& state) { Convert3D(state, true); }
BENCHMARK(BM_Convert3DPhoto);
BENCHMARK(BM_Convert3DFlat);

struct NullSink : dizcolor::SharpenSink {
  int SendLine(const dizcolor::RasterFields&, unsigned char* data) override {
    benchmark::DoNotOptimize(data);
    return 1;
  }
};

void BM_Sharpen(benchmark::State& state) {
  dizcolor::Sharpener s;
  s.Begin(1, kWidth, 5);
  auto img = PhotoLines();
  NullSink sink;
  dizcolor::RasterFields f;
  f.format = 1;
  f.xEndOffset = kWidth;
  f.pixelsPerRaster = kWidth;
  f.bytesPerRaster = 3 * kWidth;
  uint32_t y = 0;
  for (auto _ : state) {
    f.yStart = y;
    s.TakeLine(f, &img[static_cast<size_t>(y % kLines) * kWidth * 3], sink);
    ++y;
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sharpen);

void BM_Expansion(benchmark::State& state) {
  RasterExpansion x;
  const auto g = dizcolor::ComputeExpansionGeometry(6600, kWidth, 30, 30, 30, 30);
  x.Initialize(g.Gv, g.Gh, kWidth, 6600, g.EW, g.EH, 30, 30, 30, 30);
  std::vector<uint8_t> in(4 * kWidth, 90), out(4 * g.EW);
  unsigned s = 0, e = 0, y = 0;
  for (auto _ : state) {
    x.HorizontalExpansionAlgorithm(in.data(), 0, kWidth, out.data(), &s, &e, 4, kWidth);
    x.VerticalExpansionAlgorithm(y++, &s);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Expansion);

}  // namespace
