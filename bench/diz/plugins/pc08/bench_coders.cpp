// The Marrowen coders' throughput on rows of one 8-inch line at 600 and
// 1,200 dpi (four planes: 2,400 and 4,800 bytes), beside a plain memcpy of
// the same bytes in the same binary. Rows are blank (also: unchanged), sparse
// (5 % of the bytes inked), dense (90 %) or random; sixteen rows make a
// band or a plane. Buffers are made before the timed loop: nothing is
// allocated per row.
//
//   Args: pattern (0 blank, 1 sparse, 2 dense, 3 random), row bytes.
#include <benchmark/benchmark.h>
#include <pcg/crdrecompress.h>
#include <pcg/marrowenprintercommand.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRows = 16;

std::vector<unsigned char> Rows(int pattern, uint32_t rowBytes) {
  std::vector<unsigned char> rows(size_t{rowBytes} * kRows, 0);
  uint32_t state = 0x2545F491u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const uint32_t percent = pattern == 1 ? 5 : pattern == 2 ? 90 : 100;
  if (pattern == 0) return rows;
  for (unsigned char& b : rows) {
    if (next() % 100 < percent) b = static_cast<unsigned char>(pattern == 3 ? next() : next() % 255 + 1);
  }
  return rows;
}

void SetUp(benchmark::State& state, const char* pattern) {
  static const char* kNames[] = {"blank", "sparse", "dense", "random"};
  state.SetLabel(std::string(kNames[state.range(0)]) + " " + pattern);
}

void Finish(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Memcpy(benchmark::State& state) {
  const auto rowBytes = static_cast<uint32_t>(state.range(1));
  const std::vector<unsigned char> in = Rows(static_cast<int>(state.range(0)), rowBytes);
  std::vector<unsigned char> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetUp(state, "");
  Finish(state, in.size());
}

// Each row against the row before it (the first against a blank seed).
void BM_DeltaRows(benchmark::State& state) {
  const auto rowBytes = static_cast<uint32_t>(state.range(1));
  const std::vector<unsigned char> in = Rows(static_cast<int>(state.range(0)), rowBytes);
  const std::vector<unsigned char> blank(rowBytes, 0);
  CRDRECompress coder;
  coder.Initialize(rowBytes);
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRows; ++r) {
      const unsigned char* seed = r ? in.data() + size_t{r - 1} * rowBytes : blank.data();
      uint32_t length = 0;
      const unsigned char* code = nullptr;
      coder.DoCRDREncoding(seed, in.data() + size_t{r} * rowBytes, rowBytes, 1, &length, &code);
      benchmark::DoNotOptimize(code);
    }
  }
  SetUp(state, "");
  Finish(state, in.size());
}

// A band of sixteen rows against a seed, run-length pairs on or off.
void BM_DeltaBand(benchmark::State& state) {
  const auto rowBytes = static_cast<uint32_t>(state.range(1));
  const std::vector<unsigned char> in = Rows(static_cast<int>(state.range(0)), rowBytes);
  std::vector<unsigned char> seed(rowBytes, 0);
  std::vector<unsigned char> out(CRDRECompress::MaxBandLength(rowBytes, kRows));
  CRDRECompress coder;
  coder.Initialize(rowBytes);
  const auto runLength = static_cast<uint32_t>(state.range(2));
  for (auto _ : state) {
    std::memset(seed.data(), 0, seed.size());
    coder.SetSeedRowPointer(seed.data(), rowBytes);
    int32_t length = 0;
#if defined(CVN_FAMILY_PB08)
    (void)runLength;
    coder.CompressRasterDataBand(in.data(), static_cast<int32_t>(rowBytes), kRows, out.data(),
                                 static_cast<int32_t>(out.size()), &length);
#else
    coder.CompressRasterDataBand(in.data(), static_cast<int32_t>(rowBytes), kRows, out.data(),
                                 static_cast<int32_t>(out.size()), &length, runLength);
#endif
    benchmark::DoNotOptimize(length);
  }
  SetUp(state, runLength ? "pairs" : "literal");
  Finish(state, in.size());
}

// The rows as one swath plane, cut into units (byte-plane form, 80-byte
// fire groups; fire-group form, 40-byte fire groups).
void BM_Units(benchmark::State& state) {
  const auto rowBytes = static_cast<uint32_t>(state.range(1));
  const std::vector<unsigned char> in = Rows(static_cast<int>(state.range(0)), rowBytes);
  const bool bytePlane = state.range(2) == 0;
  const uint8_t b = bytePlane ? 80 : 40;
  const auto plane = static_cast<uint32_t>(in.size() / b * b);
  std::vector<unsigned char> out(MarrowenPrinterCommand::UnitCompressBound(plane));
  for (auto _ : state) {
    uint32_t n;
    if (bytePlane) {
      n = MarrowenPrinterCommand::Compress(out.data(), in.data(), plane, 1, b);
    } else {
      uint16_t groups = static_cast<uint16_t>(plane / b);
      n = MarrowenPrinterCommand::Compress(out.data(), in.data(), groups, b, 1);
    }
    benchmark::DoNotOptimize(n);
  }
  SetUp(state, bytePlane ? "byte plane" : "fire groups");
  Finish(state, plane);
}

// The rows as one swath plane of 120-byte word-mask blocks, direction 1
// or 0.
void BM_WordMasks(benchmark::State& state) {
  const auto rowBytes = static_cast<uint32_t>(state.range(1));
  const std::vector<unsigned char> in = Rows(static_cast<int>(state.range(0)), rowBytes);
  const auto plane = static_cast<uint32_t>(in.size() / 120 * 120);
  std::vector<unsigned char> out(plane);
  const auto direction = static_cast<uint8_t>(state.range(2));
  for (auto _ : state) benchmark::DoNotOptimize(MarrowenPrinterCommand::Compress(out.data(), in.data(), plane, direction));
  SetUp(state, direction ? "direction 1" : "direction 0");
  Finish(state, plane);
}

void Rows600And1200(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> third) {
  for (int64_t pattern = 0; pattern < 4; ++pattern)
    for (int64_t bytes : {2400, 4800})
      for (int64_t t : third) b->Args({pattern, bytes, t});
}

BENCHMARK(BM_Memcpy)->Apply([](benchmark::internal::Benchmark* b) { Rows600And1200(b, {0}); });
BENCHMARK(BM_DeltaRows)->Apply([](benchmark::internal::Benchmark* b) { Rows600And1200(b, {0}); });
BENCHMARK(BM_DeltaBand)->Apply([](benchmark::internal::Benchmark* b) { Rows600And1200(b, {1, 0}); });
BENCHMARK(BM_Units)->Apply([](benchmark::internal::Benchmark* b) { Rows600And1200(b, {0, 1}); });
BENCHMARK(BM_WordMasks)->Apply([](benchmark::internal::Benchmark* b) { Rows600And1200(b, {1, 0}); });

}  // namespace
