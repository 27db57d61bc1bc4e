// Print controller: page set-up, line storage, white space and page end.
// The swath step and swath building are in swathstep.cpp, the swath headers
// in swathheader.cpp.
#include <diz/printcontroller.h>
#include <diz/printhead.h>
#include <diz/sendswath.h>
#include <diz/shingle.h>
#include <diz/shinglemanager.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Descriptors whose black prints through the colour head, and those whose
// slot-2 head prints alone with its own shinglers when slot 1 has no data.
const int32_t kBlackThroughColor[] = {7, 126, 139};
// The calls to HasDescriptor pass the lengths of these lists as plain numbers, 3 and 4, which must
// change along with the lists.
const int32_t kSlot2Alone[] = {7, 12, 20, 34};
// OutputRaster tests this inside its kSlot2Alone branch, so the value must stay in that list to
// have an effect.
constexpr int32_t kDescriptorOnePassSwitch = 20;

// Euclid's method: 600 and 400 go to 400 and 200, then to 200 and 0, giving 200. With one argument
// 0 the other comes back, and two zeros give 0, which a caller must not divide by.
uint32_t Gcd(uint32_t a, uint32_t b) {
  while (b) {
    const uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Counts the set bits in [first, end) with one table look-up per byte; a null start counts as 0.
uint32_t PopCount(const unsigned char* first, const unsigned char* end) {
  uint32_t n = 0;
  for (const unsigned char* p = first; p && p < end; ++p) n += ShingleBase::kBitCount[*p];
  return n;
}

// Grows `buffer` to at least `size` zeroed bytes; false when memory is short.
bool Reserve(unsigned char*& buffer, size_t& have, size_t size) {
  // A buffer that is big enough is kept with its old bytes, so code that needs zeros on reuse has
  // to clear it itself, as SplitMonoRasterData does.
  if (buffer && have >= size) return true;
  // At least one byte is asked for, because calloc may return null for a size of 0 and that would
  // read as short memory. The old buffer is freed after the new one exists, so a failure leaves
  // the buffer and its size as they were; the old contents are not carried over.
  unsigned char* grown = static_cast<unsigned char*>(std::calloc(size ? size : 1, 1));
  if (!grown) return false;
  std::free(buffer);
  buffer = grown;
  have = size;
  return true;
}

}  // namespace

PrintController::PrintController() {
  PrinterCommand::InitSwathInfo(&m_aSwathInfo[0]);
  PrinterCommand::InitSwathInfo(&m_aSwathInfo[1]);
}

// The mode and the sender given to StartDocument are not freed here; they stay with whoever passed
// them in.
PrintController::~PrintController() { ReleaseQueues(); }

// Returns 1 even for a null mode; StartPage is where a missing mode is refused.
int PrintController::StartDocument(SendSwath* sender, PrintModeInfo* mode, Movement* movement) {
  m_bHeldSwaths = 0;
  m_pMode = mode;
  m_pSender = sender;
  if (m_pMode) m_pMode->StartDocument(movement);
  return 1;
}

// Setting m_fFinished makes OutputRaster, SkipWhiteSpace and EndPage do nothing until StartPage
// clears it. The text is kept as a pointer, so it must outlive the controller's use of it, as a
// literal does. The result is 0 so that callers can return this call directly.
int PrintController::Fail(int32_t id, const char* text) {
  m_sb4FailureID = id;
  m_pchFailure = text;
  m_fFinished = 1;
  return 0;
}

int PrintController::HasDescriptor(const int32_t* list, unsigned n) const {
  for (unsigned i = 0; i < n; ++i)
    if (list[i] == m_Descriptor.sb4Descriptor) return 1;
  return 0;
}

uint32_t PrintController::LineRatio() const {
  return m_aSlot[0].verticalInputRes ? m_aSlot[0].verticalRes / m_aSlot[0].verticalInputRes : 0;
}

// The same ratio for the slot of one head; the row numbers in that head's queues are built with
// it, while the trigger row uses LineRatio.
uint32_t PrintController::HeadLineRatio(tagDIZCartridgeLocationType slot) const {
  const Slot& s = m_aSlot[slot == CL_SLOT2 ? 1 : 0];
  return s.verticalInputRes ? s.verticalRes / s.verticalInputRes : 0;
}

// Print rows between two neighbouring nozzles: 1200 rows over 600 nozzles per inch gives 2. It
// turns head sizes counted in nozzles into rows.
uint32_t PrintController::RowsPerNozzlePitch(tagDIZCartridgeLocationType slot) const {
  const Slot& s = m_aSlot[slot == CL_SLOT2 ? 1 : 0];
  return s.nozzleVerticalRes ? s.verticalRes / s.nozzleVerticalRes : 0;
}

// Paper feed units per print row; the division drops any remainder.
uint32_t PrintController::MovementUnitsPerRow() const {
  return m_aSlot[0].verticalRes ? m_PrinterInfo.verticalUnitsPerInch / m_aSlot[0].verticalRes : 0;
}

// An unknown head also yields 0, which is the first head's base as well, so pass one of the two
// current heads.
unsigned PrintController::QueueBaseOf(Printhead* head) const {
  for (unsigned h = 0; h < 2; ++h)
    if (m_apPrintheads[h] == head) return m_aHeadQueueBase[h];
  return 0;
}

// Every resolution the page divides by must be set: the page is refused
// rather than divided by 0.
int PrintController::CheckResolutions() {
  if (LineRatio() == 0 || MovementUnitsPerRow() == 0)
    return Fail(DIZ_INVALID_VERTICAL_RESOLUTION, "Vertical resolution of 0 in the print mode.");
  for (unsigned h = 0; h < m_PrinterInfo.printheadCount && h < 2; ++h) {
    Printhead* head = m_apPrintheads[h];
    // Missing and inactive heads are not checked, so their slot may carry zeros.
    if (!head || !head->IsActive()) continue;
    const Slot& s = m_aSlot[head->GetSlotType() == CL_SLOT2 ? 1 : 0];
    if (HeadLineRatio(head->GetSlotType()) == 0 || s.nozzleVerticalRes == 0)
      return Fail(DIZ_INVALID_VERTICAL_RESOLUTION, "Vertical resolution of 0 in the print mode.");
    if (s.horizontalRes == 0)
      return Fail(DIZ_INVALID_HORIZONTAL_RESOLUTION, "Horizontal resolution of 0 in the print mode.");
  }
  // One of the two may be 0, but if both were, the common divisor in SetUpScale would be 0 and it
  // divides by that.
  if (m_aJobInfo[0].horizontalInputRes == 0 && m_aJobInfo[1].horizontalInputRes == 0)
    return Fail(DIZ_INVALID_HORIZONTAL_RESOLUTION, "Horizontal input resolution of 0 in the print mode.");
  return 1;
}

// Sets up one page in a fixed order: state is reset, rows left over are dropped, the mode is
// configured, and then the slots, heads, shinglers, buffers and queues are built from what the
// mode reports. A failure goes through Fail, so a page that could not be set up takes no lines.
int PrintController::StartPage(tagPrinterCntlPageInfo* page, tagBinaryDescriptorInfo* descriptor) {
  m_sb4FailureID = 0;
  m_pchFailure = "";
  if (!page || !descriptor) return Fail(DIZ_FAILED, "No page information.");
  if (!m_pMode) return Fail(DIZ_INSUFFICIENT_MEMORY, "No print mode to set the page up with.");
  // Worked out before the previous descriptor is overwritten below. Pages with the same descriptor
  // keep their queues and shingle manager; a new descriptor gets fresh ones.
  const bool rebuild = !m_fHaveDescriptor || descriptor->sb4Descriptor != m_sb4PreviousDescriptor;
  m_Descriptor = *descriptor;
  m_sb4PreviousDescriptor = descriptor->sb4Descriptor;
  m_fHaveDescriptor = 1;
  m_sb4LastStoredLine = -1;
  m_bHeldSwaths = 0;
  m_fPageEnd = 0;
  m_fFinished = 0;
  m_fFirstSwath = 1;
  m_bCurrent = 0;
  m_bPrevious = 1;
  m_eCompression = static_cast<tagDIZCompressionType>(page->sb4Compression);
  m_fFadeK = page->b4FadeKEdgeToEdge;
  m_fEdgeToEdge = page->b4EdgeToEdge;
  m_fDualHead = page->b4DualHeadPrinting;
  m_b2LeftOverSpray = page->b2LeftOverSpray;
  m_b2RightOverSpray = page->b2RightOverSpray;

  m_pMode->SetPrinterFamily(static_cast<tagPrinterFamily>(page->sb4PrinterFamily));
  m_pMode->SetPrinterSubFamily(static_cast<tagPrinterSubFamily>(page->sb4PrinterSubFamily));
  // A page that never ended leaves its rows in the kept queues, each holding
  // a shingler that this page is about to replace: they go first, whether or
  // not this page can be set up.
  DropHeldRows();
  if (rebuild || !m_pShingleManager) {
    // If the allocation fails the pointer is left null, and the test above then tries again on the
    // next page even when the descriptor has not changed.
    delete m_pShingleManager;
    m_pShingleManager = new (std::nothrow) ShingleManager();
    if (!m_pShingleManager) return Fail(DIZ_INSUFFICIENT_MEMORY, "Can not allocate the shingle manager.");
  }

  m_sb4AccumulatedMovement = 0;
  m_sb4Underfeed = 0;
  m_pMode->SetSkewAdjust(CL_SLOT1, page->b2Slot1Skew);
  m_pMode->SetSkewAdjust(CL_SLOT2, page->b2Slot2Skew);
  // Widths are in bits and are rounded up to whole bytes: 2401 becomes 301.
  unsigned short rowBytes[2] = {static_cast<unsigned short>((page->ab4PageWidth[0] + 7) >> 3),
                                static_cast<unsigned short>((page->ab4PageWidth[1] + 7) >> 3)};
  unsigned short heights[2] = {page->ab2PrintheadHeight[0], page->ab2PrintheadHeight[1]};
  if (!m_pMode->SetMode(*descriptor, rowBytes, page->b2VerticalAlignment, page->b4PageHeight, page->b4EdgeToEdge,
                        m_eCompression, page->b4DualHeadPrinting, page->bAlternateShingleMode, heights,
                        static_cast<tagDIZMediaType>(page->sb4MediaType)))
    return Fail(DIZ_FAILED, "The print mode can not print this page.");

  m_pMode->GetSkewPattern(CL_SLOT1, &m_abSkewPattern[0]);
  m_pMode->GetSkewPattern(CL_SLOT2, &m_abSkewPattern[1]);
  m_pMode->GetJobInfo(m_aJobInfo);
  m_pMode->GetPrinterInfo(&m_PrinterInfo);
  unsigned int bidi[2] = {0, 0};
  m_pMode->SetAlignmentAdjust(page->ab2NearBidi, page->ab2FarBidi, bidi);
  m_ab4BidiFlags[0] = bidi[0];
  m_ab4BidiFlags[1] = bidi[1];
  // Cleared first, so an entry the mode does not fill reads as no head rather than as one from the
  // page before.
  m_apPrintheads[0] = m_apPrintheads[1] = nullptr;
  m_pMode->GetPrintheads(m_apPrintheads);
  for (unsigned s = 0; s < 2; ++s) {
    const PrintModeInfo::JobInfo& j = m_aJobInfo[s];
    // The values go in by position, so their order must follow the declaration of Slot. This has
    // to come before CheckResolutions, whose ratio helpers read m_aSlot.
    m_aSlot[s] = Slot{j.verticalInputRes, j.verticalRes,      j.horizontalRes,
                      j.baseResolution,   j.rowBytes,         j.bitsPerByte,
                      j.columnGroupCount, std::max<uint32_t>(j.columnGroupSize, 1), j.horizontalInputRes};
    m_ab4BytesPerRow[s] = rowBytes[s];
  }
  if (!CheckResolutions()) return 0;

  for (unsigned char s = 0; s < 2; ++s)
    for (unsigned char b = 0; b < 3; ++b)
      for (unsigned d = 0; d < 2; ++d) {
        // The last index picks the variant: AssignLayerShingler takes 0 for ordinary printing,
        // GiveSlot2ItsOwnShinglers takes 1 for slot 2 printing by itself.
        m_pShingleManager->SetShingler(s, b, m_pMode->GetShingleMode(s, b, d), d);
        m_pShingleManager->SetSecondShingler(s, b, m_pMode->GetSecondShingleMode(s, b, d), d);
      }

  std::fill(std::begin(m_ab4DropCounts), std::end(m_ab4DropCounts), 0);
  std::fill(std::begin(m_ab2OffsetModeCounter), std::end(m_ab2OffsetModeCounter), 0);
  std::fill(std::begin(m_abOffsetMode), std::end(m_abOffsetMode), 0);
  // The buffers come first because each queue is handed the scratch heap that AllocatePageBuffers
  // sizes.
  if (!AllocatePageBuffers() || !SetUpQueues(rebuild))
    return Fail(DIZ_INSUFFICIENT_MEMORY, "Can not allocate the swath buffers.");
  SetUpScale();

  // Position -1 puts the paper just before row 0.
  m_sb4PaperPosition = -1;
  m_sb4LastStoredLine = -1;
  m_b4Movement = m_pMode->GetVerticalMovement(-1);
  // The trigger is the highest odd row within the first movement: movements of 16 and 15 both give
  // 15. OutputRaster compares it with the last row of a line, and at a ratio of 2 such rows are
  // odd.
  m_sb4TriggerRow = static_cast<int32_t>(m_b4Movement) - ((m_b4Movement & 1) ? 0 : 1);
  m_b2ShingleGroupSize = m_pMode->GetNumOfRastersInOneShingleGroup();
  m_bMaskSetCount = m_pMode->GetTotalNumOfMaskSets();
  m_bGroupLines = 0;
  m_b4GroupDotSum = 0;
  m_b4HalfShingleRange = m_pMode->GetShingleRange() * 50 / 100;
  m_b4HalfColumns = m_b4Columns / 2;
  // Here -1 means that no line with a data span has arrived yet; StoreLine fills it in once.
  m_sb4FirstStoredRow = -1;
  m_sb4PrintQuality = page->sb4PrintQuality;
  m_sb4MediaType = page->sb4MediaType;
  m_fWait = 1;
  return 1;
}

// Swath buffers, the zero row, the row scratch buffer and the scratch heap
// for clones, all sized from this page's rows: a wide page never writes past
// them.
int PrintController::AllocatePageBuffers() {
  uint32_t columns = 0, margin = 0, rowBytes = 0;
  for (const Slot& s : m_aSlot) {
    // The slot's splits is a divisor here and in SetUpQueues, so it must be at least 1. The larger
    // value over both slots is taken, so one set of buffers serves either head.
    columns = std::max(columns, s.rowBytes / s.splits);
    margin = std::max(margin, s.margin);
    rowBytes = std::max(rowBytes, s.rowBytes);
  }
  m_b4Columns = columns;
  m_b4Margin = margin;
  // Clones are shifted inside their blocks: twice the margin leaves room for
  // every shift that still lands inside the swath.
  const uint32_t scratchMargin = 2 * margin;
  if (!m_ScratchHeap.InitializePool(std::max<uint32_t>(rowBytes, 1), kScratchBlocks,
                                    static_cast<uint16_t>(std::min<uint32_t>(scratchMargin, 0xFFFF))))
    return 0;
  // A column row has the margin on both sides: 150 columns with a margin of 4 need 158 bytes.
  const size_t width = static_cast<size_t>(columns) + 2u * margin;
  // The scratch row has two uses to satisfy, eight bytes per column or one whole unsplit row, so
  // it takes the larger.
  if (!Reserve(m_pbRowScratch, m_rowScratchSize, std::max<size_t>(width * 8, rowBytes))) return 0;
  m_b4SwathByteSize = static_cast<uint32_t>(static_cast<size_t>(m_PrinterInfo.swathRowUnit) * 8 * width);
  for (int i = 0; i < 2; ++i) {
    // Reserve works on a size_t while the member holds 32 bits, hence the local copy; on failure
    // the member still matches the untouched buffer.
    size_t have = m_ab4SwathBufferSize[i];
    if (!Reserve(m_apbSwathBuffer[i], have, m_b4SwathByteSize)) return 0;
    m_ab4SwathBufferSize[i] = static_cast<uint32_t>(have);
  }
  // The zero row carries the same doubled margin on both sides as the scratch blocks.
  return Reserve(m_pbZeroRow, m_zeroRowSize, static_cast<size_t>(rowBytes) + 2u * scratchMargin) ? 1 : 0;
}

// Gives each head a run of neighbouring queues starting at its entry in m_aHeadQueueBase. Queues
// are reused between pages of the same descriptor but are initialized again each time, since row
// width and capacity can change.
int PrintController::SetUpQueues(int rebuild) {
  m_bQueueCount = 0;
  for (unsigned h = 0; h < m_PrinterInfo.printheadCount && h < 2; ++h) {
    Printhead* head = m_apPrintheads[h];
    m_aHeadQueueBase[h] = m_bQueueCount;
    if (!head) continue;
    const unsigned n = head->GetNumberOfQueuesNeeded();
    const unsigned colors = head->GetNumberOfColorsOnHead();
    // Queues are shared out evenly over the colours: six queues for three colours give two per
    // bank, so queues 0 and 1 get bank 0, 2 and 3 bank 1, 4 and 5 bank 2. Bank 2 is the highest,
    // whatever the count.
    const unsigned perBank = colors ? n / colors : 0;
    const Slot& s = m_aSlot[head->GetSlotType() == CL_SLOT2 ? 1 : 0];
    for (unsigned q = 0; q < n && m_bQueueCount + q < kMaxQueueCount; ++q) {
      const unsigned index = m_bQueueCount + q;
      const uint8_t bank = static_cast<uint8_t>(perBank ? std::min(q / perBank, 2u) : 0);
      if (!m_apQueues[index] || rebuild) {
        // Slot and bank are given to the constructor, so a changed descriptor needs a new queue
        // and not just a new set-up.
        delete m_apQueues[index];
        m_apQueues[index] = new (std::nothrow) ColorLayerQueue(head->GetSlotType(), bank);
        if (!m_apQueues[index]) return 0;
      }
      // Room in rows for the head's vertical offset, the span its nozzles cover and 16 spare: an
      // offset of 8 and a size of 50 at 2 rows per nozzle give 8 + 16 + 100 = 124. The cap below
      // fits it to 16 bits.
      const uint32_t capacity = head->GetVerticalAdjust() + 16u +
                                static_cast<uint32_t>(head->GetQueueSize(static_cast<unsigned char>(q))) *
                                    RowsPerNozzlePitch(head->GetSlotType());
      const uint32_t splits = s.splits;
      if (!m_apQueues[index]->InitializeQueue(static_cast<uint16_t>(std::min<uint32_t>(capacity, 0xFFFF)),
                                              static_cast<uint16_t>(s.rowBytes), static_cast<uint16_t>(s.margin),
                                              static_cast<uint8_t>(std::min<uint32_t>(splits, 0xFF)),
                                              static_cast<uint16_t>(s.rowBytes / splits), &m_ScratchHeap))
        return 0;
      m_abReadsPerPass[index] = head->GetReadsPerPass();
    }
    // The count is held at kMaxQueueCount, as the loop above is, so a later index under
    // m_bQueueCount stays inside the array.
    m_bQueueCount = static_cast<uint8_t>(std::min<unsigned>(m_bQueueCount + n, kMaxQueueCount));
  }
  return 1;
}

// Prepares the factors that turn StoreLine's byte span, given in terms of the lower of the two
// input resolutions, into each slot's own bytes. For 600 and 400 the divisor is 200, so the
// factors are 3/2 and 2/2: byte 10 becomes 15 in the first slot and stays 10 in the second.
void PrintController::SetUpScale() {
  const uint32_t r1 = m_aJobInfo[0].horizontalInputRes, r2 = m_aJobInfo[1].horizontalInputRes;
  uint32_t g, den;
  if (r1 && r2) {
    g = Gcd(r1, r2);
    den = std::min(r1, r2) / g;
  } else {
    // With a single resolution set, that slot gets the factor 1 and the other gets 0, which leaves
    // it an empty span.
    g = std::max(r1, r2);
    den = 1;
  }
  m_ab4ScaleNum[0] = r1 / g;
  m_ab4ScaleNum[1] = r2 / g;
  m_ab4ScaleDen[0] = m_ab4ScaleDen[1] = den;
}

void PrintController::DropHeldRows() {
  // Walks the whole array and not just m_bQueueCount entries, so queues left from a page that used
  // more of them are emptied too.
  for (ColorLayerQueue* q : m_apQueues)
    if (q) q->FlushQueue();
}

// Pointers and sizes are reset along with the memory, so a second call, as from the destructor
// after EndDocument, finds nothing left to free. The queues go before the shingle manager because
// their rows refer to its shinglers.
void PrintController::ReleaseQueues() {
  for (ColorLayerQueue*& q : m_apQueues) {
    delete q;
    q = nullptr;
  }
  m_bQueueCount = 0;
  std::free(m_pbZeroRow);
  m_pbZeroRow = nullptr;
  m_zeroRowSize = 0;
  for (int i = 0; i < 2; ++i) {
    std::free(m_apbSwathBuffer[i]);
    m_apbSwathBuffer[i] = nullptr;
    m_ab4SwathBufferSize[i] = 0;
  }
  std::free(m_pbRowScratch);
  m_pbRowScratch = nullptr;
  m_rowScratchSize = 0;
  delete m_pShingleManager;
  m_pShingleManager = nullptr;
  // Makes the next StartPage rebuild everything, even for the same descriptor.
  m_fHaveDescriptor = 0;
}

bool PrintController::AcceptsLine(uint32_t line) const {
  const uint32_t ratio = LineRatio();
  // The product is formed in 64 bits, so a very large line number cannot wrap round and pass as a
  // small one. A ratio of 0 refuses the line.
  return ratio && static_cast<uint64_t>(line) * ratio + ratio < kMaxPrintRow;
}

// Adds to the feed still owed, in feed units: 100 rows at 4 units add 400. The sum is clamped to
// the 32-bit range instead of wrapping.
void PrintController::AddMovement(int64_t rows) {
  const int64_t total = m_sb4AccumulatedMovement + rows * static_cast<int64_t>(MovementUnitsPerRow());
  m_sb4AccumulatedMovement = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(total, INT32_MIN), INT32_MAX));
}

int PrintController::EndDocument(uint32_t) {
  ReleaseQueues();
  // Lines are refused from here until another StartPage.
  m_fFinished = 1;
  return 1;
}

// The caller's array must have room for 12 values; a null pointer is ignored.
void PrintController::GetDotCountsForThePage(uint32_t* counts) const {
  if (counts) std::memcpy(counts, m_ab4DropCounts, 12 * sizeof(uint32_t));
}

// Hands out the live counters and not a copy, so the values change as the page goes on and
// StartPage sets them back to 0.
const uint32_t* PrintController::GetInkUsage() {
  if (m_pMode) {
    PrintModeInfo::PrinterInfo info;
    m_pMode->GetPrinterInfo(&info);
  }
  return m_ab4DropCounts;
}

// Stores one input line in the queues and, when its last row is the trigger row, prints. Printing
// moves the trigger on, so most calls simply store. Null data is a blank line, which still takes
// its rows and can still set off a swath. The result is 0 if the line was refused or a send failed
// during the call.
int PrintController::OutputRaster(unsigned char* data, uint32_t line, uint32_t startByte, uint32_t endByte,
                                  uint32_t* bytesPerRow, uint32_t bytesPerRaster) {
  if (m_fFinished || !m_pMode || !bytesPerRow || !AcceptsLine(line)) return 0;
  // Print's outcome is read from this counter: if it has moved by the end of the call, something
  // failed to send.
  const uint32_t failures = m_b4SendFailures;
  m_sb4LastStoredLine = static_cast<int32_t>(line);
  // For this family the row length is recomputed by sharing the raster evenly among the queues,
  // and the caller's array is changed to match.
  if (m_pMode->GetPrinterFamily() == PF_SORDAVEL && m_bQueueCount &&
      bytesPerRow[0] != bytesPerRaster / m_bQueueCount)
    bytesPerRow[0] = bytesPerRow[1] = bytesPerRaster / m_bQueueCount;
  m_ab4BytesPerRow[0] = bytesPerRow[0];
  m_ab4BytesPerRow[1] = bytesPerRow[1];
  StoreLine(data, line, startByte, endByte, bytesPerRow, bytesPerRaster);

  const uint32_t ratio = LineRatio();
  int32_t r = static_cast<int32_t>(ratio * line + ratio - 1);
  // A quick plain page whose data reaches past half the width may print its first swath early,
  // once half a shingle range has built up since the first data. The trigger moves back to an odd
  // row before this line, and the movement shrinks by the same amount: at ratio 1 with trigger 31,
  // movement 32 and r at 21, the trigger becomes 19 and the movement 20. Since r now equals the
  // trigger, printing follows in this call.
  if (m_sb4PrintQuality == PQ_QUICK_PRINT && m_sb4MediaType == MT_PLAIN && m_fOneShot && endByte > m_b4HalfColumns) {
    m_fOneShot = 0;
    if (m_sb4FirstStoredRow != -1 && r - m_sb4FirstStoredRow >= static_cast<int32_t>(m_b4HalfShingleRange)) {
      r -= static_cast<int32_t>(ratio);
      if (!(r & 1)) --r;
      m_b4Movement -= static_cast<uint32_t>(m_sb4TriggerRow - r);
      m_sb4TriggerRow = r;
    }
  }
  if (r != m_sb4TriggerRow) return 1;

  if (HasDescriptor(kBlackThroughColor, 3) && m_ab4DataPresent[0] && !m_fDualHead) {
    // Converts the newest shingle range of rows, or everything from row 0 on the first swath or
    // near the top. With a range of 16 and r at 31 that is rows 16 to 31.
    const int32_t range = static_cast<int32_t>(m_pMode->GetShingleRange());
    if (r + 1 < range || m_sb4PaperPosition == -1)
      ConvertKToCMY(0, r + 1);
    else
      ConvertKToCMY(r - range + 1, range);
  }
  if (HasDescriptor(kSlot2Alone, 4)) {
    // The flag covers the lines stored since the last trigger, so slot 1 counts as blank when none
    // of them brought it data.
    if (!m_ab4DataPresent[0] && !m_pMode->OneHeadPrinting(CL_SLOT2)) {
      GiveSlot2ItsOwnShinglers(r);
      if (m_Descriptor.sb4Descriptor == kDescriptorOnePassSwitch) m_pMode->SetOnePassPrinting(1);
    } else if (m_Descriptor.sb4Descriptor == kDescriptorOnePassSwitch) {
      m_pMode->SetOnePassPrinting(0);
    }
  }
  m_pMode->SetDataPresent(m_ab4DataPresent);
  // Cleared after the mode has been told, so the next swath gathers its own flags.
  m_ab4DataPresent[0] = m_ab4DataPresent[1] = 0;
  // A short move (one row near the page bottom) can leave the trigger on
  // this row: print again, for as long as the paper moves at all; a mode
  // that never advances must not hang the page.
  while (r == m_sb4TriggerRow) {
    const int32_t before = m_sb4PaperPosition;
    Print();
    if (m_sb4TriggerRow == r && m_sb4PaperPosition == before) break;
  }
  return m_b4SendFailures == failures ? 1 : 0;
}

// Slot-2 layers not yet printed take the shinglers of printing with slot 2
// alone.
void PrintController::GiveSlot2ItsOwnShinglers(int32_t lastRow) {
  const int32_t range = static_cast<int32_t>(m_pMode->GetShingleRange());
  for (unsigned q = 0; q < m_bQueueCount; ++q) {
    ColorLayerQueue* queue = m_apQueues[q];
    if (!queue || queue->GetSlotType() != CL_SLOT2) continue;
    Shingler* alone = m_pShingleManager ? m_pShingleManager->GetShingler(CL_SLOT2, queue->GetColorBank(), 1) : nullptr;
    // Only the newest shingle range is visited, held at row 0 near the top: a last row of 9 with a
    // range of 16 gives rows 0 to 9.
    for (int32_t row = std::max(0, lastRow - range + 1); row <= lastRow; ++row) {
      ColorLayer* layer = queue->GetColorLayer(static_cast<uint32_t>(row));
      // A layer already in use has begun printing with its old shingler; changing it midway would
      // leave dots out or print them twice.
      if (layer->IsEmpty() || layer->AlreadyInUse()) continue;
      layer->AssignShingler(alone);
      layer->SetNumberOfReadsPerPass(m_abReadsPerPass[q]);
    }
  }
}

// Cuts the raster into planes, laid out head after head at one row length each, and hands every
// plane to its queues. Planes without data are still passed on as blank rows, so the queues stay
// at the same row.
void PrintController::StoreLine(unsigned char* data, uint32_t line, uint32_t startByte, uint32_t endByte,
                                uint32_t* bytesPerRow, uint32_t bytesPerRaster) {
  unsigned char* lineEnd = data ? data + bytesPerRaster : nullptr;
  // Has to run before the planes are cut, as it changes the raster in place.
  if (m_fEdgeToEdge && m_fFadeK && m_b2LeftOverSpray && data)
    FadeKForEdgeToEdge(data, bytesPerRow[0], bytesPerRaster, line);
  size_t offset = 0;
  uint32_t groupDots = 0;
  for (unsigned h = 0; h < m_PrinterInfo.printheadCount && h < 2; ++h) {
    Printhead* head = m_apPrintheads[h];
    if (!head) continue;
    const tagDIZCartridgeLocationType slot = head->GetSlotType();
    const unsigned s = slot == CL_SLOT2 ? 1 : 0;
    const unsigned planes = s ? m_Descriptor.b2Slot2NumberOfPlanes : m_Descriptor.b2Slot1NumberOfPlanes;
    const unsigned queuesPerPlane = planes ? head->GetNumberOfQueuesNeeded() / planes : 0;
    const uint32_t bpr = bytesPerRow[s];
    for (unsigned p = 0; p < planes; ++p, offset += bpr) {
      const bool skipped = s == 1 && p == 2 && (m_Descriptor.sb4Descriptor == 116 || m_Descriptor.sb4Descriptor == 118);
      // The plane is not stored, but the loop still advances offset, so planes after it are read
      // from the right place.
      if (skipped) continue;
      unsigned char* rowStart = nullptr;
      unsigned char* rowEnd = nullptr;
      unsigned char* spanStart = nullptr;
      unsigned char* spanEnd = nullptr;
      if (data && offset < bytesPerRaster) {
        rowStart = data + offset;
        // A raster that ends inside a plane gives a shorter row instead of a read past the end.
        rowEnd = std::min(rowStart + bpr, lineEnd);
        if (endByte > startByte) {
          const size_t den = m_ab4ScaleDen[s] ? m_ab4ScaleDen[s] : 1;
          // Scaled by SetUpScale's factors and clipped to the row, so a span that is too wide
          // cannot run into the next plane.
          spanStart = rowStart + std::min<size_t>(static_cast<size_t>(startByte) * m_ab4ScaleNum[s] / den,
                                                  static_cast<size_t>(rowEnd - rowStart));
          spanEnd = rowStart + std::min<size_t>(static_cast<size_t>(endByte) * m_ab4ScaleNum[s] / den,
                                                static_cast<size_t>(rowEnd - rowStart));
          if (m_sb4FirstStoredRow == -1) m_sb4FirstStoredRow = static_cast<int32_t>(line * LineRatio());
        }
      }
      // Counted before the plane is stored, because the mono split rearranges the row's bytes.
      if (m_b2ShingleGroupSize) groupDots += PopCount(spanStart, spanEnd);
      StorePlaneInQueues(head, m_aHeadQueueBase[h] + p * queuesPerPlane, p, queuesPerPlane, line, rowStart, rowEnd,
                         spanStart, spanEnd);
    }
  }
  if (!m_b2ShingleGroupSize) return;
  m_b4GroupDotSum += groupDots;
  // With a group size of 4, three lines are counted and the fourth closes the group.
  if (m_bGroupLines + 1u >= m_b2ShingleGroupSize)
    CloseShingleGroup(line);
  else
    ++m_bGroupLines;
}

// Puts one plane's row into each queue that serves the plane. Depending on the head's split type,
// each queue gets its own part of the row, or the rows go to the queues in turn, or each gets the
// full span. A queue whose turn it is not still receives the row, without a span.
void PrintController::StorePlaneInQueues(Printhead* head, unsigned queueBase, unsigned plane, unsigned queues,
                                         uint32_t line, unsigned char* rowStart, unsigned char* rowEnd,
                                         unsigned char* spanStart, unsigned char* spanEnd) {
  const tagDIZCartridgeLocationType slot = head->GetSlotType();
  const uint32_t ratio = HeadLineRatio(slot);
  const uint32_t row = line * ratio;
  const tagQueueSplitType split = head->GetQueueSplitType();
  uint16_t partBytes = 0;
  if (split == QS_MONO_SPLIT && queues > 0 && rowStart)
    SplitMonoRasterData(&partBytes, rowStart, rowEnd, &spanStart, &spanEnd);
  for (unsigned k = 0; k < queues; ++k) {
    const unsigned index = queueBase + k;
    if (index >= m_bQueueCount || !m_apQueues[index]) break;
    ColorLayerQueue* queue = m_apQueues[index];
    unsigned char *rs = rowStart, *re = rowEnd, *ss = spanStart, *se = spanEnd;
    if (split == QS_MONO_SPLIT && rowStart) {
      // The row now holds its parts one after another, part k at k x partBytes.
      rs = std::min(rowStart + static_cast<size_t>(k) * partBytes, rowEnd);
      re = std::min(rs + partBytes, rowEnd);
      ss = ss ? std::min(ss + static_cast<size_t>(k) * partBytes, re) : nullptr;
      se = se ? std::min(se + static_cast<size_t>(k) * partBytes, re) : nullptr;
    } else if (split == QS_ROWS_IN_TURN && (line * ratio) % queues != k) {
      ss = se = nullptr;
    }
    queue->EnqueueColorLayer(row, rs, re, ss, se);
    ColorLayer* layer = queue->GetColorLayer(row);
    AssignLayerShingler(head, index, plane, row);
    // OutputRaster reads this flag at the trigger row to tell which slots have something to print.
    if (!layer->IsEmpty()) m_ab4DataPresent[slot == CL_SLOT2 ? 1 : 0] = 1;
    // Fills the other rows of the line: at a ratio of 2, one copy follows the row.
    if (ratio > 1) queue->CopyColorLayerAfter(row, ratio - 1);
    // Pairs an odd row with the even one before it. At an even ratio the rows stored here are all
    // even, so nothing is combined.
    if (head->CombineRasters2To2() && (row & 1) && row > 0) queue->CombineColorLayers(row, row - 1);
  }
}

void PrintController::AssignLayerShingler(Printhead* head, unsigned index, unsigned plane, uint32_t row) {
  if (!m_pShingleManager) return;
  ColorLayerQueue* queue = m_apQueues[index];
  ColorLayer* layer = queue->GetColorLayer(row);
  const unsigned char slot = head->GetSlotType() == CL_SLOT2 ? 1 : 0;
  const unsigned char bank = queue->GetColorBank();
  Shingler* first = m_pShingleManager->GetShingler(slot, bank, 0);
  // On a head with two drops the odd planes take the second shingler but the pass limit of the
  // first, so both drops of a row finish after the same number of passes.
  if (head->GetDrops() == 2 && (plane & 1)) {
    layer->AssignShingler(m_pShingleManager->GetSecondShingler(slot, bank, 0));
    if (first) layer->SetMaxPasses(first->GetMaxPasses());
  } else {
    layer->AssignShingler(first);
  }
  layer->SetNumberOfReadsPerPass(m_abReadsPerPass[index]);
}

// Deals the bits of each byte pair of a mono row into two parts (by the
// slot's splits per row) and writes the parts back over the row, one after
// the other; the span comes back in the parts' terms.
void PrintController::SplitMonoRasterData(uint16_t* partBytesOut, unsigned char* row, unsigned char* rowEnd,
                                          unsigned char** spanStart, unsigned char** spanEnd) {
  constexpr unsigned kParts = 2;
  const size_t rowLength = static_cast<size_t>(rowEnd - row);
  // An odd last byte belongs to neither part: a row of 301 bytes gives two parts of 150.
  const uint16_t partBytes = static_cast<uint16_t>(std::min<size_t>(rowLength / kParts, 0xFFFF));
  *partBytesOut = partBytes;
  unsigned char* s = *spanStart;
  unsigned char* e = *spanEnd;
  if (!s || !e || s >= e || !partBytes || m_rowScratchSize < static_cast<size_t>(partBytes) * kParts) {
    *spanStart = *spanEnd = nullptr;
    return;
  }
  while (s < e && *s == 0) ++s;
  while (e > s && e[-1] == 0) --e;
  // A span of nothing but zeros leaves the row as it is and reports no data.
  if (s >= e) {
    *spanStart = *spanEnd = nullptr;
    return;
  }
  size_t start = static_cast<size_t>(s - row);
  // Rounded down to an even byte, because bytes are dealt in pairs and an odd start would swap
  // their roles.
  start -= start % kParts;
  const size_t end = std::min(static_cast<size_t>(e - row), static_cast<size_t>(partBytes) * kParts);
  // The loop writes just the trimmed range, while the whole scratch row is copied back, so old
  // bytes must go first.
  std::memset(m_pbRowScratch, 0, static_cast<size_t>(partBytes) * kParts);
  const uint32_t splits = m_aSlot[1].splits;
  for (size_t i = start; i < end; i += 2) {
    const unsigned b0 = row[i];
    const unsigned b1 = i + 1 < end ? row[i + 1] : 0u;
    unsigned char part0, part1;
    if (splits == 4) {
      // Four neighbouring pixels stay together: 0xAB and 0xCD give 0xAC and 0xBD.
      part0 = static_cast<unsigned char>((b0 & 0xF0) | (b1 >> 4));
      part1 = static_cast<unsigned char>(((b0 & 0x0F) << 4) | (b1 & 0x0F));
    } else if (splits == 2) {
      // Two neighbouring pixels stay together: a first byte of 0xE4, bit pairs 11 10 01 00, sends
      // 11 01 to part 0 and 10 00 to part 1, so with a zero second byte the parts are 0xD0 and
      // 0x80.
      part0 = static_cast<unsigned char>((b0 & 0xC0) | ((b0 & 0x0C) << 2) | ((b1 & 0xC0) >> 4) | ((b1 & 0x0C) >> 2));
      part1 = static_cast<unsigned char>(((b0 & 0x30) << 2) | ((b0 & 0x03) << 4) | (b1 & 0x30) >> 2 | (b1 & 0x03));
    } else {
      // Single pixels alternate: 0xAA followed by 0 puts all four dots in part 0, giving 0xF0 and
      // 0x00.
      part0 = static_cast<unsigned char>(PixelBits(b0, 7) << 4 | PixelBits(b1, 7));
      part1 = static_cast<unsigned char>(PixelBits(b0, 6) << 4 | PixelBits(b1, 6));
    }
    m_pbRowScratch[i / kParts] = part0;
    m_pbRowScratch[partBytes + i / kParts] = part1;
  }
  // Overwrites the raster the caller passed in, so its original bytes are gone after this.
  std::memcpy(row, m_pbRowScratch, static_cast<size_t>(partBytes) * kParts);
  *spanStart = row + start / kParts;
  *spanEnd = row + (end + kParts - 1) / kParts;
}

// Bits top, top - 2, top - 4, top - 6 of a byte as a nibble, first highest.
unsigned char PrintController::PixelBits(unsigned byte, unsigned top) {
  unsigned out = 0;
  // For 0xA0 and top 7 the bits read are 1, 1, 0, 0, giving 0xC.
  for (unsigned i = 0; i < 4; ++i) out = (out << 1) | ((byte >> (top - 2 * i)) & 1u);
  return static_cast<unsigned char>(out);
}

void PrintController::CloseShingleGroup(uint32_t line) {
  // The mask set follows from the dots in the group, so it varies with the image but is the same
  // for each row of the group: 1003 dots with 4 sets pick set 3. Without sets it is 0.
  const uint8_t set = static_cast<uint8_t>(m_bMaskSetCount ? m_b4GroupDotSum % m_bMaskSetCount : 0);
  for (uint32_t i = 0; i < m_b2ShingleGroupSize && i <= line; ++i)
    for (unsigned q = 0; q < m_bQueueCount; ++q)
      if (m_apQueues[q]) m_apQueues[q]->GetColorLayer(line - i)->SetShingleMaskSetNum(set);
  m_bGroupLines = 0;
  m_b4GroupDotSum = 0;
}

// Merges black into the three colour layers of a row and finishes the black layer, so the same
// dots are not printed again in black. It relies on queues 0 to 2 being the colours and black
// starting at 3.
void PrintController::ConvertKToCMY(int32_t firstRow, int32_t count) {
  if (m_bQueueCount < 4) return;
  const Printhead* black = m_apPrintheads[1];
  const unsigned blackQueues = black && black->GetNumberOfQueuesNeeded() == 2 ? 2 : 1;
  for (int32_t row = std::max(firstRow, 0); row < firstRow + count; ++row) {
    ColorLayer* cyan = m_apQueues[0]->GetColorLayer(static_cast<uint32_t>(row));
    ColorLayer* magenta = m_apQueues[1]->GetColorLayer(static_cast<uint32_t>(row));
    ColorLayer* yellow = m_apQueues[2]->GetColorLayer(static_cast<uint32_t>(row));
    // Black stays in its own queue for a row where one of the colour layers is empty.
    if (cyan->IsEmpty() || magenta->IsEmpty() || yellow->IsEmpty()) continue;
    for (unsigned k = 0; k < blackQueues && 3 + k < m_bQueueCount; ++k) {
      ColorLayer* kLayer = m_apQueues[3 + k]->GetColorLayer(static_cast<uint32_t>(row));
      // A black layer that has begun printing is left to finish as black.
      if (kLayer->IsEmpty() || kLayer->AlreadyInUse()) continue;
      cyan->OrWith(*kLayer);
      magenta->OrWith(*kLayer);
      yellow->OrWith(*kLayer);
      kLayer->Finish();
    }
  }
}

// Thins the black at both page edges with nine masks that let more dots through towards the
// inside, ending at 0xFF, which keeps them all. Odd and even lines start with opposite masks, so
// the missing dots form a checkerboard and not stripes.
void PrintController::FadeKForEdgeToEdge(unsigned char* data, uint32_t bytesPerRow, uint32_t bytesPerRaster,
                                         uint32_t line) {
  static const unsigned char kOdd[9] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0xD5, 0xFD, 0xFF};
  static const unsigned char kEven[9] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAD, 0xFD, 0xFF};
  const unsigned char* pattern = (line & 1) ? kOdd : kEven;
  uint32_t base;
  switch (m_aSlot[0].fadeRes) {
    case 600: base = 3; break;
    case 1200: base = 6; break;
    case 2400: base = 12; break;
    case 4800: base = 24; break;
    default: base = 0; break;
  }
  // The faded width in bytes: an overspray of 40 gives 40 / 8 + 3 = 8 at 600, and (40 + 12) >> 3 =
  // 6 for a resolution not listed.
  const uint32_t left = base ? m_b2LeftOverSpray / 8u + base : (m_b2LeftOverSpray + 12u) >> 3;
  const uint32_t right = base ? m_b2RightOverSpray / 8u + base : (m_b2RightOverSpray + 12u) >> 3;
  const size_t q = m_bQueueCount;
  size_t from, to;  // the faded span [from, to)
  if (m_Descriptor.sb4Descriptor == 109) {
    from = (q + 1) * bytesPerRow;
    to = (q + 3) * bytesPerRow;
  } else {
    if (q == 0) return;
    // Takes the last plane when there are as many planes as queues: four queues of 300 bytes give
    // bytes 900 to 1200.
    from = (q - 1) * bytesPerRow;
    to = q * bytesPerRow;
  }
  to = std::min<size_t>(to, bytesPerRaster);
  if (from >= to) return;
  auto fade = [&](uint32_t total, bool fromLeft) {
    // Spreads the nine masks over the width, rounding up: 20 bytes give steps of 3, so the first
    // seven masks are used, the last on two bytes. The right edge runs the same way from the end
    // inwards.
    const uint32_t step = std::max<uint32_t>((total + 8) / 9, 1);
    for (uint32_t done = 0, i = 0; done < total; ++i) {
      for (uint32_t j = 0; j < step && done < total && done < to - from; ++j, ++done) {
        unsigned char* p = fromLeft ? data + from + done : data + to - 1 - done;
        *p &= pattern[i % 9];
      }
      if (done >= to - from) break;
    }
  };
  fade(left, true);
  fade(right, false);
}

// Drops blank rows from the top of the queues. Each non-empty queue loses the same number, the
// smallest count found, so a row with data in one colour is kept in all of them.
void PrintController::SkipEmptyRasters(uint32_t* skipped) {
  uint32_t k = 0xFFFFFFFFu;
  for (unsigned q = 0; q < m_bQueueCount; ++q)
    if (m_apQueues[q]) k = std::min<uint32_t>(k, m_apQueues[q]->CountNumEmptyLayersAtTop());
  if (k == 0xFFFFFFFFu) k = 0;
  // Rounded down to a multiple of four: 11 blank rows drop 8.
  k -= k % 4;
  for (unsigned q = 0; q < m_bQueueCount; ++q)
    if (m_apQueues[q] && !m_apQueues[q]->IsEmpty()) m_apQueues[q]->FlushTopLayers(k);
  *skipped = k;
}

// Passes over blank lines and returns the last line stored, which tells the caller how far it got.
// A short gap is fed through OutputRaster as blank lines; a long one prints what is held, adds the
// gap to the paper feed and starts afresh below it.
int32_t PrintController::SkipWhiteSpace(uint32_t lines) {
  if (m_fFinished || !m_pMode) return m_sb4LastStoredLine;
  const uint32_t ratio = LineRatio();
  // Checked for the whole gap up front, so a skip that would go too far changes nothing.
  if (!AcceptsLine(static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(m_sb4LastStoredLine) + 1 + lines,
                                                           UINT32_MAX))))
    return m_sb4LastStoredLine;
  const int64_t target = static_cast<int64_t>(m_sb4LastStoredLine) + 1 + lines;
  uint32_t largeSkip = 0;
  for (Printhead* head : m_apPrintheads)
    if (head && head->IsActive())
      largeSkip = std::max(largeSkip, static_cast<uint32_t>(head->GetLogicalHeadSize() + head->GetVerticalAdjust()) *
                                          RowsPerNozzlePitch(head->GetSlotType()));
  if (ratio && lines > largeSkip / ratio) {
    // A half-filled group has to get its mask set now, because its rows print next and
    // ResetPrinter clears the counters.
    if (m_b2ShingleGroupSize && m_bGroupLines && m_sb4LastStoredLine >= 0)
      CloseShingleGroup(static_cast<uint32_t>(m_sb4LastStoredLine));
    FinishPrintingCurrentData();
    m_sb4Underfeed = 0;
    const int64_t k = (target - (m_sb4LastStoredLine + 1)) / 4 * 4;
    AddMovement(static_cast<int64_t>(ratio) * k);
    ResetPrinter(static_cast<uint32_t>(m_sb4LastStoredLine + 1 + k));
  }
  for (int64_t line = static_cast<int64_t>(m_sb4LastStoredLine) + 1; line < target && !m_fFinished; ++line)
    OutputRaster(nullptr, static_cast<uint32_t>(line), 0, 0, m_ab4BytesPerRow, 0);
  return m_sb4LastStoredLine;
}

void PrintController::ResetPrinter(uint32_t line) {
  const uint32_t ratio = LineRatio();
  m_sb4LastStoredLine = static_cast<int32_t>(line) - 1;
  m_sb4PaperPosition = static_cast<int32_t>(ratio * line) - 1;
  m_pMode->ResetPrinter();
  m_b4Movement = m_pMode->GetVerticalMovement(m_sb4PaperPosition);
  // A movement of 0 counts as 1, so the trigger always lies beyond the paper position and can
  // still be reached.
  m_sb4TriggerRow = RoundUpToOdd(m_sb4PaperPosition + (m_b4Movement ? static_cast<int32_t>(m_b4Movement) : 1));
  std::fill(std::begin(m_ab2OffsetModeCounter), std::end(m_ab2OffsetModeCounter), 0);
  m_fWait = 1;
  m_pMode->SetCurrentSegment(CL_SLOT1, 0);
  m_pMode->SetCurrentSegment(CL_SLOT2, 0);
  m_b2ShingleGroupSize = m_pMode->GetNumOfRastersInOneShingleGroup();
  m_bMaskSetCount = m_pMode->GetTotalNumOfMaskSets();
  m_bGroupLines = 0;
  m_b4GroupDotSum = 0;
}

bool PrintController::AnyQueueHoldsData() const {
  for (unsigned q = 0; q < m_bQueueCount; ++q)
    if (m_apQueues[q] && m_apQueues[q]->ContainData()) return true;
  return false;
}

// Feeds blank lines up to the trigger row again and again, so that OutputRaster prints swath after
// swath until the queues are empty. This moves m_sb4LastStoredLine on, and callers must read it
// afresh.
void PrintController::FinishPrintingCurrentData() {
  const uint32_t ratio = LineRatio();
  // Rows no nozzle ever reaches keep their data; once the paper has moved on
  // by more than any queue holds, nothing stored can print any more.
  uint32_t reach = 0;
  for (unsigned q = 0; q < m_bQueueCount; ++q)
    if (m_apQueues[q]) reach += m_apQueues[q]->GetMaximumQueueSize();
  const int64_t stop = static_cast<int64_t>(m_sb4PaperPosition) + reach + 64;
  while (ratio && AnyQueueHoldsData() && m_sb4PaperPosition <= stop) {
    const int32_t before = m_sb4TriggerRow;
    const int64_t last = m_sb4TriggerRow / static_cast<int32_t>(ratio);
    for (int64_t line = static_cast<int64_t>(m_sb4LastStoredLine) + 1; line <= last; ++line)
      OutputRaster(nullptr, static_cast<uint32_t>(line), 0, 0, m_ab4BytesPerRow, 0);
    // A trigger that has not moved means nothing was printed, and another round would do the same.
    if (m_sb4TriggerRow == before) break;
  }
  // Whatever no nozzle reached is dropped, so the queues are empty on return.
  for (unsigned q = 0; q < m_bQueueCount; ++q)
    if (m_apQueues[q]) m_apQueues[q]->FlushQueue();
}

// Prints what is left and closes the page. A page already finished, by an earlier call or by Fail,
// returns 1 and does nothing.
int PrintController::EndPage(uint32_t) {
  if (m_fFinished || !m_pMode) return 1;
  const uint32_t failures = m_b4SendFailures;
  // Set before the flush, so the swaths printed there already run with the page end known.
  m_fPageEnd = 1;
  FinishPrintingCurrentData();
  PrintLastSwath();
  // Comes last because OutputRaster refuses lines once this is set, and the flush depends on it.
  m_fFinished = 1;
  return m_b4SendFailures == failures ? 1 : 0;
}
