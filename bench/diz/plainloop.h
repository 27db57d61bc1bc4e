// The yardstick of every halftoning benchmark: Floyd-Steinberg as it is
// usually written, one 8-bit plane at a time. The halftone benches, the
// Letter-page benches and the whole-job bench all time this one loop, so
// that their "plain" figures are the same loop compiled the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plainloop {

// One line of one plane: left to right, error rows of ints (`cur` and
// `next`, width + 2 entries), the four weights 7, 3, 5 and 1 sixteenths, a
// dot where the sum passes 127. `carried` keeps the error to the right in a
// register instead of the row. The caller swaps the rows and clears `next`
// between lines (NextLine).
inline void Line(const uint8_t* in, uint32_t width, int* cur, int* next, uint8_t* out, bool carried = false) {
  std::memset(out, 0, (width + 7) / 8);
  int right = 0;
  for (uint32_t x = 0; x < width; ++x) {
    const int old = in[x] + cur[x + 1] + right;
    const int dot = old > 127;
    const int err = old - (dot ? 255 : 0);
    if (carried)
      right = err * 7 / 16;
    else
      cur[x + 2] += err * 7 / 16;
    next[x] += err * 3 / 16;
    next[x + 1] += err * 5 / 16;
    next[x + 2] += err / 16;
    out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (dot << (7 - (x & 7))));
  }
}

// The rows of the line below become the current ones, the next ones clear.
inline void NextLine(std::vector<int>& cur, std::vector<int>& next) {
  cur.swap(next);
  std::fill(next.begin(), next.end(), 0);
}

}  // namespace plainloop
