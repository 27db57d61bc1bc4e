// Main of the job engine's tests: the print path's signals are blocked
// before any thread starts, as the print filter does.
#include <gtest/gtest.h>

#include "cvntest/signals.h"

int main(int argc, char** argv) {
  cvntest::blockPrintPathSignals();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
