// Paper movement of the Tessik modes: the shingle range, the edge-to-edge
// move table and phase limits, the underfeed factor and the movement
// forwarders.
#include <diz/movement.h>
#include <diz/printhead.h>
#include <mech/nozzlewindows.h>
#include <tessik/tessikpmi.h>
#include <zyta/properties.h>

#include <algorithm>

namespace {

const char kSection[] = "ESwathBuilder";
constexpr unsigned kTypeK = 3;
// The edge-to-edge phases keep this many nozzles of a head unused.
constexpr unsigned kEdgeNozzles = 80;

// The comparison runs in 64 bits, so a large b cannot wrap into a small one.
uint32_t SaturatingSub(uint32_t a, uint64_t b) { return a > b ? static_cast<uint32_t>(a - b) : 0; }

}  // namespace

// Besides answering the move, this sets the nozzle windows for the swath and keeps the swath
// start, whose lowest bit GetColorLayerQueueNumber tests. Without a movement object it returns 0
// and leaves the state alone.
uint16_t TessikPrintModeInfo::GetVerticalMovement(int position) {
  TessikModeState& s = m_State;
  if (!m_pMovement) return 0;
  uint16_t move;
  if (s.edgeToEdge) {
    move = m_pMovement->GetVerticalMovementE2E(position);
    mech::UseMovementWindows(*m_pMovement, m_apPrintheads);
  } else {
    move = m_pMovement->GetVerticalMovement(position);
    for (Printhead* head : m_apPrintheads) mech::UseBankWindows(head);
  }
  s.lastSwathStart = static_cast<int32_t>(static_cast<int64_t>(move) + position);
  return move;
}

// Adds up the advances over the longest run of type-0 swaths, taking the type table as a repeating
// pattern.
void TessikPrintModeInfo::CalculateShingleRange() {
  TessikModeState& s = m_State;
  const unsigned length = std::min<unsigned>(s.swathTypeCount, TessikModeState::kMaxEntries);
  unsigned longest = 0, run = 0;
  // Two rounds let a run cross the end of the table: types 0, 1, 0 give a run of 2. A table of
  // zeros alone would count double, hence the limit to its length below.
  for (unsigned i = 0; i < 2 * length; ++i) {
    run = s.swathTypes[i % length] == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const unsigned r = std::min(longest, length);
  if (r <= 1) {
    s.shingleRange = s.advances[0];
    return;
  }
  const unsigned count = std::max<unsigned>(1, std::min<unsigned>(s.advanceCount, TessikModeState::kMaxEntries));
  uint64_t sum = 0;
  // The advances repeat with their own count: a run of 3 over advances 100 and 104 sums to 304.
  for (unsigned k = 0; k < r; ++k) sum += s.advances[k % count];
  s.shingleRange = static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFFu));
}

// Works from the advances, queue counts, passes and page height that RunSetup leaves behind, so it
// has to run after it.
void TessikPrintModeInfo::SetupEdge2Edge() {
  TessikModeState& s = m_State;
  if (!s.edgeToEdge) return;
  // 1, 2. Reference slot and group factor.
  unsigned group = 2, ref = 0;
  if (SlotType(1) == kTypeK && s.queuesNeeded[1] != 0) {
    group = 4;
    ref = s.queuesNeeded[0] != 0 ? 0 : 1;
  }
  const int64_t m = RastersPerNozzleRow(ref);

  // 3. Nozzle windows.
  unsigned heights[2];
  for (unsigned slot = 0; slot < 2; ++slot) {
    heights[slot] = m_apPrintheads[slot] ? m_apPrintheads[slot]->GetTotalHeadHeight() : 0;
    s.normalMinNozzle[slot] = 0;
    s.normalMaxNozzle[slot] = static_cast<uint16_t>(heights[slot] ? heights[slot] - 1 : 0);
    s.e2eMinNozzle[slot] = 0;
    // A 320-nozzle head keeps nozzles 0 to 239; one of 80 or fewer is left with nozzle 0 alone.
    s.e2eMaxNozzle[slot] = static_cast<uint16_t>(heights[slot] > kEdgeNozzles ? heights[slot] - kEdgeNozzles - 1 : 0);
  }

  // 4.
  const unsigned count = std::min<unsigned>(s.advanceCount, TessikModeState::kMaxEntries);
  const int64_t tref = heights[ref];
  int64_t maxAdv = 0, minAdv = tref;
  for (unsigned i = 0; i < count; ++i) {
    maxAdv = std::max<int64_t>(maxAdv, s.advances[i]);
    minAdv = std::min<int64_t>(minAdv, s.advances[i]);
  }

  // 5, 6. The plain table repeats the advances; the spread table starts
  // with small moves so the printed part grows from the edge.
  const int64_t reach = (tref - kEdgeNozzles) * m;
  // Take 312 nozzles, m = 1, group 2, several passes and advances 76 and 80. Reach is 232, r is 78
  // and c is 4, so q is 26. The spread of 4 gives v = 24 and extra = 2, and the table becomes 28,
  // 80, 24, 28.
  const int64_t r = std::min(reach - maxAdv, maxAdv - 2);
  const int64_t c = r > static_cast<int64_t>(group * count) ? group * count : count;
  bool plain = reach <= maxAdv || s.headPasses[ref] <= 1 || r <= 0 || c <= 1 ||
               c > static_cast<int64_t>(TessikModeState::kMaxEntries);
  int64_t q = 0, v = 0, spread = 0, extra = 0;
  if (!plain) {
    q = r / (c - 1);
    spread = maxAdv - minAdv;
    v = q;
    if (spread > 0) {
      if (q >= minAdv) {
        v = minAdv;
      } else {
        // Goes down from the smallest advance in whole spreads to the largest value not above q; k
        // is rounded up for that.
        const int64_t k = (minAdv - q + spread - 1) / spread;
        v = minAdv - k * spread;
        plain = v < 0;  // no spread value lies between 0 and q
      }
      // The additions count on this page's own table length, so a page's
      // moves never depend on an earlier edge-to-edge page.
      extra = v == q ? (r % (c - 1)) / spread : (q - v) * c / spread;
    }
  }
  if (plain) {
    for (unsigned i = 0; i < count; ++i) s.e2eMoves[i] = static_cast<uint16_t>(s.advances[i]);
    s.e2eMoveCount = static_cast<uint8_t>(count);
  } else {
    for (int64_t i = 0; i < c; ++i) s.e2eMoves[i] = static_cast<uint16_t>(v);
    // Entry 1 is passed over because the largest advance replaces it afterwards. A round that
    // still has extra left reaches entry 0, so the loop ends.
    while (extra > 0) {
      for (int64_t j = 3; j < c && extra > 0; j += 2, --extra) s.e2eMoves[j] = static_cast<uint16_t>(s.e2eMoves[j] + spread);
      for (int64_t j = 0; j < c && extra > 0; j += 2, --extra) s.e2eMoves[j] = static_cast<uint16_t>(s.e2eMoves[j] + spread);
    }
    s.e2eMoves[1] = static_cast<uint16_t>(maxAdv);
    s.e2eMoveCount = static_cast<uint8_t>(c);
  }

  // 8. Phase limits; a page shorter than a phase has its limit at 0.
  s.e2eTopLimit = static_cast<uint32_t>(104 * m);
  s.e2eTopLimit2 = static_cast<uint32_t>(264 * m);
  // With m = 2 and 1000 rasters, 1200 exceeds the page and gives 0, while the second limit becomes
  // 280.
  s.e2eBottomLimit = SaturatingSub(s.pageRasters, static_cast<uint64_t>(600 * m));
  s.e2eBottomLimit2 = SaturatingSub(s.pageRasters, static_cast<uint64_t>(360 * m));
}

uint32_t TessikPrintModeInfo::CalcUnderfeedAdjustmentFactor() {
  uint32_t enabled = 1;
  if (m_pDebugProperties) m_pDebugProperties->GetProperty("UnderfeedAdjustEnabled", &enabled, 1u, kSection);
  if (enabled == 0) return 0;
  const int h = m_State.colorHeadHeight[0];
  if (h < 22 || h > 70) return 0;
  // Heights 38 to 42 give 0, 43 gives 1 and 70 gives 7. The lower branch truncates toward zero, so
  // 37 gives -1 and 22 gives -4. A negative factor travels as unsigned, and SetMode casts it back
  // to int.
  const int factor = h >= 40 ? (h - 39) >> 2 : (h - 41) / 4;
  return static_cast<uint32_t>(factor);
}

int TessikPrintModeInfo::CalculateUnderfeedAdjust(unsigned int advance) {
  return m_pMovement ? m_pMovement->CalculateUnderfeedAdjust(advance) : 0;
}

int TessikPrintModeInfo::GetUnderfeedAdjust() { return m_pMovement ? m_pMovement->GetUnderfeedAdjust() : 0; }

uint32_t TessikPrintModeInfo::InJumpZone() { return 0; }
