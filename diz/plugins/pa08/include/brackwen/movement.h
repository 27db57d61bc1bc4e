// The paper-movement planner of the pa08 printers ("BrackwenMovement").
//
// Normal printing repeats the print mode's advances; approaching the bottom
// zone it answers shorter moves with the parity of the advance, crawls
// through the zone by the bottom move and then by single lines. Edge-to-edge
// printing runs through five phases: the first move (the edge advance plus
// 80 nozzle pitches), the top phase, the ramp that lets the nozzle range grow
// by each move, the return to the normal nozzles, and the running phase,
// whose nozzle offset follows the difference between the advance and the
// edge advance of the lead-out, and which takes the second edge list once
// 300 nozzle pitches have gone by.
//
// Every move carries an underfeed adjustment: the change in the rounded
// cumulative correction 3 x P / (4 x cycle total / D) of the feed position P
// (advances times K), taken from tables built at set-up.
//
// Tables are copied in and cut to their room (64 advances, bottom moves and
// entries per underfeed table, 16 per edge list); an empty list answers 0 for
// each entry, X = 0 counts as 1, and a zero advance sum counts as one cycle,
// so no set-up divides by zero, reads past a table or loops without end.
#pragma once

#include <diz/movement.h>

#include <cstdint>

class BrackwenMovement : public Movement {
 public:
  static constexpr unsigned kHeadNozzles = 312;      // cycles of the advances fit into this height
  static constexpr unsigned kEdgeCycleNozzles = 160;  // the edge cycle stays below this height
  static constexpr unsigned kLeadOutNozzles = 300;    // the running phase's switch to the second edge list
  static constexpr int kMaxOffset = 80;               // nozzle offset range, and the first move's extra pitches
  static constexpr unsigned kMaxEntries = 64;         // advances, bottom moves, entries per underfeed table
  static constexpr unsigned kMaxEdgeEntries = 16;     // entries per edge-to-edge list
  static constexpr unsigned kMaxLeadOutMoves = 0xFFFF;
  static constexpr unsigned short kNoMove = 0xFFFF;   // move counters before the first move

  // What decided the last move; for tools and tests.
  enum class Phase : uint8_t {
    kNone,
    kAdvance,      // the cyclic advance
    kTwoMovesOut,  // two moves from the bottom zone
    kOneMoveOut,   // one move from the bottom zone
    kInZone,       // inside the bottom zone
    kPastPageEnd,  // single lines past the page end
    kFirst,        // edge to edge: first move of the page
    kTop,
    kRamp,
    kReturn,   // back to the normal nozzles
    kRunning,  // running phase, normal advance
    kLeadOut,  // running phase, second edge list
  };
  enum class NozzleSet : uint8_t { kNormal, kEdge };

  BrackwenMovement();
  ~BrackwenMovement() override;

  unsigned short GetVerticalMovement(int line) override;
  unsigned short GetVerticalMovementE2E(int line) override;
  void InitializeMovement(const unsigned int*, unsigned char, tagBinaryCMYKDescriptor) override {}
  void InitializeMovement(const unsigned int* advances, unsigned char count, unsigned short rastersPerNozzle,
                          const unsigned short* minNozzles, const unsigned short* maxNozzles, int underfeedDivisor,
                          unsigned int underfeedMultiplier) override;
  // Only the first bottom move counts; the zone length and the repeat limit
  // have no effect.
  void InitializeBOPMovement(const unsigned short* bottomMoves, unsigned char count, unsigned int zoneLength,
                             unsigned char repeatLimit, unsigned int bottomZoneStart, unsigned int pageEnd) override;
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
  // Arguments by position: four limits (the third is not used), the
  // first-set nozzle pairs (not used), the second list, the edge nozzle
  // pairs, the first list. Follows InitializeMovement.
  void InitializeE2EMovement(unsigned int topLimit, unsigned int rampLimit, unsigned int thirdLimit,
                             unsigned int normalLimit, const unsigned short* firstSetMinNozzles,
                             const unsigned short* firstSetMaxNozzles, unsigned char secondCount,
                             const unsigned short* secondList, const unsigned short* edgeMinNozzles,
                             const unsigned short* edgeMaxNozzles, unsigned char firstCount,
                             const unsigned short* firstList) override;
  void ResetPrinter() override;
  unsigned short GetMovesSinceLastSkip() override { return m_b2MovesSinceLastSkip; }
  unsigned short GetMaxNozzle() override;
  unsigned short GetMinNozzle() override;
  // The slot's maximum of the current set plus the nozzle offset; 0 for a
  // slot the planner does not know.
  unsigned short GetMaxNozzle(tagDIZCartridgeLocationType slot) override;
  unsigned short GetMinNozzle(tagDIZCartridgeLocationType slot) override;
  unsigned short GetMovesThisPage() override { return m_b2MovesThisPage; }
  int CalculateUnderfeedAdjust(unsigned int advance) override;
  int CalculateUnderfeedAdjust(unsigned int advance, unsigned int cycleTotal) override;
  int GetUnderfeedAdjust() override;
  int InJumpZone() override { return static_cast<int>(m_b4JumpZone); }
  void TestInvariant(char*, int) override {}

  // The move towards `move` with the parity of the advance `nominal`; with
  // two rasters per nozzle it also steps two lines so that bit 1 of the
  // running position alternates.
  unsigned short AdjustMovement(unsigned short nominal, unsigned short move);
  unsigned short BOP2MovesFromZone(int line, unsigned short nominal, unsigned short bottomMove);
  unsigned short BOP1MoveFromZone(int line, unsigned short nominal, unsigned short bottomMove);
  unsigned short BOPInZone(unsigned short nominal, unsigned short bottomMove);

  // What tools and tests look at besides the interface.
  Phase GetPhase() const { return m_ePhase; }
  NozzleSet GetNozzleSet() const { return m_eCurrentSet; }
  int32_t GetNozzleOffset() const { return m_sb4NozzleOffset; }
  uint16_t GetRastersPerNozzle() const { return m_b2RastersPerNozzle; }
  uint32_t GetNormalCycleTotal() const { return m_b4NormalCycleTotal; }
  uint32_t GetEdgeCycleTotal() const { return m_b4EdgeCycleTotal; }
  uint32_t GetNormalEntries() const { return m_b4NormalEntries; }
  uint32_t GetFirstEdgeEntries() const { return m_b4FirstEdgeEntries; }
  uint32_t GetSecondEdgeEntries() const { return m_b4SecondEdgeEntries; }
  uint16_t GetLeadOutMoves() const { return m_b2LeadOutMoves; }
  uint32_t GetEdgeToEdgeFlag() const { return m_fEdgeToEdge; }
  int32_t GetAppliedAdjustment() const { return m_sb4Applied; }

 private:
  // Two lines less, or two more when less would leave no move or wrap:
  // either keeps bit 1 of the running position.
  static uint16_t TwoLess(uint16_t move);
  uint16_t ToggledMove(unsigned short nominal, uint16_t move) const;
  bool TogglesBitOne(uint16_t move) const;
  void FillUnderfeedTable(int32_t* table, uint32_t entries, const uint32_t* list, unsigned count,
                          uint32_t cycleTotal);
  void UseNormalTable(uint16_t n);
  void UseEdgeTable(const int32_t* table, uint32_t entries, uint16_t n);
  void SetNozzleOffset(int64_t offset);
  void EnterEdgePhase(Phase phase, const int32_t* table, uint32_t entries, uint16_t n);

  // Moves.
  uint16_t m_b2LastMove{};
  uint16_t m_b2MovesThisPage{kNoMove};
  uint16_t m_b2MovesSinceLastSkip{kNoMove};
  uint32_t m_ab4Advances[kMaxEntries]{};
  uint8_t m_bAdvanceCount{};
  uint16_t m_b2RastersPerNozzle{1};  // X, at least 1
  Phase m_ePhase{Phase::kNone};

  // Bottom zone; a page end of 0 switches it and the edge-to-edge phases off.
  uint32_t m_b4PageEnd{};
  uint16_t m_b2BottomMove{};
  uint32_t m_b4BottomZoneStart{};

  // Nozzle sets: [0] slot 1, [1] slot 2.
  uint16_t m_ab2NormalMin[2]{};
  uint16_t m_ab2NormalMax[2]{};
  uint16_t m_ab2EdgeMin[2]{};
  uint16_t m_ab2EdgeMax[2]{};
  NozzleSet m_eCurrentSet{NozzleSet::kNormal};
  int32_t m_sb4NozzleOffset{};  // -80 ... 80

  // Edge to edge.
  uint32_t m_b4TopLimit{};
  uint32_t m_b4RampLimit{};
  uint32_t m_b4NormalLimit{};
  uint32_t m_fEdgeToEdge{};
  uint32_t m_ab4FirstList[kMaxEdgeEntries]{};
  uint8_t m_bFirstCount{};
  uint32_t m_ab4SecondList[kMaxEdgeEntries]{};
  uint8_t m_bSecondCount{};
  uint16_t m_b2EdgeMoveSum{};
  uint16_t m_b2LeadOutMoves{};
  uint32_t m_b4JumpZone{};

  // Underfeed.
  int32_t m_sb4Divisor{};     // D
  uint32_t m_b4Multiplier{};  // K
  uint32_t m_b4Feed{};        // P
  uint32_t m_b4NormalCycleTotal{};
  uint32_t m_b4EdgeCycleTotal{};
  uint32_t m_b4CurrentCycleTotal{};
  int32_t m_sb4Applied{};        // A
  int32_t m_sb4CurrentAdjust{};  // the current move's entry
  int32_t m_asb4NormalTable[kMaxEntries]{};
  int32_t m_asb4FirstEdgeTable[kMaxEntries]{};
  int32_t m_asb4SecondEdgeTable[kMaxEntries]{};
  uint32_t m_b4NormalEntries{};
  uint32_t m_b4FirstEdgeEntries{};
  uint32_t m_b4SecondEdgeEntries{};
};
