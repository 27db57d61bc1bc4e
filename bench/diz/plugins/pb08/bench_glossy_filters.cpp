// The glossy raster filters on a 9,600-pixel line (1,200 bytes per plane) of
// random dots, against a plain loop that doubles every pixel of the same
// planes bit by bit. Counters: ns per input pixel per pass, and allocations
// per line (counted by the replaced operator new).
#include <benchmark/benchmark.h>
#include <dorminth/dotmanagement.h>
#include <dorminth/glossyfilters.h>

#include <memory>
#include <random>
#include <vector>

#include "countingnew.h"

namespace {

constexpr uint32_t kBytes = 1200;  // 9,600 pixels per plane

std::vector<unsigned char> RandomLine(unsigned planes) {
  std::mt19937 random(7);
  std::vector<unsigned char> line(static_cast<size_t>(planes) * kBytes);
  for (unsigned char& b : line) b = static_cast<unsigned char>(random() & random());  // a quarter of the pixels
  return line;
}

struct Mode {
  DorminthFilter kind;
  int32_t descriptor;
  unsigned reads, written, passes;
};
const Mode kModes[] = {
    {DorminthFilter::kBetterGlossy, 108, 9, 9, 3},
    {DorminthFilter::kBestGlossy, 109, 9, 9, 3},
    {DorminthFilter::kBetterGlossy1, 108, 18, 9, 3},
};

void BM_GlossyFilter(benchmark::State& state) {
  const Mode& mode = kModes[state.range(0)];
  std::unique_ptr<RasterFilterBase> filter(MakeDorminthRasterFilter(mode.kind));
  filter->SetInputPlanes(static_cast<uint8_t>(mode.reads));
  filter->SetNumberOfPlanes(static_cast<uint8_t>(mode.written));
  filter->Initialize(2 * mode.written * kBytes);
  std::vector<unsigned char> input = RandomLine(mode.reads);
  uint32_t y = 0;
  const uint64_t before = benchalloc::count.load();
  for (auto _ : state) {
    unsigned char* line = input.data();
    uint32_t S = 0, E = kBytes, P = kBytes, pixels = 8 * kBytes;
    filter->FilterCurrentRaster(line, y++, &S, &E, &P, &pixels, mode.descriptor);
    benchmark::DoNotOptimize(line);
  }
  const double lines = static_cast<double>(state.iterations());
  state.counters["ns/px/pass"] = benchmark::Counter(lines * 8 * kBytes * mode.passes,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/line"] = static_cast<double>(benchalloc::count.load() - before) / lines;
}
BENCHMARK(BM_GlossyFilter)->Arg(0)->Arg(1)->Arg(2)->ArgName("Better108_Best109_ThreeLevel108");

// The second expansion of descriptor 109 on a same-width line.
void BM_SecondExpansion(benchmark::State& state) {
  std::unique_ptr<RasterFilterBase> filter(MakeDorminthRasterFilter(DorminthFilter::kBestGlossy));
  filter->SetFilterRasterKcmOnlyFlag(1);
  filter->SetInputPlanes(9);
  filter->SetNumberOfPlanes(9);
  filter->Initialize(9 * kBytes);
  std::vector<unsigned char> input = RandomLine(9);
  const uint64_t before = benchalloc::count.load();
  for (auto _ : state) {
    unsigned char* line = input.data();
    uint32_t S = 0, E = kBytes, P = kBytes, pixels = 8 * kBytes;
    filter->RasterSecondExpansion(line, 0, &S, &E, &P, &pixels, 109);
    benchmark::DoNotOptimize(line);
  }
  const double lines = static_cast<double>(state.iterations());
  state.counters["ns/px/pass"] =
      benchmark::Counter(lines * 8 * kBytes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/line"] = static_cast<double>(benchalloc::count.load() - before) / lines;
}
BENCHMARK(BM_SecondExpansion);

// The yardstick: every pixel of the same planes doubled bit by bit into a
// cleared buffer (the left output pixel set), three planes per pass.
void BM_PlainDoubling(benchmark::State& state) {
  const unsigned planes = static_cast<unsigned>(state.range(0));
  std::vector<unsigned char> input = RandomLine(planes);
  std::vector<unsigned char> output(2 * static_cast<size_t>(planes) * kBytes);
  for (auto _ : state) {
    std::fill(output.begin(), output.end(), 0);
    for (unsigned p = 0; p < planes; ++p) {
      const unsigned char* in = input.data() + static_cast<size_t>(p) * kBytes;
      unsigned char* out = output.data() + 2 * static_cast<size_t>(p) * kBytes;
      for (uint32_t x = 0; x < 8 * kBytes; ++x)
        if ((in[x >> 3] >> (7 - (x & 7))) & 1) out[(2 * x) >> 3] |= static_cast<unsigned char>(0x80 >> ((2 * x) & 7));
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["ns/px/pass"] = benchmark::Counter(static_cast<double>(state.iterations()) * 8 * kBytes * planes / 3,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainDoubling)->Arg(9)->Arg(18)->ArgName("planes");

}  // namespace
