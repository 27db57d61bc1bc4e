// The paper-feed (underfeed) correction of the Brackwen and Dorminth
// movements. Every advance adds advance x scale to a running feed total; the
// correction so far is 3 x feed / q, rounded to the nearest whole unit with
// halves away from zero, where q = base x factor / divisor (truncated): the
// base is the movement's current cycle total, the factor its own (Brackwen
// 4, Dorminth 12). A divisor of 0, or a q of 0, corrects nothing. Each
// advance hands on how far the correction moved since the last one.
#pragma once

#include <cstdint>

namespace mech {

// Signed 32-bit results wrap the way the printer's own arithmetic does,
// without signed overflow.
inline int32_t Wrap32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// One more advance: `feed` grows by it, `applied` (the correction handed on
// so far) becomes the correction now; answers the difference.
inline int32_t NextUnderfeed(uint32_t& feed, int32_t& applied, uint32_t advance, uint32_t scale, uint32_t base,
                             uint32_t factor, int32_t divisor) {
  feed += advance * scale;
  int32_t cumulative = 0;
  if (divisor != 0) {
    const int64_t q = Wrap32(static_cast<int64_t>(static_cast<int32_t>(base * factor)) / divisor);
    const int64_t feed3 = static_cast<int32_t>(3u * feed);
    if (q > 0) {
      cumulative = Wrap32(Wrap32(feed3 + q / 2) / q);
    } else if (q < 0) {
      const int64_t magnitude = -q;  // up to 2^31: kept wide so it never turns negative
      cumulative = Wrap32(Wrap32(-feed3 - magnitude / 2) / magnitude);
    }
  }
  const int32_t increment = Wrap32(static_cast<int64_t>(cumulative) - applied);
  applied = cumulative;
  return increment;
}

}  // namespace mech
