// The error-diffusion step every halftoning plug-in takes (pa08 and the
// family-6 kernels that borrow its rules, pb08 and pc08): what a dot takes
// from the error, how the error of a level-0 pixel fades, and how the error
// is split into the shares that go to the neighbours.
//
// Errors are signed 16-bit values held in wider integers. A share is a sum
// of the arithmetic right shifts e >> 2, e >> 3 and e >> 4, each rounded
// toward minus infinity by itself, so 2 * (e >> 4) is not e >> 3. Whatever
// form a kernel keeps its shares in (counts, shift pairs, packed fields,
// lanes), it computes them with these functions or is checked against them.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Keeps the compiler from summing a chain of additions in another order
// (a kernel sums two and two so that no product waits for another's sum).
#if defined(__has_builtin)
#if __has_builtin(__builtin_assoc_barrier)
#define DIZHT_SUM(x) __builtin_assoc_barrier(x)
#endif
#endif
#if !defined(DIZHT_SUM)
#define DIZHT_SUM(x) (x)
#endif

namespace dizht {

// What one dot takes from the error (255 * 16). It is a multiple of 16, so
// a share of e - kDotCharge is the share of e less that of kDotCharge: a
// kernel may split before it knows the dot.
constexpr int32_t kDotCharge = 4080;

// n2 * (e >> 2) + n3 * (e >> 3) + n4 * (e >> 4), plus `plus`, summed two
// and two so that no product waits for another's sum. E and N may be plain
// integers or wider types that hold several counts side by side (the sum
// of each field stays inside it), as long as e >> k is an arithmetic shift.
template <typename E, typename N, typename P>
constexpr auto ShareOf(E e, N n2, N n3, N n4, P plus) {
  return DIZHT_SUM((e >> 2) * n2 + (e >> 3) * n3) + DIZHT_SUM((e >> 4) * n4 + plus);
}
template <typename E, typename N>
constexpr auto ShareOf(E e, N n2, N n3, N n4) {
  return ShareOf(e, n2, n3, n4, 0);
}

// A share of one or two terms written as shift counts (2, 3 or 4):
// (e >> first) + ((e >> second) & mask), the second term counting where
// mask is -1.
constexpr int32_t ShareOfTerms(int32_t e, unsigned first, unsigned second, int32_t mask) {
  return (e >> first) + ((e >> second) & mask);
}

// e less the dot charge where dotMask is -1 (0: no dot).
constexpr int32_t LessDot(int32_t e, int32_t dotMask) { return e - (kDotCharge & dotMask); }

// A level-0 pixel makes no decision; its error fades to e * 31 / 32 (or, by
// the other rule, to e / 2), rounded toward zero: the scaled error below,
// shifted right by kDecayShift (kHalveShift). A kernel that takes a share
// of the faded error may shift the scaled one by the sum at once.
constexpr int kDecayShift = 5, kHalveShift = 1;
template <typename T>
constexpr T DecayScaled(T e) {
  return e * 31 + ((e >> (sizeof(T) * 8 - 1)) & 31);
}
template <typename T>
constexpr T HalveScaled(T e) {
  return e - (e >> (sizeof(T) * 8 - 1));
}
constexpr int32_t Decay(int32_t e) { return DecayScaled(e) >> kDecayShift; }
constexpr int32_t Halve(int32_t e) { return HalveScaled(e) >> kHalveShift; }

#if defined(__SSE2__)
// The same rules on eight errors at once, one per 16-bit lane. A term
// e >> k is the high half of e * (1 << (16 - k)), so a share of one or two
// terms takes their factors a and b (0 for a term that is not there).
__attribute__((always_inline)) inline __m128i ShareOfTermsLanes(__m128i e, __m128i a, __m128i b) {
  return _mm_add_epi16(_mm_mulhi_epi16(e, a), _mm_mulhi_epi16(e, b));
}
// What a decay takes from e: e / 32 rounded away from zero. The floor
// e >> 5 is that for e < 0 and for multiples of 32; any other e >= 0 takes
// one more, where its low five bits are not 0 and its sign bit is clear.
// Three steps from e, where the magnitude's round trip takes seven: the
// decay sits on the carry's path wherever a lane's level is 0.
__attribute__((always_inline)) inline __m128i DecayPartLanes(__m128i e) {
  const __m128i up = _mm_cmpgt_epi16(_mm_and_si128(e, _mm_set1_epi16(static_cast<int16_t>(0x801F))),
                                     _mm_setzero_si128());
  return _mm_sub_epi16(_mm_srai_epi16(e, 5), up);
}
__attribute__((always_inline)) inline __m128i DecayLanes(__m128i e) { return _mm_sub_epi16(e, DecayPartLanes(e)); }
__attribute__((always_inline)) inline __m128i HalveLanes(__m128i e) {
  return _mm_srai_epi16(_mm_add_epi16(e, _mm_srli_epi16(e, 15)), 1);
}
#endif

static_assert(kDotCharge % 16 == 0, "a share of e - kDotCharge is the share of e less that of kDotCharge");
static_assert(Decay(32) == 31 && Decay(-32) == -31 && Decay(31) == 30 && Decay(-31) == -30 && Decay(1) == 0 &&
                  Decay(-1) == 0,
              "31/32 toward zero");
static_assert(Halve(3) == 1 && Halve(-3) == -1 && Halve(-1) == 0, "halves toward zero");

static_assert(ShareOf(-17, 0, 0, 2) == -4 && ShareOf(-17, 0, 1, 0) == -3, "terms round each by itself");

}  // namespace dizht
