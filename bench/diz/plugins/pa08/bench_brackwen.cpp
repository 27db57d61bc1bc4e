// Moves of a letter page at 1,200 dpi (13,200 lines) from the Brackwen
// planner, set-up included, normal and edge to edge, with the nozzle and
// underfeed queries a print mode makes per swath.
#include <benchmark/benchmark.h>
#include <brackwen/movement.h>

#include <memory>

namespace {

constexpr int kPageLines = 13200;

std::unique_ptr<BrackwenMovement> Planner(bool edgeToEdge) {
  auto m = std::make_unique<BrackwenMovement>();
  const unsigned advances[] = {38, 40, 42, 36};
  const unsigned short min[] = {0, 0}, max[] = {311, 319}, bottom[] = {8}, first[] = {12, 10}, second[] = {24};
  m->InitializeMovement(advances, 4, 2, min, max, 7, 3);
  m->InitializeBOPMovement(bottom, 1, 400, 3, kPageLines - 400, kPageLines);
  if (edgeToEdge) m->InitializeE2EMovement(80, 400, 0, 700, min, max, 1, second, min, max, 2, first);
  return m;
}

void BM_BrackwenPage(benchmark::State& state) {
  const bool edgeToEdge = state.range(0) != 0;
  int64_t moves = 0;
  for (auto _ : state) {
    auto m = Planner(edgeToEdge);
    int underfeed = 0;
    for (int line = -1; line < kPageLines; ++moves) {
      line += edgeToEdge ? m->GetVerticalMovementE2E(line) : m->GetVerticalMovement(line);
      underfeed += m->GetUnderfeedAdjust();
      benchmark::DoNotOptimize(m->GetMaxNozzle(CL_SLOT1));
    }
    benchmark::DoNotOptimize(underfeed);
  }
  state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BrackwenPage)->Arg(0)->Arg(1)->ArgName("e2e");

}  // namespace
