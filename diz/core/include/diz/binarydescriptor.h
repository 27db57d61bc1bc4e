// The page's binary descriptor as the swath builder reads it from the
// start-page item's descriptor bag, and as the print mode receives it by
// value in SetMode. Missing keys read as 0.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

namespace ZYTA {
class PROPERTIES;
}

// The page's print-mode number ("CMYKBinaryDescriptor"); 1 means that no
// print mode fits the settings.
typedef int32_t tagBinaryCMYKDescriptor;

struct tagBinaryDescriptorInfo {
  int32_t sb4Descriptor;  // "CMYKBinaryDescriptor"
  int32_t sb4FileType;    // "FileType"
  int32_t sb4Slot1Type;   // "Slot1Type"
  int32_t sb4Slot2Type;   // "Slot2Type": 2 photo head, 3 black head
  uint16_t b2Slot1NumberOfPlanes;
  uint16_t b2Slot2NumberOfPlanes;
  uint16_t b2Slot1NumPasses;
  uint16_t b2Slot2NumPasses;
  uint32_t b4Slot1VerticalRes;
  uint32_t b4Slot2VerticalRes;
  uint32_t b4Slot1HorizontalRes;
  uint32_t b4Slot2HorizontalRes;
  uint32_t b4Slot1VerticalInputRes;
  uint32_t b4Slot2VerticalInputRes;
  uint32_t b4Slot1HorizontalInputRes;
  uint32_t b4Slot2HorizontalInputRes;
};

// Fills `info` from a descriptor bag (section "Standard"); a null bag gives
// all zeros.
DIZ_EXPORT void ReadBinaryDescriptorInfo(ZYTA::PROPERTIES* bag, tagBinaryDescriptorInfo* info);
