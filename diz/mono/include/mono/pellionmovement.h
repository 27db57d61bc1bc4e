// The paper-movement planner of the Pellion heads ("PellionMovement"). It
// plans like the Dorminth planner with a taller head (a normal cycle of up to
// 312 lines per column, a look-ahead of 300, shifts of up to 160 nozzles),
// fits bottom moves to a grid of four lines instead of the advance's parity,
// keeps no underfeed, and has its own edge-to-edge rule, which ends with a
// bottom-edge nozzle pair. Tables keep the Dorminth planner's capacities.
#pragma once

#include <dorminth/movement.h>

class PellionMovement : public DorminthMovement {
 public:
  static constexpr unsigned kCycleNozzles = 312;
  static constexpr unsigned kEdgeCycleNozzles = 160;
  static constexpr unsigned kLookAheadNozzles = 300;
  static constexpr int kMaxNozzleShift = 160;

  PellionMovement();
  ~PellionMovement() override;

  unsigned short GetVerticalMovementE2E(int pos) override;
  void InitializeE2EMovement(unsigned int topEdgeEnd, unsigned int transitionEnd, unsigned int middleEnd,
                             unsigned int bottomEdgeStart, const unsigned short* bottomLowest,
                             const unsigned short* bottomHighest, unsigned char bottomCount,
                             const unsigned short* bottomAdvances, const unsigned short* topLowest,
                             const unsigned short* topHighest, unsigned char topCount,
                             const unsigned short* topAdvances) override;
  void ResetPrinter() override;
  int CalculateUnderfeedAdjust(unsigned int) override { return 0; }
  int CalculateUnderfeedAdjust(unsigned int, unsigned int) override { return 0; }
  int GetUnderfeedAdjust() override { return 0; }

  // The grid rule of a bottom move: `target` raised or set by the advance's
  // residue mod 4, then at two lines per nozzle moved by four away from the
  // last move's grid (down, unless the advance is at least target + 4; with
  // `upAllowed` false only down).
  static unsigned short GridAdjusted(uint32_t target, uint16_t advance, uint16_t linesPerNozzle, uint16_t lastMove,
                                     bool upAllowed);

 protected:
  unsigned short AdjustedToAdvance(uint32_t target, uint16_t advance) const override;
  unsigned short ZoneMove(uint64_t pos, uint16_t advance) const override;

 private:
  uint32_t m_b4MiddleEnd{};
};
