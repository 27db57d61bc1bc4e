// Swath commands: parking and pairing swaths, the paper move and
// pre-position before each, the 90-byte swath header, one segment per colour
// plane and the end of print.
#include <pcg/marrowenprintercommand.h>
#include <zyta/properties.h>

#include "commandbytes.h"

#include <algorithm>
#include <cstring>

namespace {

using pcg::CommandBytes;
using pcg::kControl;
using pcg::OneOf;

constexpr uint32_t kJumpZoneStep = 80;
constexpr uint32_t kEdgeToEdgeLoadTrim = 336;
constexpr uint16_t kMinColorFireGroups = 60;
constexpr uint32_t kFamilyFour = 4;
constexpr uint32_t kFamilyWithDuplexTurn = 5;
constexpr uint32_t kMonolithicFamily = 6;

// Three planes when parked: colour, pigmented colour and photo heads.
bool ParkedInThreePlanes(uint32_t head) { return head == CT_CMY || head == CT_CMY_PIGMENTED || head == CT_Kcm; }
// Three planes in the swath header: colour and photo heads.
bool ThreeColorLayout(uint32_t head) { return head == CT_CMY || head == CT_Kcm; }

// 0 stays 0 because it marks a plane that prints nothing; 1 to 59 become 60 and larger counts pass
// unchanged. AdjustSwathEndPosition, PlaneSpans and LayOutPlanes all use it, and have to agree, or
// the width announced would not match the dots sent.
uint16_t Widened(uint16_t count) { return count && count < kMinColorFireGroups ? kMinColorFireGroups : count; }

uint16_t RoundedUp(uint16_t count, uint32_t multiple) {
  // Rounds up in integers: 61 with a multiple of 6 gives 66 / 6 * 6 = 66. A result that no longer
  // fits 16 bits is dropped for the plain count, as with 65535, which would become 65538.
  const uint32_t rounded = (uint32_t{count} + multiple - 1) / multiple * multiple;
  return rounded > 0xFFFF ? count : static_cast<uint16_t>(rounded);
}

// Sub-families whose glossy pages use the shifted quality codes, and whose
// black-head swaths keep the whole family-4 pass factor.
#if defined(CVN_FAMILY_PB08)
bool ShiftedGlossyQuality(uint32_t subFamily) { return subFamily == 37; }
// In this build a family-4 black head has its pass factor halved whatever the sub-family.
bool FullBlackPassFactor(uint32_t) { return false; }
#else
bool ShiftedGlossyQuality(uint32_t subFamily) {
  return OneOf(subFamily, {12, 13, 28, 35, 40}) || (subFamily >= 16 && subFamily <= 24);
}
bool FullBlackPassFactor(uint32_t subFamily) {
  // This list also holds 37, 38 and 39, which ShiftedGlossyQuality does not, so the two cannot be
  // merged.
  return OneOf(subFamily, {12, 13, 28, 35, 37, 38, 39, 40}) || (subFamily >= 16 && subFamily <= 24);
}
#endif

// Density class of `dots` over `count` fire groups of `dotsPerGroup`.
uint8_t DensityClass(uint64_t dots, uint32_t count, uint32_t dotsPerGroup) {
  // Keeps an unused plane from dividing by zero.
  if (!count) return 0;
  // The dots as a percentage of what the fire groups can hold: 4800 dots over 60 groups of 160 are
  // 50. The cap keeps the table index within 0 to 100 when more dots are reported than the groups
  // have room for.
  const uint64_t percent = std::min<uint64_t>(dots * 100 / (uint64_t{count} * dotsPerGroup), 100);
  return Marrowen_DENSITY_DEFINE[percent];
}

// The swath's slot continues the pass in the other slot: the following
// swath changes slot, keeps the direction and needs no paper move.
bool ContinuesInOtherSlot(const PrinterCommand::tagPrinterCmdSwathInfo& s) {
  return s.m_eSlotType != s.m_eNextSlotType && s.m_ePrintDirection == s.m_eNextPrintDirection &&
         s.m_b4NextVertMoveBeforePrint == 0;
}

}  // namespace

// Empties a slot without touching its segment buffers: m_pbData stays and the next swath writes
// into it again. Fields not reset here, such as the moves and speeds, are replaced when a new
// swath's record is copied in whole.
void MarrowenPrinterCommand::ResetSwath(tagSWATH* slot) {
  slot->m_fEmpty = 1;
  slot->m_ePrintHead = CT_CMY;
  for (int i = 0; i < 3; ++i) {
    slot->m_ab2FiregroupCount[i] = 0;
    slot->m_abSegmentCount[i] = 0;
  }
  for (int i = 0; i < 15; ++i) {
    // 0xFF marks an unused entry, the same filler that BuildPrintCommandHeader uses.
    slot->m_abSegmentColor[i] = 0xFF;
    slot->m_aSegment[i].m_b4DataSize = 0;
    slot->m_aSegment[i].m_b4SendSize = 0;
    // 1 means uncompressed; SegmentHeaderCmd sends it as 0.
    slot->m_aSegment[i].m_eCompression = 1;
  }
  SwathInfo& r = slot->m_Info;
  uint16_t* positions[] = {&r.m_b2LeftPrintPos,     &r.m_b2RightPrintPos,     &r.m_b2NextLeftPrintPos,
                           &r.m_b2NextRightPrintPos, &r.m_b2CyanStartPos,      &r.m_b2MagentaStartPos,
                           &r.m_b2YellowStartPos,    &r.m_b2NextCyanStartPos,  &r.m_b2NextMagentaStartPos,
                           &r.m_b2NextYellowStartPos, &r.m_b2FiregroupCount,   &r.m_b2CyanFiregroupCount,
                           &r.m_b2MagentaFiregroupCount, &r.m_b2YellowFiregroupCount, &r.m_b2NextFiregroupCount,
                           &r.m_b2NextCyanFiregroupCount, &r.m_b2NextMagentaFiregroupCount,
                           &r.m_b2NextYellowFiregroupCount};
  for (uint16_t* field : positions) *field = 0;
  for (uint32_t& count : r.m_ab4DotCount) count = 0;
  r.m_eCompression = 3;
  r.m_fEmptySwath = 1;
  r.m_eNextPrintHead = CT_CMY;
  r.m_ePrintDirection = PD_LTOR;
  r.m_eNextPrintDirection = PD_LTOR;
  r.m_pbPrintStart = nullptr;
  r.m_pbSwathStart = nullptr;
}

// The divisor to use for colour positions: family 5 uses 4 where the member says 2. A divisor of 0
// becomes 1, since the callers divide by the answer.
uint16_t MarrowenPrinterCommand::EffectiveDivisor() const {
  const uint16_t d = m_b4PrinterFamily == kFamilyWithDuplexTurn && m_b2HorizontalDivisor == 2 ? 4 : m_b2HorizontalDivisor;
  return d ? d : 1;
}

// Takes one swath and parks it; an answer of 1 means parked, not yet printed, and 0 means refused.
// The work is done on a copy, so the caller's record keeps its values. The dots are copied or
// coded into the slot's segments before the return, so the swath buffer is not needed afterwards.
uint32_t MarrowenPrinterCommand::PrintSwath(SwathInfo* record) {
  // Swaths belong to a started page of swaths.
  if (m_fPageFailed || !record || !m_b4SwathBufferSize) return 0;
  SwathInfo swath = *record;
  // A head left open is told by the fire group size: 80 bytes means black, any other size means
  // colour.
  if (swath.m_ePrintHead == CT_NONE) swath.m_ePrintHead = swath.m_bBytesPerFireGroup == 80 ? CT_K : CT_CMY;
  if (swath.m_eCompression == 2) {
    // Planes of whole word-mask blocks.
    if (swath.m_eNextPrintHead == CT_CMY || swath.m_eNextPrintHead == CT_Kcm) {
      swath.m_b2CyanFiregroupCount = RoundedUp(swath.m_b2CyanFiregroupCount, 6);
      swath.m_b2MagentaFiregroupCount = RoundedUp(swath.m_b2MagentaFiregroupCount, 6);
      swath.m_b2YellowFiregroupCount = RoundedUp(swath.m_b2YellowFiregroupCount, 6);
    } else {
      swath.m_b2FiregroupCount = RoundedUp(swath.m_b2FiregroupCount, 3);
    }
  }
  return EnqueueSwath(&swath, swath.m_b2SwathNozzelByteSize, swath.m_bOverflow, 0);
}

// Shifts the four positions by the slot's offset less a fixed base. A position of 100 with an
// offset of 300 and a divisor of 1 becomes 100 + 300 - 256 = 144. The sum is cut to 16 bits, so a
// result below zero wraps.
void MarrowenPrinterCommand::AdjustForHorizontalOffset(SwathInfo* swath) const {
  const uint16_t add = static_cast<uint16_t>(m_ab4SlotHorizontalOffset[swath->m_eSlotType == CL_SLOT2 ? 1 : 0]);
  uint16_t subtract = static_cast<uint16_t>(m_b2HorizontalDivisor * 256);
  // For family 5 heads other than black the base is 512 at divisor 2, as in the general rule, but
  // 128 where divisor 1 would give 256.
  if (m_b4PrinterFamily == kFamilyWithDuplexTurn && swath->m_ePrintHead != CT_K)
    subtract = m_b2HorizontalDivisor == 2 ? 512 : 128;
  for (uint16_t* position : {&swath->m_b2LeftPrintPos, &swath->m_b2RightPrintPos, &swath->m_b2NextLeftPrintPos,
                             &swath->m_b2NextRightPrintPos})
    *position = static_cast<uint16_t>(*position + add - subtract);
}

// Gives the swath's width, not a position on the page: EnqueueSwath adds it to the left position
// to get the right one.
uint16_t MarrowenPrinterCommand::AdjustSwathEndPosition(const SwathInfo& swath) const {
  const uint32_t head = swath.m_ePrintHead;
  // Single-plane heads need no start or nozzle offset: 100 fire groups at divisor 1 are 1600 wide.
  if (!ParkedInThreePlanes(head)) return static_cast<uint16_t>(swath.m_b2FiregroupCount * m_b2HorizontalDivisor * 16);
  const uint16_t d = EffectiveDivisor();
  const uint16_t* offsets = m_ab2ColorNozzleOffset[0];
  // Cyan, magenta, yellow; the photo head's magenta and yellow banks take
  // the third and second offsets.
  const uint16_t counts[3] = {swath.m_b2CyanFiregroupCount, swath.m_b2MagentaFiregroupCount,
                              swath.m_b2YellowFiregroupCount};
  const uint16_t starts[3] = {swath.m_b2CyanStartPos, swath.m_b2MagentaStartPos, swath.m_b2YellowStartPos};
  // Has to match startOf in LayOutPlanes, where CT_Kcm likewise pairs yellow with the second
  // offset and magenta with the third.
  const uint16_t colorOffsets[3] = {offsets[0], head == CT_Kcm ? offsets[2] : offsets[1],
                                    head == CT_Kcm ? offsets[1] : offsets[2]};
  uint32_t largestEnd = 0;
  for (int c = 0; c < 3; ++c) {
    // The plane that ends furthest decides the width, and a plane without fire groups has no say
    // whatever its start. With d at 1 and no offsets, 50 groups from 10 end at 70 after widening
    // and 100 groups from 20 end at 120, so the width is 8 * 120 = 960.
    if (!counts[c]) continue;
    const uint16_t start = static_cast<uint16_t>(starts[c] + colorOffsets[c] / d);
    largestEnd = std::max<uint32_t>(largestEnd, uint32_t{start} + Widened(counts[c]));
  }
  return static_cast<uint16_t>(d * 8 * largestEnd);
}

// Works out where each plane starts in the swath buffer, how many fire groups it has and where its
// own bytes end, and returns the number of planes. It reads no dots and checks no bounds:
// PlanesFit and FillSegment do the checking.
int MarrowenPrinterCommand::PlaneSpans(const SwathInfo& swath, uint16_t nozzleByteSize, uint8_t overflow,
                                       PlaneSpan spans[3]) const {
  const int64_t b = swath.m_bBytesPerFireGroup;
  // Bytes from one plane to the next: 20 bytes per group, a nozzle size of 300 and an overflow of
  // 2 give 20 * 8 * 304 = 48640.
  const int64_t stride = b * 8 * (int64_t{nozzleByteSize} + 2 * int64_t{overflow});
  // The distance from the buffer's start to the first printed byte, signed because the print start
  // may lie before it. With a null pointer it is 0, and PlanesFit then refuses the swath if any
  // plane has fire groups.
  const int64_t base = swath.m_pbSwathStart && swath.m_pbPrintStart
                           ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(swath.m_pbPrintStart) -
                                                  reinterpret_cast<uintptr_t>(swath.m_pbSwathStart))
                           : 0;
  const uint32_t head = swath.m_ePrintHead;
  if (ParkedInThreePlanes(head)) {
    const PlaneSpan cyan = {base + b * swath.m_b2CyanStartPos, Widened(swath.m_b2CyanFiregroupCount), base + stride};
    const PlaneSpan magenta = {base + stride + b * swath.m_b2MagentaStartPos,
                               Widened(swath.m_b2MagentaFiregroupCount), base + 2 * stride};
    const PlaneSpan yellow = {base + 2 * stride + b * swath.m_b2YellowStartPos,
                              Widened(swath.m_b2YellowFiregroupCount), base + 3 * stride};
    spans[0] = cyan;
    // CT_Kcm goes in the order cyan, yellow, magenta. The index chosen here becomes the order of
    // the segments and their colour code, and LayOutPlanes stores the start positions in the same
    // order.
    spans[1] = head == CT_Kcm ? yellow : magenta;
    spans[2] = head == CT_Kcm ? magenta : yellow;
    return 3;
  }
  const int64_t whole = swath.m_b4SwathByteSize;
  spans[0] = {base, swath.m_b2FiregroupCount, whole};
  // Families 5 and 6 send a second plane with the same number of fire groups, found one stride
  // further on; the other families stop at one.
  if (m_b4PrinterFamily != kFamilyWithDuplexTurn && m_b4PrinterFamily != kMonolithicFamily) return 1;
  spans[1] = {base + stride, swath.m_b2FiregroupCount, whole};
  return 2;
}

// Runs before anything is sent or parked, so a swath that does not fit leaves both slots as they
// were.
bool MarrowenPrinterCommand::PlanesFit(const SwathInfo& swath, const PlaneSpan* spans, int planes) const {
  for (int i = 0; i < planes; ++i) {
    // An empty plane needs neither dots nor room, which is why the pointers are tested only after
    // this.
    if (!spans[i].count) continue;
    if (!swath.m_pbSwathStart || !swath.m_pbPrintStart) return false;
    const uint64_t size = uint64_t{spans[i].count} * swath.m_bBytesPerFireGroup;
    if (size > m_b4SegmentBufferBytes) return false;
    // Compression 3 is written to the compress buffer and then copied into the segment, so its
    // longest possible output has to fit both.
    if (swath.m_eCompression == 3) {
      const uint64_t coded = UnitCompressBound(size);
      if (coded > m_b4CompressBufferBytes || coded > m_b4SegmentBufferBytes) return false;
    }
  }
  return true;
}

// Checks the swath, corrects its positions, sends what is parked if the swath cannot join it, and
// then parks the swath. The corrections come before the flush because this record is handed over
// as the swath that follows the parked ones.
uint32_t MarrowenPrinterCommand::EnqueueSwath(SwathInfo* swath, uint16_t nozzleByteSize, uint8_t overflow,
                                              uint32_t) {
  PlaneSpan spans[3];
  const int planes = PlaneSpans(*swath, nozzleByteSize, overflow, spans);
  if (!PlanesFit(*swath, spans, planes)) return 0;
  // Kept in a member because the header that needs it is built later, when the parked swath is
  // sent.
  if (swath->m_eSlotType == CL_SLOT2) m_bSlot2SkewPattern = swath->m_bSkewPattern;

  // The swath that follows this one, placed as it will be.
  SwathInfo ahead;
  InitSwathInfo(&ahead);
  ahead.m_b2LeftPrintPos = swath->m_b2NextLeftPrintPos;
  ahead.m_b2RightPrintPos = swath->m_b2NextRightPrintPos;
  ahead.m_b2FiregroupCount = swath->m_b2NextFiregroupCount;
  ahead.m_b2CyanFiregroupCount = swath->m_b2NextCyanFiregroupCount;
  ahead.m_b2MagentaFiregroupCount = swath->m_b2NextMagentaFiregroupCount;
  ahead.m_b2YellowFiregroupCount = swath->m_b2NextYellowFiregroupCount;
  ahead.m_b2CyanStartPos = swath->m_b2NextCyanStartPos;
  ahead.m_b2MagentaStartPos = swath->m_b2NextMagentaStartPos;
  ahead.m_b2YellowStartPos = swath->m_b2NextYellowStartPos;
  ahead.m_ePrintHead = swath->m_eNextPrintHead;
  ahead.m_eSlotType = swath->m_eNextSlotType;
  ahead.m_ePrintDirection = swath->m_eNextPrintDirection;
  ahead.m_b2PrintSpeed = swath->m_b2NextPrintSpeed;
  AdjustForHorizontalOffset(&ahead);
  AdjustForBidiAlign(&ahead);
  // The right position is replaced by left plus the computed width, here and for the current swath
  // below; the value passed in does not survive.
  ahead.m_b2RightPrintPos = static_cast<uint16_t>(ahead.m_b2LeftPrintPos + AdjustSwathEndPosition(ahead));

  // At divisor 2 long moves are shortened in two tiers that do not add up: 4800 becomes 4792, 2400
  // becomes 2396, and 2399 stays.
  if (m_b2HorizontalDivisor == 2) {
    uint32_t& move = swath->m_b4VertMoveBeforePrint;
    if (move > 4799) {
      move -= 8;
    } else if (move > 2399) {
      move -= 4;
    }
  }
  AdjustForHorizontalOffset(swath);
  AdjustForBidiAlign(swath);
  swath->m_b2RightPrintPos = static_cast<uint16_t>(swath->m_b2LeftPrintPos + AdjustSwathEndPosition(*swath));

  tagSWATH& first = m_aSwath[0];
  tagSWATH& second = m_aSwath[1];
  // Without dual-head printing this stays true, so each swath sends the one parked before it.
  bool flush = true;
  if (m_fDualHeadPrinting) {
    // The slot change in the same direction is the case where two swaths may share a pass.
    // PrePostitionWhilePick and PopulateNextSwathInformation then merge this swath's positions
    // with the next ones, so those must carry the same corrections.
    if (swath->m_eSlotType != swath->m_eNextSlotType && swath->m_ePrintDirection == swath->m_eNextPrintDirection) {
      swath->m_b2NextLeftPrintPos = ahead.m_b2LeftPrintPos;
      swath->m_b2NextRightPrintPos = ahead.m_b2RightPrintPos;
    }
    const bool bothFree = first.m_fEmpty && second.m_fEmpty;
    const bool oneParked = first.m_fEmpty != second.m_fEmpty;
    const tagSWATH& parked = first.m_fEmpty ? second : first;
    // A swath joins the parked one when it uses another head, runs the same way and needs no paper
    // move in between. If both slots are taken there is nothing to join and both are sent.
    const bool joins = oneParked && parked.m_ePrintHead != swath->m_ePrintHead &&
                       parked.m_Info.m_ePrintDirection == swath->m_ePrintDirection &&
                       swath->m_b4VertMoveBeforePrint == 0;
    flush = !bothFree && !joins;
  }
  if (flush) SendSwathsToPrinter(swath);

  // One slot is free by now: a flush empties both, and without a flush at least one was empty
  // already.
  tagSWATH* slot = first.m_fEmpty ? &first : &second;
  slot->m_ePrintHead = swath->m_ePrintHead;
  slot->m_fEmpty = 0;
  LayOutPlanes(swath, slot, spans, planes);
  // Too many coded bytes only rule out the shared pass. Both swaths stay parked and are sent as
  // two passes.
  if (m_b4PendingCompressedBytes > m_b4MaxDualHeadMemory) m_fDualHeadAllowed = 0;
  return 1;
}

// Fills a free slot: colour start positions, fire group counts, a copy of the record and then the
// segments with the dots.
void MarrowenPrinterCommand::LayOutPlanes(SwathInfo* swath, tagSWATH* slot, const PlaneSpan* spans, int planes) {
  const uint32_t head = swath->m_ePrintHead;
  if (ParkedInThreePlanes(head)) {
    const uint16_t d = EffectiveDivisor();
    const uint16_t* offsets = m_ab2ColorNozzleOffset[0];
    swath->m_b2CyanFiregroupCount = Widened(swath->m_b2CyanFiregroupCount);
    swath->m_b2MagentaFiregroupCount = Widened(swath->m_b2MagentaFiregroupCount);
    swath->m_b2YellowFiregroupCount = Widened(swath->m_b2YellowFiregroupCount);
    // The nozzle offset is scaled before the start is added: an offset of 64 at divisor 2 with a
    // start of 10 gives 42. A plane without fire groups gets 0, not its bank's offset.
    auto startOf = [&](int bank, uint16_t start, uint16_t count) {
      return count ? static_cast<uint16_t>(offsets[bank] / d + start) : uint16_t{0};
    };
    // The two kinds of colour head have separate start arrays because both can be parked at once,
    // while the header that reads them is built only at sending.
    if (head == CT_Kcm) {
      // Slot order cyan, yellow, magenta; the offsets are taken by position.
      m_ab2Head2ColorStartPos[0] = startOf(0, swath->m_b2CyanStartPos, swath->m_b2CyanFiregroupCount);
      m_ab2Head2ColorStartPos[1] = startOf(1, swath->m_b2YellowStartPos, swath->m_b2YellowFiregroupCount);
      m_ab2Head2ColorStartPos[2] = startOf(2, swath->m_b2MagentaStartPos, swath->m_b2MagentaFiregroupCount);
    } else {
      m_ab2ColorStartPos[0] = startOf(0, swath->m_b2CyanStartPos, swath->m_b2CyanFiregroupCount);
      m_ab2ColorStartPos[1] = startOf(1, swath->m_b2MagentaStartPos, swath->m_b2MagentaFiregroupCount);
      m_ab2ColorStartPos[2] = startOf(2, swath->m_b2YellowStartPos, swath->m_b2YellowFiregroupCount);
    }
  }
  // Set before the segments are filled, as FillSegment passes the slot's count to the compressor.
  for (int i = 0; i < planes; ++i) slot->m_ab2FiregroupCount[i] = spans[i].count;
  PopulateCurrentSwathInformation(*swath, slot);
  // Planes go in rising order because FillSegment finds its segment by counting those of the
  // planes before it.
  for (int i = 0; i < planes; ++i) FillSegment(slot, i, *swath, spans[i]);
}

void MarrowenPrinterCommand::PopulateCurrentSwathInformation(const SwathInfo& swath, tagSWATH* slot) {
  slot->m_Info = swath;
}

// Copies the window of size bytes at offset and leaves zeros where it falls outside the plane or
// the buffer. An offset of -20 with a size of 100 gives 20 zero bytes and then the first 80 bytes
// of the swath. The output must have room for the full size.
void MarrowenPrinterCommand::CopyClipped(const SwathInfo& swath, int64_t offset, uint32_t size, int64_t end,
                                         unsigned char* out) {
  std::memset(out, 0, size);
  const int64_t have = std::min<int64_t>(swath.m_b4SwathByteSize, end);
  const int64_t from = std::max<int64_t>(offset, 0);
  const int64_t to = std::min<int64_t>(offset + size, have);
  // A window wholly outside the data leaves from at or above to, and the output stays blank.
  if (from < to) std::memcpy(out + (from - offset), swath.m_pbSwathStart + from, static_cast<size_t>(to - from));
}

// Puts one plane's dots, coded or raw, into the next unused segment of the slot. The plane's
// segment count stays 0 until the segment is complete, so an empty plane takes no segment and the
// next plane moves up.
void MarrowenPrinterCommand::FillSegment(tagSWATH* slot, int plane, const SwathInfo& swath, const PlaneSpan& span) {
  slot->m_abSegmentCount[plane] = 0;
  if (!span.count) return;
  int used = 0;
  for (int i = 0; i < plane; ++i) used += slot->m_abSegmentCount[i];
  tagSEGMENTHEADER* segment = &slot->m_aSegment[used];
  const uint8_t b = swath.m_bBytesPerFireGroup;
  const uint32_t size = uint32_t{span.count} * b;
  const uint8_t direction = static_cast<uint8_t>(swath.m_ePrintDirection);
  // Planes lie inside the swath buffer; one that reaches past its own bytes
  // (a colour widened to 60 fire groups near the row's end) is read as blank
  // there, not as the next colour's dots or past the buffer.
  const int64_t end = std::min<int64_t>(span.end, swath.m_b4SwathByteSize);
  // The usual case reads straight from the swath buffer; only a plane that sticks out at either
  // end goes through CopyClipped, which costs an extra copy.
  const bool inside = span.offset >= 0 && span.offset + size <= end;
  const unsigned char* source = inside ? swath.m_pbSwathStart + span.offset : nullptr;
  if (swath.m_eCompression != 3) {
    tagDIZCompressionType compression = swath.m_eCompression;
    if (!source) {
      // The padded copy goes to the compress buffer if it fits, so that PopulateSegment can still
      // code it into the segment. Otherwise it is built in the segment itself and marked raw,
      // since coding it there would read and write the same bytes.
      if (size <= m_b4CompressBufferBytes) {
        CopyClipped(swath, span.offset, size, end, m_pbCompressBuffer);
        source = m_pbCompressBuffer;
      } else {
        CopyClipped(swath, span.offset, size, end, segment->m_pbData);
        source = segment->m_pbData;
        compression = 1;
      }
    }
    // The dots are already in place, so only the sizes and the type are left to set;
    // PopulateSegment would copy the buffer onto itself.
    if (source == segment->m_pbData) {
      segment->m_b4DataSize = segment->m_b4SendSize = size;
      segment->m_eCompression = compression;
    } else {
      PopulateSegment(source, segment, size, compression, direction);
    }
  } else {
    // The segment can hold the source here, because the coded bytes go to the compress buffer
    // first and replace it only after the coding is done.
    if (!source) {
      CopyClipped(swath, span.offset, size, end, segment->m_pbData);
      source = segment->m_pbData;
    }
    // The two forms of Compress take their arguments in different orders: family 4 passes the byte
    // size, direction and group size, the others the fire group count, group size and direction.
    const uint32_t coded = m_b4PrinterFamily == kFamilyFour
                               ? Compress(m_pbCompressBuffer, source, size, direction, b)
                               : Compress(m_pbCompressBuffer, source, slot->m_ab2FiregroupCount[plane], b, direction);
    // Adds up over both slots. EnqueueSwath compares the sum with m_b4MaxDualHeadMemory and
    // SendSwathsToPrinter sets it back to 0.
    m_b4PendingCompressedBytes += coded;
    if (!coded) return;
    std::memcpy(segment->m_pbData, m_pbCompressBuffer, coded);
    segment->m_b4DataSize = size;
    segment->m_b4SendSize = coded;
    segment->m_eCompression = 3;
  }
  slot->m_abSegmentCount[plane] = 1;
}

// Copies the dots into the segment, coding them first if the type is 2. The data size stays the
// uncompressed one in either case; the send size is the number of bytes that follow the segment
// header.
void MarrowenPrinterCommand::PopulateSegment(const unsigned char* source, tagSEGMENTHEADER* segment, uint32_t size,
                                             tagDIZCompressionType compression, uint8_t direction) {
  segment->m_b4DataSize = segment->m_b4SendSize = size;
  segment->m_eCompression = compression;
  if (compression == 2) {
    // An answer of 0 means nothing was coded: the type drops back to 1 and the plain copy at the
    // end is used.
    const uint32_t coded = Compress(segment->m_pbData, source, size, direction);
    if (coded) {
      segment->m_b4SendSize = coded;
      return;
    }
    segment->m_eCompression = 1;
  }
  std::memcpy(segment->m_pbData, source, size);
}

// Sends the parked swaths, first slot before second, and empties both. The argument is the swath
// about to be parked, or null at the end of a page.
void MarrowenPrinterCommand::SendSwathsToPrinter(SwathInfo* following) {
  tagSWATH& first = m_aSwath[0];
  tagSWATH& second = m_aSwath[1];
  // At page end the first slot's swath stands for the one that follows.
  const SwathInfo& next = following ? *following : first.m_Info;
  if (!first.m_fEmpty) {
    const bool onePass = m_fDualHeadPrinting && !second.m_fEmpty && m_fDualHeadAllowed == 1;
    // Paper cannot move between two swaths of one pass, so the second's moves are added to the
    // first's and cleared: 30 and 0 give one move of 30 ahead of both.
    if (onePass) {
      first.m_Info.m_b4VertMoveBeforePrint += second.m_Info.m_b4VertMoveBeforePrint;
      first.m_Info.m_b4NextVertMoveBeforePrint += second.m_Info.m_b4NextVertMoveBeforePrint;
      second.m_Info.m_b4VertMoveBeforePrint = 0;
      second.m_Info.m_b4NextVertMoveBeforePrint = 0;
    }
    SendSlot(&first, next, onePass ? 1 : 0);
  }
  if (!second.m_fEmpty) SendSlot(&second, next, 0);
  m_b4PendingCompressedBytes = 0;
  // EnqueueSwath may have withdrawn the permission for this pair; the next pair starts afresh.
  m_fDualHeadAllowed = m_fDualHeadPrinting;
  // The slots are reset last because next may refer to the first slot's record, which the second
  // slot still reads.
  ResetSwath(&first);
  ResetSwath(&second);
}

// Sends one swath: paper move, header, segments, end. FormFeed comes first because it reads the
// record's own next positions, which PopulateNextSwathInformation then overwrites.
void MarrowenPrinterCommand::SendSlot(tagSWATH* slot, const SwathInfo& following, uint32_t pairedPass) {
  FormFeed(&slot->m_Info);
  PopulateNextSwathInformation(&slot->m_Info, following);
  BuildPrintCommandHeader(slot->m_Info, slot->m_ab2FiregroupCount, slot->m_abSegmentCount, m_bSlot2SkewPattern,
                          slot->m_abSegmentColor, following);
  SendSegmentsToPrinter(*slot);
  EndPrintCmd(pairedPass);
}

void MarrowenPrinterCommand::PopulateNextSwathInformation(SwathInfo* record, const SwathInfo& following) const {
  // `following` may be the record itself (the last swath of a page): each
  // field is read after the ones before it were written.
  record->m_eNextPrintHead = following.m_ePrintHead;
  record->m_eNextPrintDirection = following.m_ePrintDirection;
  record->m_b2NextLeftPrintPos = following.m_b2LeftPrintPos;
  record->m_b2NextRightPrintPos = following.m_b2RightPrintPos;
  // If the following swath shares its pass with the one after it, the range has to span both: 100
  // to 900 and 50 to 700 give 50 to 900.
  if (m_fDualHeadPrinting == 1 && ContinuesInOtherSlot(following)) {
    record->m_b2NextLeftPrintPos = std::min(following.m_b2LeftPrintPos, following.m_b2NextLeftPrintPos);
    record->m_b2NextRightPrintPos = std::max(following.m_b2RightPrintPos, following.m_b2NextRightPrintPos);
  }
}

// Brings the paper into place for a swath. Within a page this is a plain advance; for the page's
// first swath the head is positioned and the sheet loaded by the command that suits the printer.
void MarrowenPrinterCommand::FormFeed(SwathInfo* swath) {
  if (m_eMediaType == MT_GLOSSY || m_b2HorizontalDivisor == 2)
    swath->m_b4VertMoveBeforePrint = AdjustVertMoveForCarrierSway(*swath);
  uint32_t move = swath->m_b4VertMoveBeforePrint;
  if (!m_fPaperPending) {
    if (swath->m_fInJumpZone) {
      // In the jump zone a move is split into steps of at most 80: 200 goes as 80, 80 and 40, and
      // 160 as 80 and 80, since the loop stops at exactly 80.
      for (; move > kJumpZoneStep; move -= kJumpZoneStep) AdvancePaperCmd(kJumpZoneStep);
    }
    AdvancePaperCmd(move);
    return;
  }
  // The page's first swath loads its sheet.
  PrePostitionWhilePick(*swath);
  if (m_fEdgeToEdge == 1 && m_b4EdgeToEdgeMode == 2 && move > kEdgeToEdgeLoadTrim) move -= kEdgeToEdgeLoadTrim;
  // Without pick-ahead every sheet is a plain load. With it only the first one is; later pages use
  // the eject-and-pick command, except a duplex back side on family 5, which takes the duplex
  // command.
  if (!IsPickAhead(m_b4PrinterFamily, m_b4PrinterSubFamily)) {
    LoadPaperMoveCmd(move);
  } else if (!m_fSheetLoaded) {
    m_fSheetLoaded = 1;
    LoadPaperMoveCmd(move);
  } else if (m_b4PrinterFamily == kFamilyWithDuplexTurn && m_eDuplexType == 3 && m_fDuplexBackSide) {
    AutoDuplexPaperCmd(move);
  } else {
    EjectPickPaperCmd(move);
  }
  // Cleared once the sheet is in, so the page's remaining swaths take the advance path above.
  m_fPaperPending = 0;
}

// Sends the position where the pass begins before the sheet is loaded: the left edge when printing
// left to right, the right edge otherwise.
void MarrowenPrinterCommand::PrePostitionWhilePick(const SwathInfo& swath) {
  const bool leftToRight = swath.m_ePrintDirection == PD_LTOR;
  uint16_t position = leftToRight ? swath.m_b2LeftPrintPos : swath.m_b2RightPrintPos;
  // When the other slot continues the pass, it begins at the outer edge of the two swaths.
  if (m_fDualHeadPrinting && ContinuesInOtherSlot(swath)) {
    position = leftToRight ? std::min(swath.m_b2LeftPrintPos, swath.m_b2NextLeftPrintPos)
                           : std::max(swath.m_b2RightPrintPos, swath.m_b2NextRightPrintPos);
  }
  uint8_t mode = 0;
  const int32_t q = m_ePrintQuality;
  // Glossy paper runs one mode higher than other media for quick (2 against 1), normal (3 against
  // 2) and better (4 against 3). Best is 4 on both.
  if (m_eMediaType == MT_GLOSSY) {
    mode = q == PQ_BETTER || q == PQ_BEST ? 4 : q == PQ_NORMAL ? 3 : 2;
  } else {
    mode = q == PQ_BETTER ? 3 : q == PQ_BEST ? 4 : q == PQ_NORMAL ? 2 : 1;
  }
  CommandBytes<9> c;
  c.PutHeader(kControl, 0x05, 0x07);
  c.PutBE16(4, position);
  c.Put8(6, swath.m_ePrintDirection == PD_RTOL ? 2 : 1);
  c.Put8(7, 2 * swath.m_b2PrintSpeed);
  c.Put8(8, mode);
  SendCommandBytes(c.Data(), c.Size());
}

uint32_t MarrowenPrinterCommand::AdjustVertMoveForCarrierSway(const SwathInfo& swath) {
  const uint32_t move = swath.m_b4VertMoveBeforePrint;
  // No move leaves both running totals as they are.
  if (!move) return 0;
  m_b4SwayAccumulated += move;
  // There are four thresholds, by slot and by direction; right to left takes the second index 0.
  const uint32_t threshold =
      m_ab4SwayThreshold[swath.m_eSlotType == CL_SLOT2 ? 1 : 0][swath.m_ePrintDirection == PD_RTOL ? 0 : 1];
  uint32_t answer;
  if (m_b4SwayAccumulated >= threshold) {
    answer = threshold + m_b4SwayAccumulated - m_b4SwayApplied;
    m_b4SwayApplied = threshold + m_b4SwayAccumulated;
  } else {
    answer = 0 - m_b4SwayApplied;
    m_b4SwayApplied = 0;
  }
  return answer;
}

// Builds and sends the 90-byte header. It also fills the slot's segmentColors, which
// SendSegmentsToPrinter reads, so it has to run before the segments are sent.
void MarrowenPrinterCommand::BuildPrintCommandHeader(const SwathInfo& record, const uint16_t firegroupCounts[3],
                                                     const uint8_t segmentCounts[3], uint8_t slot2SkewPattern,
                                                     uint8_t segmentColors[15], const SwathInfo& following) {
  const uint32_t head = record.m_ePrintHead;
  const bool three = ThreeColorLayout(head);
  const uint32_t family = m_b4PrinterFamily;
  // The head's letter is a base character plus 0 for black, 1 for CT_Kcm and 2 for anything else.
  // Family 6 counts from A, the general case from Q with print head set 1 and from 1 otherwise.
  auto letter = [&](uint32_t h) -> uint8_t {
    const uint8_t index = h == CT_K ? 0 : h == CT_Kcm ? 1 : 2;
    if (family == kFamilyFour) return static_cast<uint8_t>('!' + index);
    if (family == kMonolithicFamily) return static_cast<uint8_t>('A' + index);
    return static_cast<uint8_t>((m_b2PrintHeadSet == 1 ? 'Q' : '1') + index);
  };
  const int32_t q = m_ePrintQuality;
  // Quick, normal and better are sent by their own value; best and any unknown quality become 4.
  uint8_t quality = q == PQ_QUICK_PRINT || q == PQ_NORMAL || q == PQ_BETTER ? static_cast<uint8_t>(q) : 4;
  // The shifted codes are 2 for quick, 3 for normal and 4 for the rest, so better and best cannot
  // be told apart here.
  if (m_eMediaType == MT_GLOSSY && ShiftedGlossyQuality(m_b4PrinterSubFamily))
    quality = q == PQ_QUICK_PRINT ? 2 : q == PQ_NORMAL ? 3 : 4;
  uint8_t media = 0;
  switch (m_eMediaType) {
    case MT_COATED: media = 1; break;
    case MT_GLOSSY: media = 2; break;
    case MT_TRANSPARENCY: media = 3; break;
    case MT_IRON_ON_TRANSFER: media = 4; break;
    case MT_GREETING_CARD: media = 5; break;
    default: break;
  }

  CommandBytes<90> c;
  c.PutHeader(kControl, 'T', 0x00);
  c.PutBE32(4, 90);
  c.Put8(8, quality);
  c.Put8(9, record.m_ePrintDirection == PD_LTOR ? 1 : 2);
  c.Put8(10, 2 * record.m_b2PrintSpeed);
  c.Put8(11, letter(head));
  c.PutBE16(20, record.m_b2LeftPrintPos);
  c.PutBE16(28, record.m_b2NextLeftPrintPos);
  c.PutBE16(30, record.m_b2NextRightPrintPos);
  c.Put8(32, record.m_eNextPrintDirection == PD_LTOR ? 1 : 2);
  c.Put8(33, 2 * record.m_b2NextPrintSpeed);
  uint8_t nextLetter = letter(record.m_eNextPrintHead);
  // A following swath that shares its pass is announced by one letter for both heads. It stands
  // four places after the base: A becomes E, 1 becomes 5. The 5 is used with print head set 1 as
  // well.
  if (m_fDualHeadPrinting == 1 && ContinuesInOtherSlot(following))
    nextLetter = family == kFamilyFour ? '%' : family == kMonolithicFamily ? 'E' : '5';
  c.Put8(34, nextLetter);
  c.Put8(35, media);
  c.Put8(36, record.m_bNumPasses);
  c.Put8(37, m_fDualHeadPrinting);
  const uint32_t* dots = record.m_ab4DotCount;
  if (three) {
    c.PutBE16(14, firegroupCounts[0]);
    c.PutBE16(16, firegroupCounts[1]);
    c.PutBE16(18, firegroupCounts[2]);
    const uint16_t* starts = head == CT_Kcm ? m_ab2Head2ColorStartPos : m_ab2ColorStartPos;
    for (int i = 0; i < 3; ++i) c.PutBE16(22 + 2 * i, starts[i]);
    // The dot counts that pair with planes 0, 1 and 2 (a, b, then c and d).
    const int a = head == CT_CMY ? 1 : 3, b = head == CT_CMY ? 3 : 5;
    // For CT_CMY the pairs are counts 0 and 1, 3 and 2, 4 and 5; for CT_Kcm they are 0 and 3, 5
    // and 2, 1 and 4. Either way each of the six counts is used once.
    const int cc = head == CT_CMY ? 4 : 1, d = head == CT_CMY ? 5 : 4;
    const uint8_t plane0 = DensityClass(uint64_t{dots[0]} + dots[a], firegroupCounts[0], 160);
    const uint8_t plane1 = DensityClass(uint64_t{dots[b]} + dots[2], firegroupCounts[1], 160);
    const uint8_t plane2 = DensityClass(uint64_t{dots[cc]} + dots[d], firegroupCounts[2], 160);
    // Two density classes share a byte, with plane 2 in the upper half and plane 1 in the lower;
    // plane 0 sits in the upper half of byte 39. This relies on classes below 16.
    c.Put8(38, plane2 << 4 | plane1);
    c.Put8(39, plane0 << 4);
    c.PutBE32(44, dots[0]);
    c.PutBE32(48, dots[2]);
    c.PutBE32(52, dots[cc]);
    c.PutBE32(60, dots[a]);
    c.PutBE32(64, dots[b]);
    c.PutBE32(68, dots[d]);
  } else {
    c.PutBE16(12, firegroupCounts[0]);
    // A black fire group of 80 bytes has 640 dots, against the 160 used for a colour plane. With
    // one plane the class fills the whole of byte 39.
    c.Put8(39, DensityClass(dots[0], firegroupCounts[0], 640));
    c.PutBE32(40, dots[0]);
  }
  uint8_t passFactor;
  if (family == kFamilyFour) {
    passFactor = m_b2HorizontalDivisor == 2 ? 2 : 4;
    // Halving turns the 4 or 2 of family 4 into 2 or 1 for a black head, unless the sub-family
    // keeps the full factor.
    if (head == CT_K && !FullBlackPassFactor(m_b4PrinterSubFamily)) passFactor /= 2;
  } else if (m_b2HorizontalDivisor == 2) {
    passFactor = 2;
  } else if (family == kMonolithicFamily) {
    uint32_t passes = 0;
    // Without settings passes stays 0 and the factor is 4; 8 needs both best quality and exactly
    // eight passes.
    if (m_pSettings) m_pSettings->GetProperty("NumOfPasses", &passes, 0u, "EPrintCommandGenerator");
    passFactor = m_ePrintQuality == PQ_BEST && passes == 8 ? 8 : 4;
  } else {
    passFactor = head == CT_K ? 4 : 8;
  }
  c.Put8(56, passFactor);
  c.Put8(72, record.m_eSlotType == CL_SLOT2 ? slot2SkewPattern : 0);
  // The sum is cut to 8 bits, so an adjustment with a low byte of 0xFE acts as -2: 10 + 254 = 264
  // is sent as 8.
  c.Put8(73, static_cast<uint8_t>(static_cast<uint8_t>(m_b2HorizontalDivisor) * m_bLeftOverSpray +
                                  static_cast<uint8_t>(m_b2HeaderOffsetAdjust)));
  // One colour code per segment: planes count from 1 in the three-colour
  // layout, from 0 in the single-plane one (its planes 0 and 1).
  uint8_t segments = 0;
  const int planes = three ? 3 : 2;
  // The codes must follow the order in which the segments are stored, as SendSegmentsToPrinter
  // pairs the two by index.
  for (int plane = 0; plane < planes; ++plane)
    for (int k = 0; k < segmentCounts[plane] && segments < 15; ++k)
      segmentColors[segments++] = static_cast<uint8_t>(three ? plane + 1 : plane);
  // Overwrites whatever followed the last used code, so all 15 header bytes have a defined value.
  for (int i = segments; i < 15; ++i) segmentColors[i] = 0xFF;
  c.Put8(74, segments);
  for (int i = 0; i < 15; ++i) c.Put8(75 + i, segmentColors[i]);
  SendCommandBytes(c.Data(), c.Size());
}

// Walks the planes in the order FillSegment stored them. FillSegment gives a plane at most one
// segment, so an index below 3 reaches all of them.
void MarrowenPrinterCommand::SendSegmentsToPrinter(const tagSWATH& slot) {
  int index = 0;
  for (int plane = 0; plane < 3; ++plane)
    for (int k = 0; k < slot.m_abSegmentCount[plane] && index < 3; ++k, ++index)
      SegmentHeaderCmd(slot.m_aSegment[index], slot.m_abSegmentColor[index]);
}

// Sends a segment's 16-byte header and then its bytes. The length at byte 4 counts the header and
// the bytes as sent, while byte 8 holds the uncompressed size; for a raw segment the two differ by
// 16.
void MarrowenPrinterCommand::SegmentHeaderCmd(const tagSEGMENTHEADER& segment, uint8_t color) {
  CommandBytes<16> c;
  c.PutHeader(kControl, 'T', 0x01);
  c.PutBE32(4, segment.m_b4SendSize + 16);
  c.PutBE32(8, segment.m_b4DataSize);
  // The stored types 2 and 3 become 1 and 2 on the wire, and anything else is sent as 0 for raw.
  c.Put8(12, segment.m_eCompression == 2 ? 1 : segment.m_eCompression == 3 ? 2 : 0);
  c.Put8(13, color);
  SendCommandBytes(c.Data(), c.Size());
  if (segment.m_b4SendSize && segment.m_pbData) SendCommandBytes(segment.m_pbData, segment.m_b4SendSize);
}

// Ends one swath. SendSwathsToPrinter asks for the 8 only on the first of two swaths sharing a
// pass; the second, or a swath on its own, ends with 1.
void MarrowenPrinterCommand::EndPrintCmd(uint32_t anotherSwathInThisPass) {
  CommandBytes<8> c;
  c.PutHeader(kControl, 'T', 0x02);
  c.Put8(7, anotherSwathInThisPass ? 8 : 1);
  SendCommandBytes(c.Data(), c.Size());
}
