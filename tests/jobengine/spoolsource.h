// Deterministic print data for the spool tests: every byte depends on its
// position and the seed, so a lost, doubled or reordered block shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spooltest {

inline std::vector<unsigned char> Source(size_t n, uint32_t seed) {
  std::vector<unsigned char> out(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<unsigned char>(x);
  }
  return out;
}

}  // namespace spooltest
