// The spool between the host print engine's printer commands and the
// device. The job thread writes commands of any size into a ring of 512 KiB
// and goes on rendering; the spool thread takes whole blocks out of the ring
// and sends them to the device, which blocks until the printer took each
// one; at the end of the document the rest is flushed.
//
// The two threads talk through real-time signals that each side only takes
// with sigwait or sigtimedwait, so signals 58 to 62 must be blocked in every
// thread of the process before the spool starts:
//   58  spool thread -> waiting writer: the spool was cancelled or ended
//   59  spool thread -> waiting writer: room has been made
//   60  cancel()     -> spool thread:   cancel
//   61  writer       -> spool thread:   data has been written
//   62  flush()      -> spool thread:   send the rest and end
//
// Owns its ring and its thread; borrows the device, which must outlive the
// spool.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>

class CircularBuffer;
class HDCIF;

// The spool's pauses and time-outs. Programs keep the defaults; only test
// code shortens them.
struct SpoolTimes {
  // Pause before a block the device refused goes again.
  std::chrono::milliseconds resendPause{1000};
  // A block the device has not taken this long after it first refused it
  // cancels the spool and marks it failed.
  std::chrono::milliseconds resendTimeout{120000};
};

class Spool {
 public:
  static constexpr unsigned long kRingSize = 0x80000;
  // The largest payload of one print-data packet of the device.
  static constexpr unsigned kBlockSize = 32692;
  static constexpr unsigned kBlockBufferSize = 32720;
  // Bytes that make a writer wake the waiting spool thread.
  static constexpr unsigned long kWakeBytes = kRingSize / 2;

  static constexpr int kSignalCancelled = 58;
  static constexpr int kSignalRoom = 59;
  static constexpr int kSignalCancel = 60;
  static constexpr int kSignalData = 61;
  static constexpr int kSignalFlush = 62;

  // Results of sendPrintData.
  enum WriteResult { NOT_WRITTEN = 0, WRITTEN = 1, CANCELLED = 2, WAIT_FAILED = 3 };

  explicit Spool(HDCIF* device, SpoolTimes times = SpoolTimes());
  // Waits for the spool thread; a thread that was neither flushed nor
  // cancelled is cancelled first.
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Starts the spool thread: 0, or 1 when it could not be started (the
  // spool then counts as cancelled).
  int start();
  // Copies the bytes into the ring, waiting for room; a write longer than
  // the ring less one block goes in pieces, in order. A WriteResult.
  int sendPrintData(unsigned char* bytes, int length);
  // Asks the spool thread to send the rest and end.
  int flush();
  // Drops what is buffered; waiting and later writes get CANCELLED.
  int cancel();
  // The device did not take a block within the resend time-out, and the
  // spool cancelled itself.
  bool failed() const { return mFailed.load(); }
  // Waits until the spool thread has ended. The thread is joined once, by
  // whichever caller comes first; later calls return at once.
  void join();
  // Bytes in the ring.
  unsigned long bufferedBytes();
  // Bytes the writer put into the ring, and bytes the device took (its
  // send answered HDC_SUCCESS), since the spool was made. A page's data has
  // reached the printer once takenBytes covers what was written up to its
  // end.
  unsigned long long writtenBytes() const { return mWritten.load(); }
  unsigned long long takenBytes() const { return mTaken.load(); }

 private:
  // What the spool thread keeps between events: the block it sends (in
  // place in the ring, or copied out when it wraps), the device's last
  // answer, and since when that block is being refused.
  struct Transfer {
    unsigned char block[kBlockBufferSize];
    unsigned char* data = nullptr;
    bool inRing = false;
    unsigned n = 0;
    int res = 0;
    bool refused = false;
    std::chrono::steady_clock::time_point refusedSince;
  };

  static void* threadMain(void* spool);
  void process();
  int nextEvent(Transfer& t);
  int wait();
  int awaitResend(Transfer& t);
  void sendData(Transfer& t);
  void flushAll(Transfer& t);
  void dropAll();
  bool take(Transfer& t, unsigned n);
  int send(Transfer& t);
  bool resendExpired(const Transfer& t) const;
  void giveUp();
  void finish();
  // Room for the waiting writer's length and at least `atLeast` bytes.
  void wakeWriterIfRoom(unsigned long atLeast);

  int writePiece(unsigned char* bytes, unsigned long length);
  int waitUntilAvailable(unsigned long length);
  void nudge();
  bool closed() const;

  HDCIF* mDevice;
  CircularBuffer* mBuffer;
  unsigned long mRingSize;
  std::atomic<pthread_t> mWaitingProducer;
  std::atomic<unsigned> mWantedLength;
  pthread_t mThreadID;
  std::atomic<bool> mKeepRunning;
  std::atomic<bool> mCancelled;
  std::atomic<bool> mWaiting;

  SpoolTimes mTimes;
  std::atomic<bool> mStarted;
  std::atomic<bool> mFailed;
  std::atomic<bool> mFlushRequested;
  std::atomic<bool> mNudged;  // a data signal is on its way to the waiting thread
  std::atomic<unsigned long long> mWritten{0};
  std::atomic<unsigned long long> mTaken{0};
  // Held while a signal is sent to a thread, so the thread is known to be
  // alive (the spool thread clears mKeepRunning under it before it ends; a
  // writer clears its registration under it), and while the writer's
  // registration changes.
  std::mutex mSignalLock;
  std::once_flag mJoinOnce;
};
