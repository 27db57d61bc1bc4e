/*
 * Works out how far the paper moves at each step, the underfeed correction for that move and the
 * range of nozzles in use. InitializeMovement must come first, since the edge-to-edge set-up
 * builds on its advances and base. After that each call of a GetVerticalMovement method steps the
 * move counter and leaves behind the base, increment, phase and shifts of that move, which
 * GetUnderfeedAdjust and the nozzle getters then read. If a set-up was refused, the moves report
 * kUnsetMove.
 */
#include <dorminth/movement.h>
#include <mech/underfeed.h>

#include <algorithm>

using mech::Wrap32;

namespace {

// Rounds up, so 5 lines at 2 per nozzle count as 3 nozzles. The divisor must not be 0; the
// edge-to-edge set-up succeeds only for 1 or 2 lines per nozzle.
uint32_t CeilDiv(uint32_t value, uint32_t divisor) { return (value + divisor - 1) / divisor; }

// A nozzle pair from the caller, or zeros when it gave none.
void CopyPair(uint16_t (&to)[2], const unsigned short* from) {
  to[0] = from ? from[0] : 0;
  to[1] = from ? from[1] : 0;
}

}  // namespace

DorminthMovement::DorminthMovement() : DorminthMovement(kDorminthHead) {}

DorminthMovement::DorminthMovement(const HeadConstants& head) : m_head(head) {}

DorminthMovement::~DorminthMovement() {}

// ---- Underfeed ----

int DorminthMovement::CalculateUnderfeedAdjust(unsigned int advance) {
  // The running total and the last cumulative value link one call to the next, so calls must
  // follow the order of the moves, and set-up clears both after filling a table.
  return mech::NextUnderfeed(m_b4RunningTotal, m_sb4LastCumulative, advance, m_b4Scale,
                             static_cast<uint32_t>(m_sb4CurrentBase), 12, m_sb4Divisor);
}

int DorminthMovement::CalculateUnderfeedAdjust(unsigned int advance, unsigned int base) {
  m_sb4CurrentBase = static_cast<int32_t>(base);
  return CalculateUnderfeedAdjust(advance);
}

// Adds the increment to the cumulative value on each call, so a second call for the same move
// would count it twice.
int DorminthMovement::GetUnderfeedAdjust() {
  m_sb4LastCumulative = Wrap32(static_cast<int64_t>(m_sb4LastCumulative) + m_sb4Increment);
  return m_sb4Increment;
}

void DorminthMovement::FillUnderfeedTable(int32_t* table, unsigned length, const uint32_t* advances, unsigned count,
                                          uint32_t base) {
  // Advances repeat in a cycle while the correction runs on, so equal advances may get different
  // entries. `count` must not be 0 when there is a length to fill.
  for (unsigned i = 0; i < length; ++i) table[i] = CalculateUnderfeedAdjust(advances[i % count], base);
}

int32_t DorminthMovement::TableEntry(const int32_t* table, unsigned length, uint32_t index) {
  return length ? table[index % length] : 0;
}

void DorminthMovement::UseBase(uint32_t base, const int32_t* table, unsigned length, uint32_t index) {
  m_sb4CurrentBase = static_cast<int32_t>(base);
  m_sb4Increment = TableEntry(table, length, index);
}

// ---- Set-up ----

uint64_t DorminthMovement::Sum(const uint32_t* advances, unsigned count) {
  uint64_t sum = 0;
  for (unsigned i = 0; i < count; ++i) sum += advances[i];
  return sum;
}

// Counts the whole advance cycles that fit the head height, with 1 as the least. For a height of
// 300 lines and a sum of 100, the plain form gives 3 and the strict form, which must stay below
// the height, gives 299 / 100 = 2. The sum must not be 0, so callers test it first.
uint64_t DorminthMovement::CycleCount(uint64_t sum, unsigned h, bool strict) const {
  const uint64_t head = static_cast<uint64_t>(strict ? m_head.edgeCycleNozzles : m_head.cycleNozzles) * h;
  if (strict) return 2 * sum >= head ? 1 : (head - 1) / sum;
  return 2 * sum > head ? 1 : head / sum;
}

// Clears the state of the last job before it looks at the input, so a refused set-up cannot leave
// old tables in use.
void DorminthMovement::InitializeMovement(const unsigned int* advances, unsigned char count,
                                          unsigned short linesPerNozzle, const unsigned short* lowestNozzles,
                                          const unsigned short* highestNozzles, int underfeedDivisor,
                                          unsigned int underfeedScale) {
  m_sb4Increment = 0;
  m_bNormalLength = m_bTopLength = m_bBottomLength = 0;
  m_b4RunningTotal = 0;
  m_sb4LastCumulative = 0;
  m_b2BottomEdgeSum = 0;
  m_fTopPhase = 0;
  m_sb4Divisor = underfeedDivisor;
  m_b4Scale = underfeedScale;
  m_b2LinesPerNozzle = linesPerNozzle;
  // The counter is stepped before it is used, so it starts at kNoMove rather than at a first
  // index.
  m_b2MoveCount = kNoMove;
  m_b2MovesSinceSetUp = kNoMove;
  m_fNormalSet = 0;
  m_fEdgeSet = 0;  // an edge-to-edge set-up builds on this one
  m_b4NormalBase = 0;
  CopyPair(m_ab2NormalLowest, lowestNozzles);
  CopyPair(m_ab2NormalHighest, highestNozzles);

  m_bAdvanceCount = static_cast<uint8_t>(std::min<unsigned>(advances ? count : 0, kMaxAdvances));
  for (unsigned i = 0; i < m_bAdvanceCount; ++i) m_ab4Advances[i] = advances[i];
  const uint64_t sum = Sum(m_ab4Advances, m_bAdvanceCount);
  const unsigned h = linesPerNozzle;
  // Leaves the normal flag at 0 for an empty cycle or an unsupported line count. Without this the
  // cycle count could divide by 0.
  if (sum == 0 || (h != 1 && h != 2)) return;

  const uint64_t cycles = CycleCount(sum, h, false);
  // Three cycles of 100 lines at 2 lines per nozzle give a base of 150.
  m_b4NormalBase = static_cast<uint32_t>(cycles * sum / h);
  m_bNormalLength = static_cast<uint8_t>(std::min<uint64_t>(cycles * m_bAdvanceCount, kMaxAdvances));
  FillUnderfeedTable(m_asb4NormalTable, m_bNormalLength, m_ab4Advances, m_bAdvanceCount, m_b4NormalBase);
  // Filling the table has run both totals forward; printing has to begin from 0 again.
  m_b4RunningTotal = 0;
  m_sb4LastCumulative = 0;
  m_fNormalSet = 1;
}

// Takes the first bottom move alone; ZoneMove uses it for every full move inside the zone.
void DorminthMovement::InitializeBOPMovement(const unsigned short* bottomMoves, unsigned char count, unsigned int,
                                             unsigned char, unsigned int zoneStart, unsigned int bottomLimit) {
  const bool given = bottomMoves && count > 0;
  m_b2FirstBottomMove = given ? bottomMoves[0] : 0;
  m_b4ZoneStart = zoneStart;
  m_b4BottomLimit = given ? bottomLimit : 0;  // nothing to move by: no bottom-of-page handling
}

// Needs a successful InitializeMovement and at least one top and one bottom advance. Each early
// return leaves the edge flag at 0, and GetVerticalMovementE2E then returns kUnsetMove.
void DorminthMovement::InitializeE2EMovement(unsigned int topEdgeEnd, unsigned int transitionEnd, unsigned int,
                                             unsigned int bottomEdgeStart, const unsigned short*,
                                             const unsigned short*, unsigned char bottomCount,
                                             const unsigned short* bottomAdvances, const unsigned short* topLowest,
                                             const unsigned short* topHighest, unsigned char topCount,
                                             const unsigned short* topAdvances) {
  m_fEdgeSet = 0;
  const unsigned tops = std::min<unsigned>(topAdvances ? topCount : 0, kMaxEdgeAdvances);
  const unsigned bottoms = std::min<unsigned>(bottomAdvances ? bottomCount : 0, kMaxEdgeAdvances);
  uint64_t normalMoves = 0;  // what the look-ahead counts: the low 16 bits of each advance
  for (unsigned i = 0; i < m_bAdvanceCount; ++i) normalMoves += static_cast<uint16_t>(m_ab4Advances[i]);
  // Testing the 16-bit sum also guards the look-ahead loop below: advances of 65536 have low bits
  // of 0, and the loop would never end on them.
  if (!m_fNormalSet || normalMoves == 0 || tops == 0 || bottoms == 0) return;

  m_b2BottomEdgeSum = 0;
  m_b4RunningTotal = 0;
  m_fTopPhase = 1;
  m_sb4LowShift = 0;
  CopyPair(m_ab2TopLowest, topLowest);
  CopyPair(m_ab2TopHighest, topHighest);
  m_bTopCount = static_cast<uint8_t>(tops);
  m_bBottomCount = static_cast<uint8_t>(bottoms);
  for (unsigned i = 0; i < tops; ++i) m_ab4TopAdvances[i] = topAdvances[i];
  for (unsigned i = 0; i < bottoms; ++i) m_ab4BottomAdvances[i] = bottomAdvances[i];
  const uint64_t topSum = Sum(m_ab4TopAdvances, tops);
  const uint64_t bottomSum = Sum(m_ab4BottomAdvances, bottoms);
  if (topSum == 0 || bottomSum == 0) return;

  const unsigned h = m_b2LinesPerNozzle;
  m_b4EdgeBase = static_cast<uint32_t>(CycleCount(bottomSum, h, true) * bottomSum);
  m_b4NormalBase /= h;

  // The table is at least as long as the normal one, so corrections can run on over several rounds
  // of a short list of advances; TableEntry wraps at this length.
  m_bTopLength = static_cast<uint8_t>(std::min<unsigned>(std::max<unsigned>(tops, m_bNormalLength), kMaxAdvances));
  FillUnderfeedTable(m_asb4TopTable, m_bTopLength, m_ab4TopAdvances, tops, m_b4EdgeBase);
  m_b4RunningTotal = 0;
  m_bBottomLength =
      static_cast<uint8_t>(std::min<unsigned>(std::max<unsigned>(bottoms, m_bNormalLength), kMaxAdvances));
  FillUnderfeedTable(m_asb4BottomTable, m_bBottomLength, m_ab4BottomAdvances, bottoms, m_b4EdgeBase);

  m_b4TopEdgeEnd = topEdgeEnd;
  m_b4TransitionEnd = transitionEnd;
  m_b4BottomEdgeStart = bottomEdgeStart;
  // Summed wide: a 16-bit sum can wrap forever without reaching the height.
  const uint64_t usable = static_cast<uint64_t>(m_head.lookAheadNozzles) * h;
  uint64_t reach = 0;
  uint32_t n = 0;
  while (reach < usable) reach += static_cast<uint16_t>(m_ab4Advances[n++ % m_bAdvanceCount]);
  m_b4LookAhead = n;

  m_sb4LastCumulative = 0;
  m_b4RunningTotal = 0;
  m_fEdgeSet = 1;
}

// Restarts the move count and the cumulative underfeed but keeps the tables, so no new set-up is
// needed.
void DorminthMovement::ResetPrinter() {
  m_b2MoveCount = kNoMove;
  m_sb4LastCumulative = 0;
}

// ---- Moves ----

unsigned short DorminthMovement::UnsetMove() {
  m_sb4Increment = 0;
  m_b2LastMove = kUnsetMove;
  return kUnsetMove;
}

// Two lines less, unless that would leave no move at all (or wrap to a move
// past the page): two more flips the same bit of the running position.
uint16_t DorminthMovement::TwoLess(uint16_t move) {
  // A move of 5 becomes 3, while 2 becomes 4 because 0 would stop the paper.
  return move >= 3 ? static_cast<uint16_t>(move - 2) : static_cast<uint16_t>(move + 2);
}

unsigned short DorminthMovement::AlternatedByTwo(uint16_t move, uint16_t advance) const {
  // Two more is preferred as long as it stays within the normal advance: move 6 becomes 8 for an
  // advance of 8, but 4 for an advance of 7. The sum is taken in 32 bits so that it can't wrap.
  if (static_cast<uint32_t>(advance) >= static_cast<uint32_t>(move) + 2) return static_cast<uint16_t>(move + 2);
  return TwoLess(move);
}

// First gives the move the parity of the advance, rounding up, then at 2 lines per nozzle makes
// sure that bit 1 of last move plus this move is set. Target 5 with advance 12 becomes 6; after a
// last move of 6 the sum 12 lacks the bit, so the move becomes 8 and the sum 14 has it.
unsigned short DorminthMovement::AdjustedToAdvance(uint32_t target, uint16_t advance) const {
  uint32_t t = target;
  if ((t ^ advance) & 1u) ++t;
  const uint16_t move = static_cast<uint16_t>(t);
  if (m_b2LinesPerNozzle == 2 && ((m_b2LastMove + move) & 2u) == 0) return AlternatedByTwo(move, advance);
  return move;
}

// Uses full advances far from the bottom zone, shorter ones as it nears and ZoneMove inside it.
// With the zone at 1000 and an advance of 100, position 700 moves 100.
unsigned short DorminthMovement::GetVerticalMovement(int pos) {
  m_sb4CurrentBase = static_cast<int32_t>(m_b4NormalBase);
  const uint16_t m = ++m_b2MoveCount;
  ++m_b2MovesSinceSetUp;
  if (!m_fNormalSet) return UnsetMove();
  const uint16_t a = static_cast<uint16_t>(m_ab4Advances[m % m_bAdvanceCount]);
  m_sb4Increment = TableEntry(m_asb4NormalTable, m_bNormalLength, m);

  const uint64_t p = static_cast<uint32_t>(pos);
  const uint64_t zone = m_b4ZoneStart;
  const uint16_t first = m_b2FirstBottomMove;
  uint16_t move;
  if (m_b4BottomLimit == 0 || pos <= 0 || p + 2u * a < zone) {
    move = a;
  } else if (p + a < zone) {
    // Splits the distance left over two moves, so that no tiny one remains: from 850 to a zone at
    // 1000, half is 75, and parity makes it 76. The first bottom move is the lower bound.
    move = AdjustedToAdvance(std::max<uint32_t>(static_cast<uint32_t>((zone - p) / 2), first), a);
  } else if (p < zone) {
    move = AdjustedToAdvance(std::max<uint16_t>(static_cast<uint16_t>(zone - p), first), a);
  } else {
    move = ZoneMove(p, a);
  }
  // Kept because the bit test for the next move depends on it.
  m_b2LastMove = move;
  return move;
}

unsigned short DorminthMovement::ZoneMove(uint64_t pos, uint16_t) const {
  const uint16_t first = m_b2FirstBottomMove;
  // A bottom move may end up to 6 lines past the limit. With a limit of 2000 and a move of 10,
  // position 1996 still takes it, while 1997 moves by 1.
  if (pos + first > static_cast<uint64_t>(m_b4BottomLimit) + 6) return 1;
  const bool alternate = m_b2LinesPerNozzle == 2 && ((m_b2LastMove + first) & 2u) == 0;
  return alternate ? TwoLess(first) : first;
}

void DorminthMovement::SetShift(int64_t shift) { m_sb4HighShift = Wrap32(shift); }

// Chooses between top edge, transition, normal area and bottom edge by where the next move would
// end. Each case must set the pairs, shift, base and increment together, since the getters read
// them after the call.
unsigned short DorminthMovement::GetVerticalMovementE2E(int pos) {
  m_fJumpZone = 0;
  const uint16_t m = ++m_b2MoveCount;
  if (!m_fEdgeSet) return UnsetMove();

  const uint32_t h = m_b2LinesPerNozzle;
  const uint32_t T = m_ab4TopAdvances[m % m_bTopCount];
  const uint32_t N = static_cast<uint16_t>(m_ab4Advances[m % m_bAdvanceCount]);
  const uint32_t Bc = m_ab4BottomAdvances[m % m_bBottomCount];
  // The bottom advance that lies the look-ahead number of moves further on; it narrows the nozzle
  // range before the paper takes that advance. The sum is 64-bit so that it can't wrap before the
  // modulo.
  const uint32_t Bn = m_ab4BottomAdvances[(static_cast<uint64_t>(m) + m_b4LookAhead) % m_bBottomCount];
  const bool limited = m_b4BottomLimit != 0;
  // Held in 64 bits, so a negative position becomes a large number and adding an advance doesn't
  // wrap it back to the top edge.
  const uint64_t p = static_cast<uint32_t>(pos);
  uint32_t move;

  // Position -1 starts a page: the counter goes back to kNoMove so that the next call begins the
  // cycle, and the move is longer by the full nozzle shift.
  if (pos == -1 && limited) {
    m_eCurrentPairs = Phase::kTopEdge;
    SetShift(0);
    m_fTopPhase = 1;
    m_b2MoveCount = kNoMove;
    UseBase(m_b4EdgeBase, m_asb4TopTable, m_bTopLength, kNoMove);
    move = T + static_cast<uint32_t>(m_head.maxShift) * h;
  } else if (limited && p + T < m_b4TopEdgeEnd) {
    m_eCurrentPairs = Phase::kTopEdge;
    SetShift(0);
    m_fTopPhase = 1;
    UseBase(m_b4EdgeBase, m_asb4TopTable, m_bTopLength, m);
    move = T;
  } else if (limited && p + T < m_b4TransitionEnd) {
    m_eCurrentPairs = Phase::kTopEdge;
    // Opens the range upwards by the nozzles each move covers, up to the maximum shift: T = 5 at 2
    // lines per nozzle adds 3.
    SetShift(std::min<int64_t>(m_head.maxShift, static_cast<int64_t>(m_sb4HighShift) + CeilDiv(T, h)));
    m_fTopPhase = 1;
    UseBase(m_b4EdgeBase, m_asb4TopTable, m_bTopLength, m);
    move = T;
  } else if (limited && m_b4TransitionEnd <= p + N && p + N < m_b4BottomEdgeStart) {
    m_eCurrentPairs = Phase::kNormal;
    SetShift(0);
    m_fTopPhase = 1;
    UseBase(m_b4NormalBase, m_asb4NormalTable, m_bNormalLength, m);
    move = N;
  } else {
    if (m_fTopPhase) {
      // Clearing the flag makes the correction below happen once per entry to the bottom phase.
      // Entering at 1010 when the edge starts at 1000 gives a shift of -5 at 2 lines per nozzle.
      m_fTopPhase = 0;
      if (static_cast<int64_t>(pos) > static_cast<int64_t>(m_b4BottomEdgeStart))
        SetShift((static_cast<int64_t>(m_b4BottomEdgeStart) - pos) / static_cast<int64_t>(h));
    }
    m_eCurrentPairs = Phase::kNormal;
    // The shift changes by the difference of the two advances in nozzles: a later advance of 20
    // against a normal 50 at 2 lines per nozzle gives 10 - 25 = -15, held at the negative maximum.
    const int64_t shifted = static_cast<int64_t>(m_sb4HighShift) + CeilDiv(Bn, h) - CeilDiv(N, h);
    SetShift(std::max<int64_t>(-m_head.maxShift, shifted));
    UseBase(m_b4NormalBase, m_asb4NormalTable, m_bNormalLength, m);
    // Normal advances go on until the moves of this phase cover the look-ahead height; the nozzle
    // range has been shrinking all the while, and the short bottom advances take over from here.
    if (m_b2BottomEdgeSum >= m_head.lookAheadNozzles * h) {
      UseBase(m_b4EdgeBase, m_asb4BottomTable, m_bBottomLength, m);
      move = Bc;
    } else {
      move = N;
    }
    m_b2BottomEdgeSum = static_cast<uint16_t>(m_b2BottomEdgeSum + move);
  }
  m_b2LastMove = static_cast<uint16_t>(move);
  return m_b2LastMove;
}

// ---- Nozzle ranges ----

const uint16_t* DorminthMovement::CurrentHighest() const {
  switch (m_eCurrentPairs) {
    case Phase::kTopEdge: return m_ab2TopHighest;
    case Phase::kBottomEdge: return m_ab2BottomHighest;
    default: return m_ab2NormalHighest;
  }
}

const uint16_t* DorminthMovement::CurrentLowest() const {
  switch (m_eCurrentPairs) {
    case Phase::kTopEdge: return m_ab2TopLowest;
    case Phase::kBottomEdge: return m_ab2BottomLowest;
    default: return m_ab2NormalLowest;
  }
}

// The forms without a slot read the first pair entry and leave the shifts out.
unsigned short DorminthMovement::GetMaxNozzle() { return CurrentHighest()[0]; }

unsigned short DorminthMovement::GetMinNozzle() { return CurrentLowest()[0]; }

unsigned short DorminthMovement::GetMaxNozzle(tagDIZCartridgeLocationType slot) {
  if (slot > CL_SLOT2) return 0;
  const uint16_t highest = CurrentHighest()[slot];
  // The unsigned sum is cut to 16 bits, so a negative shift works as a subtraction: -15 on nozzle
  // 160 gives 145.
  return static_cast<uint16_t>(static_cast<uint32_t>(m_sb4HighShift) + static_cast<uint32_t>(m_sb4LowShift) + highest);
}

// The high shift doesn't enter here, so edge phases change the upper end of the range and leave
// the lower end alone.
unsigned short DorminthMovement::GetMinNozzle(tagDIZCartridgeLocationType slot) {
  if (slot > CL_SLOT2) return 0;
  const uint16_t lowest = CurrentLowest()[slot];
  return static_cast<uint16_t>(static_cast<uint32_t>(m_sb4LowShift) + lowest);
}
