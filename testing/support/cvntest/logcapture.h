// Every log record a test's process writes while the capture lives: the log
// client writes into a named pipe in a scratch log directory that this
// object reads, as logtap would. Text records are kept as lines, binary
// records (hex dumps) as bytes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cvntest/tempdir.h"
#include "slog/slog.h"

namespace cvntest {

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
  // Binary records (hex dumps).
  std::vector<std::vector<unsigned char>> dumps() {
    settle();
    std::lock_guard<std::mutex> lock(mutex_);
    return dumps_;
  }
  // Does any record, text or dump, hold these bytes?
  bool anyRecordHolds(const std::string& bytes) {
    for (const std::string& l : lines()) {
      if (l.find(bytes) != std::string::npos) return true;
    }
    for (const auto& d : dumps()) {
      if (std::search(d.begin(), d.end(), bytes.begin(), bytes.end()) != d.end()) return true;
    }
    return false;
  }
  bool contains(const std::string& text) {
    const auto all = lines();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  void clear() {
    settle();
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    dumps_.clear();
  }

 private:
  // Records written before this call are read before it returns: a marker
  // goes through the same pipe behind them.
  void settle() {
    const std::string marker = "settle " + std::to_string(++markers_);
    slog_log_(SLOG_MODE_PLAIN, SLOG_LEVEL_NFO, __LINE__, "logcapture", "settle", "%s", marker.c_str());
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
        {
          std::lock_guard<std::mutex> lock(mutex_);
          const unsigned char* body = buf.data() + SLOG_HEADER_SIZE;
          if (h.control & SLOG_BINARY_FLAG) {
            dumps_.emplace_back(body, body + h.size);
          } else {
            lines_.emplace_back(reinterpret_cast<const char*>(body), h.size);
          }
        }
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(total));
      }
    }
  }
  cvntest::TempDir dir_{"cvn-log"};
  int fd_ = -1;
  std::atomic<bool> running_{false};
  int markers_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::vector<unsigned char>> dumps_;
};

}  // namespace cvntest
