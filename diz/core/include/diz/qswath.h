// One printhead swath on its way to the command generator: the builder's
// swath record (the "Next" members describe the swath that follows) and the
// swath bytes, lent by the builder.
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

#include <cstdint>

class DIZ_EXPORT QSwath : public ZYTA::QObject {
 public:
  QSwath();
  ~QSwath() override;

  ZYTA::QObject* Duplicate() override;  // properties only
  int Serialize(ZYTA::SWrite* writer) override;
  // Swath bytes read here belong to this object and are freed with it.
  int Deserialize(ZYTA::SRead* reader) override;

  unsigned char* m_pbSwathData;   // not recorded
  unsigned char* m_pbSwathStart;  // lent by the builder
  uint16_t m_b2Resolution;
  uint16_t m_b2FiregroupCount;
  uint16_t m_b2CyanFiregroupCount;
  uint16_t m_b2YellowFiregroupCount;
  uint16_t m_b2MagentaFiregroupCount;
  uint16_t m_b2LeftPrintPos;
  uint16_t m_b2NextLeftPrintPos;
  uint16_t m_b2NextRightPrintPos;
  uint16_t m_b2RightPrintPos;
  uint16_t m_b2CyanStartPos;
  uint16_t m_b2MagentaStartPos;
  uint16_t m_b2YellowStartPos;
  uint32_t m_ab4DotCount[6];  // the first three are recorded
  uint32_t m_b4NextVertMoveBeforePrint;
  uint32_t m_b4SwathLength;
  uint32_t m_b4VertMoveBeforePrint;
  uint8_t m_bBytesPerFireGroup;
  tagDIZCompressionType m_eCompression;
  uint32_t m_fEmptySwath;
  uint32_t m_ePrintHead;
  uint32_t m_eSlotType;
  uint32_t m_eNextPrintHead;
  uint32_t m_eNextSlotType;
  uint32_t m_ePrintDirection;
  uint32_t m_eNextPrintDirection;
  uint16_t m_b2SwathNozzelByteSize;
  uint8_t m_bOverflow;
  uint32_t m_b4SwathByteSize;
  uint16_t m_b2NextFiregroupCount;
  uint16_t m_b2NextCyanFiregroupCount;
  uint16_t m_b2NextYellowFiregroupCount;
  uint16_t m_b2NextMagentaFiregroupCount;
  uint16_t m_b2NextCyanStartPos;
  uint16_t m_b2NextMagentaStartPos;
  uint16_t m_b2NextYellowStartPos;
  // Not recorded.
  uint16_t m_b2PrintSpeed;
  uint16_t m_b2NextPrintSpeed;
  uint8_t m_bPasses;
  uint32_t m_fJumpZone;
  uint8_t m_bSkewPattern;

 private:
  void FreeOwned();
  unsigned char* m_pbOwned = nullptr;
};
