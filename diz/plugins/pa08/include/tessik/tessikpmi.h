// The print-mode object of the pa08 printers ("TessikPMI"). At every page
// start it runs the set-up row of the page's descriptor (tessiksetups.h),
// derives the shingle range and the edge-to-edge move table, aligns the two
// heads, turns the device's bidirectional values into colour shifts and hands
// the movement its advances, bottom-of-page values and edge-to-edge phases;
// per swath it answers head, direction, segment, queue, shift and paper-move
// questions of the swath builder.
//
// It owns its two Brackwen printheads and one Rotator8 each (made at the
// first page; a page whose slot-2 cartridge needs the other head replaces
// head and rotator) and deletes them through their virtual destructors. The
// movement and the settings list belong to the swath builder.
//
// The plug-in's factory hands it out as PrintModeInfo*, then void*.
#pragma once

#include <diz/printmodestate.h>

#include <cstdint>

class Rotator;
struct TessikSetupRow;

// Everything a page's mode holds; pairs are slot 1, slot 2.
struct TessikModeState {
  static constexpr unsigned kMaxEntries = 64;
  static constexpr unsigned kMaxSwathOffsets = 8;

  uint32_t printerFamily = 0, printerSubFamily = 0;
  tagBinaryDescriptorInfo descriptorInfo = {};
  uint32_t pageRasters = 0;
  uint32_t edgeToEdge = 0;
  uint16_t colorHeadHeight[2] = {};
  uint16_t verticalAdjust = 14;
  uint16_t skewValue[2] = {};
  uint8_t queuesNeeded[2] = {};
  uint8_t drops[2] = {1, 1};
  uint8_t nozzleTypes[2] = {1, 1};
  uint32_t combineRasters[2] = {};
  uint32_t queueSplit[2] = {};
  uint16_t printSpeed[2] = {30, 30};
  uint8_t headPasses[2] = {1, 1};
  uint8_t unitMultiplier[2] = {1, 1};
  uint32_t onePassPrinting = 1;
  uint32_t currentDirection = 1;
  uint16_t movesAtLastDirection = 0;
  uint32_t lastTestedDirection = 1;
  uint32_t directionType[2] = {1, 1};  // 0 bidirectional, 1 always 1, 2 always 0
  uint8_t swathTypeCount = 0;
  uint32_t swathTypes[kMaxEntries] = {};
  uint16_t currentSwathType = 0;
  // [set][slot][bank]
  uint8_t shingleModes[2][2][3] = {{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}};
  uint8_t secondShingleModes[2][2][3] = {{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}};
  uint16_t segmentOrderSize[2] = {};
  uint8_t segmentOrder[2][kMaxEntries] = {};
  uint16_t segmentIndex[2] = {};
  uint8_t swathOffsetCycle[2] = {1, 1};
  uint8_t swathOffsets[2][kMaxSwathOffsets] = {};
  int32_t swathCounter[2] = {-1, -1};
  uint16_t rastersPerShingleGroup = 0;
  uint8_t totalMaskSets = 0;
  int32_t lastSwathStart = -1;
  PrintModeInfo::JobInfo jobInfo[2] = {};
  PrintModeInfo::PrinterInfo printerInfo = {};

  // Alignment and colour-to-colour adjustment.
  uint8_t nominalVerticalAdjust = 14;
  uint8_t maxVerticalAdjust = 28;
  // [colour - 1][direction]: {fraction, whole} of magenta and yellow against
  // cyan, for print direction 0 and 1.
  int16_t colorShift[2][2][2] = {};

  // Paper movement and edge to edge.
  uint8_t advanceCount = 0;
  int32_t advanceAdjust[2] = {};
  uint32_t advances[kMaxEntries] = {};
  uint32_t shingleRange = 0;
  uint8_t bopMoveCount = 0;
  uint16_t bopMoves[kMaxEntries] = {};
  uint32_t bopZone = 0;
  uint8_t bopCycle = 0;
  uint16_t normalMinNozzle[2] = {}, normalMaxNozzle[2] = {};
  uint16_t e2eMinNozzle[2] = {}, e2eMaxNozzle[2] = {};
  uint8_t e2eMoveCount = 0;
  uint16_t e2eMoves[kMaxEntries] = {};
  uint32_t e2eTopLimit = 0, e2eTopLimit2 = 0, e2eBottomLimit = 0, e2eBottomLimit2 = 0;
};

class TessikPrintModeInfo : public printmode::ModeWithState<TessikModeState> {
 public:
  TessikPrintModeInfo();
  ~TessikPrintModeInfo() override;

  uint32_t CalculateSwathStart(Printhead* head, unsigned char column) override;
  uint8_t GetShingleMode(unsigned char slot, unsigned char bank, unsigned int set) override;
  uint8_t GetSecondShingleMode(unsigned char slot, unsigned char bank, unsigned int set) override;
  uint32_t TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int keep) override;
  void SetSkewAdjust(tagDIZCartridgeLocationType slot, unsigned short skew) override;
  void GetSkewPattern(tagDIZCartridgeLocationType slot, unsigned char* pattern) override;
  uint32_t OneHeadPrinting(tagDIZCartridgeLocationType slot) override;
  uint32_t SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes, unsigned short verticalAdjust,
                   unsigned int pageRasters, unsigned int edgeToEdge, tagDIZCompressionType compression,
                   unsigned int dualHead, unsigned char shingleOption, unsigned short* headHeights,
                   tagDIZMediaType media) override;
  void SetCurrentSegment(tagDIZCartridgeLocationType slot, unsigned char step) override;
  uint16_t GetVerticalMovement(int position) override;
  void GetPrintheads(Printhead** heads) override;
  uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char color) override;
  uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char color,
                                    unsigned short drop) override;
  uint32_t GetBottomRasterLineNumber() override;
  void IncrementSegment(tagDIZCartridgeLocationType slot, unsigned char step) override;
  uint8_t GetCurrentSegmentNumber(tagDIZCartridgeLocationType slot) override;
  void ResetPrinter() override;
  uint8_t CalculateHorizontalShift(unsigned char position, unsigned char color, unsigned short nozzle, short* shift,
                                   tagDIZCartridgeLocationType slot) override;
  int32_t AdjustRLN(unsigned char color, tagDIZCartridgeLocationType slot) override;
  signed char CalculateSwathOffset(tagDIZCartridgeLocationType slot, unsigned char unit) override;
  int CalculateUnderfeedAdjust(unsigned int advance) override;
  int GetUnderfeedAdjust() override;
  uint32_t CalcUnderfeedAdjustmentFactor() override;
  void SetAlignmentAdjust(unsigned short (*nearValues)[3], unsigned short (*farValues)[3],
                          unsigned int* dataPresent) override;
  void GetNozzleOffsets(short* s1EvenLtoR, short* s1EvenRtoL, short* s1OddLtoR, short* s1OddRtoL, short* s2EvenLtoR,
                        short* s2EvenRtoL, short* s2OddLtoR, short* s2OddRtoL) override;
  uint32_t InJumpZone() override;
  void SetDebugProperties(ZYTA::PROPERTIES* properties) override;
  uint16_t GetNumOfRastersInOneShingleGroup() override;
  uint8_t GetTotalNumOfMaskSets() override;
  void SetDataPresent(unsigned int* present) override;
  void SetupAlignment() override;
  void CalculateShingleRange() override;
  void TestInvariant(char*, int) override {}

  // The slot's job information; a row width that is no multiple of the
  // input pixels per head column is rounded up in `rowBytes`.
  void SetupJobInformation(tagDIZCartridgeLocationType slot, unsigned short* rowBytes, const unsigned char* multipliers);
  // The edge-to-edge nozzle windows, move table and phase limits.
  void SetupEdge2Edge();
  // Magenta (1) or yellow (2) against cyan from the near values; other
  // colours change nothing.
  void Color2ColorAdjustment(unsigned short (*nearValues)[3], unsigned char color);
  // One set-up function of the table: fills the mode members of the page.
  void RunSetup(const TessikSetupRow& row, unsigned short* rowBytes);

  // The set-up the last SetMode ran (null: none) and the whole state, for
  // tools and tests.
  const TessikSetupRow* GetCurrentSetup() const { return m_pSetup; }
  const TessikModeState& GetState() const { return m_State; }

 private:
  // What CalculateHorizontalShift does for one slot, direction and colour,
  // decided whenever the page, a skew value or the colour shifts change: it
  // runs for every nozzle of every swath, so a call reads one entry. An
  // entry whose position stays has no columns and the mask 0xFF.
  struct alignas(16) ShiftStep {
    uint32_t skewFrom = ~0u;   // first nozzle the skew corrects (~0: none)
    int16_t fraction = 0;      // the colour's shift in this direction
    int16_t whole = 0;
    int8_t skewDelta = 0;
    uint8_t columns = 0;       // input pixels per head column
    uint8_t columnMask = 0xFF; // columns - 1 when they are a power of two
    bool powerOfTwo = true;
  };
  void UpdateShiftSteps(unsigned slot);

  bool EnsurePrintheads();
  unsigned SlotType(unsigned slot) const;
  uint16_t RastersPerNozzleRow(unsigned slot) const;

  ZYTA::PROPERTIES* m_pDebugProperties = nullptr;  // not owned
  Printhead* m_apPrintheads[2] = {};
  Rotator* m_apRotators[2] = {};
  bool m_fSlot2Photo = false;  // the slot-2 head is the photo head
  const TessikSetupRow* m_pSetup = nullptr;
  ShiftStep m_aShiftSteps[2][2][4];  // [slot][last tested direction != 0][colour 0, 1, 2, other]
};
