// The Tessik print modes as data: one row per set-up function, with what it
// writes into the print-mode state, and the choice of a row by descriptor
// number. Every set-up has the same shape (see TessikPrintModeInfo::RunSetup);
// the rows differ only in their values. kNotWritten marks a value the set-up
// leaves as the previous page (or construction) had it.
#pragma once

#include <cstdint>

struct TessikSetupRow {
  static constexpr int8_t kNotWritten = -1;

  enum Rule : uint16_t {
    kDoublePageRasters = 1 << 0,  // 300 x 300 modes: page rasters x 2, vertical resolution 600 in both slots
    kKeepSlot2Direction = 1 << 1,  // the slot-2 direction type stays as it was
    kSwathOffsetsSlot1 = 1 << 2,   // 4800-dpi offsets 0,0,1,1,2,2,3,3 for slot 1
    kSwathOffsetsBoth = 1 << 3,    // the same for both slots
  };

  const char* name;
  int16_t descriptors[3];  // 0 ends the list
  int16_t halfFireDescriptor;  // this descriptor fires slot 1 at 600 dpi (multiplier 2); 0 none
  uint8_t queues[2];
  uint8_t passes[2];
  uint8_t referenceSlot;  // 0 slot 1, 1 slot 2: whose total head height H the advances divide
  uint8_t advanceCount;
  uint8_t shift;          // advances are (H >> shift) + adjust
  int8_t adjust[2];
  uint16_t speed;         // 0: by sub-family (20 or 30)
  uint8_t multipliers[2];
  uint8_t slot2Split;
  uint8_t onePass;
  const char* swathTypes;  // one digit per entry, 1 slot 1, 2 slot 2
  // Set 0 slot 1, set 0 slot 2, set 1 slot 2; three banks each.
  int8_t shingleModes[3][3];
  uint16_t bopMove;
  uint32_t bopZone;
  uint8_t bopCycle;
  const char* segmentOrder[2];  // one digit per entry
  uint8_t nozzleTypes[2];
  uint16_t rules;
};

extern const TessikSetupRow kTessikSetups[];
extern const unsigned kTessikSetupCount;

// The set-up row of a descriptor number, or null when no set-up serves it.
const TessikSetupRow* FindTessikSetup(int descriptor);

// Print speed "S" of the modes that print by sub-family.
uint16_t TessikSubFamilySpeed(unsigned subFamily);
