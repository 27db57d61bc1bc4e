// The lane walks of the Pellion kernels. The split-level kernels' colour
// planes, C, M and Y, each in two phases, are six independent error chains
// that all stand at the same row entry once per pair of output columns; the
// draft kernel's four planes are four chains that stand at the same entry at
// every dot. They walk side by side, one 16-bit lane of an SSE2 register
// each, so one instruction serves them all.
//
// Each lane does the pa08 step to the bit: the gather wraps to 16 bits as
// the step's does; a share term e >> s is (e * (1 << (16 - s))) >> 16; the
// shares of the dot weight come off after the decision; a level's noise is
// bank 0 times the level's bank factor. A rule set whose thresholds do not
// fit 16 bits, or whose banks are not multiples of bank 0, has no lane table
// and its planes walk one by one.
#pragma once

#include <cstdint>

#include "pa08/diffusion.h"

namespace pellion {

// What the black plane of a lane walk does: nothing, two more lanes (split
// with the colour's rules, its dots tallied), or one scalar chain beside the
// lanes (full: every output column, entry x + 1 of its row).
enum class BlackWalk { kNone, kLanes, kFull };

// One line of the six colour chains: lane 2p is plane p's phase 1, lane
// 2p + 1 its phase 0; black as `black` says, plane 3.
struct ColourLanes {
  pa08ht::HalftoneRules set;
  const uint8_t* split;  // the level-split table, rows of `splitBytes`
  unsigned splitBytes;   // 2 or 3
  const unsigned char* in;  // C, M, Y (and K) contone, `width` apart
  uint64_t width;
  BlackWalk black;
  int16_t* rows[8];       // lanes 6 and 7: black's phases; a full black: rows[6]
  int16_t* running[8];
  unsigned char* out[4];  // the cleared output planes
  // Black's dots by phase where its sub-level is 1-254 ([0], [1]) and of
  // sub-level 255 ([2]), added to where black walks in lanes.
  uint32_t* tallies;
  const pa08ht::LevelRule* fullBlack;  // a full black's rules
  // Room for the line's row entries with the lanes side by side: the
  // kernel's lane rows, as many entries as the colour rows.
  int16_t* laneRows;
};

// Whether the colour chains of `set` walk in lanes in this build (SSE2, the
// lane walk allowed, the set fits the lanes).
bool ColourLanesFor(pa08ht::HalftoneRules set);

// The six (eight) chains over input pixels [start, end) in direction `ltr`
// at an even `scale`, the first dot at noise position `noise`; adds each
// plane's dots to `dots`. Only where ColourLanesFor(l.set).
void WalkColourLanes(const ColourLanes& l, bool ltr, uint64_t scale, uint64_t start, uint64_t end, uint32_t noise,
                     uint32_t (&dots)[4]);

// One draft line: the four planes' chains (C, M, Y, K), each walking two
// row entries per pixel.
struct DraftLanes {
  pa08ht::HalftoneRules set;
  const unsigned char* in;  // C, M, Y, K contone, `width` apart
  uint64_t width;
  int16_t* rows[4];
  int16_t* running[4];
  unsigned char* out[4];  // the cleared output planes
};

bool DraftLanesFor(pa08ht::HalftoneRules set);

// The four chains over input pixels [start, end) in direction `ltr`, the
// first dot at noise position `noise`: each pixel diffuses two dots per
// plane over row entries 2i + 1 and 2i + 2 and prints their OR. Adds each
// plane's dots (both of every pixel) to `dots`. Only where
// DraftLanesFor(l.set).
void WalkDraftLanes(const DraftLanes& l, bool ltr, uint64_t start, uint64_t end, uint32_t noise, uint32_t (&dots)[4]);

}  // namespace pellion
