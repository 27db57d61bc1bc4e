// The colour delays a head hands out: one per colour on the head, at most
// as many as the base keeps.
#pragma once

#include <diz/printhead.h>

#include <algorithm>
#include <cstdint>

inline void CopyColorDelays(const int32_t* delays, unsigned colors, int* out) {
  if (!out) return;
  const unsigned most = Printhead::kMaxColors;
  std::copy(delays, delays + std::min(colors, most), out);
}
