// The Sordavel print modes as data: one row per mode with the fields it
// writes, and the selection of a row by descriptor, dual-head flag,
// alternate-mode number and printer sub-family. A field marked kNotWritten
// keeps what the print-mode object held before (SetMode's page defaults,
// earlier pages, construction).
#pragma once

#include <cstdint>

struct SordavelModeRow {
  static constexpr int8_t kNotWritten = -1;

  // Extra rules some rows carry besides their columns.
  enum Rule : uint16_t {
    kEdgeAdvance80 = 1 << 0,    // edge-to-edge pages: the single advance is 80
    kEdgeNotOnePass = 1 << 1,   // edge-to-edge pages: one-pass 0
    kEdgeTypes01 = 1 << 2,      // edge-to-edge pages: swath types 0, 1
    kSpeedBySub = 1 << 3,       // speed 60/50/40 by sub-family
    kSpeedBySubCmy = 1 << 4,    // the same with 18, 19, 21, 22 on the 50-list
    kSpeedDualHead = 1 << 5,    // 30/20, or 30/30 with dual-head printing
    kSegmentOption = 1 << 6,    // slot-1 segment order by "SegmentOrderOption"
  };

  const char* name;
  uint8_t head;         // advances are fractions of H1 (1) or H2 (2)
  uint8_t divisor;      // H / divisor, remainder dropped
  uint8_t advanceCount;
  int8_t adjust[2];     // added to H / divisor, per advance
  uint8_t swathTypeCount;
  const char* swathTypes;  // entries written, one digit each (may be fewer than the count)
  int8_t directionType[2];
  uint8_t planes[2];
  uint8_t passes[2];
  uint8_t drops[2];
  uint8_t nozzleTypes[2];
  uint16_t speed[2];
  uint8_t fire[2];
  int8_t combine[2];
  uint8_t onePass;
  uint8_t bopStepRows;
  uint16_t bopDistance;
  uint8_t bopRowsPerStep;
  const char* segmentOrder[2];  // one digit per entry; null: not written
  // Four groups separated by ';' (first and second mode for directions other
  // than 1, first and second for direction 1), each "b0,b1,b2/b0,b1,b2" (slot
  // 1 / slot 2) or a lone '.'; '.' marks a bank the row does not write.
  const char* shingleModes;
  uint16_t rules;
};

// Every mode row, in table order, and their number.
extern const SordavelModeRow kSordavelModes[];
extern const unsigned kSordavelModeCount;

// The row of a page, or null when the descriptor has none. `pb08` selects
// the pb08 revision (descriptors 41 and 53 without sub-family tests).
const SordavelModeRow* SelectSordavelMode(int descriptor, bool dualHead, unsigned alternateMode, unsigned subFamily,
                                          bool pb08);

// The row of that operation name, or null.
const SordavelModeRow* FindSordavelMode(const char* name);
