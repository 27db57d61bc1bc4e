// Paper-movement planner seam: the object that decides, swath by swath, how
// far the paper advances before the next pass, which nozzles of each slot may
// fire on it and how much paper-feed (underfeed) correction goes with it.
// The swath builder creates it by the start-document name
// "MovementManagerClassName", hands it to the print mode and deletes it
// through the virtual destructor; only the print mode calls the operations.
//
// A plug-in factory answers the name with the object converted to Movement*
// first and then to void*: the swath builder converts the untyped pointer
// straight back.
//
// "pos" is the vertical page position of the next swath in raster lines as
// the print mode passes it (-1 before the first swath of a page). Slots are
// the cartridge slots (CL_SLOT1, CL_SLOT2). Tables are borrowed for the call.
#pragma once

#include <diz/binarydescriptor.h>
#include <diz/dizenums.h>

class DIZ_EXPORT Movement {
 public:
  Movement() = default;
  Movement(const Movement&) = delete;
  Movement& operator=(const Movement&) = delete;
  virtual ~Movement();

  // Advance in raster lines before the next swath, normal printing.
  virtual unsigned short GetVerticalMovement(int pos) = 0;
  // The same for edge-to-edge printing; also chooses the nozzle ranges.
  virtual unsigned short GetVerticalMovementE2E(int pos) = 0;

  // Set-up by print mode alone.
  virtual void InitializeMovement(const unsigned int* advances, unsigned char count,
                                  tagBinaryCMYKDescriptor descriptor) = 0;
  // Set-up of a page in normal printing: the advance table, lines per nozzle
  // pitch, the lowest and highest nozzle of each slot, the underfeed divisor
  // and scale.
  virtual void InitializeMovement(const unsigned int* advances, unsigned char count, unsigned short linesPerNozzle,
                                  const unsigned short* lowestNozzles, const unsigned short* highestNozzles,
                                  int underfeedDivisor, unsigned int underfeedScale) = 0;
  // Set-up of the bottom of the page.
  virtual void InitializeBOPMovement(const unsigned short* bottomMoves, unsigned char count, unsigned int zoneHeight,
                                     unsigned char repeatPeriod, unsigned int zoneStart, unsigned int bottomLimit) = 0;
  virtual void InitializeTOPMovement(unsigned short, unsigned int) = 0;
  virtual void InitializeTOPMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                                     unsigned char, const unsigned short*) = 0;
  virtual void InitializeMidMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                                     unsigned char, const unsigned short*) = 0;
  virtual void InitializeTransitionMovement(unsigned int, unsigned char, const unsigned short*,
                                            const unsigned short*, unsigned char, const unsigned short*) = 0;
  virtual void InitializeStayMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                                      unsigned char, const unsigned short*) = 0;
  virtual void InitializeFinalMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                                       unsigned char, const unsigned short*) = 0;
  // Set-up of edge-to-edge printing for a page: the four phase limits, then
  // the bottom edge's nozzle pairs and advances, then the top edge's.
  virtual void InitializeE2EMovement(unsigned int topEdgeEnd, unsigned int transitionEnd, unsigned int middleEnd,
                                     unsigned int bottomEdgeStart, const unsigned short* bottomLowest,
                                     const unsigned short* bottomHighest, unsigned char bottomCount,
                                     const unsigned short* bottomAdvances, const unsigned short* topLowest,
                                     const unsigned short* topHighest, unsigned char topCount,
                                     const unsigned short* topAdvances) = 0;

  // Restarts the move count of a page.
  virtual void ResetPrinter() = 0;
  // Moves counted by GetVerticalMovement since the page set-up, minus one.
  virtual unsigned short GetMovesSinceLastSkip() = 0;
  // Slot 1's current range without shifts.
  virtual unsigned short GetMaxNozzle() = 0;
  virtual unsigned short GetMinNozzle() = 0;
  // The slot's range for the current move, shifts included.
  virtual unsigned short GetMaxNozzle(tagDIZCartridgeLocationType slot) = 0;
  virtual unsigned short GetMinNozzle(tagDIZCartridgeLocationType slot) = 0;
  // Index of the current move on the page.
  virtual unsigned short GetMovesThisPage() = 0;
  // Underfeed increment for one more advance; the second form first sets the
  // base the correction is computed against.
  virtual int CalculateUnderfeedAdjust(unsigned int advance) = 0;
  virtual int CalculateUnderfeedAdjust(unsigned int advance, unsigned int base) = 0;
  // Underfeed increment that goes with the current move.
  virtual int GetUnderfeedAdjust() = 0;
  // Non-zero while the planner is in a jump zone.
  virtual int InJumpZone() = 0;
  virtual void TestInvariant(char* where, int line) = 0;
};
