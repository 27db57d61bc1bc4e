/*
 * Turns 64 dequantised coefficients into 64 bounded samples by running one integer 8-point
 * transform over the columns and then over the rows. The column pass leaves its results four times
 * too large in a 64-bit workspace, and the row pass takes that scale out together with the
 * constants' 13 bits. The output is first written after the column pass has read the whole input,
 * so both may be the same array.
 */
#include "idct.h"

namespace tambel {

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// Each constant is its factor times 8192, rounded: 0.541196100 * 8192 = 4433.48 gives 4433.
constexpr int64_t FIX_0_298631336 = 2446;
constexpr int64_t FIX_0_390180644 = 3196;
constexpr int64_t FIX_0_541196100 = 4433;
constexpr int64_t FIX_0_765366865 = 6270;
constexpr int64_t FIX_0_899976223 = 7373;
constexpr int64_t FIX_1_175875602 = 9633;
constexpr int64_t FIX_1_501321110 = 12299;
constexpr int64_t FIX_1_847759065 = 15137;
constexpr int64_t FIX_1_961570560 = 16069;
constexpr int64_t FIX_2_053119869 = 16819;
constexpr int64_t FIX_2_562915447 = 20995;
constexpr int64_t FIX_3_072711026 = 25172;

// Adds half a unit before the shift, so ties go up: with n = 2, 6 becomes 2 and -6 becomes -1. n
// must be at least 1.
inline int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One 8-point transform over in[0], in[step], ..., in[7 * step]; the eight
// results, before descaling, go to r[0..7].
inline void Transform(int64_t i0, int64_t i1, int64_t i2, int64_t i3, int64_t i4, int64_t i5, int64_t i6,
                      int64_t i7, int64_t r[8]) {
  // Even part.
  int64_t z1 = (i2 + i6) * FIX_0_541196100;
  const int64_t tmp2e = z1 - i6 * FIX_1_847759065;
  const int64_t tmp3e = z1 + i2 * FIX_0_765366865;
  // Multiplies instead of shifting because i0 + i4 may be negative; this puts both on the scale of
  // the constants.
  const int64_t tmp0e = (i0 + i4) * (int64_t{1} << kConstBits);
  const int64_t tmp1e = (i0 - i4) * (int64_t{1} << kConstBits);
  const int64_t tmp10 = tmp0e + tmp3e, tmp13 = tmp0e - tmp3e;
  const int64_t tmp11 = tmp1e + tmp2e, tmp12 = tmp1e - tmp2e;
  // Odd part.
  int64_t tmp0 = i7, tmp1 = i5, tmp2 = i3, tmp3 = i1;
  // The sums need the raw inputs, so they are formed before tmp0 to tmp3 are scaled in place.
  z1 = tmp0 + tmp3;
  int64_t z2 = tmp1 + tmp2, z3 = tmp0 + tmp2, z4 = tmp1 + tmp3;
  const int64_t z5 = (z3 + z4) * FIX_1_175875602;
  tmp0 *= FIX_0_298631336;
  tmp1 *= FIX_2_053119869;
  tmp2 *= FIX_3_072711026;
  tmp3 *= FIX_1_501321110;
  z1 *= -FIX_0_899976223;
  z2 *= -FIX_2_562915447;
  z3 = z3 * -FIX_1_961570560 + z5;
  z4 = z4 * -FIX_0_390180644 + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  // Outputs k and 7 - k share an even part and differ in the sign of the odd part.
  r[0] = tmp10 + tmp3;
  r[7] = tmp10 - tmp3;
  r[1] = tmp11 + tmp2;
  r[6] = tmp11 - tmp2;
  r[2] = tmp12 + tmp1;
  r[5] = tmp12 - tmp1;
  r[3] = tmp13 + tmp0;
  r[4] = tmp13 - tmp0;
}

inline int32_t Bound(int64_t v) {
  if (v > kIdctOutputLimit) return kIdctOutputLimit;
  if (v < -kIdctOutputLimit) return -kIdctOutputLimit;
  return static_cast<int32_t>(v);
}

}  // namespace

void InverseDct(const int32_t* coef, int32_t* out) {
  int64_t ws[64];
  int64_t r[8];
  // Pass 1: columns. A column without AC terms is its DC term throughout
  // (the full transform gives the same).
  for (int c = 0; c < 8; ++c) {
    const int32_t* in = coef + c;
    if ((in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56]) == 0) {
      // A DC of 80 is stored as 320 in all eight rows; if the rows are flat too, (320 + 16) >> 5
      // gives 10.
      const int64_t dc = int64_t{in[0]} * (1 << kPass1Bits);
      for (int k = 0; k < 8; ++k) ws[8 * k + c] = dc;
      continue;
    }
    Transform(in[0], in[8], in[16], in[24], in[32], in[40], in[48], in[56], r);
    for (int k = 0; k < 8; ++k) ws[8 * k + c] = Descale(r[k], kConstBits - kPass1Bits);
  }
  // Pass 2: rows, descaled by 18 bits (the factor 8 of the transform
  // included).
  constexpr int kShift = kConstBits + kPass1Bits + 3;
  for (int row = 0; row < 8; ++row) {
    const int64_t* w = ws + 8 * row;
    int32_t* o = out + 8 * row;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      // Transform would multiply w[0] by 8192, so dropping those 13 bits from the shift gives the
      // same rounding.
      const int32_t v = Bound(Descale(w[0], kPass1Bits + 3));
      for (int k = 0; k < 8; ++k) o[k] = v;
      continue;
    }
    Transform(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], r);
    for (int k = 0; k < 8; ++k) o[k] = Bound(Descale(r[k], kShift));
  }
}

}  // namespace tambel
