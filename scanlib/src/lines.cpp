#include "lines.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define SCANLIB_X86 1
#endif

namespace scanlib {

namespace {

void SwapRedBluePlain(unsigned char* line, int pixels) {
  for (int i = 0; i < pixels; ++i, line += 3) std::swap(line[0], line[2]);
}

void ReversePlain(unsigned char* bytes, int n) { std::reverse(bytes, bytes + n); }

#ifdef SCANLIB_X86
// Five pixels per 16-byte load; the sixteenth byte is the next group's
// first and goes back unchanged. Each group is loaded before the group in
// front of it is stored, so no load waits on an overlapping store.
__attribute__((target("ssse3"))) void SwapRedBlueSsse3(unsigned char* line, int pixels) {
  const __m128i mask = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int i = 0;
  if (pixels * 3 >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    for (; (pixels - i - 5) * 3 >= 16; i += 5, line += 15) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 15));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line), _mm_shuffle_epi8(v, mask));
      v = next;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line), _mm_shuffle_epi8(v, mask));
    i += 5;
    line += 15;
  }
  SwapRedBluePlain(line, pixels - i);
}

// Sixteen bytes from each end per step, each reversed and stored at the
// other end.
__attribute__((target("ssse3"))) void ReverseSsse3(unsigned char* bytes, int n) {
  const __m128i mask = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  unsigned char* a = bytes;
  unsigned char* b = bytes + n;
  while (b - a >= 32) {
    b -= 16;
    const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm_shuffle_epi8(back, mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_shuffle_epi8(front, mask));
    a += 16;
  }
  ReversePlain(a, static_cast<int>(b - a));
}

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}
#endif

}  // namespace

void SwapRedBlue(unsigned char* line, int pixels) {
#ifdef SCANLIB_X86
  if (HasSsse3()) return SwapRedBlueSsse3(line, pixels);
#endif
  SwapRedBluePlain(line, pixels);
}

void ReverseBytes(unsigned char* bytes, int n) {
#ifdef SCANLIB_X86
  if (HasSsse3()) return ReverseSsse3(bytes, n);
#endif
  ReversePlain(bytes, n);
}

// Reversing all bytes reverses the pixels and the bytes inside each; the
// swap puts each pixel's bytes back in order.
void MirrorTriplets(unsigned char* line, int pixels) {
  ReverseBytes(line, pixels * 3);
  SwapRedBlue(line, pixels);
}

}  // namespace scanlib
