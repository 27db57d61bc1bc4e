// What the print modes of the plug-ins (Tessik, Sordavel, Vesprin) answer
// alike from their page state: job and printer information, printer family,
// segment orders, the one-pass flag, the swath type to build, the direction
// a slot prints in, the shingle range and the paper moves of the page. Each
// mode keeps its own state type; the answers here read the members they have
// in common:
//   jobInfo[2], printerInfo, verticalAdjust, printerFamily, printerSubFamily
//   segmentOrder[2][kMaxEntries], segmentOrderSize[2], onePassPrinting
//   swathTypes[kMaxEntries], swathTypeCount, currentSwathType, shingleRange
//   directionType[2]      0 alternate, 1 always direction 1, 2 always 0
//   currentDirection      the direction of the swath last sent
//   movesAtLastDirection  the paper moves of the page when it was chosen
// Header only: every plug-in compiles it with its own mode.
#pragma once

#include <diz/movement.h>
#include <diz/printmodeinfo.h>

#include <cstdint>

namespace printmode {

// The direction of a slot of direction type `type`: fixed for 1 and 2; an
// alternating slot keeps `current` only when `keep` says the paper has not
// moved since the last choice.
inline uint32_t DirectionOfType(uint32_t type, uint32_t current, bool keep) {
  if (type == 1) return 1;
  if (type == 2) return 0;
  return keep ? current : (current == 0 ? 1 : 0);
}

template <typename State>
class DIZ_EXPORT ModeWithState : public PrintModeInfo {
 public:
  void StartDocument(Movement* movement) override { m_pMovement = movement; }
  void GetJobInfo(JobInfo* info) override {
    if (!info) return;
    info[0] = m_State.jobInfo[0];
    info[1] = m_State.jobInfo[1];
  }
  void GetPrinterInfo(PrinterInfo* info) override {
    if (info) *info = m_State.printerInfo;
  }
  void SetVerticalAdjust(unsigned short adjust) override { m_State.verticalAdjust = adjust; }
  void SetPrinterFamily(tagPrinterFamily family) override { m_State.printerFamily = family; }
  tagPrinterFamily GetPrinterFamily() override { return static_cast<tagPrinterFamily>(m_State.printerFamily); }
  void SetPrinterSubFamily(tagPrinterSubFamily sub) override { m_State.printerSubFamily = sub; }
  tagPrinterSubFamily GetPrinterSubFamily() override {
    return static_cast<tagPrinterSubFamily>(m_State.printerSubFamily);
  }
  unsigned char* GetSegmentOrderArray(unsigned char slot) override {
    return slot > 1 ? nullptr : m_State.segmentOrder[slot];
  }
  uint16_t GetSegmentOrderSize(unsigned char slot) override { return slot > 1 ? 0 : m_State.segmentOrderSize[slot]; }
  void SetOnePassPrinting(unsigned int onePass) override { m_State.onePassPrinting = onePass; }
  uint32_t GetOnePassPrinting() override { return m_State.onePassPrinting; }

  // The direction TestPrintDirection gives, recorded as that of the swath
  // being sent, with the paper moves made so far.
  uint32_t GetPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) override {
    const uint16_t moves = GetMovesThisPage();
    const uint32_t direction = TestPrintDirection(slot, sameBandTest);
    m_State.movesAtLastDirection = moves;
    m_State.currentDirection = direction;
    return direction;
  }
  uint32_t GetDirectionType(tagDIZCartridgeLocationType slot) override { return m_State.directionType[SlotIndex(slot)]; }
  uint32_t GetShingleRange() override { return m_State.shingleRange; }
  // The swath-type sequence is read round and round.
  uint32_t GetSwathTypeToBuild() override {
    return m_State.swathTypes[m_State.currentSwathType % State::kMaxEntries];
  }
  void IncrementSwathTypeToBuild() override {
    if (++m_State.currentSwathType >= m_State.swathTypeCount) m_State.currentSwathType = 0;
  }
  uint16_t GetMovesThisPage() override { return m_pMovement ? m_pMovement->GetMovesThisPage() : 0; }
  // A head may wait for rows only once the shingle range has come in.
  uint32_t NotOKForHeadToWait(tagDIZCartridgeLocationType, unsigned short rows) override {
    return rows < m_State.shingleRange ? 1 : 0;
  }

 protected:
  static unsigned SlotIndex(tagDIZCartridgeLocationType slot) { return slot == CL_SLOT2 ? 1 : 0; }
  // The direction slot `slot` (0, 1) would print in now: an alternating slot
  // keeps the current direction when the caller tests the same band and the
  // paper has not moved since it was chosen, or when `keep` says so anyway.
  uint32_t DirectionOfSlot(unsigned slot, unsigned int sameBandTest, bool keep = false) {
    const bool samePaper = sameBandTest != 0 && GetMovesThisPage() == m_State.movesAtLastDirection;
    return DirectionOfType(m_State.directionType[slot], m_State.currentDirection, samePaper || keep);
  }

  State m_State;
  Movement* m_pMovement = nullptr;  // not owned
};

}  // namespace printmode
