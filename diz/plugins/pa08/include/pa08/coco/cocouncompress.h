// CoCoUncompress: unpacks a printhead record (266 bytes of device data) into
// Lab patches, 57 for the colour head (kind 0) or 49 for the photo head
// (kind 1), correcting single bit errors by row and column parity.
//
// Record: a 22-byte header (11 rows of 16 bits; byte 5 is the mask of the
// unscrambling) with 4 parity bytes, then 30 groups of 6 data bytes (6 rows
// of 8 bits) with 2 parity bytes each. Groups 0..27 (kind 1: 0..23) carry
// two patches, the next group the last patch, group 29 the six pattern
// bytes. Every value byte is unscrambled with the mask and a pattern byte
// that turns by one from one pair of patches to the next.
#pragma once

#include <cstdint>

#include "pa08/coco/cocotypes.h"

class CoCoUncompress {
 public:
  static constexpr int kGroups = 30;
  static constexpr int kPatternGroup = 29;

  // How one parity-protected block fared: mismatching parity bits, and the
  // bit that was inverted (row and column, -1 when none).
  struct Parity {
    int mismatches = 0;
    int row = -1, column = -1;
    bool Good() const { return mismatches == 0; }
  };
  // What an unpacking saw, for tools and tests.
  struct Report {
    Parity header;
    bool headerIgnored = false;  // sub-family 30
    Parity group[kGroups];
    bool groupRead[kGroups] = {};
    unsigned char mask = 0;
    unsigned char pattern[6] = {};
  };

  virtual ~CoCoUncompress() = default;

  // Kind 0: 57 patches, kind 1: 49; `patches` holds room for them. False for
  // another kind or a record that fails its checks (patches then unusable).
  bool Uncompress(const unsigned char* record, tagLAB* patches, int kind, int32_t subFamily);
  bool Uncompress57(const unsigned char* record, tagLAB* patches, int kind, int32_t subFamily);

  // Checks a block of rows x columns bits (one byte each, row by row)
  // against its packed parity string and inverts the one bit where a single
  // mismatching row and column cross. 0 when good or corrected, else the
  // number of mismatching parity bits.
  static int TestChecksum(unsigned char* bits, const unsigned char* parity, int rows, int columns);
  static Parity CheckBlock(unsigned char* bits, const unsigned char* parity, int rows, int columns);
  // Packed bits (most significant first) to one byte per bit, and back
  // (any non-zero byte is a 1; the packed bytes are cleared first).
  static void MakeBinTable(const unsigned char* packed, unsigned char* bits, int rows, int columns);
  static void MakeRawTable(unsigned char* packed, const unsigned char* bits, int rows, int columns);

  static float SetDataToRange(float x, float low, float high);
  static float GetDecodedValue(int v, float low, float high, float offset, float divisor);
  // The three components of a patch from its unscrambled bytes.
  static tagLAB DecodePatch(const unsigned char* lab);

  int PatchCount() const { return m_nPatches; }
  unsigned char Mask() const { return m_bMask; }
  // Fills `report` during the following unpackings (null: none).
  void SetReport(Report* report) { m_pReport = report; }

 private:
  int m_nPatches = 0;
  unsigned char m_bMask = 0;
  Report* m_pReport = nullptr;  // borrowed
};
