// The Sordavel print-mode object: page set-up from the mode rows, and the
// per-swath answers of the swath builder.
#include <diz/movement.h>
#include <diz/printhead.h>
#include <diz/rotator.h>
#include <dorminth/printheads.h>
#include <mech/nozzlewindows.h>
#include <pcg/printmodeshared.h>
#include <pcg/sordavelmodes.h>
#include <pcg/sordavelpmi.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace {

// Turns one page's descriptor, media and dual-head choice into the state in m_State, then answers
// the swath builder's questions from it. SetMode does the page work in a fixed order: defaults,
// heads and rotators, mode row, edge-to-edge tables, movement, head set-up and nozzle alignment,
// each step reading what earlier ones stored. The per-swath methods mostly look up or combine
// those stored values, so they need a SetMode first. Some also depend on each other: the
// horizontal shift uses the direction last tested and the current segment, and the alignment
// values are split by the resolutions of the current job.
const char kSection[] = "ESwathBuilder";

#ifdef CVN_FAMILY_PB08
// A constant instead of further #ifdefs, so the branches of both families are compiled in either
// build.
constexpr bool kPb08 = true;
#else
constexpr bool kPb08 = false;
#endif

bool In(unsigned value, std::initializer_list<unsigned> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
bool InRange(unsigned value, unsigned lo, unsigned hi) { return value >= lo && value <= hi; }

// Speed of the 300-dpi one-pass modes by sub-family.
uint16_t SpeedBySubFamily(unsigned sub, bool cmyExtras) {
  // The order of the tests matters only for the result, not for overlap: sub-family 19 gets 50
  // with cmyExtras and falls through to 40 without it.
  if (In(sub, {23, 24, 28})) return 60;
  if (cmyExtras && In(sub, {18, 19, 21, 22})) return 50;
  if (In(sub, {13, 25, 26, 27})) return 50;
  if (kPb08) {
    // The ranges differ by family and leave gaps: 38 gets 40 here but 50 in the other build, while
    // 41 gets 50 here and 40 there.
    if (InRange(sub, 33, 37) || InRange(sub, 39, 42)) return 50;
  } else {
    if (InRange(sub, 35, 40) || InRange(sub, 42, 45)) return 50;
  }
  return 40;
}

// Slot-1 segment orders of "SegmentOrderOption" 1 to 3.
const char* const kSegmentOptions[] = {"0033112222113300", "0330122121123003", "0213203113023120"};

void CopyDigits(const char* digits, uint8_t* out, uint16_t* size) {
  unsigned n = 0;
  // Stops at the terminator or when the table is full; entries past the new size keep their old
  // values. "0213" gives 0, 2, 1, 3 and size 4.
  for (; digits[n] && n < SordavelModeState::kMaxEntries; ++n) out[n] = static_cast<uint8_t>(digits[n] - '0');
  *size = static_cast<uint16_t>(n);
}

// Reads the shingle-mode notation of a mode row into the four tables.
void ApplyShingleModes(const char* text, uint8_t (*modes)[2][3]) {
  const char* p = text;
  // Groups are separated by ';' and fill tables 0 to 3; within a group, cells 0 to 2 belong to
  // slot 0 and 3 to 5 to slot 1. "1,2,3/4,5,6;." writes all of table 0 and leaves tables 1 to 3 as
  // they were.
  for (unsigned table = 0; table < 4 && *p; ++table) {
    for (unsigned cell = 0; cell < 6; ++cell) {
      while (*p == ' ') ++p;
      // A '.' skips the cell, which keeps the value it already has.
      if (*p == '.') {
        ++p;
      } else {
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        // Nothing numeric at this point ends the whole parse, so the remaining cells and tables
        // stay untouched.
        if (end == p) return;
        modes[table][cell / 3][cell % 3] = static_cast<uint8_t>(value);
        p = end;
      }
      while (*p == ' ') ++p;
      if (*p == ';' || *p == '\0') break;  // a lone '.' stands for the whole group
      ++p;                                 // ',' or '/'
    }
    while (*p && *p != ';') ++p;
    // Anything left over after the sixth cell was skipped above, so the next table starts right
    // behind its own ';'.
    if (*p == ';') ++p;
  }
}

}  // namespace

SordavelPrintModeInfo::SordavelPrintModeInfo() = default;

SordavelPrintModeInfo::~SordavelPrintModeInfo() {
  // The object owns both heads and both rotators; an entry that was never created is null, which
  // delete accepts. The movement object and the properties are not released here.
  delete m_apPrintheads[0];
  delete m_apRotators[0];
  delete m_apPrintheads[1];
  delete m_apRotators[1];
}

uint32_t SordavelPrintModeInfo::CalculateSwathStart(Printhead* head, unsigned char n) {
  if (!head) return 0;
  return printmode::SwathStart(m_State.jobInfo[SlotIndex(head->GetSlotType())], head, n);
}

uint8_t SordavelPrintModeInfo::GetShingleMode(unsigned char slot, unsigned char bank, unsigned int direction) {
  if (slot > 1 || bank > 2) return 0;
  // Direction 1 reads table 2 and any other direction table 0; GetSecondShingleMode reads the
  // table that follows, 3 or 1. ApplyShingleModes fills them in that numbering.
  return m_State.shingleModes[direction == 1 ? 2 : 0][slot][bank];
}

uint8_t SordavelPrintModeInfo::GetSecondShingleMode(unsigned char slot, unsigned char bank, unsigned int direction) {
  if (slot > 1 || bank > 2) return 0;
  return m_State.shingleModes[direction == 1 ? 3 : 1][slot][bank];
}

bool SordavelPrintModeInfo::IsSub42To45() const { return InRange(m_State.printerSubFamily, 42, 45); }

uint32_t SordavelPrintModeInfo::TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) {
  // The second head's pass over a band of descriptor 53 keeps the direction.
  const bool secondHeadPass = sameBandTest == 0 && m_State.descriptor.sb4Descriptor == 53 &&
                              m_State.currentSwathType == 2 && m_State.dataPresent[1] == 1 &&
                              (kPb08 || IsSub42To45());
  // Kept because CalculateHorizontalShift takes no direction of its own and uses the one tested
  // last, for whichever slot that was.
  m_State.lastTestedDirection = DirectionOfSlot(SlotIndex(slot), sameBandTest, secondHeadPass);
  return m_State.lastTestedDirection;
}

void SordavelPrintModeInfo::SetSkewAdjust(tagDIZCartridgeLocationType slot, unsigned short skew) {
  m_State.skewAdjust[SlotIndex(slot)] = skew;
}

void SordavelPrintModeInfo::GetSkewPattern(tagDIZCartridgeLocationType slot, unsigned char* pattern) {
  if (pattern) *pattern = m_State.skewPattern[SlotIndex(slot)];
}

uint32_t SordavelPrintModeInfo::OneHeadPrinting(tagDIZCartridgeLocationType slot) {
  const unsigned s = SlotIndex(slot);
  // True when the other slot has no colours. It also holds for both slots when neither prints,
  // since 0 equals 0 + 0.
  return m_State.colorCount[s] == m_State.colorCount[0] + m_State.colorCount[1] ? 1 : 0;
}

bool SordavelPrintModeInfo::EnsurePrintheads() {
  const int32_t slot2Type = m_State.descriptor.sb4Slot2Type;
  // Photo head and eight-row rotator, black head and every-second-bit
  // rotator, or black head and eight-row rotator.
  const int32_t slot2Kind = slot2Type == 2 || slot2Type == 3 ? slot2Type : 0;
  // The kind folds every type other than 2 and 3 into 0, so changing between two such types keeps
  // the existing head and its accumulated stagger.
  if (!m_apRotators[1] || m_sb4Slot2HeadKind != slot2Kind) {
    // A slot-2 cartridge that needs the other head replaces head and rotator.
    delete m_apPrintheads[1];
    // Clearing the pointer makes the creation block below build the new head, and keeps the
    // destructor from deleting the old one twice if this call returns early.
    m_apPrintheads[1] = nullptr;
    delete m_apRotators[1];
    m_apRotators[1] = slot2Type == 3 ? static_cast<Rotator*>(new (std::nothrow) Rotator4aa())
                                     : static_cast<Rotator*>(new (std::nothrow) Rotator8());
  }
  if (!m_apRotators[0]) m_apRotators[0] = new (std::nothrow) Rotator8();

  if (!m_apPrintheads[0]) {
    m_apPrintheads[0] = new (std::nothrow) DorminthColorPrinthead();
    if (!m_apPrintheads[0]) return false;
    m_apPrintheads[0]->SetDebugProperties(m_pDebugProperties);
    m_apPrintheads[0]->SetStaggerAmount();  // once per head: the amounts add up
  }
  // Repeated for a head that already exists, since the properties pointer may have changed since
  // the last page.
  m_apPrintheads[0]->SetDebugProperties(m_pDebugProperties);
  if (m_State.compressionType != 3) m_apPrintheads[0]->SetNozzleMap();

  if (!m_apPrintheads[1]) {
    if (slot2Kind == 2)
      m_apPrintheads[1] = new (std::nothrow) DorminthPhotoPrinthead();
    else
      m_apPrintheads[1] = new (std::nothrow) DorminthMonoPrinthead();
    if (!m_apPrintheads[1]) return false;
    // Recorded only once the head exists. After a failed allocation the old kind remains, so the
    // next call still sees a mismatch and builds the pair again.
    m_sb4Slot2HeadKind = slot2Kind;
    m_apPrintheads[1]->SetDebugProperties(m_pDebugProperties);
    if (slot2Type != 3) m_apPrintheads[1]->SetStaggerAmount();
  }
  Printhead* head2 = m_apPrintheads[1];
  head2->SetDebugProperties(m_pDebugProperties);
  const int32_t descriptor = m_State.descriptor.sb4Descriptor;
  if (slot2Type == 3) {
    if (descriptor != 5 && descriptor != 6 && descriptor != 7) {
      unsigned char pattern = 0;
      // The skew adjustment has to be set before SetMode to affect this page. The pattern the head
      // reports back is what GetSkewPattern returns; descriptors 5 to 7 leave the previous one in
      // place.
      head2->SetNozzleMap(m_State.skewAdjust[1], &pattern);
      m_State.skewPattern[1] = pattern;
    }
  } else if (m_State.compressionType != 3) {
    head2->SetNozzleMap();
  }
  // The rotators were allocated without exceptions and are checked only here, so false can also
  // mean that a rotator is missing.
  return m_apRotators[0] && m_apRotators[1];
}

uint32_t SordavelPrintModeInfo::SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes,
                                        unsigned short verticalAdjust, unsigned int bottomRasterLine,
                                        unsigned int edgeToEdge, tagDIZCompressionType compression,
                                        unsigned int dualHead, unsigned char alternateMode, unsigned short*,
                                        tagDIZMediaType media) {
  SordavelModeState& s = m_State;
  // 1. Per-page defaults.
  for (unsigned slot = 0; slot < 2; ++slot) {
    // These must come before the mode row: a row can leave the combine setting and the segment
    // order unwritten, and then the values set here apply.
    s.passes[slot] = 1;
    s.printSpeed[slot] = 30;
    s.queueSplitType[slot] = 0;
    s.combineRasters2To2[slot] = 0;
    s.drops[slot] = 1;
    s.nozzleTypes[slot] = 1;
    s.segmentOrderSize[slot] = 1;
    s.segmentOrder[slot][0] = 0;
    s.currentSegment[slot] = 0;
  }
  s.currentSwathType = 0;
  s.currentDirection = 1;
  s.printerInfo = {9600, 4800, 2, 80, 3};
  s.descriptor = descriptor;
  s.compressionType = compression;
  s.bottomRasterLine = bottomRasterLine;
  s.edgeToEdge = edgeToEdge;
  s.dualHead = dualHead;
  s.mediaType = media;

  // 2-4. Rotators and heads.
  if (!EnsurePrintheads()) return 0;

  // 5. The mode row.
  m_pCurrentRow = SelectSordavelMode(descriptor.sb4Descriptor, dualHead != 0, alternateMode, s.printerSubFamily, kPb08);
  if (m_pCurrentRow) RunModeRow(*m_pCurrentRow, rowBytes);

  // 6.
  CalculateShingleRange();
  SetupEdge2Edge();

  // 7. Direction override.
  uint16_t option = 0;
  // The option stays 0 when there are no properties. This runs after the mode row because the row
  // writes directionType too, and the override has to come last.
  if (m_pDebugProperties) m_pDebugProperties->GetProperty("PrintDirection", &option, uint16_t{0}, kSection);
  printmode::DirectionTypesOfOption(option, s.directionType);

  // 8.
  s.bopLimit = media == 3 ? bottomRasterLine + 320 : bottomRasterLine - s.bopDistance;

  // 9. Movement.
  if (m_pMovement) {
    // Raster lines per nozzle row, 2 for 1200 over 600. An unset resolution gives 0 instead of
    // dividing by zero, and the same holds for the units below.
    const unsigned linesPerNozzle = s.jobInfo[0].baseResolution ? s.jobInfo[0].verticalRes / s.jobInfo[0].baseResolution : 0;
    const unsigned units = s.jobInfo[0].verticalRes ? s.printerInfo.verticalUnitsPerInch / s.jobInfo[0].verticalRes : 0;
    m_pMovement->InitializeMovement(s.advances, s.advanceCount, static_cast<unsigned short>(linesPerNozzle),
                                    s.minNozzle, s.maxNozzle, static_cast<int>(CalcUnderfeedAdjustmentFactor()), units);
    m_pMovement->InitializeBOPMovement(s.bopSteps, s.bopStepCount, s.bopDistance, s.bopRowsPerStep, s.bopLimit,
                                       s.bottomRasterLine);
    s.movesAtLastDirection = m_pMovement->GetMovesThisPage();
    // Same condition as in SetupEdge2Edge, which fills these tables only for edge-to-edge pages.
    if (s.edgeToEdge)
      m_pMovement->InitializeE2EMovement(s.e2eTopStart, s.e2eTopEnd, s.e2eBottomLimitA, s.e2eBottomLimitB,
                                         s.e2eFirstNozzleA, s.e2eLastNozzleA, s.e2eAdvanceCountA, s.e2eAdvancesA,
                                         s.e2eFirstNozzleB, s.e2eLastNozzleB, s.e2eAdvanceCountB, s.e2eAdvancesB);
  }

  // 10. Heads; the nozzle-type count after InitializePrinthead, which resets it.
  for (unsigned slot = 0; slot < 2; ++slot) {
    // Neither head can be null here, because EnsurePrintheads returned true.
    Printhead* head = m_apPrintheads[slot];
    head->InitializePrinthead(s.colorCount[slot], s.combineRasters2To2[slot], s.printSpeed[slot], s.passes[slot],
                              static_cast<tagQueueSplitType>(s.queueSplitType[slot]));
    head->AssignRotator(m_apRotators[slot]);
    // A slot without colours is switched off. SetupAlignment reads this state afterwards and works
    // only when both heads are active.
    head->SetActive(s.colorCount[slot] != 0 ? 1 : 0);
    head->SetDrops(s.drops[slot]);
    head->SetNumNozzleTypes(s.nozzleTypes[slot]);
  }

  // 11.
  SetVerticalAdjust(verticalAdjust);
  // Has to follow the loop above, since it asks the heads whether they are active and then sets
  // their nozzle ranges.
  SetupAlignment();
  return 1;
}

void SordavelPrintModeInfo::RunModeRow(const SordavelModeRow& row, unsigned short* rowBytes) {
  SordavelModeState& s = m_State;
  const bool edge = s.edgeToEdge != 0;
  // The row names the head whose height its advances are fractions of; any value but 2 means the
  // first.
  Printhead* ref = m_apPrintheads[row.head == 2 ? 1 : 0];
  const unsigned height = ref ? ref->GetTotalHeadHeight() : 0;

  // 1. Advances.
  s.advanceCount = row.advanceCount;
  for (unsigned i = 0; i < row.advanceCount; ++i) {
    s.advanceAdjust[i] = row.adjust[i];
    // The division comes first and drops its remainder; the adjustment is added as a signed number
    // because it may be negative. Height 640, divisor 4 and adjustment -3 give 157.
    s.advances[i] = static_cast<uint32_t>(static_cast<int32_t>(height / row.divisor) + row.adjust[i]);
  }
  // Replaces only the first advance, after the loop so that the loop cannot overwrite it.
  if (edge && (row.rules & SordavelModeRow::kEdgeAdvance80)) s.advances[0] = 80;

  // 2. Swath types, directions, one-pass flag, colour counts.
  s.swathTypeCount = row.swathTypeCount;
  for (unsigned i = 0; row.swathTypes[i] && i < SordavelModeState::kMaxEntries; ++i)
    s.swathTypes[i] = static_cast<uint32_t>(row.swathTypes[i] - '0');
  // A direction type marked as not written keeps the value that was there before; SetMode gives it
  // no default.
  for (unsigned slot = 0; slot < 2; ++slot)
    if (row.directionType[slot] != SordavelModeRow::kNotWritten) s.directionType[slot] = row.directionType[slot];
  s.onePassPrinting = row.onePass;
  if (edge && (row.rules & SordavelModeRow::kEdgeNotOnePass)) s.onePassPrinting = 0;
  // Edge-to-edge pages of such rows drop the row's own sequence for a plain 0, 1.
  if (edge && (row.rules & SordavelModeRow::kEdgeTypes01)) {
    s.swathTypeCount = 2;
    s.swathTypes[0] = 0;
    s.swathTypes[1] = 1;
  }

  // 3. Head set-up.
  for (unsigned slot = 0; slot < 2; ++slot) {
    s.colorCount[slot] = row.planes[slot];
    s.drops[slot] = row.drops[slot];
    s.nozzleTypes[slot] = row.nozzleTypes[slot];
    s.printSpeed[slot] = row.speed[slot];
    s.passes[slot] = row.passes[slot];
    if (row.combine[slot] != SordavelModeRow::kNotWritten) s.combineRasters2To2[slot] = row.combine[slot];
  }
  if (row.rules & SordavelModeRow::kSpeedBySub) {
    const uint16_t speed = SpeedBySubFamily(s.printerSubFamily, (row.rules & SordavelModeRow::kSpeedBySubCmy) != 0);
    s.printSpeed[0] = s.printSpeed[1] = speed;
  }
  // Placed after the sub-family speed, which sets both slots, so that the 30 wins for slot 2 when
  // two heads are in use.
  if ((row.rules & SordavelModeRow::kSpeedDualHead) && s.dualHead) s.printSpeed[1] = 30;

  // 4. Job information.
  s.fireMultiplier[0] = row.fire[0];
  s.fireMultiplier[1] = row.fire[1];
  SetupJobInformation(0, rowBytes);
  SetupJobInformation(1, rowBytes);

  // 5. Bottom of page, segment orders, shingle modes.
  s.bopStepCount = 1;
  s.bopSteps[0] = row.bopStepRows;
  s.bopDistance = row.bopDistance;
  s.bopRowsPerStep = row.bopRowsPerStep;
  // A null order leaves the single entry 0 from SetMode's defaults.
  for (unsigned slot = 0; slot < 2; ++slot)
    if (row.segmentOrder[slot]) CopyDigits(row.segmentOrder[slot], s.segmentOrder[slot], &s.segmentOrderSize[slot]);
  if (row.rules & SordavelModeRow::kSegmentOption) {
    uint16_t option = 0;
    if (m_pDebugProperties) m_pDebugProperties->GetProperty("SegmentOrderOption", &option, uint16_t{0}, kSection);
    // Only 1 to 3 replace the row's order, and only for the first slot; 0 or anything larger keeps
    // it. The check also keeps the index inside kSegmentOptions.
    if (option >= 1 && option <= 3) CopyDigits(kSegmentOptions[option - 1], s.segmentOrder[0], &s.segmentOrderSize[0]);
  }
  ApplyShingleModes(row.shingleModes, s.shingleModes);
}

void SordavelPrintModeInfo::SetupJobInformation(unsigned slot, unsigned short* rowBytes) {
  JobInfo& job = m_State.jobInfo[slot];
  const tagBinaryDescriptorInfo& d = m_State.descriptor;
  job.horizontalInputRes = static_cast<uint16_t>(slot == 0 ? d.b4Slot1HorizontalInputRes : d.b4Slot2HorizontalInputRes);
  job.verticalInputRes = static_cast<uint16_t>(slot == 0 ? d.b4Slot1VerticalInputRes : d.b4Slot2VerticalInputRes);
  job.horizontalRes = static_cast<uint16_t>(slot == 0 ? d.b4Slot1HorizontalRes : d.b4Slot2HorizontalRes);
  job.verticalRes = static_cast<uint16_t>(slot == 0 ? d.b4Slot1VerticalRes : d.b4Slot2VerticalRes);
  job.bitsPerByte = 8;
  job.baseResolution = 600;
  // Multiplier 1 fires at 300 dpi. With 1200 dpi input a column group is then 4 columns wide; an
  // input resolution below the firing resolution gives group size 0, which skips the padding
  // below.
  job.firingResolution = static_cast<uint16_t>(300u * m_State.fireMultiplier[slot]);
  job.columnGroupSize = job.firingResolution ? job.horizontalInputRes / job.firingResolution : 0;
  unsigned width = rowBytes ? rowBytes[slot] : 0;
  // Pads the row to whole column groups: width 1001 with groups of 4 becomes 1004, or 251 groups.
  // The caller's rowBytes is updated too, so its row data must follow the padded width.
  if (job.columnGroupSize != 0 && width % job.columnGroupSize != 0) {
    width += job.columnGroupSize - width % job.columnGroupSize;
    // The width is stored in 16 bits. 65535 with groups of 4 would become 65536, so it drops to
    // 65532 instead.
    if (width > 0xFFFFu) width -= job.columnGroupSize;  // the largest multiple that fits
    if (rowBytes) rowBytes[slot] = static_cast<unsigned short>(width);
  }
  job.columnGroupCount = job.columnGroupSize ? static_cast<uint16_t>(width / job.columnGroupSize) : 0;
  job.rowBytes = static_cast<uint16_t>(width);
  // Counts 1/4800-inch steps per input column, 4 at 1200 dpi; CalculateSwathOffset multiplies by
  // it.
  job.positionsPerColumn = job.horizontalInputRes ? static_cast<uint16_t>(4800u / job.horizontalInputRes) : 0;
}

void SordavelPrintModeInfo::CalculateShingleRange() {
  SordavelModeState& s = m_State;
  const unsigned n = std::min<unsigned>(s.swathTypeCount, SordavelModeState::kMaxEntries);
  const unsigned count = std::min<unsigned>(s.advanceCount, SordavelModeState::kMaxEntries);
  const unsigned longest = printmode::LongestFirstTypeRun(s.swathTypes, n);
  // For a run of several swaths the range is the paper moved during the whole run, starting from
  // the first advance and repeating the list as needed: a run of 3 with advances 100 and 60 gives
  // 100 + 60 + 100 = 260.
  if (longest > 1 && count != 0) {
    uint32_t sum = 0;
    for (unsigned i = 0; i < longest; ++i) sum += s.advances[i % count];
    s.shingleRange = sum;
  } else if (count <= 1) {
    s.shingleRange = s.advances[0];
  } else {
    // Without such a run the largest single advance is the range.
    s.shingleRange = *std::max_element(s.advances, s.advances + count);
  }
}

void SordavelPrintModeInfo::BuildEdgeTable(unsigned ref, unsigned factor, unsigned lastNozzle, uint16_t* table,
                                           uint8_t* tableCount) {
  SordavelModeState& s = m_State;
  // Limited to the size of the edge table, which need not match that of the normal advance list.
  const unsigned count = std::min<unsigned>(s.advanceCount, SordavelModeState::kMaxEdgeAdvances);
  auto copy = [&] {
    for (unsigned i = 0; i < count; ++i) table[i] = static_cast<uint16_t>(s.advances[i]);
    *tableCount = static_cast<uint8_t>(count);
  };
  const int64_t v = s.jobInfo[ref].baseResolution ? s.jobInfo[ref].verticalRes / s.jobInfo[ref].baseResolution : 0;
  // The minimum starts at the full head height, so it can only come down to the smallest advance.
  int64_t maxAdv = 0, minAdv = m_apPrintheads[ref] ? m_apPrintheads[ref]->GetTotalHeadHeight() : 0;
  for (unsigned i = 0; i < count; ++i) {
    maxAdv = std::max<int64_t>(maxAdv, s.advances[i]);
    minAdv = std::min<int64_t>(minAdv, s.advances[i]);
  }
  const int64_t lim = maxAdv - 2;
  // Raster lines covered by the nozzles that edge-to-edge printing uses, 0 to lastNozzle.
  const int64_t need = (static_cast<int64_t>(lastNozzle) + 1) * v;
  const unsigned p = s.passes[ref];
  // When one advance already spans those nozzles, or there is only one pass, the normal advances
  // serve unchanged.
  if (need <= maxAdv || p <= 1) return copy();
  int64_t d = need - maxAdv;
  // The excess is what the other steps share besides one full advance. Head height 640, 4 passes,
  // v = 1, factor 2 and advances 155, 165, 155, 165 give need 560 and excess 395. That is above
  // lim 163; t is 2 * 4 * 20 = 160, not above 165, so d becomes 163.
  if (d > lim) {
    const int64_t t = static_cast<int64_t>(factor) * s.advanceCount * (80 * v / p);
    d = t > maxAdv ? t - maxAdv : lim;
  }
  if (d == 0) return copy();
  // A large excess is spread over a table factor times as long, 8 entries in the example; a small
  // one keeps the normal count.
  int64_t n = d > static_cast<int64_t>(s.advanceCount) ? static_cast<int64_t>(factor) * s.advanceCount : s.advanceCount;
  n = std::min<int64_t>(n, SordavelModeState::kMaxEdgeAdvances);
  if (n <= 1) return copy();  // no steps to spread the excess over
  // One entry is reserved for the full advance, so the others share d: 163 / 7 = 23. The check
  // above makes n at least 2, which keeps this division and the write to table[1] valid.
  const int64_t step = d / (n - 1);
  const int64_t spread = maxAdv - minAdv;
  if (spread == 0) {
    for (int64_t i = 0; i < n; ++i) table[i] = static_cast<uint16_t>(step);
  } else {
    int64_t base = minAdv;
    // Goes down from the smallest advance in units of the spread, so every entry still differs
    // from the normal advances by whole spreads: 155 drops by tens to 15, the first value not
    // above 23.
    if (step < minAdv)
      while (base > step) base -= spread;
    // Number of entries that must gain one spread to bring the average back to step: (23 - 15) * 8
    // / 10 = 6.
    int64_t k = base < step ? (step - base) * n / spread : (d % (n - 1)) / spread;
    for (int64_t i = 0; i < n; ++i) table[i] = static_cast<uint16_t>(base);
    // Odd entries from 3 on, then even entries, until k entries gained.
    k = std::min<int64_t>(k, 1 << 16);
    while (k > 0) {
      // Starts at 3 because entry 1 is overwritten after the loops. In the example entries 3, 5, 7
      // and then 0, 2, 4 gain 10, giving 25, 165, 25, 25, 25, 25, 15, 25.
      for (int64_t i = 3; i < n && k > 0; i += 2, --k) table[i] = static_cast<uint16_t>(table[i] + spread);
      for (int64_t i = 0; i < n && k > 0; i += 2, --k) table[i] = static_cast<uint16_t>(table[i] + spread);
    }
  }
  // The one full-size step of the cycle; the other entries together make up roughly d.
  table[1] = static_cast<uint16_t>(maxAdv);
  *tableCount = static_cast<uint8_t>(n);
}

void SordavelPrintModeInfo::SetupEdge2Edge() {
  SordavelModeState& s = m_State;
  if (!s.edgeToEdge) return;
  unsigned factor = 2, ref = 0;
  // A second head of type 3 that prints doubles the table factor. The reference is the first head
  // if it prints, otherwise the second.
  if (s.descriptor.sb4Slot2Type == 3 && s.colorCount[1] != 0) {
    factor = 4;
    ref = s.colorCount[0] != 0 ? 0 : 1;
  }
  const uint32_t v = s.jobInfo[ref].baseResolution ? s.jobInfo[ref].verticalRes / s.jobInfo[ref].baseResolution : 0;
  for (unsigned slot = 0; slot < 2; ++slot) {
    const unsigned h = m_apPrintheads[slot] ? m_apPrintheads[slot]->GetTotalHeadHeight() : 0;
    s.maxNozzle[slot] = static_cast<uint16_t>(h - 1);
    s.minNozzle[slot] = 0;
    s.e2eFirstNozzleA[slot] = s.e2eFirstNozzleB[slot] = 0;
    // Leaves the last 80 nozzles out of edge-to-edge printing: height 640 gives 559, so 560 to 639
    // stay idle.
    s.e2eLastNozzleA[slot] = s.e2eLastNozzleB[slot] = static_cast<uint16_t>(h - 81);
  }
  // Needs the nozzle limits from the loop above, as well as the advances and passes of the mode
  // row.
  BuildEdgeTable(ref, factor, s.e2eLastNozzleA[ref], s.e2eAdvancesA, &s.e2eAdvanceCountA);
  BuildEdgeTable(ref, factor, s.e2eLastNozzleB[ref], s.e2eAdvancesB, &s.e2eAdvanceCountB);
  s.e2eTopStart = 104 * v;
  s.e2eTopEnd = 344 * v;
  const bool below = kPb08 || IsSub42To45();
  s.e2eBottomLimitA = s.e2eBottomLimitB = below ? s.bottomRasterLine + 360 * v : s.bottomRasterLine - 360 * v;
}

void SordavelPrintModeInfo::SetCurrentSegment(tagDIZCartridgeLocationType slot, unsigned char segment) {
  // This is a position in the segment order, not a segment number; GetCurrentSegmentNumber does
  // the translation.
  m_State.currentSegment[SlotIndex(slot)] = segment;
}

uint16_t SordavelPrintModeInfo::GetVerticalMovement(int paperPosition) {
  SordavelModeState& s = m_State;
  if (!m_pMovement) return 0;
  // An edge-to-edge page uses edge-to-edge movement only on some sub-families: 33 alone in one
  // family, all but 42 to 45 in the other.
  const bool edge = s.edgeToEdge && (kPb08 ? s.printerSubFamily == 33 : !IsSub42To45());
  uint16_t result;
  if (edge) {
    result = m_pMovement->GetVerticalMovementE2E(paperPosition);
    // Asked after the move, so it describes the position this movement leads to; InJumpZone then
    // returns this copy.
    s.inJumpZone = static_cast<uint32_t>(m_pMovement->InJumpZone());
    mech::UseMovementWindows(*m_pMovement, m_apPrintheads);
  } else {
    result = m_pMovement->GetVerticalMovement(paperPosition);
    // Sets the windows again on every normal move, so none from an earlier edge-to-edge move stay
    // in force.
    for (Printhead* head : m_apPrintheads) mech::UseBankWindows(head);
    s.inJumpZone = 0;
  }
  return result;
}

void SordavelPrintModeInfo::GetPrintheads(Printhead** heads) {
  if (!heads) return;
  // The heads are only lent. A later SetMode can delete the second one when the slot-2 kind
  // changes, so callers should fetch the pointers again after it.
  heads[0] = m_apPrintheads[0];
  heads[1] = m_apPrintheads[1];
}

uint16_t SordavelPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color) {
  if (!head) return 0;
  uint16_t queue = static_cast<uint16_t>(static_cast<uint8_t>(head->GetNumberOfQueuesPerColor()) * color);
  // With two nozzle types the even rasters use the queues after the first drop group. For 4 queues
  // per colour and 2 drops, colour 1 gives queue 4 on odd rasters and 6 on even ones; kind 2 in
  // the overload adds one more.
  if (raster % 2 == 0 && head->GetNumNozzleTypes() == 2) queue = static_cast<uint16_t>(queue + head->GetDrops());
  return queue;
}

uint16_t SordavelPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color,
                                                         unsigned short kind) {
  return static_cast<uint16_t>(GetColorLayerQueueNumber(head, raster, color) + (kind == 2 ? 1 : 0));
}

uint32_t SordavelPrintModeInfo::GetBottomRasterLineNumber() { return m_State.bottomRasterLine; }

void SordavelPrintModeInfo::IncrementSegment(tagDIZCartridgeLocationType slot, unsigned char n) {
  const unsigned s = SlotIndex(slot);
  const unsigned size = m_State.segmentOrderSize[s];
  // Wraps at the end of the order: position 14 plus 3 in an order of 16 gives 1. An empty order
  // stays at 0.
  m_State.currentSegment[s] = size ? static_cast<uint16_t>((m_State.currentSegment[s] + n) % size) : 0;
}

uint8_t SordavelPrintModeInfo::GetCurrentSegmentNumber(tagDIZCartridgeLocationType slot) {
  const unsigned s = SlotIndex(slot);
  // The modulo keeps the read inside the table, since SetCurrentSegment stores its value
  // unchecked.
  return m_State.segmentOrder[s][m_State.currentSegment[s] % SordavelModeState::kMaxEntries];
}

void SordavelPrintModeInfo::ResetPrinter() {
  if (m_pMovement) m_pMovement->ResetPrinter();
  m_State.currentSwathType = 0;
}

uint8_t SordavelPrintModeInfo::CalculateHorizontalShift(unsigned char position, unsigned char bank,
                                                        unsigned short flags, short* shift,
                                                        tagDIZCartridgeLocationType slot) {
  // Here and in the next check the position goes back unchanged and *shift is not touched.
  if (flags & 1) return position;
  const unsigned s = SlotIndex(slot);
  const unsigned g = m_State.jobInfo[s].columnGroupSize;
  if (g == 0 || bank > 2) return position;
  const int segment = GetCurrentSegmentNumber(slot);
  // TestPrintDirection must have run for this slot and swath first, otherwise the split of the
  // other direction is applied.
  const bool dir1 = m_State.lastTestedDirection != 0;
  const int r = dir1 ? m_State.shiftRemainderDir1[s][bank] : m_State.shiftRemainderDir0[s][bank];
  const int w = dir1 ? m_State.shiftStepsDir1[s][bank] : m_State.shiftStepsDir0[s][bank];
  // g is added before r is subtracted so that a remainder of up to g cannot make the dividend
  // negative.
  const int result = static_cast<uint8_t>(segment + static_cast<int>(g) - r) % static_cast<int>(g);
  if (shift) {
    // A segment that wraps round the group moves into the neighbouring column, which needs one
    // extra step. With g = 4, segment 1 and r = 2 give 3 and shift + 1; segment 3 and r = -2 give
    // 1 and shift - 1.
    if (r > 0 && result > segment) ++*shift;
    if (r < 0 && result < segment) --*shift;
    *shift = static_cast<short>(*shift + w);
  }
  return static_cast<uint8_t>(result);
}

int32_t SordavelPrintModeInfo::AdjustRLN(unsigned char, tagDIZCartridgeLocationType) { return 0; }

signed char SordavelPrintModeInfo::CalculateSwathOffset(tagDIZCartridgeLocationType slot, unsigned char n) {
  // The result is a signed byte, so the product has to stay within 127: 8 positions at 600 dpi
  // times 3 gives 24.
  return static_cast<signed char>(m_State.jobInfo[SlotIndex(slot)].positionsPerColumn * n);
}

int SordavelPrintModeInfo::CalculateUnderfeedAdjust(unsigned int advance) {
  return m_pMovement ? m_pMovement->CalculateUnderfeedAdjust(advance) : 0;
}

int SordavelPrintModeInfo::GetUnderfeedAdjust() { return m_pMovement ? m_pMovement->GetUnderfeedAdjust() : 0; }

uint32_t SordavelPrintModeInfo::CalcUnderfeedAdjustmentFactor() {
  uint32_t enabled = 1;
  // The adjustment is on unless the property turns it off.
  if (m_pDebugProperties) m_pDebugProperties->GetProperty("UnderfeedAdjustEnabled", &enabled, 1u, kSection);
  if (enabled == 0) return 0;
  const unsigned sub = m_State.printerSubFamily;
  const uint32_t factor = m_State.mediaType == 3 ? 4 : 3;
  if (kPb08)
    return In(sub, {18, 22, 27, 33, 34, 35, 36, 37, 39, 40, 41, 42}) ? 0 : factor;
  return In(sub, {12, 13, 16, 17, 19, 20, 21, 23, 24, 28}) ? factor : 0;
}

void SordavelPrintModeInfo::SetAlignmentAdjust(unsigned short (*bidi)[3], unsigned short (*farBidi)[3],
                                               unsigned int* flags) {
  SordavelModeState& s = m_State;
  for (unsigned slot = 0; slot < 2; ++slot)
    for (unsigned c = 0; c < 3; ++c) {
      // A null array keeps the values of the previous call, so either kind of alignment can be
      // updated alone.
      if (bidi) s.bidiAlignment[slot][c] = bidi[slot][c];
      if (farBidi) s.farBidiAlignment[slot][c] = farBidi[slot][c];
    }
  // Splits the values by the job's input resolution and the direction type, so SetMode has to come
  // first; a later change of mode needs this call again.
  FarBidiAdjustment();
  if (!flags) return;
  for (unsigned slot = 0; slot < 2; ++slot) {
    unsigned any = 0;
    for (unsigned c = 0; c < 3; ++c)
      if (s.shiftRemainderDir1[slot][c] != 0 || s.shiftRemainderDir0[slot][c] != 0) any = 1;
    flags[slot] = any;
  }
}

void SordavelPrintModeInfo::FarBidiAdjustment() {
  SordavelModeState& s = m_State;
  // Declared outside both loops so that they carry over between banks and slots. Before any rule
  // has matched, 1 and 1 turn the whole difference into steps with no remainder.
  int u = 1, m = 1;  // a resolution without a rule keeps the previous pair's
  for (unsigned slot = 0; slot < 2; ++slot) {
    const unsigned directionType = GetDirectionType(static_cast<tagDIZCartridgeLocationType>(slot));
    for (unsigned c = 0; c < 3; ++c) {
      // Stored alignment values are centred on 40, so 37 means -3. The split below works on the
      // difference between far and near, where the offset cancels out.
      const int n = static_cast<int16_t>(s.bidiAlignment[slot][c] - 40);
      const int f = static_cast<int16_t>(s.farBidiAlignment[slot][c] - 40);
      printmode::AlignmentSplit split;
      if (printmode::SplitAlignment(f - n, s.jobInfo[slot].horizontalInputRes, directionType != 0, &split)) {
        u = split.unit, m = split.modulus;
      } else {
        split.unit = u, split.modulus = m;
        split.q0 = split.q1 = split.q2 = (f - n) / u;
      }
      // The two directions get opposite signs, with the part smaller than a column group kept
      // apart from the whole steps. For q1 = q2 = 7 and modulus 4 the remainders are -3 and 3 and
      // the steps -1 and 1; CalculateHorizontalShift combines them again.
      s.shiftRemainderDir1[slot][c] = static_cast<int16_t>(-(split.q1 % m));
      s.shiftRemainderDir0[slot][c] = static_cast<int16_t>(split.q2 % m);
      s.shiftStepsDir1[slot][c] = static_cast<int16_t>(-(split.q1 / m));
      s.shiftStepsDir0[slot][c] = static_cast<int16_t>(split.q2 / m);
      s.nozzleOffsetLtoR[slot][c] = static_cast<int16_t>(-(split.q0 + split.a1));
      s.nozzleOffsetRtoL[slot][c] = static_cast<int16_t>(split.q0 + split.a2);
    }
  }
}

void SordavelPrintModeInfo::GetNozzleOffsets(short* s1EvenLtoR, short* s1EvenRtoL, short* s1OddLtoR, short* s1OddRtoL,
                                             short* s2EvenLtoR, short* s2EvenRtoL, short* s2OddLtoR,
                                             short* s2OddRtoL) {
  // The first slot's resolution decides for both slots; at 300 dpi all offsets are reported as 0.
  const bool none = m_State.jobInfo[0].horizontalInputRes == 300;
  short* out[8] = {s1EvenLtoR, s1EvenRtoL, s1OddLtoR, s1OddRtoL, s2EvenLtoR, s2EvenRtoL, s2OddLtoR, s2OddRtoL};
  for (unsigned slot = 0; slot < 2; ++slot) {
    // Only the offsets of the first bank are reported, and they go to the even outputs; the odd
    // outputs receive 0. Null outputs are skipped.
    const short values[4] = {none ? short{0} : m_State.nozzleOffsetLtoR[slot][0],
                             none ? short{0} : m_State.nozzleOffsetRtoL[slot][0], 0, 0};
    for (unsigned i = 0; i < 4; ++i)
      if (out[slot * 4 + i]) *out[slot * 4 + i] = values[i];
  }
}

uint32_t SordavelPrintModeInfo::InJumpZone() { return m_State.inJumpZone; }
void SordavelPrintModeInfo::SetDebugProperties(ZYTA::PROPERTIES* properties) { m_pDebugProperties = properties; }

void SordavelPrintModeInfo::SetDataPresent(unsigned int* present) {
  if (!present) return;
  // Takes two entries, one per slot; the second is part of the test for the second head's pass in
  // TestPrintDirection.
  m_State.dataPresent[0] = present[0];
  m_State.dataPresent[1] = present[1];
}

void SordavelPrintModeInfo::SetupAlignment() {
  Printhead* h1 = m_apPrintheads[0];
  Printhead* h2 = m_apPrintheads[1];
  // Lining the heads up makes sense only when both print; otherwise their nozzle ranges stay as
  // they are.
  if (!h1 || !h2 || !h1->IsActive() || !h2->IsActive()) return;
  SordavelModeState& s = m_State;
  const int ratio = s.jobInfo[0].verticalRes / 600;
  const int t1 = h1->GetTotalHeadHeight(), c1 = h1->GetCurrentHeadSize();
  const int t2 = h2->GetTotalHeadHeight(), c2 = h2->GetCurrentHeadSize();
  // The first head's margin is used for both heads, so equal heads start with equal windows: total
  // 640 and current size 600 give nozzles 20 to 619.
  const int half = (t1 - c1) / 2;
  int lo1 = t1 - c1 - half, lo2 = t2 - c2 - half;
  int hi1 = c1 + lo1 - 1, hi2 = c2 + lo2 - 1;
  int adj1 = 0, adj2 = 0;
  int v = s.verticalAdjust;
  const int nominal = s.nominalVerticalAdjust;
  if (v < nominal) {
    const int d = nominal - v;
    // The difference is shared by moving the two windows in opposite directions: with d = 5 the
    // first goes up 3 to 23..622 and the second down 2 to 18..617.
    int x = (d + 1) / 2, y = d / 2;
    // What the first head has no room for passes to the second. With d = 50 the first can move
    // only 20, to 40..639, and leaves 30.
    if (t1 - hi1 - 1 < x) {
      y = x + y - (t1 - hi1 - 1);
      x = t1 - hi1 - 1;
    }
    lo1 += x, hi1 += x, adj1 = x;
    if (lo2 >= y) {
      lo2 -= y, hi2 -= y, adj2 = -y;
    } else {
      // What the second window cannot take becomes a vertical adjustment in raster lines: of 30 it
      // takes 20 and stops at 0..599, and the other 10 nozzles are 20 lines at 1200 dpi.
      const int shortfall = y - lo2;
      hi2 -= lo2, adj2 = -lo2, lo2 = 0;
      if (shortfall != 0) h1->SetVerticalAdjust(static_cast<unsigned short>(shortfall * ratio));
    }
  } else if (v > nominal) {
    v = std::min<int>(v, s.maximumVerticalAdjust);
    // The limited value is written back, so the stored adjustment matches the one applied here.
    s.verticalAdjust = static_cast<uint16_t>(v);
    const int d = v - nominal;
    // Mirror image of the case above: the first window moves down, the second up, and the odd
    // nozzle goes to the second.
    int x = d / 2, y = (d + 1) / 2;
    if (lo1 < x) {
      x = lo1;
      y = d - lo1;
    }
    lo1 -= x, hi1 -= x, adj1 = -x;
    const int room = t2 - hi2 - 1;
    if (room >= y) {
      lo2 += y, hi2 += y, adj2 = y;
    } else {
      lo2 += room, hi2 += room, adj2 = room;
      const int shortfall = y - room;
      // Here the remainder goes to the second head, whereas the case above gives it to the first.
      if (shortfall != 0) h2->SetVerticalAdjust(static_cast<unsigned short>(shortfall * ratio));
    }
  }
  unsigned int stagger1[3] = {}, stagger2[3] = {};
  h1->GetStaggerAmount(stagger1);
  // Other kinds of second head keep zeros, so their banks get the full window.
  if (s.descriptor.sb4Slot2Type == 2) h2->GetStaggerAmount(stagger2);
  for (unsigned char b = 0; b < 3; ++b) {
    // Each bank's window shrinks by its stagger at both ends: 20..619 with a stagger of 4 becomes
    // 24..615.
    h1->SetMinNozzleForTheMode(b, static_cast<unsigned short>(lo1 + static_cast<int>(stagger1[b])));
    h1->SetMaxNozzleForTheMode(b, static_cast<unsigned short>(hi1 - static_cast<int>(stagger1[b])));
    h2->SetMinNozzleForTheMode(b, static_cast<unsigned short>(lo2 + static_cast<int>(stagger2[b])));
    h2->SetMaxNozzleForTheMode(b, static_cast<unsigned short>(hi2 - static_cast<int>(stagger2[b])));
  }
  h1->SetMinNozzle(static_cast<unsigned short>(lo1));
  h1->SetMaxNozzle(static_cast<unsigned short>(hi1));
  // Signed: positive when the window moved towards higher nozzle numbers, negative when it moved
  // down.
  h1->SetNozzleAdjustAmount(static_cast<short>(adj1));
  h2->SetMinNozzle(static_cast<unsigned short>(lo2));
  h2->SetMaxNozzle(static_cast<unsigned short>(hi2));
  h2->SetNozzleAdjustAmount(static_cast<short>(adj2));
}
