/*
 * Scales nominal delays by one process-wide factor, the milliseconds a nominal second lasts, while
 * nowMillis and sleepMillis work in real milliseconds.
 */
#include "hdtime.h"

#include <atomic>

namespace hostdev {

namespace {
std::atomic<unsigned> sMillisPerSecond{1000};
}

unsigned millisPerSecond() { return sMillisPerSecond.load(std::memory_order_relaxed); }

void setMillisPerSecondForTests(unsigned ms) { sMillisPerSecond.store(ms ? ms : 1); }

unsigned scaledMillis(unsigned ms) {
  // At a factor of 10, 50 gives 500 / 1000 = 0, which is raised to 1.
  unsigned long long v = static_cast<unsigned long long>(ms) * millisPerSecond() / 1000;
  return v ? static_cast<unsigned>(v) : 1;
}

timespec scaledTimespec(unsigned seconds) {
  // Seconds above 4294967 would overflow 32 bits once multiplied, so they are capped.
  return scaledTimespecMillis(seconds > 4294967u ? 4294967295u : seconds * 1000u);
}

timespec scaledTimespecMillis(unsigned nominal) {
  unsigned long long ms = static_cast<unsigned long long>(nominal) * millisPerSecond() / 1000;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  return ts;
}

unsigned long long nowMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ULL + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
}

void sleepMillis(unsigned ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // After a signal ts holds the time left, and the sleep resumes with it.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace hostdev
