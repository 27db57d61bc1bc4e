// The job engine's hot paths beside plain loops doing the same work:
// - printer bytes written into the spool in 4 KB and 32 KB pieces, sent by
//   the spool thread to a device that takes every block at once, beside one
//   thread making the same two copies through a plain ring;
// - raster lines through the destination (logging off) beside calling the
//   engine's DIZSendBand through the same pointer, on the recording engine
//   with its trace off.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cvntest/signals.h"
#include "destination/dizdestination.h"
#include "hpecrecorder.h"
#include "jobrig.h"
#include "jobengine/jobsettings.h"
#include "scripteddevice.h"
#include "spool/spool.h"

namespace {

// Takes every block at once and looks at nothing.
class NullDevice : public scripted::Device {
 public:
  HDCResult sendPrintData(unsigned char*, int) override { return HDC_SUCCESS; }
};

void BM_SpoolWrite(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  NullDevice device;
  std::vector<unsigned char> piece(static_cast<size_t>(size), 0x5A);
  Spool spool(&device);
  spool.start();
  for (auto _ : state) {
    if (spool.sendPrintData(piece.data(), size) != Spool::WRITTEN) state.SkipWithError("write refused");
  }
  spool.flush();
  spool.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_SpoolWrite)->Arg(4096)->Arg(32768)->UseRealTime();

// One thread: each piece copied into a ring of the spool's size, each whole
// block copied out again.
void BM_PlainRing(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const size_t ringSize = Spool::kRingSize + 1;
  std::vector<unsigned char> ring(ringSize), piece(size, 0x5A), block(Spool::kBlockBufferSize);
  size_t write = 0, read = 0, held = 0;
  for (auto _ : state) {
    const size_t first = std::min(size, ringSize - write);
    std::memcpy(&ring[write], piece.data(), first);
    std::memcpy(&ring[0], piece.data() + first, size - first);
    write = (write + size) % ringSize;
    held += size;
    while (held >= Spool::kBlockSize) {
      const size_t out = std::min<size_t>(Spool::kBlockSize, ringSize - read);
      std::memcpy(block.data(), &ring[read], out);
      std::memcpy(block.data() + out, &ring[0], Spool::kBlockSize - out);
      read = (read + Spool::kBlockSize) % ringSize;
      held -= Spool::kBlockSize;
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainRing)->Arg(4096)->Arg(32768)->UseRealTime();

// An A4 line at 600 dpi, RGB.
constexpr unsigned kLinePixels = 4960;
constexpr unsigned kLineBytes = kLinePixels * 3;

int NullWrite(unsigned char*, int length) { return length > 0 ? 1 : 0; }

void NullCallback(void*, unsigned char* bytes, uint64_t length) {
  NullWrite(bytes, static_cast<int>(length));
}

const std::string kRecorder = std::string(CVN_STAGE_LIB) + "/libcvnrecorder.so";

void BM_DestinationSendBand(benchmark::State& state) {
  RecorderControl recorder(kRecorder);
  if (!recorder.ok()) return state.SkipWithError("recording engine not built");
  recorder.reset();
  JobSettings job;
  job.setDestinationPath(kRecorder);
  scripted::DeviceProperties device;
  DIZDestination destination(&job, &device);
  destination.setIOWrite(&NullWrite);
  if (!destination.initialize() || !destination.startDoc() || !destination.startPage())
    return state.SkipWithError("engine refused the document");
  recorder.setTracing(0);
  std::vector<unsigned char> line(kLineBytes, 0x80);
  unsigned y = 0;
  for (auto _ : state) {
    if (!destination.sendBand(line.data(), y++, kLinePixels, kLineBytes)) state.SkipWithError("band refused");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DestinationSendBand);

// The recording engine called directly, as a plain loop would, with a
// started document whose commands are dropped.
struct DirectEngine {
  DirectEngine() : loader(kRecorder.c_str()) {
    const auto create = loader.get<DIZF_CreateHostPrintEngine>();
    const auto startDoc = loader.get<DIZF_DIZStartDoc>();
    sendBand = loader.get<DIZF_DIZSendBand>();
    engine = create();
    char table[] = "";
    startDoc(engine, &NullCallback, table, nullptr, 0, 0, nullptr);
  }
  ~DirectEngine() { loader.get<DIZF_DestroyHostPrintEngine>()(engine); }
  DIZLoader loader;
  decltype(loader.get<DIZF_DIZSendBand>()) sendBand;
  HostPrintEngine* engine;
};

void BM_DirectSendBand(benchmark::State& state) {
  RecorderControl recorder(kRecorder);
  if (!recorder.ok()) return state.SkipWithError("recording engine not built");
  recorder.reset();
  DirectEngine direct;
  recorder.setTracing(0);
  std::vector<unsigned char> line(kLineBytes, 0x80);
  unsigned y = 0;
  for (auto _ : state) {
    if (direct.sendBand(direct.engine, 0, y++, 1, kLinePixels, kLineBytes, line.data()) != 0)
      state.SkipWithError("band refused");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DirectSendBand);

// A page of an A4 600-dpi RGB job: the whole chain over the recording
// engine (trace off) and the scripted device (bytes not kept), beside a
// plain loop calling the same getLine and DIZSendBand. Items: pages.
constexpr int kPageLines = 7016;

void BM_JobPage(benchmark::State& state) {
  RecorderControl recorder(kRecorder);
  if (!recorder.ok()) return state.SkipWithError("recording engine not built");
  recorder.reset();
  recorder.setTracing(0);
  for (auto _ : state) {
    state.PauseTiming();
    jobrig::Rig rig(kRecorder);
    rig.job.setBytesPerLine(static_cast<int>(kLineBytes));
    rig.job.setPrintableWidth(static_cast<int>(kLinePixels));
    rig.job.setPrintableHeight(kPageLines);
    rig.job.pages.assign(1, jobrig::PageSpec{kPageLines, 0});
    rig.device.setKeepBytes(false);
    state.ResumeTiming();
    if (rig.run(PRINT_MODE) != PE_JOB_PRINTED) state.SkipWithError("job failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_JobPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPage(benchmark::State& state) {
  RecorderControl recorder(kRecorder);
  if (!recorder.ok()) return state.SkipWithError("recording engine not built");
  recorder.reset();
  DirectEngine direct;
  recorder.setTracing(0);
  std::vector<unsigned char> line(kLineBytes);
  for (auto _ : state) {
    jobrig::Page page(jobrig::PageSpec{kPageLines, 0}, static_cast<int>(kLineBytes));
    unsigned y = 0;
    while (page.hasLine() && page.getLine(line.data()) > 0)
      direct.sendBand(direct.engine, 0, y++, 1, kLinePixels, kLineBytes, line.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // As the print filter: the spool's signals are blocked before any thread.
  cvntest::blockPrintPathSignals();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
