// Helpers of the device tests: a main that blocks the device signals before
// any thread, a capture of the log records, and a device object over the
// simulated printer on a socketpair.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cvntest/tempdir.h"
#include "devcomm/hdcevent.h"
#include "fdadapter.h"
#include "hdc.h"
#include "hdtime.h"
#include "printersim.h"
#include "slog/slog.h"

namespace hostdevtest {

// Signals 58..63 blocked in the calling thread and every thread it makes.
inline void blockDeviceSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s = 58; s <= 63; ++s) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Every log record of the process while the object lives (the log client
// writes into a pipe this object reads, as logtap would).
class LogCapture {
 public:
  LogCapture() {
    setenv("CVN_LOG_DIR", dir_.path().c_str(), 1);
    const std::string pipe = dir_.File(".logtap-chaos1");
    mkfifo(pipe.c_str(), 0600);
    fd_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    slog_start();
    running_ = true;
    reader_ = std::thread([this] { drain(); });
  }
  ~LogCapture() {
    slog_end();
    running_ = false;
    reader_.join();
    if (fd_ >= 0) close(fd_);
    unsetenv("CVN_LOG_DIR");
  }
  std::vector<std::string> lines() {
    settle();
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& text) {
    const auto all = lines();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  void clear() {
    settle();
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  // Records written before this call are read before it returns: a marker
  // goes through the same pipe behind them.
  void settle() {
    const std::string marker = "settle " + std::to_string(++markers_);
    slog_log_(SLOG_MODE_PLAIN, SLOG_LEVEL_NFO, __LINE__, "hostdevtest", "settle", "%s", marker.c_str());
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto at = std::find(lines_.begin(), lines_.end(), marker);
        if (at != lines_.end()) {
          lines_.erase(at);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void drain() {
    std::vector<unsigned char> buf;
    unsigned char chunk[8192];
    while (running_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      const ssize_t n = read(fd_, chunk, sizeof(chunk));
      if (n <= 0) continue;
      buf.insert(buf.end(), chunk, chunk + n);
      while (buf.size() >= SLOG_HEADER_SIZE) {
        header_t h;
        std::memcpy(&h, buf.data(), sizeof(h));
        const std::size_t total = SLOG_HEADER_SIZE + h.size;
        if (buf.size() < total) break;
        if (!(h.control & SLOG_BINARY_FLAG)) {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.emplace_back(reinterpret_cast<const char*>(buf.data() + SLOG_HEADER_SIZE), h.size);
        }
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(total));
      }
    }
  }
  cvntest::TempDir dir_{"cvn-hostdev-log"};
  int fd_ = -1;
  std::atomic<bool> running_{false};
  int markers_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The listener of the tests: every event in order.
class Events : public EventListener {
 public:
  void receive(HDCEvent e) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codes_.push_back(e.getEventCode());
  }
  std::vector<unsigned int> codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }

 private:
  std::mutex mutex_;
  std::vector<unsigned int> codes_;
};

// The protected state of the device object, for tests.
class TestHDC : public HDC {
 public:
  using HDC::HDC;
  using HDC::mIsNetwork;
  using HDC::mReader;
  using HDC::mSequence;
};

// A device object over one end of a socketpair and the simulated printer,
// on its own thread, at the other.
struct Rig {
  explicit Rig(const std::string& scenarioText, printersim::FdAdapterOptions options = {}) {
    std::string error;
    printersim::Scenario sc;
    ok = printersim::parseScenario(scenarioText, sc, error);
    this->error = error;
    int sv[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    printerFd = sv[1];
    adapter.reset(makeAdapter(sv[0], options));
    sim.reset(new printersim::PrinterSim(sc));
    sim->start(printerFd);
    device.reset(new TestHDC(adapter.get()));
    device->attachEventListener(&events);
  }
  virtual ~Rig() {
    device->close();
    device.reset();
    sim->stop();
    close(printerFd);
  }
  virtual printersim::FdIOAdapter* makeAdapter(int fd, printersim::FdAdapterOptions o) {
    return new printersim::FdIOAdapter(fd, o);
  }
  std::vector<printersim::Bytes> requests() const { return sim->requests(); }

  bool ok = false;
  std::string error;
  int printerFd = -1;
  std::unique_ptr<printersim::FdIOAdapter> adapter;
  std::unique_ptr<printersim::PrinterSim> sim;
  Events events;
  std::unique_ptr<TestHDC> device;
};

// Time-outs of the device library shortened for a test's life.
class Scale {
 public:
  explicit Scale(unsigned millisPerSecond) { hostdev::setMillisPerSecondForTests(millisPerSecond); }
  ~Scale() { hostdev::setMillisPerSecondForTests(1000); }
};

}  // namespace hostdevtest
