/*
 * Opens a USB device path through a wrapper it owns and hands the descriptor to the base adapter,
 * which does the reading and writing.
 */
#include "filter/usbioadapter.h"

#include "filterlog.h"

namespace {
const char kSrc[] = "filter/usbioadapter";
}  // namespace

USBIOAdapter::USBIOAdapter(const std::string& path) : USBIOAdapter(path, new USBIOWrapper) {}

USBIOAdapter::USBIOAdapter(const std::string& path, USBIOWrapper* wrapper) : mPath(path), mWrapper(wrapper) {}

USBIOAdapter::~USBIOAdapter() {
  close();
  delete mWrapper;
}

// A failed open leaves no descriptor, so later reads and writes fail
// instead of reaching standard input.
int USBIOAdapter::open() {
  close();
  if (mPath.empty()) return IO_OPEN_FAILED;
  const int fd = mWrapper->open(mPath.c_str());
  FLOG(SLOG_LEVEL_WRN, "open %s: descriptor %d", mPath.c_str(), fd);
  if (fd < 1) return IO_OPEN_FAILED;
  mFd = fd;
  return IO_OPEN_LOCAL;
}

int USBIOAdapter::close() {
  if (mFd <= 0) return IO_CLOSE_FAILED;
  const int fd = mFd;
  // Cleared before the close, so even a failed one is not tried again on a number the system may
  // have reused.
  mFd = -1;
  return mWrapper->close(fd) == 0 ? IO_CLOSE_OK : IO_CLOSE_FAILED;
}

// Reports success but leaves all four strings as they were.
int USBIOAdapter::getZeroConfigInfo(std::string&, std::string&, std::string&, std::string&) { return IO_READ_OK; }
