// Halftone kernels at 9,600 output columns against a plain Floyd-Steinberg
// loop on one 8-bit plane of the same width (halftonebench.h). The counter
// "per_px_plane" is the time per output pixel and plane.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "halftonebench.h"
#include "pa08/halftonekernels.h"

namespace {

using htbench::kColumns;
using htbench::PhotoLine;

void Report(benchmark::State& state, unsigned planes) { htbench::ReportPerPixel(state, planes); }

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

void BM_FloydSteinberg(benchmark::State& state) { htbench::FloydSteinberg(state, false); }
void BM_FloydSteinbergCarried(benchmark::State& state) { htbench::FloydSteinberg(state, true); }

}  // namespace

BENCHMARK(BM_FloydSteinberg);
BENCHMARK(BM_FloydSteinbergCarried);
BENCHMARK(BM_K2_100);
BENCHMARK(BM_CMY2_100);
BENCHMARK(BM_CMY2_100_Azurline_4);
BENCHMARK(BM_CMY2_100Coupled);
BENCHMARK(BM_K2_050_Azurline_4);
