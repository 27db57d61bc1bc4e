/*
 * Holds one raster row of one colour in a block taken from a data heap and counts down the passes
 * that still have to print it. Only the span from m_pbFirst to m_pbEnd carries dots; offsets count
 * from m_pbBase, and a split row keeps its parts one part stride apart. AddData trims, copies and
 * splits the input, after which AssignShingler or SetPasses gives the row its passes. For a pass
 * the mask is initialised and the bytes are masked in place, so a row with passes to come is
 * masked through a Clone. Decrement then uses up reads and passes until the row is empty.
 */
#include <diz/colorlayer.h>
#include <diz/shingle.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Pass counts that a layer carries until SetPasses or SetMaxPasses replaces them; AddData leaves
// them alone.
constexpr uint16_t kPassesAtConstruction = 9888;
constexpr uint16_t kPassesAfterReset = 9999;

// Bits 7, 5, 3, 1 (even pixels) and 6, 4, 2, 0 (odd pixels) of a byte as a
// nibble, leftmost pixel highest.
struct PixelNibbles {
  unsigned char even[256];
  unsigned char odd[256];
  PixelNibbles() : even{}, odd{} {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned i = 0; i < 4; ++i) {
        // For b = B4 (1011 0100) bits 7, 5, 3, 1 give even = C and bits 6, 4, 2, 0 give odd = 6.
        even[b] |= static_cast<unsigned char>(((b >> (7 - 2 * i)) & 1) << (3 - i));
        odd[b] |= static_cast<unsigned char>(((b >> (6 - 2 * i)) & 1) << (3 - i));
      }
    }
  }
};
const PixelNibbles kNibbles;

// A range of zeros alone ends with s == e, which callers take as a blank row.
inline void TrimZeros(unsigned char*& s, unsigned char*& e) {
  while (s < e && *s == 0) ++s;
  while (e > s && e[-1] == 0) --e;
}

// Null or reversed pointers count as 0, so the unsigned result cannot wrap to a huge length.
inline size_t Distance(const unsigned char* from, const unsigned char* to) {
  return from && to && to > from ? static_cast<size_t>(to - from) : 0;
}

}  // namespace

ColorLayer::ColorLayer()
    : m_bMaskSetNum(0),
      m_pbBase(nullptr),
      m_pbRowEnd(nullptr),
      m_pbFirst(nullptr),
      m_pbEnd(nullptr),
      m_bReadCounter(0),
      m_ab2Remaining{},
      m_ab2Mask{},
      m_bPartCount(1),
      m_b4RowNumber(0),
      m_pShingler(nullptr),
      m_bReadsPerPass(0),
      m_b2MaxPass(kPassesAtConstruction),
      m_b2PassesPerPart(kPassesAtConstruction),
      m_fShifted(0),
      m_fEmpty(1),
      m_b4DotCount(0) {
  // 0 is a valid first mask, so "not chosen yet" needs a value of its own.
  std::fill(std::begin(m_ab2Mask), std::end(m_ab2Mask), kMaskUnset);
}

// Keeps the block although the row is blank, so that OrWith can still put dots into it. With a
// null base OrWith does nothing.
void ColorLayer::MakeEmpty(unsigned char* base, unsigned char* rowEnd) {
  m_pbBase = m_pbFirst = m_pbEnd = base;
  m_pbRowEnd = base ? rowEnd : nullptr;
  m_fEmpty = 1;
  std::fill(std::begin(m_ab2Remaining), std::end(m_ab2Remaining), 0);
  std::fill(std::begin(m_ab2Mask), std::end(m_ab2Mask), kMaskUnset);
}

// Takes a block even for a blank row. The part count is held between 1 and kMaxParts, and a span
// reaching outside the row is cut to it.
void ColorLayer::AddData(ColorLayerDataHeap* heap, uint32_t row, uint16_t partStride, uint8_t parts,
                         unsigned char* rowStart, unsigned char* rowEnd, unsigned char* spanStart,
                         unsigned char* spanEnd) {
  m_b4RowNumber = row;
  m_bPartCount = static_cast<uint8_t>(std::min<unsigned>(std::max<unsigned>(parts, 1), kMaxParts));
  const size_t n = m_bPartCount;
  const size_t rowLength = Distance(rowStart, rowEnd);
  unsigned char* s = spanStart && rowStart ? std::max(spanStart, rowStart) : nullptr;
  unsigned char* e = s && spanEnd ? std::min(spanEnd, rowEnd) : nullptr;
  if (s && e) TrimZeros(s, e);
  unsigned char* block = heap ? heap->GetAvailableMemory() : nullptr;
  const size_t capacity = heap ? heap->GetDataBytes() : 0;
  if (!block || !s || !e || s >= e) {
    MakeEmpty(block, block ? block + std::min(rowLength, capacity) : nullptr);
    return;
  }
  // One byte of each part comes from n input bytes, so the copy must start on a multiple of n.
  // With n = 2 and offset 5 it starts at byte 4, and each part's data start at byte 2. The bytes
  // in between are cleared in the caller's own row, as they may hold dots outside the span.
  const size_t offset = static_cast<size_t>(s - rowStart);
  const size_t aligned = offset - offset % n;
  std::memset(rowStart + aligned, 0, offset - aligned);  // nothing left of the span prints
  unsigned char* from = rowStart + aligned;
  const size_t length = static_cast<size_t>(e - from);
  size_t groups = (length + n - 1) / n;  // bytes per part
  // The block holds the parts one after another; nothing is written past it.
  const size_t partStart = aligned / n;
  const size_t lastPart = (n - 1) * (n > 1 ? partStride : 0);
  // Not even the first byte of the last part would fit, so the row is treated as blank.
  if (lastPart + partStart >= capacity) {
    MakeEmpty(block, block + std::min(rowLength, capacity));
    return;
  }
  // The last part lies furthest into the block, so its room limits all parts. With capacity 200,
  // stride 100, n = 2 and partStart 2, at most 98 groups remain.
  groups = std::min(groups, capacity - lastPart - partStart);
  // Keeps a part from running into the one that follows it.
  if (n > 1 && partStride > partStart) groups = std::min<size_t>(groups, partStride - partStart);
  m_pbBase = block;
  m_pbRowEnd = block + std::min(rowLength / n, capacity);
  m_pbFirst = block + partStart;
  m_pbEnd = m_pbFirst + groups;
  if (n == 1)
    std::memcpy(m_pbFirst, from, groups);
  else
    SplitData(partStride, rowStart, rowEnd, from, std::min(e, from + groups * n));
  // One read and one pass per part until the pass setters say otherwise. They must therefore run
  // after AddData, which would undo their counts.
  m_bReadsPerPass = 1;
  m_bReadCounter = 1;
  m_fEmpty = 0;
  std::fill(std::begin(m_ab2Remaining), std::end(m_ab2Remaining), 0);
  for (size_t p = 0; p < n; ++p) m_ab2Remaining[p] = 1;
  std::fill(std::begin(m_ab2Mask), std::end(m_ab2Mask), kMaskUnset);
}

// Pixel k of the row goes to part k mod n, as its pixel k / n. spanStart must lie a multiple of n
// bytes from rowStart, as AddData arranges, or the output offset would be rounded down and the
// dots misplaced.
void ColorLayer::SplitData(uint16_t partStride, unsigned char* rowStart, unsigned char* rowEnd,
                           unsigned char* spanStart, unsigned char* spanEnd) {
  if (!m_pbBase || !rowStart || !spanStart || !spanEnd || spanStart < rowStart) return;
  const size_t n = m_bPartCount;
  const unsigned char* end = std::min(spanEnd, rowEnd);
  const size_t groups = (Distance(spanStart, end) + n - 1) / n;
  unsigned char* out = m_pbBase + static_cast<size_t>(spanStart - rowStart) / n;
  if (n == 2)
    SplitData2To1(partStride, out, spanStart, end, groups);
  else
    SplitDataGeneric(partStride, out, spanStart, end, groups);
}

// The two-part case by table: even pixels go to the first part, odd pixels to the second. Input
// bytes B4 00 give C0 in the first part and 60 in the second.
void ColorLayer::SplitData2To1(uint16_t partStride, unsigned char* out, const unsigned char* in,
                               const unsigned char* inEnd, size_t groups) {
  // The groups with both bytes inside the span without a test of each.
  const size_t inside = std::min(groups, in < inEnd ? static_cast<size_t>(inEnd - in) / 2 : size_t{0});
  for (size_t g = 0; g < inside; ++g) {
    const unsigned char b0 = in[2 * g], b1 = in[2 * g + 1];
    out[g] = static_cast<unsigned char>((kNibbles.even[b0] << 4) | kNibbles.even[b1]);
    out[partStride + g] = static_cast<unsigned char>((kNibbles.odd[b0] << 4) | kNibbles.odd[b1]);
  }
  // With an odd span length the last group lacks its second byte, which is taken as 0 instead of
  // being read beyond the span.
  for (size_t g = inside; g < groups; ++g) {
    const unsigned char* p = in + 2 * g;
    const unsigned char b0 = p < inEnd ? p[0] : 0;
    const unsigned char b1 = p + 1 < inEnd ? p[1] : 0;
    out[g] = static_cast<unsigned char>((kNibbles.even[b0] << 4) | kNibbles.even[b1]);
    out[partStride + g] = static_cast<unsigned char>((kNibbles.odd[b0] << 4) | kNibbles.odd[b1]);
  }
}

void ColorLayer::SplitDataGeneric(uint16_t partStride, unsigned char* out, const unsigned char* in,
                                  const unsigned char* inEnd, size_t groups) {
  const size_t n = m_bPartCount;
  for (size_t g = 0; g < groups; ++g) {
    unsigned char parts[kMaxParts] = {};
    for (size_t j = 0; j < n; ++j) {
      const unsigned char* p = in + g * n + j;
      if (p >= inEnd) break;
      for (unsigned t = 0; t < 8; ++t) {
        if (!((*p >> (7 - t)) & 1)) continue;
        // k is the pixel's place in its group of 8n pixels. With n = 3, byte 1 and bit 2 it is 10,
        // which goes to part 1 as pixel 3, mask 10 hex.
        const size_t k = j * 8 + t;
        parts[k % n] |= static_cast<unsigned char>(0x80u >> (k / n));
      }
    }
    for (size_t p = 0; p < n; ++p) out[p * partStride + g] = parts[p];
  }
}

// Positive n moves the dots right, negative n left, by at most 255 pixels; 0 does nothing.
void ColorLayer::Shift(int n) {
  if (n > 0) ShiftRight(static_cast<uint8_t>(std::min(n, 255)));
  if (n < 0) ShiftLeft(static_cast<uint8_t>(std::min(-n, 255)));
}

// Moves the dots n pixels right: n mod 8 by shifting bits, the rest by moving the row start. For n
// = 11 that is 3 bits and one byte. The span first grows by a byte to catch bits leaving its last
// one, so a writable byte must follow it, and n / 8 writable bytes must precede the base. Only the
// current span moves; the other parts of a split row stay put.
void ColorLayer::ShiftRight(uint8_t n) {
  if (m_fEmpty || !m_pbBase) return;
  m_fShifted = 1;
  const unsigned s = n % 8;
  if (s) {
    *m_pbEnd++ = 0;
    // Eight bytes at a time as one big-endian word, the bits that leave a
    // word's end entering the next one's start; the last bytes one by one.
    unsigned char* p = m_pbFirst;
    uint64_t low = 0;
    for (; m_pbEnd - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      word = __builtin_bswap64(word);
      // s is 1 to 7 here, so the shift by 64 - s stays below the word width; s = 0 would make it
      // undefined. The byte swaps put the first pixel in the top bit on a little-endian machine.
      const uint64_t shifted = __builtin_bswap64((word >> s) | (low << (64 - s)));
      std::memcpy(p, &shifted, sizeof shifted);
      low = word & ((uint64_t{1} << s) - 1);
    }
    unsigned char carry = static_cast<unsigned char>(low);
    for (; p < m_pbEnd; ++p) {
      const unsigned char b = *p;
      *p = static_cast<unsigned char>((b >> s) | (carry << (8 - s)));
      // With s = 3 a byte 05 becomes 00 and its low bits 101 open the next byte as A0.
      carry = static_cast<unsigned char>(b & ((1u << s) - 1));
    }
  }
  // The data stay where they are while the row start moves left: relative to
  // the start they sit one byte further right for each whole byte.
  for (unsigned i = 0; i < n / 8u; ++i) *--m_pbBase = 0;
}

// The mirror of ShiftRight: the span grows by one byte in front, which must be writable, to catch
// the bits that leave its first byte.
void ColorLayer::ShiftLeft(uint8_t n) {
  if (m_fEmpty || !m_pbBase) return;
  m_fShifted = 1;
  const unsigned s = n % 8;
  if (s) {
    *--m_pbFirst = 0;
    unsigned char following = 0;
    // Runs from the end backwards so that following holds the right neighbour as it was before its
    // own shift.
    for (unsigned char* p = m_pbEnd; p > m_pbFirst;) {
      --p;
      const unsigned char b = *p;
      *p = static_cast<unsigned char>((b << s) | (following >> (8 - s)));
      following = b;
    }
  }
  // Moving the row start right brings the data nearer to it. The start may pass m_pbFirst;
  // Distance then yields 0, and a Clone drops the whole bytes that lie before the row.
  m_pbBase += n / 8u;
}

// Four passes on a row of two parts make a maximum of 8 with 4 left for each part. An empty row
// gets no passes left, unlike in SetMaxPasses, so that it stays finished.
void ColorLayer::SetPasses(uint16_t passes) {
  m_b2PassesPerPart = passes;
  m_b2MaxPass = static_cast<uint16_t>(passes * m_bPartCount);
  if (m_fEmpty) return;
  for (unsigned p = 0; p < m_bPartCount && p < kMaxParts; ++p) m_ab2Remaining[p] = passes;
}

void ColorLayer::AssignShingler(Shingler* shingler) {
  m_pShingler = shingler;
  if (shingler) SetPasses(shingler->GetMaxPasses());  // without a shingler the row keeps its one pass
}

void ColorLayer::SetMaxPasses(uint16_t passes) {
  m_b2PassesPerPart = passes;
  m_b2MaxPass = static_cast<uint16_t>(passes * m_bPartCount);
  for (unsigned p = 0; p < m_bPartCount && p < kMaxParts; ++p) m_ab2Remaining[p] = passes;
}

// The counter starts full, so the next read is the first of a pass.
void ColorLayer::SetNumberOfReadsPerPass(uint8_t reads) {
  m_bReadsPerPass = reads;
  m_bReadCounter = reads;
}

void ColorLayer::InitializeShingleMask(unsigned short swath, unsigned short nozzle, unsigned int row, uint8_t part) {
  if (!m_pShingler) return;
  // Saved on every call, since the shingler is shared with other rows and a table shingler picks
  // its mask from these values. The first mask itself is chosen once per part; choosing it anew
  // would undo IncrementShingleMask.
  m_pShingler->SaveParameters(m_bMaskSetNum, swath, row);
  if (!m_fEmpty && part < kMaxParts && m_ab2Mask[part] == kMaskUnset)
    m_ab2Mask[part] = m_pShingler->GetInitialMask(swath, nozzle, row);
}

// Moves on once per pass, at the read that finds the counter full: with two reads per pass at
// counter 2 but not at 1. The index is not wrapped here; the standard shinglers reduce it modulo
// their mask count.
void ColorLayer::IncrementShingleMask(uint8_t part) {
  if (part < kMaxParts && m_bReadCounter == m_bReadsPerPass) ++m_ab2Mask[part];
}

// Clears bits in the row's own bytes, so dots removed for one pass are gone for the next unless a
// Clone was masked.
void ColorLayer::Shingle(unsigned short swath, unsigned short nozzle, unsigned int* dotCounter, uint8_t part) {
  unsigned int dots = 0;
  if (m_pShingler && part < kMaxParts)
    m_pShingler->Shingle(m_ab2Mask[part], swath, nozzle, &dots, m_pbFirst, m_pbEnd);
  else
    dots = ShingleBase::MaskAndCount(0xFF, m_pbFirst, m_pbEnd);  // no shingler: every dot prints
  // A pass read several times prints its dots once, so they are added only while the read counter
  // is full.
  if (dotCounter && m_bReadCounter == m_bReadsPerPass) *dotCounter += dots;
}

// Ends one read and, after the last read of a pass, one pass of the part. With two reads and four
// passes a one-part row is used up by the eighth call. Answers 1 once no part has a pass left.
int ColorLayer::Decrement(uint8_t part) {
  if (m_bReadCounter > 0) --m_bReadCounter;
  if (m_bReadCounter == 0) {
    m_bReadCounter = m_bReadsPerPass;
    if (part < kMaxParts && m_ab2Remaining[part] > 0) --m_ab2Remaining[part];
  }
  return AreSegmentsEmpty();
}

// More than a query: when no pass is left it also marks the row empty.
int ColorLayer::AreSegmentsEmpty() {
  for (unsigned p = 0; p < m_bPartCount && p < kMaxParts; ++p)
    if (m_ab2Remaining[p] != 0) return 0;
  m_fEmpty = 1;
  return 1;
}

// True in the middle of a pass, or once some part has fewer passes left than it was given.
int ColorLayer::AlreadyInUse() const {
  if (m_bReadCounter < m_bReadsPerPass) return 1;
  for (unsigned p = 0; p < m_bPartCount && p < kMaxParts; ++p)
    if (m_ab2Remaining[p] < m_b2PassesPerPart) return 1;
  return 0;
}

// The answer is the number of passes left over all parts, not an index: two fresh parts of 4
// passes give 8, falling to 0.
uint32_t ColorLayer::GetCurrentPass() const {
  uint32_t sum = 0;
  for (unsigned p = 0; p < m_bPartCount && p < kMaxParts; ++p) sum += m_ab2Remaining[p];
  return sum;
}

// Gives up the remaining passes but leaves the bytes and pointers in place.
void ColorLayer::Finish() {
  m_fEmpty = 1;
  std::fill(std::begin(m_ab2Remaining), std::end(m_ab2Remaining), 0);
}

void ColorLayer::CountDots() {
  m_b4DotCount = 0;
  for (const unsigned char* p = m_pbFirst; p && p < m_pbEnd; ++p) m_b4DotCount += ShingleBase::kBitCount[*p];
}

void ColorLayer::OrWith(const ColorLayer& other) {
  if (other.m_fEmpty || !other.m_pbBase || !m_pbBase) return;
  const bool wasEmpty = m_fEmpty != 0;
  OrSpan(other.m_pbBase, other.m_pbFirst, other.m_pbEnd);
  if (wasEmpty && !m_fEmpty) {
    m_pbRowEnd = m_pbBase + Distance(other.m_pbBase, other.m_pbRowEnd);
    // An empty row may have no passes left, so the dots it just received would never print without
    // new counts.
    SetMaxPasses(GetMaxPass());
  }
}

// Takes raw row bytes instead of a layer and leaves the pass counts as they are.
void ColorLayer::OrWith(unsigned char* rowStart, unsigned char* rowEnd, unsigned char* spanStart,
                        unsigned char* spanEnd) {
  if (!m_pbBase || !rowStart || !spanStart || !spanEnd) return;
  unsigned char* s = std::max(spanStart, rowStart);
  unsigned char* e = std::min(spanEnd, rowEnd);
  if (s >= e) return;
  TrimZeros(s, e);
  OrSpan(rowStart, s, e);
}

// ORs the bytes [first, end) of a row that starts at `origin` into this row
// at the same offsets; the span becomes the union of both.
void ColorLayer::OrSpan(const unsigned char* origin, const unsigned char* first, const unsigned char* end) {
  const size_t limit = Distance(m_pbBase, m_pbRowEnd);
  size_t from = Distance(origin, first);
  // Bytes beyond this row's own length are dropped.
  size_t to = std::min(Distance(origin, end), limit);
  if (from >= to) return;
  // An empty row may still hold old dots, for instance after Finish, so it is overwritten rather
  // than ORed.
  if (m_fEmpty) {
    std::memcpy(m_pbBase + from, first, to - from);
    m_pbFirst = m_pbBase + from;
    m_pbEnd = m_pbBase + to;
    m_fEmpty = 0;
    return;
  }
  for (size_t i = from; i < to; ++i) m_pbBase[i] |= origin[i];
  m_pbFirst = m_pbBase + std::min(from, Distance(m_pbBase, m_pbFirst));
  m_pbEnd = m_pbBase + std::max(to, Distance(m_pbBase, m_pbEnd));
}

// When one row is empty the other becomes a copy of it and the rows are
// combined: merging the copy with itself would move every dot. Answers
// whether both rows still have to be merged.
bool ColorLayer::PrepareCombine(ColorLayer& other) {
  if (m_fEmpty && other.m_fEmpty) return false;
  if (m_fEmpty || other.m_fEmpty) {
    ColorLayer& empty = m_fEmpty ? *this : other;
    const ColorLayer& full = m_fEmpty ? other : *this;
    const uint32_t row = empty.m_b4RowNumber;
    empty = full;
    // The assignment also took over the full row's number, so the row gets its own back.
    empty.m_b4RowNumber = row;
    return false;
  }
  return m_pbBase && other.m_pbBase;
}

void ColorLayer::CombineColorLayer(ColorLayer& other) { CombineRows(other, 0); }

void ColorLayer::CombineColorLayer(ColorLayer& other, uint16_t partStride) { CombineRows(other, partStride); }

// A dot present in both rows moves one pixel right (one left when that place
// is taken); the split form moves it to the other part's neighbouring pixel.
void ColorLayer::CombineRows(ColorLayer& other, uint16_t partStride) {
  // Both rows end up with the same merged bytes. A stride of 0 means unsplit rows; otherwise the
  // second part is expected one stride after the first.
  if (!PrepareCombine(other)) return;
  const size_t rowLength = std::min(Distance(m_pbBase, m_pbRowEnd), Distance(other.m_pbBase, other.m_pbRowEnd));
  size_t lo = std::min(Distance(m_pbBase, m_pbFirst), Distance(other.m_pbBase, other.m_pbFirst));
  size_t hi = std::max(Distance(m_pbBase, m_pbEnd), Distance(other.m_pbBase, other.m_pbEnd));
  hi = std::min(hi, rowLength);
  // A moved dot can leave the span by one pixel, so a byte is added on each side where the row has
  // one.
  if (lo > 0) --lo;
  if (hi < rowLength) ++hi;
  // Byte i with its right neighbour below it. The neighbour is needed because a doubled dot at its
  // first pixel may move left into byte i.
  auto word = [rowLength](const unsigned char* row, size_t i) {
    return (static_cast<uint32_t>(row[i]) << 8) | (i + 1 < rowLength ? row[i + 1] : 0u);
  };
  uint32_t carry = 0;
  for (size_t i = lo; i < hi; ++i) {
    if (partStride == 0) {
      const uint32_t d = word(other.m_pbBase, i) | ((carry & 0x80) ? 0x8000u : 0u);
      const uint32_t e = word(m_pbBase, i);
      const uint32_t f = (d & e) >> 1;
      // f holds the doubled dots moved right; where that place is taken, the shift by 2 puts them
      // left of their origin. Rows 10 and 10 give 18; rows 10 and 18 give 38, so three dots stay
      // three.
      const unsigned char out = static_cast<unsigned char>((d | e | f | (((d | e) & f) << 2)) >> 8);
      m_pbBase[i] = other.m_pbBase[i] = out;
      // Bit 7 of f is a dot pushed into the next byte. Only the upper byte is stored, so the next
      // turn has to add it.
      carry = f;
    } else {
      const uint32_t p = word(m_pbBase, i);
      const uint32_t q = word(other.m_pbBase, i) | ((carry & 0x80) ? 0x8000u : 0u);
      const uint32_t r = word(m_pbBase + partStride, i);
      const uint32_t s = word(other.m_pbBase + partStride, i);
      // A doubled odd pixel k moves to even pixel k + 1, its right neighbour in the unsplit row,
      // or to even pixel k when that is taken. A doubled even pixel k moves to odd pixel k, or
      // else to odd pixel k - 1.
      const uint32_t h = (r & s) >> 1;
      const unsigned char even = static_cast<unsigned char>((q | p | h | (((q | p) & h) << 1)) >> 8);
      const unsigned char odd = static_cast<unsigned char>((r | s | (q & p) | ((q & p & (r | s)) << 1)) >> 8);
      m_pbBase[i] = other.m_pbBase[i] = even;
      m_pbBase[partStride + i] = other.m_pbBase[partStride + i] = odd;
      carry = h;
    }
  }
  for (ColorLayer* layer : {this, &other}) {
    layer->m_pbFirst = layer->m_pbBase + lo;
    layer->m_pbEnd = layer->m_pbBase + hi;
    // Takes back the added bytes where no dot moved into them.
    if (layer->m_pbFirst < layer->m_pbEnd && *layer->m_pbFirst == 0) ++layer->m_pbFirst;
    if (layer->m_pbEnd > layer->m_pbFirst && layer->m_pbEnd[-1] == 0) --layer->m_pbEnd;
  }
}

ColorLayer ColorLayer::Clone(ColorLayerDataHeap* heap) const { return CloneBytes(m_pbBase, heap, true); }

// The clone's base is the start of the chosen part, so it can be masked and shifted like an
// unsplit row. A part with no passes left gives a clone with an empty span.
ColorLayer ColorLayer::Clone(uint8_t part, uint16_t partStride, ColorLayerDataHeap* heap) const {
  const bool printable = part < m_bPartCount && part < kMaxParts && m_ab2Remaining[part] > 0;
  return CloneBytes(m_pbBase ? m_pbBase + static_cast<size_t>(part) * partStride : nullptr, heap, printable);
}

// A copy whose bytes [first, end), read relative to `source`, live at the
// same offsets in a new block of `heap`; with keepSpan false the span is empty.
ColorLayer ColorLayer::CloneBytes(const unsigned char* source, ColorLayerDataHeap* heap, bool keepSpan) const {
  ColorLayer copy = *this;
  // An empty row takes no block; its clone keeps the pointers of the original.
  if (m_fEmpty || !m_pbBase || !source) return copy;
  unsigned char* block = heap ? heap->GetAvailableMemory() : nullptr;
  // With no block to be had the clone is empty and has null pointers, so it cannot touch the
  // original's bytes.
  if (!block) {
    copy.MakeEmpty(nullptr, nullptr);
    return copy;
  }
  const size_t capacity = heap->GetDataBytes();
  const size_t from = std::min(Distance(m_pbBase, m_pbFirst), capacity);
  const size_t to = keepSpan ? std::min(Distance(m_pbBase, m_pbEnd), capacity) : from;
  if (to > from) std::memcpy(block + from, source + from, to - from);
  copy.m_pbBase = block;
  copy.m_pbFirst = block + from;
  copy.m_pbEnd = block + std::max(from, to);
  copy.m_pbRowEnd = block + std::min(Distance(m_pbBase, m_pbRowEnd), capacity);
  return copy;
}

// Lets go of the block and the borrowed shingler without freeing either. The part count and the
// dot count keep their values.
void ColorLayer::Reset(ColorLayerDataHeap*) {
  m_pbBase = m_pbFirst = m_pbEnd = m_pbRowEnd = nullptr;
  m_b4RowNumber = 0;
  m_pShingler = nullptr;
  m_b2MaxPass = m_b2PassesPerPart = kPassesAfterReset;
  m_bReadCounter = 0;
  m_bReadsPerPass = 255;
  m_fEmpty = 1;
  m_fShifted = 0;
  m_bMaskSetNum = 0;
  std::fill(std::begin(m_ab2Remaining), std::end(m_ab2Remaining), 0);
  std::fill(std::begin(m_ab2Mask), std::end(m_ab2Mask), kMaskUnset);
}

// Null arguments are skipped, so a caller may ask for just the pointers it needs.
void ColorLayer::GetData(unsigned char** base, unsigned char** first, unsigned char** end,
                         unsigned char** rowEnd) const {
  if (base) *base = m_pbBase;
  if (first) *first = m_pbFirst;
  if (end) *end = m_pbEnd;
  if (rowEnd) *rowEnd = m_pbRowEnd;
}

// Sets the pointers alone; the empty flag and the pass counts stay. The caller must keep the order
// base, first, end, row end, on which the span loops and Distance rely.
void ColorLayer::SetData(unsigned char* base, unsigned char* first, unsigned char* end, unsigned char* rowEnd) {
  m_pbBase = base;
  m_pbFirst = first;
  m_pbEnd = end;
  m_pbRowEnd = rowEnd;
}
