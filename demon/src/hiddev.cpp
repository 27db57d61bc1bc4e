/*
 * Puts the Linux hiddev calls behind HidDevApi, with shared system instances and a POSIX
 * implementation that retries interrupted waits, reads and writes.
 */
#include "demon/hiddev.h"

#include <linux/hiddev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace demon {

HidDevApi& HidDevApi::System() {
  static PosixHidDev system;
  return system;
}

HidDevApi& HidDevApi::SystemReadOnly() {
  static PosixHidDev system(O_RDONLY | O_NONBLOCK);
  return system;
}

// An implementation that does not override this fails as an unsupported ioctl would, so
// getHidDevices skips its nodes.
int HidDevApi::devinfo(int, HidDevInfo&) {
  errno = ENOTTY;
  return -1;
}

int PosixHidDev::devinfo(int fd, HidDevInfo& info) {
  struct hiddev_devinfo d {};
  if (::ioctl(fd, HIDIOCGDEVINFO, &d) < 0) return -1;
  info.busType = d.bustype;
  info.busNum = d.busnum;
  info.devNum = d.devnum;
  info.ifNum = d.ifnum;
  info.vendor = d.vendor;
  info.product = d.product;
  info.version = d.version;
  info.numApplications = d.num_applications;
  return 0;
}

int PosixHidDev::open(const char* path) { return ::open(path, flags_ | O_CLOEXEC); }

int PosixHidDev::wait(int fd, int timeoutMs) {
  struct pollfd p = {fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    // An interrupted wait starts over with the full timeout, so signals can lengthen it.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    // poll reports a bad descriptor through revents and not as a failure, so it is turned into an
    // error here.
    if (p.revents & POLLNVAL) {
      errno = EBADF;
      return -1;
    }
    // Hang-up and device errors also count as ready; the following read reports them.
    return 1;
  }
}

ssize_t PosixHidDev::read(int fd, void* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t PosixHidDev::write(int fd, const void* bytes, std::size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, bytes, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int PosixHidDev::close(int fd) { return ::close(fd); }

}  // namespace demon
