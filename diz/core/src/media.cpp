/*
 * Holds the attributes of a print medium, such as margins, sizes, media type and tray, behind
 * setters and getters. The unsigned and enum setters pass a key, a rule and a storing lambda to
 * UnsignedSetter, while the two margins use the local SignedSetter, which logs, checks the state
 * and then stores. Getters hand the caller's pointer and the field to Get. The media type is kept
 * both as the raw code and as the class derived from it, and SetMediaType writes the two together.
 */
#include <diz/media.h>

#include "recordsetter.h"

using dizrecords::Get;
using dizrecords::SetterRule;
using dizrecords::UnsignedSetter;

// Margins start one above the lowest int32_t and the sizes listed here at the highest uint32_t, so
// an untouched field holds an extreme number instead of 0. Paper characteristics and the tray flag
// start with ordinary values.
Media::Media()
    : m_sb4LeftMargin(-2147483647),
      m_sb4TopMargin(-2147483647),
      m_b4PrintableWidth(4294967295u),
      m_b4PrintableHeight(4294967295u),
      m_b4PhysicalWidth(4294967295u),
      m_eMediaType(MT_NOT_SET),
      m_b4RawMediaType(0),
      m_ePaperTray(PT_NOT_SET),
      m_ePaperCharacteristics(PC_NORMAL),
      m_fUseBothTrays(0) {}

// Folds raw codes into fewer classes: 8 becomes MT_GLOSSY, 17 MT_PLAIN and 15 MT_COATED, while 3
// keeps its own number. 0 and 19 give MT_NOT_SET.
tagDIZMediaType Media::MapMediaType(uint32_t raw) {
  switch (raw) {
    case 7:
    case 8:
    case 9:
    case 13:
      return MT_GLOSSY;
    case 11:
    case 12:
    case 16:
    case 17:
    case 18:
      return MT_PLAIN;
    case 14:
    case 15:
      return MT_COATED;
    // The cast relies on the enumerators for these codes having the same numbers as the raw codes,
    // so renumbering tagDIZMediaType would change the mapping.
    default:
      // 1 to 6 and 10 are classes of their own.
      return (raw >= 1 && raw <= 18) ? static_cast<tagDIZMediaType>(raw) : MT_NOT_SET;
  }
}

// Signed counterpart of UnsignedSetter, without a rule argument: any int32_t is stored, negative
// margins included.
static uint32_t SignedSetter(const AttributeContext& ctx, const char* method, const char* key, int32_t value,
                             int32_t& field) {
  MethodTrace trace(ctx, method);
  // Logged before the state check, so a value that is then refused still appears in the trace.
  // Without a log this step is skipped.
  if (KeyLog* log = trace.Log()) log->LogKeyValue(key, value);
  trace.Enter();
  // A refusal leaves the field unchanged and does not reach Accept, which is called only once the
  // value is stored.
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  field = value;
  ctx.Accept();
  return DIZ_SUCCESS;
}

uint32_t Media::SetLeftMargin(const AttributeContext& ctx, int32_t value) {
  return SignedSetter(ctx, "SetLeftMargin", "sb4LeftMargin", value, m_sb4LeftMargin);
}

uint32_t Media::SetTopMargin(const AttributeContext& ctx, int32_t value) {
  return SignedSetter(ctx, "SetTopMargin", "sb4TopMargin", value, m_sb4TopMargin);
}

uint32_t Media::SetPrintableWidth(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetPrintableWidth", "b4PrintableWidth", value, SetterRule::Range(1, 0xFFFFFFFFu),
                        [&](uint32_t v) { m_b4PrintableWidth = v; });
}

uint32_t Media::SetPrintableHeight(const AttributeContext& ctx, uint32_t value) {
  // The rule is AnyValue here, while the widths use a range that starts at 1.
  return UnsignedSetter(ctx, "SetPrintableHeight", "b4PrintableHeight", value, SetterRule::AnyValue(),
                        [&](uint32_t v) { m_b4PrintableHeight = v; });
}

uint32_t Media::SetPhysicalWidth(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetPhysicalWidth", "b4PhysicalWidth", value, SetterRule::Range(1, 0xFFFFFFFFu),
                        [&](uint32_t v) { m_b4PhysicalWidth = v; });
}

#ifdef CVN_MONOLITHIC
// Setter and getter are both compiled only with CVN_MONOLITHIC, so code that calls them needs the
// same condition.
uint32_t Media::SetPhysicalHeight(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetPhysicalHeight", "b4PhysicalHeight", value, SetterRule::Range(1, 0xFFFFFFFFu),
                        [&](uint32_t v) { m_b4PhysicalHeight = v; });
}

uint32_t Media::GetPhysicalHeight(uint32_t* v) const { return Get(v, m_b4PhysicalHeight); }
#endif

uint32_t Media::SetMediaType(const AttributeContext& ctx, uint32_t rawCode) {
  // The limits 1 and 18 are the ones MapMediaType handles, so the two must change together.
  return UnsignedSetter(ctx, "SetMediaType", "eMediaType", rawCode, SetterRule::Range(1, 18), [&](uint32_t v) {
    // Both fields are set in one step so they cannot disagree: code 17 stores 17 here and MT_PLAIN
    // below.
    m_b4RawMediaType = v;
    m_eMediaType = MapMediaType(v);
  });
}

uint32_t Media::SetPaperTray(const AttributeContext& ctx, tagDIZPaperTrayLocationType value) {
  // The enum travels as uint32_t to share the common setter and is cast back when stored. The
  // range 1 to 4 is tied to the numbering of the enum.
  return UnsignedSetter(ctx, "SetPaperTray", "ePaperTrayLocation", static_cast<uint32_t>(value),
                        SetterRule::Range(1, 4),
                        [&](uint32_t v) { m_ePaperTray = static_cast<tagDIZPaperTrayLocationType>(v); });
}

uint32_t Media::SetPaperCharacteristics(const AttributeContext& ctx, tagDIZPaperCharacteristicsType value) {
  return UnsignedSetter(ctx, "SetPaperCharacteristics", "ePaperCharacteristics", static_cast<uint32_t>(value),
                        SetterRule::Range(1, 20),
                        [&](uint32_t v) { m_ePaperCharacteristics = static_cast<tagDIZPaperCharacteristicsType>(v); });
}

uint32_t Media::SetUseBothTrays(const AttributeContext& ctx, uint32_t value) {
  return UnsignedSetter(ctx, "SetUseBothTrays", "fUseBothTrays", value, SetterRule::Flag(),
                        [&](uint32_t v) { m_fUseBothTrays = v; });
}

uint32_t Media::GetLeftMargin(int32_t* v) const { return Get(v, m_sb4LeftMargin); }
uint32_t Media::GetTopMargin(int32_t* v) const { return Get(v, m_sb4TopMargin); }
uint32_t Media::GetPrintableWidth(uint32_t* v) const { return Get(v, m_b4PrintableWidth); }
uint32_t Media::GetPrintableHeight(uint32_t* v) const { return Get(v, m_b4PrintableHeight); }
uint32_t Media::GetPhysicalWidth(uint32_t* v) const { return Get(v, m_b4PhysicalWidth); }
// Returns the mapped class, not the raw code, so after code 8 the caller sees MT_GLOSSY.
uint32_t Media::GetMediaType(tagDIZMediaType* v) const { return Get(v, m_eMediaType); }
uint32_t Media::GetPaperTray(tagDIZPaperTrayLocationType* v) const { return Get(v, m_ePaperTray); }
uint32_t Media::GetPaperCharacteristics(tagDIZPaperCharacteristicsType* v) const {
  return Get(v, m_ePaperCharacteristics);
}
uint32_t Media::GetUseBothTrays(uint32_t* v) const { return Get(v, m_fUseBothTrays); }
