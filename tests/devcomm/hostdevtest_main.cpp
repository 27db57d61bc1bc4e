// Main of the device tests: the device signals are blocked before any
// thread exists, as the print filter does, so every thread waits for its
// replies with sigtimedwait and none dies of a stray wake-up.
#include <gtest/gtest.h>

#include "hostdevtest.h"

int main(int argc, char** argv) {
  hostdevtest::blockDeviceSignals();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
