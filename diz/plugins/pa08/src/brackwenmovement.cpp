/*
 * Decides how far the paper advances after each swath, with the underfeed correction and the
 * nozzle range that go with the move. InitializeMovement must run first, since
 * InitializeE2EMovement builds on its advances and rasters per nozzle; InitializeBOPMovement adds
 * the bottom zone. For each swath GetVerticalMovement or GetVerticalMovementE2E then picks the
 * move and leaves the matching correction for GetUnderfeedAdjust. The edge-to-edge path also sets
 * the nozzle set and offset that the nozzle getters read, so those are asked after the move.
 */
#include <brackwen/movement.h>
#include <mech/underfeed.h>

#include <algorithm>

using mech::Wrap32;

namespace {

// Rounds up, so 7 over 2 gives 4. The sum is taken in 64 bits so that a large value cannot wrap;
// the divisor must not be 0.
uint32_t CeilDiv(uint32_t value, uint32_t divisor) {
  return static_cast<uint32_t>((static_cast<uint64_t>(value) + divisor - 1) / divisor);
}

// Entry n of a list taken cyclically; an empty list answers 0.
template <class T>
T Cyclic(const T* list, unsigned count, uint64_t n) {
  return count ? list[n % count] : T{};
}

// Copies up to `room` entries; a missing list has none. Answers the count kept.
template <class From>
uint8_t CopyList(uint32_t* to, const From* from, unsigned count, unsigned room) {
  const unsigned kept = from ? std::min(count, room) : 0;
  for (unsigned i = 0; i < kept; ++i) to[i] = from[i];
  return static_cast<uint8_t>(kept);
}

uint64_t Sum(const uint32_t* list, unsigned count) {
  uint64_t sum = 0;
  for (unsigned i = 0; i < count; ++i) sum += list[i];
  return sum;
}

// A nozzle pair from the caller (slot 1, slot 2), or zeros when it gave none.
void CopyPair(uint16_t (&to)[2], const unsigned short* from) {
  to[0] = from ? from[0] : 0;
  to[1] = from ? from[1] : 0;
}

}  // namespace

BrackwenMovement::BrackwenMovement() {}

BrackwenMovement::~BrackwenMovement() {}

// ---- Underfeed ----

int BrackwenMovement::CalculateUnderfeedAdjust(unsigned int advance) {
  return mech::NextUnderfeed(m_b4Feed, m_sb4Applied, advance, m_b4Multiplier, m_b4CurrentCycleTotal, 4, m_sb4Divisor);
}

int BrackwenMovement::CalculateUnderfeedAdjust(unsigned int advance, unsigned int cycleTotal) {
  m_b4CurrentCycleTotal = cycleTotal;
  return CalculateUnderfeedAdjust(advance);
}

// Books the correction as applied as well as returning it, so a second call for the same move
// would count it twice.
int BrackwenMovement::GetUnderfeedAdjust() {
  m_sb4Applied = Wrap32(static_cast<int64_t>(m_sb4Applied) + m_sb4CurrentAdjust);
  return m_sb4CurrentAdjust;
}

// Entry i belongs to the i-th advance of the repeated list. The entries are computed in order
// because every calculation goes through the shared feed and applied members; the current cycle
// total is left at cycleTotal.
void BrackwenMovement::FillUnderfeedTable(int32_t* table, uint32_t entries, const uint32_t* list, unsigned count,
                                          uint32_t cycleTotal) {
  for (uint32_t i = 0; i < entries; ++i) table[i] = CalculateUnderfeedAdjust(Cyclic(list, count, i), cycleTotal);
}

void BrackwenMovement::UseNormalTable(uint16_t n) {
  m_b4CurrentCycleTotal = m_b4NormalCycleTotal;
  m_sb4CurrentAdjust = Cyclic(m_asb4NormalTable, m_b4NormalEntries, n);
}

void BrackwenMovement::UseEdgeTable(const int32_t* table, uint32_t entries, uint16_t n) {
  m_b4CurrentCycleTotal = m_b4EdgeCycleTotal;
  m_sb4CurrentAdjust = Cyclic(table, entries, n);
}

// ---- Set-up ----

void BrackwenMovement::InitializeMovement(const unsigned int* advances, unsigned char count,
                                          unsigned short rastersPerNozzle, const unsigned short* minNozzles,
                                          const unsigned short* maxNozzles, int underfeedDivisor,
                                          unsigned int underfeedMultiplier) {
  m_sb4CurrentAdjust = 0;
  m_b4NormalEntries = m_b4FirstEdgeEntries = m_b4SecondEdgeEntries = 0;
  m_b4Feed = 0;
  m_sb4Applied = 0;
  m_b2EdgeMoveSum = 0;
  m_fEdgeToEdge = 0;
  m_b2MovesThisPage = kNoMove;
  m_b2MovesSinceLastSkip = kNoMove;
  m_sb4Divisor = underfeedDivisor;
  m_b4Multiplier = underfeedMultiplier;
  // Later code divides by this value, so 0 becomes 1.
  m_b2RastersPerNozzle = rastersPerNozzle ? rastersPerNozzle : 1;
  m_bAdvanceCount = CopyList(m_ab4Advances, advances, count, kMaxEntries);

  // Repeats m: as many cycles of the advances as fit into one head height,
  // one when two would not.
  const uint64_t sum = Sum(m_ab4Advances, m_bAdvanceCount);
  // With a head height of 1000 rasters and advances summing to 300, two cycles (600) fit, so
  // repeats becomes 1000 / 300 = 3 and the cycle covers 900 rasters before the division into
  // nozzle pitches.
  const uint64_t head = static_cast<uint64_t>(kHeadNozzles) * m_b2RastersPerNozzle;
  const uint64_t repeats = (sum == 0 || 2 * sum > head) ? 1 : head / sum;
  m_b4NormalCycleTotal = static_cast<uint32_t>(repeats * sum / m_b2RastersPerNozzle);
  m_b4NormalEntries = static_cast<uint32_t>(std::min<uint64_t>(repeats * m_bAdvanceCount, kMaxEntries));
  FillUnderfeedTable(m_asb4NormalTable, m_b4NormalEntries, m_ab4Advances, m_bAdvanceCount, m_b4NormalCycleTotal);

  // Filling the table went through these two members, so they are cleared again before the first
  // real move.
  m_b4Feed = 0;
  m_sb4Applied = 0;
  CopyPair(m_ab2NormalMin, minNozzles);
  CopyPair(m_ab2NormalMax, maxNozzles);
  // A new print mode starts on its own nozzles.
  m_eCurrentSet = NozzleSet::kNormal;
  m_sb4NozzleOffset = 0;
}

// Keeps just the first bottom move, or 0 when there is none. A pageEnd of 0 switches off the
// bottom zone and the page-position phases of the edge-to-edge path.
void BrackwenMovement::InitializeBOPMovement(const unsigned short* bottomMoves, unsigned char count, unsigned int,
                                             unsigned char, unsigned int bottomZoneStart, unsigned int pageEnd) {
  m_b2BottomMove = bottomMoves && count > 0 ? bottomMoves[0] : 0;
  m_b4BottomZoneStart = bottomZoneStart;
  m_b4PageEnd = pageEnd;
}

void BrackwenMovement::InitializeE2EMovement(unsigned int topLimit, unsigned int rampLimit, unsigned int,
                                             unsigned int normalLimit, const unsigned short*, const unsigned short*,
                                             unsigned char secondCount, const unsigned short* secondList,
                                             const unsigned short* edgeMinNozzles,
                                             const unsigned short* edgeMaxNozzles, unsigned char firstCount,
                                             const unsigned short* firstList) {
  m_b2EdgeMoveSum = 0;
  m_fEdgeToEdge = 1;
  m_b4Feed = 0;
  CopyPair(m_ab2EdgeMin, edgeMinNozzles);
  CopyPair(m_ab2EdgeMax, edgeMaxNozzles);
  m_bFirstCount = CopyList(m_ab4FirstList, firstList, firstCount, kMaxEdgeEntries);
  m_bSecondCount = CopyList(m_ab4SecondList, secondList, secondCount, kMaxEdgeEntries);

  // The edge cycle: the second list once when two cycles reach 160 nozzle
  // pitches, else as many whole cycles as stay below them.
  const uint32_t X = m_b2RastersPerNozzle;
  const uint64_t sum2 = Sum(m_ab4SecondList, m_bSecondCount);
  const uint64_t span = static_cast<uint64_t>(kEdgeCycleNozzles) * X;
  // With one raster per nozzle, a list sum of 50 gives 159 / 50 * 50 = 150, and 40 gives 120
  // because 160 itself is not below the span. A sum of 80 already reaches 160 when doubled and
  // stays 80.
  m_b4EdgeCycleTotal = static_cast<uint32_t>(sum2 == 0 || 2 * sum2 >= span ? sum2 : (span - 1) / sum2 * sum2);
  m_b4NormalCycleTotal /= X;

  m_b4FirstEdgeEntries = std::min<uint32_t>(std::max<uint32_t>(m_bFirstCount, m_b4NormalEntries), kMaxEntries);
  FillUnderfeedTable(m_asb4FirstEdgeTable, m_b4FirstEdgeEntries, m_ab4FirstList, m_bFirstCount, m_b4EdgeCycleTotal);
  m_b4SecondEdgeEntries = std::min<uint32_t>(std::max<uint32_t>(m_bSecondCount, m_b4NormalEntries), kMaxEntries);
  FillUnderfeedTable(m_asb4SecondEdgeTable, m_b4SecondEdgeEntries, m_ab4SecondList, m_bSecondCount,
                     m_b4EdgeCycleTotal);

  m_b4TopLimit = topLimit;
  m_b4RampLimit = rampLimit;
  m_b4NormalLimit = normalLimit;
  // Normal moves, from the first advance on, until their 16-bit sum reaches
  // 300 nozzle pitches; advances that never get there stop the count at its
  // room.
  const uint32_t goal = kLeadOutNozzles * X;
  // With one raster per nozzle and advances of 104, the sum passes 208 and stops at 312, so three
  // moves are counted.
  uint16_t reach = 0;
  uint32_t moves = 0;
  while (reach < goal && moves < kMaxLeadOutMoves)
    reach = static_cast<uint16_t>(reach + static_cast<uint16_t>(Cyclic(m_ab4Advances, m_bAdvanceCount, moves++)));
  m_b2LeadOutMoves = static_cast<uint16_t>(moves);

  m_b4Feed = 0;
  m_sb4Applied = 0;
}

void BrackwenMovement::ResetPrinter() {
  m_b2MovesThisPage = kNoMove;
  m_sb4Applied = 0;
}

// ---- Normal moves and the bottom zone ----

uint16_t BrackwenMovement::TwoLess(uint16_t move) {
  // Changes bit 1 and keeps the parity: 5 becomes 3. Moves below 3 go up instead (2 becomes 4), so
  // the result is never 0 and never wraps.
  return move >= 3 ? static_cast<uint16_t>(move - 2) : static_cast<uint16_t>(move + 2);
}

// Applies at two rasters per nozzle only: true when the last move and this one add up to a number
// with bit 1 clear. After a move of 4, another 4 gives 8 and must change, while 2 gives 6 and may
// stay.
bool BrackwenMovement::TogglesBitOne(uint16_t move) const {
  return m_b2RastersPerNozzle == 2 && ((m_b2LastMove + move) & 2u) == 0;
}

// Goes two up while that stays within the nominal advance, otherwise takes TwoLess: move 8 becomes
// 10 under a nominal 10, but 6 under a nominal 9.
uint16_t BrackwenMovement::ToggledMove(unsigned short nominal, uint16_t move) const {
  if (static_cast<int32_t>(nominal) < static_cast<int32_t>(move) + 2) return TwoLess(move);
  return static_cast<uint16_t>(move + 2);
}

// First matches the parity of the nominal advance by adding 1, then settles bit 1 against the last
// move. For nominal 52, move 31 and last move 48 at two rasters per nozzle: 31 becomes 32, 48 + 32
// = 80 has bit 1 clear, and the result is 34.
unsigned short BrackwenMovement::AdjustMovement(unsigned short nominal, unsigned short move) {
  uint16_t adjusted = move;
  if ((nominal ^ adjusted) & 1u) adjusted = static_cast<uint16_t>(adjusted + 1);
  return TogglesBitOne(adjusted) ? ToggledMove(nominal, adjusted) : adjusted;
}

// Halves the remaining distance so that two similar moves reach the zone. The caller has checked
// that the line is above the zone and within two advances of it, so the subtraction cannot wrap
// and the half fits 16 bits.
unsigned short BrackwenMovement::BOP2MovesFromZone(int line, unsigned short nominal, unsigned short bottomMove) {
  const uint16_t half = static_cast<uint16_t>((m_b4BottomZoneStart - static_cast<uint32_t>(line)) >> 1);
  return AdjustMovement(nominal, std::max(half, bottomMove));
}

unsigned short BrackwenMovement::BOP1MoveFromZone(int line, unsigned short nominal, unsigned short bottomMove) {
  const uint16_t rest = static_cast<uint16_t>(m_b4BottomZoneStart - static_cast<uint32_t>(line));
  return AdjustMovement(nominal, std::max(rest, bottomMove));
}

unsigned short BrackwenMovement::BOPInZone(unsigned short, unsigned short bottomMove) {
  return TogglesBitOne(bottomMove) ? TwoLess(bottomMove) : bottomMove;
}

unsigned short BrackwenMovement::GetVerticalMovement(int line) {
  const uint16_t n = ++m_b2MovesThisPage;
  ++m_b2MovesSinceLastSkip;
  UseNormalTable(n);
  const uint16_t a = static_cast<uint16_t>(Cyclic(m_ab4Advances, m_bAdvanceCount, n));

  uint16_t move = a;
  m_ePhase = Phase::kAdvance;
  // Compared unsigned and wide: a line plus a move never wraps past a limit.
  const uint64_t at = static_cast<uint32_t>(line);
  const uint64_t zone = m_b4BottomZoneStart;
  if (m_b4PageEnd != 0 && line > 0 && at + 2u * a >= zone) {
    if (at + a < zone) {
      m_ePhase = Phase::kTwoMovesOut;
      move = BOP2MovesFromZone(line, a, m_b2BottomMove);
    } else if (at < zone) {
      m_ePhase = Phase::kOneMoveOut;
      move = BOP1MoveFromZone(line, a, m_b2BottomMove);
    } else if (at + m_b2BottomMove <= static_cast<uint64_t>(m_b4PageEnd) + 6) {
      m_ePhase = Phase::kInZone;
      move = BOPInZone(a, m_b2BottomMove);
    } else {
      m_ePhase = Phase::kPastPageEnd;
      move = 1;
    }
  }
  // Stored after the choice, because TogglesBitOne compares the new move with the previous one.
  m_b2LastMove = move;
  return move;
}

// ---- Edge to edge ----

void BrackwenMovement::SetNozzleOffset(int64_t offset) {
  m_sb4NozzleOffset = static_cast<int32_t>(std::min<int64_t>(kMaxOffset, std::max<int64_t>(-kMaxOffset, offset)));
}

// The return phase takes normal nozzles and the normal table and ignores the table arguments. It
// still raises m_fEdgeToEdge, so that the first running move afterwards works out its starting
// offset anew.
void BrackwenMovement::EnterEdgePhase(Phase phase, const int32_t* table, uint32_t entries, uint16_t n) {
  m_ePhase = phase;
  m_eCurrentSet = phase == Phase::kReturn ? NozzleSet::kNormal : NozzleSet::kEdge;
  m_fEdgeToEdge = 1;
  if (phase == Phase::kReturn) {
    UseNormalTable(n);
  } else {
    UseEdgeTable(table, entries, n);
  }
}

// The branches are tested in page order: first move, top, ramp, return to normal nozzles, then
// running. The ramp raises the offset by each move in nozzle pitches, rounded up.
unsigned short BrackwenMovement::GetVerticalMovementE2E(int line) {
  const uint16_t n = ++m_b2MovesThisPage;
  const uint32_t X = m_b2RastersPerNozzle;
  const uint32_t e = Cyclic(m_ab4FirstList, m_bFirstCount, n);
  const uint32_t b = Cyclic(m_ab4SecondList, m_bSecondCount, n);
  const uint32_t leadOut = Cyclic(m_ab4SecondList, m_bSecondCount, static_cast<uint64_t>(n) + m_b2LeadOutMoves);
  const uint32_t a = static_cast<uint16_t>(Cyclic(m_ab4Advances, m_bAdvanceCount, n));
  const bool paged = m_b4PageEnd != 0;
  const uint64_t at = static_cast<uint32_t>(line);  // a line plus a move, compared unsigned and wide
  uint32_t move;

  if (paged && line == -1) {
    EnterEdgePhase(Phase::kFirst, m_asb4FirstEdgeTable, m_b4FirstEdgeEntries, n);
    SetNozzleOffset(0);
    move = e + static_cast<uint32_t>(kMaxOffset) * X;
  } else if (paged && at + e < m_b4TopLimit) {
    EnterEdgePhase(Phase::kTop, m_asb4FirstEdgeTable, m_b4FirstEdgeEntries, n);
    SetNozzleOffset(0);
    move = e;
  } else if (paged && at + e < m_b4RampLimit) {
    EnterEdgePhase(Phase::kRamp, m_asb4FirstEdgeTable, m_b4FirstEdgeEntries, n);
    SetNozzleOffset(static_cast<int64_t>(m_sb4NozzleOffset) + CeilDiv(e, X));
    move = e;
  } else if (paged && m_b4RampLimit <= at + a && at + a < m_b4NormalLimit) {
    EnterEdgePhase(Phase::kReturn, nullptr, 0, n);
    SetNozzleOffset(0);
    move = a;
  } else {
    int64_t offset = m_sb4NozzleOffset;
    // Runs once after an edge phase. A line already beyond the normal limit starts from a negative
    // offset: 40 rasters past it at two rasters per nozzle gives -20.
    if (m_fEdgeToEdge == 1) {
      m_fEdgeToEdge = 0;
      if (static_cast<int64_t>(line) > static_cast<int64_t>(m_b4NormalLimit))
        offset = (static_cast<int64_t>(m_b4NormalLimit) - line) / static_cast<int64_t>(X);
    }
    m_eCurrentSet = NozzleSet::kNormal;
    // The offset shifts by the difference between the current advance and the second-list move due
    // m_b2LeadOutMoves later. At two rasters per nozzle, 100 against 60 gives -50 + 30, so 20
    // nozzles fewer per move.
    SetNozzleOffset(offset - CeilDiv(a, X) + CeilDiv(leadOut, X));
    UseNormalTable(n);
    m_ePhase = Phase::kRunning;
    move = a;
    // The sum counts moves made in this branch alone. Once it covers the lead-out distance, moves
    // and corrections come from the second edge list, while the normal nozzle set stays selected.
    if (m_b2EdgeMoveSum >= kLeadOutNozzles * X) {
      m_ePhase = Phase::kLeadOut;
      UseEdgeTable(m_asb4SecondEdgeTable, m_b4SecondEdgeEntries, n);
      move = b;
    }
    m_b2EdgeMoveSum = static_cast<uint16_t>(m_b2EdgeMoveSum + move);
  }
  m_b2LastMove = static_cast<uint16_t>(move);
  return m_b2LastMove;
}

// ---- Nozzle sets ----

unsigned short BrackwenMovement::GetMaxNozzle() {
  return m_eCurrentSet == NozzleSet::kEdge ? m_ab2EdgeMax[0] : m_ab2NormalMax[0];
}

unsigned short BrackwenMovement::GetMinNozzle() {
  return m_eCurrentSet == NozzleSet::kEdge ? m_ab2EdgeMin[0] : m_ab2NormalMin[0];
}

// The slot doubles as the array index, and other slots answer 0. The offset moves the upper limit
// alone; adding it unsigned and cutting to 16 bits also handles negative values, so 300 with -20
// gives 280.
unsigned short BrackwenMovement::GetMaxNozzle(tagDIZCartridgeLocationType slot) {
  if (slot != CL_SLOT1 && slot != CL_SLOT2) return 0;
  const uint16_t max = m_eCurrentSet == NozzleSet::kEdge ? m_ab2EdgeMax[slot] : m_ab2NormalMax[slot];
  return static_cast<uint16_t>(max + static_cast<uint32_t>(m_sb4NozzleOffset));
}

unsigned short BrackwenMovement::GetMinNozzle(tagDIZCartridgeLocationType slot) {
  if (slot != CL_SLOT1 && slot != CL_SLOT2) return 0;
  return m_eCurrentSet == NozzleSet::kEdge ? m_ab2EdgeMin[slot] : m_ab2NormalMin[slot];
}
