// Printhead seam: the geometry of one printhead that the print controller
// needs to turn colour-layer rows into swath bytes, and the per-mode settings
// the print mode writes before a page. Concrete heads fill the geometry in
// their constructors; the print mode that creates a head deletes it, through
// the virtual destructor.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

namespace ZYTA {
class PROPERTIES;
}
class Rotator;

// How a head's queues share a plane's rows (see PrintController).
typedef DIZ_ENUM(tagQueueSplitType){QS_NONE = 0, QS_MONO_SPLIT = 1, QS_ROWS_IN_TURN = 2} tagQueueSplitType;

class DIZ_EXPORT Printhead {
 public:
  static constexpr unsigned kMaxQueues = 13;
  static constexpr unsigned kMaxColors = 4;
  static constexpr unsigned kModeEntries = 3;

  Printhead();
  Printhead(const Printhead&) = delete;
  Printhead& operator=(const Printhead&) = delete;
  virtual ~Printhead();

  // The head's virtual operations; the base bodies serve heads that have
  // nothing of their own to say.
  virtual void GetColorDelays(int* delays);
  virtual unsigned short MapNozzleNumToRLN(unsigned short nozzle);  // nozzle mod nozzles per colour
  virtual void SetStaggerAmount();
  virtual void GetStaggerAmount(unsigned int* amounts);
  virtual void GetColorbankOffset(unsigned short* offsets, unsigned char, unsigned char);
  virtual unsigned char GetHeadData(unsigned char bank);
  virtual void SetNozzleMap();
  virtual void SetNozzleMap(unsigned short setting, unsigned char* pattern);

  // A pointer value published in a property list ("Slot1PrintHead") as a
  // head, only when it names a head that exists now. Values that come from a
  // recording name nothing this process made and give null.
  static Printhead* FromProperty(ZYTA::PROPERTIES* properties, const char* key, const char* section = "Standard");

  void InitializePrinthead(unsigned char queuesNeeded, unsigned int combineRasters2To2, unsigned short printSpeed,
                           unsigned char passes, tagQueueSplitType splitType);
  // 0 when the nozzle lies in one of the colour groups' current ranges.
  unsigned int IsNozzleNotInRange(unsigned short nozzle);
  // The nozzle's horizontal shift at `resolution`, from the colour's table.
  short GetNozzleHorzShiftAmt(unsigned char color, unsigned short nozzle, unsigned short resolution);
  // Left-to-right map for any non-zero direction, right-to-left for 0.
  const unsigned short* GetNozzleMap(unsigned int direction) const;
  unsigned short GetCurrentHeadSize();
  unsigned short GetTotalHeadHeight();

  unsigned char GetFiregroupsPerByte() const { return m_bFiregroupsPerByte; }
  unsigned short GetFiregroupByteSize() const { return m_b2FiregroupByteSize; }
  unsigned short GetFiregroupResolutionMultiplier() const { return m_b2FiregroupResolutionMultiplier; }
  unsigned short GetNumberOfColorsOnHead() const { return m_b2ColorsOnHead; }
  unsigned short GetNumberColorsInFiregroup() const { return m_b2ColorsInFiregroup; }
  unsigned short GetVerticalAdjust() const { return m_b2VerticalAdjust; }
  void SetVerticalAdjust(unsigned short value) { m_b2VerticalAdjust = value; }
  unsigned char GetNumberOfQueuesPerColor() const { return m_bQueuesPerColor; }
  tagQueueSplitType GetQueueSplitType() const { return m_eQueueSplitType; }
  unsigned char GetReadsPerPass() const { return m_bReadsPerPass; }
  unsigned char GetNumberOfQueuesNeeded() const { return m_bQueuesNeeded; }
  void SetNumberOfQueuesNeeded(unsigned char n) { m_bQueuesNeeded = n; }
  unsigned char GetNumNozzleTypes() const { return m_bNozzleTypes; }
  void SetNumNozzleTypes(unsigned char n) { m_bNozzleTypes = n; }
  unsigned short GetQueueSize(unsigned char queue) const { return queue < kMaxQueues ? m_ab2QueueSize[queue] : 0; }
  unsigned short GetMinNozzle() const { return m_b2LowestNozzle; }
  void SetMinNozzle(unsigned short n) { m_b2LowestNozzle = n; }
  unsigned short GetMaxNozzle() const { return m_b2HighestNozzle; }
  void SetMaxNozzle(unsigned short n) { m_b2HighestNozzle = n; }
  unsigned char GetDrops() const { return m_bDrops; }
  void SetDrops(unsigned char n) { m_bDrops = n; }
  unsigned int CombineRasters2To2() const { return m_fCombineRasters2To2; }
  void AssignRotator(Rotator* rotator) { m_pRotator = rotator; }
  Rotator* GetRotator() const { return m_pRotator; }
  unsigned short GetLogicalHeadSize() const { return m_b2LogicalHeadSize; }
  short GetNozzleAdjustAmount() const { return m_sb2NozzleAdjust; }
  void SetNozzleAdjustAmount(short n) { m_sb2NozzleAdjust = n; }
  unsigned short GetMinNozzleForTheMode(unsigned char mode) const;
  void SetMinNozzleForTheMode(unsigned char mode, unsigned short nozzle);
  unsigned short GetMaxNozzleForTheMode(unsigned char mode) const;
  void SetMaxNozzleForTheMode(unsigned char mode, unsigned short nozzle);
  tagDIZCartridgeType GetHeadType() const { return m_eHeadType; }
  tagDIZCartridgeLocationType GetSlotType() const { return m_eSlotType; }
  unsigned short GetVerticalHeadResolution() const { return m_b2VerticalHeadResolution; }
  unsigned short GetPrintSpeed() const { return m_b2PrintSpeed; }
  unsigned char GetNumPasses() const { return m_bPasses; }
  void SetDebugProperties(ZYTA::PROPERTIES* properties) { m_pDebugProperties = properties; }
  unsigned char IsActive() const { return m_bActive; }
  void SetActive(unsigned char active) { m_bActive = active; }
  unsigned short GetNozzlesPerColor() const { return m_b2NozzlesPerColor; }
  void TestInvariant(char*, int) {}

 protected:
  uint8_t m_bActive;  // takes part in printing; set by the print mode
  uint16_t m_b2VerticalAdjust;
  uint8_t m_bReadsPerPass;
  uint8_t m_bQueuesNeeded;
  uint16_t m_ab2QueueSize[kMaxQueues];
  int32_t m_asb4ColorOffset[kMaxColors];  // nozzle rows per colour column
  const unsigned short* m_pb2NozzleMapLtoR;  // 1-based nozzle numbers, firing order
  const unsigned short* m_pb2NozzleMapRtoL;
  const unsigned short* m_apb2HorzShift[3];  // pixels at m_b2ShiftResolution
  uint16_t m_b2LowestNozzle;
  uint16_t m_b2HighestNozzle;
  uint16_t m_b2FiregroupResolutionMultiplier;
  uint16_t m_b2ColorGroupCount;
  uint8_t m_bDrops;
  uint32_t m_fCombineRasters2To2;
  uint16_t m_ab2LowestNozzleForMode[kModeEntries];
  uint16_t m_ab2HighestNozzleForMode[kModeEntries];
  int16_t m_sb2NozzleAdjust;
  uint8_t m_bNozzleTypes;
  uint8_t m_bQueuesPerColor;
  uint16_t m_b2ColorsInFiregroup;
  tagDIZCartridgeType m_eHeadType;
  tagDIZCartridgeLocationType m_eSlotType;
  tagQueueSplitType m_eQueueSplitType;
  uint16_t m_b2FiregroupByteSize;
  uint16_t m_b2NozzlesPerColor;
  uint16_t m_b2CurrentHeadSize;
  uint16_t m_b2LogicalHeadSize;
  uint16_t m_b2ColorsOnHead;
  uint16_t m_b2VerticalHeadResolution;
  uint16_t m_b2ShiftResolution;
  uint8_t m_bFiregroupsPerByte;
  Rotator* m_pRotator;  // not owned
  uint16_t m_b2PrintSpeed;
  uint8_t m_bPasses;
  uint16_t m_b2NozzleRowModulus;
  uint16_t m_ab2ColorbankOffset[3];
  uint8_t m_bHeadData;
  ZYTA::PROPERTIES* m_pDebugProperties;  // not owned
};
