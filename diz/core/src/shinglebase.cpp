/*
 * Applies one-byte dot masks to raster data and counts the dots that stay. StandardInitialMask
 * picks a mask index from swath and line, StandardShingle turns the index into a mask, and
 * MaskAndCount changes the bytes in place. The bit count of each byte value comes from a table
 * worked out at compile time.
 */
#include <diz/shingle.h>

namespace {

constexpr unsigned char BitsOf(unsigned v) {
  return static_cast<unsigned char>((v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1) + ((v >> 3) & 1) + ((v >> 4) & 1) +
                                    ((v >> 5) & 1) + ((v >> 6) & 1) + ((v >> 7) & 1));
}

}  // namespace

// Each macro repeats the one before it at four offsets, so the four calls below fill entries 0 to
// 255 in order; entry 0xA0 holds 2.
#define DIZ_BITS4(n) BitsOf(n), BitsOf(n + 1), BitsOf(n + 2), BitsOf(n + 3)
#define DIZ_BITS16(n) DIZ_BITS4(n), DIZ_BITS4(n + 4), DIZ_BITS4(n + 8), DIZ_BITS4(n + 12)
#define DIZ_BITS64(n) DIZ_BITS16(n), DIZ_BITS16(n + 16), DIZ_BITS16(n + 32), DIZ_BITS16(n + 48)
const unsigned char ShingleBase::kBitCount[256] = {DIZ_BITS64(0), DIZ_BITS64(64), DIZ_BITS64(128), DIZ_BITS64(192)};
#undef DIZ_BITS64
#undef DIZ_BITS16
#undef DIZ_BITS4

Shingler::~Shingler() {}

ShingleBase::ShingleBase() : m_b2Passes(0), m_abMasks{} {}

ShingleBase::ShingleBase(uint16_t passes, const unsigned char* masks) : m_b2Passes(passes), m_abMasks{} {
  // The count is cut before the copy, so no more than kMaxMasks entries are read from `masks`.
  if (m_b2Passes > kMaxMasks) m_b2Passes = kMaxMasks;
  for (unsigned i = 0; i < m_b2Passes; ++i) m_abMasks[i] = masks[i];
}

// Works on [start, end) and counts after masking: 0xFF under 0x88 becomes 0x88 and adds 2.
unsigned int ShingleBase::MaskAndCount(unsigned char mask, unsigned char* start, unsigned char* end) {
  unsigned int dots = 0;
  for (unsigned char* p = start; p < end; ++p) {
    *p &= mask;
    dots += kBitCount[*p];
  }
  return dots;
}

uint16_t ShingleBase::StandardInitialMask(unsigned short swath, unsigned int rasterLine) const {
  if (m_b2Passes == 0) return 0;
  return static_cast<uint16_t>((rasterLine % m_b2Passes + swath % m_b2Passes) % m_b2Passes);
}

unsigned char ShingleBase::StandardShingle(unsigned short maskIndex, unsigned int* dotCount, unsigned char* start,
                                           unsigned char* end) const {
  // Without passes the data stays unmasked and the dot count unchanged.
  if (m_b2Passes == 0) return 0;
  unsigned char mask = m_abMasks[maskIndex % m_b2Passes];
  unsigned int dots = MaskAndCount(mask, start, end);
  // Adds to the caller's total, which therefore has to be set to zero beforehand.
  if (dotCount) *dotCount += dots;
  return mask;
}
