// Print controller: the swath step and the building of one printhead swath
// from the colour-layer queues.
#include <diz/printcontroller.h>
#include <diz/printhead.h>
#include <diz/rotator.h>

#include <algorithm>
#include <cstring>

namespace {

// Descriptors whose black head may wait for a later swath.
const int32_t kWaitingHead[] = {7, 12, 20, 34};


// The bits set in a word, in plain arithmetic: the build assumes no POPCNT
// instruction, and the compiler's builtin would call into libgcc per byte.
inline uint32_t BitsSet(uint64_t x) {
  // Sums bits within pairs, then nibbles, then bytes; the multiplication adds the eight byte sums
  // into the top byte. 0xFF becomes 0xAA, then 0x44, then 8. The largest total, 64, fits in that
  // byte.
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// Adds to each nozzle's queue counter the dots the rotator took from its
// row: `bytes` row bytes from `first`, only the bits the head fires. A row
// read by several nozzles counts once for each, each its own bits. The
// colour's pair counts the dots of its first queue and of the others.
void CountRotatedDots(unsigned char* const* rows, const unsigned* queues, uint32_t first, size_t bytes,
                      unsigned char printedBits, unsigned firstQueue, uint32_t* dotCounts, uint32_t* pair) {
  // Repeats the mask in each of the eight bytes, so 0xAA becomes 0xAAAAAAAAAAAAAAAA.
  const uint64_t fired = printedBits * 0x0101010101010101ull;
  for (unsigned k = 0; k < 8; ++k) {
    // ReadNozzleRow gives a row without dots the queue number kDotCounters, which would index past
    // the counters.
    if (queues[k] >= PrintController::kDotCounters) continue;
    const unsigned char* row = rows[k] + first;
    uint32_t dots = 0;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
      uint64_t word;
      // Copying permits a row start at any alignment, and byte order does not matter when bits are
      // just counted.
      std::memcpy(&word, row + i, 8);
      dots += BitsSet(word & fired);
    }
    // The last one to seven bytes go into a zeroed word, so nothing past the range is read or
    // counted.
    if (i < bytes) {
      uint64_t word = 0;
      std::memcpy(&word, row + i, bytes - i);
      dots += BitsSet(word & fired);
    }
    dotCounts[queues[k]] += dots;
    pair[queues[k] == firstQueue ? 0 : 1] += dots;
  }
}

}  // namespace

// Performs one paper step: it either skips blank rows and returns, or moves the paper, builds a
// swath for the heads whose turn it is and works out the next movement and trigger row.
void PrintController::Print() {
  const uint32_t bottom = m_pMode->GetBottomRasterLineNumber();
  // A bottom of 0 means no limit. Otherwise at least two rows must remain, so the even cut below
  // cannot reduce the distance to zero.
  if (m_pMode->GetOnePassPrinting() && !m_fEdgeToEdge && !m_fPageEnd &&
      (bottom == 0 || static_cast<int64_t>(bottom) - 1 > m_sb4TriggerRow)) {
    uint32_t k = 0;
    SkipEmptyRasters(&k);
    if (k > 0) {
      // Even steps keep an odd trigger row odd. With a movement of 30, 37 blank rows give a skip
      // of 30 and 13 give 12. A single blank row gives 0 and leads to the normal step.
      k = std::min(k, m_b4Movement & ~1u);
      if (bottom) k = std::min<uint32_t>(k, static_cast<uint32_t>(static_cast<int64_t>(bottom) - m_sb4TriggerRow) & ~1u);
    }
    if (k > 0) {
      // Position and trigger advance together and the planned movement is kept, so the normal step
      // later still covers its full distance.
      m_sb4PaperPosition += static_cast<int32_t>(k);
      m_sb4TriggerRow += static_cast<int32_t>(k);
      m_sb4Underfeed = 0;
      AddMovement(k);
      return;
    }
  }
  m_sb4PaperPosition += static_cast<int32_t>(m_b4Movement);
  if (m_b4Movement > 0) {
    AddMovement(m_b4Movement);
    m_sb4Underfeed += m_pMode->GetUnderfeedAdjust();
  }
  for (unsigned h = 0; h < m_PrinterInfo.printheadCount && h < 2; ++h) {
    Printhead* head = m_apPrintheads[h];
    // Tested afresh for the second head: the first one has by then passed the turn on, so both can
    // print in one step.
    if (!head || !head->IsActive() || head->GetSlotType() != m_pMode->GetSwathTypeToBuild()) continue;
    const tagDIZCartridgeLocationType slot = head->GetSlotType();
    ColorLayerQueue** queues = m_apQueues + m_aHeadQueueBase[h];
    // Limited to the queues that exist from this head's base onwards, as the loops index without a
    // further check.
    const unsigned queueCount = std::min<unsigned>(head->GetNumberOfQueuesNeeded(), m_bQueueCount - m_aHeadQueueBase[h]);
    // A waiting head builds nothing, but its queues still drop old rows. At the page end there is
    // no later swath to wait for, so the head must print.
    if (!HeadCantWait(head, queues, m_fWait) && !m_fPageEnd) {
      for (unsigned q = 0; q < queueCount; ++q) queues[q]->FlushOldRasters();
    } else {
      uint32_t counts[kDotCounters] = {};
      BuildSwath(head, queues, counts);
      // Must follow BuildSwath, which still reads these rows.
      for (unsigned q = 0; q < queueCount; ++q) queues[q]->FlushOldRasters();
      // An empty swath gets no header, so the accumulated movement is not reset and goes into the
      // next header.
      if (!m_fEmptySwath) {
        ArrangeDotCounts(slot, head->GetHeadType(), counts);
        BuildSwathHeader(head, m_pMode->GetCurrentSegmentNumber(slot), counts);
      } else if (m_ab4BidiFlags[slot == CL_SLOT2 ? 1 : 0]) {
        // The answer is dropped; the call matters for what it does inside the mode, which
        // BuildSwathHeader would otherwise have asked.
        m_pMode->GetPrintDirection(slot, m_fDualHead);
      }
      // Permits waiting just after an empty swath. After a printed one the flag is 0 and
      // HeadCantWait answers 1 at once.
      m_fWait = m_fEmptySwath;
    }
    m_pMode->IncrementSegment(slot, 1);
    m_pMode->IncrementSwathTypeToBuild();
  }
  // Planned from the position just reached; the trigger row below depends on this new movement.
  m_b4Movement = m_pMode->GetVerticalMovement(m_sb4PaperPosition);
  m_fJumpZone = m_pMode->InJumpZone();
  m_sb4FirstStoredRow = -1;
  m_fOneShot = 1;
  m_sb4TriggerRow = RoundUpToOdd(m_sb4PaperPosition + static_cast<int32_t>(m_b4Movement));
}

// The rows of one nozzle for this swath: each drop's layer is shingled and
// shifted in a clone; answers the row the rotator reads (the zero row when
// nothing prints) and the span with dots as offsets from it.
PrintController::NozzleRow PrintController::ReadNozzleRow(Printhead* head, ColorLayerQueue** queues,
                                                          unsigned queueCount, unsigned color, uint16_t nozzle,
                                                          int32_t row, uint8_t segment) {
  const tagDIZCartridgeLocationType slot = head->GetSlotType();
  const Slot& s = m_aSlot[slot == CL_SLOT2 ? 1 : 0];
  const int halfMargin = static_cast<int>(s.margin / 2);
  // Shifts stay inside the margins the swath leaves on either side.
  const int leftMax = halfMargin >= 1 ? (halfMargin - 1) * 8 + 7 : 0;
  // A margin of 8 allows 31 dots to the left and 95 to the right.
  const int rightMax = s.margin >= 1 ? (static_cast<int>(s.margin) + halfMargin - 1) * 8 + 7 : 0;
  const uint16_t swath = m_ab2OffsetModeCounter[slot == CL_SLOT2 ? 1 : 0];
  const unsigned drops = std::min<unsigned>(std::max<unsigned>(head->GetDrops(), 1), 2);
  // The result for a nozzle with nothing to print: a blank row, an empty span and no queue to
  // count for.
  NozzleRow out{m_pbZeroRow, 0, 0, kDotCounters};
  short shift = head->GetNozzleHorzShiftAmt(static_cast<unsigned char>(color), nozzle, static_cast<unsigned short>(s.horizontalRes));
  // The shift goes in by address so the mode can adjust it, which is why it is clamped afterwards.
  const uint8_t part = m_pMode->CalculateHorizontalShift(segment, static_cast<unsigned char>(color), nozzle, &shift, slot);
  const int clampedShift = std::min(std::max<int>(shift, -leftMax), rightMax);
  ColorLayer chosen;
  bool have = false;
  unsigned firstQueue = kDotCounters;
  for (unsigned d = 1; d <= drops; ++d) {
    const unsigned q = m_pMode->GetColorLayerQueueNumber(head, nozzle, static_cast<unsigned char>(color),
                                                         static_cast<unsigned short>(d));
    if (q >= queueCount) continue;
    ColorLayer* layer = queues[q]->GetColorLayer(static_cast<uint32_t>(row));
    // The mask is set up before the clone is taken and advanced after the clone is used, so this
    // pass and the next take different masks.
    layer->InitializeShingleMask(swath, nozzle, static_cast<unsigned int>(row), part);
    ColorLayer clone = queues[q]->GetColorLayerClone(static_cast<uint32_t>(row), part, 1);
    unsigned char *base = nullptr, *first = nullptr, *end = nullptr;
    clone.GetData(&base, &first, &end, nullptr);
    if (!clone.IsEmpty() && base && first < end) {
      // The dots are counted once the rotator has taken them (BuildSwath).
      clone.Shingle(swath, nozzle, nullptr, part);
      clone.Shift(clampedShift);
      // The second drop's dots are merged into the first's. The row keeps the queue of the first
      // drop that had data, so the merged dots are counted there.
      if (have) {
        chosen.OrWith(clone);
      } else {
        chosen = clone;
        firstQueue = q;
      }
      have = true;
    }
    // Advances even when the row gave no dots, so the mask stays in step with the passes.
    layer->IncrementShingleMask(part);
    if (head->CombineRasters2To2()) {
      // The partner row holds the same combined dots and shares the nozzle:
      // its passes count too, and it starts from this row's mask, so the
      // pair's reads take complementary masks (its own line number would
      // start it one mask on and give both rows the same mask).
      const int32_t partner = (row & 1) ? row - 1 : row + 1;
      if (partner >= 0) {
        ColorLayer* other = queues[q]->GetColorLayer(static_cast<uint32_t>(partner));
        other->InitializeShingleMask(swath, nozzle, static_cast<unsigned int>(row), part);
        // An empty partner has no passes to use up, but its mask still moves on.
        if (!other->IsEmpty()) other->Decrement(part);
        other->IncrementShingleMask(part);
      }
    }
  }
  // Read again from the merged layer, whose span can be wider than either drop's.
  unsigned char *base = nullptr, *first = nullptr, *end = nullptr;
  chosen.GetData(&base, &first, &end, nullptr);
  if (!have || !base || first >= end) return out;
  // The row starts half a margin before the data, leaving room for a left shift. With half a
  // margin of 4, dots beginning 10 bytes after the base give a left of 14.
  out.row = base - halfMargin;
  out.left = static_cast<uint32_t>(halfMargin + (first - base));
  out.right = static_cast<uint32_t>(halfMargin + (end - base));
  out.queue = firstQueue;
  return out;
}

// For each colour and each byte of its fire group, gathers the rows of eight nozzles, rotates them
// into the swath buffer and counts the dots taken. Returns 0 with the swath marked empty if a
// buffer, nozzle map or rotator is missing.
int PrintController::BuildSwath(Printhead* head, ColorLayerQueue** queues, uint32_t* dotCounts) {
  const tagDIZCartridgeLocationType slot = head->GetSlotType();
  const Slot& s = m_aSlot[slot == CL_SLOT2 ? 1 : 0];
  unsigned char* buffer = m_apbSwathBuffer[m_bCurrent];
  const size_t bufferSize = m_ab4SwathBufferSize[m_bCurrent];
  m_fEmptySwath = 1;
  // Left starts at the full width and right at zero, so the first group with dots sets both
  // through min and max.
  m_b4Left = s.rowBytes / s.splits;
  m_b4Right = 0;
  // Groups without dots are skipped rather than written, so what the buffer held before must be
  // cleared.
  if (buffer) std::memset(buffer, 0, bufferSize);
  const uint32_t direction = m_pMode->TestPrintDirection(slot, m_fDualHead);
  const unsigned short* map = head->GetNozzleMap(direction);
  Rotator* rotator = head->GetRotator();
  if (!map || !rotator || !buffer || !m_pbZeroRow) return 0;
  const uint8_t segment = m_pMode->GetCurrentSegmentNumber(slot);
  int delays[16] = {};
  head->GetColorDelays(delays);
  const unsigned fgBytes = head->GetFiregroupByteSize();
  // One byte serves eight nozzles: 24 bytes shared by 3 colours give 8 bytes, or 64 nozzles, per
  // colour.
  const unsigned groupsPerColor = fgBytes / std::max<unsigned>(head->GetNumberColorsInFiregroup(), 1);
  const unsigned multiplier = std::max<unsigned>(head->GetFiregroupResolutionMultiplier(), 1);
  const unsigned queueCount = std::min<unsigned>(head->GetNumberOfQueuesNeeded(), m_bQueueCount - QueueBaseOf(head));
  const int32_t pitch = static_cast<int32_t>(RowsPerNozzlePitch(slot));
  // A fire group of every second pixel fires bits 7, 5, 3 and 1 of each
  // row byte, the others every bit.
  const unsigned char printedBits = multiplier == 2 ? 0xAA : 0xFF;
  const unsigned queuesPerColor = head->GetNumberOfQueuesPerColor();
  // The counting below adds up over groups, so the pairs must start from zero for each swath.
  std::memset(m_ab4BankDots, 0, sizeof m_ab4BankDots);
  // A colour's part of the swath holds this many columns (bytes of a row).
  const uint32_t layoutColumns = m_b4Columns + 2 * m_b4Margin;
  const unsigned colors = std::min<unsigned>(head->GetNumberOfColorsOnHead(), 3);
  for (unsigned c = 0; c < colors; ++c) {
    uint32_t colorLeft = s.rowBytes / s.splits, colorRight = 0;
    bool colorDots = false;
    const size_t swathStart = m_pMode->CalculateSwathStart(head, static_cast<unsigned char>(c));
    const int32_t highest = head->GetMaxNozzleForTheMode(static_cast<unsigned char>(c));
    const int32_t adjust = m_pMode->AdjustRLN(static_cast<unsigned char>(c), slot);
    for (unsigned g = 0; g < groupsPerColor && fgBytes; ++g) {
      unsigned char* rows[8];
      unsigned rowQueues[8];
      uint32_t groupLeft = 0xFFFFFFFFu, groupRight = 0;
      for (unsigned k = 0; k < 8; ++k) {
        // The map numbers nozzles from one.
        const uint16_t nozzle = static_cast<uint16_t>(map[8 * g + k] - 1);
        const int32_t row = m_sb4PaperPosition - head->GetVerticalAdjust() +
                            (static_cast<int32_t>(head->MapNozzleNumToRLN(nozzle)) - highest - delays[c]) * pitch +
                            adjust;
        rows[k] = m_pbZeroRow;
        rowQueues[k] = kDotCounters;
        // Unused nozzles and rows above the page keep the blank row set just before, because the
        // rotator needs eight valid rows.
        if (head->IsNozzleNotInRange(nozzle) || row < 0) continue;
        const NozzleRow r = ReadNozzleRow(head, queues, queueCount, c, nozzle, row, segment);
        rows[k] = r.row;
        rowQueues[k] = r.queue;
        if (r.right <= r.left) continue;
        // Eight rows are rotated over one common range, so it has to cover the widest of them.
        groupLeft = std::min(groupLeft, r.left);
        groupRight = std::max(groupRight, r.right);
      }
      groupRight = std::min(groupRight, layoutColumns);
      // Also catches a group without dots, whose left edge is still the largest value.
      if (groupRight <= groupLeft) continue;
      // Nothing is written past the swath buffer, whatever the mode's layout.
      const size_t outOffset = swathStart + g + static_cast<size_t>(groupLeft) * 8 / multiplier * fgBytes;
      // A group's bytes lie fgBytes apart. With a multiplier of 1, fgBytes 24 and a left of 10,
      // group 3 starts 1923 bytes after the colour's start.
      if (outOffset >= bufferSize) continue;
      const unsigned perColumn = 8 / multiplier;
      size_t count = static_cast<size_t>(groupRight - groupLeft) * perColumn;
      // Counts the places left in the buffer at that spacing: size 100, offset 10 and fgBytes 24
      // leave four, at 10, 34, 58 and 82. Cutting to whole columns then gives 0 at 8 per column,
      // and the group is skipped. Whole columns also keep the dot count equal to what was rotated.
      const size_t fits = (bufferSize - outOffset - 1) / fgBytes + 1;
      count = std::min(count, fits - fits % perColumn);
      if (count == 0) continue;
      if (rotator->Rotate(rows, 0, buffer + outOffset, groupLeft, static_cast<unsigned short>(fgBytes),
                          static_cast<unsigned int>(count)))
        colorDots = true;
      // Follows the rotation so that the clipped range is what gets counted; the division turns
      // fire groups back into row bytes.
      CountRotatedDots(rows, rowQueues, groupLeft, count / perColumn, printedBits, c * queuesPerColor, dotCounts,
                       m_ab4BankDots[c]);
      colorLeft = std::min(colorLeft, groupLeft);
      colorRight = std::max(colorRight, groupRight);
    }
    if (colorDots) m_fEmptySwath = 0;
    // Has to precede the reset of an empty colour to 0, which would otherwise pull the swath's
    // left edge to the page side.
    m_b4Left = std::min(m_b4Left, colorLeft);
    m_b4Right = std::max(m_b4Right, colorRight);
    if (colorRight < colorLeft) colorLeft = colorRight = 0;
    m_ab4ColorLeft[c] = colorLeft;
    m_ab4ColorRight[c] = colorRight;
  }
  // Counts swaths that were built, empty ones included, but not the early return.
  ++m_ab2SwathCount[slot == CL_SLOT2 ? 1 : 0];
  return 1;
}

// Nonzero means print now. Waiting is considered just for a black head in one-pass printing with a
// listed descriptor, after an empty swath and when the other slot is not printing alone.
int PrintController::HeadCantWait(Printhead* head, ColorLayerQueue** queues, uint32_t waitFlag) {
  if (head->GetHeadType() != CT_K || !HasDescriptor(kWaitingHead, 4) || m_pMode->OneHeadPrinting(CL_SLOT2) ||
      !m_pMode->GetOnePassPrinting() || !waitFlag)
    return 1;
  int delays[16] = {};
  head->GetColorDelays(delays);
  const int32_t lowest = head->GetMinNozzleForTheMode(0);
  const int32_t highest = head->GetMaxNozzleForTheMode(0);
  // At least 1, because it divides below.
  const int32_t total = std::max<int32_t>(head->GetTotalHeadHeight(), 1);
  const int32_t pitch = static_cast<int32_t>(RowsPerNozzlePitch(head->GetSlotType()));
  const unsigned queueCount = std::min<unsigned>(head->GetNumberOfQueuesNeeded(), m_bQueueCount - QueueBaseOf(head));
  uint16_t smallest = 0xFFFF;
  for (unsigned q = 0; q < queueCount; ++q) {
    // The row under the lowest nozzle, by the same reckoning as in BuildSwath but without the
    // mode's row adjustment.
    const int32_t top = m_sb4PaperPosition - head->GetVerticalAdjust() +
                        ((lowest % total - highest) - delays[std::min<unsigned>(queues[q]->GetColorBank(), 15)]) * pitch;
    // The queue with the least room for movement decides for the whole head.
    smallest = std::min(smallest, queues[q]->CalculateMaxMovement(head->GetCurrentHeadSize(),
                                                                 static_cast<uint16_t>(lowest),
                                                                 static_cast<uint32_t>(top)));
  }
  return static_cast<int>(m_pMode->NotOKForHeadToWait(head->GetSlotType(), smallest));
}

// The six counts a swath reports for its cartridge type.
void PrintController::ArrangeSwathCounts(tagDIZCartridgeType type, const uint32_t* counts, uint32_t* six) const {
  std::fill(six, six + 6, 0u);
  const Printhead* first = m_apPrintheads[0];
  const Printhead* second = m_apPrintheads[1];
  const bool firstTwoDrops = first && first->GetDrops() == 2;
  switch (type) {
    case CT_NONE:
      return;
    case CT_K:
      std::copy(counts, counts + 6, six);
      return;
    case CT_CMY:
      if (firstTwoDrops) {
        // Two drops use two counters per reported value, so twelve counters fold into six.
        for (int i = 0; i < 6; ++i) six[i] = counts[2 * i] + counts[2 * i + 1];
        return;
      }
      break;
    case CT_Kcm: {
      uint32_t c[6];
      if (firstTwoDrops || (first && first->GetDrops() == 1 && second && second->GetDrops() == 2)) {
        // Counts 1 to 6 fold to 3, 7, 11, 0, 0, 0.
        const uint32_t folded[6] = {counts[0] + counts[1], counts[2] + counts[3], counts[4] + counts[5], 0, 0, 0};
        std::copy(folded, folded + 6, c);
      } else {
        std::copy(counts, counts + 6, c);
      }
      // The third value moves to the front: 3, 7, 11 is reported as 11, 3, 7, and unfolded counts
      // 1 to 6 as 3, 1, 2, 4, 5, 6.
      const uint32_t ordered[6] = {c[2], c[0], c[1], c[3], c[4], c[5]};
      std::copy(ordered, ordered + 6, six);
      return;
    }
    default:
      break;
  }
  std::copy(counts, counts + 6, six);
}

// The swath's six counts are replaced each time, while the drop counts add up over swaths, with
// slot 2 in the upper six.
void PrintController::ArrangeDotCounts(tagDIZCartridgeLocationType slot, tagDIZCartridgeType type, uint32_t* counts) {
  ArrangeSwathCounts(type, counts, m_ab4SwathCounts);
  const unsigned base = slot == CL_SLOT2 ? 6 : 0;
  for (unsigned i = 0; i < 6; ++i) m_ab4DropCounts[base + i] += m_ab4SwathCounts[i];
}

// Sets one cyan dot in each of two runs of fire groups and stretches the swath to match. It works
// on the finished buffer, before the header is filled.
void PrintController::MarkCyanAtSwathBottom(uint16_t firegroupByteSize) {
  const uint32_t h = m_aSlot[0].horizontalRes;
  unsigned char* buffer = m_apbSwathBuffer[m_bCurrent];
  if (!h || !buffer || m_aSlot[0].rowBytes % h != 0) return;
  const size_t size = m_ab4SwathBufferSize[m_bCurrent];
  // At a resolution of 600 each run has 150 fire groups, 33 to 182 and 4683 to 4832.
  for (uint32_t i = 0; i < h / 4; ++i) {
    const size_t at[2] = {(33u + i) * static_cast<size_t>(firegroupByteSize),
                          (8u * h - h / 4 + 33u + i) * static_cast<size_t>(firegroupByteSize)};
    for (size_t a : at)
      if (a < size) buffer[a] |= 0x01;
  }
  // The header takes its span from these fields, so they are set whatever the real dots covered:
  // from 0 to 604 bytes at 600.
  m_ab4ColorLeft[0] = 0;
  m_ab4ColorRight[0] = h + 4;
  m_b4Left = 0;
  m_b4Right = h + 4;
}
