// Swath building throughput. Rotation and masking of one 8-inch row group,
// and whole pages (8 inches wide, 256 lines, a third of the pixels inked,
// three planes) through the swath builder with the test print mode and a
// 160-nozzle head: swaths per second and input MB/s at 600 and 1,200 dpi,
// one and two passes.
#include <benchmark/benchmark.h>

#include <diz/qraster.h>
#include <diz/rotator.h>
#include <diz/shingle.h>
#include <testswath/rig.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> Noise(size_t n) {
  std::vector<unsigned char> bytes(n);
  uint32_t s = 1;
  for (auto& b : bytes) {
    s = s * 1103515245u + 12345u;
    b = static_cast<unsigned char>((s >> 16) & (s >> 8));  // about a quarter of the bits
  }
  return bytes;
}

// Eight rows of one 8-inch line rotated into a swath column layout.
void BM_Rotate8(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * 8 / 8;  // 8 inches
  std::vector<unsigned char> rows[8];
  unsigned char* p[8];
  for (int r = 0; r < 8; ++r) {
    rows[r] = Noise(bytes + r);
    p[r] = rows[r].data();
  }
  const unsigned stride = 60;  // three colours of a 160-nozzle head
  std::vector<unsigned char> out(bytes * 8 * stride);
  Rotator8 rotator;
  for (auto _ : state) benchmark::DoNotOptimize(rotator.Rotate(p, 0, out.data(), 0, stride, bytes * 8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes * 8));
}
BENCHMARK(BM_Rotate8)->Arg(600)->Arg(1200);

void BM_Shingle50(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> row = Noise(bytes);
  Shingle50 shingler;
  unsigned int dots = 0;
  unsigned short mask = 0;
  for (auto _ : state) benchmark::DoNotOptimize(shingler.Shingle(++mask, 0, 0, &dots, row.data(), row.data() + bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Shingle50)->Arg(600)->Arg(1200);

void BM_SwathBuilderPage(benchmark::State& state) {
  const uint32_t dpi = static_cast<uint32_t>(state.range(0));
  const int passes = static_cast<int>(state.range(1));
  testswath::SwathRig rig(DIZ_CORE_STAGE_DIR "/lib");
  if (!rig.Ready()) {
    state.SkipWithError("core or test print mode not loadable");
    return;
  }
  rig.Set("TestPasses", passes);
  rig.Set("TestNozzles", 160);
  rig.capture.keepSwaths = false;
  rig.StartDocument();
  testswath::Planes page(8 * dpi, 256, 3);
  for (auto& plane : page.plane) plane = Noise(plane.size());
  // The lines are made once; the builder may write into them (it clears
  // bytes left of a span), which does not change what it does next time.
  const size_t size = page.Stride() * 3;
  std::vector<std::vector<unsigned char>> lines(page.height);
  std::vector<QCMYKBinaryRaster> rasters(page.height);
  for (uint32_t y = 0; y < page.height; ++y) {
    uint32_t first = 0, last = 0;
    testswath::SwathRig::BuildLine(page, y, size, lines[y], first, last);
    QCMYKBinaryRaster& r = rasters[y];
    r.m_eDIZRasterFormatType = RF_CMYKBINARY_CMY;
    r.m_b4YStart = y;
    r.m_b4XStartOffsetPixel = first;
    r.m_b4XEndOffsetPixel = last;
    r.m_b4PixelsPerRaster = page.width;
    r.m_b4BytesPerRaster = static_cast<uint32_t>(size);
    r.m_pbRasterData = lines[y].data();
  }
  for (auto _ : state) {
    rig.StartPage(page);
    rig.capture.page.reset();  // measure the builder, not the checker
    for (auto& r : rasters) rig.builder->DataArrived(&r, 0);
    rig.EndPage();
  }
  const double bytes = static_cast<double>(page.Stride()) * 3 * page.height;
  state.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<double>(state.iterations())));
  state.counters["swaths/s"] =
      benchmark::Counter(static_cast<double>(rig.capture.swathCount), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SwathBuilderPage)->Args({600, 1})->Args({600, 2})->Args({1200, 1})->Args({1200, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
