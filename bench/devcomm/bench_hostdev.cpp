// How fast the reader side cuts frames, and what one request/reply cycle
// costs through the reader thread and the signal wake-up (the lock as one).
#include <benchmark/benchmark.h>

#include "devcomm/npa.h"
#include "framecutter.h"
#include "simulatedprinter.h"

namespace {

// A stream of 9-byte acknowledges and 100-byte replies, in 4 KiB reads.
void BM_CutFrames(benchmark::State& state) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < 1000; ++i) {
    const size_t length = i % 2 ? 6 : 97;
    stream.push_back(0xA5);
    stream.push_back(0);
    stream.push_back(static_cast<uint8_t>(length));
    stream.insert(stream.end(), length, static_cast<uint8_t>(i));
  }
  size_t frames = 0;
  FrameCutter cutter(
      [&](NPA* f) {
        ++frames;
        f->release();
      },
      1000);
  const size_t piece = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += piece) {
      cutter.feed(stream.data() + at, std::min(piece, stream.size() - at), 0);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CutFrames)->Arg(1)->Arg(64)->Arg(4096);

// startJob against the simulator on a socketpair: write, printer thread,
// reader thread, wake-up, match.
void BM_RequestReplyCycle(benchmark::State& state) {
  SimulatedPrinter printer("on 04 01\n  echo 7=00,2A\n");
  OpenDevice device(printer);
  short job = 0;
  for (auto _ : state) {
    if (device->startJob(job) != HDC_SUCCESS) state.SkipWithError("no reply");
  }
}
BENCHMARK(BM_RequestReplyCycle)->UseRealTime();

// The lock against a printer that grants it at once: one cycle like the one
// above; the pacing of the retries for a taken printer must add nothing.
void BM_LockGrantedAtOnce(benchmark::State& state) {
  SimulatedPrinter printer("on 04 05 00 03\n  echo 8=00\n");
  OpenDevice device(printer);
  for (auto _ : state) {
    if (device->lock(1, 4, 0, 0, 2, 3, 1, 9) != HDC_SUCCESS) state.SkipWithError("not locked");
  }
}
BENCHMARK(BM_LockGrantedAtOnce)->UseRealTime();

}  // namespace
