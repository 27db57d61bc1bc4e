// A print mode, a printhead and a movement planner for testing the swath
// builder before the real ones exist: one three-colour head in cartridge
// slot 1, one or two passes. The mode reads its settings from the swath
// builder's property set (section "ESwathBuilder"):
//   "TestPasses"          1 (default) or 2: advance = nozzles / passes
//   "TestNozzles"         nozzles per colour, a multiple of 8 (default 16)
//   "TestShingleMode"     shingle mode of every bank (default 1 for one pass,
//                         2 for two passes)
//   "TestOnePassPrinting" the mode's one-pass flag (default 1 for one pass)
//   "TestBidirectional"   1 (default): directions alternate swath by swath
//   "TestRefusePage"      1: SetMode refuses every page
// The library serves "TestPMI" and "TestMovement" by name; it is never
// installed.
#pragma once

#include <diz/movement.h>
#include <diz/printhead.h>
#include <diz/printmodeinfo.h>
#include <diz/rotator.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace testswath {

// The test print mode moves the paper itself; the planner only has to exist.
class TestMovement : public Movement {
 public:
  ~TestMovement() override;
  static std::atomic<int> s_live;  // planners that exist now
  TestMovement();

  unsigned short GetVerticalMovement(int) override { return 0; }
  unsigned short GetVerticalMovementE2E(int) override { return 0; }
  void InitializeMovement(const unsigned int*, unsigned char, tagBinaryCMYKDescriptor) override {}
  void InitializeMovement(const unsigned int*, unsigned char, unsigned short, const unsigned short*,
                          const unsigned short*, int, unsigned int) override {}
  void InitializeBOPMovement(const unsigned short*, unsigned char, unsigned int, unsigned char, unsigned int,
                             unsigned int) override {}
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
  void InitializeE2EMovement(unsigned int, unsigned int, unsigned int, unsigned int, const unsigned short*,
                             const unsigned short*, unsigned char, const unsigned short*, const unsigned short*,
                             const unsigned short*, unsigned char, const unsigned short*) override {}
  void ResetPrinter() override {}
  unsigned short GetMovesSinceLastSkip() override { return 0; }
  unsigned short GetMaxNozzle() override { return 0; }
  unsigned short GetMinNozzle() override { return 0; }
  unsigned short GetMaxNozzle(tagDIZCartridgeLocationType) override { return 0; }
  unsigned short GetMinNozzle(tagDIZCartridgeLocationType) override { return 0; }
  unsigned short GetMovesThisPage() override { return 0; }
  int CalculateUnderfeedAdjust(unsigned int) override { return 0; }
  int CalculateUnderfeedAdjust(unsigned int, unsigned int) override { return 0; }
  int GetUnderfeedAdjust() override { return 0; }
  int InJumpZone() override { return 0; }
  void TestInvariant(char*, int) override {}
};

// Slot 1, cartridge type CMY, three colours of `nozzles` nozzles, fire
// groups of eight nozzles one byte apart. Left to right, group g fires
// nozzles g, g + G, g + 2G, ... (G groups); right to left the same order
// backwards.
class TestPrinthead : public Printhead {
 public:
  explicit TestPrinthead(uint16_t nozzles);
  ~TestPrinthead() override;
  void GetColorDelays(int* delays) override;
  static std::atomic<int> s_live;  // heads that exist now

 private:
  std::vector<unsigned short> m_mapLtoR, m_mapRtoL;
};

class TestPrintModeInfo : public PrintModeInfo {
 public:
  static constexpr int32_t kDescriptor = 1000;  // the descriptor number the test pages carry

  TestPrintModeInfo();
  ~TestPrintModeInfo() override;

  void StartDocument(Movement* movement) override { m_pMovement = movement; }
  void GetJobInfo(JobInfo* info) override;
  void GetPrinterInfo(PrinterInfo* info) override { *info = m_PrinterInfo; }
  void SetVerticalAdjust(unsigned short adjust) override { m_b2VerticalAdjust = adjust; }
  void SetPrinterFamily(tagPrinterFamily family) override { m_eFamily = family; }
  tagPrinterFamily GetPrinterFamily() override { return m_eFamily; }
  void SetPrinterSubFamily(tagPrinterSubFamily subFamily) override { m_eSubFamily = subFamily; }
  tagPrinterSubFamily GetPrinterSubFamily() override { return m_eSubFamily; }
  uint32_t CalculateSwathStart(Printhead* head, unsigned char color) override;
  uint8_t GetShingleMode(unsigned char slot, unsigned char bank, unsigned int variant) override;
  uint8_t GetSecondShingleMode(unsigned char, unsigned char, unsigned int) override { return 0; }
  unsigned char* GetSegmentOrderArray(unsigned char) override { return m_abSegmentOrder; }
  uint16_t GetSegmentOrderSize(unsigned char) override { return 1; }
  uint32_t TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) override;
  uint32_t GetPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) override;
  uint32_t GetShingleRange() override { return m_b2Nozzles; }
  uint32_t GetSwathTypeToBuild() override { return CL_SLOT1; }
  void SetSkewAdjust(tagDIZCartridgeLocationType, unsigned short) override {}
  void GetSkewPattern(tagDIZCartridgeLocationType, unsigned char* pattern) override { *pattern = 0; }
  void SetOnePassPrinting(unsigned int onePass) override { m_fOnePass = onePass; }
  uint32_t GetOnePassPrinting() override { return m_fOnePass; }
  uint32_t OneHeadPrinting(tagDIZCartridgeLocationType slot) override { return slot == CL_SLOT1 ? 1 : 0; }
  uint32_t SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes, unsigned short verticalAdjust,
                   unsigned int bottomRasterLine, unsigned int edgeToEdge, tagDIZCompressionType compression,
                   unsigned int dualHead, unsigned char alternateMode, unsigned short* printheadHeights,
                   tagDIZMediaType media) override;
  void SetCurrentSegment(tagDIZCartridgeLocationType, unsigned char) override {}
  void IncrementSwathTypeToBuild() override {}
  uint16_t GetVerticalMovement(int paperPosition) override;
  uint16_t GetMovesThisPage() override { return m_b2Moves; }
  uint32_t NotOKForHeadToWait(tagDIZCartridgeLocationType, unsigned short rows) override {
    return rows < GetShingleRange() ? 1 : 0;
  }
  void GetPrintheads(Printhead** heads) override;
  uint16_t GetColorLayerQueueNumber(Printhead*, unsigned short, unsigned char color) override { return color; }
  uint16_t GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color,
                                    unsigned short drop) override;
  uint32_t GetBottomRasterLineNumber() override { return m_b4Bottom; }
  void IncrementSegment(tagDIZCartridgeLocationType, unsigned char) override {}
  uint8_t GetCurrentSegmentNumber(tagDIZCartridgeLocationType) override { return 0; }
  void ResetPrinter() override { m_b2Moves = 0; }
  uint32_t GetDirectionType(tagDIZCartridgeLocationType) override { return m_fBidirectional ? 0 : 1; }
  uint8_t CalculateHorizontalShift(unsigned char, unsigned char, unsigned short, short*,
                                   tagDIZCartridgeLocationType) override {
    return 0;
  }
  int32_t AdjustRLN(unsigned char, tagDIZCartridgeLocationType) override { return 0; }
  signed char CalculateSwathOffset(tagDIZCartridgeLocationType, unsigned char) override { return 0; }
  int CalculateUnderfeedAdjust(unsigned int) override { return 0; }
  int GetUnderfeedAdjust() override { return 0; }
  uint32_t CalcUnderfeedAdjustmentFactor() override { return 0; }
  void SetAlignmentAdjust(unsigned short (*)[3], unsigned short (*)[3], unsigned int* flags) override;
  void GetNozzleOffsets(short* a, short* b, short* c, short* d, short* e, short* f, short* g, short* h) override;
  uint32_t InJumpZone() override { return 0; }
  void SetDebugProperties(ZYTA::PROPERTIES* properties) override { m_pProperties = properties; }
  void SetDataPresent(unsigned int*) override {}
  void SetupAlignment() override {}
  void CalculateShingleRange() override {}
  void TestInvariant(char*, int) override {}

  Printhead* GetHead() const { return m_pHead; }
  Movement* GetMovement() const { return m_pMovement; }
  uint16_t GetAdvance() const { return static_cast<uint16_t>(m_b2Nozzles / m_b2Passes); }

 private:
  uint32_t Setting(const char* key, uint32_t fallback) const;

  ZYTA::PROPERTIES* m_pProperties = nullptr;  // the swath builder's
  Movement* m_pMovement = nullptr;            // the swath builder's
  TestPrinthead* m_pHead = nullptr;           // owned
  Rotator8 m_Rotator;
  JobInfo m_aJobInfo[2] = {};
  PrinterInfo m_PrinterInfo = {};
  tagPrinterFamily m_eFamily = PF_NOT_SET;
  tagPrinterSubFamily m_eSubFamily = PSF_NOT_SET;
  uint16_t m_b2Nozzles = 16;
  uint16_t m_b2Passes = 1;
  uint8_t m_bShingleMode = 1;
  uint32_t m_fOnePass = 1;
  uint32_t m_fBidirectional = 1;
  uint32_t m_b4Bottom = 0;
  uint16_t m_b2Moves = 0;
  uint16_t m_b2VerticalAdjust = 0;
  unsigned char m_abSegmentOrder[1] = {0};
};

}  // namespace testswath
