/*
 * Holds the geometry of one printhead and answers questions about it: nozzle ranges, queue sizes,
 * column shifts and head height. Every constructed head enters a process-wide locked set and
 * leaves it on destruction, which lets FromProperty check a stored pointer before anyone uses it.
 * InitializePrinthead derives sizes, ranges and queues from the nozzle count, colour count and
 * colour offsets, so those must be in place before it runs. The range and size queries then work
 * on what it derived.
 */
#include <diz/printhead.h>
#include <zyta/properties.h>

#include <mutex>
#include <unordered_set>

namespace {

// Every head that exists now. A pointer read back from a property list is
// trusted only when it is in here, so a recorded value (from another run or
// made up) never reaches a dereference.
struct LiveHeads {
  // Guards heads; the constructor, the destructor and FromProperty take it before they touch the
  // set.
  std::mutex lock;
  std::unordered_set<const Printhead*> heads;
};

// The list lives as long as the library: the job engine unloads the engine
// library after each job, and the list goes with it. A head destroyed later
// still, in the process's own teardown, finds the list gone (the flag is
// plain data, readable to the end) and has nothing to leave.
bool gLiveHeadsGone = false;
struct LiveHeadsOwner {
  LiveHeads list;
  // The body runs before the member list is destroyed, so the flag is already up when the set goes
  // away.
  ~LiveHeadsOwner() { gLiveHeadsGone = true; }
};

// The static is built on the first call, so a head constructed during static initialisation still
// finds a working list. Callers must handle null, which means the list has been torn down.
LiveHeads* Live() {
  static LiveHeadsOwner owner;
  return gLiveHeadsGone ? nullptr : &owner.list;
}

}  // namespace

Printhead::Printhead()
    : m_bActive(0),
      m_b2VerticalAdjust(0),
      m_bReadsPerPass(1),
      m_bQueuesNeeded(0),
      m_ab2QueueSize{},
      m_asb4ColorOffset{},
      m_pb2NozzleMapLtoR(nullptr),
      m_pb2NozzleMapRtoL(nullptr),
      m_apb2HorzShift{},
      m_b2LowestNozzle(0),
      m_b2HighestNozzle(0),
      m_b2FiregroupResolutionMultiplier(1),
      m_b2ColorGroupCount(0),
      m_bDrops(1),
      m_fCombineRasters2To2(0),
      m_ab2LowestNozzleForMode{},
      m_ab2HighestNozzleForMode{},
      m_sb2NozzleAdjust(0),
      m_bNozzleTypes(1),
      m_bQueuesPerColor(0),
      m_b2ColorsInFiregroup(1),
      m_eHeadType(CT_NONE),
      m_eSlotType(CL_SLOT1),
      m_eQueueSplitType(QS_NONE),
      m_b2FiregroupByteSize(0),
      m_b2NozzlesPerColor(0),
      m_b2CurrentHeadSize(0),
      m_b2LogicalHeadSize(0),
      m_b2ColorsOnHead(0),
      m_b2VerticalHeadResolution(0),
      m_b2ShiftResolution(0),
      m_bFiregroupsPerByte(8),
      m_pRotator(nullptr),
      m_b2PrintSpeed(0),
      m_bPasses(0),
      m_b2NozzleRowModulus(320),
      m_ab2ColorbankOffset{},
      m_bHeadData(0),
      m_pDebugProperties(nullptr) {
  if (LiveHeads* live = Live()) {
    std::lock_guard<std::mutex> guard(live->lock);
    live->heads.insert(this);
  }
}

// Leaves the set before the storage is released, so a later FromProperty for this address finds
// nothing unless a new head has been built there.
Printhead::~Printhead() {
  if (LiveHeads* live = Live()) {
    std::lock_guard<std::mutex> guard(live->lock);
    live->heads.erase(this);
  }
}

// Returns null for a missing property, a null value or an address that is not a live head. The
// lock covers the lookup only, so the caller must keep the head alive while using the result.
Printhead* Printhead::FromProperty(ZYTA::PROPERTIES* properties, const char* key, const char* section) {
  if (!properties || !key) return nullptr;
  void* value = nullptr;
  if (!properties->GetProperty(key, &value, nullptr, section) || !value) return nullptr;
  LiveHeads* live = Live();
  if (!live) return nullptr;
  std::lock_guard<std::mutex> guard(live->lock);
  // Only compared as an address; it is used as a head once it is known to be one.
  auto found = live->heads.find(static_cast<const Printhead*>(value));
  return found == live->heads.end() ? nullptr : const_cast<Printhead*>(*found);
}

void Printhead::GetColorDelays(int*) {}

// Folds a head-wide nozzle number into its colour: with 320 nozzles per colour, nozzle 325 gives
// 5. With no nozzle count set the number passes unchanged, which avoids a modulo by zero.
unsigned short Printhead::MapNozzleNumToRLN(unsigned short nozzle) {
  return m_b2NozzlesPerColor ? static_cast<unsigned short>(nozzle % m_b2NozzlesPerColor) : nozzle;
}

void Printhead::SetStaggerAmount() {}
void Printhead::GetStaggerAmount(unsigned int*) {}

// The caller's array must have room for three entries; the two other arguments have no effect.
void Printhead::GetColorbankOffset(unsigned short* offsets, unsigned char, unsigned char) {
  if (!offsets) return;
  for (int i = 0; i < 3; ++i) offsets[i] = m_ab2ColorbankOffset[i];
}

unsigned char Printhead::GetHeadData(unsigned char) { return m_bHeadData; }
void Printhead::SetNozzleMap() {}
void Printhead::SetNozzleMap(unsigned short, unsigned char*) {}

// Resets the adjustments and every per-mode nozzle range, so values set through
// SetMinNozzleForTheMode or SetMaxNozzleForTheMode must be applied after this call.
void Printhead::InitializePrinthead(unsigned char queuesNeeded, unsigned int combineRasters2To2,
                                    unsigned short printSpeed, unsigned char passes, tagQueueSplitType splitType) {
  m_bQueuesNeeded = queuesNeeded;
  m_fCombineRasters2To2 = combineRasters2To2;
  m_b2PrintSpeed = printSpeed;
  m_bPasses = passes;
  m_eQueueSplitType = splitType;
  m_b2VerticalAdjust = 0;
  m_sb2NozzleAdjust = 0;
  const uint16_t n = m_b2NozzlesPerColor;
  m_b2CurrentHeadSize = n;
  m_b2LowestNozzle = 0;
  // The highest nozzle is inclusive; the test for zero stops n - 1 from wrapping to 65535.
  m_b2HighestNozzle = n ? static_cast<uint16_t>(n - 1) : 0;
  for (unsigned m = 0; m < kModeEntries; ++m) {
    m_ab2LowestNozzleForMode[m] = m_b2LowestNozzle;
    m_ab2HighestNozzleForMode[m] = m_b2HighestNozzle;
  }
  m_b2LogicalHeadSize = n;
  m_bNozzleTypes = 1;
  // Integer division drops a remainder: 8 queues over 3 colours gives 2 per colour. A head without
  // colours gets 0, so the loop below sets no queue sizes.
  m_bQueuesPerColor = m_b2ColorsOnHead ? static_cast<uint8_t>(queuesNeeded / m_b2ColorsOnHead) : 0;
  m_b2NozzleRowModulus = 320;
  for (unsigned i = 0; i < m_b2ColorsOnHead && i < kMaxColors; ++i) {
    for (unsigned j = 0; j < m_bQueuesPerColor; ++j) {
      // Queues are grouped by colour: with 2 per colour, colour 1 owns queues 2 and 3. Each is
      // sized to the nozzle count plus the colour's offset.
      const unsigned q = i * m_bQueuesPerColor + j;
      if (q < kMaxQueues) m_ab2QueueSize[q] = static_cast<uint16_t>(m_asb4ColorOffset[i] + n);
    }
    // The logical head grows to cover the colour shifted furthest: 640 nozzles with offsets 0, 16
    // and 32 give 672. Negative offsets never shrink it.
    const int32_t logical = n + m_asb4ColorOffset[i];
    if (logical > m_b2LogicalHeadSize) m_b2LogicalHeadSize = static_cast<uint16_t>(logical);
  }
}

// The result is inverted: 0 means some colour group covers the nozzle, 1 means none does. With
// modulus 320, nozzle 650 is tested as 10, and both ends of a group's range count as inside.
unsigned int Printhead::IsNozzleNotInRange(unsigned short nozzle) {
  const unsigned r = m_b2NozzleRowModulus ? nozzle % m_b2NozzleRowModulus : nozzle;
  for (unsigned i = 0; i < m_b2ColorGroupCount; ++i) {
    const unsigned base = i * m_b2NozzlesPerColor;
    if (base + m_b2LowestNozzle <= r && r <= base + m_b2HighestNozzle) return 0;
  }
  return 1;
}

short Printhead::GetNozzleHorzShiftAmt(unsigned char color, unsigned short nozzle, unsigned short resolution) {
  // A colour without a shift table has no shift. The nozzle is not checked against the table's
  // length, so the caller must keep it within range.
  if (color >= 3 || !m_apb2HorzShift[color]) return 0;
  const unsigned s = m_apb2HorzShift[color][nozzle];
  const unsigned native = m_b2ShiftResolution;
  if (native == 0 || resolution == 0) return static_cast<short>(s);
  // Shifts are stored in columns of the native resolution: at 2400 over a native 1200, a shift of
  // 5 becomes 10.
  if (resolution >= native) return static_cast<short>((resolution / native) * s);
  // A shift of 1 stays 1 here, where plain halving would lose it; 3 becomes 1 and 4 becomes 2.
  if (native == 600 && resolution == 300) return static_cast<short>(s == 1 ? 1 : s >> 1);
  // At 600 over a native 1200 the divisor is 2, so a shift of 5 becomes 2.
  return static_cast<short>(s / (native / resolution));
}

const unsigned short* Printhead::GetNozzleMap(unsigned int direction) const {
  return direction != PD_RTOL ? m_pb2NozzleMapLtoR : m_pb2NozzleMapRtoL;
}

// Recomputed on each call from the current nozzle limits, and the member is updated as well.
// Limits 0 and 639 give 640, since both ends count.
unsigned short Printhead::GetCurrentHeadSize() {
  m_b2CurrentHeadSize = static_cast<uint16_t>(m_b2HighestNozzle - m_b2LowestNozzle + 1);
  return m_b2CurrentHeadSize;
}

unsigned short Printhead::GetTotalHeadHeight() {
  if (m_pDebugProperties && (m_eSlotType == CL_SLOT1 || m_eSlotType == CL_SLOT2)) {
    uint16_t size = m_b2NozzlesPerColor;
    m_pDebugProperties->GetProperty(m_eSlotType == CL_SLOT1 ? "Slot1HeadSize" : "Slot2HeadSize", &size,
                                    m_b2NozzlesPerColor, "ESwathBuilder");
    // The override is written back to the head, so it also becomes the default for the next lookup
    // and the count that later calculations use.
    if (size != 0) m_b2NozzlesPerColor = size;  // a head of no nozzles would divide by zero further on
  }
  return m_b2NozzlesPerColor;
}

unsigned short Printhead::GetMinNozzleForTheMode(unsigned char mode) const {
  return mode < kModeEntries ? m_ab2LowestNozzleForMode[mode] : 0;
}

void Printhead::SetMinNozzleForTheMode(unsigned char mode, unsigned short nozzle) {
  if (mode < kModeEntries) m_ab2LowestNozzleForMode[mode] = nozzle;
}

unsigned short Printhead::GetMaxNozzleForTheMode(unsigned char mode) const {
  return mode < kModeEntries ? m_ab2HighestNozzleForMode[mode] : 0;
}

void Printhead::SetMaxNozzleForTheMode(unsigned char mode, unsigned short nozzle) {
  if (mode < kModeEntries) m_ab2HighestNozzleForMode[mode] = nozzle;
}
