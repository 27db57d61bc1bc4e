// Halftone kernels at 9,600 output columns against a plain Floyd-Steinberg
// loop on one 8-bit plane of the same width. The counter "per_px_plane" is
// the time per output pixel and plane.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pa08/halftonekernels.h"

namespace {

constexpr uint32_t kColumns = 9600;

// A line of a photo: a ramp across with some texture.
std::vector<uint8_t> PhotoLine(uint32_t width, unsigned planes) {
  std::vector<uint8_t> line(static_cast<size_t>(width) * planes);
  uint32_t x = 12345;
  for (unsigned p = 0; p < planes; ++p)
    for (uint32_t i = 0; i < width; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const int v = static_cast<int>(i * 255 / width) + static_cast<int>(x % 17) - 8 + 20 * static_cast<int>(p);
      line[p * width + i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return line;
}

void Report(benchmark::State& state, unsigned planes) {
  state.counters["per_px_plane"] = benchmark::Counter(double(kColumns) * planes,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void Kernel(benchmark::State& state, const char* name, uint32_t scale) {
  const HalftoneKernelEntry* entry = FindHalftoneKernel(name);
  const uint32_t width = kColumns / scale, P = (kColumns + 7) / 8;
  HalftoneSetup setup;
  setup.scale = scale;
  setup.width = width;
  setup.planeBytes[0] = P;
  setup.bytesPerRaster = P * entry->inputPlanes;
  std::unique_ptr<Halftone> k(entry->make(setup));
  if (!k || k->Initialize() != Halftone::kReady) {
    state.SkipWithError("kernel did not initialise");
    return;
  }
  std::vector<uint8_t> in = PhotoLine(width, entry->inputPlanes), out(setup.bytesPerRaster);
  unsigned line = 0;
  for (auto _ : state) {
    k->Convert(in.data(), out.data(), line++, 0, width);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, entry->inputPlanes);
}

void BM_K2_100(benchmark::State& state) { Kernel(state, "K2_100", 1); }
void BM_CMY2_100(benchmark::State& state) { Kernel(state, "CMY2_100", 1); }
void BM_CMY2_100_Azurline_4(benchmark::State& state) { Kernel(state, "CMY2_100_Azurline_4", 2); }
void BM_CMY2_100Coupled(benchmark::State& state) { Kernel(state, "CMY2_100Coupled", 2); }
void BM_K2_050_Azurline_4(benchmark::State& state) { Kernel(state, "K2_050_Azurline_4", 2); }

// Floyd-Steinberg on one plane as it is usually written: left to right,
// error rows of ints, the four weights 7, 3, 5 and 1 sixteenths; `carried`
// keeps the error to the right in a register instead of the row.
void FloydSteinberg(benchmark::State& state, bool carried) {
  std::vector<uint8_t> in = PhotoLine(kColumns, 1), out((kColumns + 7) / 8);
  std::vector<int> cur(kColumns + 2, 0), next(kColumns + 2, 0);
  for (auto _ : state) {
    std::memset(out.data(), 0, out.size());
    int right = 0;
    for (uint32_t x = 0; x < kColumns; ++x) {
      const int old = in[x] + cur[x + 1] + right;
      const int dot = old > 127;
      const int err = old - (dot ? 255 : 0);
      if (carried)
        right = err * 7 / 16;
      else
        cur[x + 2] += err * 7 / 16;
      next[x] += err * 3 / 16;
      next[x + 1] += err * 5 / 16;
      next[x + 2] += err / 16;
      out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (dot << (7 - (x & 7))));
    }
    cur.swap(next);
    std::fill(next.begin(), next.end(), 0);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, 1);
}

void BM_FloydSteinberg(benchmark::State& state) { FloydSteinberg(state, false); }
void BM_FloydSteinbergCarried(benchmark::State& state) { FloydSteinberg(state, true); }

}  // namespace

BENCHMARK(BM_FloydSteinberg);
BENCHMARK(BM_FloydSteinbergCarried);
BENCHMARK(BM_K2_100);
BENCHMARK(BM_CMY2_100);
BENCHMARK(BM_CMY2_100_Azurline_4);
BENCHMARK(BM_CMY2_100Coupled);
BENCHMARK(BM_K2_050_Azurline_4);
