// Masking and counting speed of the tapering shinglers over one swath: 640
// rows of a 8.5-inch line at 2,400 dpi (2,550 bytes each), every row through
// the shingler with its own nozzle number. The reference is a plain loop
// that ANDs the same bytes with one word and counts them with the same table.
#include <benchmark/benchmark.h>
#include <diz/shinglemanager.h>
#include <mono/taperingshinglers.h>

#include <memory>
#include <vector>

namespace {

constexpr unsigned kRows = 640;
constexpr size_t kRowBytes = 2550;

std::vector<unsigned char> Swath() {
  std::vector<unsigned char> s(kRows * kRowBytes);
  uint32_t x = 12345;
  for (unsigned char& b : s) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  return s;
}

unsigned PlainMaskAndCount(uint32_t mask, unsigned char* p, unsigned char* end) {
  const unsigned char m[4] = {static_cast<unsigned char>(mask >> 24), static_cast<unsigned char>(mask >> 16),
                              static_cast<unsigned char>(mask >> 8), static_cast<unsigned char>(mask)};
  unsigned dots = 0;
  for (size_t i = 0; p + i < end; ++i) {
    p[i] &= m[i & 3];
    dots += ShingleBase::kBitCount[p[i]];
  }
  return dots;
}

void BM_PlainLoop(benchmark::State& state) {
  std::vector<unsigned char> swath = Swath();
  unsigned dots = 0;
  for (auto _ : state) {
    for (unsigned row = 0; row < kRows; ++row) {
      unsigned char* p = swath.data() + row * kRowBytes;
      dots += PlainMaskAndCount(0xFFFFFFFFu, p, p + kRowBytes);
    }
    benchmark::DoNotOptimize(dots);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kRowBytes);
}

void BM_Shingler(benchmark::State& state) {
  std::unique_ptr<Shingler> s(ShingleManager::CreateShingler(static_cast<unsigned char>(state.range(0))));
  std::vector<unsigned char> swath = Swath();
  unsigned dots = 0;
  for (auto _ : state) {
    for (unsigned row = 0; row < kRows; ++row) {
      unsigned char* p = swath.data() + row * kRowBytes;
      s->Shingle(static_cast<unsigned short>(row & 3), 0, static_cast<unsigned short>(row), &dots, p, p + kRowBytes);
    }
    benchmark::DoNotOptimize(dots);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kRowBytes);
}

}  // namespace

BENCHMARK(BM_PlainLoop);
// Modes 23 (Shingle50_tapering), 24 (Shingle_taperedge), 25 (Shingle50_taperedge).
BENCHMARK(BM_Shingler)->Arg(23)->Arg(24)->Arg(25);
