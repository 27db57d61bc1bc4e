#include <diz/printmodes.h>

#include <initializer_list>
#include <vector>

namespace dizmodes {

namespace {

// Modes that share their facts, as the print-mode lists give them. A set
// letter of 0 marks modes the colour element has no tables for (their
// expansion factor is still known).
struct ModeGroup {
  int32_t family;
  std::initializer_list<int32_t> descriptors;
  char cartridgeSet;
  uint8_t planes;
  uint16_t nativeResolution;  // 0: one line per input line
  bool alternateAt600;
};

const ModeGroup kGroups[] = {
    // Tessik print modes.
    {5, {2}, 'F', 1, 300, false},
    {5, {122}, 'F', 1, 600, false},
    {5, {48, 79, 123, 124}, 'F', 1, 1200, false},
    {5, {3}, 'G', 3, 300, false},
    {5, {6}, 'G', 3, 600, false},
    {5, {49, 65, 80, 93, 103, 130, 149}, 'G', 3, 1200, false},
    {5, {81, 119}, 'G', 3, 2400, false},
    {5, {4}, 'H', 4, 300, false},
    {5, {126}, 'H', 4, 600, false},
    {5, {50, 66, 125, 127, 128, 150}, 'H', 4, 1200, false},
    {5, {104}, 'I', 6, 600, false},
    {5, {55, 69, 85, 100, 129, 133}, 'I', 6, 1200, false},
    {5, {116, 118, 120, 121}, 'I', 6, 2400, false},
    {5, {117}, 0, 0, 2400, false},
    // Sordavel print modes.
    {4, {5}, 'A', 1, 0, false},
    {4, {8, 14, 41, 112}, 'A', 1, 600, false},
    {4, {48, 79}, 'A', 1, 1200, false},
    {4, {6}, 'B', 7, 0, false},
    {4, {19, 33, 113}, 'B', 7, 600, false},
    {4, {51, 83}, 'B', 7, 1200, false},
    {4, {52}, 'B', 7, 1200, true},
    {4, {7}, 'C', 7, 0, false},
    {4, {20, 34, 114}, 'C', 7, 600, false},
    {4, {53}, 'C', 7, 1200, false},
    {4, {54}, 'C', 7, 1200, true},
    {4, {104}, 'D', 9, 0, false},
    {4, {106, 111, 115}, 'D', 9, 600, false},
    {4, {109}, 'D', 9, 1200, false},
    {4, {108}, 'D', 9, 1200, true},
#ifdef CVN_MONOLITHIC
    // Vesprin print modes of the one-library engine. A mode's expansion
    // follows its colour row; 48, 122, 123 and 141, 142, 147 only expand.
    // 149 has no row: the colour element holds no buffer for it.
    {6, {5}, 'a', 1, 600, false},
    {6, {64, 132, 144}, 'a', 1, 1200, false},
    {6, {6}, 'b', 3, 600, false},
    {6, {49, 65, 80, 93, 130, 143, 152}, 'b', 3, 1200, false},
    {6, {146}, 'b', 3, 2400, false},
    {6, {7}, 'c', 4, 600, false},
    {6, {50, 66, 131, 145}, 'c', 4, 1200, false},
    {6, {48, 122, 123}, 0, 0, 1200, false},
    {6, {141, 142, 147}, 0, 0, 2400, false},
#else
    // Vesprin print modes.
    {6, {48, 79, 122, 123, 135}, 'A', 1, 1200, false},
    {6, {6}, 'b', 3, 600, false},
    {6, {49, 65, 80, 93}, 'b', 3, 1200, false},
    {6, {145}, 'b', 3, 2400, false},
    {6, {139}, 'c', 4, 600, false},
    {6, {66, 131, 144, 148}, 'c', 4, 1200, false},
    {6, {141, 142, 146}, 0, 0, 2400, false},
#endif
};

const std::vector<PrintModeRow>& Rows() {
  static const std::vector<PrintModeRow> rows = [] {
    std::vector<PrintModeRow> all;
    for (const ModeGroup& g : kGroups)
      for (int32_t d : g.descriptors)
        all.push_back({g.family, d, g.cartridgeSet, g.planes, g.nativeResolution, g.alternateAt600});
    return all;
  }();
  return rows;
}

}  // namespace

const PrintModeRow* FindPrintMode(int32_t family, int32_t descriptor) {
  for (const PrintModeRow& row : Rows())
    if (row.family == family && row.descriptor == descriptor) return &row;
  return nullptr;
}

uint32_t LinesPerInputLine(const PrintModeRow& row, uint16_t useAlternateModes, uint32_t verticalInputResolution) {
  if (row.nativeResolution == 0) return 1;
  if (verticalInputResolution == 0) return 0;
  const uint32_t native = row.alternateAt600 && useAlternateModes == 2 ? 600 : row.nativeResolution;
  return native / verticalInputResolution;
}

}  // namespace dizmodes
