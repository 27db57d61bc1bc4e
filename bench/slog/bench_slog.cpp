// Cost of one log call: with logging off (no daemon), below the daemon's
// level, and on (formatting plus one write into a drained pipe).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "cvntest/tempdir.h"
#include "slog/slog.h"

namespace {

void BM_LogOff(benchmark::State& state) {
  gLogFD = 0;
  for (auto _ : state) slog_log_(1, 2, __LINE__, "src/bench", "off", "value=%d", 42);
}
BENCHMARK(BM_LogOff);

// The client's own cost when on: record, formatting, one write (to
// /dev/null, so no reader is woken).
void BM_LogOnNullDevice(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  gLogFD = fd;
  gLogLevel = 1;
  gCreator = pthread_self();
  for (auto _ : state) slog_log_(1, 2, __LINE__, "src/bench", "on", "value=%d name=%s", 42, "printer");
  gLogFD = 0;
  gCreator = 0;
  close(fd);
}
BENCHMARK(BM_LogOnNullDevice);

// A pipe with a thread that drains it, standing in for the daemon.
class Drain {
 public:
  Drain() {
    setenv("CVN_LOG_DIR", dir_.path().c_str(), 1);
    pipe_ = dir_.File(".logtap-chaos2");
    mkfifo(pipe_.c_str(), 0600);
    fd_ = open(pipe_.c_str(), O_RDONLY | O_NONBLOCK);
    // Blocking reads from here on: the drain keeps pace with the writer.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        if (read(fd_, buf, sizeof(buf)) <= 0) usleep(100);
      }
    });
    slog_start();
  }
  ~Drain() {
    slog_end();
    stop_ = true;
    reader_.join();
    close(fd_);
    unsetenv("CVN_LOG_DIR");
  }

 private:
  cvntest::TempDir dir_{"cvn-slog-bench"};
  std::string pipe_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

void BM_LogBelowLevel(benchmark::State& state) {
  Drain d;
  for (auto _ : state) slog_log_(1, 1, __LINE__, "src/bench", "below", "value=%d", 42);
}
BENCHMARK(BM_LogBelowLevel);

void BM_LogOnShort(benchmark::State& state) {
  Drain d;
  for (auto _ : state) slog_log_(1, 2, __LINE__, "src/bench", "on", "value=%d name=%s", 42, "printer");
}
BENCHMARK(BM_LogOnShort);

void BM_LogOnHexDump(benchmark::State& state) {
  Drain d;
  std::string bytes(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) slog_logb_(2, __LINE__, "src/bench", "dump", bytes.data(), static_cast<int>(bytes.size()));
}
BENCHMARK(BM_LogOnHexDump)->Arg(64)->Arg(3970);

}  // namespace
