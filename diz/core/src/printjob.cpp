/*
 * Keeps the settings of one print job, which the host writes through setters and reads back
 * through getters. Most setters pass a name, a value rule and a small storing function to
 * UnsignedSetter, so logging and acceptance are handled in one place; SetInputResolution spells
 * the same steps out because it takes two arguments. Requested print quality is kept apart from
 * the quality in effect, and the paper size carries a flag telling whether it was ever set. Job
 * verification elsewhere reads these fields directly and may adjust some of them.
 */
#include <diz/printjob.h>

#include <zyta/properties.h>

#include "recordsetter.h"

namespace {
#ifdef CVN_MONOLITHIC
constexpr uint32_t kMaxDuplexDryTimeDelay = 4;  // family 6 has a fourth delay
#else
constexpr uint32_t kMaxDuplexDryTimeDelay = 3;
#endif
}  // namespace

using dizrecords::Get;
using dizrecords::SetterRule;
using dizrecords::UnsignedSetter;

// Several starting values lie outside the range their setter is given, such as 0 for the duplex
// dry time, so a getter can return a value that the host could not have set.
PrintJob::PrintJob()
    : m_b4HorizontalInputResolution(4294967295u),
      m_b4VerticalInputResolution(4294967295u),
      m_eDuplexDryTimeDelay(0),
      m_ePrintQuality(PQ_NOT_SET),
      m_eRequestedPrintQuality(PQ_NOT_SET),
      m_eColorPreference(CP_AUTOMATIC),
      m_eHalftoneAlgorithm(HA_NOT_SET),
      m_eDIZRasterFormat(RF_NOT_SET),
      m_ePageIntent(PI_NOT_SET),
      m_eColorContent(0),
      m_fEdgeDetection(0),
      m_fQuickPick(0),
      m_fEdgeToEdge(0),
      m_eGrayscaleOutput(1),
      m_eSmartCopy(2),
      m_eImageSharpeningLevel(0),
      m_ePageCharacteristics(1),
      m_fPrintMaximumResolution(0),
      m_b4PaperSize(0),
      m_fPaperSizeSet(0),
      m_eDuplexType(0) {}

// The resolution itself is stored unchecked; whether it suits the quality and media is decided in
// VerifyJobSettings, when the other settings are known.
uint32_t PrintJob::SetInputResolution(const AttributeContext& ctx, tagDIZInputResolutionType type, uint32_t dpi) {
  MethodTrace trace(ctx, "SetInputResolution");
  if (KeyLog* log = trace.Log()) {
    log->LogKeyValue("eInputResolutionType", static_cast<uint32_t>(type));
    log->LogKeyValue("b4InputResolution", dpi);
  }
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  // An unknown type leaves both resolutions alone and returns before Accept, so the call is not
  // marked as accepted.
  if (type == IR_HORIZONTAL)
    m_b4HorizontalInputResolution = dpi;
  else if (type == IR_VERTICAL)
    m_b4VerticalInputResolution = dpi;
  else
    return DIZ_INVALID_INDEX;
  ctx.Accept();
  return DIZ_SUCCESS;
}

// The upper limit depends on the build: a value of 4 lies within the range only under
// CVN_MONOLITHIC.
uint32_t PrintJob::SetDuplexDryTimeDelay(const AttributeContext& ctx, tagDIZDuplexDryTimeDelayType value) {
  return UnsignedSetter(ctx, "SetDuplexDryTimeDelay", "eDuplexDryTimeDelay", value, SetterRule::Range(1, kMaxDuplexDryTimeDelay),
                        [&](uint32_t v) { m_eDuplexDryTimeDelay = v; });
}

// Stores only the request. m_ePrintQuality, which the verification reads, changes when
// MapRequestedPrintQuality copies the request over.
uint32_t PrintJob::SetOutputPrintQuality(const AttributeContext& ctx, tagDIZOutputPrintQualityType value) {
  return UnsignedSetter(ctx, "SetOutputPrintQuality", "eOutputPrintQuality", static_cast<uint32_t>(value),
                        SetterRule::Range(1, 5),
                        [&](uint32_t v) { m_eRequestedPrintQuality = static_cast<tagDIZOutputPrintQualityType>(v); });
}

// The value is widened to uint32_t for the shared range rule and cast back only in the storing
// function, so the enum field receives it after UnsignedSetter has been handed the rule.
uint32_t PrintJob::SetColorPreference(const AttributeContext& ctx, tagDIZColorPreferenceType value) {
  return UnsignedSetter(ctx, "SetColorPreference", "eColorPreference", static_cast<uint32_t>(value),
                        SetterRule::Range(1, 3),
                        [&](uint32_t v) { m_eColorPreference = static_cast<tagDIZColorPreferenceType>(v); });
}

uint32_t PrintJob::SetHalftoneAlgorithm(const AttributeContext& ctx, tagDIZHalftoneAlgorithmType value) {
  return UnsignedSetter(ctx, "SetHalftoneAlgorithm", "eHalftoneAlgorithm", static_cast<uint32_t>(value),
                        SetterRule::Range(1, 4),
                        [&](uint32_t v) { m_eHalftoneAlgorithm = static_cast<tagDIZHalftoneAlgorithmType>(v); });
}

// VerifyJobSettings uses the stored format to choose between its contone and its halftoned
// resolution rules, so it must be set before that check.
uint32_t PrintJob::SetDIZRasterFormat(const AttributeContext& ctx, tagDIZRasterFormatType value) {
  // The page start refuses values above 22; the setter takes up to 27.
  return UnsignedSetter(ctx, "SetDIZRasterFormat", "eDIZRasterFormat", static_cast<uint32_t>(value),
                        SetterRule::Range(1, 27),
                        [&](uint32_t v) { m_eDIZRasterFormat = static_cast<tagDIZRasterFormatType>(v); });
}

// Also affects sharpening: VerifyJobSettings keeps sharpening level 11 only for a photo intent.
uint32_t PrintJob::SetPageIntent(const AttributeContext& ctx, tagDIZPageIntentType value) {
  return UnsignedSetter(ctx, "SetPageIntent", "ePageIntent", static_cast<uint32_t>(value), SetterRule::Range(1, 3),
                        [&](uint32_t v) { m_ePageIntent = static_cast<tagDIZPageIntentType>(v); });
}

uint32_t PrintJob::SetColorContent(const AttributeContext& ctx, tagHPEcolorContentType value) {
  return UnsignedSetter(ctx, "SetColorContent", "eColorContent", value, SetterRule::Range(1, 3),
                        [&](uint32_t v) { m_eColorContent = v; });
}

// Uses the flag rule instead of a numeric range, as the other on/off settings SetQuickPick and
// SetEdgeToEdge do.
uint32_t PrintJob::SetEdgeDetection(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetEdgeDetection", "fEdgeDetection", value, SetterRule::Flag(),
                        [&](uint32_t v) { m_fEdgeDetection = v; });
}

uint32_t PrintJob::SetQuickPick(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetQuickPick", "fQuickPick", value, SetterRule::Flag(),
                        [&](uint32_t v) { m_fQuickPick = v; });
}

// The configuration can overrule the host. The lookup sits inside the storing function, so the
// value handed to the rule is the host's and the override applies only to what is stored.
uint32_t PrintJob::SetEdgeToEdge(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetEdgeToEdge", "fEdgeToEdge", value, SetterRule::Flag(), [&](uint32_t v) {
    uint16_t forced = 0;
    if (ctx.pConfiguration) {
      // The file is read again on each store, so an edit to it takes effect at the next call;
      // without a file name the properties already loaded are used.
      if (ctx.pchConfigFile) ctx.pConfiguration->ReadConfig(ctx.pchConfigFile, "Configuration");
      ctx.pConfiguration->GetProperty("EdgeToEdge", &forced, static_cast<uint16_t>(0), "Configuration");
    }
    // 1 forces the setting on and 2 forces it off; anything else, including the default 0, keeps
    // the host's value. With EdgeToEdge=2 a host value of 1 is stored as 0.
    m_fEdgeToEdge = forced == 1 ? 1 : forced == 2 ? 0 : v;
  });
}

// Takes any value, so code that reads the field must cope with numbers outside the enum.
uint32_t PrintJob::SetGrayscaleOutput(const AttributeContext& ctx, tagGrayScaleType value) {
  return UnsignedSetter(ctx, "SetGrayscaleOutput", "eGrayscaleOutput", value, SetterRule::AnyValue(),
                        [&](uint32_t v) { m_eGrayscaleOutput = v; });
}

uint32_t PrintJob::SetSmartCopy(const AttributeContext& ctx, tagSmartCopyType value) {
  return UnsignedSetter(ctx, "SetSmartCopy", "eSmartCopy", value, SetterRule::AnyValue(),
                        [&](uint32_t v) { m_eSmartCopy = v; });
}

// Level 11 is conditional: VerifyJobSettings turns it into 12 unless intent, quality and media all
// allow it.
uint32_t PrintJob::SetImageSharpeningLevel(const AttributeContext& ctx, tagDIZImageSharpeningLevel value) {
  return UnsignedSetter(ctx, "SetImageSharpeningLevel", "eImageSharpeningLevel", value, SetterRule::Range(1, 12),
                        [&](uint32_t v) { m_eImageSharpeningLevel = v; });
}

// Values 2, 3 and 4 are treated specially by VerifyJobSettings: they turn iron-on transfer media
// into plain and allow 600 dpi contone input at quick quality.
uint32_t PrintJob::SetPageCharacteristics(const AttributeContext& ctx, tagPageCharacteristicsType value) {
  return UnsignedSetter(ctx, "SetPageCharacteristics", "ePageCharacteristics", value, SetterRule::AnyValue(),
                        [&](uint32_t v) { m_ePageCharacteristics = v; });
}

uint32_t PrintJob::SetPrintMaximumResolution(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetPrintMaximumResolution", "fPrintMaximumResolution", value, SetterRule::AnyValue(),
                        [&](uint32_t v) { m_fPrintMaximumResolution = v; });
}

// Any number is a valid size, 0 included, so a separate flag records that one was given.
uint32_t PrintJob::SetPaperSize(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetPaperSize", "b4PaperSize", value, SetterRule::AnyValue(), [&](uint32_t v) {
    m_b4PaperSize = v;
    m_fPaperSizeSet = 1;
  });
}

uint32_t PrintJob::SetDuplexType(const AttributeContext& ctx, tagDIZDuplexType value) {
  return UnsignedSetter(ctx, "SetDuplexType", "eDuplexType", value, SetterRule::Range(1, 3),
                        [&](uint32_t v) { m_eDuplexType = v; });
}

// The type is checked before the output pointer, so a bad type yields DIZ_INVALID_INDEX whatever
// dpi is.
uint32_t PrintJob::GetInputResolution(tagDIZInputResolutionType type, uint32_t* dpi) const {
  if (type == IR_HORIZONTAL) return Get(dpi, m_b4HorizontalInputResolution);
  if (type == IR_VERTICAL) return Get(dpi, m_b4VerticalInputResolution);
  return DIZ_INVALID_INDEX;
}
uint32_t PrintJob::GetDuplexDryTimeDelay(tagDIZDuplexDryTimeDelayType* v) const { return Get(v, m_eDuplexDryTimeDelay); }
// Reports what the host asked for, which can differ from m_ePrintQuality until the request has
// been mapped.
uint32_t PrintJob::GetOutputPrintQuality(tagDIZOutputPrintQualityType* v) const {
  return Get(v, m_eRequestedPrintQuality);
}
uint32_t PrintJob::GetColorPreference(tagDIZColorPreferenceType* v) const { return Get(v, m_eColorPreference); }
uint32_t PrintJob::GetHalftoneAlgorithm(tagDIZHalftoneAlgorithmType* v) const { return Get(v, m_eHalftoneAlgorithm); }
uint32_t PrintJob::GetDIZRasterFormat(tagDIZRasterFormatType* v) const { return Get(v, m_eDIZRasterFormat); }
uint32_t PrintJob::GetPageIntent(tagDIZPageIntentType* v) const { return Get(v, m_ePageIntent); }
uint32_t PrintJob::GetColorContent(tagHPEcolorContentType* v) const { return Get(v, m_eColorContent); }
uint32_t PrintJob::GetEdgeDetection(uint32_t* v) const { return Get(v, m_fEdgeDetection); }
uint32_t PrintJob::GetQuickPick(uint32_t* v) const { return Get(v, m_fQuickPick); }
// Returns the stored value, so a configuration override shows up here, as does the reset that
// VerifyJobSettings makes for media class 10.
uint32_t PrintJob::GetEdgeToEdge(uint32_t* v) const { return Get(v, m_fEdgeToEdge); }
uint32_t PrintJob::GetGrayscaleOutput(tagGrayScaleType* v) const { return Get(v, m_eGrayscaleOutput); }
uint32_t PrintJob::GetSmartCopy(tagSmartCopyType* v) const { return Get(v, m_eSmartCopy); }
uint32_t PrintJob::GetImageSharpeningLevel(tagDIZImageSharpeningLevel* v) const {
  return Get(v, m_eImageSharpeningLevel);
}
uint32_t PrintJob::GetPageCharacteristics(tagPageCharacteristicsType* v) const {
  return Get(v, m_ePageCharacteristics);
}
uint32_t PrintJob::GetPrintMaximumResolution(uint32_t* v) const { return Get(v, m_fPrintMaximumResolution); }
// Unlike the other getters it can refuse a valid pointer: until SetPaperSize has stored a size it
// returns status 48 and leaves *v untouched.
uint32_t PrintJob::GetPaperSize(uint32_t* v) const {
  if (!v) return DIZ_FAILED;
  if (!m_fPaperSizeSet) return 48;
  *v = m_b4PaperSize;
  return DIZ_SUCCESS;
}
uint32_t PrintJob::GetDuplexType(tagDIZDuplexType* v) const { return Get(v, m_eDuplexType); }
