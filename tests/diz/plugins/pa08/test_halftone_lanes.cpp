// The lane walks' arithmetic against the per-plane step it stands for, over
// every 16-bit error: a level-0 fade, whole and as the part it takes.
#include <gtest/gtest.h>

#include <cstdint>

#include "lanes.h"
#include "pa08/diffusion.h"

namespace {

#if defined(PA08_LANES)
TEST(HalftoneLanes, FadesAgreeWithTheStepForEveryError) {
  alignas(16) int16_t e[8], whole[8], part[8];
  for (int first = INT16_MIN; first <= INT16_MAX; first += 8) {
    for (int k = 0; k < 8; ++k) e[k] = static_cast<int16_t>(first + k);
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(e));
    _mm_store_si128(reinterpret_cast<__m128i*>(whole), pa08ht::FadeLanes(v));
    _mm_store_si128(reinterpret_cast<__m128i*>(part), pa08ht::FadePartLanes(v));
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(pa08ht::Fade(e[k]), whole[k]) << e[k];
      ASSERT_EQ(pa08ht::Fade(e[k]), e[k] - part[k]) << e[k];
    }
  }
}
#endif

}  // namespace
