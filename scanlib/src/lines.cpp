#include "lines.h"

namespace scanlib {

void SwapRedBlue(unsigned char* line, int pixels) {
  for (int i = 0; i < pixels; ++i, line += 3) std::swap(line[0], line[2]);
}

void MirrorTriplets(unsigned char* line, int pixels) {
  unsigned char* a = line;
  unsigned char* b = line + 3 * (pixels - 1);
  for (; a < b; a += 3, b -= 3) {
    std::swap(a[0], b[0]);
    std::swap(a[1], b[1]);
    std::swap(a[2], b[2]);
  }
}

}  // namespace scanlib
