// The frame cutter, the reader thread and the reply queue.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "devcomm/npa.h"
#include "framecutter.h"
#include "hostdevtest.h"
#include "npaioreader.h"
#include "response.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes hexBytes(const char* s) {
  Bytes out;
  unsigned v;
  int n;
  while (std::sscanf(s, "%2x%n", &v, &n) == 1) {
    out.push_back(static_cast<uint8_t>(v));
    s += n;
    while (*s == ' ') ++s;
  }
  return out;
}

// A cutter with a one-second stall that collects the bytes of its frames.
struct Collecting {
  std::vector<Bytes> frames;
  FrameCutter cutter{[this](NPA* f) {
                       frames.emplace_back(f->getNPAFrame(), f->getNPAFrame() + f->getFrameSize());
                       f->release();
                     },
                     1000};
};

// Frames a cutter emits for a stream delivered in the given pieces, after
// which the channel falls quiet (an ESC reply at the end ends there).
std::vector<Bytes> cut(const Bytes& stream, const std::vector<size_t>& pieces, size_t* dropped = nullptr) {
  Collecting c;
  std::vector<Bytes>& frames = c.frames;
  FrameCutter& cutter = c.cutter;
  size_t at = 0;
  for (size_t p : pieces) {
    cutter.feed(stream.data() + at, p, 0);
    at += p;
  }
  if (at < stream.size()) cutter.feed(stream.data() + at, stream.size() - at, 0);
  cutter.idle(1000);
  if (dropped) *dropped = cutter.dropped();
  return frames;
}

TEST(FrameCutter, StreamsGiveTheirFrames) {
  struct Case {
    const char* name;
    const char* stream;
    std::vector<const char*> frames;
  };
  const Case cases[] = {
      {"six-byte frame", "A5 00 03 01 02 03", {"A5 00 03 01 02 03"}},
      {"resynchronises byte by byte", "00 A5 00 03 01 02 03", {"A5 00 03 01 02 03"}},
      {"stray bytes between frames", "11 22 A5 00 04 40 01 02 00 33 44 A5 00 03 40 05 06",
       {"A5 00 04 40 01 02 00", "A5 00 03 40 05 06"}},
      {"length below 3 dropped", "A5 00 02 A5 00 03 01 02 03", {"A5 00 03 01 02 03"}},
      {"length 0 dropped", "A5 00 00 A5 00 03 01 02 03", {"A5 00 03 01 02 03"}},
      {"incomplete frame waits", "A5 00 05 40 01 02", {}},
      {"ESC reply wrapped", "1B 43 53 01 02", {"A5 00 05 1B 43 53 01 02"}},
      {"ESC without its letters", "1B 43", {}},
      {"frame then ESC reply", "A5 00 03 40 01 02 1B 43 53 07", {"A5 00 03 40 01 02", "A5 00 04 1B 43 53 07"}},
      {"ESC reply ends where a frame starts", "1B 43 53 41 42 A5 00 03 40 01 02",
       {"A5 00 05 1B 43 53 41 42", "A5 00 03 40 01 02"}},
      {"stray ESC before an acknowledgement and an alert",
       "1B A5 00 06 10 01 03 00 00 01 A5 00 05 40 F0 73 01 01",
       {"A5 00 06 10 01 03 00 00 01", "A5 00 05 40 F0 73 01 01"}},
      {"two stray bytes and ESC before a frame", "1B 43 A5 00 03 40 01 02", {"A5 00 03 40 01 02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = hexBytes(c.stream);
    const auto got = cut(stream, {stream.size()});
    ASSERT_EQ(got.size(), c.frames.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], hexBytes(c.frames[i]));
  }
}

TEST(FrameCutter, EscReplyTakesAtMost8300Bytes) {
  Bytes stream(9000, 0x20);
  stream[0] = 0x1B;
  stream[1] = 'C';
  stream[2] = 'S';
  size_t dropped = 0;
  const auto got = cut(stream, {stream.size()}, &dropped);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 8303u);
  EXPECT_EQ((got[0][1] << 8) | got[0][2], 8300);
  EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + 8300, got[0].begin() + 3));
  EXPECT_EQ(dropped, 700u);
}

// The same stream cut into any pieces gives the same frames: frames with
// any bytes in them, stray bytes, stray ESC bytes and ESC replies between.
TEST(FrameCutter, AnySplitGivesTheSameFrames) {
  std::mt19937 rng(7);
  Bytes stream;
  size_t frames = 0, escReplies = 0;
  for (int i = 0; i < 60; ++i) {
    const size_t length = 3 + rng() % 300;
    stream.push_back(0xA5);
    stream.push_back(static_cast<uint8_t>(length >> 8));
    stream.push_back(static_cast<uint8_t>(length));
    for (size_t k = 0; k < length; ++k) stream.push_back(static_cast<uint8_t>(rng()));
    ++frames;
    switch (i % 4) {
      case 0:
        stream.push_back(0x55);  // a stray byte
        break;
      case 1:
        stream.push_back(0x1B);  // a stray ESC
        break;
      case 2: {
        // An ESC reply: ESC 'C' 'S' and bytes that hold no start byte.
        for (uint8_t b : {0x1B, 0x43, 0x53}) stream.push_back(b);
        for (size_t k = rng() % 40; k > 0; --k) stream.push_back(static_cast<uint8_t>(rng() % 0xA5));
        ++escReplies;
        break;
      }
      default:
        break;
    }
  }
  const auto whole = cut(stream, {stream.size()});
  ASSERT_EQ(whole.size(), frames + escReplies);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<size_t> pieces;
    size_t left = stream.size();
    while (left) {
      const size_t p = std::min(left, static_cast<size_t>(1 + rng() % (trial % 2 ? 3 : 500)));
      pieces.push_back(p);
      left -= p;
    }
    ASSERT_EQ(cut(stream, pieces), whole) << "trial " << trial;
  }
}

TEST(FrameCutter, StalledFrameIsDroppedAfterTheStallTime) {
  Collecting c;
  std::vector<Bytes>& frames = c.frames;
  FrameCutter& cutter = c.cutter;
  const Bytes partial = hexBytes("A5 00 05 40 01");
  cutter.feed(partial.data(), partial.size(), 5000);
  cutter.idle(5999);
  EXPECT_EQ(cutter.pending(), partial.size());
  cutter.idle(6000);
  EXPECT_EQ(cutter.pending(), 0u);
  // The rest of the stalled frame arrives late and is no frame start.
  const Bytes rest = hexBytes("02 00 00 A5 00 03 40 01 02");
  cutter.feed(rest.data(), rest.size(), 6500);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], hexBytes("A5 00 03 40 01 02"));

  // A stray start byte claims 0xA500 bytes; once it stalls, the frame it
  // swallowed comes out.
  const Bytes stray = hexBytes("A5 A5 00 03 40 07 08");
  cutter.feed(stray.data(), stray.size(), 7000);
  EXPECT_EQ(frames.size(), 1u);
  cutter.idle(8000);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], hexBytes("A5 00 03 40 07 08"));
}

// An adapter that hands out scripted chunks, then nothing.
class ScriptedAdapter : public IOAdapterIF {
 public:
  explicit ScriptedAdapter(std::deque<Bytes> chunks) : chunks_(std::move(chunks)) {}
  int open() override { return IO_OPEN_LOCAL; }
  int close() override { return IO_CLOSE_OK; }
  int waitUntilReadable(unsigned int ms) override {
    if (!drained()) return IO_READABLE;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5u)));
    return IO_TIMEOUT;
  }
  int read(unsigned char* buffer, unsigned int size, unsigned int& count) override {
    std::lock_guard<std::mutex> lock(m_);
    if (chunks_.empty()) return IO_READ_NONE;
    Bytes& c = chunks_.front();
    const unsigned n = std::min<unsigned>(size, static_cast<unsigned>(c.size()));
    std::memcpy(buffer, c.data(), n);
    c.erase(c.begin(), c.begin() + n);
    if (c.empty()) chunks_.pop_front();
    count = n;
    return IO_READ_OK;
  }
  int write(unsigned char*, unsigned int, unsigned int&) override { return IO_WRITE_FAILED; }
  int sendFile(int, unsigned int, unsigned int&) override { return IO_WRITE_FAILED; }
  int getZeroConfigInfo(std::string&, std::string&, std::string&, std::string&) override { return IO_READ_NONE; }
  bool drained() {
    std::lock_guard<std::mutex> lock(m_);
    return chunks_.empty();
  }

 private:
  std::mutex m_;
  std::deque<Bytes> chunks_;
};

// Remembers the reference count each frame had when it arrived.
class CountingReceiver : public Response {
 public:
  void receive(NPA* frame) override {
    counts.push_back(frame->getRefCount());
    Response::receive(frame);
  }
  std::vector<int> counts;
};

TEST(NPAIOReader, FrameReachesEveryReceiverAsOneSharedObject) {
  hostdevtest::Scale scale(50);
  // One byte per read, as a back channel may deliver it.
  std::deque<Bytes> chunks;
  for (uint8_t b : hexBytes("A5 00 03 01 02 03")) chunks.push_back({b});
  ScriptedAdapter adapter(chunks);
  NPAIOReader reader(&adapter);
  CountingReceiver first, second;
  reader.addReceiver(&first);
  reader.addReceiver(&first);  // registered once
  reader.addReceiver(&second);
  EXPECT_EQ(reader.endIOReaderThread(), READER_STARTED);  // none was running
  ASSERT_EQ(reader.startIOReaderThread(), READER_STARTED);
  EXPECT_EQ(reader.startIOReaderThread(), READER_STARTED);  // never a second thread
  second.setResponseTimeout(100);
  ASSERT_TRUE(second.waitForResponse());
  EXPECT_EQ(reader.endIOReaderThread(), READER_JOINED);
  EXPECT_EQ(reader.endIOReaderThread(), READER_STARTED);

  ASSERT_EQ(first.counts, std::vector<int>{2});
  ASSERT_EQ(second.counts, std::vector<int>{3});
  NPA* a = first.getResponse();
  NPA* b = second.getResponse();
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->getRefCount(), 2);  // the reader dropped its own
  EXPECT_EQ(a->getFrameSize(), 6u);
  a->release();
  EXPECT_EQ(b->getRefCount(), 1);
  b->release();  // the last one frees frame and bytes (ASan checks both)
  EXPECT_EQ(first.getResponse(), nullptr);
  reader.removeReceiver(&first);
  reader.removeReceiver(&first);  // not registered: nothing changes
}

TEST(NPAIOReader, FramesWithoutReceiverAreFreed) {
  hostdevtest::Scale scale(50);
  ScriptedAdapter adapter({hexBytes("A5 00 03 01 02 03 A5 00 03 04 05 06")});
  NPAIOReader reader(&adapter);
  ASSERT_EQ(reader.startIOReaderThread(), READER_STARTED);
  for (int i = 0; i < 1000 && !adapter.drained(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(reader.endIOReaderThread(), READER_JOINED);  // leaks would show under ASan
}

TEST(Response, WaitsAnswerQueuedFramesAndLatchTheirTimeOut) {
  hostdevtest::Scale scale(20);
  Response r;
  r.setResponseTimeout(4);
  r.receive(new NPA(6u));  // nobody waits: queued, no signal
  EXPECT_TRUE(r.waitForResponse());
  r.getResponse()->release();

  EXPECT_FALSE(r.waitForResponse());  // empty: runs out
  EXPECT_TRUE(r.waitExceeded());
  r.receive(new NPA(6u));
  EXPECT_FALSE(r.waitForResponse());  // latched, even with a frame queued
  r.resetWaitFlag();
  EXPECT_TRUE(r.waitForResponse());
  r.clearResponses();
  EXPECT_EQ(r.getResponse(), nullptr);
}

TEST(Response, StraySignalEndsAWaitWithoutAFrame) {
  hostdevtest::Scale scale(20);
  Response r;
  r.setResponseTimeout(4);
  pthread_kill(pthread_self(), HOSTDEV_WAKE_SIGNAL);
  EXPECT_TRUE(r.waitForResponse());
  EXPECT_EQ(r.getResponse(), nullptr);
  EXPECT_FALSE(r.waitForResponse());  // nothing pending any more
}

// A frame queued at any moment around the waiter's emptiness test still
// ends its wait: a lost wake-up would run into the time-out.
TEST(Response, NoWakeUpIsLostAcrossManyRaces) {
  const int kRounds = 100000;
  Response r;
  r.setResponseTimeout(10);
  std::atomic<int> consumed{0};
  std::atomic<bool> lost{false};
  std::thread waiter([&] {
    for (int i = 0; i < kRounds && !lost; ++i) {
      NPA* f;
      while (!(f = r.getResponse())) {
        if (!r.waitForResponse()) {
          lost = true;
          return;
        }
      }
      f->release();
      consumed.store(i + 1);
    }
  });
  std::mt19937 rng(3);
  for (int i = 0; i < kRounds && !lost; ++i) {
    for (unsigned spin = rng() % 64; spin; --spin) std::atomic_signal_fence(std::memory_order_seq_cst);
    r.receive(new NPA(6u));
    while (consumed.load() <= i && !lost) std::this_thread::yield();
  }
  waiter.join();
  EXPECT_FALSE(lost);
  EXPECT_EQ(consumed.load(), kRounds);
}

}  // namespace
