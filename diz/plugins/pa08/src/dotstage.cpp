/*
 * Holds the staging side of the halftone walk: two process-wide switches, a noise table that can
 * be read past its end, and the buffers where dots wait as a byte per column before they are
 * packed. A stage is allocated first and packed afterwards, each lane of its bytes giving one bit
 * plane and its dot count.
 */
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "pa08/diffusion.h"
#include "pa08/thresholds.h"

namespace pa08ht {

namespace {
std::atomic<bool> g_bLaneWalkAllowed{true};
std::atomic<bool> g_bWideLanesAllowed{true};
}  // namespace

void AllowLaneWalk(bool allowed) { g_bLaneWalkAllowed.store(allowed, std::memory_order_relaxed); }
bool LaneWalkAllowed() { return g_bLaneWalkAllowed.load(std::memory_order_relaxed); }
void AllowWideLanes(bool allowed) { g_bWideLanesAllowed.store(allowed, std::memory_order_relaxed); }
bool WideLanesAllowed() { return g_bWideLanesAllowed.load(std::memory_order_relaxed); }

// Entries 1024 to 1031 repeat 0 to 7, so a read of eight entries from any position below 1024
// needs no wrap.
const int16_t* NoiseRun() {
  struct Run {
    alignas(16) int16_t n[1024 + 8];
    Run() {
      for (unsigned p = 0; p < 1024 + 8; ++p) n[p] = static_cast<int16_t>(rand_nos[p % 1024]);
    }
  };
  static const Run run;  // built on first use, thread-safe
  return run.n;
}

bool DotStage::Allocate(uint64_t columns, uint64_t laneRowEntries, unsigned laneRowLanes) {
  // Packing reads eight columns per output byte, so 13 columns get 16 bytes.
  const uint64_t rounded = (columns + 7) / 8 * 8;
  // The old buffers go first, so a failed call leaves the stage empty and not half old.
  bytes_.reset();
  columns_ = 0;
  laneRows_.Release();
  if (rounded == 0 || rounded > SIZE_MAX) return false;
  bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rounded)]);
  if (!bytes_) return false;
  if (laneRowEntries != 0 && !laneRows_.Allocate(laneRowEntries, laneRowLanes)) {
    bytes_.reset();
    return false;
  }
  columns_ = rounded;
  return true;
}

void LaneRows::Release() {
  room_.reset();
  data_ = nullptr;
  entries_ = 0;
  lanes_ = 0;
}

bool LaneRows::Allocate(uint64_t entries, unsigned lanes) {
  Release();
  if (entries == 0 || lanes == 0 || lanes > 64) return false;
  // Lanes of 16 bits in whole 16-byte entries, plus room to align the first
  // to 64 bytes.
  const uint64_t perEntry = (uint64_t{lanes} + 7) / 8 * 8;
  if (entries > (SIZE_MAX / sizeof(int16_t) - 32) / perEntry) return false;
  room_.reset(new (std::nothrow) int16_t[static_cast<size_t>(entries * perEntry + 32)]);
  if (!room_) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(room_.get());
  // Aligning skips at most 62 bytes, or 31 entries, which the 32 spare ones cover.
  data_ = room_.get() + ((64 - at % 64) % 64) / sizeof(int16_t);
  entries_ = entries;
  lanes_ = static_cast<unsigned>(perEntry);
  return true;
}

int DotStage::Pack(unsigned char* plane, uint32_t planeBytes, unsigned lane) const {
  return PackStaged(bytes_.get(), plane, Fit(planeBytes), lane);
}

int PackStaged(const uint8_t* staged, unsigned char* plane, uint32_t bytes, unsigned lane) {
  const uint8_t* s = staged;
  uint64_t dots = 0;
  for (uint32_t b = 0; b < bytes; ++b, s += 8) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes, column 0 lowest, each reduced to its lane's bit: one
    // multiply gathers byte i's bit at bit 63 - i, another sums the bytes in
    // the top one; neither carries.
    uint64_t v;
    std::memcpy(&v, s, 8);
    v = (v >> lane) & 0x0101010101010101ull;
    // Column 0 becomes the top bit: if it alone is set, v is 1 and the byte is 0x80.
    plane[b] = static_cast<unsigned char>((v * 0x8040201008040201ull) >> 56);
    dots += (v * 0x0101010101010101ull) >> 56;
#else
    unsigned bits = 0;
    for (int i = 0; i < 8; ++i) {
      const unsigned bit = (s[i] >> lane) & 1u;
      bits = (bits << 1) | bit;
      dots += bit;
    }
    plane[b] = static_cast<unsigned char>(bits);
#endif
  }
  return static_cast<int>(dots);
}

}  // namespace pa08ht
