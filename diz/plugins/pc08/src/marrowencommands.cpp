// Job, paper, page, paper-move and end-of-job commands, and the rules they
// are computed by.
#include <pcg/marrowenprintercommand.h>

#include "commandbytes.h"

#include <algorithm>
#include <initializer_list>

namespace {

using pcg::CommandBytes;
using pcg::kControl;
using pcg::OneOf;

// Sub-family numbers that differ between the two builds.
struct SubFamilies {
  uint32_t pickAheadException;                    // family 5 without pick-ahead
  uint32_t characteristicsFirst, characteristicsLast;  // own characteristics codes
  uint32_t ironOnA, ironOnB;                      // iron-on media code 3
  // An initializer_list only points at its elements. The arrays behind these lists last as long as
  // kSub because kSub is built from them in place; a list assigned later from a local one would
  // point at dead storage.
  std::initializer_list<uint32_t> longFront;      // the set L of the distances
  std::initializer_list<uint32_t> wideRear;       // the set W
  uint32_t shortRear;                             // the single sub-family with A 2200/4000, B 1000
};
#if defined(CVN_FAMILY_PB08)
const SubFamilies kSub = {32, 39, 42, 39, 41, {23, 24, 28, 33, 37, 40, 42}, {35, 36, 39, 41}, 34};
#else
// Values are matched to fields by position, and one number can play different parts in the two
// builds: 39 is an iron-on sub-family in the pb08 table above but only a member of the set W here.
const SubFamilies kSub = {33, 42, 45, 42, 44, {23, 24, 28, 35, 36, 40, 43, 45}, {38, 39, 42, 44}, 37};
#endif

const std::initializer_list<uint32_t> kNarrowFront = {8, 11};       // the set N
const std::initializer_list<uint32_t> kGlossyFront = {13, 25, 26, 27};  // the set G

constexpr uint32_t kFamilyWithDuplexTurn = 5;

uint8_t ResolutionCode(uint32_t dpi) {
  switch (dpi) {
    case 300:
    case 450: return 0;
    case 1200: return 2;
    case 2400:
    case 4800: return 3;
    default: return 1;
  }
}

}  // namespace

uint16_t MarrowenPrinterCommand::GetNumberOfBitsPerPixel(int32_t fileType) {
  switch (fileType) {
    case 13:
    case 14:
    case 18:
    case 19:
    case 24: return 2;
    default: return 1;
  }
}

// Tells whether a printer keeps a sheet loaded from page to page. LoadSheetOfEmptyPage,
// FinishSheet and EndDocument each ask again, so family and sub-family have to stay the same
// within a document, or loads and ejects no longer pair up.
bool MarrowenPrinterCommand::IsPickAhead(uint32_t family, uint32_t subFamily) {
  if (family == kFamilyWithDuplexTurn) return subFamily != kSub.pickAheadException;
  return OneOf(subFamily, {23, 24, 28});
}

// Without a sink the bytes are dropped and 0 comes back. The command builders here ignore the
// result, so a failed send does not stop a page.
int MarrowenPrinterCommand::SendCommandBytes(const unsigned char* bytes, uint32_t length) {
  return m_pSendCommand ? m_pSendCommand->SendPrintCommand(bytes, length) : 0;
}

// Moves right-to-left print positions by the distance between the slot's bidi value and the middle
// of its range, h = maximum / 2. With a maximum of 80, h is 40: a value of 52 moves both edges
// right by 12, a value of 30 moves them left by 10. Left-to-right passes stay where they are, and
// the current and the next pass are judged separately.
void MarrowenPrinterCommand::AdjustForBidiAlign(SwathInfo* swath) const {
  const unsigned slot = swath->m_eSlotType == CL_SLOT2 ? 1 : 0;
  const bool draft = m_b2HorizontalDivisor == 2;
  const uint16_t a = draft ? m_ab2DraftBidi[slot] : m_ab2NonDraftBidi[slot][0];
  const uint16_t h = (draft ? m_ab2MaxDraftBidi[slot] : m_ab2MaxNonDraftBidi[slot][0]) / 2;
  auto shift = [a, h](uint16_t& left, uint16_t& right) {
    if (a >= h) {
      left = static_cast<uint16_t>(left + (a - h));
      right = static_cast<uint16_t>(right + (a - h));
    } else if (left >= h - a) {
      // Both edges move together or not at all: a left edge closer to 0 than the shift stays put,
      // since the unsigned subtraction would wrap to a position near 65535.
      left = static_cast<uint16_t>(left - (h - a));
      right = static_cast<uint16_t>(right - (h - a));
    }
  };
  if (swath->m_ePrintDirection == PD_RTOL) shift(swath->m_b2LeftPrintPos, swath->m_b2RightPrintPos);
  if (swath->m_eNextPrintDirection == PD_RTOL) shift(swath->m_b2NextLeftPrintPos, swath->m_b2NextRightPrintPos);
}

// Sends an 8-byte head and 39 little-endian 16-bit fields, 8 + 2 * 39 = 86 bytes in total. The
// field order is the command's layout, and the constant zeros hold their places in it. StartPage
// has to run SetAlignments, SetSkew, SetStartPositions and SetSlotOffsets beforehand, because
// their results are sent here.
void MarrowenPrinterCommand::JobInformationCmd(const PageInfo& page) {
  CommandBytes<86> c;
  c.PutHeader(kControl, 0x81, 0x00);
  c.Put8(4, 'V');
  c.Put8(5, m_b4PrinterSubFamily ? 'K' : 'N');
  c.Put8(6, m_b4PrinterSubFamily ? 'T' : 'S');
  // A page without an input resolution has no dot ratio; the halftoning
  // refuses such pages, so 1 only keeps the division defined.
  const uint32_t inputDpi = page.HorizontalInputResolution ? page.HorizontalInputResolution : 1;
  // The division comes first and drops its remainder, so only whole ratios scale the width: 1200
  // dpi over 600 gives 2, and 4,800 pixels become 9,600 dots.
  const uint32_t widthInDots = m_ab4HorizontalRes[0] / inputDpi * page.PrintableWidth;
  SwathInfo rightToLeft;
  InitSwathInfo(&rightToLeft);
  // A made-up right-to-left pass with both edges at the slot 1 offset lets AdjustForBidiAlign work
  // out where that offset lands when printing backwards; only the left edge is read afterwards.
  rightToLeft.m_eSlotType = CL_SLOT1;
  rightToLeft.m_ePrintDirection = PD_RTOL;
  rightToLeft.m_b2LeftPrintPos = static_cast<uint16_t>(m_ab4SlotHorizontalOffset[0]);
  rightToLeft.m_b2RightPrintPos = rightToLeft.m_b2LeftPrintPos;
  AdjustForBidiAlign(&rightToLeft);
  uint16_t slot1Bidi = m_ab2NonDraftBidi[0][0];
  if (m_eMediaType == MT_GLOSSY && slot1Bidi) --slot1Bidi;

  const uint32_t fields[39] = {
      static_cast<uint32_t>(m_eFileType),
      m_ab4HorizontalRes[0],
      static_cast<uint32_t>(m_ab2NumberOfPlanes[0] + m_ab2NumberOfPlanes[1]),
      widthInDots,
      page.PrintableHeight,
      GetNumberOfBitsPerPixel(m_eFileType),
      m_b4LeftStart,
      static_cast<uint32_t>(static_cast<uint16_t>(m_b4TopStart) >> 2),
      0,
      m_b2NonDraftHorizontalAlignment,
      m_b2NonDraftVerticalAlignment,
      m_ab2NonDraftBidi[1][0],
      slot1Bidi,
      m_bSlot2SkewValue,
      m_ab2DraftBidi[1],
      m_ab2DraftBidi[0],
      m_eFileType == 10 ? m_ab4VerticalRes[1] : m_ab4VerticalRes[0],
      0,
      m_ab4SlotHorizontalOffset[0],
      rightToLeft.m_b2LeftPrintPos,
      m_ab2ColorNozzleOffset[0][0],
      m_ab2ColorNozzleOffset[0][1],
      m_ab2ColorNozzleOffset[0][2],
      static_cast<uint16_t>(page.NozzleOffsetAdjust[0]),
      static_cast<uint16_t>(page.NozzleOffsetAdjust[2]),
      static_cast<uint16_t>(page.NozzleOffsetAdjust[4]),
      static_cast<uint16_t>(page.NozzleOffsetAdjust[6]),
      m_ab4HorizontalRes[1],
      widthInDots,
      0,
      m_ab4SlotHorizontalOffset[1],
      m_ab4SlotHorizontalOffset[1],
      m_ab2ColorNozzleOffset[1][0],
      m_ab2ColorNozzleOffset[1][1],
      m_ab2ColorNozzleOffset[1][2],
      static_cast<uint16_t>(page.NozzleOffsetAdjust[1]),
      static_cast<uint16_t>(page.NozzleOffsetAdjust[3]),
      static_cast<uint16_t>(page.NozzleOffsetAdjust[5]),
      static_cast<uint16_t>(page.NozzleOffsetAdjust[7]),
  };
  for (unsigned i = 0; i < 39; ++i) c.PutLE16(8 + 2 * i, fields[i]);
  SendCommandBytes(c.Data(), c.Size());
}

// The sub-families in the kSub range have codes of their own: characteristics 6 to 20 become 4 to
// 18, so 7 gives 5. A greeting card overrides these with 2 unless the paper is an envelope.
// Elsewhere just the envelope, value 4 and greeting cards on sub-family 22 get a code other than
// 0.
uint8_t MarrowenPrinterCommand::PaperCharacteristicsCode() const {
  const uint32_t sf = m_b4PrinterSubFamily;
  const int32_t pc = m_ePaperCharacteristics;
  if (sf >= kSub.characteristicsFirst && sf <= kSub.characteristicsLast) {
    uint8_t code = 0;
    if (pc == PC_ENVELOPE) code = 1;
    else if (pc == 4) code = 3;
    else if (pc == 5) code = 2;
    else if (pc >= 6 && pc <= 20) code = static_cast<uint8_t>(pc - 2);
    if (m_eMediaType == MT_GREETING_CARD && pc != PC_ENVELOPE) code = 2;
    return code;
  }
  if (pc == PC_ENVELOPE) return 1;
  if (pc == 4) return 3;
  return m_eMediaType == MT_GREETING_CARD && sf == 22 ? 2 : 0;
}

uint8_t MarrowenPrinterCommand::PaperMediaCode() const {
  switch (m_eMediaType) {
    case MT_COATED: return 1;
    case MT_GLOSSY:
    case 7:
    case 8:
    case 9: return 2;
    case MT_TRANSPARENCY: return 3;
    case MT_IRON_ON_TRANSFER:
      return m_b4PrinterSubFamily == kSub.ironOnA || m_b4PrinterSubFamily == kSub.ironOnB ? 3 : 0;
    default: return 0;
  }
}

// Starts from a row chosen by paper case and then lets the sub-family replace single values. The
// enum order is the row order of both tables, so the two must change together. The sub-family sets
// do not overlap. Plain paper on sub-family 38 in the pc08 build starts at 2400, 2050, 1285 and
// ends at 2600, 1000, 1285, unless its characteristics are 5 or 6, which give 3100 in front.
MarrowenPrinterCommand::PaperDistances MarrowenPrinterCommand::DefaultPaperDistances() const {
  const uint32_t sf = m_b4PrinterSubFamily;
  const int32_t pc = m_ePaperCharacteristics;
  const int32_t mt = m_eMediaType;
  enum Case { kEnvelope, kHagaki, kPlain, kSpecial };
  const Case paper = pc == PC_ENVELOPE ? kEnvelope
                     : pc == 4         ? kHagaki
                     : mt < 2 || mt > 6 ? kPlain
                                        : kSpecial;
  // Per case: sub-family 6, then the start of every other sub-family.
  static const PaperDistances kSubFamily6[] = {{4000, 1550, 1300}, {3100, 1550, 1275}, {2600, 2050, 1275}, {3100, 1550, 1275}};
  static const PaperDistances kStart[] = {{5000, 1550, 1305}, {3100, 1550, 1285}, {2400, 2050, 1285}, {3100, 1550, 1285}};
  PaperDistances d;
  if (sf == 6) {
    d = kSubFamily6[paper];
  } else if (OneOf(sf, kNarrowFront)) {
    d = {1400, 1350, 1402};
  } else {
    d = kStart[paper];
    if (paper == kPlain && sf == 12) d.frontAfterIndicator = 2600;
    if (OneOf(sf, kGlossyFront)) {
      static const uint16_t kGlossyA[] = {4000, 2200, 2050, 0};
      d.frontAfterIndicator = paper == kSpecial ? (mt == MT_COATED ? 2050 : 2200) : kGlossyA[paper];
      d.topForm = paper == kEnvelope ? 1350 : 1300;
    } else if (OneOf(sf, kSub.longFront)) {
      d.frontAfterIndicator = 3800;
      d.frontReverse = 1000;
    } else if (OneOf(sf, kSub.wideRear)) {
      d.frontReverse = 1000;
      if (paper == kPlain) d.frontAfterIndicator = pc == 5 || pc == 6 ? 3100 : 2600;
      if (paper == kSpecial && (mt == MT_COATED || mt == MT_GLOSSY)) d = {2650, 1000, 1255};
    } else if (sf == kSub.shortRear) {
      d.frontAfterIndicator = paper == kEnvelope ? 4000 : 2200;
      d.frontReverse = 1000;
    } else if (paper == kPlain && sf >= 16 && sf <= 22) {
      d.frontAfterIndicator = pc == 1 && mt == MT_PLAIN ? 2600 : 3100;
    }
  }
  // Family 5 has the last word on the two front distances, whatever the sub-family chose above;
  // the top form is kept.
  if (m_b4PrinterFamily == kFamilyWithDuplexTurn) {
    d.frontAfterIndicator = 1600;
    d.frontReverse = 1500;
  }
  return d;
}

// A top form of 0 means none was given, so the default is taken. Each adjustment is limited at 0
// on its own: 100 with -140 becomes 0, and a further +50 then gives 50, not 10. StartPage stores
// the second adjustment unsigned, so it has to be read back as signed.
uint16_t MarrowenPrinterCommand::PaperTopForm() const {
  int32_t top = m_b2TopForm ? m_b2TopForm : DefaultPaperDistances().topForm;
  top = std::max(0, top + m_sb2PaperInfoAdjust);
  top = std::max(0, top + static_cast<int16_t>(m_b2TopFormAdjust));
  return static_cast<uint16_t>(top);
}

void MarrowenPrinterCommand::PaperInformationCmd(int32_t paperTrayLocation, uint16_t physicalWidth) {
  CommandBytes<28> c;
  c.PutHeader(kControl, 0x07, 0x01);
  c.Put8(4, 23);
  c.Put8(5, PaperCharacteristicsCode());
  // Three flags share this byte: 1 for banner, 2 for edge-to-edge and 4 for duplex type 2, so a
  // banner printed edge to edge gives 3.
  c.Put8(6, (m_ePaperCharacteristics == PC_BANNER ? 1 : 0) | (m_fEdgeToEdge == 1 ? 2 : 0) | (m_eDuplexType == 2 ? 4 : 0));
  c.Put8(7, PaperMediaCode());
  c.Put8(8, paperTrayLocation == PT_TRAY2 ? '2' : paperTrayLocation == 4 ? '3' : '0');
  c.Put8(9, ResolutionCode(m_ab4HorizontalRes[0]));
  const PaperDistances d = DefaultPaperDistances();
  c.PutBE16(10, m_b2FrontDistAfterInd ? m_b2FrontDistAfterInd : d.frontAfterIndicator);
  c.PutBE16(12, m_b2FrontDistRev ? m_b2FrontDistRev : d.frontReverse);
  c.PutBE16(14, m_b2RearDistAfterInd);
  c.PutBE16(16, m_b2RearDistRev);
  c.PutBE16(18, PaperTopForm());
  uint16_t width = static_cast<uint16_t>(physicalWidth * m_b2HorizontalDivisor);
  // CopyPageSettings gives quick glossy pages a divisor of 1, so their width is doubled here:
  // 2,550 becomes 5,100, the same as a quick plain page gets from its divisor of 2. The product is
  // cut to 16 bits.
  if (m_ePrintQuality == PQ_QUICK_PRINT && m_eMediaType == MT_GLOSSY) width = static_cast<uint16_t>(width * 2);
  c.PutBE16(20, width);
  if (m_eDuplexDryTimeDelay == 1) c.PutBE16(25, 0xFFFE);
#ifdef CVN_MONOLITHIC
  if (m_eDuplexDryTimeDelay == 3) c.PutBE16(25, 0x0008);
  if (m_eDuplexDryTimeDelay == 4) c.PutBE16(25, 0xFFFF);
#else
  if (m_eDuplexDryTimeDelay == 3) c.PutBE16(25, 0xFFFF);
#endif
  c.Put8(27, m_ePrintQuality == PQ_QUICK_PRINT ? 0 : m_ePrintQuality == PQ_BETTER || m_ePrintQuality == PQ_BEST ? 2 : 1);
  SendCommandBytes(c.Data(), c.Size());
}

uint8_t MarrowenPrinterCommand::PageModeByte() const {
  switch (m_eFileType) {
    case 11:
    case 16:
    case 18: return 2;
    case 15:
    case 23:
    case 24:
    case 25:
      if (m_eMediaType == MT_GLOSSY) return 10;
      if (m_eMediaType == MT_PLAIN) return m_ePrintQuality == PQ_BETTER ? 14 : 6;
      return 14;
    case 10: return 1;
    default: return m_eMediaType == MT_GLOSSY ? 2 : 3;
  }
}

void MarrowenPrinterCommand::PageInformationCmd() {
  CommandBytes<7> c;
  c.PutHeader(kControl, 0x05, 0x06);
  c.Put8(4, 2);
  c.Put8(6, PageModeByte());
  SendCommandBytes(c.Data(), c.Size());
}

// A distance of 0 sends nothing; the distance is returned either way.
uint32_t MarrowenPrinterCommand::PaperMove(uint8_t command, uint32_t distance) {
  CommandBytes<8> c;
  c.PutHeader(kControl, 0x07, command);
  c.PutBE32(4, distance);
  if (distance) SendCommandBytes(c.Data(), c.Size());
  return distance;
}

void MarrowenPrinterCommand::AdvancePaperCmd(uint32_t distance) { PaperMove(0x03, distance); }
// The three sheet moves add the page's top start to the caller's distance, so a call with 0 moves
// by m_b4TopStart. AdvancePaperCmd moves by its argument alone.
void MarrowenPrinterCommand::LoadPaperMoveCmd(uint32_t distance) { PaperMove('f', distance + m_b4TopStart); }
void MarrowenPrinterCommand::EjectPickPaperCmd(uint32_t distance) { PaperMove('g', distance + m_b4TopStart); }
void MarrowenPrinterCommand::AutoDuplexPaperCmd(uint32_t distance) { PaperMove('h', distance + m_b4TopStart); }

void MarrowenPrinterCommand::LoadPaperCmd() {
  CommandBytes<4> c;
  c.PutHeader(kControl, 0x07, 'c');
  SendCommandBytes(c.Data(), c.Size());
}

void MarrowenPrinterCommand::EjectPaperCmd() {
  CommandBytes<4> c;
  c.PutHeader(kControl, 0x07, 'e');
  SendCommandBytes(c.Data(), c.Size());
}

void MarrowenPrinterCommand::EndOfJobCmd(uint32_t abortFlag) {
  if (abortFlag == 1) return;
  CommandBytes<8> c;
  c.PutHeader(kControl, 0x82, 0x00);
  c.Put8(7, 0xAC);
  SendCommandBytes(c.Data(), c.Size());
}

// Clears the adjustments before setting those of the sub-family, so that nothing of the previous
// page lingers. CopyPageSettings calls it once media, quality, slot 2 type and paper are known;
// SetAlignments, SetStartPositions, SetSlotOffsets and PaperTopForm use the results.
void MarrowenPrinterCommand::SetAdjustmentValues() {
  m_sb2Slot1BidiAdjust = m_eMediaType == MT_GLOSSY ? -4 : 0;
  m_b2Slot2BidiAdjust = 0;
  m_b2HeaderOffsetAdjust = 0;
  m_b4LeftStartAdjust = 0;
  m_b4KcmHeadOffsetAdjust = 0;
  m_b4Slot1HeadOffsetAdjust = 0;
  m_sb2PaperInfoAdjust = 0;
  m_b2Slot1DraftBidiAdjust = 0;
  m_b2Slot2DraftBidiAdjust = 0;
  const uint32_t sf = m_b4PrinterSubFamily;
  const bool glossyNotEnvelope = m_eMediaType == MT_GLOSSY && m_ePaperCharacteristics != PC_ENVELOPE;
  const bool photoNormalPlain = m_eSlot2Type == CT_Kcm && m_eMediaType == MT_PLAIN && m_ePrintQuality == PQ_NORMAL;
#if defined(CVN_FAMILY_PB08)
  (void)glossyNotEnvelope;
  (void)photoNormalPlain;
  if (m_b4Descriptor == 53) m_b4Slot1HeadOffsetAdjust = 16;
  if (sf == 41) {
    m_b4KcmHeadOffsetAdjust = 32;
    m_b2Slot1DraftBidiAdjust = 24;
    if (m_eSlot2Type == CT_K) m_b2Slot2DraftBidiAdjust = 32;
    if (m_eSlot2Type == CT_Kcm) m_b2Slot2BidiAdjust = 12;
  }
#else
  if (sf == 5) {
    if (glossyNotEnvelope) {
      m_b4LeftStartAdjust = 120;
      m_b2HeaderOffsetAdjust = m_fEdgeToEdge == 1 && m_b4PrintableHeight <= 5599 ? 31 : 0;
    } else {
      m_b2HeaderOffsetAdjust = m_fEdgeToEdge == 1 ? 23 : 0;
    }
    if (m_fEdgeToEdge == 1) m_b4LeftStartAdjust += 96;
    m_b4Slot1HeadOffsetAdjust = photoNormalPlain ? 12 : 0;
    m_sb2PaperInfoAdjust = m_fEdgeToEdge == 1 ? -92 : -20;
  } else if (sf == 6) {
    m_b4LeftStartAdjust = glossyNotEnvelope ? 134 : 0;
    m_b4Slot1HeadOffsetAdjust = photoNormalPlain ? 12 : 0;
    m_sb2PaperInfoAdjust = -48;
  } else if (OneOf(sf, {7, 10, 25, 26, 27})) {
    m_b4KcmHeadOffsetAdjust = m_eMediaType == MT_GLOSSY ? 8 : 0;
    m_sb2PaperInfoAdjust = -19;
  } else if (sf == 9) {
    m_sb2PaperInfoAdjust = -19;
  } else if (sf == 8 || sf == 11) {
    m_sb2PaperInfoAdjust = -140;
  } else if (sf == 38 || sf == 44) {
    // Slot 2 is corrected in one mode only, draft for a CT_K head and non-draft for CT_Kcm.
    m_b4KcmHeadOffsetAdjust = 32;
    m_b2Slot1DraftBidiAdjust = 24;
    if (m_eSlot2Type == CT_K) m_b2Slot2DraftBidiAdjust = 32;
    if (m_eSlot2Type == CT_Kcm) m_b2Slot2BidiAdjust = 12;
    if (sf == 44 && m_b4Descriptor == 53) m_b4Slot1HeadOffsetAdjust = 16;
  } else if (OneOf(sf, {42, 43, 45})) {
    if (m_b4Descriptor == 53) m_b4Slot1HeadOffsetAdjust = 16;
  }
#endif
}
