// Cost of one queue object pushed through a chain of seven pass-through
// elements into a null sink (nanoseconds per item).
#include <benchmark/benchmark.h>

#include <zyta/edevnull.h>
#include <zyta/epassthrough.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/qobject.h>

#include <string>

namespace {

// Elements are added under the names "p0" to "p6" and "null", then wired by those names, and the
// pipeline is initialised once before the timed loop, so setup is not measured.
void BM_SevenPassthroughs(benchmark::State& state) {
  ZYTA::FRAMEWORK fw;
  ZYTA::EPipeline pipeline;
  pipeline.SetFramework(&fw);
  const int kChain = 7;
  for (int i = 0; i < kChain; ++i) {
    ZYTA::EObject* e = new ZYTA::EPassthrough();
    e->SetFramework(&fw);
    e->m_Properties.SetProperty("Name", ("p" + std::to_string(i)).c_str());
    pipeline.AddElement(e);
  }
  ZYTA::EObject* sink = new ZYTA::EDevNull();
  sink->SetFramework(&fw);
  sink->m_Properties.SetProperty("Name", "null");
  pipeline.AddElement(sink);
  // Output 0 feeds input 0 of the next element; at i = 6, i + 1 equals kChain, so "p6" goes to
  // "null".
  for (int i = 0; i < kChain; ++i)
    pipeline.Connect(("p" + std::to_string(i)).c_str(), 0,
                     i + 1 < kChain ? ("p" + std::to_string(i + 1)).c_str() : "null", 0);
  pipeline.m_Properties.SetProperty("SinkElement", "p0");
  if (!pipeline.Initialize()) {
    state.SkipWithError("pipeline did not initialise");
    return;
  }
  ZYTA::SINKPAD* in = pipeline.GetSinkPad(0);
  ZYTA::QObject item;
  for (auto _ : state) {
    // The same item is sent on every iteration, so its construction is not timed; the call goes
    // straight to the pad's owner.
    int rv = in->GetOwner()->DataArrived(&item, in->GetIndex());
    benchmark::DoNotOptimize(rv);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SevenPassthroughs);

}  // namespace
