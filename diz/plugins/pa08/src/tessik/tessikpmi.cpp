// The Tessik print-mode object: page set-up and the per-swath answers of the
// swath builder. Alignment lives in tessikalignment.cpp, paper movement and
// edge to edge in tessikmovement.cpp.
#include <brackwen/printheads.h>
#include <diz/movement.h>
#include <diz/printhead.h>
#include <diz/rotator.h>
#include <tessik/tessikpmi.h>
#include <tessik/tessiksetups.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char kSection[] = "ESwathBuilder";

constexpr unsigned kTypeKcm = 2;
constexpr unsigned kTypeK = 3;

// Values above 0x7FFFFFFF would overflow when doubled, so they stop at the largest 32-bit value.
uint32_t SaturatingDouble(uint32_t value) { return value > 0x7FFFFFFFu ? 0xFFFFFFFFu : value * 2; }

// Turns a digit string into step numbers: "021" becomes 0, 2, 1 with size 3. Digits past
// kMaxEntries are dropped, and a null or empty string yields the single step 0.
void CopyDigits(const char* digits, uint8_t* out, uint16_t* size) {
  unsigned n = 0;
  for (; digits && digits[n] && n < TessikModeState::kMaxEntries; ++n) out[n] = static_cast<uint8_t>(digits[n] - '0');
  if (n == 0) out[n++] = 0;  // a segment order has at least step 0
  *size = static_cast<uint16_t>(n);
}

}  // namespace

// Gives both slots a non-zero column group size before the first page is set up.
TessikPrintModeInfo::TessikPrintModeInfo() {
  m_State.jobInfo[0].columnGroupSize = 1;
  m_State.jobInfo[1].columnGroupSize = 1;
}

// Heads and rotators belong to this object. Each head goes before the rotator assigned to it. The
// movement object and the debug properties are not deleted here.
TessikPrintModeInfo::~TessikPrintModeInfo() {
  delete m_apPrintheads[0];
  delete m_apRotators[0];
  delete m_apPrintheads[1];
  delete m_apRotators[1];
}

unsigned TessikPrintModeInfo::SlotType(unsigned slot) const {
  return static_cast<unsigned>(slot == 0 ? m_State.descriptorInfo.sb4Slot1Type : m_State.descriptorInfo.sb4Slot2Type);
}

// Vertical resolution 1200 over base 600 gives 2. A resolution below the base, or a base of 0,
// gives 1, so callers can multiply by the result without losing the move.
uint16_t TessikPrintModeInfo::RastersPerNozzleRow(unsigned slot) const {
  const PrintModeInfo::JobInfo& job = m_State.jobInfo[slot];
  const unsigned m = job.baseResolution ? job.verticalRes / job.baseResolution : 0;
  return static_cast<uint16_t>(m == 0 ? 1 : m);
}

// The column group count is widened by twice bitsPerByte before scaling. With 100 groups and 8
// bits, one column and one firegroup byte come to 116 * 8 = 928.
uint32_t TessikPrintModeInfo::CalculateSwathStart(Printhead* head, unsigned char column) {
  if (!head) return 0;
  const JobInfo& job = m_State.jobInfo[SlotIndex(head->GetSlotType())];
  return (job.columnGroupCount + 2u * job.bitsPerByte) * 8u * column * head->GetFiregroupByteSize();
}

// Only a set of 1 selects the second table; any other value reads the first. A slot or bank out of
// range answers 0.
uint8_t TessikPrintModeInfo::GetShingleMode(unsigned char slot, unsigned char bank, unsigned int set) {
  if (slot > 1 || bank > 2) return 0;
  return m_State.shingleModes[set == 1 ? 1 : 0][slot][bank];
}

uint8_t TessikPrintModeInfo::GetSecondShingleMode(unsigned char slot, unsigned char bank, unsigned int set) {
  if (slot > 1 || bank > 2) return 0;
  return m_State.secondShingleModes[set == 1 ? 1 : 0][slot][bank];
}

// The answer is also stored, because CalculateHorizontalShift takes its direction from there. Call
// this for the swath before asking for shifts.
uint32_t TessikPrintModeInfo::TestPrintDirection(tagDIZCartridgeLocationType slot, unsigned int keep) {
  m_State.lastTestedDirection = DirectionOfSlot(SlotIndex(slot), keep);
  return m_State.lastTestedDirection;
}

// The skew start and delta are precomputed per slot, so a new skew value needs the table rebuilt
// at once.
void TessikPrintModeInfo::SetSkewAdjust(tagDIZCartridgeLocationType slot, unsigned short skew) {
  m_State.skewValue[SlotIndex(slot)] = skew;
  UpdateShiftSteps(SlotIndex(slot));
}

void TessikPrintModeInfo::GetSkewPattern(tagDIZCartridgeLocationType, unsigned char*) {}

// The sum equals this slot's own count exactly when the other slot has no queues, so the answer is
// also 1 when neither slot prints.
uint32_t TessikPrintModeInfo::OneHeadPrinting(tagDIZCartridgeLocationType slot) {
  const unsigned s = SlotIndex(slot);
  return m_State.queuesNeeded[s] == m_State.queuesNeeded[0] + m_State.queuesNeeded[1] ? 1 : 0;
}

// Makes what is missing and keeps the rest from page to page. After a failed allocation it answers
// false, and a later call goes on with the objects already made.
bool TessikPrintModeInfo::EnsurePrintheads() {
  const bool photo = SlotType(1) == kTypeKcm;
  if (m_apPrintheads[1] && m_fSlot2Photo != photo) {
    // The other slot-2 head: 312 nozzles of three colours against 320 of one.
    delete m_apPrintheads[1];
    // Cleared right after the delete, so a failed allocation further down leaves a null that the
    // destructor can delete without harm.
    m_apPrintheads[1] = nullptr;
    delete m_apRotators[1];
    m_apRotators[1] = nullptr;
  }
  for (Rotator*& rotator : m_apRotators)
    if (!rotator) rotator = new (std::nothrow) Rotator8();
  // Both rotators are needed even if one slot stays idle, as SetMode assigns one to each head.
  if (!m_apRotators[0] || !m_apRotators[1]) return false;

  // Stagger amounts are added to a head's bank offsets once, when it is made;
  // added on every page they would grow from page to page.
  if (!m_apPrintheads[0]) {
    m_apPrintheads[0] = new (std::nothrow) BrackwenColorPrinthead();
    if (!m_apPrintheads[0]) return false;
    m_apPrintheads[0]->SetDebugProperties(m_pDebugProperties);
    m_apPrintheads[0]->SetStaggerAmount();
  }
  // Repeated for a head kept from an earlier page, since SetDebugProperties may have replaced the
  // pointer in between.
  m_apPrintheads[0]->SetDebugProperties(m_pDebugProperties);

  if (!m_apPrintheads[1]) {
    if (photo)
      m_apPrintheads[1] = new (std::nothrow) BrackwenPhotoPrinthead();
    else
      m_apPrintheads[1] = new (std::nothrow) BrackwenMonoPrinthead();
    if (!m_apPrintheads[1]) return false;
    // Recorded only once the head exists, so the flag describes the head really held.
    m_fSlot2Photo = photo;
    m_apPrintheads[1]->SetDebugProperties(m_pDebugProperties);
    // A black head has no stagger added; SetupAlignment asks slot 2 for its amounts only when it
    // is the three-colour head.
    if (SlotType(1) != kTypeK) m_apPrintheads[1]->SetStaggerAmount();
  }
  m_apPrintheads[1]->SetDebugProperties(m_pDebugProperties);
  return true;
}

// Prepares everything for one page and answers 1, or 0 when the page cannot be printed. The steps
// depend on each other: heads first, then the set-up row that uses their heights, then ranges and
// movement, then head state and alignment. A return of 0 does not restore the earlier page's
// state.
uint32_t TessikPrintModeInfo::SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* rowBytes,
                                      unsigned short verticalAdjust, unsigned int pageRasters,
                                      unsigned int edgeToEdge, tagDIZCompressionType, unsigned int, unsigned char,
                                      unsigned short* headHeights, tagDIZMediaType) {
  TessikModeState& s = m_State;
  // The per-nozzle shift follows the page's state however SetMode ends.
  struct RefreshShiftSteps {
    TessikPrintModeInfo& mode;
    ~RefreshShiftSteps() {
      mode.UpdateShiftSteps(0);
      mode.UpdateShiftSteps(1);
    }
  } refresh{*this};
  // 1. Page defaults.
  s.currentSwathType = 0;
  // Starting values for each page; RunSetup replaces several of them, and the rest hold unless
  // something else sets them.
  for (unsigned slot = 0; slot < 2; ++slot) {
    s.segmentIndex[slot] = 0;
    s.headPasses[slot] = 1;
    s.printSpeed[slot] = 30;
    s.queueSplit[slot] = 0;
    s.combineRasters[slot] = 0;
    s.drops[slot] = 1;
    s.nozzleTypes[slot] = 1;
    s.segmentOrderSize[slot] = 1;
    s.segmentOrder[slot][0] = 0;
  }
  s.currentDirection = 1;
  s.descriptorInfo = descriptor;
  s.pageRasters = pageRasters;
  s.edgeToEdge = edgeToEdge;
  s.colorHeadHeight[0] = headHeights ? headHeights[0] : 0;
  s.colorHeadHeight[1] = headHeights ? headHeights[1] : 0;
  s.printerInfo = {9600, 4800, 2, 120, 3};

  // 3. Swath offsets and shingle groups.
  for (unsigned slot = 0; slot < 2; ++slot) {
    s.swathOffsetCycle[slot] = 1;
    s.swathOffsets[slot][0] = 0;
    // CalculateSwathOffset counts up before it reads, so starting at -1 makes the first swath use
    // entry 0.
    s.swathCounter[slot] = -1;
  }
  s.rastersPerShingleGroup = 0;
  s.totalMaskSets = 0;

  // 2, 4, 5. Rotators and heads.
  if (!EnsurePrintheads()) return 0;

  // 6. The set-up of the descriptor. Without one, or with a printing slot
  // whose resolutions are 0, the page cannot be printed: the movement would
  // run without advances and the job information would divide by zero.
  unsigned short widths[2] = {0, 0};
  // SetupJobInformation reads and writes both widths, so a caller that passes none gets local
  // zeros.
  if (!rowBytes) rowBytes = widths;
  m_pSetup = FindTessikSetup(descriptor.sb4Descriptor);
  if (!m_pSetup) return 0;
  // The caller's row widths may come back rounded up to whole column groups.
  RunSetup(*m_pSetup, rowBytes);
  for (unsigned slot = 0; slot < 2; ++slot) {
    const JobInfo& job = s.jobInfo[slot];
    // Only a slot with queues is checked; an idle one may have resolutions of 0.
    if (s.queuesNeeded[slot] != 0 &&
        (job.horizontalInputRes == 0 || job.verticalInputRes == 0 || job.horizontalRes == 0))
      return 0;
  }
  // Slot 1's resolution counts when it has one, otherwise slot 2's. It divides the movement units
  // further down, so 0 has to end here.
  const unsigned movementRes = s.jobInfo[0].verticalRes ? s.jobInfo[0].verticalRes : s.jobInfo[1].verticalRes;
  if (movementRes == 0) return 0;

  // 7.
  CalculateShingleRange();
  // Runs after the set-up so that the bottom limits use the page height after any doubling.
  SetupEdge2Edge();

  // 8. Direction override.
  uint16_t option = 0;
  // Options 1 to 9 replace both directions. Option 0 and values above 9 keep those of the set-up,
  // whereas option 3 forces both to 0.
  if (m_pDebugProperties) m_pDebugProperties->GetProperty("PrintDirection", &option, uint16_t{0}, kSection);
  static const uint8_t kDirections[10][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 2},
                                             {2, 1}, {1, 0}, {2, 0}, {0, 1}, {0, 2}};
  if (option >= 1 && option <= 9) {
    s.directionType[0] = kDirections[option][0];
    s.directionType[1] = kDirections[option][1];
  }

  // 9. Movement.
  if (m_pMovement) {
    // Chooses the slot by the same test as movementRes, so nozzle factor and movement units refer
    // to one resolution.
    const uint16_t m = s.jobInfo[0].verticalRes ? RastersPerNozzleRow(0) : RastersPerNozzleRow(1);
    // The cast gives a negative underfeed factor its sign back.
    m_pMovement->InitializeMovement(s.advances, s.advanceCount, m, s.normalMinNozzle, s.normalMaxNozzle,
                                    static_cast<int>(CalcUnderfeedAdjustmentFactor()),
                                    s.printerInfo.verticalUnitsPerInch / movementRes);
    // The bottom zone begins bopZone rasters before the page end, or at 0 on a page no longer than
    // the zone.
    const uint32_t zoneStart = s.pageRasters > s.bopZone ? s.pageRasters - s.bopZone : 0;
    m_pMovement->InitializeBOPMovement(s.bopMoves, s.bopMoveCount, s.bopZone, s.bopCycle, zoneStart, s.pageRasters);
    s.movesAtLastDirection = m_pMovement->GetMovesThisPage();
    if (s.edgeToEdge)
      m_pMovement->InitializeE2EMovement(s.e2eTopLimit, s.e2eTopLimit2, s.e2eBottomLimit, s.e2eBottomLimit2,
                                         s.e2eMinNozzle, s.e2eMaxNozzle, s.e2eMoveCount, s.e2eMoves,
                                         s.e2eMinNozzle, s.e2eMaxNozzle, s.e2eMoveCount, s.e2eMoves);
  }

  // 10. Heads.
  for (unsigned slot = 0; slot < 2; ++slot) {
    // Not null here, because EnsurePrintheads succeeded.
    Printhead* head = m_apPrintheads[slot];
    head->InitializePrinthead(s.queuesNeeded[slot], s.combineRasters[slot], s.printSpeed[slot], s.headPasses[slot],
                              static_cast<tagQueueSplitType>(s.queueSplit[slot]));
    head->AssignRotator(m_apRotators[slot]);
    // Has to be set before steps 11 and 12, which both ask whether the heads are active.
    head->SetActive(s.queuesNeeded[slot] != 0 ? 1 : 0);
    head->SetDrops(s.drops[slot]);
    head->SetNumNozzleTypes(s.nozzleTypes[slot]);
  }

  // 11. A black head in slot 2 beside the colour head needs four rows less.
  unsigned short adjust = verticalAdjust;
  if (m_apPrintheads[0]->IsActive() && m_apPrintheads[1]->IsActive() && SlotType(1) == kTypeK)
    adjust = adjust > 4 ? static_cast<unsigned short>(adjust - 4) : 0;
  SetVerticalAdjust(adjust);

  // 12.
  SetupAlignment();
  return 1;
}

// Copies one set-up row into the state. Advances come from head height, so the heads must exist,
// and firing multipliers and the queue split must be in place before the job information is worked
// out from them.
void TessikPrintModeInfo::RunSetup(const TessikSetupRow& row, unsigned short* rowBytes) {
  TessikModeState& s = m_State;
  // 1. Advances from the reference head's height.
  Printhead* reference = m_apPrintheads[row.referenceSlot];
  const uint32_t height = reference ? reference->GetTotalHeadHeight() : 0;
  s.advanceCount = row.advanceCount;
  for (unsigned i = 0; i < row.advanceCount && i < 2; ++i) {
    s.advanceAdjust[i] = row.adjust[i];
    // Signed 64-bit arithmetic lets a negative adjustment stop at 0 instead of wrapping. Height
    // 320 with shift 2 and adjustment -3 gives 77.
    const int64_t advance = static_cast<int64_t>(height >> row.shift) + row.adjust[i];
    s.advances[i] = static_cast<uint32_t>(std::max<int64_t>(advance, 0));
  }

  // 2. Directions, swath types, one-pass flag.
  s.directionType[0] = 0;
  // With the flag set, slot 2 keeps the direction already in the state, which may come from an
  // earlier page.
  if (!(row.rules & TessikSetupRow::kKeepSlot2Direction)) s.directionType[1] = 0;
  s.swathTypeCount = static_cast<uint8_t>(std::min<size_t>(std::strlen(row.swathTypes), TessikModeState::kMaxEntries));
  // The character '2' becomes type 1 and any other becomes 0, the type whose runs
  // CalculateShingleRange measures.
  for (unsigned i = 0; i < s.swathTypeCount; ++i) s.swathTypes[i] = row.swathTypes[i] == '2' ? 1u : 0u;
  s.onePassPrinting = row.onePass;

  // 3. Speed, passes, nozzle types.
  const uint16_t speed = row.speed ? row.speed : TessikSubFamilySpeed(s.printerSubFamily);
  s.printSpeed[0] = s.printSpeed[1] = speed;
  for (unsigned slot = 0; slot < 2; ++slot) {
    s.headPasses[slot] = row.passes[slot];
    s.nozzleTypes[slot] = row.nozzleTypes[slot];
  }

  // 4. Firing resolution and job information.
  s.queueSplit[0] = 0;
  // Set before SetupJobInformation, which halves slot 2's figures when the split is 1.
  s.queueSplit[1] = row.slot2Split;
  s.unitMultiplier[0] = row.multipliers[0];
  s.unitMultiplier[1] = row.multipliers[1];
  if (row.halfFireDescriptor != 0 && row.halfFireDescriptor == s.descriptorInfo.sb4Descriptor)
    s.unitMultiplier[0] = 2;
  // Both slots share the multiplier array, and each call picks its own entry.
  SetupJobInformation(CL_SLOT1, rowBytes, s.unitMultiplier);
  SetupJobInformation(CL_SLOT2, rowBytes, s.unitMultiplier);

  // 5. Queues and shingle modes.
  s.queuesNeeded[0] = row.queues[0];
  s.queuesNeeded[1] = row.queues[1];
  for (unsigned bank = 0; bank < 3; ++bank) {
    // A kNotWritten entry leaves the mode from before. Rows 0 and 1 fill the first set for the two
    // slots; row 2 fills slot 2 of the second set.
    if (row.shingleModes[0][bank] != TessikSetupRow::kNotWritten)
      s.shingleModes[0][0][bank] = static_cast<uint8_t>(row.shingleModes[0][bank]);
    if (row.shingleModes[1][bank] != TessikSetupRow::kNotWritten)
      s.shingleModes[0][1][bank] = static_cast<uint8_t>(row.shingleModes[1][bank]);
    if (row.shingleModes[2][bank] != TessikSetupRow::kNotWritten)
      s.shingleModes[1][1][bank] = static_cast<uint8_t>(row.shingleModes[2][bank]);
  }

  // 6. Bottom of page.
  s.bopMoveCount = 1;
  s.bopMoves[0] = row.bopMove;
  s.bopZone = row.bopZone;
  s.bopCycle = row.bopCycle;

  // 7. Segment orders.
  CopyDigits(row.segmentOrder[0], s.segmentOrder[0], &s.segmentOrderSize[0]);
  CopyDigits(row.segmentOrder[1], s.segmentOrder[1], &s.segmentOrderSize[1]);

  // 8. 4800-dpi swath offsets.
  if (row.rules & (TessikSetupRow::kSwathOffsetsSlot1 | TessikSetupRow::kSwathOffsetsBoth)) {
    // Each offset serves two swaths in a row: counters 0 to 7 read 0, 0, 1, 1, 2, 2, 3, 3, and
    // counter 8 starts over.
    static const uint8_t kOffsets[TessikModeState::kMaxSwathOffsets] = {0, 0, 1, 1, 2, 2, 3, 3};
    const unsigned slots = (row.rules & TessikSetupRow::kSwathOffsetsBoth) ? 2 : 1;
    for (unsigned slot = 0; slot < slots; ++slot) {
      s.swathOffsetCycle[slot] = TessikModeState::kMaxSwathOffsets;
      std::copy(kOffsets, kOffsets + TessikModeState::kMaxSwathOffsets, s.swathOffsets[slot]);
    }
    s.rastersPerShingleGroup = 16;
    s.totalMaskSets = 4;
  }

  // The 300 x 300 modes print every raster twice at 600.
  if (row.rules & TessikSetupRow::kDoublePageRasters) {
    // Comes after SetupJobInformation, which would otherwise overwrite the 600 with the input
    // resolution. verticalInputRes keeps the original value.
    s.pageRasters = SaturatingDouble(s.pageRasters);
    s.jobInfo[0].verticalRes = 600;
    s.jobInfo[1].verticalRes = 600;
  }
}

// Derives a slot's column grouping from the descriptor. Input resolution 1200 with multiplier 2
// fires at 600, so two pixels form a column group. The caller's row width is rounded up to whole
// groups.
void TessikPrintModeInfo::SetupJobInformation(tagDIZCartridgeLocationType slot, unsigned short* rowBytes,
                                              const unsigned char* multipliers) {
  const unsigned s = SlotIndex(slot);
  const tagBinaryDescriptorInfo& d = m_State.descriptorInfo;
  JobInfo& job = m_State.jobInfo[s];
  job.bitsPerByte = 8;
  job.baseResolution = 600;
  job.firingResolution = static_cast<uint16_t>(multipliers[s] * 300u);
  const uint16_t inputRes = static_cast<uint16_t>(s == 0 ? d.b4Slot1HorizontalInputRes : d.b4Slot2HorizontalInputRes);
  unsigned perColumn = job.firingResolution ? inputRes / job.firingResolution : 0;
  // Holds the width before rounding; columnGroupCount below uses the rounded one.
  job.rowBytes = rowBytes[s];
  // With the split, slot 2 has half the group size and half the row bytes.
  if (s == 1 && m_State.queueSplit[1] == 1) {
    perColumn /= 2;
    job.rowBytes = static_cast<uint16_t>(job.rowBytes / 2);
  }
  if (perColumn == 0) {
    // An input resolution below the firing resolution gives 0, which must not reach the divisions
    // below.
    perColumn = 1;
  } else if (rowBytes[s] % perColumn != 0) {
    // A width of 101 with groups of 4 becomes 104. Near the 16-bit limit the largest fitting
    // multiple is taken instead, 65532 for groups of 4, so the width cannot wrap.
    const unsigned rounded = (rowBytes[s] / perColumn + 1) * perColumn;
    rowBytes[s] = static_cast<unsigned short>(std::min(rounded, 0xFFFFu / perColumn * perColumn));
  }
  job.columnGroupSize = static_cast<uint16_t>(perColumn);
  job.horizontalInputRes = inputRes;
  job.verticalInputRes = static_cast<uint16_t>(s == 0 ? d.b4Slot1VerticalInputRes : d.b4Slot2VerticalInputRes);
  // Starts equal to the input resolution; RunSetup raises it to 600 for rows that double the page.
  job.verticalRes = job.verticalInputRes;
  job.horizontalRes = static_cast<uint16_t>(s == 0 ? d.b4Slot1HorizontalRes : d.b4Slot2HorizontalRes);
  job.columnGroupCount = static_cast<uint16_t>(rowBytes[s] / perColumn);
  // An input resolution of 600 gives 8 positions, or 16 for a black slot; 0 is answered for an
  // input resolution of 0.
  unsigned positions = inputRes ? 4800u / inputRes : 0;
  if (SlotType(s) == kTypeK) positions *= 2;
  job.positionsPerColumn = static_cast<uint16_t>(positions);
}

void TessikPrintModeInfo::SetCurrentSegment(tagDIZCartridgeLocationType slot, unsigned char step) {
  m_State.segmentIndex[SlotIndex(slot)] = step;
}

// The array needs room for two entries. The pointers are lent: SetMode may delete and replace the
// slot 2 head, after which an earlier copy is stale.
void TessikPrintModeInfo::GetPrintheads(Printhead** heads) {
  if (!heads) return;
  heads[0] = m_apPrintheads[0];
  heads[1] = m_apPrintheads[1];
}

// The queue is normally queues per colour times colour, so two queues put colour 1 at queue 2. For
// a black slot the descriptor decides whether that stands, follows the swath start, or depends on
// skew and nozzle.
uint16_t TessikPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char color) {
  if (!head) return 0;
  const unsigned s = SlotIndex(head->GetSlotType());
  const uint16_t q = static_cast<uint16_t>(static_cast<uint8_t>(head->GetNumberOfQueuesPerColor()) * color);
  if (SlotType(s) != kTypeK) return q;
  // A black slot prints its two nozzle rows from the two queues of the colour;
  // past the skew line the rows swap.
  const int32_t descriptor = m_State.descriptorInfo.sb4Descriptor;
  switch (descriptor) {
    case 122: case 123: case 126: case 128: case 131:
      return q;
    case 127:
      // GetVerticalMovement leaves the swath start here. An odd start keeps the queue; an even one
      // exchanges 0 and 1.
      if (m_State.lastSwathStart & 1) return q;
      return q != 1 ? 1 : 0;
    default:
      break;
  }
  const uint16_t skew = m_State.skewValue[s];
  // The same neutral skew range and the same nozzle limit, 160, as in UpdateShiftSteps.
  if ((skew >= 5 && skew <= 11) || nozzle <= 159) return q;
  return q == 0 ? 1 : 0;
}

uint16_t TessikPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char color,
                                                       unsigned short drop) {
  // The second drop uses the next queue, added after any swap of the rows.
  return static_cast<uint16_t>(GetColorLayerQueueNumber(head, nozzle, color) + (drop == 2 ? 1 : 0));
}

uint32_t TessikPrintModeInfo::GetBottomRasterLineNumber() { return m_State.pageRasters; }

// Advances around the segment order: with size 3, index 2 and step 2 the new index is 1.
void TessikPrintModeInfo::IncrementSegment(tagDIZCartridgeLocationType slot, unsigned char step) {
  const unsigned s = SlotIndex(slot);
  const unsigned size = m_State.segmentOrderSize[s];
  m_State.segmentIndex[s] = size ? static_cast<uint16_t>((m_State.segmentIndex[s] + step) % size) : 0;
}

uint8_t TessikPrintModeInfo::GetCurrentSegmentNumber(tagDIZCartridgeLocationType slot) {
  const unsigned s = SlotIndex(slot);
  // SetCurrentSegment stores its step unchecked, so the index is folded below kMaxEntries before
  // it is used.
  return m_State.segmentOrder[s][m_State.segmentIndex[s] % TessikModeState::kMaxEntries];
}

// Puts the swath counters back to their page-start value, so the next swath takes offset entry 0
// again. The swath start of -1 has its lowest bit set and therefore counts as odd.
void TessikPrintModeInfo::ResetPrinter() {
  if (m_pMovement) m_pMovement->ResetPrinter();
  m_State.currentSwathType = 0;
  m_State.swathCounter[0] = m_State.swathCounter[1] = -1;
  m_State.lastSwathStart = -1;
}

// Every call counts as a swath of the slot, so it should be made once per swath. With 8 positions,
// unit 3 and offset 1 the answer is 25; the sum is kept to 8 bits, and values above 127 come out
// negative.
signed char TessikPrintModeInfo::CalculateSwathOffset(tagDIZCartridgeLocationType slot, unsigned char unit) {
  const unsigned s = SlotIndex(slot);
  TessikModeState& st = m_State;
  // The counter stops at its maximum, since overflowing a signed value would be undefined.
  if (st.swathCounter[s] < 0x7FFFFFFF) ++st.swathCounter[s];
  // Held between 1 and the table size, so the remainder below neither divides by 0 nor leaves the
  // table.
  const unsigned cycle = std::max<unsigned>(1, std::min<unsigned>(st.swathOffsetCycle[s], TessikModeState::kMaxSwathOffsets));
  const uint8_t offset = st.swathOffsets[s][static_cast<uint32_t>(st.swathCounter[s]) % cycle];
  const uint8_t positions = static_cast<uint8_t>(st.jobInfo[s].positionsPerColumn & 0xFF);
  return static_cast<signed char>(static_cast<uint8_t>(positions * unit + offset));
}

// Existing heads receive the new pointer only at the next SetMode, through EnsurePrintheads.
void TessikPrintModeInfo::SetDebugProperties(ZYTA::PROPERTIES* properties) { m_pDebugProperties = properties; }
uint16_t TessikPrintModeInfo::GetNumOfRastersInOneShingleGroup() { return m_State.rastersPerShingleGroup; }
uint8_t TessikPrintModeInfo::GetTotalNumOfMaskSets() { return m_State.totalMaskSets; }
void TessikPrintModeInfo::SetDataPresent(unsigned int*) {}
