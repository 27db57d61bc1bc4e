// The print filter's channels to the printer. `IOAdapter` is the base that
// every adapter of the filter shares: an `IOAdapterIF` over one file
// descriptor (-1 when there is none), with reads, writes, kernel copies and
// waits on it. `SelectorWrapper` is the thin layer over select() that the
// waits go through, so tests can stand in for it.
#pragma once

#include <sys/select.h>

#include <string>

#include "devcomm/ioadapter.h"

class SelectorWrapper {
 public:
  virtual ~SelectorWrapper();
  // select() with the same arguments.
  virtual int Select(int count, fd_set* read, fd_set* write, fd_set* error, timeval* timeout);
};

class IOAdapter : public IOAdapterIF {
 public:
  IOAdapter();
  // Takes over `selector` (deleted with the adapter).
  explicit IOAdapter(SelectorWrapper* selector);
  ~IOAdapter() override;
  IOAdapter(const IOAdapter&) = delete;
  IOAdapter& operator=(const IOAdapter&) = delete;

  int open() override = 0;
  int close() override = 0;
  // One read() of up to `size` bytes: IO_READ_OK with the count, else
  // IO_READ_NONE with count 0 (also without a descriptor).
  int read(unsigned char* buffer, unsigned int size, unsigned int& count) override;
  // One write(): IO_WRITE_OK with the count, IO_WRITE_AGAIN when it would
  // block, else IO_WRITE_FAILED (also without a descriptor).
  int write(unsigned char* data, unsigned int size, unsigned int& count) override;
  // Copies `size` bytes from `fd`'s position with sendfile(), the
  // descriptor blocking for the while: IO_WRITE_OK once all went,
  // IO_SENDFILE_UNSUPPORTED where the kernel cannot copy between the two,
  // else IO_WRITE_FAILED with the count that went.
  int sendFile(int fd, unsigned int size, unsigned int& count) override;
  // IO_READABLE, IO_TIMEOUT, or IO_SELECT_ERROR (also without a descriptor,
  // or with one select() cannot watch).
  int waitUntilReadable(unsigned int milliseconds) override;
  // Not supported: IO_READ_NONE, nothing filled.
  int getZeroConfigInfo(std::string& a, std::string& b, std::string& c, std::string& d) override;

  int descriptor() const { return mFd; }

 protected:
  // Waits until `fd` is ready for the direction asked, within `milliseconds`.
  int waitFor(int fd, bool forWriting, unsigned int milliseconds);

  int mFd = -1;
  SelectorWrapper* mSelector;  // owned
};
