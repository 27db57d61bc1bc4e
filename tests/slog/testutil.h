// Helpers of the log tests: a private log directory and a pipe reader that
// plays the daemon.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"
#include "slog/slog.h"

namespace slogtest {

// A fresh directory that CVN_LOG_DIR points at while the object lives.
class PrivateDir {
 public:
  PrivateDir() { setenv("CVN_LOG_DIR", dir_.path().c_str(), 1); }
  ~PrivateDir() { unsetenv("CVN_LOG_DIR"); }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.File(name); }
  std::string pipe(int level) const { return file(".logtap-chaos" + std::to_string(level)); }

 private:
  cvntest::TempDir dir_{"cvn-slog"};
};

// The read end of one log pipe, opened without waiting for writers.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path, bool create = true) : path_(path) {
    if (create) mkfifo(path.c_str(), 0600);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~PipeReader() { closeFd(); }
  void closeFd() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void reopen() {
    closeFd();
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  int fd() const { return fd_; }

  // Reads one whole record; false when none is there within `timeoutMs`.
  bool read(log_t& rec, int timeoutMs = 0) {
    std::memset(&rec, 0, sizeof(rec));
    if (!readExact(&rec.hdr, SLOG_HEADER_SIZE, timeoutMs)) return false;
    if (rec.hdr.size > SLOG_MESSAGE_CAPACITY) return false;
    return readExact(rec.message, rec.hdr.size, 1000);
  }
  // True when nothing at all waits in the pipe.
  bool empty() {
    char c;
    ssize_t r = ::read(fd_, &c, 1);
    return r == 0 || (r < 0 && errno == EAGAIN);  // 0: no writer at all
  }

 private:
  bool readExact(void* buf, size_t n, int timeoutMs) {
    char* p = static_cast<char*>(buf);
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd_, p + got, n - got);
      if (r > 0) {
        got += static_cast<size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN) return false;
      struct pollfd pfd = {fd_, POLLIN, 0};
      if (poll(&pfd, 1, timeoutMs) <= 0) return false;
      if (!(pfd.revents & POLLIN)) return false;
    }
    return true;
  }
  std::string path_;
  int fd_ = -1;
};

inline std::string message(const log_t& rec) {
  return std::string(reinterpret_cast<const char*>(rec.message), rec.hdr.size);
}

}  // namespace slogtest
