// The accurate integer inverse DCT (13-bit constants, two passes, 2 extra
// bits of precision after the first pass) of the Independent JPEG Group's
// library. Input: 64 dequantised coefficients in natural order. Output: 64
// samples in natural order, not level-shifted, bounded to +-2^18 (only
// damaged data comes near that).
#pragma once

#include <cstdint>

namespace tambel {

constexpr int32_t kIdctOutputLimit = 1 << 18;

void InverseDct(const int32_t* coef, int32_t* out);

}  // namespace tambel
