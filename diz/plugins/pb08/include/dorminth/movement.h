// The paper-movement planner of the pb08/pc08 printers ("DorminthMovement"):
// a cycle of table advances in normal printing, shorter moves with the
// parity of the table advance near the bottom of the page, and in
// edge-to-edge printing top-edge, transition, middle and bottom-edge phases
// that move the nozzle range with the paper. Each move carries an underfeed
// increment: the change in the cumulative paper-feed correction
// 3 x total / (12 x base / divisor), rounded half away from zero.
//
// Tables are copied in and cut to their capacities. A set-up it cannot use
// (no advances, a zero sum, lines per nozzle other than 1 or 2, a missing
// table) leaves that part unset: the planner then moves 160 lines with no
// increment, so a page still ends.
#pragma once

#include <diz/movement.h>

#include <cstdint>

class DorminthMovement : public Movement {
 public:
  static constexpr unsigned kHeadNozzles = 160;   // nozzles per printhead column
  static constexpr unsigned kUsableNozzles = 154;  // edge-to-edge phases switch by this height
  static constexpr int kMaxShift = 80;             // largest nozzle shift, and the first move's offset
  static constexpr unsigned kMaxAdvances = 64;     // normal advances, and entries of each underfeed table
  static constexpr unsigned kMaxEdgeAdvances = 16;
  static constexpr unsigned short kUnsetMove = 160;
  static constexpr unsigned short kNoMove = 0xFFFF;  // move counter before the first move of a page

  DorminthMovement();
  ~DorminthMovement() override;

  unsigned short GetVerticalMovement(int pos) override;
  unsigned short GetVerticalMovementE2E(int pos) override;
  void InitializeMovement(const unsigned int*, unsigned char, tagBinaryCMYKDescriptor) override {}
  void InitializeMovement(const unsigned int* advances, unsigned char count, unsigned short linesPerNozzle,
                          const unsigned short* lowestNozzles, const unsigned short* highestNozzles,
                          int underfeedDivisor, unsigned int underfeedScale) override;
  void InitializeBOPMovement(const unsigned short* bottomMoves, unsigned char count, unsigned int zoneHeight,
                             unsigned char repeatPeriod, unsigned int zoneStart, unsigned int bottomLimit) override;
  void InitializeTOPMovement(unsigned short, unsigned int) override {}
  void InitializeTOPMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                             unsigned char, const unsigned short*) override {}
  void InitializeMidMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                             unsigned char, const unsigned short*) override {}
  void InitializeTransitionMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                                    unsigned char, const unsigned short*) override {}
  void InitializeStayMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                              unsigned char, const unsigned short*) override {}
  void InitializeFinalMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                               unsigned char, const unsigned short*) override {}
  void InitializeE2EMovement(unsigned int topEdgeEnd, unsigned int transitionEnd, unsigned int middleEnd,
                             unsigned int bottomEdgeStart, const unsigned short* bottomLowest,
                             const unsigned short* bottomHighest, unsigned char bottomCount,
                             const unsigned short* bottomAdvances, const unsigned short* topLowest,
                             const unsigned short* topHighest, unsigned char topCount,
                             const unsigned short* topAdvances) override;
  void ResetPrinter() override;
  unsigned short GetMovesSinceLastSkip() override { return m_b2MovesSinceSetUp; }
  unsigned short GetMaxNozzle() override;
  unsigned short GetMinNozzle() override;
  unsigned short GetMaxNozzle(tagDIZCartridgeLocationType slot) override;
  unsigned short GetMinNozzle(tagDIZCartridgeLocationType slot) override;
  unsigned short GetMovesThisPage() override { return m_b2MoveCount; }
  int CalculateUnderfeedAdjust(unsigned int advance) override;
  int CalculateUnderfeedAdjust(unsigned int advance, unsigned int base) override;
  int GetUnderfeedAdjust() override;
  int InJumpZone() override { return static_cast<int>(m_fJumpZone); }
  void TestInvariant(char*, int) override {}

  // What the tools and tests look at besides the interface.
  int32_t GetCumulativeUnderfeed() const { return m_sb4LastCumulative; }
  uint32_t GetNormalBase() const { return m_b4NormalBase; }
  uint32_t GetEdgeBase() const { return m_b4EdgeBase; }
  unsigned GetNormalTableLength() const { return m_bNormalLength; }
  uint32_t GetLookAhead() const { return m_b4LookAhead; }
  int32_t GetHighestNozzleShift() const { return m_sb4HighShift; }
  bool IsSetUp() const { return m_fNormalSet != 0; }
  bool IsEdgeToEdgeSetUp() const { return m_fEdgeSet != 0; }

 protected:
  // The head a planner plans for: nozzles per column counted by the normal
  // cycle, by the edge cycle and by the edge-to-edge look-ahead, and the
  // largest nozzle shift. Planners of other heads derive and pass theirs.
  struct HeadConstants {
    unsigned cycleNozzles;
    unsigned edgeCycleNozzles;
    unsigned lookAheadNozzles;
    int maxShift;
  };
  static constexpr HeadConstants kDorminthHead = {kHeadNozzles, kHeadNozzles, kUsableNozzles, kMaxShift};
  explicit DorminthMovement(const HeadConstants& head);

  // A bottom move of `target` lines fitted to the advance's grid (here: the
  // advance's parity, alternated by two at two lines per nozzle).
  virtual unsigned short AdjustedToAdvance(uint32_t target, uint16_t advance) const;
  // The move once the zone has been reached (pos at or past its start).
  virtual unsigned short ZoneMove(uint64_t pos, uint16_t advance) const;

  enum class Phase : uint8_t { kNormal, kTopEdge, kBottomEdge };  // which nozzle pairs are current

  // Sum of `count` advances, or 0 when there is nothing to move by.
  static uint64_t Sum(const uint32_t* advances, unsigned count);
  // Whole table cycles in the head: the normal form (k x S <= 160 h), the
  // edge form (k x S < 160 h).
  uint64_t CycleCount(uint64_t sum, unsigned h, bool strict) const;
  unsigned short AlternatedByTwo(uint16_t move, uint16_t advance) const;
  static uint16_t TwoLess(uint16_t move);
  unsigned short UnsetMove();
  // Fills `table` with the increments of `length` advances taken cyclically
  // from `advances`, against `base`.
  void FillUnderfeedTable(int32_t* table, unsigned length, const uint32_t* advances, unsigned count, uint32_t base);
  static int32_t TableEntry(const int32_t* table, unsigned length, uint32_t index);
  void UseBase(uint32_t base, const int32_t* table, unsigned length, uint32_t index);
  void SetShift(int64_t shift);
  const uint16_t* CurrentHighest() const;
  const uint16_t* CurrentLowest() const;

  const HeadConstants m_head;

  // Every field starts at zero. Moves:
  uint16_t m_b2LastMove{};
  uint16_t m_b2MoveCount{};
  uint16_t m_b2MovesSinceSetUp{};
  uint16_t m_b2LinesPerNozzle{};  // h: raster lines per nozzle pitch, 1 or 2
  uint32_t m_ab4Advances[kMaxAdvances]{};
  uint8_t m_bAdvanceCount{};
  uint16_t m_ab2NormalLowest[2]{};
  uint16_t m_ab2NormalHighest[2]{};
  uint32_t m_fNormalSet{};

  // Bottom of page; a bottom limit of 0 means none.
  uint16_t m_b2FirstBottomMove{};
  uint32_t m_b4ZoneStart{};
  uint32_t m_b4BottomLimit{};

  // Edge to edge.
  uint32_t m_b4TopEdgeEnd{};
  uint32_t m_b4TransitionEnd{};
  uint32_t m_b4BottomEdgeStart{};
  uint32_t m_ab4TopAdvances[kMaxEdgeAdvances]{};
  uint8_t m_bTopCount{};
  uint32_t m_ab4BottomAdvances[kMaxEdgeAdvances]{};
  uint8_t m_bBottomCount{};
  uint16_t m_ab2TopLowest[2]{};
  uint16_t m_ab2TopHighest[2]{};
  uint16_t m_ab2BottomLowest[2]{};  // only planners that keep a bottom-edge pair set them
  uint16_t m_ab2BottomHighest[2]{};
  uint32_t m_fTopPhase{};
  uint16_t m_b2BottomEdgeSum{};
  uint32_t m_b4LookAhead{};
  uint32_t m_fEdgeSet{};
  uint32_t m_fJumpZone{};

  // Current nozzle range.
  Phase m_eCurrentPairs{Phase::kNormal};
  int32_t m_sb4HighShift{};
  int32_t m_sb4LowShift{};

  // Underfeed.
  int32_t m_sb4Divisor{};
  uint32_t m_b4Scale{};
  uint32_t m_b4RunningTotal{};
  int32_t m_sb4LastCumulative{};
  int32_t m_sb4CurrentBase{};
  uint32_t m_b4NormalBase{};
  uint32_t m_b4EdgeBase{};
  int32_t m_asb4NormalTable[kMaxAdvances]{};
  int32_t m_asb4TopTable[kMaxAdvances]{};
  int32_t m_asb4BottomTable[kMaxAdvances]{};
  uint8_t m_bNormalLength{};
  uint8_t m_bTopLength{};
  uint8_t m_bBottomLength{};
  int32_t m_sb4Increment{};
};
