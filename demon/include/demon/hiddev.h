// The seam to a scanner's hiddev node: the USB monitor opens it, waits
// until it is readable and reads the kernel's events (8 bytes each: a
// 32-bit usage code and a 32-bit value, host byte order). The system
// instance is the kernel's node; tests feed a FIFO or a scripted stream.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

namespace demon {

// What a node says of the device behind it (the kernel's hiddev_devinfo).
struct HidDevInfo {
  unsigned busType = 0;
  unsigned busNum = 0;
  unsigned devNum = 0;
  unsigned ifNum = 0;
  int vendor = 0;
  int product = 0;
  int version = 0;
  unsigned numApplications = 0;
};

class HidDevApi {
 public:
  virtual ~HidDevApi() = default;
  // A descriptor, or -1 with errno set.
  virtual int open(const char* path) = 0;
  // 1 when fd is readable (or at its end), 0 after timeoutMs (< 0: no
  // limit), -1 on failure with errno set.
  virtual int wait(int fd, int timeoutMs) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const void* bytes, std::size_t size) = 0;
  virtual int close(int fd) = 0;
  // The device-information request; 0, or -1 with errno set (ENOTTY for a
  // node that does not answer it).
  virtual int devinfo(int fd, HidDevInfo& info);

  // The kernel's nodes: opened for reading and writing, non-blocking.
  static HidDevApi& System();
  // The same, opened read-only: the discovery only asks nodes who they are.
  static HidDevApi& SystemReadOnly();
};

// Nodes through the system calls, opened with the given flags (close on
// exec is always added). A FIFO opened O_RDONLY reaches its end when its
// last writer closes, which the kernel's node does when the scanner goes.
class PosixHidDev : public HidDevApi {
 public:
  explicit PosixHidDev(int openFlags = O_RDWR | O_NONBLOCK) : flags_(openFlags) {}
  int open(const char* path) override;
  int wait(int fd, int timeoutMs) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  ssize_t write(int fd, const void* bytes, std::size_t size) override;
  int close(int fd) override;
  int devinfo(int fd, HidDevInfo& info) override;

 private:
  int flags_;
};

}  // namespace demon
