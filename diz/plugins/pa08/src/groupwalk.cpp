#include "groupwalk.h"

#include <mutex>

#include "pa08/sublevels.h"

namespace pa08ht {

#if defined(PA08_LANES)

namespace {

// The four-cell tables whose cells have records, and their records.
const SubLevelTable<4>* const kTables[] = {&kSubLevels4x16, &kSubLevels4x32, &kSubLevels4x48};
constexpr unsigned kTableCount = sizeof kTables / sizeof kTables[0];

}  // namespace

const LaneRule* CellRecords(HalftoneRules set, const SubLevelTable<4>& table, unsigned cell) {
  // Untouched sets and tables cost no memory until first asked for.
  static LaneRule records[kTableCount][HR_COUNT][4][256];
  static std::once_flag built[kTableCount][HR_COUNT];
  const LaneRule* rules = LaneRules(set);
  unsigned t = 0;
  while (t < kTableCount && kTables[t] != &table) ++t;
  if (!rules || cell >= 4 || t == kTableCount) return nullptr;
  std::call_once(built[t][set], [t, set, rules] {
    for (unsigned c = 0; c < 4; ++c)
      for (unsigned v = 0; v < 256; ++v) records[t][set][c][v] = rules[kTables[t]->level[v][c]];
  });
  return records[t][set][cell];
}

#endif

}  // namespace pa08ht
