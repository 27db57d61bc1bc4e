/*
 * Carries adapter calls over one owned descriptor and turns the results of the system calls into
 * IO_ statuses. close only sets the closed mark and shuts a socket down, which wakes a reader
 * blocked on it; the destructor frees the descriptor, so other threads must be done with the
 * adapter by then. open lifts the mark again but cannot revive a socket that was shut down.
 */
#include "fdadapter.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printersim {

FdIOAdapter::FdIOAdapter(int fd, FdAdapterOptions options) : mFd(fd), mOptions(options) {}

FdIOAdapter::~FdIOAdapter() {
  if (mFd >= 0) ::close(mFd);
}

int FdIOAdapter::open() {
  if (mOptions.openStatus != IO_OPEN_FAILED) mClosed = false;
  return mOptions.openStatus;
}

// The descriptor stays valid until the destructor, so a reader thread still
// inside read() never reads a descriptor number that was reused.
int FdIOAdapter::close() {
  mClosed = true;
  if (mFd >= 0) shutdown(mFd, SHUT_RDWR);
  return IO_CLOSE_OK;
}

int FdIOAdapter::waitUntilReadable(unsigned int milliseconds) {
  if (mClosed) return IO_SELECT_ERROR;
  if (mOptions.backChannelBytes) return IO_READABLE;
  pollfd p{mFd, POLLIN, 0};
  const int r = poll(&p, 1, static_cast<int>(milliseconds));
  if (r < 0) return errno == EINTR ? IO_TIMEOUT : IO_SELECT_ERROR;
  if (r == 0) return IO_TIMEOUT;
  return IO_READABLE;
}

int FdIOAdapter::read(unsigned char* buffer, unsigned int size, unsigned int& count) {
  if (mClosed || !buffer || size == 0) return IO_READ_NONE;
  pollfd p{mFd, POLLIN, 0};
  // A time-out and a poll error both answer IO_READ_NONE, and count is left untouched.
  if (poll(&p, 1, static_cast<int>(mOptions.readTimeoutMs)) <= 0) return IO_READ_NONE;
  unsigned int want = size;
  if (mOptions.backChannelBytes && want > mOptions.backChannelBytes) want = mOptions.backChannelBytes;
  ssize_t n;
  do {
    n = ::read(mFd, buffer, want);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return IO_READ_NONE;
  count = static_cast<unsigned int>(n);
  return IO_READ_OK;
}

int FdIOAdapter::write(unsigned char* data, unsigned int size, unsigned int& count) {
  ++mWrites;
  if (mClosed || (!data && size)) return IO_WRITE_FAILED;
  unsigned int done = 0;
  while (done < size) {
    ssize_t n = ::send(mFd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(mFd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // With nothing sent the caller may repeat the whole buffer. If 300 of 1000 bytes went out
    // before the descriptor filled, the loop ends and the answer is IO_WRITE_OK with count 300.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (done == 0) return IO_WRITE_AGAIN;
      break;
    }
    if (n <= 0) return IO_WRITE_FAILED;
    done += static_cast<unsigned int>(n);
  }
  count = done;
  return IO_WRITE_OK;
}

int FdIOAdapter::sendFile(int fd, unsigned int size, unsigned int& count) {
  if (fd <= 0) return IO_WRITE_FAILED;
  if (mOptions.sendFileUnsupported) return IO_SENDFILE_UNSUPPORTED;
  // A non-blocking descriptor could end the copy early, and a short copy counts as failed below,
  // so O_NONBLOCK is off for the call. errno is saved before the restoring fcntl can overwrite it.
  const int flags = fcntl(mFd, F_GETFL);
  if (flags >= 0) fcntl(mFd, F_SETFL, flags & ~O_NONBLOCK);
  const ssize_t n = sendfile(mFd, fd, nullptr, size);
  const int err = errno;
  if (flags >= 0) fcntl(mFd, F_SETFL, flags);
  if (n < 0) return (err == EINVAL || err == ENOSYS) ? IO_SENDFILE_UNSUPPORTED : IO_WRITE_FAILED;
  if (n == 0 || static_cast<unsigned int>(n) != size) return IO_WRITE_FAILED;
  count = static_cast<unsigned int>(n);
  return IO_WRITE_OK;
}

int FdIOAdapter::getZeroConfigInfo(std::string&, std::string&, std::string&, std::string&) { return IO_READ_NONE; }

}  // namespace printersim
