// The ring: all-or-nothing reads and writes, the full and empty states, and
// order across the wrap against a plain queue.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "spool/circularbuffer.h"

namespace {

// Fills the ring to its last byte in one write and empties it in one read, so both end states are
// reached exactly, with no slot held back to tell full from empty.
TEST(CircularBuffer, FullAtCapacityAndAllOrNothing) {
  const unsigned long capacity = 0x80000;
  CircularBuffer ring(capacity);
  EXPECT_TRUE(ring.isEmpty());
  EXPECT_EQ(capacity, ring.getAvailableSpace());
  std::vector<unsigned char> data(capacity);
  // The pattern repeats only after 256 bytes, so a block shifted by less than that does not
  // compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + 5);
  ASSERT_TRUE(ring.writeBytes(data.data(), capacity));
  EXPECT_TRUE(ring.isFull());
  EXPECT_EQ(0u, ring.getAvailableSpace());
  EXPECT_EQ(capacity, ring.getAvailableBytes());
  const unsigned char one = 1;
  EXPECT_FALSE(ring.writeBytes(&one, 1));

  // The spare byte gives the oversized request room. That refused read must take nothing out, or
  // the full read after it would fail.
  std::vector<unsigned char> back(capacity + 1);
  EXPECT_FALSE(ring.readBytes(back.data(), capacity + 1));
  ASSERT_TRUE(ring.readBytes(back.data(), capacity));
  back.resize(capacity);
  EXPECT_EQ(data, back);
  EXPECT_TRUE(ring.isEmpty());

  ASSERT_TRUE(ring.writeBytes(data.data(), 100));
  ring.flush();
  EXPECT_TRUE(ring.isEmpty());
  // A null pointer is accepted with a count of zero and refused with a count of one.
  EXPECT_TRUE(ring.writeBytes(nullptr, 0));
  EXPECT_FALSE(ring.writeBytes(nullptr, 1));
  EXPECT_FALSE(ring.readBytes(nullptr, 1));
}

// The deque is the reference: each request must succeed exactly when the model says it can, and
// bytes must leave in the order they entered.
TEST(CircularBuffer, RandomSizesAcrossTheWrapKeepOrder) {
  const unsigned long capacity = 997;
  CircularBuffer ring(capacity);
  std::deque<unsigned char> model;
  // The fixed seed gives the same steps on every run, so a failing step number can be reproduced.
  std::mt19937 random(31);
  unsigned char next = 0;
  std::vector<unsigned char> buf(capacity + 10);
  for (int step = 0; step < 20000; ++step) {
    // Sizes run from 0 to 1006, so 998 and above are refused even by an empty ring.
    const unsigned long n = random() % (capacity + 10);
    if (random() % 2) {
      for (unsigned long i = 0; i < n; ++i) buf[i] = next++;
      const bool fits = model.size() + n <= capacity;
      ASSERT_EQ(fits, ring.writeBytes(buf.data(), n)) << step;
      // A refused write must not use up values. From 10, filling 300 bytes leaves `next` at 54,
      // and taking 300 back modulo 256 gives 10 again.
      if (fits) model.insert(model.end(), buf.begin(), buf.begin() + static_cast<long>(n));
      else next = static_cast<unsigned char>(next - n);
    } else {
      const bool enough = model.size() >= n;
      ASSERT_EQ(enough, ring.readBytes(buf.data(), n)) << step;
      // Skips the count checks below as well; a later step that gets past this point makes them.
      if (!enough) continue;
      for (unsigned long i = 0; i < n; ++i) {
        ASSERT_EQ(model.front(), buf[i]) << step;
        model.pop_front();
      }
    }
    ASSERT_EQ(model.size(), ring.getAvailableBytes());
    ASSERT_EQ(capacity - model.size(), ring.getAvailableSpace());
  }
}

}  // namespace
