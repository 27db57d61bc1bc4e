// Whole pa08 pages in process, as tools/hpedriver prints them: the pa08 core
// loaded by path with the real plug-ins (printer 255, a colour cartridge in
// slot 1 and black in slot 2), a Letter page at 600 dpi sent line by line as
// RGB, the printer commands counted and dropped. Pages per minute at normal
// and best quality, in swaths and as the default raster stream.
//
// BM_Pa08PrintModeShare prints the same pages through the timing plug-in
// (timedpmi.h) and reports the share of the page's time spent in print-mode
// calls. Each round prints three pages, one document each, so load drifts
// hit all three alike: the real object (the page time), the forwarder asking
// every per-nozzle call once, and the forwarder asking them `kRepeat` times.
// The per-nozzle calls cost (T_repeat - T_once) / (kRepeat - 1) on a page;
// the forwarder times every other call directly.
#include <benchmark/benchmark.h>

#include "enginetree.h"
#include "timedpmi.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDpi = 600;
constexpr uint32_t kWidth = 5100;   // 8.5 inches
constexpr uint32_t kHeight = 6600;  // 11 inches
// A page makes some 10^5 per-nozzle calls of a few nanoseconds each: asked
// this often, they add a quarter to a half to the page, well above the load's
// noise.
constexpr unsigned kRepeat = 2001;

std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : CVN_BENCH_STAGE_DIR;
}

// A mixed office page: a column of black text lines, a photo band of smooth
// colour with some grain, colour bars and a grey ramp, white margins of a
// quarter inch. Made once; 100 MB.
const std::vector<unsigned char>& LetterPage() {
  static const std::vector<unsigned char> page = [] {
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3, 255);
    const uint32_t margin = kDpi / 4;
    uint32_t seed = 12345;
    for (uint32_t y = margin; y < kHeight - margin; ++y) {
      unsigned char* row = rgb.data() + static_cast<size_t>(y) * kWidth * 3;
      for (uint32_t x = margin; x < kWidth - margin; ++x) {
        unsigned char* p = row + x * 3;
        if (y < kHeight / 3) {
          // Text: 10-point lines of word-sized strokes.
          const uint32_t line = y % 100, word = (x / 37) % 7;
          if (line < 60 && word != 6 && ((x * 7 + y * 3) % 11) < 6) p[0] = p[1] = p[2] = 0;
        } else if (y < 2 * kHeight / 3) {
          seed = seed * 1103515245u + 12345u;
          const int grain = static_cast<int>((seed >> 16) & 15) - 8;
          const int r = static_cast<int>(255 * x / kWidth) + grain;
          const int g = static_cast<int>(255 * (y - kHeight / 3) / (kHeight / 3)) + grain;
          const int b = 255 - (r + g) / 2;
          p[0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
          p[1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
          p[2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        } else if (x < kWidth / 2) {
          static const unsigned char kBars[6][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0},
                                                    {255, 0, 0},   {0, 255, 0},   {0, 0, 255}};
          const unsigned char* c = kBars[(x - margin) * 6 / (kWidth / 2 - margin)];
          p[0] = c[0], p[1] = c[1], p[2] = c[2];
        } else {
          p[0] = p[1] = p[2] = static_cast<unsigned char>(255 * (kHeight - y) / (kHeight / 3));
        }
      }
    }
    return rgb;
  }();
  return page;
}

void CountCommands(void* user, unsigned char*, uint64_t length) { *static_cast<uint64_t*>(user) += length; }

// One engine with a pa08 tree; documents of one page each.
class Pa08Engine {
 public:
  Pa08Engine(const std::string& hpep, bool swaths) : tree_("pa08", "libcvnpa08hpeh.so", hpep) {
    // The pa08 swath setup builds swaths only when its configuration says so.
    if (swaths) tree_.Write("cfg.ini", "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\n");
    if (!tree_.Loaded()) return;
    engine_ = tree_.api.CreateHostPrintEngine();
    ready_ = engine_ && tree_.api.DIZInitialize(engine_, tree_.PrefixArg(), tree_.PrefixArg(), tree_.PrefixArg()) == 0;
  }
  ~Pa08Engine() {
    if (engine_) tree_.api.DestroyHostPrintEngine(engine_);
    if (plugin_) dlclose(plugin_);
  }
  Pa08Engine(const Pa08Engine&) = delete;
  Pa08Engine& operator=(const Pa08Engine&) = delete;

  bool Ready() const { return ready_; }
  // The plug-in the engine loads by the same path, opened now if it has not
  // been yet (the engine's open then finds it).
  void* Library(const std::string& suffix) {
    if (!plugin_) plugin_ = dlopen((tree_.Prefix() + suffix).c_str(), RTLD_NOW);
    return plugin_;
  }

  // Prints one document of one page; answers the seconds from the page's
  // start to its end (0 when the engine refused something).
  double PrintPage(unsigned quality) {
    const HpecApi& a = tree_.api;
    std::string table = Stage() + "/share/cvn/color/cvnpa08.lut";
    unsigned status = a.DIZStartDoc(engine_, CountCommands, &table[0], nullptr, 0, 255, &bytes_);
    status |= a.SetInputResolution(engine_, IR_HORIZONTAL, kDpi);
    status |= a.SetInputResolution(engine_, IR_VERTICAL, kDpi);
    status |= a.SetOutputPrintQuality(engine_, static_cast<tagDIZOutputPrintQualityType>(quality));
    status |= a.SetMediaType(engine_, MT_PLAIN);
    status |= a.SetPaperTray(engine_, PT_TRAY1);
    status |= a.SetInstalledCartridge(engine_, CL_SLOT1, CT_CMY, 1);
    status |= a.SetInstalledCartridge(engine_, CL_SLOT2, CT_K, 1);
    status |= a.SetDIZRasterFormat(engine_, RF_RGBCONTONE_RGBRGB);
    status |= a.SetPrintableWidth(engine_, kWidth);
    status |= a.SetPhysicalWidth(engine_, kWidth);
    status |= a.SetPrintableHeight(engine_, kHeight);
    status |= a.SetLeftMargin(engine_, 0);
    status |= a.SetTopMargin(engine_, 0);
    const auto start = std::chrono::steady_clock::now();
    status |= a.DIZStartPage(engine_);
    const std::vector<unsigned char>& page = LetterPage();
    std::vector<unsigned char> line(kWidth * 3);
    for (uint32_t y = 0; y < kHeight && status == 0; ++y) {
      // The engine may write into the line it is given.
      std::copy_n(page.data() + static_cast<size_t>(y) * line.size(), line.size(), line.data());
      status |= a.DIZSendBand(engine_, 0, y, 1, kWidth, kWidth * 3, line.data());
    }
    status |= a.DIZEndPage(engine_, status == 0 ? 0 : 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    status |= a.DIZEndDoc(engine_, status == 0 ? 0 : 1);
    return status == 0 ? seconds : 0;
  }

  uint64_t Bytes() const { return bytes_; }

 private:
  EngineTree tree_;
  HostPrintEngine* engine_ = nullptr;
  void* plugin_ = nullptr;
  bool ready_ = false;
  uint64_t bytes_ = 0;
};

void SetPageCounters(benchmark::State& state, double seconds, uint64_t bytes) {
  state.counters["pages/min"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()) / seconds);
  state.counters["MB/page"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6 / static_cast<double>(state.iterations()));
}

// Pages per minute with the real plug-ins.
void BM_Pa08Page(benchmark::State& state) {
  if (!std::getenv("CVN_STAGE_DIR")) setenv("CVN_STAGE_DIR", CVN_BENCH_STAGE_DIR, 0);
  const unsigned quality = static_cast<unsigned>(state.range(0));
  Pa08Engine engine("libcvnpa08hpep.so", state.range(1) != 0);
  if (!engine.Ready()) {
    state.SkipWithError("pa08 core or plug-ins not loadable (set CVN_STAGE_DIR)");
    return;
  }
  LetterPage();
  double total = 0;
  for (auto _ : state) {
    const double seconds = engine.PrintPage(quality);
    if (seconds == 0) {
      state.SkipWithError("the engine refused the page");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  SetPageCounters(state, total, engine.Bytes());
}

// The print-mode calls' share of the page.
void BM_Pa08PrintModeShare(benchmark::State& state) {
  if (!std::getenv("CVN_STAGE_DIR")) setenv("CVN_STAGE_DIR", CVN_BENCH_STAGE_DIR, 0);
  const unsigned quality = static_cast<unsigned>(state.range(0));
  Pa08Engine engine("libcvnbenchpa08hpep.so", state.range(1) != 0);
  void* plugin = engine.Ready() ? engine.Library("hpep") : nullptr;
  auto* get = plugin ? reinterpret_cast<decltype(&CvnBenchTimedPrintModeControl)>(
                           dlsym(plugin, "CvnBenchTimedPrintModeControl"))
                     : nullptr;
  if (!get) {
    state.SkipWithError("pa08 core or the timing plug-in not loadable (set CVN_STAGE_DIR)");
    return;
  }
  timedpmi::Control& control = *get();
  LetterPage();
  double real = 0, once = 0, repeated = 0, other = 0;
  uint64_t calls[timedpmi::kCallKinds] = {};
  for (auto _ : state) {
    control.wrap = 0;
    const double t0 = engine.PrintPage(quality);
    control.wrap = 1;
    control.repeat = 1;
    control.Reset();
    const double t1 = engine.PrintPage(quality);
    for (unsigned k = 0; k < timedpmi::kCallKinds; ++k) calls[k] += control.calls[k];
    other += static_cast<double>(control.otherNs) * 1e-9;
    control.repeat = kRepeat;
    const double tr = engine.PrintPage(quality);
    if (t0 == 0 || t1 == 0 || tr == 0) {
      state.SkipWithError("the engine refused the page");
      return;
    }
    state.SetIterationTime(t0);
    real += t0, once += t1, repeated += tr;
  }
  const double n = static_cast<double>(state.iterations());
  const double perNozzle = (repeated - once) / (kRepeat - 1);
  state.counters["page_ms"] = benchmark::Counter(1e3 * real / n);
  state.counters["forwarded_page_ms"] = benchmark::Counter(1e3 * once / n);
  state.counters["pernozzle_calls_ms"] = benchmark::Counter(1e3 * perNozzle / n);
  state.counters["other_calls_ms"] = benchmark::Counter(1e3 * other / n);
  state.counters["share_%"] = benchmark::Counter(100.0 * (perNozzle + other) / real);
  const double perNozzleCalls = static_cast<double>(calls[timedpmi::kCalculateHorizontalShift] +
                                                    calls[timedpmi::kGetColorLayerQueueNumber] + calls[timedpmi::kAdjustRLN]);
  state.counters["ns/pernozzle_call"] = benchmark::Counter(perNozzleCalls > 0 ? 1e9 * perNozzle / perNozzleCalls : 0);
  state.counters["shift_calls"] = benchmark::Counter(static_cast<double>(calls[timedpmi::kCalculateHorizontalShift]) / n);
  state.counters["queue_calls"] = benchmark::Counter(static_cast<double>(calls[timedpmi::kGetColorLayerQueueNumber]) / n);
  state.counters["rln_calls"] = benchmark::Counter(static_cast<double>(calls[timedpmi::kAdjustRLN]) / n);
  state.counters["other_calls"] = benchmark::Counter(static_cast<double>(calls[timedpmi::kOther]) / n);
}

// Quality 2 (normal) and 4 (best); 1 builds swaths, 0 sends the raster stream.
void Pages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"quality", "swaths"});
  for (int swaths : {1, 0})
    for (int quality : {2, 4}) b->Args({quality, swaths});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK(BM_Pa08Page)->Apply(Pages);
BENCHMARK(BM_Pa08PrintModeShare)->Apply(Pages);

}  // namespace
