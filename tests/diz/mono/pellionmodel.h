// A plain model of the Pellion kernels, written from their rules one dot at
// a time with no shortcuts (no shift tables, no precomputed dot shares), so
// the kernels can be compared with it position by position: output bits,
// dot counters, tallies, error rows and running errors.
#pragma once

#include <cstdint>
#include <vector>

#include "pa08/thresholds.h"

namespace pellionmodel {

// Selects the threshold tables, the error shares and, for kHalf50, the halved input weight used in
// Dot.
enum Kind { kSplit100, kHalf50, kFull100 };

// Shares of a dot's remaining error: `below` stays at this position for the next line, `behind`
// goes to the neighbour already passed, and `rest` moves on to the next dot of this line.
struct Weights {
  int below, behind, rest;
};

// Both ends belong to the range.
inline bool In(int v, int a, int b) { return v >= a && v <= b; }

// e can be negative once a dot has been set, and the shifts then round down: -10 >> 2 is -3, while
// -10 / 4 would be -2. For v = 21 and e = 100 the shares are 25, 12 and 63.
inline Weights SplitWeights(int v, int e) {
  const int e4 = e >> 2, e8 = e >> 3;
  if (v <= 21) return {e4, e8, e - e4 - e8};
  if (In(v, 78, 80) || In(v, 118, 157) || In(v, 161, 213)) return {e4 + e8, e8, e - 2 * e4};
  return {e4, e4, e - 2 * e4};
}

// The ranges mirror each other, so v and 255 - v get the same shares; a change to one side needs
// its twin. The shares add up to e exactly, as at v = 34 and e = 100: 31, 31 and 38.
inline Weights FullWeights(int v, int e) {
  const int e4 = e >> 2, e8 = e >> 3, e16 = e >> 4;
  if (v <= 1 || v >= 254) return {e8, e8, e - 2 * e8};
  if (v == 2 || v == 253) return {e8, e8 + e16, e - 2 * e8 - e16};
  if (In(v, 3, 5) || In(v, 250, 252)) return {e8, e4, e - e4 - e8};
  if (In(v, 6, 14) || In(v, 82, 83) || In(v, 172, 173) || In(v, 241, 249)) return {e8, e4 + e16, e - e4 - e8 - e16};
  if (v == 33 || v == 222) return {e4, e4 + e16, e - 2 * e4 - e16};
  if (In(v, 34, 40) || In(v, 50, 62) || In(v, 67, 69) || In(v, 118, 124) || In(v, 131, 137) || In(v, 186, 188) ||
      In(v, 193, 205) || In(v, 215, 221))
    return {e4 + e16, e4 + e16, e - 2 * e4 - 2 * e16};
  if (In(v, 41, 49) || In(v, 206, 214)) return {e8 + e16, e4 + e8, e - e4 - 2 * e8 - e16};
  if (In(v, 70, 71) || In(v, 184, 185)) return {e8, e4 + e8, e - e4 - 2 * e8};
  if (In(v, 79, 81) || In(v, 174, 176)) return {e8 + e16, e4 + e16, e - e4 - e8 - 2 * e16};
  if (In(v, 125, 130)) return {e4, e4 + e8, e - 2 * e4 - e8};
  return {e4, e4, e - 2 * e4};
}

// Unlike FullWeights, these ranges aren't mirrored. They cover 0 to 248 without overlap, which
// leaves 249 to 255 for the last line. The shares again add up to e: v = 1 and e = 100 give 6, 12
// and 82.
inline Weights HalfWeights(int v, int e) {
  const int e4 = e >> 2, e8 = e >> 3, e16 = e >> 4;
  if (v <= 1) return {e16, 2 * e16, e - 3 * e16};
  if (v == 2) return {e8, e8, e - 2 * e8};
  if (In(v, 3, 4)) return {e8, e8 + e16, e - 2 * e8 - e16};
  if (In(v, 5, 10)) return {e8, e4, e - e4 - e8};
  if (In(v, 11, 28) || In(v, 164, 167)) return {e8, e4 + e16, e - e4 - e8 - e16};
  if (In(v, 29, 64) || In(v, 126, 133) || In(v, 144, 157) || In(v, 168, 235)) return {e4, e4, e - 2 * e4};
  if (In(v, 65, 66)) return {e4, e4 + e16, e - 2 * e4 - e16};
  if (In(v, 67, 81) || In(v, 100, 125) || In(v, 134, 139) || In(v, 236, 248))
    return {e4 + e16, e4 + e16, e - 2 * e4 - 2 * e16};
  if (In(v, 82, 99)) return {e8 + e16, e4 + e8, e - e4 - 2 * e8 - e16};
  if (In(v, 140, 143)) return {e8, e4 + e8, e - e4 - 2 * e8};
  if (In(v, 158, 163)) return {e8 + e16, e4 + e16, e - e4 - e8 - 2 * e16};
  return {e4, e4 + e8, e - 2 * e4 - e8};
}

// n must lie in 0 to 1023. The split kind reads the first 1024 noise values for every level; the
// others let the level pick a block, so block 2 with n = 5 reads entry 2053.
inline int Threshold(Kind kind, int v, unsigned n) {
  switch (kind) {
    case kSplit100: return Startup100_1x2[v] + rand_nos[n];
    case kFull100: return Startup100_1x1[v] + rand_nos[Random100[v] * 1024 + n];
    default: return Startup50_1x1[v] + rand_nos[Random50[v] * 1024 + n];
  }
}

// One dot of one plane; answers whether it is set.
inline bool Dot(Kind kind, int v, unsigned n, int16_t& carry, int16_t& here, int16_t& behind) {
  // At 16 a level of 255 adds 4080, exactly what a set dot takes off below; at 8 it adds 2040,
  // enough for a dot at every second position.
  const int weight = kind == kHalf50 ? 8 : 16;
  // The cast wraps the sum to 16 bits, so 40000 would become -25536.
  int e = static_cast<int16_t>(carry + here + weight * v);
  bool dot = false;
  if (v != 0) {
    if (e > Threshold(kind, v, n)) {
      dot = true;
      e -= 4080;
    }
  } else {
    // Level 0 never sets a dot; its inherited error shrinks instead, for example from 100 to 96.
    e = e * 31 / 32;
  }
  const Weights w = kind == kSplit100 ? SplitWeights(v, e) : kind == kFull100 ? FullWeights(v, e) : HalfWeights(v, e);
  // The old value here has been used up in e, so it is overwritten. The cell behind already holds
  // the share its own dot left for the next line, so that one is added to.
  here = static_cast<int16_t>(w.below);
  behind = static_cast<int16_t>(behind + w.behind);
  carry = static_cast<int16_t>(w.rest);
  return dot;
}

// Spreads a level over two phases whose sum is twice the level, filling phase 0 up to 20 first: 10
// gives 20 and 0, 15 gives 20 and 10, and from 20 up both get the level itself.
inline uint8_t SplitLevel(int level, unsigned phase) {
  if (level <= 10) return phase ? 0 : static_cast<uint8_t>(2 * level);
  if (level <= 19) return phase ? static_cast<uint8_t>(2 * level - 20) : 20;
  return static_cast<uint8_t>(level);
}

// Carries over from line to line. The caller sizes the rows beforehand, with a spare cell at each
// end for shares that fall outside; an unsplit row needs S * w + 2 cells. Counts and tallies only
// grow.
struct State {
  std::vector<int16_t> rows[4][2];
  int16_t carry[4][2] = {};
  uint32_t counts[4] = {};
  uint32_t tallies[3] = {};
};

// `at` is the plane's first byte, and the leftmost dot is the top bit: x = 10 sets 0x20 in byte 1.
inline void SetBit(std::vector<uint8_t>& out, uint64_t at, uint64_t x) { out[at + x / 8] |= 0x80 >> (x % 8); }

// Two-phase kernels (and the three-phase one at scale 2): colour planes of
// `colour`, black of `black` (split when `blackSplit`, tallied when
// `tally`), `planes` 3 or 4.
inline void SplitLine(State& s, Kind colour, Kind black, bool blackSplit, bool tally, unsigned planes, uint64_t S,
                      uint64_t w, uint64_t B, const uint8_t* in, std::vector<uint8_t>& out, unsigned line,
                      uint64_t start, uint64_t end) {
  std::fill(out.begin(), out.end(), 0);
  // The unsigned cast keeps a negative noise value in range: -1 becomes 1023.
  unsigned n = static_cast<unsigned>(rand_nos[line & 1023]) % 1024;
  const bool ltr = line % 2 == 0;
  long pos[2];
  // Cell 0 is the left spare, hence the + 1. At S = 2, pixel i uses cell i + 1 in either
  // direction: end = 5 starts at cell 5 for pixel 4.
  pos[0] = pos[1] = static_cast<long>(ltr ? ((S * start) >> 1) + 1 : (S * end) >> 1);
  const long step = ltr ? 1 : -1;
  for (uint64_t c = 0; c < end - start; ++c) {
    const uint64_t i = ltr ? start + c : end - 1 - c;
    for (uint64_t cj = 0; cj < S; ++cj) {
      const uint64_t j = ltr ? cj : S - 1 - cj;
      const uint64_t x = S * i + j;
      const unsigned k = j % 2;
      for (unsigned p = 0; p < planes; ++p) {
        const int level = in[p * w + i];
        const bool split = p < 3 || blackSplit;
        const Kind kind = p < 3 ? colour : black;
        bool dot;
        int v;
        if (split) {
          v = SplitLevel(level, k);
          // Each phase has its own row and carry, so error never passes between the phases.
          auto& row = s.rows[p][k];
          dot = Dot(kind, v, n, s.carry[p][k], row[pos[k]], row[pos[k] - step]);
        } else {
          v = level;
          auto& row = s.rows[p][0];
          dot = Dot(kind, v, n, s.carry[p][0], row[x + 1], row[ltr ? x : x + 2]);
        }
        if (dot) {
          SetBit(out, p * B, x);
          ++s.counts[p];
          // Black dots only: full level goes to entry 2, the rest to the entry of their phase.
          if (tally && p == 3) ++s.tallies[v == 255 ? 2 : k];
        }
      }
      // Moves on only after all planes are done, so they share the cell and the noise index at a
      // dot.
      pos[k] += step;
      n = (n + 1) % 1024;
    }
  }
}

// The draft kernel at scale 1.
inline void DraftLine(State& s, uint64_t w, uint64_t B, const uint8_t* in, std::vector<uint8_t>& out, unsigned line,
                      uint64_t start, uint64_t end) {
  std::fill(out.begin(), out.end(), 0);
  unsigned n = static_cast<unsigned>(rand_nos[line & 1023]) % 1024;
  // Odd lines run left to right here, the reverse of SplitLine.
  const bool ltr = line % 2 == 1;
  const uint64_t D = 2;
  for (unsigned p = 0; p < 4; ++p) {
    auto& row = s.rows[p][0];
    // Clears old error outside the printed span, spare cell included, on the side where the line
    // starts. Running leftward with w = 10 and end = 8, that is cells 17 to 21.
    if (ltr)
      for (uint64_t e = 0; e <= D * start; ++e) row[e] = 0;
    else
      for (uint64_t e = D * end + 1; e < D * end + 1 + (w - end) * D + 1; ++e) row[e] = 0;
  }
  for (uint64_t c = 0; c < end - start; ++c) {
    const uint64_t i = ltr ? start + c : end - 1 - c;
    for (uint64_t cj = 0; cj < D; ++cj) {
      const uint64_t d = D * i + (ltr ? cj : D - 1 - cj);
      for (unsigned p = 0; p < 4; ++p) {
        auto& row = s.rows[p][0];
        if (Dot(kFull100, in[p * w + i], n, s.carry[p][0], row[d + 1], row[ltr ? d : d + 2])) {
          // Both dots of a pixel set the same output bit, yet each is counted, so one bit can add
          // 2.
          SetBit(out, p * B, i);
          ++s.counts[p];
        }
      }
      n = (n + 1) % 1024;
    }
  }
  for (unsigned p = 0; p < 4; ++p) {
    auto& row = s.rows[p][0];
    // The first dot's `behind` share fell just outside the span; it is folded into the first cell
    // inside, so it isn't lost. With start = 3 running rightward, cell 6 is added to cell 7.
    const uint64_t inner = ltr ? D * start + 1 : D * end, outer = ltr ? D * start : D * end + 1;
    row[inner] = static_cast<int16_t>(row[inner] + row[outer]);
    row[outer] = 0;
  }
}

}  // namespace pellionmodel
