// The reader thread of a device object: reads the printer's bytes through
// the IO adapter, cuts them into NPA frames and hands every frame to every
// registered receiver, in registration order.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "devcomm/ioadapter.h"

class NPA;
class Response;

// Status codes of starting and ending the thread.
enum {
  READER_JOINED = 0,       // endIOReaderThread: the thread was joined
  READER_STARTED = 130,    // startIOReaderThread: running; end: no thread
  READER_JOIN_FAILED = 131,
  READER_NOT_CREATED = 132,
};

class NPAIOReader {
 public:
  // The adapter is borrowed and must outlive the reader.
  explicit NPAIOReader(IOAdapterIF* adapter);
  virtual ~NPAIOReader();
  NPAIOReader(const NPAIOReader&) = delete;
  NPAIOReader& operator=(const NPAIOReader&) = delete;

  // READER_STARTED, also when the thread already runs (never a second one).
  int startIOReaderThread();
  // Stops and joins the thread: READER_JOINED, READER_STARTED when none
  // was running, READER_JOIN_FAILED.
  int endIOReaderThread();
  bool isRunning() const { return mThread != 0; }

  // Receivers are borrowed; each is registered at most once.
  void addReceiver(Response* receiver);
  void removeReceiver(Response* receiver);
  // Wakes every registered receiver's waiting thread, if one waits.
  void wakeReceivers();

  static void* readThread(void* self);

  // Bytes of the largest single read asked of the adapter.
  enum : unsigned { kReadChunk = 8300 };
  // Nominal milliseconds of one wait for data, and of a frame's stall.
  enum : unsigned { kPollMillis = 1000, kStallMillis = 1000 };

 private:
  int run();
  void dispatch(NPA* frame);

  IOAdapterIF* mAdapter;
  pthread_t mThread;
  std::atomic<bool> mRunning;
  std::mutex mReceiverMutex;  // over mReceivers; held for a whole dispatch
  std::vector<Response*> mReceivers;
};
