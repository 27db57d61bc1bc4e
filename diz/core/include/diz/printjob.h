// The job record of the engine: what the caller set through the job
// attribute functions. The swath-setup object reads it (and writes the mapped
// print quality); the engine reads it at every page start. Values survive
// from one document to the next.
#pragma once

#include <diz/attribute.h>
#include <diz/dizenums.h>

#include <cstdint>

class DIZ_EXPORT PrintJob {
 public:
  PrintJob();
  virtual ~PrintJob() {}

  // Setters: trace, state check, value check (1-based ranges as the
  // interface accepts them), store, state 7. Answers a DIZ status.
  uint32_t SetInputResolution(const AttributeContext& ctx, tagDIZInputResolutionType type, uint32_t dpi);
  uint32_t SetDuplexDryTimeDelay(const AttributeContext& ctx, tagDIZDuplexDryTimeDelayType value);
  uint32_t SetOutputPrintQuality(const AttributeContext& ctx, tagDIZOutputPrintQualityType value);
  uint32_t SetColorPreference(const AttributeContext& ctx, tagDIZColorPreferenceType value);
  uint32_t SetHalftoneAlgorithm(const AttributeContext& ctx, tagDIZHalftoneAlgorithmType value);
  uint32_t SetDIZRasterFormat(const AttributeContext& ctx, tagDIZRasterFormatType value);
  uint32_t SetPageIntent(const AttributeContext& ctx, tagDIZPageIntentType value);
  uint32_t SetColorContent(const AttributeContext& ctx, tagHPEcolorContentType value);
  uint32_t SetEdgeDetection(const AttributeContext& ctx, uint32_t value);
  uint32_t SetQuickPick(const AttributeContext& ctx, uint32_t value);
  // "EdgeToEdge" of the configuration (read again here) forces 1 or 0.
  uint32_t SetEdgeToEdge(const AttributeContext& ctx, uint32_t value);
  uint32_t SetGrayscaleOutput(const AttributeContext& ctx, tagGrayScaleType value);
  uint32_t SetSmartCopy(const AttributeContext& ctx, tagSmartCopyType value);
  uint32_t SetImageSharpeningLevel(const AttributeContext& ctx, tagDIZImageSharpeningLevel value);
  uint32_t SetPageCharacteristics(const AttributeContext& ctx, tagPageCharacteristicsType value);
  uint32_t SetPrintMaximumResolution(const AttributeContext& ctx, uint32_t value);
  uint32_t SetPaperSize(const AttributeContext& ctx, uint32_t value);
  uint32_t SetDuplexType(const AttributeContext& ctx, tagDIZDuplexType value);

  // Getters: 1 for a null out-pointer, else the stored value and 0.
  uint32_t GetInputResolution(tagDIZInputResolutionType type, uint32_t* dpi) const;
  uint32_t GetDuplexDryTimeDelay(tagDIZDuplexDryTimeDelayType* value) const;
  uint32_t GetOutputPrintQuality(tagDIZOutputPrintQualityType* value) const;  // the requested one
  uint32_t GetColorPreference(tagDIZColorPreferenceType* value) const;
  uint32_t GetHalftoneAlgorithm(tagDIZHalftoneAlgorithmType* value) const;
  uint32_t GetDIZRasterFormat(tagDIZRasterFormatType* value) const;
  uint32_t GetPageIntent(tagDIZPageIntentType* value) const;
  uint32_t GetColorContent(tagHPEcolorContentType* value) const;
  uint32_t GetEdgeDetection(uint32_t* value) const;
  uint32_t GetQuickPick(uint32_t* value) const;
  uint32_t GetEdgeToEdge(uint32_t* value) const;
  uint32_t GetGrayscaleOutput(tagGrayScaleType* value) const;
  uint32_t GetSmartCopy(tagSmartCopyType* value) const;
  uint32_t GetImageSharpeningLevel(tagDIZImageSharpeningLevel* value) const;
  uint32_t GetPageCharacteristics(tagPageCharacteristicsType* value) const;
  uint32_t GetPrintMaximumResolution(uint32_t* value) const;
  // 48 while no paper size was set (the out-value is left alone).
  uint32_t GetPaperSize(uint32_t* value) const;
  uint32_t GetDuplexType(tagDIZDuplexType* value) const;

  uint32_t m_b4HorizontalInputResolution;
  uint32_t m_b4VerticalInputResolution;
  tagDIZDuplexDryTimeDelayType m_eDuplexDryTimeDelay;
  tagDIZOutputPrintQualityType m_ePrintQuality;           // mapped by the swath-setup object
  tagDIZOutputPrintQualityType m_eRequestedPrintQuality;  // as the caller set it
  tagDIZColorPreferenceType m_eColorPreference;
  tagDIZHalftoneAlgorithmType m_eHalftoneAlgorithm;
  tagDIZRasterFormatType m_eDIZRasterFormat;
  tagDIZPageIntentType m_ePageIntent;
  tagHPEcolorContentType m_eColorContent;
  uint32_t m_fEdgeDetection;
  uint32_t m_fQuickPick;
  uint32_t m_fEdgeToEdge;
  tagGrayScaleType m_eGrayscaleOutput;
  tagSmartCopyType m_eSmartCopy;
  tagDIZImageSharpeningLevel m_eImageSharpeningLevel;
  tagPageCharacteristicsType m_ePageCharacteristics;
  uint32_t m_fPrintMaximumResolution;
  uint32_t m_b4PaperSize;     // read only while m_fPaperSizeSet is 1
  uint32_t m_fPaperSizeSet;
  tagDIZDuplexType m_eDuplexType;
};
