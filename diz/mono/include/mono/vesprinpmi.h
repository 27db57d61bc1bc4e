// The print modes of the Pellion/Vesprin printers ("VesprinPMI"): per page it
// turns the binary descriptor into passes, advances, shingle modes, segment
// orders and directions, sets the Pellion planner and heads up and aligns the
// two heads; per swath it answers the swath builder's direction, segment,
// shift and movement questions.
//
// It owns its two Pellion heads and two rotators (made at the first page) and
// deletes them through their virtual destructors. The planner and the
// settings belong to the swath builder.
#pragma once

#include <diz/printmodestate.h>

#include <cstdint>

class Rotator;

// Everything a page's mode holds; slot 0 (colour head) then slot 1 (black
// head) in every pair.
struct VesprinModeState {
  static constexpr unsigned kMaxEntries = 64;
  static constexpr unsigned kMaxEdgeAdvances = 16;

  tagBinaryDescriptorInfo descriptor = {};
  uint8_t interleave = 1;  // vertical interleave count n
  uint8_t advanceCount = 0;
  uint32_t advances[kMaxEntries] = {};
  uint32_t shingleRange = 0;
  uint8_t swathTypeCount = 0;
  uint16_t currentSwathType = 0;
  uint8_t swathTypes[kMaxEntries] = {};
  // [first, second][variant][slot][colour]
  uint8_t shingleModes[2][2][2][3] = {{{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}},
                                     {{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}}};
  uint8_t segmentOrder[2][kMaxEntries] = {};
  uint16_t segmentOrderSize[2] = {};
  uint16_t currentSegment[2] = {};
  uint16_t segmentCount[2] = {};  // segments per slot before the interleave repeat
  uint32_t directionType[2] = {1, 1};  // 0 alternate, 1 always direction 1, 2 always direction 0
  uint32_t currentDirection = 1;
  uint16_t movesAtLastDirection = 0;
  uint32_t onePassPrinting = 0;
  PrintModeInfo::JobInfo jobInfo[2] = {};
  PrintModeInfo::PrinterInfo printerInfo = {};
  uint16_t verticalAdjust = 14;
  uint16_t nominalVerticalAdjust = 14;
  uint16_t maximumVerticalAdjust = 28;
  uint16_t printSpeed[2] = {};
  uint8_t passes[2] = {};
  uint8_t drops[2] = {1, 1};
  uint8_t nozzleTypes[2] = {1, 1};
  uint8_t planeCount[2] = {};
  uint32_t queueSplitType[2] = {};
  uint32_t bottomRasterLine = 0;
  uint32_t edgeToEdge = 0;
  uint32_t compressionType = 3;
  uint32_t storedValue = 0;  // the SetMode argument nothing reads
  uint32_t mediaType = 0;
  uint16_t underfeed[2] = {};
  uint16_t skewAdjust[2] = {};
  uint32_t dataPresent[2] = {};
  uint32_t printerFamily = 0, printerSubFamily = 0;
  // Colour-to-colour adjustment of colours 1 and 2 (index by colour):
  // part steps and whole steps for direction 1 and direction 0.
  int16_t c2cPartDir1[3] = {}, c2cWholeDir1[3] = {};
  int16_t c2cPartDir0[3] = {}, c2cWholeDir0[3] = {};
  uint16_t alignment[2][3] = {}, farAlignment[2][3] = {};
  // Edge set-up.
  uint32_t topEdgeEnd = 0, transitionEnd = 0, middleEnd = 0, bottomEdgeStart = 0;
  uint16_t lowestNozzle[2] = {}, highestNozzle[2] = {};
  uint16_t topHighestNozzle[2] = {};
  uint16_t edgeAdvances[kMaxEdgeAdvances] = {};
  uint8_t edgeAdvanceCount = 0;
};

class DIZ_EXPORT VesprinPrintModeInfo : public printmode::ModeWithState<VesprinModeState> {
 public:
  // The family this object belongs to; only other families take the
  // planner's edge-to-edge moves.
  static constexpr uint32_t kFamily = 6;

  VesprinPrintModeInfo();
  ~VesprinPrintModeInfo() override;

  uint32_t CalculateSwathStart(Printhead* head, unsigned char k) override;
  uint8_t GetShingleMode(unsigned char slot, unsigned char color, unsigned int variant) override;
  uint8_t GetSecondShingleMode(unsigned char slot, unsigned char color, unsigned int variant) override;
  uint32_t TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) override;
  void SetSkewAdjust(tagDIZCartridgeLocationType slot, unsigned short skew) override;
  void GetSkewPattern(tagDIZCartridgeLocationType slot, unsigned char* pattern) override;
  uint32_t OneHeadPrinting(tagDIZCartridgeLocationType slot) override;
  // 1, or 0 when a head cannot be made or the descriptor (or a debugging
  // key) gives a mode that cannot be set up: no passes, no segments, a
  // resolution that divides to 0, more than 64 segment entries, an advance
  // of no lines.
  uint32_t SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes, unsigned short verticalAdjust,
                   unsigned int bottomRasterLine, unsigned int edgeToEdge, tagDIZCompressionType compression,
                   unsigned int storedValue, unsigned char unused, unsigned short* underfeed,
                   tagDIZMediaType media) override;
  void SetCurrentSegment(tagDIZCartridgeLocationType slot, unsigned char position) override;
  uint16_t GetVerticalMovement(int paperPosition) override;
  void GetPrintheads(Printhead** heads) override;
  uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char queue) override;
  uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char queue,
                                    unsigned short drop) override;
  uint32_t GetBottomRasterLineNumber() override;
  void IncrementSegment(tagDIZCartridgeLocationType slot, unsigned char k) override;
  uint8_t GetCurrentSegmentNumber(tagDIZCartridgeLocationType slot) override;
  void ResetPrinter() override;
  // `x` is the segment position, `counter` the nozzle's shift; answers the
  // position the nozzle's dots take.
  uint8_t CalculateHorizontalShift(unsigned char x, unsigned char color, unsigned short nozzle, short* counter,
                                   tagDIZCartridgeLocationType slot) override;
  int32_t AdjustRLN(unsigned char color, tagDIZCartridgeLocationType slot) override;
  signed char CalculateSwathOffset(tagDIZCartridgeLocationType slot, unsigned char k) override;
  int CalculateUnderfeedAdjust(unsigned int advance) override;
  int GetUnderfeedAdjust() override;
  // A signed divisor (-4 .. 7) carried in the unsigned result.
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

  // Passes, advances, swath types, job information, plane counts, shingle
  // modes and segment orders of the page's descriptor; false when the mode
  // cannot be set up (see SetMode).
  bool SetupMode(unsigned short* rowBytes);
  // The part and whole steps of colour 1 or 2 from a table of three
  // alignment values (colour 0 is the reference); answers the divisor, 0 for
  // any other colour.
  int Color2ColorAdjustment(const unsigned short* table, unsigned char color);
  // Edge positions and nozzle pairs for the planner.
  void SetupEdge2Edge();

  const VesprinModeState& GetState() const { return m_State; }

 private:
  bool EnsurePrintheads();
  void SetupJobInformation(unsigned slot, unsigned fireMultiplier, unsigned short* rowBytes);
  bool SetupSegmentOrder(unsigned slot, unsigned resolution, unsigned firing);
  uint32_t ReadSetting(const char* key, uint32_t fallback) const;

  ZYTA::PROPERTIES* m_pDebugProperties = nullptr;  // not owned
  Printhead* m_apPrintheads[2] = {};
  Rotator* m_apRotators[2] = {};
};
