/*
 * Keeps the process-wide wait times and provides the sleep that uses them.
 */
#include "airsetup/timing.h"

#include <errno.h>
#include <time.h>

namespace airsetup {

namespace {
Timing gTiming;
}

const Timing& timing() { return gTiming; }

void setTimingForTests(const Timing& t) { gTiming = t; }

void sleepMs(int ms) {
  if (ms <= 0) return;
  // 2500 ms becomes 2 s and 500000000 ns; nanosleep refuses a nanosecond part of a full second or
  // more.
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep stores the time still left in `left`, so an interrupted sleep goes on from there.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace airsetup
