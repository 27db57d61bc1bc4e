/*
 * Turns a stop signal into one handler call, made on the listener's own thread. Signals are
 * blocked at construction because sigwait needs them blocked. stop only asks the thread to end;
 * mRunning stays true until join has collected it.
 */
#include "listener.h"

#include <signal.h>

Listener::Listener(Handler* handler) : mHandler(handler) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

Listener::~Listener() {
  stop();
  join();
}

void Listener::start() {
  if (mRunning) return;
  if (pthread_create(&mTID, nullptr, &Listener::threadMain, this) != 0) {
    mTID = 0;
    return;
  }
  mRunning = true;
}

void Listener::stop() {
  if (!mRunning) return;
  // Set before the signal goes out, so that the woken thread finds it and returns without calling
  // the handler.
  mStopAsked = true;
  pthread_kill(mTID, SIGUSR2);
}

void Listener::join() {
  if (!mRunning) return;
  pthread_join(mTID, nullptr);
  mRunning = false;
  mTID = 0;
}

void* Listener::threadMain(void* self) {
  static_cast<Listener*>(self)->listen();
  return nullptr;
}

void Listener::listen() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR2);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    if (sig != SIGUSR2) break;
    if (mStopAsked) return;
    // A user signal 2 from outside: ending here would leave nobody to take
    // the stop signals, which stay blocked in every thread.
  }
  if (mHandler) mHandler->onTerminate();
}
