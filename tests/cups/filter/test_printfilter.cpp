// printfilter as CUPS runs it: a private install tree (the program copied
// into bin/, the device libraries and a stand-in engine under lib/), the
// simulated printer on its standard output and back channel (fd 3).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "cvntest/process.h"
#include "filter/procsig.h"
#include "printersim.h"
#include "rasterfixture.h"
#include "scenario.h"

namespace {

// Each call of runFilter parses this same script anew, so the printer's answers do not differ from
// one test to the next. The simbackend test at the end does not go through runFilter and so does
// not use it.
const char kScenario[] = "on 04 01\n  echo 7=00,2A\n";

std::string stageLib(const char* name) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : "") + "/lib/" + name;
}

// An install tree of the filter: bin/printfilter and lib/ with the device
// libraries (libdevproto left out on request) and the stand-in engine.
struct FilterTree {
  // Holds the whole tree and the scratch files of the runs (rasters, the filter's standard error),
  // so the filter must have ended before the FilterTree goes away.
  cvntest::TempDir dir{"printfilter"};
  std::string program;
  explicit FilterTree(bool withDevproto = true) {
    mkdir(dir.File("bin").c_str(), 0700);
    mkdir(dir.File("lib").c_str(), 0700);
    program = dir.File("bin/printfilter");
    // A copy: the program finds its root from its own path, which a
    // symbolic link would resolve to the build tree.
    std::ifstream in(CVN_PRINTFILTER, std::ios::binary);
    std::ofstream out(program, std::ios::binary);
    out << in.rdbuf();
    // Closing flushes the copy and drops the write handle before the program is started; Linux
    // refuses to execute a file that is still open for writing.
    out.close();
    chmod(program.c_str(), 0700);
    if (withDevproto) symlink(stageLib("libdevproto.so").c_str(), dir.File("lib/libdevproto.so").c_str());
    symlink(stageLib("libhostdev.so").c_str(), dir.File("lib/libhostdev.so").c_str());
    symlink(CVN_PESTUB, dir.File("lib/libjobrunner.so").c_str());
  }
};

// A status of -1 also stands for a filter that was never started or was ended by a signal, so a
// test expecting 0 or 1 fails in those cases too.
struct FilterRun {
  int status = -1;       // exit status, -1 when it did not exit
  std::string err;       // standard error
  std::vector<std::uint8_t> payload;
};

// Runs the filter with `args` (argv[1]...), `stdinPath` as standard input,
// the printer on standard output and fd 3. `whileRunning` gets the pid.
FilterRun runFilter(const FilterTree& tree, std::vector<std::string> args, const std::string& stdinPath,
              std::function<void(pid_t, printersim::PrinterSim&)> whileRunning = nullptr) {
  // The printer may answer after the filter has gone.
  signal(SIGPIPE, SIG_IGN);
  FilterRun run;
  printersim::Scenario scenario;
  std::string error;
  EXPECT_TRUE(printersim::parseScenario(kScenario, scenario, error)) << error;
  int sv[2];
  // One two-way socket serves as both output and back channel: the filter gets sv[0] as 1 and as
  // 3, the printer keeps sv[1]. Close-on-exec keeps the original descriptors out of the filter,
  // while the copies made by dup2 stay open there. Without it the filter would also hold the
  // printer's end.
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  printersim::PrinterSim sim(scenario);
  sim.start(sv[1]);
  const std::string errPath = tree.dir.File("stderr");
  args.insert(args.begin(), tree.program);
  std::vector<char*> argv;
  // argv points into the strings of `args`, so `args` must not change from here until the filter
  // has been spawned.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, sv[0], 1);
  posix_spawn_file_actions_adddup2(&actions, sv[0], 3);
  // A file, not a pipe: nobody reads standard error until the filter has ended, and a full pipe
  // would block it. Each run truncates the file, so `err` holds one run only.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The test must give up its own copy of the filter's end. While it stayed open, the printer
  // would see no end of file after the filter exits.
  close(sv[0]);
  if (spawned == 0) {
    // Runs before waitpid, so `pid` still belongs to this child even if it has already exited, and
    // a signal sent from here cannot hit another process.
    if (whileRunning) whileRunning(pid, sim);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The printer is stopped before its descriptor is closed and before its payload is read.
  sim.stop();
  close(sv[1]);
  run.err = cvntest::ReadFile(errPath);
  auto payload = sim.payload();
  run.payload.assign(payload.begin(), payload.end());
  return run;
}

// The payload a run should deliver: the rows of all pages, one after another with nothing between
// them. Page numbers given to line() start at 1 and rows at 0, so the first row of the second page
// is line(2, 0, width). Only the rows counted by linesWritten are taken.
std::vector<std::uint8_t> pixelsOf(const std::vector<rastertest::Page>& pages) {
  std::vector<std::uint8_t> all;
  for (size_t p = 0; p < pages.size(); ++p)
    for (int row = 0; row < pages[p].linesWritten; ++row) {
      auto l = rastertest::line(static_cast<int>(p + 1), row, pages[p].header.cupsWidth);
      all.insert(all.end(), l.begin(), l.end());
    }
  return all;
}

// Every line of standard error is a CUPS status line.
void expectStatusLinesOnly(const std::string& err) {
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 matches only at the start of the line. An empty line has no prefix and
    // fails; an empty `err` has no lines and passes.
    const bool status = line.rfind("ERROR: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0 ||
                        line.rfind("INFO: ", 0) == 0 || line.rfind("STATE: ", 0) == 0 ||
                        line.rfind("ATTR: ", 0) == 0 || line.rfind("PAGE: ", 0) == 0 || line.rfind("DEBUG: ", 0) == 0;
    EXPECT_TRUE(status) << line;
  }
}

class PrintFilter : public testing::Test {
 protected:
  // The filter inherits this process's environment, so settings made by one test would reach the
  // next. This undoes the line delay of the terminate test and the DEVICE_URI of the simbackend
  // test.
  void SetUp() override {
    setenv("DEVICE_URI", "cvnsim:/nowhere", 1);
    unsetenv("PPD");
    unsetenv("CVN_PESTUB_LINE_DELAY_MS");
  }
  std::string raster(const std::vector<rastertest::Page>& pages) {
    const std::string path = tree.dir.File("job.ras");
    EXPECT_TRUE(rastertest::writeRaster(path, pages));
    return path;
  }
  FilterTree tree;
};

}  // namespace

TEST_F(PrintFilter, PrintsTheRasterFromAFileOrStandardInput) {
  auto pages = rastertest::pages(2, 8, 6);
  const std::string path = raster(pages);
  for (bool fromStdin : {false, true}) {
    SCOPED_TRACE(fromStdin ? "standard input" : "file argument");
    std::vector<std::string> args = {"12", "ann", "report", "1", "PrintQuality=Best"};
    if (!fromStdin) args.push_back(path);
    // With a file argument standard input is /dev/null, so the pixels can only have come from the
    // file; in the second pass they can only have come from standard input.
    FilterRun run = runFilter(tree, args, fromStdin ? path : "/dev/null");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.payload, pixelsOf(pages));
    EXPECT_NE(run.err.find("DEBUG: pestub terminate 0 result 0 pages 2"), std::string::npos) << run.err;
    expectStatusLinesOnly(run.err);
  }
}

TEST_F(PrintFilter, FailuresEndWithAnErrorLineAndExitOne) {
  auto pages = rastertest::pages(1, 4, 2);
  const std::string path = raster(pages);
  auto spoiled = rastertest::pages(2, 4, 2);
  // Only the second page is spoiled, so the message must name page 2: index 1 here, counted from 1
  // in the error text.
  spoiled[1].header.HWResolution[0] = 0;
  const std::string bad = tree.dir.File("bad.ras");
  ASSERT_TRUE(rastertest::writeRaster(bad, spoiled));
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {"four arguments", {"1", "u", "t", "1"}, "ERROR: Usage: printfilter"},
      {"seven arguments", {"1", "u", "t", "1", "", path, "x"}, "ERROR: Usage: printfilter"},
      {"missing file", {"1", "u", "t", "1", "", tree.dir.File("none.ras")}, "ERROR: The print file could not be opened."},
      {"unreadable raster", {"1", "u", "t", "1", "", "/dev/null"}, "ERROR: The job's raster could not be read."},
      {"page without resolution", {"1", "u", "t", "1", "", bad}, "ERROR: Page 2 has no resolution"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRun run = runFilter(tree, c.args, "/dev/null");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    expectStatusLinesOnly(run.err);
  }
}

TEST(PrintFilterTree, WithoutLibdevprotoNoDeviceIsMade) {
  FilterTree tree(false);
  const std::string path = tree.dir.File("job.ras");
  ASSERT_TRUE(rastertest::writeRaster(path, rastertest::pages(1, 4, 2)));
  FilterRun run = runFilter(tree, {"1", "u", "t", "1", "", path}, "/dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ERROR: The device libraries could not be loaded."), std::string::npos) << run.err;
  // The job fails before a single byte reaches the printer.
  EXPECT_TRUE(run.payload.empty());
}

TEST_F(PrintFilter, TerminateSignalMidJobCancelsOnce) {
  setenv("CVN_PESTUB_LINE_DELAY_MS", "5", 1);
  const std::string path = raster(rastertest::pages(1, 4, 2000));
  // A failed ASSERT leaves only this lambda: no signal is sent, and runFilter still waits for the
  // filter and cleans up.
  FilterRun run = runFilter(tree, {"1", "u", "t", "1", "", path}, "/dev/null", [](pid_t pid, printersim::PrinterSim& sim) {
    // The start-job request shows the job is under way.
    ASSERT_TRUE(sim.waitForRequests(1, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGTERM);
  });
  // Exit status 0 shows that the filter caught SIGTERM and ended by itself; death by the signal
  // would give -1.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("DEBUG: pestub terminate 1 result 2"), std::string::npos) << run.err;
}

// Every termination request reaches the handler, not only the first: a
// second SIGTERM from CUPS must not stay blocked.
TEST(ProcSigListener, EveryTerminationSignalReachesTheHandler) {
  struct Counting : ProcSigHandler {
    // Atomic because the listener raises the count while the test thread polls it.
    std::atomic<int> calls{0};
    void onTerminate() override { ++calls; }
  } handler;
  // Blocks every signal in this thread (the only one): the signals below
  // reach the process only through the listener.
  ProcSigListener listener(&handler);
  listener.start();
  const int signals[] = {SIGTERM, SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  int sent = 0;
  for (int sig : signals) {
    // Signals go out one at a time, each after the last was handled. Pending signals of the same
    // number merge into one, so two SIGTERMs sent together could count once.
    kill(getpid(), sig);
    ++sent;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handler.calls < sent && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(handler.calls, sent) << "signal " << sig;
  }
  EXPECT_EQ(listener.stop(), 0);
  // Checked again after stop: five signals, five calls, and no late extra one.
  EXPECT_EQ(handler.calls, sent);
}

TEST(PrintFilterProgram, ExportsTheInterfacesTheLibrariesBindTo) {
  cvntest::TempDir dir("nm");
  const std::string out = dir.File("nm.txt");
  // -D lists the dynamic symbols, the ones a library loaded at run time can bind to. -C demangles
  // them, which the C++ names searched for below rely on.
  ASSERT_EQ(cvntest::RunProgram({"/usr/bin/nm", "-DC", "--defined-only", CVN_PRINTFILTER}, out), 0);
  const std::string symbols = cvntest::ReadFile(out);
  for (const char* name : {"typeinfo for DevicePropertiesIF", "typeinfo for CartPropertiesIF",
                           "typeinfo for TankLevelIF", "DevicePropertiesIF::DevicePropertiesIF()", "slog_start",
                           "slog_log_", "slog_logb_", "slog_writelog", "slog_end", "gLogFD"})
    EXPECT_NE(symbols.find(name), std::string::npos) << name;
}

// The filter and simbackend joined as cupsd joins them: the filter's
// standard output is the backend's standard input, the backend's fd 3 the
// filter's back channel. The payload lands in the URI's folder.
TEST_F(PrintFilter, ReachesTheSimulatedPrinterThroughSimbackend) {
  auto pages = rastertest::pages(3, 6, 5);
  const std::string path = raster(pages);
  setenv("DEVICE_URI", ("cvnsim:" + tree.dir.path()).c_str(), 1);
  int data[2], back[2];
  // Close-on-exec matters here: the backend, started first, would otherwise inherit the write end
  // data[1] and never see the end of its own input.
  ASSERT_EQ(pipe2(data, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(back, O_CLOEXEC), 0);
  // A negative `in` or `out` leaves the child with the test's own descriptor.
  auto spawn = [&](std::vector<std::string> args, int in, int out, int fd3, const std::string& err) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  const pid_t backend = spawn({CVN_SIMBACKEND, "9", "ann", "report", "1", ""}, data[0], -1, back[1],
                              tree.dir.File("backend.err"));
  const pid_t filter = spawn({tree.program, "9", "ann", "report", "1", "", path}, -1, data[1], back[0],
                             tree.dir.File("filter.err"));
  // Both children have their copies by now. If the test kept data[1] open, the backend would wait
  // for more input after the filter's exit, and the second waitpid would hang.
  for (int fd : {data[0], data[1], back[0], back[1]}) close(fd);
  int status = 0;
  waitpid(filter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cvntest::ReadFile(tree.dir.File("filter.err"));
  waitpid(backend, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cvntest::ReadFile(tree.dir.File("backend.err"));
  // The 9 in the name is the job id given to the backend as its first argument. The file is read
  // only after the backend has exited, when it is complete.
  const std::string payload = cvntest::ReadFile(tree.dir.File("payload-9.bin"));
  const auto expected = pixelsOf(pages);
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()), expected);
}
