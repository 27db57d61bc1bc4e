// The reply queue of one exchange with the printer. The reader thread
// queues every frame it cuts (receive); the thread that sent the request
// waits for them (waitForResponse), woken by real-time signal 63, which it
// must have blocked.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <deque>
#include <mutex>

class NPA;

enum { HOSTDEV_WAKE_SIGNAL = 63 };

class Response {
 public:
  Response();
  virtual ~Response();
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  // Takes over the reference the caller added for this queue.
  virtual void receive(NPA* frame);

  // Time-out of later waits.
  void setResponseTimeout(unsigned int seconds);
  void setResponseTimeoutMillis(unsigned int ms);
  unsigned int getResponseTimeout() const { return mTimeoutMillis / 1000; }
  // Once `stop` (borrowed; null: none) is set, no wait lasts longer than
  // kStoppedWaitMillis: the job is ending and only clean-up still talks to
  // the printer. Waits in progress are ended by wake().
  void setStopFlag(const std::atomic<bool>* stop) { mStop = stop; }
  enum : unsigned { kStoppedWaitMillis = 1000 };
  void resetWaitFlag();
  bool waitExceeded() const;
  // Signals the waiting thread, if one waits.
  void wake();

  // True when a frame is queued or a wake-up arrived (the queue may still
  // be empty after a stray signal: look and wait again); false when the
  // time-out ran out, and at once on every later call until resetWaitFlag.
  bool waitForResponse();
  // The oldest frame (the caller holds its reference) or null.
  NPA* getResponse();
  // Drops every queued frame.
  void clearResponses();
  // Takes `frame` (this very object) out of the queue and drops the
  // queue's reference; false when it is not queued.
  bool takeFrame(NPA* frame);
  // At most `n` frames are kept (0: no limit); the oldest make room.
  void setQueueLimit(size_t n) { mQueueLimit = n; }
  bool hasResponse();

 protected:
  // Guards the queue and the waiting state. The event manager, which never
  // queues, uses it as its own lock.
  mutable std::mutex mQueueMutex;

 private:
  void wakeLocked();

  std::deque<NPA*> mResponses;
  std::mutex mWaitMutex;  // held by the one waiting thread for the whole wait
  pthread_t mWaitingThread;
  unsigned int mTimeoutMillis;
  const std::atomic<bool>* mStop = nullptr;
  size_t mQueueLimit = 0;
  bool mWaiting;
  bool mWaitExceeded;
};
