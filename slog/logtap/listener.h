// Waits for the stop signals on a thread of its own.
#pragma once

#include <pthread.h>

#include <atomic>

#include "handler.h"

class Listener {
 public:
  // Blocks every signal in the calling thread; threads started later
  // inherit the mask.
  explicit Listener(Handler* handler);
  // Stops the thread and waits for it.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void start();
  // Ends the thread without telling the handler (user signal 2).
  void stop();
  // Waits for the thread to end.
  void join();

 private:
  static void* threadMain(void* self);
  void listen();

  Handler* mHandler;
  pthread_t mTID = 0;
  bool mRunning = false;
  std::atomic<bool> mStopAsked{false};
};
