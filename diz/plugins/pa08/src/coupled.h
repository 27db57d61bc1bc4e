// Two planes decided as one pair in light tones (cyan and magenta, or light
// cyan and light magenta, of the coupled kernels). Up to the coupling limit
// in both planes one decision serves the pair, by the rules of the summed
// level, and gives the dot to the plane with the larger error; above it each
// plane decides alone. A plane at level 0 never gets a dot and halves its
// error instead of fading it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pa08/diffusion.h"
#include "plainline.h"

namespace pa08ht {

// Levels up to this (in both planes) are decided as one pair.
constexpr unsigned kCouplingLimit = 47;

struct CoupledPair {
  int16_t* rowA;
  int16_t* rowB;
  int runA, runB;
  const LevelRule* rules;

  // `below`, `behind`: the row entries of this position and of the one
  // passed before it.
  void Decide(unsigned levelA, unsigned levelB, size_t below, size_t behind, uint32_t position, int& dotA,
              int& dotB) {
    const LevelRule* ruleA = &rules[levelA];
    const LevelRule* ruleB = &rules[levelB];
    int eA = Wrap16(runA + rowA[below] + ruleA->gather);
    int eB = Wrap16(runB + rowB[below] + ruleB->gather);
    dotA = dotB = 0;
    if (levelA <= kCouplingLimit && levelB <= kCouplingLimit) {
      const LevelRule& pair = rules[levelA + levelB];
      // The two errors add at full width: the pair's sum does not wrap.
      if (eA + eB > pair.noise[position] + pair.startup) {
        if (eB < eA && levelA != 0) {
          dotA = 1;
          eA = Wrap16(eA - kDotWeight);
        } else if (levelB != 0) {
          dotB = 1;
          eB = Wrap16(eB - kDotWeight);
        }
      }
      ruleA = ruleB = &pair;
    } else {
      if (levelA != 0) dotA = -DotMask(eA, *ruleA, position);
      if (levelB != 0) dotB = -DotMask(eB, *ruleB, position);
      eA = LessDot(eA, -dotA);
      eB = LessDot(eB, -dotB);
    }
    if (levelA == 0) eA = Wrap16(eA / 2);
    if (levelB == 0) eB = Wrap16(eB / 2);
    runA = Split(eA, 0, *ruleA, rowA + behind, rowA + below);
    runB = Split(eB, 0, *ruleB, rowB + behind, rowB + below);
  }
};

// Both planes of a pair over one plain line: contone `inA`, `inB`, rows and
// running errors, dots staged a byte per output column each.
inline void WalkCoupled(const LevelRule* rules, const unsigned char* inA, const unsigned char* inB, int16_t* rowA,
                        int16_t* rowB, int16_t& runningA, int16_t& runningB, uint8_t* dotsA, uint8_t* dotsB,
                        const PlainLine& g) {
  CoupledPair pair{rowA, rowB, runningA, runningB, rules};
  uint32_t n = g.noise;
  const int dir = g.leftToRight ? 1 : -1;
  uint32_t x = g.leftToRight ? g.start * g.scale : g.end * g.scale - 1;
  const uint32_t count = g.end > g.start ? g.end - g.start : 0;
  for (uint32_t step = 0; step < count; ++step) {
    const uint32_t i = g.leftToRight ? g.start + step : g.end - 1 - step;
    const unsigned levelA = inA[i], levelB = inB[i];
    for (uint32_t j = 0; j < g.scale; ++j, x += dir, n = (n + 1) & 1023) {
      int dotA = 0, dotB = 0;
      pair.Decide(levelA, levelB, x + 1, x + 1 - dir, n, dotA, dotB);
      dotsA[x] = static_cast<uint8_t>(dotA);
      dotsB[x] = static_cast<uint8_t>(dotB);
    }
  }
  runningA = static_cast<int16_t>(pair.runA);
  runningB = static_cast<int16_t>(pair.runB);
}

}  // namespace pa08ht
