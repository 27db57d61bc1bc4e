/*
 * Picks each swath's vertical move from cyclic advance tables, by the page zone the move would
 * land in. GetVerticalMovementE2E steps a shared move count, which indexes the tables, and records
 * its choice as the last move. AdjustedToAdvance and ZoneMove align their results against that
 * last move, so what they return depends on the calls made before them.
 */
#include <mono/pellionmovement.h>

#include <algorithm>

namespace {

// A null source gives zeros; otherwise two entries are read, so the source must hold at least two.
void CopyPair(uint16_t (&to)[2], const unsigned short* from) {
  to[0] = from ? from[0] : 0;
  to[1] = from ? from[1] : 0;
}

// Four lines less, unless that would leave no move at all (or wrap to a move
// past the page): four more keeps the same grid.
uint16_t FourLess(uint32_t move) { return static_cast<uint16_t>(move >= 5 ? move - 4 : move + 4); }

}  // namespace

PellionMovement::PellionMovement()
    : DorminthMovement(HeadConstants{kCycleNozzles, kEdgeCycleNozzles, kLookAheadNozzles, kMaxNozzleShift}) {}

PellionMovement::~PellionMovement() {}

unsigned short PellionMovement::GridAdjusted(uint32_t target, uint16_t advance, uint16_t linesPerNozzle,
                                             uint16_t lastMove, bool upAllowed) {
  uint32_t t = target;
  // Raises t to the advance's remainder modulo 4: with advance 13, a target of 10 becomes 13. A
  // remainder of 2 leaves t as it is.
  switch (advance % 4) {
    case 3: t += 3 - t % 4; break;
    case 1: if (t % 4 != 1) t = (t & ~3u) + 5; break;
    case 0: if (t % 4 != 0) t = (t & ~3u) + 4; break;
    default: break;
  }
  // With two lines per nozzle, bit 2 of last move plus t must end up clear. Shifting t by four
  // flips that bit and keeps the remainder: last move 3 and t 9 sum to 12, so t becomes 13 if
  // upAllowed and the advance is at least 13, else 5.
  if (linesPerNozzle == 2 && ((lastMove + t) & 4u) != 0) {
    if (upAllowed && static_cast<uint32_t>(advance) >= t + 4) t += 4;
    else t = FourLess(t);
  }
  return static_cast<uint16_t>(t);
}

unsigned short PellionMovement::AdjustedToAdvance(uint32_t target, uint16_t advance) const {
  return GridAdjusted(target, advance, m_b2LinesPerNozzle, m_b2LastMove, true);
}

unsigned short PellionMovement::ZoneMove(uint64_t pos, uint16_t advance) const {
  const uint16_t first = m_b2FirstBottomMove;
  // The sum is 64-bit, so a large limit cannot wrap. Past this reach the move depends on the
  // advance alone.
  if (pos + first <= static_cast<uint64_t>(m_b4BottomLimit) + 6)
    return GridAdjusted(first, advance, m_b2LinesPerNozzle, m_b2LastMove, false);
  switch (advance % 4) {
    case 0: return 4;
    case 1: return 1;
    case 3: return 7;
    default: return advance;
  }
}

void PellionMovement::InitializeE2EMovement(unsigned int topEdgeEnd, unsigned int transitionEnd,
                                            unsigned int middleEnd, unsigned int bottomEdgeStart,
                                            const unsigned short* bottomLowest, const unsigned short* bottomHighest,
                                            unsigned char bottomCount, const unsigned short* bottomAdvances,
                                            const unsigned short* topLowest, const unsigned short* topHighest,
                                            unsigned char topCount, const unsigned short* topAdvances) {
  DorminthMovement::InitializeE2EMovement(topEdgeEnd, transitionEnd, middleEnd, bottomEdgeStart, bottomLowest,
                                          bottomHighest, bottomCount, bottomAdvances, topLowest, topHighest,
                                          topCount, topAdvances);
  // Tested after the base call; without an edge setup this class's own fields keep their old
  // values.
  if (!m_fEdgeSet) return;
  m_b4MiddleEnd = middleEnd;
  CopyPair(m_ab2BottomLowest, bottomLowest);
  CopyPair(m_ab2BottomHighest, bottomHighest);
}

void PellionMovement::ResetPrinter() { m_b2MoveCount = kNoMove; }

unsigned short PellionMovement::GetVerticalMovementE2E(int pos) {
  m_fJumpZone = 0;
  // Counted before the lookup and even when no edge is set; the table counts below must be
  // nonzero.
  const uint16_t m = ++m_b2MoveCount;
  if (!m_fEdgeSet) return UnsetMove();
  m_sb4Increment = 0;

  const uint32_t h = m_b2LinesPerNozzle;
  const uint32_t T = m_ab4TopAdvances[m % m_bTopCount];
  const uint32_t N = static_cast<uint16_t>(m_ab4Advances[m % m_bAdvanceCount]);
  const uint32_t Bc = m_ab4BottomAdvances[m % m_bBottomCount];
  const bool limited = m_b4BottomLimit != 0;
  // Signed: the first swath's -1 lies above every edge, not past them all.
  const int64_t p = pos;
  uint32_t move;

  if (limited && (pos == -1 || p + T < m_b4TopEdgeEnd)) {
    m_eCurrentPairs = Phase::kTopEdge;
    SetShift(0);
    move = T;
  } else if (limited && p + T < m_b4TransitionEnd) {
    m_eCurrentPairs = Phase::kTopEdge;
    // The move in nozzles, rounded up, goes on top of the high shift, up to the cap: T = 13 with h
    // = 2 adds 7.
    SetShift(std::min<int64_t>(kMaxNozzleShift, static_cast<int64_t>(m_sb4HighShift) + (T + h - 1) / h));
    move = T;
  } else if (limited && m_b4TransitionEnd <= p + N && p + N < m_b4MiddleEnd) {
    m_eCurrentPairs = Phase::kNormal;
    SetShift(0);
    move = N;
  } else {
    // Also takes every move when there is no bottom limit; the phase turns to bottom edge once the
    // move reaches that edge's start.
    SetShift(0);
    m_eCurrentPairs = p + Bc < m_b4BottomEdgeStart ? Phase::kNormal : Phase::kBottomEdge;
    move = Bc;
  }
  m_b2LastMove = static_cast<uint16_t>(move);
  return m_b2LastMove;
}
