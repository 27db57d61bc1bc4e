// One printhead's geometry as a row of facts, and the mixin that writes a row
// into the core's printhead fields. Each engine's head constructor passes its
// row; the maps and offset tables it names are borrowed for the head's life.
#pragma once

#include <diz/printhead.h>

#include <cstdint>

struct PrintheadGeometry {
  tagDIZCartridgeLocationType slot;
  tagDIZCartridgeType headType;
  uint16_t nozzles;  // total head height and current head size
  uint8_t readsPerPass;
  uint16_t verticalResolution;
  uint16_t colors;
  uint16_t firegroupByteSize;
  uint8_t firegroupsPerByte;
  uint16_t firegroupResolutionMultiplier;
  uint16_t segments;
  uint16_t colorsInFiregroup;
  uint16_t offsetResolution;  // of the horizontal offset tables
  uint8_t headData;
  const unsigned short* mapLeftToRight;  // GetNozzleMap(1)
  const unsigned short* mapRightToLeft;  // GetNozzleMap(0)
  const unsigned short* offsets[3];      // horizontal offsets per colour index
};

template <class Base>
class WithGeometry : public Base {
 protected:
  void SetGeometry(const PrintheadGeometry& g) {
    this->m_eSlotType = g.slot;
    this->m_eHeadType = g.headType;
    this->m_b2NozzlesPerColor = g.nozzles;
    this->m_b2CurrentHeadSize = g.nozzles;
    this->m_b2LowestNozzle = 0;  // the whole head until the print mode says otherwise
    this->m_b2HighestNozzle = static_cast<uint16_t>(g.nozzles ? g.nozzles - 1 : 0);
    for (int32_t& delay : this->m_asb4ColorOffset) delay = 0;
    this->m_bReadsPerPass = g.readsPerPass;
    this->m_b2VerticalHeadResolution = g.verticalResolution;
    this->m_b2ColorsOnHead = g.colors;
    this->m_b2FiregroupByteSize = g.firegroupByteSize;
    this->m_bFiregroupsPerByte = g.firegroupsPerByte;
    this->m_b2FiregroupResolutionMultiplier = g.firegroupResolutionMultiplier;
    this->m_b2ColorGroupCount = g.segments;
    this->m_b2ColorsInFiregroup = g.colorsInFiregroup;
    this->m_b2ShiftResolution = g.offsetResolution;
    this->m_bHeadData = g.headData;
    this->m_pb2NozzleMapLtoR = g.mapLeftToRight;
    this->m_pb2NozzleMapRtoL = g.mapRightToLeft;
    for (int c = 0; c < 3; ++c) this->m_apb2HorzShift[c] = g.offsets[c];
  }
};
