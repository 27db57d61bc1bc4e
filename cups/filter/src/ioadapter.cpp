/*
 * Moves bytes over one descriptor, mFd, and reports IO_ status codes, with the number of bytes
 * moved in count. A negative mFd means closed, and transfers then fail without a system call.
 * Derived adapters set mFd when they open and may replace the transfer methods, while the waiting
 * done through the selector is shared.
 */
#include "filter/ioadapter.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include "filterlog.h"

namespace {
const char kSrc[] = "filter/ioadapter";
}  // namespace

SelectorWrapper::~SelectorWrapper() = default;

int SelectorWrapper::Select(int count, fd_set* read, fd_set* write, fd_set* error, timeval* timeout) {
  return ::select(count, read, write, error, timeout);
}

IOAdapter::IOAdapter() : IOAdapter(new SelectorWrapper) {}

// Takes ownership of the selector; the destructor deletes it.
IOAdapter::IOAdapter(SelectorWrapper* selector) : mSelector(selector) {}

IOAdapter::~IOAdapter() { delete mSelector; }

// End of data and a read error both give IO_READ_NONE.
int IOAdapter::read(unsigned char* buffer, unsigned int size, unsigned int& count) {
  count = 0;
  if (mFd < 0) return IO_READ_NONE;
  const ssize_t n = ::read(mFd, buffer, size);
  if (n <= 0) return IO_READ_NONE;
  count = static_cast<unsigned int>(n);
  return IO_READ_OK;
}

// Makes one attempt, so count may be below size even with IO_WRITE_OK; the caller sends the rest.
int IOAdapter::write(unsigned char* data, unsigned int size, unsigned int& count) {
  count = 0;
  if (mFd < 0) return IO_WRITE_FAILED;
  logHead(kSrc, "write", data, size);
  const ssize_t n = ::write(mFd, data, size);
  if (n >= 0) {
    count = static_cast<unsigned int>(n);
    return IO_WRITE_OK;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK ? IO_WRITE_AGAIN : IO_WRITE_FAILED;
}

int IOAdapter::sendFile(int fd, unsigned int size, unsigned int& count) {
  count = 0;
  if (fd <= 0 || mFd < 0) return IO_WRITE_FAILED;
  const int flags = fcntl(mFd, F_GETFL);
  // In blocking mode sendfile waits for a slow device instead of failing with EAGAIN. The old
  // flags return after the loop.
  if (flags >= 0) fcntl(mFd, F_SETFL, flags & ~O_NONBLOCK);
  int status = IO_WRITE_OK;
  while (count < size) {
    const ssize_t n = ::sendfile(mFd, fd, nullptr, size - count);
    if (n > 0) {
      count += static_cast<unsigned int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Unsupported is reported only while nothing was sent, so a fallback can start without
    // repeating bytes. A file shorter than size ends here as IO_WRITE_FAILED.
    status = n < 0 && (errno == EINVAL || errno == ENOSYS) && count == 0 ? IO_SENDFILE_UNSUPPORTED : IO_WRITE_FAILED;
    break;
  }
  if (flags >= 0) fcntl(mFd, F_SETFL, flags);
  return status;
}

int IOAdapter::waitFor(int fd, bool forWriting, unsigned int milliseconds) {
  // FD_SET on a descriptor outside this range would write beyond the set.
  if (fd < 0 || fd >= FD_SETSIZE) return IO_SELECT_ERROR;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  timeval timeout{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000) * 1000};
  const int n = mSelector->Select(fd + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &timeout);
  if (n == 0) return IO_TIMEOUT;
  // IO_READABLE also means ready for writing when forWriting is set.
  return n > 0 && FD_ISSET(fd, &set) ? IO_READABLE : IO_SELECT_ERROR;
}

int IOAdapter::waitUntilReadable(unsigned int milliseconds) { return waitFor(mFd, false, milliseconds); }

int IOAdapter::getZeroConfigInfo(std::string&, std::string&, std::string&, std::string&) { return IO_READ_NONE; }
