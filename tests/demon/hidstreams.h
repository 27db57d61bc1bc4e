// Feeding a monitor's hiddev side: a FIFO the test writes events into (the
// monitor reads it through the system calls), or a scripted list of reads.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "demon/hiddev.h"
#include "scannersim/panel.h"

namespace demontest {

// The writing end of a FIFO: each Press is read by the monitor on its own
// (the next write waits until the FIFO is empty again).
class HidFifo {
 public:
  explicit HidFifo(const std::string& path) : path_(path) { mkfifo(path.c_str(), 0600); }
  ~HidFifo() { Close(); }
  HidFifo(const HidFifo&) = delete;
  HidFifo& operator=(const HidFifo&) = delete;

  // Opens the writing end; blocks until the monitor has opened its end.
  void Open() { fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void Write(const std::vector<uint8_t>& bytes) {
    ssize_t ignored = ::write(fd_, bytes.data(), bytes.size());
    (void)ignored;
    // Drained: the monitor has read it.
    for (int i = 0; i < 5000; ++i) {
      int pending = 0;
      if (ioctl(fd_, FIONREAD, &pending) != 0 || pending == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Press(const std::vector<uint8_t>& request) { Write(scannersim::HidEvents(request.data())); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// A node that delivers the listed reads in order, then its end.
class ScriptedHid : public demon::HidDevApi {
 public:
  std::deque<std::vector<uint8_t>> reads;
  std::vector<std::vector<uint8_t>> written;
  bool openFails = false;
  bool silent = false;  // wait() reports a time-out

  int open(const char*) override {
    if (openFails) {
      errno = ENOENT;
      return -1;
    }
    return 7;
  }
  int wait(int, int) override { return silent ? 0 : 1; }
  ssize_t read(int, void* buffer, std::size_t size) override {
    if (reads.empty()) return 0;
    const std::vector<uint8_t> r = reads.front();
    reads.pop_front();
    const std::size_t n = std::min(size, r.size());
    std::memcpy(buffer, r.data(), n);
    return static_cast<ssize_t>(n);
  }
  ssize_t write(int, const void* bytes, std::size_t size) override {
    const auto* b = static_cast<const uint8_t*>(bytes);
    written.emplace_back(b, b + size);
    return static_cast<ssize_t>(size);
  }
  int close(int) override { return 0; }
};

}  // namespace demontest
