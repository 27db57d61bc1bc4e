// Time inside the device library. Every time-out keeps its real value in
// seconds or milliseconds; tests shrink them all by one scale that only
// code linked into the test (never a program loading libhostdev) can set.
#pragma once

#include <time.h>

namespace hostdev {

#define HOSTDEV_HIDDEN __attribute__((visibility("hidden")))

// Milliseconds one nominal second lasts; 1000 unless a test changed it.
HOSTDEV_HIDDEN unsigned millisPerSecond();
HOSTDEV_HIDDEN void setMillisPerSecondForTests(unsigned ms);

// `ms` nominal milliseconds on the current scale, at least 1.
HOSTDEV_HIDDEN unsigned scaledMillis(unsigned ms);
HOSTDEV_HIDDEN timespec scaledTimespec(unsigned seconds);
HOSTDEV_HIDDEN timespec scaledTimespecMillis(unsigned ms);
// Monotonic clock in milliseconds.
HOSTDEV_HIDDEN unsigned long long nowMillis();
HOSTDEV_HIDDEN void sleepMillis(unsigned ms);

}  // namespace hostdev
