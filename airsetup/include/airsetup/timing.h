// Waits and pauses of the set-up exchanges. The adapter needs these times to
// apply a setting and to answer, so the program never changes them; only
// test code shortens them.
#pragma once

namespace airsetup {

struct Timing {
  int queryWaitMs = 2000;         // before reading a trouble-code or network-name reply
  int replyWaitMs = 5000;         // before reading a configuration, reset or address reply
  int descriptorPauseMs = 10000;  // between adapter-descriptor attempts
  int resetPauseMs = 50000;       // between reset attempts
  int readGapMs = 100;            // a reply ends after this long without a byte
  int writeWaitMs = 3000;         // longest wait for the node to take data
};

// The times in force.
const Timing& timing();

// Test code only.
void setTimingForTests(const Timing& t);

// Sleeps `ms` milliseconds, through interruptions.
void sleepMs(int ms);

}  // namespace airsetup
