// The accurate integer inverse DCT (13-bit constants, two passes, 2 extra
// bits of precision after the first pass) of the Independent JPEG Group's
// library. Input: 64 dequantised coefficients in natural order. Output: 64
// samples in natural order, not level-shifted; bounded to +-16383, which
// only damaged data comes near (and which keeps Y + 128 inside 16 bits).
#pragma once

#include <cstdint>
#include <cstring>

namespace tambel {

constexpr int32_t kIdctOutputLimit = 16383;

namespace idct {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int kPass2Shift = kConstBits + kPass1Bits + 3;

inline int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

inline int32_t Bound(int64_t v) {
  v = v > kIdctOutputLimit ? kIdctOutputLimit : v;
  v = v < -kIdctOutputLimit ? -kIdctOutputLimit : v;
  return static_cast<int32_t>(v);
}

// One 8-point transform; the eight results before descaling.
inline void Transform(int64_t i0, int64_t i1, int64_t i2, int64_t i3, int64_t i4, int64_t i5, int64_t i6,
                      int64_t i7, int64_t r[8]) {
  // Even part.
  int64_t z1 = (i2 + i6) * 4433;                       // FIX(0.541196100)
  const int64_t tmp2e = z1 - i6 * 15137;               // FIX(1.847759065)
  const int64_t tmp3e = z1 + i2 * 6270;                // FIX(0.765366865)
  const int64_t tmp0e = (i0 + i4) * (int64_t{1} << kConstBits);
  const int64_t tmp1e = (i0 - i4) * (int64_t{1} << kConstBits);
  const int64_t tmp10 = tmp0e + tmp3e, tmp13 = tmp0e - tmp3e;
  const int64_t tmp11 = tmp1e + tmp2e, tmp12 = tmp1e - tmp2e;
  // Odd part.
  z1 = i7 + i1;
  int64_t z2 = i5 + i3, z3 = i7 + i3, z4 = i5 + i1;
  const int64_t z5 = (z3 + z4) * 9633;                 // FIX(1.175875602)
  int64_t tmp0 = i7 * 2446;                            // FIX(0.298631336)
  int64_t tmp1 = i5 * 16819;                           // FIX(2.053119869)
  int64_t tmp2 = i3 * 25172;                           // FIX(3.072711026)
  int64_t tmp3 = i1 * 12299;                           // FIX(1.501321110)
  z1 *= -7373;                                         // FIX(0.899976223)
  z2 *= -20995;                                        // FIX(2.562915447)
  z3 = z3 * -16069 + z5;                               // FIX(1.961570560)
  z4 = z4 * -3196 + z5;                                // FIX(0.390180644)
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  r[0] = tmp10 + tmp3;
  r[7] = tmp10 - tmp3;
  r[1] = tmp11 + tmp2;
  r[6] = tmp11 - tmp2;
  r[2] = tmp12 + tmp1;
  r[5] = tmp12 - tmp1;
  r[3] = tmp13 + tmp0;
  r[4] = tmp13 - tmp0;
}

// Both passes; `out.Put(row, r)` takes the eight results of a row before
// their final descaling, `out.Fill(row, v)` one descaled value for the
// whole row. A column or row without AC terms is its DC term throughout
// (the full transform gives the same).
template <typename Out>
inline void Run(const int32_t* coef, Out& out) {
  int64_t ws[64];
  int64_t r[8];
  for (int c = 0; c < 8; ++c) {
    const int32_t* in = coef + c;
    if ((in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56]) == 0) {
      const int64_t dc = int64_t{in[0]} * (1 << kPass1Bits);
      for (int k = 0; k < 8; ++k) ws[8 * k + c] = dc;
      continue;
    }
    Transform(in[0], in[8], in[16], in[24], in[32], in[40], in[48], in[56], r);
    for (int k = 0; k < 8; ++k) ws[8 * k + c] = Descale(r[k], kConstBits - kPass1Bits);
  }
  for (int row = 0; row < 8; ++row) {
    const int64_t* w = ws + 8 * row;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      out.Fill(row, Descale(w[0], kPass1Bits + 3));
      continue;
    }
    Transform(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], r);
    out.Put(row, r);
  }
}

// The value of every sample of a block whose only coefficient is its DC.
inline int32_t DcOnly(int32_t dc) { return Bound(Descale(int64_t{dc} * (1 << kPass1Bits), kPass1Bits + 3)); }

template <typename T>
struct ToArray {
  T* out;
  void Put(int row, const int64_t* r) {
    for (int k = 0; k < 8; ++k) out[row * 8 + k] = static_cast<T>(Bound(Descale(r[k], kPass2Shift)));
  }
  void Fill(int row, int64_t v) {
    const T b = static_cast<T>(Bound(v));
    for (int k = 0; k < 8; ++k) out[row * 8 + k] = b;
  }
};

inline uint8_t GreyLevel(int64_t v) {
  v = v < -128 ? -128 : v;
  v = v > 127 ? 127 : v;
  return static_cast<uint8_t>(v + 128);
}

// Grey samples straight into the band.
struct ToGrey {
  uint8_t* dst;
  size_t stride;
  void Put(int row, const int64_t* r) {
    uint8_t* p = dst + row * stride;
    for (int k = 0; k < 8; ++k) p[k] = GreyLevel(Descale(r[k], kPass2Shift));
  }
  void Fill(int row, int64_t v) { std::memset(dst + row * stride, GreyLevel(v), 8); }
};

}  // namespace idct

inline void InverseDct(const int32_t* coef, int32_t* out) {
  idct::ToArray<int32_t> to{out};
  idct::Run(coef, to);
}

inline void InverseDct(const int32_t* coef, int16_t* out) {
  idct::ToArray<int16_t> to{out};
  idct::Run(coef, to);
}

inline void InverseDctToGrey(const int32_t* coef, uint8_t* dst, size_t stride) {
  idct::ToGrey to{dst, stride};
  idct::Run(coef, to);
}

}  // namespace tambel
