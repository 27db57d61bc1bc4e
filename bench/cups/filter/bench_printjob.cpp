// Whole jobs through printfilter from a CUPS raster, per queue we ship and
// its default and best quality, on one thread and on all: the staged
// program with the real job engine, device library and host print engine,
// the simulated healthy printer on its standard output and back channel
// (in this process, answering at once). Per page: CPU (the filter's every
// thread, from its resource usage) and wall time, taken as the difference
// between a three-page and a one-page job over two, so that what a job costs
// once (start-up, the printer's questions, completion) stays out. Beside
// them the plain loop over the page's output dots (letterpage.h), measured
// in this process in the same run, and the filter's peak memory.
//
// Counters: cpu_s, wall_s, plain_s, cpu_vs_plain, Mdots, maxrss_MB.
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <cvn/workers.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"
#include "healthyprinter.h"
#include "letterpage.h"
#include "printersim.h"
#include "scenario.h"

namespace {

std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : CVN_BENCH_STAGE_DIR;
}

struct Queue {
  const char* name;
  const char* ppd;
};
const Queue kQueues[] = {{"pa08", "cvnpa08.ppd"}, {"pc08", "cvnpc08.ppd"}, {"pd08", "cvnpd08.ppd"}};
const char* const kQualities[] = {"Normal", "Best"};  // the queues' default and best

// A raster of `pages` Letter pages at 600 dpi, in the scratch folder.
std::string Raster(const cvntest::TempDir& dir, unsigned pages) {
  const std::string path = dir.File("letter-" + std::to_string(pages) + ".ras");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  cups_raster_t* r = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_WRITE) : nullptr;
  bool ok = r != nullptr;
  const uint32_t w = letterpage::Width(600), h = letterpage::Height(600);
  const std::vector<uint8_t>& page = letterpage::Page(600);
  for (unsigned p = 0; ok && p < pages; ++p) {
    cups_page_header2_t header{};
    header.HWResolution[0] = header.HWResolution[1] = 600;
    header.cupsWidth = w;
    header.cupsHeight = h;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 24;
    header.cupsBytesPerLine = w * 3;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_RGB;
    header.cupsNumColors = 3;
    header.PageSize[0] = header.cupsPageSize[0] = 612;
    header.PageSize[1] = header.cupsPageSize[1] = 792;
    ok = cupsRasterWriteHeader2(r, &header) != 0 &&
         cupsRasterWritePixels(r, const_cast<uint8_t*>(page.data()), static_cast<unsigned>(page.size())) ==
             page.size();
  }
  if (r) cupsRasterClose(r);
  if (fd >= 0) close(fd);
  return ok ? path : "";
}

struct Job {
  bool ok = false;
  letterpage::Clocks spent;  // the filter's CPU (all its threads) and wall time
  long maxRssKb = 0;
  std::string payload;  // kept when asked for
  std::string errors;   // the filter's standard error
};

Job RunJob(const cvntest::TempDir& dir, const Queue& q, const char* quality, const std::string& raster,
           unsigned threads, bool keepPayload) {
  Job job;
  printersim::Scenario scenario;
  std::string error;
  if (!printersim::parseScenario(printersim::kHealthyPrinter, scenario, error)) return job;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return job;
  printersim::PrinterSim printer(scenario);
  printer.setKeepTraffic(keepPayload);
  printer.start(sv[1]);
  const std::string errPath = dir.File("stderr.txt");
  std::vector<std::string> env = {"PPD=" + Stage() + "/share/cups/model/cvn/" + q.ppd, "DEVICE_URI=cvnsim:/bench",
                                  "CVN_THREADS=" + std::to_string(threads), "PATH=/usr/bin:/bin"};
  std::vector<std::string> args = {Stage() + "/bin/printfilter", "1", "bench", "letter", "1",
                                   std::string("PrintQuality=") + quality, raster};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, sv[0], 1);
  posix_spawn_file_actions_adddup2(&actions, sv[0], 3);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const letterpage::Clocks start = letterpage::Now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(sv[0]);
  int status = 0;
  rusage usage{};
  if (spawned == 0) {
    // The child's own peak: its resource usage would count the memory of this
    // process it was forked from, so its high-water mark is read while it runs.
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    for (;;) {
      const pid_t done = wait4(pid, &status, WNOHANG, &usage);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      const std::string text = cvntest::ReadFile(statusPath);
      const size_t at = text.find("VmHWM:");
      if (at != std::string::npos) job.maxRssKb = std::max(job.maxRssKb, std::atol(text.c_str() + at + 6));
      usleep(5000);
    }
  }
  const double wall = letterpage::Now().wall - start.wall;
  printer.stop();
  close(sv[1]);
  job.errors = cvntest::ReadFile(errPath);
  job.ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  job.spent = {seconds(usage.ru_utime) + seconds(usage.ru_stime), wall};
  if (keepPayload) {
    const printersim::Bytes payload = printer.payload();
    job.payload.assign(payload.begin(), payload.end());
  }
  return job;
}

void PrintJob(benchmark::State& state, const Queue& q, const char* quality, unsigned threads) {
  signal(SIGPIPE, SIG_IGN);  // the printer may answer after the filter has gone
  const unsigned cap = threads ? threads : cvn::AvailableCpus();
  cvntest::TempDir dir("cvn-printjob");
  const std::string one = Raster(dir, 1), three = Raster(dir, 3);
  if (one.empty() || three.empty()) return state.SkipWithError("cannot write the rasters");
  const double plainPerDot = letterpage::PlainSecondsPerDot();
  std::vector<double> cpu, wall;
  uint64_t dots = 0;
  long maxRssKb = 0;
  for (auto _ : state) {
    const Job single = RunJob(dir, q, quality, one, cap, dots == 0);
    const Job triple = RunJob(dir, q, quality, three, cap, false);
    if (!single.ok || !triple.ok) {
      state.SkipWithError(("the job failed: " + (single.ok ? triple.errors : single.errors)).c_str());
      return;
    }
    if (dots == 0) dots = letterpage::OutputDots(single.payload);
    const double pageCpu = (triple.spent.cpu - single.spent.cpu) / 2, pageWall = (triple.spent.wall - single.spent.wall) / 2;
    state.SetIterationTime(pageWall > 0 ? pageWall : 1e-9);
    cpu.push_back(pageCpu);
    wall.push_back(pageWall);
    maxRssKb = std::max({maxRssKb, single.maxRssKb, triple.maxRssKb});
  }
  const double plain = plainPerDot * static_cast<double>(dots);
  state.counters["threads"] = cap;
  state.counters["cpu_s"] = letterpage::Median(cpu);
  state.counters["wall_s"] = letterpage::Median(wall);
  state.counters["plain_s"] = plain;
  state.counters["cpu_vs_plain"] = plain > 0 ? letterpage::Median(cpu) / plain : 0;
  state.counters["Mdots"] = static_cast<double>(dots) / 1e6;
  state.counters["maxrss_MB"] = static_cast<double>(maxRssKb) / 1024;
}

// <queue>/<quality>/threads:1 and threads:all.
const bool kRegistered = [] {
  for (const Queue& q : kQueues)
    for (const char* quality : kQualities)
      for (unsigned threads : {1u, 0u}) {
        const std::string name = std::string(q.name) + "/" + quality + "/threads:" + (threads ? "1" : "all");
        benchmark::RegisterBenchmark(name.c_str(), [&q, quality, threads](benchmark::State& s) {
          PrintJob(s, q, quality, threads);
        })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
      }
  return true;
}();

}  // namespace
