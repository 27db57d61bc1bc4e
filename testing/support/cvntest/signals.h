// The print path's real-time signals (58 to 63) blocked in the calling
// thread and every thread it starts later, as the print filter blocks them
// before any thread exists; they are then only taken by sigwait.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace cvntest {

inline void blockPrintPathSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s = 58; s <= 63; ++s) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace cvntest
