// A Letter page per print mode through one family's engine in process, as
// tools/hpedriver prints it (the core loaded by path with the real
// plug-ins, colour and black cartridges, plain paper, the page sent a line
// per call), on one thread and on all, beside the plain loop over the same
// output dots (letterpage.h). Built once per family (CVN_BENCH_FAMILY): a
// process holds one family's libraries.
//
// Counters, per page (medians of the iterations): cpu_s (every thread),
// wall_s, plain_s (the plain loop over the mode's dots, one core),
// cpu_vs_plain, Mdots, out_MB; and the thread cap. "threads:all" is every
// CPU the process may use.
#include <benchmark/benchmark.h>
#include <cvn/workers.h>
#include <diz/hpec.h>
#include <diz/hpecbinding.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"
#include "letterpage.h"

namespace {

const char kFamily[] = CVN_BENCH_FAMILY;

std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : CVN_BENCH_STAGE_DIR;
}

bool OneLibrary() { return std::string(kFamily) == "pd08"; }

struct Mode {
  const char* name;
  unsigned quality;
  uint32_t dpi;  // of the page the engine is given
};

const Mode kModes[] = {{"draft", 1, 300}, {"normal", 2, 600}, {"best", 4, 600}};

// The printer each family's benchmark prints for.
unsigned PrinterId() {
  const std::string f = kFamily;
  return f == "pa08" ? 255 : f == "pd08" ? 69 : 310;
}

std::string ColorTable() {
  const std::string f = kFamily;
  return Stage() + "/share/cvn/color/cvn" + (f == "pc08" ? "pb08" : f) + ".lut";
}

// The engine's C interface, bound by name as the print-job engine binds it.
using Api = diz::HpecBinding;

// A private tree of links to the family's staged libraries, loaded once.
class Engine {
 public:
  Engine() {
    prefix_ = dir_.File("lib" + std::string(kFamily));
    const std::string lib = Stage() + "/lib/libcvn" + kFamily;
    for (const char* part : {"flib", "hpec", "hpeh", "hpep"}) {
      if (OneLibrary() && std::string(part) != "hpec") continue;
      if (symlink((lib + part + ".so").c_str(), (prefix_ + part).c_str()) != 0) return;
    }
    library_ = dlopen((prefix_ + "hpec").c_str(), RTLD_NOW);
    if (!library_) return;
    bool bound = true;
#define HPE_BIND(name) bound = (api.name = reinterpret_cast<decltype(api.name)>(dlsym(library_, #name))) && bound;
    CVN_HPEC_PAGE_FUNCTIONS(HPE_BIND)
    HPE_BIND(SetInstalledCartridge)
    if (OneLibrary()) {
      HPE_BIND(SetDocumentName)
      HPE_BIND(SetPhysicalHeight)
    }
#undef HPE_BIND
    ready_ = bound;
  }
  ~Engine() {
    if (library_) dlclose(library_);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool Ready() const { return ready_; }

  // One document of one page; the stream lands in `stream`. The clocks run
  // from the page's start to its end. False when the engine refused.
  bool PrintPage(const Mode& m, std::string& stream, letterpage::Clocks& spent) {
    HostPrintEngine* h = api.CreateHostPrintEngine();
    if (!h) return false;
    std::vector<char> prefix(prefix_.begin(), prefix_.end()), table;
    prefix.push_back(0);
    const std::string tablePath = ColorTable();
    table.assign(tablePath.begin(), tablePath.end());
    table.push_back(0);
    char name[] = "letter.pdf";
    const uint32_t w = letterpage::Width(m.dpi), height = letterpage::Height(m.dpi);
    stream.clear();
    unsigned s = api.DIZInitialize(h, prefix.data(), prefix.data(), prefix.data());
    s |= api.DIZStartDoc(h, Collect, table.data(), nullptr, 0, PrinterId(), &stream);
    if (OneLibrary()) {
      s |= api.SetDocumentName(h, name);
      s |= api.SetPhysicalHeight(h, letterpage::Height(600));
    }
    s |= api.SetInputResolution(h, IR_HORIZONTAL, m.dpi);
    s |= api.SetInputResolution(h, IR_VERTICAL, m.dpi);
    s |= api.SetOutputPrintQuality(h, static_cast<tagDIZOutputPrintQualityType>(m.quality));
    s |= api.SetMediaType(h, MT_PLAIN);
    s |= api.SetPaperTray(h, PT_TRAY1);
    s |= api.SetInstalledCartridge(h, CL_SLOT1, CT_CMY, 1);
    s |= api.SetInstalledCartridge(h, CL_SLOT2, CT_K, 1);
    s |= api.SetDIZRasterFormat(h, RF_RGBCONTONE_RGBRGB);
    s |= api.SetPrintableWidth(h, w);
    s |= api.SetPhysicalWidth(h, w);
    s |= api.SetPrintableHeight(h, height);
    s |= api.SetLeftMargin(h, 0);
    s |= api.SetTopMargin(h, 0);
    const std::vector<uint8_t>& page = letterpage::Page(m.dpi);
    std::vector<unsigned char> line(size_t{w} * 3);
    const letterpage::Clocks start = letterpage::Now();
    s |= api.DIZStartPage(h);
    for (uint32_t y = 0; y < height && s == 0; ++y) {
      // The caller's own line buffer, as a caller reading the page has one.
      std::copy_n(page.data() + size_t{y} * line.size(), line.size(), line.data());
      s |= api.DIZSendBand(h, 0, y, 1, w, w * 3, line.data());
    }
    s |= api.DIZEndPage(h, s == 0 ? 0 : 1);
    const letterpage::Clocks end = letterpage::Now();
    s |= api.DIZEndDoc(h, s == 0 ? 0 : 1);
    api.DestroyHostPrintEngine(h);
    spent = {end.cpu - start.cpu, end.wall - start.wall};
    return s == 0;
  }

 private:
  static void Collect(void* user, unsigned char* data, uint64_t length) {
    static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), length);
  }

  Api api;
  cvntest::TempDir dir_{"cvn-letterpage"};
  std::string prefix_;
  void* library_ = nullptr;
  bool ready_ = false;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

void LetterPage(benchmark::State& state, const Mode& m, unsigned threads) {
  const unsigned cap = threads ? threads : cvn::AvailableCpus();
  setenv("CVN_THREADS", std::to_string(cap).c_str(), 1);
  Engine& engine = TheEngine();
  if (!engine.Ready()) {
    unsetenv("CVN_THREADS");
    return state.SkipWithError("the engine is not loadable (set CVN_STAGE_DIR)");
  }
  letterpage::Page(m.dpi);
  const double plainPerDot = letterpage::PlainSecondsPerDot();
  std::vector<double> cpu, wall;
  std::string stream;
  for (auto _ : state) {
    letterpage::Clocks spent;
    if (!engine.PrintPage(m, stream, spent)) {
      state.SkipWithError("the engine refused the page");
      break;
    }
    state.SetIterationTime(spent.wall);
    cpu.push_back(spent.cpu);
    wall.push_back(spent.wall);
  }
  unsetenv("CVN_THREADS");
  const uint64_t dots = letterpage::OutputDots(stream);
  const double plain = plainPerDot * static_cast<double>(dots);
  state.counters["threads"] = cap;
  state.counters["cpu_s"] = letterpage::Median(cpu);
  state.counters["wall_s"] = letterpage::Median(wall);
  state.counters["plain_s"] = plain;
  state.counters["cpu_vs_plain"] = plain > 0 ? letterpage::Median(cpu) / plain : 0;
  state.counters["Mdots"] = static_cast<double>(dots) / 1e6;
  state.counters["out_MB"] = static_cast<double>(stream.size()) / 1e6;
}

// <family>/<mode>/threads:1 and threads:all.
const bool kRegistered = [] {
  for (const Mode& m : kModes)
    for (unsigned threads : {1u, 0u}) {
      const std::string name = std::string(kFamily) + "/" + m.name + "/threads:" + (threads ? "1" : "all");
      benchmark::RegisterBenchmark(name.c_str(), [&m, threads](benchmark::State& s) { LetterPage(s, m, threads); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
    }
  return true;
}();

}  // namespace
