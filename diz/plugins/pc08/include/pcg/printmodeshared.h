// What the print modes of the Marrowen printers compute alike: the
// "PrintDirection" override, the split of an alignment difference into whole
// and part steps per input resolution, the longest run of first-head swaths
// and the swath start of a colour (the nozzle windows after a move are
// mech/nozzlewindows.h). The Sordavel modes (pc08, pb08) and the Vesprin
// modes of the one-library engine both use them; each keeps its own state.
#pragma once

#include <diz/printhead.h>
#include <diz/printmodeinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace printmode {

// Direction types of slot 1 and slot 2 for the debugging key
// "PrintDirection" 1 to 9 (0 alternate, 1 always direction 1, 2 always
// direction 0); false for any other value, which keeps the mode's types.
inline bool DirectionTypesOfOption(unsigned option, uint32_t* types) {
  static const uint8_t kTypes[10][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 2},
                                        {2, 1}, {1, 0}, {2, 0}, {0, 1}, {0, 2}};
  if (option < 1 || option > 9) return false;
  types[0] = kTypes[option][0];
  types[1] = kTypes[option][1];
  return true;
}

// An alignment difference d split at a horizontal input resolution into a
// unit, a modulus and the quotients of the plain (q0), direction-1 (q1) and
// direction-0 (q2) cases with their extra steps (a1, a2). Divisions truncate
// toward zero.
struct AlignmentSplit {
  int unit = 1;
  int modulus = 1;
  int d = 0;
  int q0 = 0, q1 = 0, q2 = 0;
  int a1 = 0, a2 = 0;
};

// False (and `out` untouched) for a resolution without a rule: 600, 1200,
// 2400 and 4800 have one. `fixedDirection`: the slot prints in one direction.
inline bool SplitAlignment(int d, unsigned resolution, bool fixedDirection, AlignmentSplit* out) {
  const int a = std::abs(d);
  const int sign = d < 0 ? -1 : 1;
  enum { kPlain, kSplit, kFull } kind = kPlain;
  AlignmentSplit s;
  switch (resolution) {
    case 600: {
      s.unit = 16, s.modulus = 1;
      const int r = a % 16;
      kind = r < 5 ? kPlain : r <= 11 ? kSplit : kFull;
      break;
    }
    case 1200: {
      s.unit = 8, s.modulus = 2;
      const int r = a % 8;
      if (r < 3)
        kind = kPlain;
      else if (r <= 5)
        kind = fixedDirection ? kSplit : (a == 3 ? kPlain : kFull);
      else
        kind = kFull;
      break;
    }
    case 2400: {
      s.unit = 4, s.modulus = 4;
      const int r = a % 4;
      kind = r < 2 ? kPlain : r == 2 ? (fixedDirection ? kSplit : kFull) : kFull;
      break;
    }
    case 4800: {
      s.unit = 2, s.modulus = 8;
      if (a & 2) {
        const int t = d > 0 ? d - 1 : d;
        d = (t & 2) ? d + 1 : d - 1;
      }
      break;
    }
    default:
      return false;
  }
  s.d = d;
  s.q0 = s.q1 = s.q2 = d / s.unit;
  if (kind == kSplit) {
    s.q2 += sign;
    s.a2 = sign;
  } else if (kind == kFull) {
    s.q1 += sign;
    s.q2 += sign;
    s.a1 = s.a2 = sign;
  }
  *out = s;
  return true;
}

// The longest run of swath type 0 over the cyclic list read twice (the run
// counter restarts only when it has just set a new maximum), capped at n.
template <typename T>
unsigned LongestFirstTypeRun(const T* types, unsigned n) {
  if (n == 0) return 0;
  unsigned run = 0, best = 0;
  for (unsigned k = 0; k < 2 * n; ++k) {
    if (types[k % n] == 0) {
      ++run;
    } else if (run > best) {
      best = run;
      run = 0;
    }
  }
  return std::min(std::max(best, run), n);
}

// Byte offset of colour `n`'s part of a swath column of `head`.
inline uint32_t SwathStart(const PrintModeInfo::JobInfo& job, Printhead* head, unsigned char n) {
  return (job.columnGroupCount + 2u * job.bitsPerByte) * 8u * n * head->GetFiregroupByteSize();
}

}  // namespace printmode
