// Colour layers, their data heap and queues.
#include <diz/colorlayer.h>
#include <diz/shingle.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The span of a layer as bytes.
Bytes Span(const ColorLayer& layer) {
  unsigned char *first = nullptr, *end = nullptr;
  // GetData takes null for the pointers a caller does not want. The result is a copy, so it can
  // still be compared after the layer changes.
  layer.GetData(nullptr, &first, &end, nullptr);
  return first && end > first ? Bytes(first, end) : Bytes();
}

// Pixel positions of a layer's dots, counted from its base.
std::set<long> Pixels(const ColorLayer& layer) {
  // Bit 0 here is a byte's top bit, the leftmost pixel. With 0x81 at byte 4 from the base, the set
  // holds 4 x 8 + 0 = 32 and 4 x 8 + 7 = 39. Counting from the base rather than from the span
  // start makes positions comparable before and after a shift.
  unsigned char *base = nullptr, *first = nullptr, *end = nullptr;
  layer.GetData(&base, &first, &end, nullptr);
  std::set<long> pixels;
  for (unsigned char* p = first; p && p < end; ++p)
    for (int bit = 0; bit < 8; ++bit)
      if ((*p >> (7 - bit)) & 1) pixels.insert((p - base) * 8 + bit);
  return pixels;
}

// Whole bytes between the layer's base and its first stored byte, which is how far blank bytes on
// the left were skipped.
long Offset(const ColorLayer& layer) {
  unsigned char *base = nullptr, *first = nullptr;
  layer.GetData(&base, &first, nullptr, nullptr);
  return first - base;
}

// Passes the entire row as the span and leaves the trimming to AddData. The row is taken by
// non-const reference because AddData works on the caller's bytes and may clear some of them when
// it splits into parts. The line number is fixed at 7, which later checks read back.
ColorLayer Stored(ColorLayerDataHeap& heap, Bytes& row, uint8_t parts = 1, uint16_t stride = 0) {
  ColorLayer layer;
  layer.AddData(&heap, 7, stride, parts, row.data(), row.data() + row.size(), row.data(), row.data() + row.size());
  return layer;
}

TEST(ColorLayerDataHeap, HandsOutClearedBlocksRoundRobin) {
  ColorLayerDataHeap heap;
  // Blocks of 4 bytes with a margin of 2 on both sides lie 2 + 4 + 2 = 8 bytes apart, the distance
  // checked below.
  ASSERT_EQ(1, heap.InitializePool(4, 3, 2));
  unsigned char* a = heap.GetAvailableMemory();
  unsigned char* b = heap.GetAvailableMemory();
  unsigned char* c = heap.GetAvailableMemory();
  EXPECT_EQ(8, b - a);
  EXPECT_EQ(8, c - b);
  // Dirties the first margin byte, the first data byte and the last margin byte (4 + 2 - 1 = 5).
  // The fourth request wraps round to this block and must find all three cleared, margins
  // included.
  a[-2] = a[0] = a[5] = 0x5A;
  EXPECT_EQ(a, heap.GetAvailableMemory());
  EXPECT_EQ(0, a[-2] | a[0] | a[5]);
  // A pool of no blocks is refused, and the heap then hands out null rather than a block of the
  // earlier pool.
  EXPECT_EQ(0, heap.InitializePool(4, 0, 2));
  EXPECT_EQ(nullptr, heap.GetAvailableMemory());
}

TEST(ColorLayer, StoresTheTrimmedSpanAndABlankRowAsEmpty) {
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(16, 4, 4));
  // Two blank bytes on either side: the stored span must be the middle two, at offset 2. Without a
  // shingler a row with dots gets one pass, while the blank row below gets none and so counts as
  // empty.
  Bytes row = {0, 0, 0x12, 0x34, 0, 0};
  ColorLayer layer = Stored(heap, row);
  EXPECT_FALSE(layer.IsEmpty());
  EXPECT_EQ((Bytes{0x12, 0x34}), Span(layer));
  EXPECT_EQ(2, Offset(layer));
  EXPECT_EQ(1u, layer.GetCurrentPass());
  EXPECT_EQ(7u, layer.GetRasterLineNumber());
  Bytes blank(6, 0);
  ColorLayer empty = Stored(heap, blank);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(0u, empty.GetCurrentPass());
  EXPECT_TRUE(Span(empty).empty());
}

TEST(ColorLayer, NeverWritesPastItsBlock) {
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(4, 2, 1));
  Bytes row(10, 0xFF);  // longer than a block
  ColorLayer layer = Stored(heap, row);
  // The first 4 of the 10 bytes are kept; the rest of the row is cut off at the block's end.
  EXPECT_EQ(Bytes(4, 0xFF), Span(layer));
}

// De-interleaving into N parts: pixel k of each group of 8N pixels goes to
// part k mod N at bit 7 - k / N. The span start moves down to a multiple of
// N (the bytes passed over are cleared in the source row) and bytes beyond
// the span read as 0; the row ends at the span, so a read past it would be
// caught.
class SplitTest : public ::testing::TestWithParam<unsigned> {};

// Computes the expected byte for every part and group directly from the pixel rule and compares it
// with what AddData stored. For N = 4 the span start 11 moves down to 8, and the 29 bytes from
// there to 37 make 8 groups.
TEST_P(SplitTest, MatchesTheDealingRule) {
  const unsigned n = GetParam();
  const size_t length = 37;
  Bytes row(length);
  uint32_t s = 5;
  for (auto& b : row) b = static_cast<unsigned char>((s = s * 69069u + 1) >> 24);
  // Dots in the last pixel and, below, in the first pixel of the span fix both ends, so that
  // random zero bytes can not shorten the span the size checks expect.
  row.back() |= 1;
  const size_t spanStart = 11;
  row[spanStart] |= 0x80;
  row[spanStart - 1] = 0xFF;  // left of the span, inside the part group it starts in (for most N)
  // Copied before AddData runs, since that call clears bytes in the row itself; the expected dots
  // must come from the untouched values.
  const Bytes source = row;
  // The bytes one part needs, rounded up, plus one spare: for N = 5 that is 8 + 1 = 9. A block has
  // to hold N such strides.
  const uint16_t stride = static_cast<uint16_t>((length + n - 1) / n + 1);
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(stride * n, 2, 4));
  ColorLayer layer;
  layer.AddData(&heap, 0, stride, static_cast<uint8_t>(n), row.data(), row.data() + length, row.data() + spanStart,
                row.data() + length);
  const size_t aligned = spanStart - spanStart % n;
  for (size_t i = aligned; i < spanStart; ++i) EXPECT_EQ(0, row[i]) << "left of the span is cleared";
  const size_t groups = (length - aligned + n - 1) / n;
  unsigned char* base = nullptr;
  layer.GetData(&base, nullptr, nullptr, nullptr);
  EXPECT_EQ(static_cast<long>(aligned / n), Offset(layer));
  EXPECT_EQ(groups, Span(layer).size());
  for (unsigned p = 0; p < n; ++p)
    for (size_t g = 0; g < groups; ++g) {
      unsigned expected = 0;
      // Visits the 8 pixels this part receives from the group. For N = 4, part 1, group 0, k = 25
      // is byte 8 + 3 = 11, bit 6, and lands at 0x80 >> 6 = 0x02.
      for (unsigned k = p; k < 8 * n; k += n) {
        const size_t byte = aligned + g * n + k / 8;
        // Bytes left of the span or past the row count as blank. For N = 4 the last group covers
        // bytes 36 to 39, of which 36 alone exists.
        const bool dot = byte >= spanStart && byte < length && ((source[byte] >> (7 - k % 8)) & 1);
        if (dot) expected |= 0x80u >> (k / n);
      }
      // Parts lie one stride apart in the same block, and all of them start at the same offset,
      // aligned / N.
      ASSERT_EQ(expected, base[p * stride + aligned / n + g]) << "part " << p << " group " << g;
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, SplitTest, ::testing::Values(2u, 3u, 4u, 5u, 8u));

// Shifting moves every dot n pixels (right for n > 0, left for n < 0): in
// a short span, and in a long one of noise whose bytes cross many words.
class ShiftTest : public ::testing::TestWithParam<int> {};

TEST_P(ShiftTest, MovesEveryDot) {
  Bytes noise(48, 0);
  uint32_t s = 7;
  // Noise fills bytes 3 to 44 and leaves 24 blank pixels at both ends, more than the largest shift
  // in either direction, so no dot can fall off the row.
  for (size_t i = 3; i + 3 < noise.size(); ++i) noise[i] = static_cast<unsigned char>((s = s * 69069u + 1) >> 24);
  // Sets the first and last pixel of the noise, 24 and 359, so that both ends of the span are dots
  // whose movement is checked.
  noise[3] |= 0x80, noise[noise.size() - 4] |= 1;
  // The short row has dots at pixels 32, 39, 47, 48 and 49. A shift by 9 must give 41, 48, 56, 57
  // and 58, with carries across byte edges.
  for (Bytes row : {Bytes{0, 0, 0, 0, 0x81, 0x01, 0xC0, 0, 0, 0}, noise}) {
    ColorLayerDataHeap heap;
    ASSERT_EQ(1, heap.InitializePool(row.size() + 2, 2, 8));
    ColorLayer layer = Stored(heap, row);
    const std::set<long> before = Pixels(layer);
    layer.Shift(GetParam());
    std::set<long> expected;
    for (long x : before) expected.insert(x + GetParam());
    EXPECT_EQ(expected, Pixels(layer)) << row.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, ShiftTest, ::testing::Values(0, 1, 3, 7, 8, 9, 17, -1, -7, -8, -9, -20));

TEST(ColorLayer, ShiftingAnEmptyLayerDoesNothing) {
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(8, 2, 4));
  Bytes blank(8, 0);
  ColorLayer layer = Stored(heap, blank);
  layer.Shift(5);
  EXPECT_TRUE(Span(layer).empty());
}

// Two passes of two reads make four Decrement calls until the row is spent. The mask may change
// between passes but not between the reads of one pass, and a pass's dots are counted at its first
// read.
TEST(ColorLayer, PassesCountDownOneReadAtATime) {
  ColorLayerDataHeap heap, scratch;
  ASSERT_EQ(1, heap.InitializePool(8, 2, 4));
  // Clones get a heap of their own: Shingle masks a clone's bytes in place, which must not touch
  // the stored row.
  ASSERT_EQ(1, scratch.InitializePool(8, 4, 4));
  Bytes row = {0xFF, 0x0F};
  ColorLayer layer = Stored(heap, row);
  Shingle50 shingler;
  layer.AssignShingler(&shingler);
  EXPECT_EQ(2u, layer.GetCurrentPass());
  EXPECT_EQ(2, layer.GetMaxPass());
  EXPECT_FALSE(layer.AlreadyInUse());
  layer.SetNumberOfReadsPerPass(2);
  layer.InitializeShingleMask(1, 0, 2, 0);  // (2 + 1) mod 2
  EXPECT_EQ(1, layer.GetMask(0));
  layer.InitializeShingleMask(0, 0, 2, 0);  // chosen once
  EXPECT_EQ(1, layer.GetMask(0));

  // Both clones report into this one counter, so the second check of 6 shows that the repeated
  // read added nothing.
  unsigned int dots = 0;
  ColorLayer clone = layer.Clone(&scratch);
  clone.Shingle(1, 0, &dots, 0);  // a full pass of reads left: counted
  EXPECT_EQ(6u, dots);            // 0xFF, 0x0F under mask AA
  EXPECT_EQ(0, layer.Decrement(0));
  EXPECT_TRUE(layer.AlreadyInUse());
  EXPECT_EQ(2u, layer.GetCurrentPass());
  layer.IncrementShingleMask(0);  // mid-pass: unchanged
  EXPECT_EQ(1, layer.GetMask(0));
  ColorLayer second = layer.Clone(&scratch);
  second.Shingle(1, 0, &dots, 0);  // the pass's second read: not counted again
  EXPECT_EQ(6u, dots);
  EXPECT_EQ(0, layer.Decrement(0));
  EXPECT_EQ(1u, layer.GetCurrentPass());
  layer.IncrementShingleMask(0);
  EXPECT_EQ(2, layer.GetMask(0));
  layer.Decrement(0);
  // The last read of the last pass returns 1. The row is then empty because no pass is left,
  // although its bytes are still there, as the Span check shows.
  EXPECT_EQ(1, layer.Decrement(0));
  EXPECT_TRUE(layer.IsEmpty());
  EXPECT_EQ((Bytes{0xFF, 0x0F}), Span(layer)) << "clones were masked, never the stored row";
}

TEST(ColorLayer, WithoutAShinglerEveryDotPrintsOnceAndCounts) {
  // Shingle mode 0 makes no shingler: the row keeps its one pass.
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(8, 2, 4));
  // 0xF1 has five dots, and with no mask to thin them all five must be counted and remain in the
  // row.
  Bytes row = {0xF1};
  ColorLayer layer = Stored(heap, row);
  layer.AssignShingler(nullptr);
  layer.InitializeShingleMask(0, 0, 0, 0);
  EXPECT_EQ(1u, layer.GetCurrentPass());
  unsigned int dots = 0;
  layer.Shingle(0, 0, &dots, 0);
  EXPECT_EQ(5u, dots);
  EXPECT_EQ((Bytes{0xF1}), Span(layer));
  EXPECT_EQ(1, layer.Decrement(0));
}

TEST(ColorLayer, ClonesOfAPartWithoutPassesAreEmpty) {
  ColorLayerDataHeap heap;
  // Four blocks cover the row and the three clones below. With fewer, the round robin could hand a
  // clone the row's own block and clear it.
  ASSERT_EQ(1, heap.InitializePool(8, 4, 4));
  Bytes row = {0xF0, 0x0F, 0xAA, 0x55};
  ColorLayer layer = Stored(heap, row, 2, 4);
  EXPECT_EQ(2u, layer.GetCurrentPass());
  // Even pixels go to part 0, odd pixels to part 1.
  EXPECT_EQ((Bytes{0xC3, 0x0F}), Span(layer.Clone(1, 4, &heap)));
  // Passes are kept per part: using up part 1 empties its clones and leaves part 0 printable. Part
  // 0 is C3 F0, because the even pixels of F0 0F are 11000011 and those of AA 55 are 11110000.
  layer.Decrement(1);
  EXPECT_TRUE(Span(layer.Clone(1, 4, &heap)).empty());
  EXPECT_EQ((Bytes{0xC3, 0xF0}), Span(layer.Clone(0, 4, &heap)));
}

TEST(ColorLayer, OrWithTakesTheUnionAndFillsAnEmptyLayer) {
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(8, 4, 2));
  Bytes a = {0, 0, 0x80, 0x01, 0, 0, 0, 0};
  Bytes b = {0, 0, 0, 0x10, 0, 0x02, 0, 0};
  ColorLayer left = Stored(heap, a);
  ColorLayer right = Stored(heap, b);
  // The spans start at bytes 2 and 3 and end at different bytes too; the union runs from byte 2 to
  // byte 5, with 0x01 | 0x10 = 0x11 where they overlap and a zero byte kept inside.
  left.OrWith(right);
  EXPECT_EQ((Bytes{0x80, 0x11, 0x00, 0x02}), Span(left));
  EXPECT_EQ(2, Offset(left));

  Bytes blank(8, 0);
  ColorLayer empty = Stored(heap, blank);
  Shingle25 shingler;
  empty.AssignShingler(&shingler);  // an empty layer keeps 0 passes...
  EXPECT_EQ(0u, empty.GetCurrentPass());
  // The shingler assigned while the layer was empty is remembered, so the row arrives with the
  // four passes of Shingle25.
  empty.OrWith(right);
  EXPECT_FALSE(empty.IsEmpty());
  EXPECT_EQ((Bytes{0x10, 0, 0x02}), Span(empty));
  EXPECT_EQ(4u, empty.GetCurrentPass());  // ...until dots come in

  Bytes k = {0x0F, 0xF0, 0, 0, 0, 0, 0, 0};
  // The form that takes raw row pointers. The new dots pull the span's start down to byte 0, while
  // the blank tail of k does not lengthen it.
  left.OrWith(k.data(), k.data() + k.size(), k.data(), k.data() + k.size());
  EXPECT_EQ((Bytes{0x0F, 0xF0, 0x80, 0x11, 0x00, 0x02}), Span(left));
}

// Two rows printed by one nozzle: a dot in both moves one pixel right (one
// left when that place is taken), carried across byte edges; both rows end
// up equal. A row that is empty takes the other's dots unchanged.
struct CombineCase {
  const char* name;
  // Two input rows of 4 bytes and the bytes expected in both of them afterwards.
  Bytes a, b, both;
};

class CombineTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineTest, BothRowsHoldTheMergedDots) {
  const CombineCase& c = GetParam();
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(4, 2, 2));
  // Copied because Stored needs rows it may write to, and the case is const.
  Bytes a = c.a, b = c.b;
  ColorLayer first = Stored(heap, a);
  ColorLayer second = Stored(heap, b);
  first.CombineColorLayer(second);
  Bytes got[2];
  for (int i = 0; i < 2; ++i) {
    const ColorLayer& l = i ? second : first;
    // Rebuilds the full 4 bytes from each layer's span, so that rows are compared by position even
    // if their spans start or end differently.
    got[i].assign(4, 0);
    unsigned char *base = nullptr, *f = nullptr, *e = nullptr;
    l.GetData(&base, &f, &e, nullptr);
    for (unsigned char* p = f; p && p < e; ++p) got[i][p - base] = *p;
  }
  EXPECT_EQ(c.both, got[0]);
  EXPECT_EQ(c.both, got[1]);
  EXPECT_EQ(7u, second.GetRasterLineNumber());
}

// In NextPixelTaken both rows have pixel 9 and the first also has 10, so the shared dot goes left
// to 8: 0x60 becomes 0xE0. In AcrossABytesEdge pixel 7 moves to 8, the top bit of the next byte.
INSTANTIATE_TEST_SUITE_P(
    Rows, CombineTest,
    ::testing::Values(CombineCase{"SamePixel", {0, 0x80, 0, 0}, {0, 0x80, 0, 0}, {0, 0xC0, 0, 0}},
                      CombineCase{"NextPixelTaken", {0, 0x60, 0, 0}, {0, 0x40, 0, 0}, {0, 0xE0, 0, 0}},
                      CombineCase{"AcrossABytesEdge", {0x01, 0, 0, 0}, {0x01, 0, 0, 0}, {0x01, 0x80, 0, 0}},
                      CombineCase{"DifferentPixels", {0, 0x81, 0, 0}, {0, 0, 0x42, 0}, {0, 0x81, 0x42, 0}},
                      CombineCase{"FirstEmpty", {0, 0, 0, 0}, {0, 0x18, 0, 0}, {0, 0x18, 0, 0}},
                      CombineCase{"SecondEmpty", {0x24, 0, 0, 0}, {0, 0, 0, 0}, {0x24, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<CombineCase>& info) { return std::string(info.param.name); });

TEST(ColorLayer, SplitRowsCombineAnEvenPixelIntoTheNextOddOne) {
  ColorLayerDataHeap heap;
  ASSERT_EQ(1, heap.InitializePool(8, 2, 2));
  // Interleaved rows of 2 bytes in two parts of 2 bytes: pixel 0 in both.
  Bytes a = {0x80, 0, 0, 0}, b = {0x80, 0, 0, 0};
  ColorLayer first = Stored(heap, a, 2, 2);
  ColorLayer second = Stored(heap, b, 2, 2);
  // The neighbour of an even pixel lies in the other part at the same bit, not beside it in the
  // same byte: pixel 0 is the top bit of base[0], pixel 1 the top bit of base[2].
  first.CombineColorLayer(second, 2);
  for (const ColorLayer* l : {&first, &second}) {
    unsigned char* base = nullptr;
    l->GetData(&base, nullptr, nullptr, nullptr);
    EXPECT_EQ(0x80, base[0]) << "even pixel 0 stays";
    EXPECT_EQ(0x80, base[2]) << "odd pixel 1 is added";
  }
}

class QueueTest : public ::testing::Test {
 protected:
  // A ring of four entries, in which row r uses entry r mod 4. Clones of queued rows are drawn
  // from the separate scratch pool.
  void SetUp() override {
    ASSERT_EQ(1, scratch.InitializePool(8, 16, 4));
    ASSERT_EQ(1, queue.InitializeQueue(4, 8, 2, 1, 8, &scratch));
  }
  // Queues an 8-byte row with one byte set. A value of 0 makes a blank row, which still takes an
  // entry in the ring.
  void Store(uint32_t row, unsigned char value) {
    Bytes line(8, 0);
    line[3] = value;
    queue.EnqueueColorLayer(row, line.data(), line.data() + 8, line.data(), line.data() + 8);
  }
  // Declared before the queue, which is given its address, and therefore destroyed after it.
  ColorLayerDataHeap scratch;
  ColorLayerQueue queue{CL_SLOT1, 1};
};

TEST_F(QueueTest, HoldsRowsUntilTheOldestIsSpent) {
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(4, queue.CountNumEmptyLayersAtTop());
  Store(0, 0);
  Store(1, 0);
  Store(2, 0x33);
  EXPECT_EQ(3, queue.GetCurrentQueueSize());
  EXPECT_EQ(2, queue.CountNumEmptyLayersAtTop());
  EXPECT_TRUE(queue.ContainData());
  EXPECT_EQ((Bytes{0x33}), Span(*queue.GetColorLayer(2)));
  EXPECT_TRUE(queue.GetColorLayer(6)->IsEmpty()) << "row 6 would share row 2's entry";
  EXPECT_EQ(0, queue.DequeueColorLayer(queue.GetColorLayer(1))) << "only the oldest leaves";
  // Drops the blank rows 0 and 1 from the old end and stops at row 2, which still has dots to
  // print.
  queue.FlushOldRasters();
  EXPECT_EQ(1, queue.GetCurrentQueueSize());
  EXPECT_EQ(0, queue.DequeueColorLayer(queue.GetColorLayer(2))) << "not while it holds dots";

  // Taking the clone also uses up the row's single pass. The queued row is empty from then on, but
  // the clone keeps its own bytes.
  const ColorLayer clone = queue.GetColorLayerClone(2, 0, 1);  // the one pass is read
  EXPECT_EQ((Bytes{0x33}), Span(clone));
  EXPECT_TRUE(queue.GetColorLayer(2)->IsEmpty());
  queue.FlushOldRasters();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_FALSE(queue.ContainData());
}

TEST_F(QueueTest, ReplicatedRowsShareTheirBytes) {
  Store(3, 0x44);
  // Adds rows 4 and 5 as further entries pointing at row 3's bytes, with line numbers of their
  // own.
  queue.CopyColorLayerAfter(3, 2);
  EXPECT_EQ(3, queue.GetCurrentQueueSize());
  unsigned char *first3 = nullptr, *first5 = nullptr;
  queue.GetColorLayer(3)->GetData(nullptr, &first3, nullptr, nullptr);
  queue.GetColorLayer(5)->GetData(nullptr, &first5, nullptr, nullptr);
  EXPECT_EQ(first3, first5);
  EXPECT_EQ(5u, queue.GetColorLayer(5)->GetRasterLineNumber());
  // Removes row 3 alone. Row 4 keeps its dots although the bytes were stored for row 3, since an
  // entry's emptiness is its own.
  queue.FlushTopLayers(1);
  EXPECT_EQ(2, queue.GetCurrentQueueSize());
  EXPECT_TRUE(queue.GetColorLayer(3)->IsEmpty());
  EXPECT_FALSE(queue.GetColorLayer(4)->IsEmpty());
  queue.FlushQueue();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(4, queue.CountNumEmptyLayersAtTop());
}

TEST_F(QueueTest, AFullRingGivesUpItsOldestRow) {
  for (uint32_t row = 0; row < 6; ++row) Store(row, static_cast<unsigned char>(0x10 + row));
  EXPECT_EQ(4, queue.GetCurrentQueueSize());
  // Row 1's entry now holds row 5 (5 mod 4 = 1), so a lookup has to compare the row number and not
  // just find the entry occupied.
  EXPECT_TRUE(queue.GetColorLayer(1)->IsEmpty());
  EXPECT_EQ((Bytes{0x12}), Span(*queue.GetColorLayer(2)));
  EXPECT_EQ((Bytes{0x15}), Span(*queue.GetColorLayer(5)));
}

TEST_F(QueueTest, AKeptRingKeepsOneBlockPerEntry) {
  // A later page asks for a smaller queue: the ring stays, and so must the
  // blocks of the rows it holds.
  ASSERT_EQ(1, queue.InitializeQueue(2, 8, 2, 1, 8, &scratch));
  EXPECT_EQ(4, queue.GetMaximumQueueSize());
  // All four rows are stored before the first is read back. With two blocks, rows 2 and 3 would
  // have overwritten the bytes of rows 0 and 1.
  for (uint32_t row = 0; row < 4; ++row) Store(row, static_cast<unsigned char>(0x20 + row));
  for (uint32_t row = 0; row < 4; ++row)
    EXPECT_EQ((Bytes{static_cast<unsigned char>(0x20 + row)}), Span(*queue.GetColorLayer(row))) << row;
}

TEST_F(QueueTest, MaxMovementWaitsForRowsWithPassesLeft) {
  Shingle50 shingler;
  Store(10, 0x01);
  ColorLayer* layer = queue.GetColorLayer(10);
  // Gives the row two passes. With both left the sum is 10 - 5 + 8 - 16 = -3, which wraps to a
  // huge value, so the limit of 16 applies; after one pass the factor becomes 2 and the result is
  // 5.
  layer->AssignShingler(&shingler);
  EXPECT_EQ(16, queue.CalculateMaxMovement(16, 0, 5));  // 10 - 5 + 8 x 1 - 16 wraps: the head size wins
  layer->Decrement(0);
  EXPECT_EQ(5, queue.CalculateMaxMovement(16, 0, 5));  // 10 - 5 + 8 x 2 - 16
}

}  // namespace
