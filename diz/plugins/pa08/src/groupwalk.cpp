#include "groupwalk.h"

#include <mutex>

#include "pa08/sublevels.h"

namespace pa08ht {

#if defined(PA08_LANES)

const LaneRule* QuarterCellRecords(HalftoneRules set, unsigned cell) {
  // Untouched sets cost no memory until first asked for.
  static LaneRule records[HR_COUNT][4][256];
  static std::once_flag built[HR_COUNT];
  const LaneRule* rules = LaneRules(set);
  if (!rules || cell >= 4) return nullptr;
  std::call_once(built[set], [set, rules] {
    for (unsigned c = 0; c < 4; ++c)
      for (unsigned v = 0; v < 256; ++v) records[set][c][v] = rules[kSubLevels4x16.level[v][c]];
  });
  return records[set][cell];
}

#endif

}  // namespace pa08ht
