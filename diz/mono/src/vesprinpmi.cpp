// The Vesprin print modes: page set-up from the descriptor, the Pellion
// planner and heads, head alignment, and the per-swath answers of the swath
// builder.
#include <diz/movement.h>
#include <diz/printhead.h>
#include <diz/rotator.h>
#include <mech/nozzlewindows.h>
#include <mono/factories.h>
#include <mono/pellionheads.h>
#include <mono/vesprinpmi.h>
#include <pcg/printmodeshared.h>
#include <zyta/properties.h>

#include <algorithm>
#include <new>

namespace {

// Section under which ReadSetting looks up every override.
const char kSection[] = "ESwathBuilder";

constexpr unsigned kNozzlePitch = 1200;     // nozzle rows per inch of both heads
constexpr uint32_t kUnitsPerInch = 9600;     // the planner's vertical unit
constexpr unsigned kZoneStartOffset = 1280;  // zone start past the bottom line
// Used both as the single bottom-of-page move and as the unit of the distance computed from the
// pass count in SetMode.
constexpr uint16_t kBottomMove = 8;

}  // namespace

VesprinPrintModeInfo::VesprinPrintModeInfo() = default;

// The heads and rotators belong to this object, and each head goes before the rotator it was
// assigned. The movement planner and the properties are not deleted here.
VesprinPrintModeInfo::~VesprinPrintModeInfo() {
  delete m_apPrintheads[0];
  delete m_apRotators[0];
  delete m_apPrintheads[1];
  delete m_apRotators[1];
}

// The job information is picked by the head's own slot type, so SetMode must have filled it first.
uint32_t VesprinPrintModeInfo::CalculateSwathStart(Printhead* head, unsigned char k) {
  if (!head) return 0;
  return printmode::SwathStart(m_State.jobInfo[SlotIndex(head->GetSlotType())], head, k);
}

// Only variant 1 selects the second table; every other value reads the first. A slot or colour out
// of range gives 0.
uint8_t VesprinPrintModeInfo::GetShingleMode(unsigned char slot, unsigned char color, unsigned int variant) {
  if (slot > 1 || color > 2) return 0;
  return m_State.shingleModes[0][variant == 1 ? 1 : 0][slot][color];
}

// Reads the second set of modes, which SetupMode leaves untouched.
uint8_t VesprinPrintModeInfo::GetSecondShingleMode(unsigned char slot, unsigned char color, unsigned int variant) {
  if (slot > 1 || color > 2) return 0;
  return m_State.shingleModes[1][variant == 1 ? 1 : 0][slot][color];
}

uint32_t VesprinPrintModeInfo::TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) {
  return DirectionOfSlot(SlotIndex(slot), sameBandTest);
}

void VesprinPrintModeInfo::SetSkewAdjust(tagDIZCartridgeLocationType slot, unsigned short skew) {
  m_State.skewAdjust[SlotIndex(slot)] = skew;
}

// Writes nothing, so the caller's buffer keeps its contents.
void VesprinPrintModeInfo::GetSkewPattern(tagDIZCartridgeLocationType, unsigned char*) {}

// True when the other slot has no planes: counts 3 and 0 give 1 for slot 0 and 0 for slot 1. With
// no planes at all, both slots answer 1.
uint32_t VesprinPrintModeInfo::OneHeadPrinting(tagDIZCartridgeLocationType slot) {
  const unsigned total = m_State.planeCount[0] + m_State.planeCount[1];
  return m_State.planeCount[SlotIndex(slot)] == total ? 1 : 0;
}

// The value starts as the fallback, so callers get a usable number even when no properties were
// set.
uint32_t VesprinPrintModeInfo::ReadSetting(const char* key, uint32_t fallback) const {
  uint32_t value = fallback;
  if (m_pDebugProperties) m_pDebugProperties->GetProperty(key, &value, fallback, kSection);
  return value;
}

// Creates what is still missing and keeps the rest, so later pages reuse the same heads. After a
// failure the empty pointers stay null and the next call tries them again.
bool VesprinPrintModeInfo::EnsurePrintheads() {
  for (Rotator*& rotator : m_apRotators)
    if (!rotator) rotator = new (std::nothrow) Rotator8();
  if (!m_apPrintheads[0]) {
    Printhead* head = new (std::nothrow) PellionColorPrinthead();
    if (!head) return false;
    head->SetDebugProperties(m_pDebugProperties);
    head->SetStaggerAmount();  // once per head: the amounts add up
    m_apPrintheads[0] = head;
  }
  if (!m_apPrintheads[1]) {
    m_apPrintheads[1] = new (std::nothrow) PellionMonoPrinthead();
    if (!m_apPrintheads[1]) return false;
  }
  // Repeated on every call because the heads outlive a page and the properties pointer may have
  // been replaced since they were built.
  for (Printhead* head : m_apPrintheads) head->SetDebugProperties(m_pDebugProperties);
  // A rotator that could not be allocated is reported only here, after the heads have been dealt
  // with.
  return m_apRotators[0] && m_apRotators[1];
}

// Returns 1 on success and 0 when a head or rotator is lacking or the descriptor gives no workable
// mode. The state is overwritten from the first step on, so after a 0 the previous page's set-up
// is gone too. The numbered steps depend on each other: heads before the mode, the mode before
// movement, alignment last.
uint32_t VesprinPrintModeInfo::SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes,
                                       unsigned short verticalAdjust, unsigned int bottomRasterLine,
                                       unsigned int edgeToEdge, tagDIZCompressionType compression,
                                       unsigned int storedValue, unsigned char, unsigned short* underfeed,
                                       tagDIZMediaType media) {
  VesprinModeState& s = m_State;
  // 1. Per-page state.
  for (unsigned slot = 0; slot < 2; ++slot) {
    s.currentSegment[slot] = 0;
    s.queueSplitType[slot] = 0;
    s.printSpeed[slot] = 30;
    s.drops[slot] = 1;
    s.nozzleTypes[slot] = 1;
    s.passes[slot] = 1;
    s.segmentOrderSize[slot] = 1;
    s.segmentOrder[slot][0] = 0;
  }
  s.currentSwathType = 0;
  s.currentDirection = 1;
  s.printerInfo = {kUnitsPerInch, 4800, 2, 240, 3};
  // Stored before SetupMode, SetupEdge2Edge and SetupAlignment, which all read the descriptor from
  // the state rather than from the parameter.
  s.descriptor = descriptor;
  s.bottomRasterLine = bottomRasterLine;
  s.edgeToEdge = edgeToEdge;
  s.compressionType = compression;
  s.storedValue = storedValue;
  s.mediaType = media;
  // A null pointer counts as 0, which CalcUnderfeedAdjustmentFactor treats as out of range and
  // answers with no correction.
  s.underfeed[0] = underfeed ? underfeed[0] : 0;
  s.underfeed[1] = underfeed ? underfeed[1] : 0;

  // 2. Rotators and heads.
  if (!EnsurePrintheads()) return 0;

  // 3. The mode, its shingle range and the edge positions. The planner
  // always gets the edge set-up's nozzle pairs: every row of both heads.
  if (!SetupMode(rowBytes)) return 0;
  // Needs the advances and swath types that SetupMode has just stored.
  CalculateShingleRange();
  for (unsigned slot = 0; slot < 2; ++slot) {
    const unsigned height = m_apPrintheads[slot]->GetTotalHeadHeight();
    s.lowestNozzle[slot] = 0;
    s.highestNozzle[slot] = static_cast<uint16_t>(height - 1);
  }
  if (s.edgeToEdge) SetupEdge2Edge();

  // 4. Direction override.
  printmode::DirectionTypesOfOption(ReadSetting("PrintDirection", 0), s.directionType);

  // 5. Movement; SetupMode made sure the vertical resolution is at least one
  // nozzle pitch.
  if (m_pMovement) {
    // At 2400, for example, the planner gets 2 raster lines per nozzle pitch and 9600 / 2400 = 4
    // units per line.
    const uint32_t vertical = s.descriptor.b4Slot1VerticalRes;
    m_pMovement->InitializeMovement(s.advances, s.advanceCount, static_cast<unsigned short>(vertical / kNozzlePitch),
                                    s.lowestNozzle, s.highestNozzle,
                                    static_cast<int>(CalcUnderfeedAdjustmentFactor()), kUnitsPerInch / vertical);
    const unsigned short bottomMoves[1] = {kBottomMove};
    // With 4 passes the third argument is 8 * 4 - 8 = 24, and with one pass it is 0.
    m_pMovement->InitializeBOPMovement(bottomMoves, 1, kBottomMove * s.passes[0] - kBottomMove, kBottomMove,
                                       s.bottomRasterLine + kZoneStartOffset, s.bottomRasterLine);
    s.movesAtLastDirection = m_pMovement->GetMovesThisPage();
    // The edge positions and edge advances were filled by SetupEdge2Edge under the same flag;
    // without it they would be left from an earlier page.
    if (s.edgeToEdge)
      m_pMovement->InitializeE2EMovement(s.topEdgeEnd, s.transitionEnd, s.middleEnd, s.bottomEdgeStart,
                                         s.lowestNozzle, s.highestNozzle, s.edgeAdvanceCount, s.edgeAdvances,
                                         s.lowestNozzle, s.topHighestNozzle, s.edgeAdvanceCount, s.edgeAdvances);
  }

  // 6. Heads; the nozzle-type count after InitializePrinthead, which resets it.
  for (unsigned slot = 0; slot < 2; ++slot) {
    Printhead* head = m_apPrintheads[slot];
    head->InitializePrinthead(s.planeCount[slot], 0, s.printSpeed[slot], s.passes[slot],
                              static_cast<tagQueueSplitType>(s.queueSplitType[slot]));
    head->AssignRotator(m_apRotators[slot]);
    // A slot without planes becomes inactive, which makes SetupAlignment return without moving
    // either head.
    head->SetActive(s.planeCount[slot] != 0 ? 1 : 0);
    head->SetDrops(s.drops[slot]);
    head->SetNumNozzleTypes(s.nozzleTypes[slot]);
  }

  // 7.
  SetVerticalAdjust(verticalAdjust);
  // Has to come last: it reads the active flags and head sizes set up in step 6 and the vertical
  // adjustment stored just above.
  SetupAlignment();
  return 1;
}

// Derives the whole mode from the descriptor and two settings, and returns false if any quotient
// makes it unprintable. Print speed is stored early, but advances, passes, plane counts, shingle
// modes and segment orders are written only after the last check, so a refusal leaves those alone.
bool VesprinPrintModeInfo::SetupMode(unsigned short* rowBytes) {
  VesprinModeState& s = m_State;
  const tagBinaryDescriptorInfo& d = s.descriptor;
  const uint32_t passOverride = ReadSetting("NumOfPasses", 0);
  uint32_t taper = ReadSetting("TaperSize", 0);
  // A taper that is not a multiple of 8 is dropped, not rounded: 12 becomes 0, 16 stays.
  if (taper % 8 != 0) taper = 0;

  // 1. Firing multiplier and print speed.
  unsigned u = 2, speed = 30;
  // Speed falls as the firing multiplier rises, keeping their product at 60: 1 * 60, 2 * 30, 4 *
  // 15. The firing resolution becomes 300, 600 or 1200.
  if (d.b4Slot1HorizontalInputRes == 300) {
    u = 1, speed = 60;
  } else if (d.b4Slot1HorizontalInputRes == 4800 && passOverride == 8) {
    u = 4, speed = 15;
  }
  const unsigned firing = 300 * u;
  s.printSpeed[0] = s.printSpeed[1] = static_cast<uint16_t>(speed);

  // 2. Horizontal and vertical factors, interleave.
  const uint32_t b = d.b4Slot1HorizontalRes / firing;
  const uint32_t c = d.b4Slot1VerticalRes / kNozzlePitch;
  const unsigned monoResolution = m_apPrintheads[1]->GetVerticalHeadResolution();
  const uint32_t n = monoResolution ? d.b4Slot1VerticalRes / monoResolution : 0;
  // These three are divisors or repeat counts further down, so a zero has to stop here.
  if (b == 0 || c == 0 || n == 0) return false;

  // Segments per slot; each is listed n times in a 64-entry order.
  const uint32_t slot2Input =
      d.b4Slot2HorizontalInputRes == 300 ? d.b4Slot2HorizontalInputRes : d.b4Slot2HorizontalInputRes / 2;
  // With 1200 input on both slots and a firing resolution of 600, slot 0 gets 2 segments and slot
  // 1, whose input is halved first, gets 1. The 64-bit type keeps count * n below from wrapping. A
  // zero count is refused, which also protects the divisions in SetupJobInformation.
  const uint64_t segments[2] = {d.b4Slot1HorizontalInputRes / firing, slot2Input / firing};
  for (uint64_t count : segments)
    if (count == 0 || count * n > VesprinModeState::kMaxEntries) return false;

  // 3. Passes.
  uint64_t e = d.b2Slot1NumPasses != 0 ? d.b2Slot1NumPasses : d.b2Slot2NumPasses;
  // The override is not the pass count itself; it selects a factor. For descriptor 131, 2
  // descriptor passes with an override of 8 become 8. For 146, an override of 8 halves the count,
  // so a single pass becomes 0 and is refused below.
  if (d.sb4Descriptor == 131) {
    if (passOverride == 4) e *= 2;
    if (passOverride == 8) e *= 4;
  } else if (d.sb4Descriptor == 146) {
    if (passOverride == 32) e *= 2;
    if (passOverride == 8) e /= 2;
  }
  // The count is stored in eight bits, hence the upper limit.
  if (e == 0 || e > 0xFF) return false;

  // 4. Advances of the colour head's height.
  const int64_t height = m_apPrintheads[0]->GetTotalHeadHeight();
  int64_t advances[2] = {};
  unsigned count = 1;
  // Without interleave one advance repeats, shortened by the taper's share so that swaths overlap:
  // height 640, 2 passes and taper 32 give 320 - 16 = 304.
  if (n == 1) {
    advances[0] = height / static_cast<int64_t>(e) - static_cast<int64_t>(taper / e);
  } else {
    // With interleave two advances alternate one line either side of the mean. Height 640, n = 2
    // and 2 passes give 639 and 641: the sum is still 1280, while each odd step lands on the other
    // set of lines.
    advances[0] = height * n / static_cast<int64_t>(e) - 1;
    advances[1] = height * n / static_cast<int64_t>(e) + 1;
    count = 2;
  }
  // More passes than the height can be divided into would give an advance of zero or less, and the
  // paper would not move forward.
  for (unsigned i = 0; i < count; ++i)
    if (advances[i] <= 0) return false;
  for (unsigned i = 0; i < count; ++i) s.advances[i] = static_cast<uint32_t>(advances[i]);
  s.advanceCount = static_cast<uint8_t>(count);
  s.interleave = static_cast<uint8_t>(n);
  s.passes[0] = s.passes[1] = static_cast<uint8_t>(e);

  // 5. One-pass flag and swath types from the descriptor's passes.
  const bool slot1Passes = d.b2Slot1NumPasses != 0, slot2Passes = d.b2Slot2NumPasses != 0;
  // Judged by the descriptor's own counts, so a pass override does not change the flag.
  s.onePassPrinting = d.b2Slot1NumPasses < 2 && d.b2Slot2NumPasses < 2 ? 1 : 0;
  if (slot1Passes && slot2Passes) {
    s.swathTypeCount = 2;
    s.swathTypes[0] = 0;
    s.swathTypes[1] = 1;
  } else {
    s.swathTypeCount = 1;
    // Both counts being zero cannot reach this point, because e would have been 0 and refused.
    s.swathTypes[0] = slot1Passes ? 0 : 1;
  }

  // 6. Job information; 7. plane counts (the black head takes two queues
  // per plane, one per nozzle column).
  SetupJobInformation(0, u, rowBytes);
  SetupJobInformation(1, u, rowBytes);
  s.planeCount[0] = static_cast<uint8_t>(d.b2Slot1NumberOfPlanes);
  s.planeCount[1] = static_cast<uint8_t>(2 * d.b2Slot2NumberOfPlanes);

  // 8. Shingle modes, the same for both variants.
  const uint64_t ratio = e / (static_cast<uint64_t>(c) * b);
  uint8_t modes[2] = {0, 0};  // slot 0, slot 1; 0 keeps the earlier modes
  // The ratio is what remains of the passes once c * b of them have covered the vertical and
  // horizontal positions: 4 passes with c = 1 and b = 2 leave 2. Ratios other than 1, 2 and 4
  // leave both modes at 0, so the table is not touched.
  if (ratio == 1) {
    // Modes 24 and 25 are the edge-tapering shinglers, chosen only when a valid taper is set.
    modes[0] = taper ? 24 : 1;
    if (d.b2Slot2NumPasses == 1)
      modes[1] = modes[0];
    else if (d.b4Slot2HorizontalInputRes == 2ull * d.b4Slot1HorizontalInputRes)
      modes[1] = 1;
    else
      modes[1] = taper ? 25 : 2;
  } else if (ratio == 2) {
    // Mode 23 ramps across the whole of each nozzle half, so it does not depend on the taper
    // setting.
    modes[0] = d.sb4Descriptor == 65 ? 23 : 2;
    modes[1] = 4;
  } else if (ratio == 4) {
    modes[0] = 4;
    modes[1] = 11;
  }
  for (unsigned variant = 0; variant < 2; ++variant) {
    if (modes[0])
      for (unsigned color = 0; color < 3; ++color) s.shingleModes[0][variant][0][color] = modes[0];
    // Slot 1 fills colours 0 and 1; the entry for colour 2 keeps its earlier value.
    if (modes[1])
      for (unsigned color = 0; color < 2; ++color) s.shingleModes[0][variant][1][color] = modes[1];
  }

  // 9. Segment orders: 0 … 0, 1 … 1, … with each segment n times.
  for (unsigned slot = 0; slot < 2; ++slot) {
    s.segmentCount[slot] = static_cast<uint16_t>(segments[slot]);
    unsigned size = 0;
    // Two segments with n = 2 give 0, 0, 1, 1. The limit checked in step 2 keeps size inside the
    // table.
    for (unsigned segment = 0; segment < segments[slot]; ++segment)
      for (unsigned i = 0; i < n; ++i) s.segmentOrder[slot][size++] = static_cast<uint8_t>(segment);
    s.segmentOrderSize[slot] = static_cast<uint16_t>(size);
  }
  return true;
}

// L, S and the 4800 ratio R; the black head's rows are split over its two
// nozzle columns, so L and S halve above 300 dpi and R always doubles.
// SetupMode has made sure S is not 0.
void VesprinPrintModeInfo::SetupJobInformation(unsigned slot, unsigned fireMultiplier, unsigned short* rowBytes) {
  const tagBinaryDescriptorInfo& d = m_State.descriptor;
  JobInfo& job = m_State.jobInfo[slot];
  const uint32_t input = slot == 0 ? d.b4Slot1HorizontalInputRes : d.b4Slot2HorizontalInputRes;
  const uint32_t firing = 300 * fireMultiplier;
  // Without row lengths the length is 0, and so is the column group count.
  uint32_t length = rowBytes ? rowBytes[slot] : 0;
  uint32_t perSegment = input / firing;
  uint32_t ratio = 4800 / input;
  if (slot == 1) {
    // Length and segment size halve together, so the group count stays in step with slot 0. For
    // 1200 input, firing 600 and 1000 row bytes, slot 0 gets size 2, 500 groups and ratio 4; slot
    // 1 gets size 1, 500 groups and ratio 8.
    if (input != 300) {
      length /= 2;
      perSegment /= 2;
    }
    ratio *= 2;
  }
  job.horizontalInputRes = static_cast<uint16_t>(input);
  job.verticalInputRes = static_cast<uint16_t>(slot == 0 ? d.b4Slot1VerticalInputRes : d.b4Slot2VerticalInputRes);
  job.horizontalRes = static_cast<uint16_t>(slot == 0 ? d.b4Slot1HorizontalRes : d.b4Slot2HorizontalRes);
  job.verticalRes = static_cast<uint16_t>(slot == 0 ? d.b4Slot1VerticalRes : d.b4Slot2VerticalRes);
  job.firingResolution = static_cast<uint16_t>(firing);
  job.baseResolution = kNozzlePitch;
  job.rowBytes = static_cast<uint16_t>(length);
  job.bitsPerByte = 8;
  job.columnGroupCount = static_cast<uint16_t>(length / perSegment);
  job.columnGroupSize = static_cast<uint16_t>(perSegment);
  job.positionsPerColumn = static_cast<uint16_t>(ratio);
}

// The range is the paper travel over the longest run of the first swath type, or just the first
// advance when there is no such run.
void VesprinPrintModeInfo::CalculateShingleRange() {
  VesprinModeState& s = m_State;
  const unsigned count = std::min<unsigned>(s.advanceCount, VesprinModeState::kMaxEntries);
  const unsigned run = printmode::LongestFirstTypeRun(s.swathTypes, s.swathTypeCount);
  if (run > 1 && count != 0) {
    uint32_t sum = 0;
    // The advances repeat cyclically: a run of 3 over 639 and 641 sums to 639 + 641 + 639 = 1919.
    for (unsigned i = 0; i < run; ++i) sum += s.advances[i % count];
    s.shingleRange = sum;
  } else {
    s.shingleRange = s.advances[0];
  }
}

// Converts the edge zones from nozzle rows into raster lines and limits the nozzles and advances
// used at the top edge. SetMode passes the results on to the planner, so this must run before its
// movement step.
void VesprinPrintModeInfo::SetupEdge2Edge() {
  VesprinModeState& s = m_State;
  const tagBinaryDescriptorInfo& d = s.descriptor;
  // The black head's resolution and reach apply only when it prints without colour; otherwise slot
  // 0 decides.
  const bool blackAlone = d.sb4Slot2Type == 3 && s.planeCount[1] != 0 && s.planeCount[0] == 0;
  const unsigned printing = blackAlone ? 1 : 0;
  const uint32_t a = (blackAlone ? d.b4Slot2VerticalRes : d.b4Slot1VerticalRes) / kNozzlePitch;
  const uint64_t bottom = s.bottomRasterLine;
  s.topEdgeEnd = 368 * a;
  s.transitionEnd = 1008 * a;
  // A page shorter than the edge zone starts its bottom edge at line 0.
  s.middleEnd = s.bottomEdgeStart = bottom > 640ull * a ? static_cast<uint32_t>(bottom - 640ull * a) : 0;
  for (unsigned slot = 0; slot < 2; ++slot) {
    const unsigned height = m_apPrintheads[slot] ? m_apPrintheads[slot]->GetTotalHeadHeight() : 0;
    s.lowestNozzle[slot] = 0;
    s.highestNozzle[slot] = static_cast<uint16_t>(height ? height - 1 : 0);
    // Leaves 160 rows out of use at the top edge: a height of 640 gives 479 as the highest nozzle.
    // A head of 161 rows or fewer is held at nozzle 0 instead of wrapping.
    s.topHighestNozzle[slot] = static_cast<uint16_t>(height > 161 ? height - 161 : 0);
  }
  // Top-edge advances: the advance table, none longer than the rows the
  // top-edge nozzles cover.
  const uint32_t reach = (s.topHighestNozzle[printing] + 1u) * std::max<uint32_t>(a, 1);
  s.edgeAdvanceCount = static_cast<uint8_t>(std::min<unsigned>(s.advanceCount, VesprinModeState::kMaxEdgeAdvances));
  // With highest nozzle 479 and a = 1 the reach is 480, so an advance of 639 is cut to 480. The
  // limit of 0xFFFF keeps the 16-bit cast from wrapping.
  for (unsigned i = 0; i < s.edgeAdvanceCount; ++i)
    s.edgeAdvances[i] = static_cast<uint16_t>(std::min<uint32_t>(s.advances[i], std::min<uint32_t>(reach, 0xFFFF)));
}

// Takes a position in the segment order, not a segment number, and stores it unchecked;
// GetCurrentSegmentNumber wraps it into the table on reading.
void VesprinPrintModeInfo::SetCurrentSegment(tagDIZCartridgeLocationType slot, unsigned char position) {
  m_State.currentSegment[SlotIndex(slot)] = position;
}

// Asks the planner for the next move, then sets the nozzle windows to match. The edge-to-edge path
// needs both the page flag and a printer family other than kFamily; all other pages use the bank
// windows.
uint16_t VesprinPrintModeInfo::GetVerticalMovement(int paperPosition) {
  if (!m_pMovement) return 0;
  if (m_State.edgeToEdge && m_State.printerFamily != kFamily) {
    const uint16_t move = m_pMovement->GetVerticalMovementE2E(paperPosition);
    // Must follow the planner call, since the windows are set from the planner's state after the
    // move.
    mech::UseMovementWindows(*m_pMovement, m_apPrintheads);
    return move;
  }
  const uint16_t move = m_pMovement->GetVerticalMovement(paperPosition);
  for (Printhead* head : m_apPrintheads) mech::UseBankWindows(head);
  return move;
}

// The array needs room for two pointers. The heads stay owned by this object, and either may be
// null before the first successful SetMode.
void VesprinPrintModeInfo::GetPrintheads(Printhead** heads) {
  if (!heads) return;
  heads[0] = m_apPrintheads[0];
  heads[1] = m_apPrintheads[1];
}

// For head type 3 the queue follows the nozzle's parity, and a nonzero queue argument swaps the
// two: nozzle 5 goes to queue 1 for argument 0 and to queue 0 for argument 1. Other heads, and
// descriptors 134 and 139, use the argument as it is.
uint16_t VesprinPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char queue) {
  const int32_t descriptor = m_State.descriptor.sb4Descriptor;
  if (head && head->GetHeadType() == 3 && descriptor != 134 && descriptor != 139)
    return ((nozzle & 1) != 0) != (queue != 0) ? 1 : 0;
  return queue;
}

// Drop 2 goes to the queue after the one chosen by the shorter overload.
uint16_t VesprinPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char queue,
                                                        unsigned short drop) {
  return static_cast<uint16_t>(GetColorLayerQueueNumber(head, nozzle, queue) + (drop == 2 ? 1 : 0));
}

uint32_t VesprinPrintModeInfo::GetBottomRasterLineNumber() { return m_State.bottomRasterLine; }

void VesprinPrintModeInfo::IncrementSegment(tagDIZCartridgeLocationType slot, unsigned char k) {
  const unsigned s = SlotIndex(slot);
  const unsigned size = m_State.segmentOrderSize[s];
  // Wraps at the end of the order: with size 4, position 3 plus 2 becomes 1. An empty order gives
  // 0 and avoids a modulo by zero.
  m_State.currentSegment[s] = size ? static_cast<uint16_t>((m_State.currentSegment[s] + k) % size) : 0;
}

uint8_t VesprinPrintModeInfo::GetCurrentSegmentNumber(tagDIZCartridgeLocationType slot) {
  const unsigned s = SlotIndex(slot);
  return m_State.segmentOrder[s][m_State.currentSegment[s] % VesprinModeState::kMaxEntries];
}

// Restarts the planner and the swath type cycle; segment positions and the current direction are
// kept.
void VesprinPrintModeInfo::ResetPrinter() {
  if (m_pMovement) m_pMovement->ResetPrinter();
  m_State.currentSwathType = 0;
}

// Returns the new position within a pixel and adds whole-pixel steps to *counter, so the two
// results belong together. The nozzle column is corrected first and the colour-to-colour offset is
// applied to that result.
uint8_t VesprinPrintModeInfo::CalculateHorizontalShift(unsigned char x, unsigned char color, unsigned short nozzle,
                                                       short* counter, tagDIZCartridgeLocationType slot) {
  const VesprinModeState& s = m_State;
  const unsigned si = SlotIndex(slot);
  const int32_t descriptor = s.descriptor.sb4Descriptor;
  if (descriptor == 134 || descriptor == 139 || (descriptor == 149 && si == 0) ||
      (descriptor == 146 && s.segmentOrderSize[0] == 8))
    return x;
  short ignored = 0;
  // A null counter is replaced by a local one, so the returned position is the same and the whole
  // steps are dropped.
  short& count = counter ? *counter : ignored;
  const int f = static_cast<int>(s.jobInfo[si].horizontalInputRes / 1200u);
  const int32_t type = si == 0 ? s.descriptor.sb4Slot1Type : s.descriptor.sb4Slot2Type;
  const bool odd = (nozzle & 1) != 0;
  if (type == 3) {
    if (color == 1 && odd) --count;
    return x;
  }
  // The nozzle column that fires late moves back by one pixel or f parts.
  int result = x;
  auto late = [&] {
    // With f = 2, position 3 becomes 1 and the count drops by one, while position 1 becomes 3 and
    // the count stays. Below 1200 input f is 0, so the position holds and the count drops.
    if (x >= f) {
      --count;
      result = x - f;
    } else {
      result = x + f;
    }
  };
  // Colour 2 changes its treatment at nozzle 320: from there on it acts like colour 0, below that
  // like colour 1.
  const bool likeColor0 = color == 0 || (color == 2 && nozzle >= 320);
  if (likeColor0) {
    if (odd)
      --count;
    else
      late();
  } else if (color == 1 || color == 2) {
    if (odd) late();
  }
  if (type == 4 && (color == 1 || color == 2)) {
    const bool dir1 = s.currentDirection != 0;
    // These offsets come from Color2ColorAdjustment, which keeps a separate pair for each
    // direction.
    const int o = dir1 ? s.c2cPartDir1[color] : s.c2cPartDir0[color];
    const int whole = dir1 ? s.c2cWholeDir1[color] : s.c2cWholeDir0[color];
    const int l = s.segmentCount[si];
    if (l != 0) {
      // The second modulo brings a negative remainder back into 0 to l - 1. With l = 4, position 3
      // and o = -2 give 1; the position has wrapped past the end, so the next line takes one from
      // the count. Position 0 with o = 1 wraps to 3 and adds one.
      const int t = ((result + l - o) % l + l) % l;
      if (o < 0 && t < result) --count;
      if (o >= 1 && result < t) ++count;
      count = static_cast<short>(count + whole);
      result = t;
    }
  }
  return static_cast<uint8_t>(result);
}

int32_t VesprinPrintModeInfo::AdjustRLN(unsigned char, tagDIZCartridgeLocationType) { return 0; }

signed char VesprinPrintModeInfo::CalculateSwathOffset(tagDIZCartridgeLocationType slot, unsigned char k) {
  return static_cast<signed char>(static_cast<uint8_t>(m_State.jobInfo[SlotIndex(slot)].positionsPerColumn * k));
}

// Without a planner both underfeed queries answer 0.
int VesprinPrintModeInfo::CalculateUnderfeedAdjust(unsigned int advance) {
  return m_pMovement ? m_pMovement->CalculateUnderfeedAdjust(advance) : 0;
}

int VesprinPrintModeInfo::GetUnderfeedAdjust() { return m_pMovement ? m_pMovement->GetUnderfeedAdjust() : 0; }

// Turns the first underfeed value into a signed step, where 38 to 42 mean no correction: 22 gives
// -4, 37 gives -1, 43 gives 1 and 70 gives 7. Negative steps leave as wrapped unsigned values, and
// SetMode's cast to int restores them.
uint32_t VesprinPrintModeInfo::CalcUnderfeedAdjustmentFactor() {
  if (ReadSetting("UnderfeedAdjustEnabled", 1) == 0) return 0;
  const int k = m_State.underfeed[0];
  if (k < 22 || k > 70) return 0;
  return static_cast<uint32_t>(k < 40 ? (k - 41) / 4 : (k - 39) / 4);
}

// Colour 0 is the reference, so only colours 1 and 2 have an offset; other colours or a null table
// return 0 and store nothing.
int VesprinPrintModeInfo::Color2ColorAdjustment(const unsigned short* table, unsigned char color) {
  if (!table || (color != 1 && color != 2)) return 0;
  VesprinModeState& s = m_State;
  const int d = static_cast<int>(table[color]) - static_cast<int>(table[0]);
  const uint32_t resolution = s.descriptor.b4Slot1HorizontalRes;
  printmode::AlignmentSplit split;  // unit 1, modulus 1, no steps
  // At 300 the default split stands and no shift results. If the split fails, the whole difference
  // is used for all three quotients.
  if (resolution != 300 && !printmode::SplitAlignment(d, resolution, s.directionType[0] != 0, &split))
    split.q0 = split.q1 = split.q2 = d;
  const int base = split.modulus;
  // The directions get opposite signs. With modulus 4, a q1 of 6 is stored as part -2 and whole
  // -1, and a q2 of 6 as part 2 and whole 1. Division truncates towards zero, so part and whole do
  // not differ in sign.
  s.c2cPartDir1[color] = static_cast<int16_t>(-(split.q1 % base));
  s.c2cWholeDir1[color] = static_cast<int16_t>(-(split.q1 / base));
  s.c2cPartDir0[color] = static_cast<int16_t>(split.q2 % base);
  s.c2cWholeDir0[color] = static_cast<int16_t>(split.q2 / base);
  return split.unit;
}

// A null table keeps the values stored earlier. The colour offsets are then recomputed from slot
// 0, using the resolution and direction type that SetMode stored, so they fit the mode in force at
// the time of the call.
void VesprinPrintModeInfo::SetAlignmentAdjust(unsigned short (*bidi)[3], unsigned short (*farBidi)[3],
                                              unsigned int* flags) {
  VesprinModeState& s = m_State;
  for (unsigned slot = 0; slot < 2; ++slot)
    for (unsigned c = 0; c < 3; ++c) {
      if (bidi) s.alignment[slot][c] = bidi[slot][c];
      if (farBidi) s.farAlignment[slot][c] = farBidi[slot][c];
    }
  if (flags) flags[0] = flags[1] = 0;
  Color2ColorAdjustment(s.alignment[0], 1);
  Color2ColorAdjustment(s.alignment[0], 2);
}

void VesprinPrintModeInfo::GetNozzleOffsets(short* s1EvenLtoR, short* s1EvenRtoL, short* s1OddLtoR, short* s1OddRtoL,
                                            short* s2EvenLtoR, short* s2EvenRtoL, short* s2OddLtoR,
                                            short* s2OddRtoL) {
  for (short* out : {s1EvenLtoR, s1EvenRtoL, s1OddLtoR, s1OddRtoL, s2EvenLtoR, s2EvenRtoL, s2OddLtoR, s2OddRtoL})
    if (out) *out = 0;
}

uint32_t VesprinPrintModeInfo::InJumpZone() { return 0; }
// The heads receive the new pointer at the next EnsurePrintheads call, not here.
void VesprinPrintModeInfo::SetDebugProperties(ZYTA::PROPERTIES* properties) { m_pDebugProperties = properties; }

void VesprinPrintModeInfo::SetDataPresent(unsigned int* present) {
  if (!present) return;
  m_State.dataPresent[0] = present[0];
  m_State.dataPresent[1] = present[1];
}

// Spreads the difference between the actual and nominal vertical adjustment over both heads by
// sliding their nozzle ranges in opposite directions. What the spare nozzles cannot absorb goes to
// one head as a vertical adjustment in raster lines. If either head is missing or inactive,
// nothing is changed.
void VesprinPrintModeInfo::SetupAlignment() {
  Printhead* color = m_apPrintheads[0];
  Printhead* black = m_apPrintheads[1];
  if (!color || !black || !color->IsActive() || !black->IsActive()) return;
  VesprinModeState& s = m_State;
  const int r = static_cast<int>(s.descriptor.b4Slot1VerticalRes / kNozzlePitch);
  const int hc = color->GetTotalHeadHeight(), sc = color->GetCurrentHeadSize();
  const int hm = black->GetTotalHeadHeight(), sm = black->GetCurrentHeadSize();
  // 1. Both ranges centred by the colour head's margin.
  const int a = (hc - sc) / 2;
  // Height 640 with 600 nozzles in use leaves a margin of 20 and the range 20 to 619. An odd spare
  // nozzle falls below the colour range.
  int cmin = hc - sc - a, cmax = hc - a - 1;
  int bmin = hm - sm - a, bmax = sm + bmin - 1;
  int colorShift = 0, blackShift = 0;
  int v = s.verticalAdjust;
  const int nominal = s.nominalVerticalAdjust;
  if (v < nominal) {
    // 2. The colour head moves up by half, the black head takes the rest.
    const int delta = nominal - v;
    const int f = (delta + 1) / 2;
    int g = delta / 2;
    // The colour head can move by its margin at most, and the remainder is added to the black
    // head's share.
    const int up = a >= f ? f : a;
    if (a < f) g += f - a;
    cmin += up, cmax += up, colorShift = up;
    if (bmin >= g) {
      bmax -= g, bmin -= g, blackShift = -g;
    } else {
      blackShift = -bmin;
      // With margins of 20 and a delta of 50, colour moves 20 and black is asked for 30 but has
      // 20, so the last 10 nozzles, times r lines each, go to the colour head.
      color->SetVerticalAdjust(static_cast<unsigned short>((g - bmin) * r));
      bmin = 0, bmax = sm - 1;
    }
  } else if (v > nominal) {
    // 3. The colour head moves down by half, the black head up by the rest.
    v = std::min<int>(v, s.maximumVerticalAdjust);
    // The limited value is written back, so later readers of the state see what was really
    // applied.
    s.verticalAdjust = static_cast<uint16_t>(v);
    const int w = v - nominal;
    int k;
    if (cmin < w / 2) {
      colorShift = -cmin;
      // The black head takes all that colour could not: for w = 60 and cmin = 20 that is 30 + 30 -
      // 20 = 40.
      k = w / 2 + (w + 1) / 2 - cmin;
      cmax -= cmin, cmin = 0;
    } else {
      colorShift = -(w / 2);
      k = (w + 1) / 2;
      cmin -= w / 2, cmax -= w / 2;
    }
    // Nozzles left above the black range. With 20 left and k = 40, the range moves 20 and the
    // other 20 nozzles become a vertical adjustment of the black head.
    const int margin = hm - bmax - 1;
    if (margin < k) {
      bmin += margin, bmax = hm - 1, blackShift = margin;
      black->SetVerticalAdjust(static_cast<unsigned short>((k - margin) * r));
    } else {
      bmin += k, bmax += k, blackShift = k;
    }
  }
  // 5. Per-colour ranges inside the stagger; the black head staggers like
  // the colour head only with a photo cartridge in slot 2.
  unsigned int stagger[3] = {}, blackStagger[3] = {};
  color->GetStaggerAmount(stagger);
  // For any other cartridge blackStagger stays zero and the black ranges below are not narrowed.
  if (s.descriptor.sb4Slot2Type == 2) {
    std::copy(stagger, stagger + 3, blackStagger);
    black->GetStaggerAmount(blackStagger);
  }
  for (unsigned char i = 0; i < 3; ++i) {
    // Stagger narrows the range at both ends: 20 to 619 with a stagger of 8 becomes 28 to 611. The
    // whole-head limits set after the loop are not narrowed.
    color->SetMinNozzleForTheMode(i, static_cast<unsigned short>(cmin + static_cast<int>(stagger[i])));
    color->SetMaxNozzleForTheMode(i, static_cast<unsigned short>(cmax - static_cast<int>(stagger[i])));
    black->SetMinNozzleForTheMode(i, static_cast<unsigned short>(bmin + static_cast<int>(blackStagger[i])));
    black->SetMaxNozzleForTheMode(i, static_cast<unsigned short>(bmax - static_cast<int>(blackStagger[i])));
  }
  color->SetMinNozzle(static_cast<unsigned short>(cmin));
  color->SetMaxNozzle(static_cast<unsigned short>(cmax));
  color->SetNozzleAdjustAmount(static_cast<short>(colorShift));
  black->SetMinNozzle(static_cast<unsigned short>(bmin));
  black->SetMaxNozzle(static_cast<unsigned short>(bmax));
  black->SetNozzleAdjustAmount(static_cast<short>(blackShift));
}

namespace FACTORY {

// Answers null both for a name it does not know and for a failed allocation; each successful call
// makes a new object.
void* PMIVesprinFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"VesprinPMI", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  // The cast comes before the conversion to void*, so the receiver must cast back to
  // PrintModeInfo* and not to the derived type.
  return static_cast<PrintModeInfo*>(new (std::nothrow) VesprinPrintModeInfo());
}

}  // namespace FACTORY
