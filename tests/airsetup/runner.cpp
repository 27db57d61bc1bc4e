// airsetup with the exchanges' waits shortened, for the command-line tests.
// AIRSETUP_TEST_TIMING="query,reply,descriptor,reset,gap,write" in
// milliseconds replaces the defaults below.
#include <cstdio>
#include <cstdlib>

#include "airsetup/timing.h"
#include "airsetup/wsusetup.h"

int main(int argc, char** argv) {
  airsetup::Timing t;
  t.queryWaitMs = 30;
  t.replyWaitMs = 50;
  t.descriptorPauseMs = 10;
  t.resetPauseMs = 30;
  t.readGapMs = 150;  // a simulator held up on a loaded machine still answers within its attempt
  t.writeWaitMs = 500;
  if (const char* times = std::getenv("AIRSETUP_TEST_TIMING")) {
    std::sscanf(times, "%d,%d,%d,%d,%d,%d", &t.queryWaitMs, &t.replyWaitMs, &t.descriptorPauseMs, &t.resetPauseMs,
                &t.readGapMs, &t.writeWaitMs);
  }
  airsetup::setTimingForTests(t);
  return airsetupMain(argc, argv);
}
