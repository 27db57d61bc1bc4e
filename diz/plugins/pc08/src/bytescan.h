// Word-at-a-time scans over byte rows, for the coders' inner loops.
#pragma once

#include <cvn/cpufeatures.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pcg {

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Index of the lowest byte of a little-endian word that is non-zero; the
// word is non-zero.
inline size_t LowestNonZeroByte(uint64_t word) {
  return static_cast<size_t>(__builtin_ctzll(word)) / 8;
}

// Flags the zero bytes of `word` (the lowest flag is exact; flags above a
// zero byte may be false).
inline uint64_t ZeroBytes(uint64_t word) {
  return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

// First index in [from, n) where a and b differ, n when none.
inline size_t FirstDifference(const unsigned char* a, const unsigned char* b, size_t from, size_t n) {
  size_t i = from;
  for (; i + 8 <= n; i += 8) {
    const uint64_t x = Load64(a + i) ^ Load64(b + i);
    if (x) return i + LowestNonZeroByte(x);
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

// First index in [from, n) where a and b are equal, n when none.
inline size_t FirstEquality(const unsigned char* a, const unsigned char* b, size_t from, size_t n) {
  size_t i = from;
  for (; i + 8 <= n; i += 8) {
    const uint64_t zeros = ZeroBytes(Load64(a + i) ^ Load64(b + i));
    if (zeros) return i + LowestNonZeroByte(zeros);
  }
  for (; i < n; ++i)
    if (a[i] == b[i]) return i;
  return n;
}

// First non-zero byte of p[0, n), n when none.
inline size_t FirstNonZero(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = Load64(p + i);
    if (w) return i + LowestNonZeroByte(w);
  }
  for (; i < n; ++i)
    if (p[i]) return i;
  return n;
}

// Last non-zero byte of p[0, n), n when none.
inline size_t LastNonZero(const unsigned char* p, size_t n) {
  size_t i = n;
  for (; i >= 8; i -= 8) {
    const uint64_t w = Load64(p + i - 8);
    if (w) return i - 8 + (63 - static_cast<size_t>(__builtin_clzll(w))) / 8;
  }
  while (i-- > 0)
    if (p[i]) return i;
  return n;
}

// Flags exactly the zero bytes of `word` (no carries between bytes).
inline uint64_t ExactZeroBytes(uint64_t word) {
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & low7) + low7) | word | low7);
}

// Flags of ExactZeroBytes counted: each flag is bit 7 of its byte, so the
// bytes shifted down hold 0 or 1 and one multiply sums them in the top byte.
inline size_t ZeroByteFlags(uint64_t flags) { return static_cast<size_t>(((flags >> 7) * 0x0101010101010101ull) >> 56); }

// Number of indices i in [1, n) where p[i] equals p[i - 1], eight at a time,
// the flags counted by `Count`.
template <class Count>
inline size_t EqualNeighboursBy(const unsigned char* p, size_t n, Count count) {
  size_t equal = 0;
  size_t i = 0;
  for (; i + 9 <= n; i += 8) equal += count(ExactZeroBytes(Load64(p + i) ^ Load64(p + i + 1)));
  for (; i + 1 < n; ++i) equal += p[i] == p[i + 1];
  return equal;
}

inline size_t EqualNeighboursPlain(const unsigned char* p, size_t n) { return EqualNeighboursBy(p, n, ZeroByteFlags); }

#if defined(CVN_CPU_DISPATCH)
// The same with the POPCNT instruction (the build assumes none, and the
// builtin alone would call the library's bit loop).
__attribute__((target("popcnt"))) inline size_t EqualNeighboursPopcnt(const unsigned char* p, size_t n) {
  return EqualNeighboursBy(p, n, [](uint64_t flags) { return static_cast<size_t>(__builtin_popcountll(flags)); });
}
#endif

inline size_t EqualNeighbours(const unsigned char* p, size_t n) {
#if defined(CVN_CPU_DISPATCH)
  if (cvn::CpuHasPopcnt()) return EqualNeighboursPopcnt(p, n);
#endif
  return EqualNeighboursPlain(p, n);
}

// True when the n bytes at p are all zero.
inline bool AllZero(const unsigned char* p, size_t n) {
  size_t i = 0;
  uint64_t any = 0;
  for (; i + 8 <= n; i += 8) any |= Load64(p + i);
  for (; i < n; ++i) any |= p[i];
  return any == 0;
}

}  // namespace pcg
