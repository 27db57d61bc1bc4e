// The Tessik print mode's per-nozzle answers beside an empty virtual call in
// the same binary, and a page start; "allocs" counts heap allocations per
// iteration (the per-nozzle calls must make none).
#include <benchmark/benchmark.h>
#include <diz/printhead.h>
#include <zyta/properties.h>

#include "countingnew.h"
#include "tessikdrive.h"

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

template <typename F>
void Measure(benchmark::State& state, F&& call) {
  const uint64_t before = benchalloc::count.load();
  for (auto _ : state) {
    for (unsigned short nozzle = 0; nozzle < 320; ++nozzle) benchmark::DoNotOptimize(call(nozzle));
  }
  state.SetItemsProcessed(state.iterations() * 320);
  state.counters["allocs"] = static_cast<double>(benchalloc::count.load() - before) / static_cast<double>(state.iterations());
}

void BM_EmptyVirtualCall(benchmark::State& state) {
  std::unique_ptr<Empty> e = std::make_unique<EmptyImpl>();
  Empty* volatile hidden = e.get();  // no devirtualisation
  Empty* p = hidden;
  Measure(state, [p](unsigned short n) { return p->Call(1, n); });
}
BENCHMARK(BM_EmptyVirtualCall);

void BM_GetColorLayerQueueNumber(benchmark::State& state) {
  Rig rig;
  PrintModeInfo* pmi = rig.pmi.get();
  Printhead* head = rig.heads[1];
  Measure(state, [pmi, head](unsigned short n) { return pmi->GetColorLayerQueueNumber(head, n, 0, 1); });
}
BENCHMARK(BM_GetColorLayerQueueNumber);

void BM_CalculateHorizontalShift(benchmark::State& state) {
  Rig rig;
  PrintModeInfo* pmi = rig.pmi.get();
  Measure(state, [pmi](unsigned short n) {
    short shift = 0;
    return pmi->CalculateHorizontalShift(static_cast<unsigned char>(n), 1, n, &shift, CL_SLOT1) + shift;
  });
}
BENCHMARK(BM_CalculateHorizontalShift);

void BM_AdjustRLN(benchmark::State& state) {
  Rig rig;
  PrintModeInfo* pmi = rig.pmi.get();
  Measure(state, [pmi](unsigned short n) { return pmi->AdjustRLN(static_cast<unsigned char>(n & 1), CL_SLOT2); });
}
BENCHMARK(BM_AdjustRLN);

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
