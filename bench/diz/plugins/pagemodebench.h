// Whole Letter pages per print mode, beside the plain Floyd-Steinberg loop
// over the same output dot decisions in the same run.
//
// The engine core is loaded by path from a private tree of links to the
// staged libraries, as tools/hpedriver loads it, and prints the synthetic
// page (cvntest/syntheticpage.h) at Letter size (600 dpi; 300 dpi for
// drafts) sent line by line as RGB; the printer commands are counted and
// dropped. The page's CPU time is the thread's from page start to page end
// (the engine runs on the caller's thread alone: CVN_THREADS is set to 1, so
// no stage or plane runs on a thread the clock does not see).
//
// Output dot decisions: once per mode, untimed, the same page is printed
// with the engine's own element chain read from "pipe.dbg" and a recording
// element behind the halftoning; every binary raster it records is one
// kernel call over output pixels [XStartOffsetPixel, XEndOffsetPixel) of
// every plane (a plane of twice the columns counts twice). The recording
// must not change the page: its commands are compared with the plain run's.
// The plain loop then diffuses that many positions, in lines as wide as the
// widest raster, and the ratio of the two CPU times is the mode's cost
// against it ("x_plain"; below 1 is cheaper).
#pragma once

#include <benchmark/benchmark.h>
#include <cvntest/syntheticpage.h>
#include <cvntest/tempdir.h>
#include <diz/hpec.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "halftonebench.h"
#include "hpecapi.h"

namespace pagebench {

// What differs between the engines.
struct Family {
  const char* family;      // "pa08": flib, hpec, hpeh and hpep; else the one-library engine's name
  bool oneLibrary;         // the engine is one "hpec" library
  unsigned printerId;
  const char* colorTable;  // under share/cvn/color
};

struct Mode {
  const char* name;
  unsigned quality, media;
  tagDIZCartridgeType slot1, slot2;  // CT_NONE: the slot is empty
  unsigned decisionsPerBit;          // 2 where a kernel ORs two diffused dots into each output bit
};

inline std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : CVN_BENCH_STAGE_DIR;
}

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Page {
  uint32_t width, height, dpi;
  std::vector<uint8_t> rgb;
};

// The Letter page at the mode's input resolution; made once per resolution.
// CVN_BENCH_PAGE_DIVISOR=n prints a page n times narrower and shorter (for
// runs under callgrind).
inline const Page& LetterPage(unsigned quality) {
  static Page pages[2];
  const unsigned which = quality == PQ_QUICK_PRINT ? 1 : 0;
  Page& p = pages[which];
  if (p.rgb.empty()) {
    const char* divisor = std::getenv("CVN_BENCH_PAGE_DIVISOR");
    const uint32_t n = divisor && std::atoi(divisor) > 0 ? static_cast<uint32_t>(std::atoi(divisor)) : 1;
    p.dpi = which ? 300 : 600;
    p.width = 17 * p.dpi / 2 / n;
    p.height = 11 * p.dpi / n;
    p.rgb = cvntest::SyntheticPage(p.width, p.height);
  }
  return p;
}

// The engine's element chain as its swath setup builds it, with a recording
// element behind the halftoning.
inline std::string RecordingPipe(const std::string& recording) {
  static const char* const kChain[] = {"EImageSharpen",  "EColorInline",  "ERasterExpansionAlgorithm",
                                       "EHalftoneModule", "Rec",           "EDotManagement",
                                       "ESwathBuilder",   "EPrintCommandGenerator"};
  std::string pipe;
  const char* previous = nullptr;
  for (const char* e : kChain) {
    if (std::strcmp(e, "Rec") == 0)
      pipe += "element ESerialize\nproperty Name Rec\nproperty Filename " + recording + "\nproperty Passthrough 1\n";
    else
      pipe += std::string("element ") + e + "\nproperty Name " + e + "\n";
    if (previous) pipe += std::string("connect ") + previous + " 0 " + e + " 0\n";
    previous = e;
  }
  return pipe + "sink EImageSharpen\nsource " + previous + "\n";
}

// The decisions of the binary rasters a recording holds, and the widest
// raster's decisions per plane.
struct Decisions {
  uint64_t total = 0;
  uint32_t widest = 0;
};

inline Decisions CountDecisions(const std::string& recording, unsigned perBit) {
  std::ifstream in(recording, std::ios::binary);
  Decisions d;
  uint64_t start = 0, end = 0, pixels = 0;
  for (std::string line; std::getline(in, line);) {
    auto value = [&](const char* key, uint64_t& v) {
      const size_t n = std::strlen(key);
      if (line.compare(0, n, key) != 0) return false;
      v = std::strtoull(line.c_str() + n, nullptr, 10);
      return true;
    };
    uint64_t bytes = 0;
    if (value("m_b4XStartOffsetPixel=", start) || value("m_b4XEndOffsetPixel=", end) ||
        value("m_b4PixelsPerRaster=", pixels))
      continue;
    if (!value("m_b4BytesPerRaster=", bytes) || pixels == 0) continue;
    // Planes of P bytes (twice as wide: two planes' worth).
    const uint64_t planes = bytes / ((pixels + 7) / 8);
    d.total += (end > start ? end - start : 0) * planes * perBit;
    d.widest = std::max(d.widest, static_cast<uint32_t>(pixels));
  }
  return d;
}

// The commands' hash, where asked for; else their bytes are dropped.
struct Commands {
  bool hashed = false;
  uint64_t hash = 0;
};

inline void TakeCommands(void* user, unsigned char* data, uint64_t length) {
  Commands* c = static_cast<Commands*>(user);
  if (c->hashed) c->hash = cvntest::Fnv1a(data, length, c->hash);
}

// One engine in its own tree; documents of one page each.
class Engine {
 public:
  // `recording`: the file a recording chain writes; empty for the plain
  // chain. `hashed`: the commands are hashed (Hash()), else dropped.
  Engine(const Family& f, const std::string& recording = "", bool hashed = false) : family_(f) {
    commands_.hashed = hashed;
    const std::string lib = Stage() + "/lib/";
    prefix_ = dir_.File("lib");
    if (f.oneLibrary) {
      Link(lib + f.family + ".so", "hpec");
    } else {
      for (const char* part : {"flib", "hpec", "hpeh", "hpep"})
        Link(lib + "libcvn" + f.family + part + ".so", part);
    }
    if (!recording.empty()) std::ofstream(prefix_ + "pipe.dbg") << RecordingPipe(recording);
    // Kept mapped: a core's statics outlive the engine.
    library_ = dlopen((prefix_ + "hpec").c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!library_) return;
    api_.Bind(library_);
    if (api_.missing) return;
    engine_ = api_.CreateHostPrintEngine();
    std::vector<char> prefix(prefix_.begin(), prefix_.end());
    prefix.push_back(0);
    ready_ = engine_ && api_.DIZInitialize(engine_, prefix.data(), prefix.data(), prefix.data()) == 0;
  }
  ~Engine() {
    if (engine_) api_.DestroyHostPrintEngine(engine_);
    if (library_) dlclose(library_);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool Ready() const { return ready_; }
  uint64_t Hash() const { return commands_.hash; }

  // Prints one document of one page; answers the thread's CPU seconds from
  // the page's start to its end, 0 when the engine refused something.
  double Print(const Mode& m) {
    const HpecApi& a = api_;
    const Page& page = LetterPage(m.quality);
    std::string table = Stage() + "/share/cvn/color/" + family_.colorTable;
    commands_.hash = cvntest::kFnvStart;
    unsigned status = a.DIZStartDoc(engine_, TakeCommands, &table[0], nullptr, 0, family_.printerId, &commands_);
    status |= a.SetInputResolution(engine_, IR_HORIZONTAL, page.dpi);
    status |= a.SetInputResolution(engine_, IR_VERTICAL, page.dpi);
    status |= a.SetOutputPrintQuality(engine_, static_cast<tagDIZOutputPrintQualityType>(m.quality));
    status |= a.SetMediaType(engine_, static_cast<tagDIZMediaType>(m.media));
    status |= a.SetPaperTray(engine_, PT_TRAY1);
    status |= a.SetInstalledCartridge(engine_, CL_SLOT1, m.slot1, m.slot1 == CT_NONE ? 0 : 1);
    status |= a.SetInstalledCartridge(engine_, CL_SLOT2, m.slot2, m.slot2 == CT_NONE ? 0 : 1);
    status |= a.SetDIZRasterFormat(engine_, RF_RGBCONTONE_RGBRGB);
    status |= a.SetPrintableWidth(engine_, page.width);
    status |= a.SetPhysicalWidth(engine_, page.width);
    status |= a.SetPrintableHeight(engine_, page.height);
    status |= a.SetLeftMargin(engine_, 0);
    status |= a.SetTopMargin(engine_, 0);
    const double start = ThreadSeconds();
    status |= a.DIZStartPage(engine_);
    std::vector<unsigned char> line(size_t{page.width} * 3);
    for (uint32_t y = 0; y < page.height && status == 0; ++y) {
      // The engine may write into the line it is given.
      std::copy_n(page.rgb.data() + y * line.size(), line.size(), line.data());
      status |= a.DIZSendBand(engine_, 0, y, 1, page.width, page.width * 3, line.data());
    }
    status |= a.DIZEndPage(engine_, status == 0 ? 0 : 1);
    const double seconds = ThreadSeconds() - start;
    status |= a.DIZEndDoc(engine_, status == 0 ? 0 : 1);
    return status == 0 ? seconds : 0;
  }

 private:
  void Link(const std::string& target, const std::string& suffix) {
    if (symlink(target.c_str(), (prefix_ + suffix).c_str()) != 0) prefix_.clear();
  }

  Family family_;
  cvntest::TempDir dir_{"cvn-pagebench"};
  std::string prefix_;
  void* library_ = nullptr;
  HpecApi api_;
  HostPrintEngine* engine_ = nullptr;
  bool ready_ = false;
  Commands commands_;
};

// The mode's decisions, from a recorded page; total 0 when the recording
// could not be made or changed the page.
inline Decisions ModeDecisions(const Family& f, const Mode& m) {
  static std::map<std::string, Decisions> known;
  const std::string key = std::string(f.family) + "/" + m.name;
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  Decisions d;
  cvntest::TempDir scratch("cvn-pagebench-rec");
  const std::string recording = scratch.File("rec.txt");
  Engine plain(f, "", true), recorded(f, recording, true);
  if (plain.Ready() && recorded.Ready() && plain.Print(m) > 0 && recorded.Print(m) > 0 &&
      plain.Hash() == recorded.Hash())
    d = CountDecisions(recording, m.decisionsPerBit);
  known[key] = d;
  return d;
}

// The plain loop over `d`'s decisions (whole lines of them); answers its
// thread CPU seconds scaled to exactly `d.total` decisions.
inline double PlainLoopSeconds(const Decisions& d) {
  static std::vector<uint8_t> line;
  if (line.size() != d.widest) line = htbench::PhotoLine(d.widest, 1);
  const uint64_t lines = (d.total + d.widest - 1) / d.widest;
  const double start = ThreadSeconds();
  benchmark::DoNotOptimize(htbench::FloydSteinbergLines(line.data(), d.widest, lines));
  return (ThreadSeconds() - start) * static_cast<double>(d.total) / static_cast<double>(lines * d.widest);
}

// One mode: a page and the plain loop per iteration, so load drifts hit both.
inline void RunMode(benchmark::State& state, const Family& f, const Mode& m) {
  if (!std::getenv("CVN_STAGE_DIR")) setenv("CVN_STAGE_DIR", CVN_BENCH_STAGE_DIR, 0);
  setenv("CVN_THREADS", "1", 1);
  const Decisions d = ModeDecisions(f, m);
  Engine engine(f);
  if (d.total == 0 || d.widest == 0 || !engine.Ready()) {
    state.SkipWithError("engine not loadable, or the recorded page differs (set CVN_STAGE_DIR)");
    return;
  }
  double page = 0, plain = 0;
  for (auto _ : state) {
    const double seconds = engine.Print(m);
    if (seconds == 0) {
      state.SkipWithError("the engine refused the page");
      return;
    }
    state.SetIterationTime(seconds);
    page += seconds;
    plain += PlainLoopSeconds(d);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["page_cpu_s"] = page / n;
  state.counters["Mdecisions"] = static_cast<double>(d.total) / 1e6;
  state.counters["ns/decision"] = 1e9 * page / n / static_cast<double>(d.total);
  state.counters["plain_ns/decision"] = 1e9 * plain / n / static_cast<double>(d.total);
  state.counters["x_plain"] = page / plain;
}

// Registers one benchmark per mode, three pages each.
template <size_t N>
bool Register(const char* prefix, const Family& f, const Mode (&modes)[N]) {
  for (const Mode& m : modes)
    benchmark::RegisterBenchmark((std::string(prefix) + "/" + m.name).c_str(),
                                 [&f, &m](benchmark::State& state) { RunMode(state, f, m); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  return true;
}

}  // namespace pagebench
