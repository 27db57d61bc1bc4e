// Pellion kernels at 9,600 output columns against the plain Floyd-Steinberg
// loop on one 8-bit plane of the same width (halftonebench.h): time per
// output dot and plane.
#include <mono/pellionhalftone.h>

#include <memory>
#include <vector>

#include "../plugins/halftonebench.h"

namespace {

// One kernel as the element builds it, `planes` output planes at `scale`.
void RunKernel(benchmark::State& state, const char* name, unsigned planes, uint32_t scale) {
  const uint32_t width = htbench::kColumns / scale;
  const uint32_t B = ((scale * width - 1) >> 3) + 1;
  pellion::Selection row{name, static_cast<uint8_t>(planes), RF_CMYKBINARY_CMYK, 0, 1, pellion::ScaleRule::kAny};
  HalftoneSetup s;
  s.scale = scale;
  s.width = width;
  s.planeBytes[0] = s.planeBytes[1] = B;
  s.bytesPerRaster = B * planes;
  std::unique_ptr<Halftone> k(pellion::MakeKernel(row, s));
  if (!k || k->Initialize() != Halftone::kReady) {
    state.SkipWithError("kernel not built");
    return;
  }
  std::vector<uint8_t> in = htbench::PhotoLine(width, planes), out(s.bytesPerRaster);
  unsigned line = 0;
  for (auto _ : state) {
    k->Convert(in.data(), out.data(), line++, 0, width);
    benchmark::DoNotOptimize(out.data());
  }
  htbench::ReportPerPixel(state, planes, scale * width);
}

void BM_CMYK22_050100_Azurline_2(benchmark::State& state) { RunKernel(state, "CMYK22_050100_Azurline_2", 4, 4); }
void BM_CMY2_100_Azurline_2(benchmark::State& state) { RunKernel(state, "CMY2_100_Azurline_2", 3, 2); }
// The draft kernel at its one scale: 9,600 pixels, two diffused dots each.
void BM_CMYK22_Draft(benchmark::State& state) { RunKernel(state, "CMYK22_Draft", 4, 1); }
void BM_FloydSteinberg(benchmark::State& state) { htbench::FloydSteinberg(state, false); }

BENCHMARK(BM_CMYK22_050100_Azurline_2);
BENCHMARK(BM_CMY2_100_Azurline_2);
BENCHMARK(BM_CMYK22_Draft);
BENCHMARK(BM_FloydSteinberg);

}  // namespace
