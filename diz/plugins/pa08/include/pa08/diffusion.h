// The per-plane step every pa08 kernel shares: gather the error of one
// output position, decide the dot against the level's threshold, split
// what is left by the level's tone weights.
//
// Errors are signed 16-bit: a sum stored back into an error wraps to 16
// bits. Shares are sums of arithmetic right shifts of the error
// (q4 = e >> 2, q8 = e >> 3, q16 = e >> 4), each rounded separately toward
// minus infinity; the running error keeps what the shares do not take, so
// nothing is lost.
#pragma once

#include <diz/diffusionstep.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pa08ht {

constexpr int kDotWeight = dizht::kDotCharge;  // what one dot takes from the error (16 * 255)

// A share of the error: q4 * c4 + q8 * c8 + q16 * c16.
struct Share {
  int8_t c4, c8, c16;
};

// One row of a tone weight table: levels first ... last share it.
struct ToneRange {
  uint8_t first, last;
  Share behind;  // to the position just passed on this line
  Share below;   // to this position on the next line
  // What leaves the running error: behind + below, unless the table keeps
  // a different amount (ahead rows of the CM quarter-density table).
  bool ownAhead;
  Share taken;
};

struct ToneTable {
  const ToneRange* ranges;
  unsigned count;
};

// The tone weight tables of the plug-in.
ToneTable ToneWeights100();
ToneTable ToneWeights50();
ToneTable ToneWeights25();
ToneTable ToneWeights25CM();
ToneTable ToneWeights25Y();
ToneTable ToneWeightsAzurline50();
ToneTable ToneWeightsSplit100();

// Everything a plane needs to know about one input level (or sub-level).
// Every share in use is one or two of q4, q8, q16: it is kept as two shift
// counts and a mask (-1 when the second term counts). Since the dot weight
// 4080 is a multiple of 16, a share of e - 4080 is the share of e less the
// share of 4080, so the split need not wait for the decision.
struct LevelRule {
  int16_t gather;        // level weight * level, added to the error
  int16_t decides;       // 1; 0 at level 0: no decision, the error fades instead
  int32_t startup;       // base threshold
  const int32_t* noise;  // the level's noise bank: rand_nos + bank * 1024
  uint8_t behindShift, behindShift2, belowShift, belowShift2;
  int16_t behindMask, belowMask;
  int16_t behindOfDot, belowOfDot;  // the shares of the dot weight
  int16_t keptOfDot;                // and what they leave of it
  // -1 where the running error keeps e - behind - below - (q8 - 2 * q16):
  // the ahead rows of the CM quarter-density table.
  int16_t ahead;
  // -1 where it keeps e - behind - below - (q4 - 2 * q8): the rows of the
  // family-6 split table whose shares leave e - 2 * q4.
  int16_t ahead4;
};

// A level's rule for the lane walk (see the kernels' lanes.h): eight 16-bit
// fields, one register lane each. The noise bank is a multiple of bank 0,
// and a share term e >> s is (e * (1 << (16 - s))) >> 16.
struct alignas(16) LaneRule {
  int16_t gather;     // level weight * level
  int16_t startup;    // base threshold
  int16_t factor;     // noise bank / bank 0: 1, 2, 4 or 6
  int16_t decides;    // -1; 0 at level 0
  int16_t behind[2];  // 1 << (16 - shift) of each term, 0 for none
  int16_t below[2];
};

// 256 rules of one plane: level weight, Startup table, Random table (null:
// always bank 0) and tone weights. False when the tone table leaves a level
// out, names one twice, or holds a share of more than two terms.
bool BuildLevelRules(LevelRule (&rules)[256], int weight, const int32_t* startup, const int32_t* random,
                     ToneTable tones);

// The rule sets the kernels of this plug-in use, built once.
enum HalftoneRules : unsigned {
  HR_100,          // level weight 16, Startup100_1x1, Random100, ToneWeights100
  HR_50,           // 8, Startup50_1x1, Random50, ToneWeights50
  HR_25,           // 4, Startup25_1x1, Random25, ToneWeights25
  HR_25_CM,        // 4, Startup25_2x1, bank 0, ToneWeights25CM (ahead rows)
  HR_25_Y,         // 2, Startup25_1x1, Random25, ToneWeights25Y
  HR_AZURLINE_50,  // 8, Startup50_1x2, Random50_1x2, ToneWeightsAzurline50
  HR_75,           // 12, Startup50_1x1, Random50, ToneWeights50
  HR_12_5,         // 2, Startup12_5_1x1, bank 0, ToneWeights25Y
  HR_SPLIT_100,    // 16, Startup100_1x2, bank 0, ToneWeightsSplit100 (family 6; ahead rows)
  HR_COUNT,
};
const LevelRule* LevelRules(HalftoneRules set);
// The same rules as lane records; null for a set with ahead rows.
const LaneRule* LaneRules(HalftoneRules set);

inline int Wrap16(int v) { return static_cast<int16_t>(v); }

inline int ShareOf(int e, uint8_t first, uint8_t second, int16_t mask) {
  return dizht::ShareOfTerms(e, first, second, mask);
}

// Splits e (less the dot weight where `dotMask` is -1): behind share added
// to *behind, below share stored in *below (both wrap to 16 bits as they
// are stored); answers the new running error, what the shares leave. The
// shares have the sign of e and together less than its size, so the
// running error needs no wrap. `Ahead`: the rules may hold ahead rows.
template <bool Ahead = false>
inline int Split(int e, int dotMask, const LevelRule& r, int16_t* behind, int16_t* below) {
  const int b = ShareOf(e, r.behindShift, r.behindShift2, r.behindMask);
  const int d = ShareOf(e, r.belowShift, r.belowShift2, r.belowMask);
  *behind = static_cast<int16_t>(*behind + b - (r.behindOfDot & dotMask));
  *below = static_cast<int16_t>(d - (r.belowOfDot & dotMask));
  const int kept = e - b - d - (r.keptOfDot & dotMask);
  if (Ahead) return kept - (((e >> 3) - 2 * (e >> 4)) & r.ahead) - (((e >> 2) - 2 * (e >> 3)) & r.ahead4);
  return kept;
}

// -1 when e is over the level's threshold at this noise position (a dot),
// else 0. `position` is the noise position.
inline int DotMask(int e, const LevelRule& r, uint32_t position) {
  return -static_cast<int>(e > r.noise[position] + r.startup);
}

// Takes a dot's weight from e when `dotMask` says so (it cannot wrap then:
// e is above a positive threshold).
inline int LessDot(int e, int dotMask) { return dizht::LessDot(e, dotMask); }

// A zero level makes no decision; its error fades by 31/32 (toward zero).
inline int Fade(int e) { return dizht::Decay(e); }

// The whole step of one plane at one position (noise position `position`):
// gather from the running error and the below entry (the sum wraps to 16
// bits), decide (or fade at level 0), split. Answers the dot (0/1); the
// dot itself is data, not a branch.
template <bool Ahead = false>
inline int Step(const LevelRule& r, int& running, int16_t* behind, int16_t* below, uint32_t position) {
  const int gathered = *below + r.gather;  // ready before the running error
  int e = Wrap16(running + gathered);
  int dot = 0;
  if (__builtin_expect(r.decides, 1))
    dot = DotMask(e, r, position);
  else
    e = Fade(e);
  running = Split<Ahead>(e, dot, r, behind, below);
  return -dot;
}

// Whether the kernels of three to six planes may walk their planes side by
// side in the lanes of one register, where the build has them (allowed
// unless turned off); the plane-by-plane walk gives the same dots. For
// tests and benchmarks.
void AllowLaneWalk(bool allowed);
bool LaneWalkAllowed();
// Whether the lane walks may take the processor's wide registers (AVX2,
// sixteen lanes) where it has them (allowed unless turned off); the narrow
// walks give the same dots. For tests and benchmarks.
void AllowWideLanes(bool allowed);
bool WideLanesAllowed();

// Row entries of 16-bit lanes side by side, each entry aligned to 16 bytes:
// where a walk lays the rows of its lanes for one line, so that one load
// reads an entry of every lane. Owned by a kernel, sized once in Initialize.
class LaneRows {
 public:
  // Room for `entries` entries of `lanes` lanes (rounded up to eight);
  // false, with nothing kept, when it cannot be allocated.
  bool Allocate(uint64_t entries, unsigned lanes = 8);
  void Release();
  // The room, or null; Entries() entries of Lanes() lanes.
  int16_t* Data() const { return data_; }
  uint64_t Entries() const { return entries_; }
  unsigned Lanes() const { return lanes_; }

 private:
  std::unique_ptr<int16_t[]> room_;
  int16_t* data_ = nullptr;  // room_, aligned
  uint64_t entries_ = 0;
  unsigned lanes_ = 0;
};

// One byte per output column (0 or 1, or a bit per plane) while planes are
// walked, packed into each plane's bits afterwards: column x becomes bit
// 7 - (x mod 8) of byte x / 8. Owned by a kernel, sized once in Initialize.
class DotStage {
 public:
  // Room for `columns` columns (whole bytes of them) and, where a walk lays
  // the rows of its lanes side by side for a line, for `laneRowEntries` row
  // entries of `laneRowLanes` 16-bit lanes (each entry aligned to 16 bytes);
  // false, with nothing kept, when either cannot be allocated.
  bool Allocate(uint64_t columns, uint64_t laneRowEntries = 0, unsigned laneRowLanes = 8);
  bool Ready() const { return bytes_ != nullptr; }
  // Cleared room for the columns of `planeBytes` output bytes (never more
  // than was allocated).
  uint8_t* Begin(uint32_t planeBytes) {
    std::memset(bytes_.get(), 0, static_cast<size_t>(Fit(planeBytes)) * 8);
    return bytes_.get();
  }
  // Packs bit `lane` of the staged columns (several planes stage in the
  // bits of one byte) into `planeBytes` output bytes; answers the dots
  // among them.
  int Pack(unsigned char* plane, uint32_t planeBytes, unsigned lane = 0) const;
  // The staged bytes from column `column` on (a multiple of 8): a second
  // stage behind the first where a line stages two kinds of plane.
  uint8_t* At(uint64_t column) const { return bytes_.get() + column; }
  uint64_t Columns() const { return columns_; }
  uint32_t Fit(uint32_t planeBytes) const {
    return planeBytes <= columns_ / 8 ? planeBytes : static_cast<uint32_t>(columns_ / 8);
  }

  // The lane rows (empty unless asked for).
  const LaneRows& Lanes() const { return laneRows_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t columns_ = 0;
  LaneRows laneRows_;
};

// Packs bit `lane` of staged columns [0, 8 * bytes) into `bytes` output
// bytes (column x: bit 7 - (x mod 8) of byte x / 8); answers the dots.
int PackStaged(const uint8_t* staged, unsigned char* plane, uint32_t bytes, unsigned lane = 0);

}  // namespace pa08ht
