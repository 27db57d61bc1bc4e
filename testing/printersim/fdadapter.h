// An IOAdapterIF over a descriptor, answering the statuses the print
// filter's adapters answer: reads wait at most the read time-out, writes
// answer IO_WRITE_OK with the count, IO_WRITE_AGAIN when the descriptor
// would block, else IO_WRITE_FAILED; sendFile moves a file with one kernel
// copy (IO_SENDFILE_UNSUPPORTED where the descriptor cannot take one).
#pragma once

#include <atomic>

#include "devcomm/ioadapter.h"

namespace printersim {

struct FdAdapterOptions {
  int openStatus = IO_OPEN_LOCAL;  // what open() answers
  // Back-channel mode: waitUntilReadable answers IO_READABLE at once and
  // each read delivers at most this many bytes (0: off, reads as asked).
  unsigned backChannelBytes = 0;
  unsigned readTimeoutMs = 1000;
  bool sendFileUnsupported = false;
};

class FdIOAdapter : public IOAdapterIF {
 public:
  // Owns `fd` and closes it when destroyed.
  explicit FdIOAdapter(int fd, FdAdapterOptions options = FdAdapterOptions());
  ~FdIOAdapter() override;

  int open() override;
  // Shuts the channel down (the peer sees it closed); later reads and
  // writes fail at once.
  int close() override;
  int read(unsigned char* buffer, unsigned int size, unsigned int& count) override;
  int write(unsigned char* data, unsigned int size, unsigned int& count) override;
  int sendFile(int fd, unsigned int size, unsigned int& count) override;
  int waitUntilReadable(unsigned int milliseconds) override;
  int getZeroConfigInfo(std::string& a, std::string& b, std::string& c, std::string& d) override;

  int fd() const { return mFd; }
  unsigned writes() const { return mWrites.load(); }

 private:
  int mFd;
  FdAdapterOptions mOptions;
  std::atomic<bool> mClosed{false};
  std::atomic<unsigned> mWrites{0};
};

}  // namespace printersim
