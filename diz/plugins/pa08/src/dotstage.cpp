#include <atomic>
#include <cstring>
#include <new>

#include "pa08/diffusion.h"

namespace pa08ht {

namespace {
std::atomic<bool> g_bLaneWalkAllowed{true};
}  // namespace

void AllowLaneWalk(bool allowed) { g_bLaneWalkAllowed.store(allowed, std::memory_order_relaxed); }
bool LaneWalkAllowed() { return g_bLaneWalkAllowed.load(std::memory_order_relaxed); }

bool DotStage::Allocate(uint64_t columns) {
  const uint64_t rounded = (columns + 7) / 8 * 8;
  bytes_.reset();
  columns_ = 0;
  if (rounded == 0 || rounded > SIZE_MAX) return false;
  bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rounded)]);
  if (!bytes_) return false;
  columns_ = rounded;
  return true;
}

int DotStage::Pack(unsigned char* plane, uint32_t planeBytes, unsigned lane) const {
  const uint8_t* s = bytes_.get();
  uint64_t dots = 0;
  const uint32_t bytes = Fit(planeBytes);
  for (uint32_t b = 0; b < bytes; ++b, s += 8) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes, column 0 lowest, each reduced to its lane's bit: one
    // multiply gathers byte i's bit at bit 63 - i, another sums the bytes in
    // the top one; neither carries.
    uint64_t v;
    std::memcpy(&v, s, 8);
    v = (v >> lane) & 0x0101010101010101ull;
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
