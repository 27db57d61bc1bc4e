// Halftone kernels at 9,600 output columns (K, CMY, CMYK and CMYKcm) against
// a plain Floyd-Steinberg loop on one 8-bit plane of the same width
// (halftonebench.h). The counter "per_px_plane" is the time per output
// pixel and plane.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "halftonebench.h"
#include "pa08/diffusion.h"
#include "pa08/halftonekernels.h"

namespace {

using htbench::kColumns;
using htbench::PhotoLine;

void Report(benchmark::State& state, unsigned planes) { htbench::ReportPerPixel(state, planes); }

// `decisions`: output positions a line decides per input pixel, all planes
// (0: every plane at the scale); "per_decision" is the time per position.
// `colourTimes`: the colour planes' columns per output column.
void Kernel(benchmark::State& state, const char* name, uint32_t scale, uint32_t decisions = 0,
            uint32_t colourTimes = 1) {
  const HalftoneKernelEntry* entry = FindHalftoneKernel(name);
  const uint32_t width = kColumns / scale, P = (kColumns + 7) / 8;
  HalftoneSetup setup;
  setup.scale = scale;
  setup.width = width;
  setup.planeBytes[0] = colourTimes * P;
  setup.planeBytes[1] = entry->inputPlanes > 3 ? P : 0;
  setup.bytesPerRaster = P * static_cast<uint32_t>(std::strlen(entry->outputPlanes) + 3 * (colourTimes - 1));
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
  if (decisions == 0) decisions = scale * entry->inputPlanes;
  state.counters["per_decision"] =
      benchmark::Counter(double(width) * decisions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_K2_100(benchmark::State& state) { Kernel(state, "K2_100", 1); }
void BM_CMY2_100(benchmark::State& state) { Kernel(state, "CMY2_100", 1); }
void BM_CMY2_100_Azurline_4(benchmark::State& state) { Kernel(state, "CMY2_100_Azurline_4", 2); }
void BM_CMY2_100Coupled(benchmark::State& state) { Kernel(state, "CMY2_100Coupled", 2); }
void BM_K2_050_Azurline_4(benchmark::State& state) { Kernel(state, "K2_050_Azurline_4", 2); }
// The kernels of three to six planes walk their planes in the lanes of one
// register; "plane by plane" is their walk without them.
void FourAndSixPlanes(benchmark::State& state, const char* name, bool lanes) {
  pa08ht::AllowLaneWalk(lanes);
  Kernel(state, name, 2);
  pa08ht::AllowLaneWalk(true);
}

// The normal and best modes' kernels of colour and black pages: the Mixed
// kernel decides two colour positions and one black per pixel and plane.
void BM_CMYK22_050100_Mixed_Azurline_4(benchmark::State& state) {
  pa08ht::AllowLaneWalk(state.range(0) != 0);
  Kernel(state, "CMYK22_050100_Mixed_Azurline_4", 1, 7, 2);
  pa08ht::AllowLaneWalk(true);
}
void BM_CMYK22_100075_Mixed_Azurline_4(benchmark::State& state) {
  pa08ht::AllowLaneWalk(state.range(0) != 0);
  Kernel(state, "CMYK22_100075_Mixed_Azurline_4", 2);
  pa08ht::AllowLaneWalk(true);
}

// The six-plane kernels' wide lanes (sixteen, where the processor has them)
// against eight.
void SixPlanesWide(benchmark::State& state, const char* name, bool wide) {
  pa08ht::AllowWideLanes(wide);
  Kernel(state, name, 2);
  pa08ht::AllowWideLanes(true);
}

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
BENCHMARK(BM_CMYK22_050100_Mixed_Azurline_4)->ArgName("lanes")->Arg(1)->Arg(0);
BENCHMARK(BM_CMYK22_100075_Mixed_Azurline_4)->ArgName("lanes")->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(FourAndSixPlanes, CMYK22_100050, "CMYK22_100050", true);
BENCHMARK_CAPTURE(FourAndSixPlanes, CMYK22_100050_Azurline_4, "CMYK22_100050_Azurline_4", true);
BENCHMARK_CAPTURE(FourAndSixPlanes, CMYKcm22_100050Coupled, "CMYKcm22_100050Coupled", true);
BENCHMARK_CAPTURE(FourAndSixPlanes, CMYKcm22_050025_Azurline_8_2x4, "CMYKcm22_050025_Azurline_8_2x4", true);
BENCHMARK_CAPTURE(SixPlanesWide, CMYKcm22_100050_Azurline_4_Wide, "CMYKcm22_100050_Azurline_4", true);
BENCHMARK_CAPTURE(SixPlanesWide, CMYKcm22_100050_Azurline_4_Narrow, "CMYKcm22_100050_Azurline_4", false);
BENCHMARK_CAPTURE(FourAndSixPlanes, CMYK22_100050_PlaneByPlane, "CMYK22_100050", false);
BENCHMARK_CAPTURE(FourAndSixPlanes, CMYKcm22_100050Coupled_PlaneByPlane, "CMYKcm22_100050Coupled", false);
BENCHMARK_CAPTURE(FourAndSixPlanes, CMY2_100Coupled_PlaneByPlane, "CMY2_100Coupled", false);
