// QDSD kernels at 9,600 output columns against a plain Floyd-Steinberg loop
// on one 8-bit plane of the same width (halftonebench.h), and one line
// through the halftone element with the allocations it makes. The counter
// "per_px_plane" is the time per output pixel and plane; two-pass kernels
// diffuse every pixel twice within that time.
#include <benchmark/benchmark.h>
#include <diz/qendpage.h>
#include <diz/qraster.h>
#include <diz/qstartpage.h>
#include <zyta/pad.h>

#include <vector>

#include "dorminth/ehalftonemodule.h"
#include "dorminth/qdsd.h"
#include "countingnew.h"
#include "halftonebench.h"

namespace {

using htbench::kColumns;

// A member over its own buffers (a row for every slot), line after line,
// at its selection row's NumPix (600 dpi input) and shifts.
struct Shifts {
  uint16_t cmy, light, k;
};
void Member(benchmark::State& state, const qdsd::Member& member, uint32_t numPix, Shifts shifts, bool twoPass) {
  const uint32_t width = kColumns / numPix, B = (kColumns + 7) / 8;
  std::vector<std::vector<int16_t>> rows(qdsd::kSlots, std::vector<int16_t>(kColumns + 2, 0));
  std::vector<uint8_t> out(B * member.lines), in = htbench::PhotoLine(width, member.inputPlanes);
  qdsd::State s;
  s.numPix = numPix;
  s.width = width;
  s.shiftCMY = shifts.cmy;
  s.shiftcmy = shifts.light;
  s.shiftK = shifts.k;
  s.twoPass = twoPass;
  for (int slot = 0; slot < qdsd::kSlots; ++slot) s.rows[slot] = rows[slot].data();
  s.out = out.data();
  uint32_t line = 0;
  for (auto _ : state) {
    qdsd::Run(member, s, in.data(), line++, 0, width);
    benchmark::DoNotOptimize(out.data());
  }
  htbench::ReportPerPixel(state, member.planeCount);
}

void BM_CcMmYyKcm22QDSD_25_25_50(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_25_25_50, 2, {2, 2, 3}, false);
}
void BM_CcMmYyKcm22QDSD_50_50_100_1x2(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_50_50_100_1x2, 1, {3, 3, 4}, false);
}
void BM_CcMmYyKcm22QDSD_25_50_100_Coupled(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_25_50_100_Coupled, 2, {2, 3, 4}, false);
}
void BM_CcMmYyKcm22QDSD_6_25_12_5_25_Coupled(benchmark::State& state) {
  Member(state, qdsd::kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, 4, {0, 1, 2}, true);
}

void BM_K2QDSD_100(benchmark::State& state) { Member(state, qdsd::kK2QDSD_100, 1, {0, 0, 4}, false); }
void BM_K2QDSD_25_TwoPass(benchmark::State& state) { Member(state, qdsd::kK2QDSD_25, 2, {0, 0, 2}, true); }
void BM_K2QDSD_50_Fast(benchmark::State& state) { Member(state, qdsd::kK2QDSD_50_Fast, 1, {0, 0, 3}, false); }

void BM_FloydSteinberg(benchmark::State& state) { htbench::FloydSteinberg(state, false); }
void BM_FloydSteinbergCarried(benchmark::State& state) { htbench::FloydSteinberg(state, true); }

class Drain : public ZYTA::EObject {
 public:
  Drain() { AddSinkPad(new ZYTA::SINKPAD(this, 0)); }
  int DataArrived(ZYTA::QObject*, unsigned short) override { return 1; }
};

// A page of descriptor 8 at 600 dpi (K2QDSD_100) through the element: the
// contone raster in, the binary raster handed on. "allocs_per_line" counts
// what the element allocates per line.
void BM_ElementLine(benchmark::State& state) {
  EHalftoneModule element;
  Drain drain;
  element.Initialize();
  element.GetSourcePad(0)->SetPeer(drain.GetSinkPad(0));
  QStartPage page;
  page.m_Properties.SetProperty("PrintableWidth", kColumns);
  page.m_Properties.SetProperty("HorizontalInputResolution", 600u);
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", 8);
  if (!element.DataArrived(&page, 0)) {
    state.SkipWithError("page refused");
    return;
  }
  std::vector<uint8_t> in = htbench::PhotoLine(kColumns, 1);
  QCMYKContoneRaster raster;
  raster.m_pbRasterData = in.data();
  raster.m_b4BytesPerRaster = kColumns;
  raster.m_b4PixelsPerRaster = kColumns;
  raster.m_b4XEndOffsetPixel = kColumns;
  const uint64_t before = benchalloc::count.load();
  uint64_t lines = 0;
  for (auto _ : state) {
    raster.m_b4YStart = static_cast<uint32_t>(lines++);
    benchmark::DoNotOptimize(element.DataArrived(&raster, 0));
  }
  state.counters["allocs_per_line"] = double(benchalloc::count.load() - before) / double(lines ? lines : 1);
  raster.m_pbRasterData = nullptr;
  QEndPage end;
  element.DataArrived(&end, 0);
  htbench::ReportPerPixel(state, 1);
}

}  // namespace

BENCHMARK(BM_FloydSteinberg);
BENCHMARK(BM_FloydSteinbergCarried);
BENCHMARK(BM_K2QDSD_100);
BENCHMARK(BM_K2QDSD_25_TwoPass);
BENCHMARK(BM_K2QDSD_50_Fast);
BENCHMARK(BM_ElementLine);
BENCHMARK(BM_CcMmYyKcm22QDSD_25_25_50);
BENCHMARK(BM_CcMmYyKcm22QDSD_50_50_100_1x2);
BENCHMARK(BM_CcMmYyKcm22QDSD_25_50_100_Coupled);
BENCHMARK(BM_CcMmYyKcm22QDSD_6_25_12_5_25_Coupled);
// The colour members: the three-level planes, the coupled pair, seven
// planes, merges; then the other sub-pixel and nine-plane members.
BENCHMARK_CAPTURE(Member, CCccMMmmYYyyKKccmm33QDSD_100_100_200, qdsd::kCCccMMmmYYyyKKccmm33QDSD_100_100_200, 1,
                  Shifts{4, 4, 5}, false);
BENCHMARK_CAPTURE(Member, CcMmYy22QDSD_25_50_Coupled, qdsd::kCcMmYy22QDSD_25_50_Coupled, 2, Shifts{2, 3, 2}, false);
BENCHMARK_CAPTURE(Member, CcMmYyK22QDSD_25_25_50, qdsd::kCcMmYyK22QDSD_25_25_50, 2, Shifts{2, 2, 3}, false);
BENCHMARK_CAPTURE(Member, CMYK22QDSD_100_100, qdsd::kCMYK22QDSD_100_100, 1, Shifts{4, 4, 4}, false);
BENCHMARK_CAPTURE(Member, CcMmYyKKccmm23QDSD_50_50_200, qdsd::kCcMmYyKKccmm23QDSD_50_50_200, 1, Shifts{3, 3, 5},
                  false);
BENCHMARK_CAPTURE(Member, CcMmYyKKccmm23QDSD_25_25_50_Fast, qdsd::kCcMmYyKKccmm23QDSD_25_25_50_Fast, 1,
                  Shifts{2, 2, 3}, false);
BENCHMARK_CAPTURE(Member, CMYKcm22QDSD_100_100, qdsd::kCMYKcm22QDSD_100_100, 1, Shifts{4, 4, 4}, false);
BENCHMARK_CAPTURE(Member, CcMmYyK22QDSD_50_50_50_1x2, qdsd::kCcMmYyK22QDSD_50_50_50_1x2, 1, Shifts{3, 3, 3}, false);
BENCHMARK_CAPTURE(Member, CcMmYyK22QDSD_50_50_50_2x1, qdsd::kCcMmYyK22QDSD_50_50_50_2x1, 1, Shifts{3, 3, 3}, false);
