// printfilter with the real job engine, as the staging tree holds it (the
// program, the device and job libraries, the pc08 engine and its PPD),
// against the simulated printer on its standard output and back channel
// (fd 3): the printer behaviours that end a job before it prints.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "cvntest/process.h"
#include "printersim.h"
#include "rasterfixture.h"
#include "scenario.h"

namespace {

using Clock = std::chrono::steady_clock;
using printersim::Bytes;

std::string stage() {
  const char* s = std::getenv("CVN_STAGE_DIR");
  return s ? s : "";
}

std::string scenario(const std::string& name) {
  std::ifstream in(std::string(CVN_PRINTERSIM_SCENARIOS) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool isRequest(const Bytes& f, std::initializer_list<std::uint8_t> head) {
  size_t i = 4;
  for (std::uint8_t b : head) {
    if (i >= f.size() || f[i] != b) return false;
    ++i;
  }
  return true;
}

size_t countOf(const std::vector<Bytes>& requests, std::initializer_list<std::uint8_t> head) {
  size_t n = 0;
  for (const Bytes& f : requests) n += isRequest(f, head) ? 1 : 0;
  return n;
}

int countLines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

struct FilterRun {
  int status = -1;  // exit status; -1 when it did not exit by itself
  std::string err;
  std::vector<Bytes> requests;
  double lockSeconds = 0;     // from the first lock request to the signal
  double secondsToExit = -1;  // from the signal to the exit
};

// Runs the staged filter on a one-page raster with the printer of `text`.
// With `signalAfter`, SIGTERM goes that long after the first lock request.
FilterRun runFilter(const std::string& text, std::chrono::milliseconds signalAfter = std::chrono::milliseconds(0)) {
  signal(SIGPIPE, SIG_IGN);
  FilterRun run;
  cvntest::TempDir dir("filterengine");
  const std::string raster = dir.File("job.ras");
  EXPECT_TRUE(rastertest::writeRaster(raster, rastertest::pages(1, 60, 40)));
  printersim::Scenario sc;
  std::string error;
  EXPECT_TRUE(printersim::parseScenario(text, sc, error)) << error;
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  printersim::PrinterSim sim(sc);
  sim.start(sv[1]);
  setenv("PPD", (stage() + "/share/cups/model/cvn/cvnpc08.ppd").c_str(), 1);
  setenv("DEVICE_URI", "cvnsim:/nowhere", 1);
  std::vector<std::string> args = {stage() + "/bin/printfilter", "7", "ann", "report", "1", "", raster};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const std::string errPath = dir.File("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, sv[0], 1);
  posix_spawn_file_actions_adddup2(&actions, sv[0], 3);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(sv[0]);
  EXPECT_EQ(spawned, 0);
  Clock::time_point signalled{};
  if (spawned == 0 && signalAfter.count() > 0) {
    // The first lock request, then the signal some seconds later.
    const auto lockRequested = [&] { return countOf(sim.requests(), {0x04, 0x05, 0x00, 0x03}) > 0; };
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!lockRequested() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(lockRequested()) << "no lock request";
    const auto firstLock = Clock::now();
    std::this_thread::sleep_for(signalAfter);
    kill(pid, SIGTERM);
    signalled = Clock::now();
    run.lockSeconds = std::chrono::duration<double>(signalled - firstLock).count();
  }
  if (spawned == 0) {
    // A filter that hangs is killed after a minute (and the test fails).
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == pid) {
      if (signalAfter.count() > 0)
        run.secondsToExit = std::chrono::duration<double>(Clock::now() - signalled).count();
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  sim.stop();
  close(sv[1]);
  run.err = cvntest::ReadFile(errPath);
  run.requests = sim.requests();
  return run;
}

class FilterWithEngine : public testing::Test {
 protected:
  void SetUp() override {
    if (access((stage() + "/lib/libjobrunner.so").c_str(), R_OK) != 0) GTEST_SKIP() << "no staged job engine";
  }
};

}  // namespace

// A rejected lock ends the job before it starts: nothing is registered,
// started, sent or ended, the printer (never locked) is not unlocked, and
// the failure is reported once.
TEST_F(FilterWithEngine, RejectedLockEndsTheJobBeforeItStarts) {
  const FilterRun run = runFilter(scenario("lock-rejected.sim") + scenario("healthy.sim"));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(countLines(run.err, "ERROR: "), 1) << run.err;
  EXPECT_EQ(countOf(run.requests, {0x04, 0x05, 0x00, 0x03}), 1u);
  EXPECT_EQ(countOf(run.requests, {0x07, 0x01}), 0u) << "alerts";
  EXPECT_EQ(countOf(run.requests, {0x04, 0x01}), 0u) << "start job";
  EXPECT_EQ(countOf(run.requests, {0x01}), 0u) << "print data";
  EXPECT_EQ(countOf(run.requests, {0x04, 0x02}), 0u) << "end job";
  EXPECT_EQ(countOf(run.requests, {0x04, 0x05, 0x00, 0x02}), 0u) << "unlock";
}

// Another host holds the printer for ever and CUPS cancels the job after
// two seconds: the lock requests come at a pace the printer can bear, and
// the filter ends within seconds of the signal.
TEST_F(FilterWithEngine, CancelWhileAnotherHostHoldsThePrinter) {
  const FilterRun run =
      runFilter(scenario("lock-held.sim") + scenario("healthy.sim"), std::chrono::milliseconds(2000));
  ASSERT_GE(run.secondsToExit, 0) << "the filter did not end\n" << run.err;
  EXPECT_LT(run.secondsToExit, 5.0);
  EXPECT_EQ(run.status, 0) << run.err;
  const size_t locks = countOf(run.requests, {0x04, 0x05, 0x00, 0x03});
  std::printf("%zu lock requests in %.1f s; the filter ended %.2f s after the signal\n", locks,
              run.lockSeconds + run.secondsToExit, run.secondsToExit);
  EXPECT_LT(static_cast<double>(locks), 100.0 * (run.lockSeconds + run.secondsToExit) + 1) << locks;
  EXPECT_EQ(countOf(run.requests, {0x04, 0x01}), 0u) << "start job";
  EXPECT_EQ(countOf(run.requests, {0x01}), 0u) << "print data";
}
