// The filter's channel to the printer through CUPS: printer data on
// standard output to the queue's backend, the printer's replies from the
// backend's back channel. On a network queue the printer wraps every reply
// in an HBN3 envelope and the print side wakes the channel with a tickle
// before its first write.
#pragma once

#include <cstddef>
#include <mutex>

#include "filter/ioadapter.h"

class CupsIOWrapper {
 public:
  // `outFd` is the descriptor printer data goes to (standard output).
  explicit CupsIOWrapper(int outFd = 1) : mOutFd(outFd) {}
  virtual ~CupsIOWrapper();
  // One write(): IO_WRITE_OK with the count, IO_WRITE_AGAIN, IO_WRITE_FAILED.
  virtual int write(const unsigned char* buffer, unsigned length, unsigned& count);
  // One back-channel read, waiting at most a second: bytes read, 0, or -1.
  virtual long cupsBackChannelRead(unsigned char* buffer, unsigned length, unsigned& count);

 private:
  int mOutFd;
};

// The base's descriptor stays -1: standard output and the back channel are
// reached through the wrapper.
class CupsIOAdapter : public IOAdapter {
 public:
  // `wrapper` is owned (null: standard output and the CUPS back channel).
  // The channel kind comes from `deviceUri` (null: "DEVICE_URI").
  explicit CupsIOAdapter(CupsIOWrapper* wrapper = nullptr, const char* deviceUri = nullptr);
  ~CupsIOAdapter() override;
  CupsIOAdapter(const CupsIOAdapter&) = delete;
  CupsIOAdapter& operator=(const CupsIOAdapter&) = delete;

  // Network queues: a five-character scheme (the network backend's) or
  // "socket".
  static bool isNetworkUri(const char* uri);
  bool isNetwork() const { return mNetwork; }

  int open() override;
  int close() override;
  int read(unsigned char* buffer, unsigned int size, unsigned int& count) override;
  // Writes all of `data` (frames from the job and spool threads never
  // interleave); the tickle goes first on a network channel.
  int write(unsigned char* data, unsigned int size, unsigned int& count) override;
  // The kernel cannot copy into the backend's pipe for us: the device
  // library sends the file itself.
  int sendFile(int fd, unsigned int size, unsigned int& count) override;
  int waitUntilReadable(unsigned int milliseconds) override;

  int tickle();
  static int checkHeader(const unsigned char* bytes);

 private:
  int writeAll(const unsigned char* data, unsigned size, unsigned& count);
  int readNetwork(unsigned char* buffer, unsigned size, unsigned& count);
  // Reads from the back channel behind what is pending; the back channel's result.
  long fillPending();

  CupsIOWrapper* mWrapper;
  bool mNetwork;
  bool mTickled;
  std::mutex mWriteLock;
  // Network reads: bytes read from the back channel and not yet handed out,
  // and what remains of the current envelope's payload.
  static constexpr std::size_t kPendingSize = 4096;
  unsigned char mPending[kPendingSize];
  std::size_t mPendingStart;
  std::size_t mPendingEnd;
  unsigned long mPayloadLeft;
};
