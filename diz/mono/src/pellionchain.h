// The scalar walk of one Pellion error chain and the bits of one plane's
// line, shared by the plane-by-plane walks and the lane walks (which take a
// full black chain beside their lanes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pa08/diffusion.h"

namespace pellion {

using pa08ht::LevelRule;

// Which ahead amounts a rule set keeps besides e - behind - below: none,
// only the family-6 one (e - 2 * q4), or both kinds. A walk takes the part
// of the step its set needs; the others are zero for every level.
enum class Ahead { kNone, kSplit, kAll };

inline Ahead AheadOf(const LevelRule* rules) {
  int quarter = 0, split = 0;
  for (unsigned v = 0; v < 256; ++v) quarter |= rules[v].ahead, split |= rules[v].ahead4;
  return quarter ? Ahead::kAll : split ? Ahead::kSplit : Ahead::kNone;
}

// One error chain: a row walked one entry per use, `Step` entries apart,
// with its running error. The entry behind the walk gets its final value as
// the walk passes it: the below share stored there one use before (kept in
// `carry`, not in the row) plus the behind share; the last use's below
// share goes into the row when the chain closes. The row ends up as the
// plain step would leave it, without reading back what was just stored.
template <ptrdiff_t Step>
struct Chain {
  int16_t* at = nullptr;  // the entry of the next use
  int running = 0;
  int carry = 0;  // the entry behind `at`, before its behind share

  void Open(int16_t* row, uint64_t first, int16_t run) {
    at = row + first;
    running = run;
    carry = at[-Step];
  }
  void Close() const { at[-Step] = static_cast<int16_t>(carry); }

  // One use at noise position `n`: the pa08 step; answers the dot mask.
  template <Ahead A>
  int Use(const LevelRule& r, uint32_t n) {
    int e = pa08ht::Wrap16(running + (*at + r.gather));
    int dot = 0;
    if (__builtin_expect(r.decides, 1))
      dot = pa08ht::DotMask(e, r, n);
    else
      e = pa08ht::Fade(e);
    int16_t behind = static_cast<int16_t>(carry), below = 0;
    running = pa08ht::Split<A == Ahead::kAll>(e, dot, r, &behind, &below);
    if (A == Ahead::kSplit) running -= ((e >> 2) - 2 * (e >> 3)) & r.ahead4;
    at[-Step] = behind;
    carry = below;
    at += Step;
    return dot;
  }
};

constexpr uint8_t BitsIn(unsigned byte) { return byte ? static_cast<uint8_t>((byte & 1) + BitsIn(byte >> 1)) : 0; }

struct BitCounts {
  uint8_t of[256];
  constexpr BitCounts() : of() {
    for (unsigned b = 0; b < 256; ++b) of[b] = BitsIn(b);
  }
};
constexpr BitCounts kBitCounts;

// The bits of one plane's line, gathered a byte at a time in walk order and
// ORed into the cleared plane when the walk leaves the byte; the dots are
// counted as the bytes go.
template <bool Ltr>
struct BitRun {
  unsigned char* plane;
  unsigned bits = 0;
  uint32_t dots = 0;

  void Add(uint64_t x, int dotMask) {
    bits |= (0x80u >> (x & 7)) & static_cast<unsigned>(dotMask);
    if ((x & 7) == (Ltr ? 7u : 0u)) Flush(x);
  }
  // Two columns of one byte in walk order: left to right x and x + 1 (x
  // even), right to left x and x - 1 (x odd).
  void AddPair(uint64_t x, int first, int second) {
    const unsigned shift = Ltr ? 6 - (x & 7) : 7 - (x & 7);
    const unsigned pair = Ltr ? (static_cast<unsigned>(first) & 2) | (static_cast<unsigned>(second) & 1)
                              : (static_cast<unsigned>(second) & 2) | (static_cast<unsigned>(first) & 1);
    bits |= pair << shift;
    if ((x & 7) == (Ltr ? 6u : 1u)) Flush(x);
  }
  void Flush(uint64_t x) {
    plane[x >> 3] = static_cast<unsigned char>(plane[x >> 3] | bits);
    dots += kBitCounts.of[bits];
    bits = 0;
  }
};

}  // namespace pellion
