/*
 * Gives three printheads their geometry and nozzle tables. The colour and photo heads point
 * straight at constant shared tables, and their SetNozzleMap swaps which table they point at. The
 * black head copies its tables into arrays of its own, because its SetNozzleMap rewrites them to
 * correct a skew setting.
 */
#include <dorminth/headtables.h>
#include <dorminth/printheads.h>

#include <cstring>

using namespace dorminth;

namespace {

const PrintheadGeometry kColorHead = {
    CL_SLOT1, CT_CMY, 160, 1, 600, 3, 20, 8, 1, 1, 1, 600, 35,
    kColorMapLeftToRight.data(), kColorMapRightToLeft.data(),
    {kOffsetPatternA.data(), kOffsetPatternA.data(), kOffsetPatternB.data()},
};

// Shares both direction maps with the colour head, but takes the offset patterns in the order A,
// B, A instead of A, A, B.
const PrintheadGeometry kPhotoHead = {
    CL_SLOT2, CT_Kcm, 160, 1, 600, 3, 20, 8, 1, 1, 1, 600, 34,
    kColorMapLeftToRight.data(), kColorMapRightToLeft.data(),
    {kOffsetPatternA.data(), kOffsetPatternB.data(), kOffsetPatternA.data()},
};

// The black head's maps and offsets are its own tables (set in its constructor).
const PrintheadGeometry kMonoHead = {
    CL_SLOT2, CT_K, 320, 2, 600, 1, 80, 4, 2, 2, 1, 600, 33, nullptr, nullptr, {nullptr, nullptr, nullptr},
};

}  // namespace

DorminthColorPrinthead::DorminthColorPrinthead() { SetGeometry(kColorHead); }
DorminthColorPrinthead::~DorminthColorPrinthead() {}

// Replaces the two one-way maps from the constructor with a single map for both directions; the
// offsets stay as they were.
void DorminthColorPrinthead::SetNozzleMap() {
  m_pb2NozzleMapLtoR = kColorMapBothWays.data();
  m_pb2NozzleMapRtoL = kColorMapBothWays.data();
}

DorminthPhotoPrinthead::DorminthPhotoPrinthead() { SetGeometry(kPhotoHead); }
DorminthPhotoPrinthead::~DorminthPhotoPrinthead() {}

void DorminthPhotoPrinthead::SetNozzleMap() {
  m_pb2NozzleMapLtoR = kColorMapBothWays.data();
  m_pb2NozzleMapRtoL = kColorMapBothWays.data();
}

// The geometry goes in first because it carries null tables for this head; the pointers are then
// aimed at the head's own copies.
DorminthMonoPrinthead::DorminthMonoPrinthead() {
  SetGeometry(kMonoHead);
  std::memcpy(m_ab2Map, kMonoMap.data(), sizeof m_ab2Map);
  std::memcpy(m_ab2Offsets, kMonoOffsets.data(), sizeof m_ab2Offsets);
  m_pb2NozzleMapLtoR = m_pb2NozzleMapRtoL = m_ab2Map;
  for (const unsigned short*& offsets : m_apb2HorzShift) offsets = m_ab2Offsets;
}

DorminthMonoPrinthead::~DorminthMonoPrinthead() {}

// A setting that no skew row covers gets zero corrections and code 0, which restores the standard
// map and offsets. `pattern` may be null when the caller doesn't need the code.
void DorminthMonoPrinthead::SetNozzleMap(unsigned short setting, unsigned char* pattern) {
  static const uint8_t kNone[4] = {0, 0, 0, 0};
  const SkewRow* row = FindSkewRow(setting);
  const uint8_t* correction = row ? row->correction : kNone;
  const uint8_t code = row ? row->code : 0;

  // Quarters 0 and 3 of a column move by whole pixels and the half-pixel rest
  // goes to the marked nozzles; quarters 1 and 2 move only marked nozzles.
  for (unsigned i = 0; i < kNozzles; ++i) {
    const unsigned quarter = (i % (kNozzles / 2)) / 80;
    const unsigned g = correction[quarter];
    const bool outer = quarter == 0 || quarter == 3;
    const unsigned odd = outer ? g % 2 : g;
    // Starts from the constant table, so repeated calls don't add up. For setting 1 the
    // corrections are 2, 1, 1, 0: quarter 0 moves every nozzle by 1 with no rest, while quarter 1
    // adds 1 to its marked nozzles alone.
    unsigned v = kMonoOffsets[i] + (outer ? g / 2 : 0);
    if (kMonoSkewMarks[i] == 255) v += odd;
    m_ab2Offsets[i] = static_cast<uint16_t>(v);
  }

  std::memcpy(m_ab2Map, kMonoMap.data(), sizeof m_ab2Map);
  for (unsigned pair = 0; pair < 4; ++pair) {
    // Each pair of columns has two bits, and a non-zero value swaps it. Code 60 is binary
    // 00111100, so pairs 1 and 2 are swapped and pairs 0 and 3 stay.
    if (((code >> (2 * pair)) & 3u) == 0) continue;
    const unsigned column = kSkewPairColumns[pair];
    for (unsigned r = 0; r < kMapRows; ++r)
      for (unsigned c = column; c < column + 4; ++c)
        for (unsigned q = 0; q < 4; q += 2) {
          const unsigned a = q * kQuarterNozzles + r * kMapColumns + c;
          const unsigned b = a + kQuarterNozzles;
          // Both sides read the constant map, so the swap needs no temporary and no earlier swap
          // can leak in.
          m_ab2Map[a] = kMonoMap[b];
          m_ab2Map[b] = kMonoMap[a];
        }
  }
  m_pb2NozzleMapLtoR = m_pb2NozzleMapRtoL = m_ab2Map;
  for (const unsigned short*& offsets : m_apb2HorzShift) offsets = m_ab2Offsets;
  if (pattern) *pattern = code;
}
