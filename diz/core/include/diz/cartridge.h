// The cartridge part of the printer record: alignment values, the installed
// cartridges and the printhead colour-correction blocks, which it owns.
#pragma once

#include <diz/attribute.h>
#include <diz/dizenums.h>

#include <cstdint>

class DIZ_EXPORT Cartridge {
 public:
  Cartridge();
  virtual ~Cartridge();
  Cartridge(const Cartridge&) = delete;
  Cartridge& operator=(const Cartridge&) = delete;

  uint32_t SetAlignmentInformation(const AttributeContext& ctx, tagDIZAlignmentFieldType index, uint32_t value);
  // "Heads" of the configuration may turn a Kcm or K type into the other
  // first (1 or 49 make K, 3 or 51 make Kcm).
  uint32_t SetInstalledCartridge(const AttributeContext& ctx, tagDIZCartridgeLocationType location,
                                 tagDIZCartridgeType type, uint32_t useCartridge);
  // Copies the bytes: types 4, 5 replace the colour block, 2 the photo block.
  uint32_t SetPrintheadCoCoData(const AttributeContext& ctx, tagDIZCartridgeType type, const unsigned char* data,
                                uint32_t length);

  uint32_t GetAlignmentInformation(tagDIZAlignmentFieldType index, uint32_t* value) const;
  // The raw stored use flag; Printer::GetInstalledCartridge applies the
  // media rule.
  uint32_t GetInstalledCartridge(tagDIZCartridgeLocationType location, tagDIZCartridgeType* type,
                                 uint32_t* useCartridge) const;
  // Points at the record's copy (null and 0 when none was set).
  uint32_t GetPrintheadCoCoData(tagDIZCartridgeType type, unsigned char** data, uint32_t* length) const;

  uint32_t m_ab4AlignmentValues[DIZ_ALIGNMENT_VALUE_COUNT];
  tagDIZCartridgeType m_eSlot1CartridgeType;
  tagDIZCartridgeType m_eSlot2CartridgeType;
  uint32_t m_fSlot1UseCartridge;
  uint32_t m_fSlot2UseCartridge;
  unsigned char* m_pbColorCoCoData;  // owned
  uint32_t m_b4ColorCoCoDataLength;
  unsigned char* m_pbPhotoCoCoData;  // owned
  uint32_t m_b4PhotoCoCoDataLength;
};
