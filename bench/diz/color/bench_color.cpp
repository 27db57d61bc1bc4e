// Throughput of the colour pipeline at 5,100-pixel lines, one core: the
// three-dimensional conversion on a photograph-like image and on flat fills
// (and the same conversion through Little CMS 2 when it is installed),
// sharpening, and raster expansion beside a memcpy of the same output bytes.
// After the run the ratios that matter are printed from the same run's
// figures. Nothing is allocated per line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(CVN_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include "dizcolor/inputraster.h"
#include "dizcolor/rasterexpansion.h"
#include "dizcolor/sharpen.h"
#include "photolines.h"

namespace {

constexpr unsigned kWidth = 5100;
constexpr unsigned kLines = 64;

void Rate(benchmark::State& state, double pixelsPerIteration) {
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * pixelsPerIteration / 1e6,
                                                  benchmark::Counter::kIsRate);
}

std::vector<uint8_t> PhotoLines() { return ::PhotoLines(kLines, kWidth); }
std::vector<uint8_t> FlatLines() { return std::vector<uint8_t>(static_cast<size_t>(kLines) * kWidth * 3, 180); }

// The four-plane 17 x 17 x 17 table both conversions use.
const std::vector<uint8_t>& Bin() {
  static const std::vector<uint8_t> bin = [] {
    std::vector<uint8_t> b(4 * 4913);
    std::mt19937 rng(2);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
  }();
  return bin;
}

void Convert3D(benchmark::State& state, bool flat) {
  RGBInputRaster reader;
  reader.SetupColorConvert('V');
  std::vector<uint8_t> bin = Bin();
  for (auto& e : reader.GetConverter()->m_apbBins) e = bin.data();
  std::vector<uint8_t> img = flat ? FlatLines() : PhotoLines();
  std::vector<uint8_t> out(4 * kWidth);
  unsigned y = 0;
  for (auto _ : state) {
    reader.Convert(&img[static_cast<size_t>(y % kLines) * kWidth * 3], out.data(), 0, kWidth, kWidth);
    benchmark::DoNotOptimize(out.data());
    ++y;
  }
  Rate(state, kWidth);
}
void BM_Convert3DPhoto(benchmark::State& state) { Convert3D(state, false); }
void BM_Convert3DFlat(benchmark::State& state) { Convert3D(state, true); }
BENCHMARK(BM_Convert3DPhoto);
BENCHMARK(BM_Convert3DFlat);

#if defined(CVN_HAVE_LCMS2)
// The same conversion through Little CMS 2: an 8-bit RGB to 8-bit CMYK
// transform through a device link built in memory from the same table,
// default flags. Our table runs along 255 - R, G, B; the link's grid along
// R, G, B, so node i of the link is node 16 - i of ours.
void LittleCms(benchmark::State& state, bool flat) {
  const std::vector<uint8_t>& bin = Bin();
  std::vector<cmsUInt16Number> grid(4913 * 4);
  for (unsigned i = 0; i < 17; ++i)
    for (unsigned j = 0; j < 17; ++j)
      for (unsigned k = 0; k < 17; ++k) {
        const unsigned node = (i * 17 + j) * 17 + k, ours = (16 - i) * 289 + (16 - j) * 17 + (16 - k);
        for (unsigned p = 0; p < 4; ++p) grid[node * 4 + p] = static_cast<cmsUInt16Number>(bin[p * 4913 + ours] * 257);
      }
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigCmykData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 4);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 17, 3, 4, grid.data()));
  cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  cmsHTRANSFORM transform = cmsCreateTransform(link, TYPE_RGB_8, nullptr, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
  cmsCloseProfile(link);
  if (!transform) {
    state.SkipWithError("Little CMS made no transform");
    return;
  }
  std::vector<uint8_t> img = flat ? FlatLines() : PhotoLines();
  std::vector<uint8_t> out(4 * kWidth);
  unsigned y = 0;
  for (auto _ : state) {
    cmsDoTransform(transform, &img[static_cast<size_t>(y % kLines) * kWidth * 3], out.data(), kWidth);
    benchmark::DoNotOptimize(out.data());
    ++y;
  }
  cmsDeleteTransform(transform);
  Rate(state, kWidth);
}
void BM_LittleCmsPhoto(benchmark::State& state) { LittleCms(state, false); }
void BM_LittleCmsFlat(benchmark::State& state) { LittleCms(state, true); }
BENCHMARK(BM_LittleCmsPhoto);
BENCHMARK(BM_LittleCmsFlat);
#endif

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
  Rate(state, kWidth);
}
BENCHMARK(BM_Sharpen);

// A Letter page's line at 600 dpi with 30 pixels of over-spray on each side.
const dizcolor::ExpansionGeometry& Geometry() {
  static const dizcolor::ExpansionGeometry g = dizcolor::ComputeExpansionGeometry(6600, kWidth, 30, 30, 30, 30);
  return g;
}

void BM_Expansion(benchmark::State& state) {
  RasterExpansion x;
  const auto& g = Geometry();
  x.Initialize(g.Gv, g.Gh, kWidth, 6600, g.EW, g.EH, 30, 30, 30, 30);
  std::vector<uint8_t> in(4 * kWidth), out(4 * g.EW);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);
  unsigned s = 0, e = 0, y = 0;
  for (auto _ : state) {
    x.HorizontalExpansionAlgorithm(in.data(), 0, kWidth, out.data(), &s, &e, 4, kWidth);
    x.VerticalExpansionAlgorithm(y++, &s);
    benchmark::DoNotOptimize(out.data());
  }
  Rate(state, kWidth);
}
BENCHMARK(BM_Expansion);

// What the expansion writes, copied plainly.
void BM_ExpansionMemcpy(benchmark::State& state) {
  const size_t bytes = 4 * static_cast<size_t>(Geometry().EW);
  std::vector<uint8_t> in(bytes, 90), out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Rate(state, kWidth);
}
BENCHMARK(BM_ExpansionMemcpy);

// Keeps every benchmark's pixel rate for the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("Mpixel/s");
      if (it != run.counters.end() && !run.error_occurred) rates[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Ratio(const char* what, const char* a, const char* b, double goal) const {
    auto x = rates.find(a), y = rates.find(b);
    if (x == rates.end() || y == rates.end() || y->second <= 0) return;
    const double r = x->second / y->second;
    std::printf("%-48s %8.2f  (goal %s %.3g)\n", what, r, r >= goal ? ">=" : "NOT >=", goal);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios of this run:\n");
  reporter.Ratio("3D conversion photo / Little CMS photo", "BM_Convert3DPhoto", "BM_LittleCmsPhoto", 4);
  reporter.Ratio("3D conversion flat / Little CMS flat", "BM_Convert3DFlat", "BM_LittleCmsFlat", 20);
  reporter.Ratio("raster expansion / memcpy of its output", "BM_Expansion", "BM_ExpansionMemcpy", 0.125);
  if (reporter.rates.count("BM_Sharpen"))
    std::printf("%-48s %8.1f  (goal >= 150 Mpixel/s)\n", "sharpening Mpixel/s", reporter.rates["BM_Sharpen"]);
  benchmark::Shutdown();
  return 0;
}
