// The tapering shinglers of the Pellion heads (shingle modes 23 to 25). A
// Pellion head's 640 nozzle rows work as two halves of 320; near the ends of
// each half these shinglers thin the dots out with 32-bit masks, so the seams
// between swaths do not show. Which mask a row gets depends on its nozzle row,
// not (or only for the checkerboard choice) on the pass.
//
// A mask covers 32 dots, i.e. four raster bytes: its most significant byte
// masks the first byte of each group of four. The tables are constants; the
// shinglers own nothing.
#pragma once

#include <diz/shingle.h>

#include <cstdint>

namespace mono {

// ANDs [start, end) with `mask` group by group (a short tail takes the
// leading mask bytes) and answers the set bits left.
unsigned int MaskWordAndCount(uint32_t mask, unsigned char* start, unsigned char* end);

}  // namespace mono

// Mode 23: a 40-step ramp in groups of four rows, rising from empty at both
// ends of each half to full in its middle; two passes.
class DIZ_EXPORT Shingle50_tapering : public ShingleBase {
 public:
  static const uint32_t kRamp[40];

  Shingle50_tapering();
  ~Shingle50_tapering() override;
  uint16_t GetInitialMask(unsigned short swath, unsigned short nozzle, unsigned int rasterLine) override;
  unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                        unsigned int* dotCount, unsigned char* start, unsigned char* end) override;

  // Ramp index of a nozzle row: 0 (nothing prints) outside 0..639.
  static unsigned RampIndex(unsigned short nozzle);
};

// Mode 24: the first and last 32 rows of each half ramp from no dots to full
// density; the rows between print everything; two passes.
class DIZ_EXPORT Shingle_taperedge : public ShingleBase {
 public:
  static const uint32_t kRamp[32];

  Shingle_taperedge();
  ~Shingle_taperedge() override;
  uint16_t GetInitialMask(unsigned short, unsigned short, unsigned int) override { return 0; }
  unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                        unsigned int* dotCount, unsigned char* start, unsigned char* end) override;
  void TestInvariant(char*, int) override {}

  // Index into a 32-entry ramp by nozzle row: 0 at each end of a half, 31
  // from 32 rows in.
  static unsigned EdgeIndex(unsigned short nozzle);
};

// Mode 25: the edge ramp of mode 24 as a 50 % checkerboard: set A (dots under
// 55555555) on passes 0 and 2 (and beyond 3), set B (AAAAAAAA) on passes 1 and
// 3; four passes.
class DIZ_EXPORT Shingle50_taperedge : public ShingleBase {
 public:
  static const uint32_t kSetA[32];
  static const uint32_t kSetB[32];

  Shingle50_taperedge();
  ~Shingle50_taperedge() override;
  uint16_t GetInitialMask(unsigned short, unsigned short, unsigned int) override { return 0; }
  unsigned char Shingle(unsigned short maskIndex, unsigned short swath, unsigned short nozzle,
                        unsigned int* dotCount, unsigned char* start, unsigned char* end) override;
  void TestInvariant(char*, int) override {}
};

namespace mono {

// The shingle manager's extra modes: 23, 24, 25 give the shinglers above
// (null on allocation failure); any other mode null.
Shingler* CreateTaperingShingler(unsigned char mode);

}  // namespace mono
