// The print-mode object of the Sordavel printers ("SordavelPMI"): per page it
// picks the mode row of the page's descriptor (sordavelmodes.h), derives the
// shingle range, the edge-to-edge advance tables, the print directions and
// the head alignment, and sets up the Dorminth movement and heads; per swath
// it answers the swath builder's direction, segment, shift and movement
// questions.
//
// It owns its two printheads and two rotators (made at the first page; a
// slot-2 cartridge that needs the other head replaces head and rotator) and
// deletes them through their virtual destructors. The movement and the
// settings belong to the swath builder.
//
// One source makes both builds: with CVN_FAMILY_PB08 it is the pb08 revision
// (its own sub-family numbers in the underfeed, edge-to-edge and direction
// rules, selection without sub-family tests).
//
// The plug-in's factory hands it out as PrintModeInfo*, then void*.
#pragma once

#include <diz/printmodestate.h>

#include <cstdint>

class Rotator;
struct SordavelModeRow;

// Everything a page's mode holds, slot 1 then slot 2 in every pair.
struct SordavelModeState {
  static constexpr unsigned kMaxEntries = 64;
  static constexpr unsigned kMaxEdgeAdvances = 16;

  uint32_t inJumpZone = 0;
  uint8_t advanceCount = 0;
  uint8_t swathTypeCount = 0;
  uint16_t currentSwathType = 0;
  uint16_t movesAtLastDirection = 0;
  uint32_t swathTypes[kMaxEntries] = {};
  uint32_t onePassPrinting = 1;
  uint32_t currentDirection = 1;
  uint32_t directionType[2] = {1, 1};  // 0 bidirectional, 1 always 1, 2 always 0
  uint32_t shingleRange = 0;
  uint32_t advances[kMaxEntries] = {};
  int32_t advanceAdjust[kMaxEntries] = {};
  uint32_t bottomRasterLine = 0;
  uint8_t bopStepCount = 0;
  uint16_t bopSteps[kMaxEntries] = {};
  uint32_t bopDistance = 0;
  uint32_t bopLimit = 0;
  uint8_t bopRowsPerStep = 0;
  uint32_t compressionType = 3;
  uint8_t colorCount[2] = {};
  PrintModeInfo::JobInfo jobInfo[2] = {};
  PrintModeInfo::PrinterInfo printerInfo = {};
  uint16_t verticalAdjust = 14;
  uint8_t nominalVerticalAdjust = 14;
  uint8_t maximumVerticalAdjust = 28;
  // [table][slot][bank]: first and second mode for directions other than 1,
  // then first and second mode for direction 1.
  uint8_t shingleModes[4][2][3] = {{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}},
                                   {{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}};
  uint16_t skewAdjust[2] = {};
  uint8_t skewPattern[2] = {};
  uint8_t drops[2] = {};
  uint8_t nozzleTypes[2] = {};
  uint32_t combineRasters2To2[2] = {};
  uint32_t queueSplitType[2] = {};
  uint16_t printSpeed[2] = {};
  uint8_t passes[2] = {};
  uint32_t edgeToEdge = 0;
  uint32_t dualHead = 0;
  uint16_t segmentOrderSize[2] = {};
  uint8_t segmentOrder[2][kMaxEntries] = {};
  uint16_t currentSegment[2] = {};
  uint32_t e2eBottomLimitB = 0, e2eTopStart = 0, e2eTopEnd = 0, e2eBottomLimitA = 0;
  uint16_t e2eFirstNozzleA[2] = {}, e2eLastNozzleA[2] = {160, 160};
  uint16_t e2eFirstNozzleB[2] = {}, e2eLastNozzleB[2] = {160, 160};
  uint16_t minNozzle[2] = {}, maxNozzle[2] = {};
  uint16_t e2eAdvancesA[kMaxEdgeAdvances] = {}, e2eAdvancesB[kMaxEdgeAdvances] = {};
  uint8_t e2eAdvanceCountA = 0, e2eAdvanceCountB = 0;
  uint16_t bidiAlignment[2][3] = {}, farBidiAlignment[2][3] = {};
  int16_t shiftRemainderDir1[2][3] = {}, shiftRemainderDir0[2][3] = {};
  int16_t shiftStepsDir1[2][3] = {}, shiftStepsDir0[2][3] = {};
  int16_t nozzleOffsetLtoR[2][3] = {}, nozzleOffsetRtoL[2][3] = {};
  uint32_t lastTestedDirection = 1;
  uint32_t printerFamily = 0, printerSubFamily = 0, mediaType = 1;
  tagBinaryDescriptorInfo descriptor = {};
  uint8_t fireMultiplier[2] = {};
  uint32_t dataPresent[2] = {1, 1};
};

class SordavelPrintModeInfo : public printmode::ModeWithState<SordavelModeState> {
 public:
  SordavelPrintModeInfo();
  ~SordavelPrintModeInfo() override;

  uint32_t CalculateSwathStart(Printhead* head, unsigned char n) override;
  uint8_t GetShingleMode(unsigned char slot, unsigned char bank, unsigned int direction) override;
  uint8_t GetSecondShingleMode(unsigned char slot, unsigned char bank, unsigned int direction) override;
  uint32_t TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) override;
  void SetSkewAdjust(tagDIZCartridgeLocationType slot, unsigned short skew) override;
  void GetSkewPattern(tagDIZCartridgeLocationType slot, unsigned char* pattern) override;
  uint32_t OneHeadPrinting(tagDIZCartridgeLocationType slot) override;
  uint32_t SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes, unsigned short verticalAdjust,
                   unsigned int bottomRasterLine, unsigned int edgeToEdge, tagDIZCompressionType compression,
                   unsigned int dualHead, unsigned char alternateMode, unsigned short* printheadHeights,
                   tagDIZMediaType media) override;
  void SetCurrentSegment(tagDIZCartridgeLocationType slot, unsigned char segment) override;
  uint16_t GetVerticalMovement(int paperPosition) override;
  void GetPrintheads(Printhead** heads) override;
  uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color) override;
  uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color,
                                    unsigned short kind) override;
  uint32_t GetBottomRasterLineNumber() override;
  void IncrementSegment(tagDIZCartridgeLocationType slot, unsigned char n) override;
  uint8_t GetCurrentSegmentNumber(tagDIZCartridgeLocationType slot) override;
  void ResetPrinter() override;
  uint8_t CalculateHorizontalShift(unsigned char position, unsigned char bank, unsigned short flags, short* shift,
                                   tagDIZCartridgeLocationType slot) override;
  int32_t AdjustRLN(unsigned char color, tagDIZCartridgeLocationType slot) override;
  signed char CalculateSwathOffset(tagDIZCartridgeLocationType slot, unsigned char n) override;
  int CalculateUnderfeedAdjust(unsigned int advance) override;
  int GetUnderfeedAdjust() override;
  uint32_t CalcUnderfeedAdjustmentFactor() override;
  void SetAlignmentAdjust(unsigned short (*bidi)[3], unsigned short (*farBidi)[3], unsigned int* flags) override;
  void GetNozzleOffsets(short* s1EvenLtoR, short* s1EvenRtoL, short* s1OddLtoR, short* s1OddRtoL, short* s2EvenLtoR,
                        short* s2EvenRtoL, short* s2OddLtoR, short* s2OddRtoL) override;
  uint32_t InJumpZone() override;
  void SetDebugProperties(ZYTA::PROPERTIES* properties) override;
  void SetDataPresent(unsigned int* present) override;
  void SetupAlignment() override;
  void CalculateShingleRange() override;
  void TestInvariant(char*, int) override {}

  // Per colour of both slots: the nozzle offsets and the shift remainders and
  // steps of each direction, from the near and far bidirectional alignments.
  void FarBidiAdjustment();
  // The slot's job information for the mode's fire multiplier; a row width
  // that is no multiple of the column-group size is rounded up in `rowBytes`.
  void SetupJobInformation(unsigned slot, unsigned short* rowBytes);
  // The edge-to-edge nozzle ranges, advance tables and phase limits.
  void SetupEdge2Edge();

  // The mode row the last SetMode ran (null: none), and the whole state, for
  // tools and tests.
  const SordavelModeRow* GetCurrentModeRow() const { return m_pCurrentRow; }
  const SordavelModeState& GetState() const { return m_State; }

 private:
  bool EnsurePrintheads();
  void RunModeRow(const SordavelModeRow& row, unsigned short* rowBytes);
  void BuildEdgeTable(unsigned ref, unsigned factor, unsigned lastNozzle, uint16_t* table, uint8_t* count);
  bool IsSub42To45() const;

  ZYTA::PROPERTIES* m_pDebugProperties = nullptr;  // not owned
  Printhead* m_apPrintheads[2] = {};
  Rotator* m_apRotators[2] = {};
  int32_t m_sb4Slot2HeadKind = -1;  // slot-2 type the slot-2 head was made for
  const SordavelModeRow* m_pCurrentRow = nullptr;
};
