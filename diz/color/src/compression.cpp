/*
 * Two reversible transforms for bin data: an XOR mask seeded from the block length, and an axis
 * swap on a cube. Applying either again with the same arguments restores the input.
 */
#include "dizcolor/compression.h"

#include "dizcolor/colortypes.h"

#include <utility>

uint32_t ColorTableScrambleSeed(uint32_t storedLength) {
  uint32_t x = storedLength * 0x9E3779B1u;
  x ^= x >> 15;
  x ^= 0xA5C3E1F7u;
  return x;
}

void ColorTableScramble(unsigned char* block, uint32_t length) {
  uint32_t mask = ColorTableScrambleSeed(length);
  // The first five bytes stay unmasked; deCompressTable reads its parameter count from byte 4.
  for (uint32_t i = 5; i < length; ++i) {
    block[i] = static_cast<unsigned char>(block[i] ^ (mask & 0xFFu));
    mask = (mask >> 1) | (mask << 31);
  }
}

void Compression::PermutePlane(unsigned char* cube, int parameter) {
  if (!cube) return;
  constexpr unsigned n = dizcolor::kNodes;
  auto at = [&](unsigned a, unsigned b, unsigned c) -> unsigned char& { return cube[a * n * n + b * n + c]; };
  // Visit each unordered pair once: only the entries "below" the swapped
  // diagonal move.
  for (unsigned a = 0; a < n; ++a)
    for (unsigned b = 0; b < n; ++b)
      for (unsigned c = 0; c < n; ++c) {
        switch (parameter) {
          case 1:
            if (a < b) std::swap(at(a, b, c), at(b, a, c));
            break;
          case 2:
            if (a < c) std::swap(at(a, b, c), at(c, b, a));
            break;
          case 3:
            if (b < c) std::swap(at(a, b, c), at(a, c, b));
            break;
          default:
            // Other parameters leave the cube as it is.
            return;
        }
      }
}
