// The reply queue of one exchange with the printer. The reader thread
// queues every frame it cuts (receive); the thread that sent the request
// waits for them (waitForResponse), woken by real-time signal 63, which it
// must have blocked.
#pragma once

#include <pthread.h>
#include <time.h>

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
  unsigned int getResponseTimeout() const { return mTimeoutSeconds; }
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
  unsigned int mTimeoutSeconds;
  bool mWaiting;
  bool mWaitExceeded;
};
