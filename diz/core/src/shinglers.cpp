// The mask patterns of the shingling classes: one row per class.
#include <diz/shingle.h>

namespace {

// Masks, their number and the rule for the first mask index, as handed to the StandardShingler
// constructor. Mask entries beyond `passes` are zero and are not used.
struct Pattern {
  uint16_t passes;
  unsigned char masks[ShingleBase::kMaxMasks];
  tagShingleStartRule rule;
};

constexpr Pattern kShingle100 = {1, {0xFF}, SSR_ZERO};
constexpr Pattern kShingle50 = {2, {0x55, 0xAA}, SSR_LINE_PLUS_SWATH};
// Each mask keeps two dots of eight, and the four together cover each dot once.
constexpr Pattern kShingle25 = {4, {0x88, 0x44, 0x22, 0x11}, SSR_LINE_PLUS_SWATH};
// The same two masks as kShingle50_3 in the other order, so the two classes print opposite halves
// for the same swath and line.
constexpr Pattern kShingle50_2 = {2, {0xAA, 0x55}, SSR_SWATH_PARITY};
constexpr Pattern kShingle50_3 = {2, {0x55, 0xAA}, SSR_SWATH_PARITY};
constexpr Pattern kShingle12 = {8, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, SSR_LINE_PLUS_SWATH};
// Keeps dots in pairs: 0xCC is 11001100 and 0x33 fills its gaps.
constexpr Pattern kShingle50_2on2off = {2, {0xCC, 0x33}, SSR_LINE_PLUS_SWATH};
constexpr Pattern kShingle25_2on2off = {4, {0xC0, 0x30, 0x0C, 0x03}, SSR_LINE_PLUS_SWATH};
// The 16-bit masks live in Shingle12_2on2off itself; these are their low bytes.
constexpr Pattern kShingle12_2on2off = {8, {0x00, 0x00, 0x00, 0x00, 0xC0, 0x30, 0x0C, 0x03}, SSR_LINE_PLUS_SWATH};
constexpr Pattern kShingle50_4 = {2, {0xAA, 0x55}, SSR_LINE_AND_3};
constexpr Pattern kShingle50_5 = {2, {0x55, 0xAA}, SSR_LINE_AND_3};
// Eight dots do not divide by six, so the first two masks keep two dots and the other four keep
// one.
constexpr Pattern kShingle16 = {6, {0x82, 0x41, 0x20, 0x10, 0x08, 0x04}, SSR_LINE_PLUS_SWATH};
// Three, three and two dots, with no dot in two masks.
constexpr Pattern kShingle33 = {3, {0x92, 0x49, 0x24}, SSR_LINE_PLUS_SWATH};
// Each dot is in two of the three masks, so the full set of passes lays it down twice.
constexpr Pattern kShingle33_1 = {3, {0xB6, 0x6D, 0xDB}, SSR_LINE_PLUS_SWATH};

// One pair of dots out of sixteen per pass, so in each pass one byte of the two is cleared
// completely.
constexpr uint16_t kMasks12_2on2off[8] = {0xC000, 0x3000, 0x0C00, 0x0300, 0x00C0, 0x0030, 0x000C, 0x0003};

}  // namespace

StandardShingler::StandardShingler(uint16_t passes, const unsigned char* masks, tagShingleStartRule rule)
    : ShingleBase(passes, masks), m_eRule(rule) {}

// Returns the mask index for a line; the rule fixed at construction decides whether swath and line
// matter.
uint16_t StandardShingler::GetInitialMask(unsigned short swath, unsigned short, unsigned int line) {
  switch (m_eRule) {
    case SSR_ZERO:
      return 0;
    case SSR_SWATH_PARITY:
      return static_cast<uint16_t>((swath % 4 <= 1) ? (line & 1) : 1 - (line & 1));
    case SSR_LINE_AND_3:
      return m_b2Passes ? static_cast<uint16_t>((line & 3) % m_b2Passes) : 0;
    case SSR_LINE_PLUS_SWATH:
    default:
      return StandardInitialMask(swath, line);
  }
}

unsigned char StandardShingler::Shingle(unsigned short maskIndex, unsigned short, unsigned short,
                                        unsigned int* dotCount, unsigned char* start, unsigned char* end) {
  return StandardShingle(maskIndex, dotCount, start, end);
}

// Pastes the class name behind a k to find its row, so a new class needs a Pattern with the
// matching name.
#define DIZ_DEFINE_SHINGLER(Name) \
  Name::Name() : StandardShingler(k##Name.passes, k##Name.masks, k##Name.rule) {}
DIZ_DEFINE_SHINGLER(Shingle100)
DIZ_DEFINE_SHINGLER(Shingle50)
DIZ_DEFINE_SHINGLER(Shingle25)
DIZ_DEFINE_SHINGLER(Shingle50_2)
DIZ_DEFINE_SHINGLER(Shingle50_3)
DIZ_DEFINE_SHINGLER(Shingle12)
DIZ_DEFINE_SHINGLER(Shingle50_2on2off)
DIZ_DEFINE_SHINGLER(Shingle25_2on2off)
DIZ_DEFINE_SHINGLER(Shingle12_2on2off)
DIZ_DEFINE_SHINGLER(Shingle50_4)
DIZ_DEFINE_SHINGLER(Shingle50_5)
DIZ_DEFINE_SHINGLER(Shingle16)
DIZ_DEFINE_SHINGLER(Shingle33)
DIZ_DEFINE_SHINGLER(Shingle33_1)
#undef DIZ_DEFINE_SHINGLER

unsigned char Shingle12_2on2off::Shingle(unsigned short maskIndex, unsigned short, unsigned short,
                                         unsigned int* dotCount, unsigned char* start, unsigned char* end) {
  uint16_t mask = kMasks12_2on2off[maskIndex % 8];
  unsigned char high = static_cast<unsigned char>(mask >> 8), low = static_cast<unsigned char>(mask);
  unsigned int dots = 0;
  // Bytes go in pairs counted from `start`, so a start moved by one byte would swap the two mask
  // halves.
  for (unsigned char* p = start; p < end; p += 2) {
    dots += MaskAndCount(high, p, p + 1);
    // With an odd length the last byte has no partner and gets the high half only.
    if (p + 1 < end) dots += MaskAndCount(low, p + 1, p + 2);
  }
  if (dotCount) *dotCount += dots;
  // Only the low half fits the return type; for indexes 0 to 3 it is 0 although the high half kept
  // dots.
  return low;
}

Shingle50AltStartPattern::Shingle50AltStartPattern() {
  static constexpr unsigned char kMasks[2] = {0xAA, 0x55};
  m_b2Passes = 2;
  m_abMasks[0] = kMasks[0];
  m_abMasks[1] = kMasks[1];
}

// Swaps the two masks once on entering an odd swath, so the pattern changes every two swaths:
// starting from 0, swaths 1 and 2 use 0x55, 0xAA, and swaths 3 and 4 use 0xAA, 0x55 again.
unsigned char Shingle50AltStartPattern::Shingle(unsigned short maskIndex, unsigned short swath, unsigned short,
                                                unsigned int* dotCount, unsigned char* start, unsigned char* end) {
  // Called many times per swath; without the comparison with the last swath each call would swap
  // the masks again.
  if (swath != m_b2LastSwath && swath % m_b2Passes == 1) {
    // The complement is worked out as an int, and the cast brings it back to a byte: 0xAA becomes
    // 0x55.
    m_abMasks[0] = static_cast<unsigned char>(~m_abMasks[0]);
    m_abMasks[1] = static_cast<unsigned char>(~m_abMasks[1]);
  }
  m_b2LastSwath = swath;
  return StandardShingle(maskIndex, dotCount, start, end);
}

namespace {
// The order is the colour number that InitializeColor takes: 0 cyan, 1 magenta, 2 yellow.
const unsigned char* const kTables12To48[3] = {CyanMaskSets_12To48, MagentaMaskSets_12To48, YellowMaskSets_12To48};
const unsigned char* const kTables24To48[3] = {CyanMaskSets_24To48, MagentaMaskSets_24To48, YellowMaskSets_24To48};
constexpr unsigned char kOneInEight[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr unsigned char kOneInFour[4] = {0x88, 0x44, 0x22, 0x11};
}  // namespace

// Keeps pointers to the tables and no copies, so they have to live as long as the object. The
// first table is in use until a colour is chosen.
TableShingler::TableShingler(uint16_t passes, const unsigned char* masks, unsigned sets, unsigned lines,
                             unsigned swaths, const unsigned char* const* tables)
    : ShingleBase(passes, masks),
      m_sets(sets),
      m_lines(lines),
      m_swaths(swaths),
      m_tables(tables),
      m_pbTable(tables[0]) {}

// Has to run before Shingle for each new line, as Shingle takes mask set, swath and line from here
// and ignores its own index and swath arguments.
void TableShingler::SaveParameters(unsigned char maskSet, unsigned short swath, unsigned int rasterLine) {
  m_bMaskSet = maskSet;
  m_b2Swath = swath;
  m_b4Line = rasterLine;
}

void TableShingler::InitializeColor(unsigned char color) {
  // A colour above 2 leaves the current table in place.
  if (color < 3) m_pbTable = m_tables[color];
}

uint16_t TableShingler::GetInitialMask(unsigned short swath, unsigned short, unsigned int line) {
  return StandardInitialMask(swath, line);
}

unsigned char TableShingler::Shingle(unsigned short, unsigned short, unsigned short, unsigned int* dotCount,
                                     unsigned char* start, unsigned char* end) {
  const unsigned pairs = m_lines / 2;
  const unsigned index = (m_bMaskSet % m_sets) * pairs * m_swaths + (m_b2Swath % m_swaths) * pairs +
                         (m_b4Line % m_lines) / 2;
  unsigned char mask = m_pbTable[index];
  unsigned int dots = MaskAndCount(mask, start, end);
  if (dotCount) *dotCount += dots;
  return mask;
}

// Sets, lines and swaths fix the table size: 4 * 16 * 8 = 512 bytes per colour here, and 2 * 16 *
// 4 = 128 for the class below.
Shingle12To48::Shingle12To48() : TableShingler(8, kOneInEight, 4, 16, 16, kTables12To48) {}
Shingle24To48::Shingle24To48() : TableShingler(4, kOneInFour, 2, 8, 16, kTables24To48) {}
