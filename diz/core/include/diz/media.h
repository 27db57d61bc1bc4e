// The media part of the printer record: margins, printable and physical
// size, media class and raw media code, tray and paper characteristics.
#pragma once

#include <diz/attribute.h>
#include <diz/dizenums.h>

#include <cstdint>

class DIZ_EXPORT Media {
 public:
  Media();
  virtual ~Media() {}

  // Media class of a raw media code 1 to 18 (0 for codes outside).
  static tagDIZMediaType MapMediaType(uint32_t rawCode);

  uint32_t SetLeftMargin(const AttributeContext& ctx, int32_t value);
  uint32_t SetTopMargin(const AttributeContext& ctx, int32_t value);
  uint32_t SetPrintableWidth(const AttributeContext& ctx, uint32_t value);  // 0 refused (13)
  uint32_t SetPrintableHeight(const AttributeContext& ctx, uint32_t value);
  uint32_t SetPhysicalWidth(const AttributeContext& ctx, uint32_t value);   // 0 refused (13)
#ifdef CVN_MONOLITHIC
  uint32_t SetPhysicalHeight(const AttributeContext& ctx, uint32_t value);  // 0 refused (13)
  uint32_t GetPhysicalHeight(uint32_t* value) const;                        // any state
#endif
  // Raw codes 1 to 18; stores the code and its media class.
  uint32_t SetMediaType(const AttributeContext& ctx, uint32_t rawCode);
  uint32_t SetPaperTray(const AttributeContext& ctx, tagDIZPaperTrayLocationType value);
  uint32_t SetPaperCharacteristics(const AttributeContext& ctx, tagDIZPaperCharacteristicsType value);
  uint32_t SetUseBothTrays(const AttributeContext& ctx, uint32_t value);

  uint32_t GetLeftMargin(int32_t* value) const;
  uint32_t GetTopMargin(int32_t* value) const;
  uint32_t GetPrintableWidth(uint32_t* value) const;
  uint32_t GetPrintableHeight(uint32_t* value) const;
  uint32_t GetPhysicalWidth(uint32_t* value) const;
  uint32_t GetMediaType(tagDIZMediaType* value) const;  // the media class
  uint32_t GetPaperTray(tagDIZPaperTrayLocationType* value) const;
  uint32_t GetPaperCharacteristics(tagDIZPaperCharacteristicsType* value) const;
  uint32_t GetUseBothTrays(uint32_t* value) const;

  int32_t m_sb4LeftMargin;
  int32_t m_sb4TopMargin;
  uint32_t m_b4PrintableWidth;
  uint32_t m_b4PrintableHeight;
  uint32_t m_b4PhysicalWidth;
#ifdef CVN_MONOLITHIC
  uint32_t m_b4PhysicalHeight = 0xFFFFFFFFu;
#endif
  tagDIZMediaType m_eMediaType;  // media class
  uint32_t m_b4RawMediaType;     // raw code 1 to 18
  tagDIZPaperTrayLocationType m_ePaperTray;
  tagDIZPaperCharacteristicsType m_ePaperCharacteristics;
  uint32_t m_fUseBothTrays;
};
