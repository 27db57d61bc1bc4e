// What the page benchmark reads from its timing plug-in: how the plug-in
// answers "TessikPMI" for the next document, and what the print-mode calls
// of the pages printed since the last reset cost.
//
// The swath builder asks the print mode per nozzle row for its horizontal
// shift, its queue and its raster-line correction; these answers change
// nothing in the print mode, so the plug-in can ask the real object `repeat`
// times and hand on the last answer. The page time grows by (repeat - 1)
// times what those calls cost on the page, caches and all, with no clock in
// the way. Every other call changes the print mode's state (or is rare) and
// is timed one by one with the steady clock, the clock's own cost included.
#pragma once

#include <atomic>
#include <cstdint>

namespace timedpmi {

// The calls the plug-in repeats, then every other one.
enum Call : unsigned {
  kCalculateHorizontalShift,
  kGetColorLayerQueueNumber,  // both forms
  kAdjustRLN,
  kRepeatable,  // the calls above are repeated
  kOther = kRepeatable,
  kCallKinds
};

struct Control {
  // Read at document start: 0 hands out the real object, 1 the forwarder.
  std::atomic<unsigned> wrap{0};
  // Read per call: how often the forwarder asks the repeatable calls.
  std::atomic<unsigned> repeat{1};
  // Calls and, for kOther, nanoseconds since the last Reset.
  std::atomic<uint64_t> calls[kCallKinds] = {};
  std::atomic<uint64_t> otherNs{0};

  void Reset() {
    for (auto& c : calls) c.store(0, std::memory_order_relaxed);
    otherNs.store(0, std::memory_order_relaxed);
  }
};

}  // namespace timedpmi

// Exported by the timing plug-in; the benchmark finds it with dlsym.
extern "C" timedpmi::Control* CvnBenchTimedPrintModeControl(void);
