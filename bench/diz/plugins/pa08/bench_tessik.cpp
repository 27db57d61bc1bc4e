// The Tessik print mode's per-nozzle answers beside an empty virtual call in
// the same binary (one iteration: 320 calls), and a page start; "allocs"
// counts heap allocations (the per-nozzle calls must make none).
#include <benchmark/benchmark.h>
#include <diz/printhead.h>
#include <zyta/properties.h>

#include "countingnew.h"
#include "tessikdrive.h"

#include <chrono>
#include <memory>

namespace {

// The yardstick: a virtual call that does nothing, kept out of line as the
// print mode's calls are (they live in another translation unit).
struct Empty {
  virtual ~Empty() = default;
  virtual int Call(unsigned char, unsigned short) { return 0; }
};
struct EmptyImpl : Empty {
  __attribute__((noinline)) int Call(unsigned char a, unsigned short b) override;
};
int EmptyImpl::Call(unsigned char a, unsigned short b) {
  benchmark::ClobberMemory();
  return a ^ b;
}

// A page of descriptor 50 (colour and black, skew past the window) set up
// as the swath builder does.
struct Rig {
  ZYTA::PROPERTIES settings;
  pmidrive::RecordingMovement movement;
  std::unique_ptr<PrintModeInfo> pmi = tessikdrive::Create();
  Printhead* heads[2] = {};
  Rig() {
    pmi->SetDebugProperties(&settings);
    pmi->StartDocument(&movement);
    tessikdrive::Page page;
    page.skew[0] = page.skew[1] = 2;
    page.nearValues[0][1] = 45;
    tessikdrive::StartPage(*pmi, page);
    pmi->GetPrintheads(heads);
  }
};

// "allocs": heap allocations of 320,000 calls made outside the timed loop,
// so nothing of the benchmark library's own is counted.
template <typename F>
void Measure(benchmark::State& state, F&& call) {
  const uint64_t before = benchalloc::count.load();
  for (int round = 0; round < 1000; ++round)
    for (unsigned short nozzle = 0; nozzle < 320; ++nozzle) benchmark::DoNotOptimize(call(nozzle));
  state.counters["allocs"] = static_cast<double>(benchalloc::count.load() - before);
  for (auto _ : state) {
    for (unsigned short nozzle = 0; nozzle < 320; ++nozzle) benchmark::DoNotOptimize(call(nozzle));
  }
  state.SetItemsProcessed(state.iterations() * 320);
}

// The calls as the swath builder makes them, nozzle by nozzle.
struct EmptyCaller {
  std::unique_ptr<Empty> object = std::make_unique<EmptyImpl>();
  Empty* p;
  EmptyCaller() {
    Empty* volatile hidden = object.get();  // no devirtualisation
    p = hidden;
  }
  int operator()(unsigned short n) const { return p->Call(1, n); }
};
auto QueueCall(Rig& rig) {
  return [pmi = rig.pmi.get(), head = rig.heads[1]](unsigned short n) {
    return pmi->GetColorLayerQueueNumber(head, n, 0, 1);
  };
}
auto ShiftCall(Rig& rig) {
  return [pmi = rig.pmi.get()](unsigned short n) {
    short shift = 0;
    return pmi->CalculateHorizontalShift(static_cast<unsigned char>(n), 1, n, &shift, CL_SLOT1) + shift;
  };
}
auto RlnCall(Rig& rig) {
  return [pmi = rig.pmi.get()](unsigned short n) { return pmi->AdjustRLN(static_cast<unsigned char>(n & 1), CL_SLOT2); };
}

void BM_EmptyVirtualCall(benchmark::State& state) { Measure(state, EmptyCaller()); }
BENCHMARK(BM_EmptyVirtualCall);

void BM_GetColorLayerQueueNumber(benchmark::State& state) {
  Rig rig;
  Measure(state, QueueCall(rig));
}
BENCHMARK(BM_GetColorLayerQueueNumber);

void BM_CalculateHorizontalShift(benchmark::State& state) {
  Rig rig;
  Measure(state, ShiftCall(rig));
}
BENCHMARK(BM_CalculateHorizontalShift);

void BM_AdjustRLN(benchmark::State& state) {
  Rig rig;
  Measure(state, RlnCall(rig));
}
BENCHMARK(BM_AdjustRLN);

// The ratio to the empty call measured pairwise: each iteration times 10,240
// empty calls and then 10,240 of the call, so a busy machine slows both
// alike. The time shown is the call's (10,240 of them); "x_empty" is the
// ratio of the sums.
template <typename F>
void AgainstEmptyCall(benchmark::State& state, F&& call) {
  constexpr int kRounds = 32;
  const EmptyCaller empty;
  auto timed = [](auto& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round)
      for (unsigned short nozzle = 0; nozzle < 320; ++nozzle) benchmark::DoNotOptimize(f(nozzle));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double emptySum = 0, callSum = 0;
  for (auto _ : state) {
    emptySum += timed(empty);
    const double t = timed(call);
    callSum += t;
    state.SetIterationTime(t);
  }
  state.SetItemsProcessed(state.iterations() * kRounds * 320);
  state.counters["x_empty"] = callSum / emptySum;
}
void BM_QueueNumberAgainstEmptyCall(benchmark::State& state) {
  Rig rig;
  AgainstEmptyCall(state, QueueCall(rig));
}
void BM_HorizontalShiftAgainstEmptyCall(benchmark::State& state) {
  Rig rig;
  AgainstEmptyCall(state, ShiftCall(rig));
}
void BM_AdjustRLNAgainstEmptyCall(benchmark::State& state) {
  Rig rig;
  AgainstEmptyCall(state, RlnCall(rig));
}
BENCHMARK(BM_QueueNumberAgainstEmptyCall)->UseManualTime();
BENCHMARK(BM_HorizontalShiftAgainstEmptyCall)->UseManualTime();
BENCHMARK(BM_AdjustRLNAgainstEmptyCall)->UseManualTime();

// SetMode and the rest of the page start, on an object whose heads exist.
void BM_PageStart(benchmark::State& state) {
  Rig rig;
  tessikdrive::Page page;
  page.descriptor = static_cast<int>(state.range(0));
  page.edgeToEdge = 1;
  const uint64_t before = benchalloc::count.load();
  for (auto _ : state) {
    rig.movement.calls.clear();
    benchmark::DoNotOptimize(tessikdrive::StartPage(*rig.pmi, page));
  }
  state.counters["allocs"] = static_cast<double>(benchalloc::count.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PageStart)->Arg(50)->Arg(85)->ArgName("descriptor");

}  // namespace
