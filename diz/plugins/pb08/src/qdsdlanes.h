// The planes of a pass as the scan loop and the lane walk take them, and the
// lane walk itself: up to eight planes that share the pass's noise decided
// side by side in the 16-bit lanes of one SSE2 register, so that the
// planes' carry chains run at once instead of one after another.
//
// A group's planes touch nothing of each other's (rows, carries, counters,
// output lines), so groups of one member may be walked in any order, or at
// the same time, with the same result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorminth/qdsd.h"

namespace qdsd {

// The input pixels of a pass and where its noise starts.
struct Span {
  uint32_t first, end, numPix, width;
  uint32_t noise;
};

// One plane over one pass.
struct PlaneLine {
  const Level* levels;
  const LaneLevel* lanes;
  const uint8_t* in;     // the plane's input (the dark plane of a merge)
  const uint8_t* light;  // the light plane of a merge
  uint32_t shift;
  int16_t* row;
  int16_t* carry;
  uint32_t* count;
  uint8_t* line;
  uint8_t* twoDotLine;  // three-level planes
};

constexpr unsigned kLanes = 8;
// Output pixels per input pixel the lane walk takes; beyond it the planes
// go through the scan loop one by one.
constexpr uint32_t kLaneMaxNumPix = 8;

// A plane as its lane takes it: a three-level plane reads its own input
// plane and decays at level 0 whatever its member says.
struct LanePlane {
  PlaneLine line;
  Source source;
  ZeroLevel zero;
  Dots dots;
  const Density* density;
};

// Planes decided side by side. A coupled pair takes lanes 0 and 1 (a second
// one 2 and 3); both its planes have one density.
struct LaneGroup {
  uint8_t count = 0;  // lanes in use
  uint8_t pairs = 0;
  LanePlane lanes[kLanes];
};

// Whether the lane walk can look the levels of these densities up from one
// base (their tables lie within reach of a 16-bit index).
bool LaneTablesNear(const Density* const* densities, unsigned count);

// The group over one pass in direction `dir` (1 left to right, -1 right
// to left): dots ORed into the planes' lines and counted, rows, carries as
// the scan loop leaves them. The caller clears the rows beside the span
// before and folds their edge after, as for the scan loop. `sse2`: the
// build for SSE2 alone, whatever the processor has.
void WalkLanes(int dir, const LaneGroup& group, const Span& span, bool sse2);

}  // namespace qdsd
