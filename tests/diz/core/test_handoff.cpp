// The hand-off between two stages of the element chain: what the stage
// behind receives (order, bytes, answers) against a direct push, the rule for
// a line the stage behind refuses, the bound on what is queued, and stopping
// with lines still queued.
#include <diz/estagehandoff.h>
#include <diz/qobjects.h>
#include <zyta/pad.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The stage behind: records every item it receives (type, line, bytes,
// thread). Answers 0 for the line `refuseLine` and for items of type
// `refuseType`; holds the line `holdLine` until released.
class Behind : public ZYTA::EObject {
 public:
  struct Seen {
    unsigned short type;
    uint32_t line;
    std::vector<unsigned char> bytes;
    std::thread::id thread;
  };

  Behind() { AddNewSinkPad(0); }

  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    Seen seen{item->GetType(), 0, {}, std::this_thread::get_id()};
    if (item->GetType() == QT_CMYK_CONTONE_RASTER || item->GetType() == QT_CMYK_BINARY_RASTER) {
      QRaster* r = static_cast<QRaster*>(item);
      seen.line = r->m_b4YStart;
      seen.bytes.assign(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
      std::unique_lock<std::mutex> guard(lock);
      if (r->m_b4YStart == holdLine) {
        holding = true;
        changed.notify_all();
        changed.wait(guard, [&] { return !holding; });
      }
    }
    std::lock_guard<std::mutex> guard(lock);
    received.push_back(seen);
    changed.notify_all();
    if (item->GetType() == refuseType) return 0;
    const bool line = item->GetType() == QT_CMYK_CONTONE_RASTER;
    return line && static_cast<QRaster*>(item)->m_b4YStart == refuseLine ? 0 : 1;
  }

  // Waits (up to a generous deadline) until the held line has arrived.
  bool WaitHolding() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(30), [&] { return holding; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock);
    holding = false;
    holdLine = ~0u;
    changed.notify_all();
  }
  std::vector<Seen> Received() {
    std::lock_guard<std::mutex> guard(lock);
    return received;
  }

  uint32_t refuseLine = ~0u;
  unsigned short refuseType = 0xFFFF;
  uint32_t holdLine = ~0u;

 private:
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false;
  std::vector<Seen> received;
};

// The sender's side: a hand-off for contone lines in front of `behind`, and
// one line item whose buffer is overwritten for every line, as the colour
// elements do.
class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, handOff.Initialize());
    handOff.GetSourcePad(0)->SetPeer(behind.GetSinkPad(0));
    line.m_b4BytesPerRaster = kBytes;
    line.m_b4PixelsPerRaster = kBytes;
    line.m_pbRasterData = buffer;
  }

  static std::vector<unsigned char> Content(uint32_t y) {
    std::vector<unsigned char> bytes(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<unsigned char>(y * 7 + i);
    return bytes;
  }

  int SendLine(uint32_t y) {
    const std::vector<unsigned char> bytes = Content(y);
    std::copy(bytes.begin(), bytes.end(), buffer);
    line.m_b4YStart = y;
    line.m_b4XStartOffsetPixel = y % 3;
    return handOff.DataArrived(&line, 0);
  }

  static constexpr uint32_t kBytes = 24;
  EStageHandOff handOff{QT_CMYK_CONTONE_RASTER};
  Behind behind;
  QCMYKContoneRaster line;
  unsigned char buffer[kBytes] = {};
};

TEST_F(HandOffTest, TheStageBehindGetsWhatADirectPushGives) {
  QStartPage start;
  QError error;
  QCMYKBinaryRaster other;  // another type keeps its place and is answered from behind
  unsigned char otherBytes[3] = {1, 2, 3};
  other.m_pbRasterData = otherBytes;
  other.m_b4BytesPerRaster = 3;
  other.m_b4YStart = 1000;
  QEndPage end;
  behind.refuseType = QT_ERROR;

  EXPECT_EQ(1, handOff.DataArrived(&start, 0));
  for (uint32_t y = 0; y < 40; ++y) {
    EXPECT_EQ(1, SendLine(y));
    if (y == 20) {
      EXPECT_EQ(0, handOff.DataArrived(&error, 0)) << "the answer from behind";
    }
    if (y == 30) {
      EXPECT_EQ(1, handOff.DataArrived(&other, 0));
    }
  }
  EXPECT_EQ(1, handOff.DataArrived(&end, 0));

  const std::vector<Behind::Seen> seen = behind.Received();
  ASSERT_EQ(44u, seen.size());
  EXPECT_EQ(QT_START_PAGE, seen[0].type);
  size_t at = 1;
  for (uint32_t y = 0; y < 40; ++y, ++at) {
    ASSERT_EQ(QT_CMYK_CONTONE_RASTER, seen[at].type) << at;
    EXPECT_EQ(y, seen[at].line);
    EXPECT_EQ(Content(y), seen[at].bytes) << "line " << y;
    EXPECT_NE(std::this_thread::get_id(), seen[at].thread);
    if (y == 20) {
      EXPECT_EQ(QT_ERROR, seen[++at].type);
    }
    if (y == 30) {
      EXPECT_EQ(1000u, seen[++at].line);
    }
  }
  EXPECT_EQ(QT_END_PAGE, seen[at].type);
}

// A refused line fails one later push, once: a later line, or else the end
// of the page. Nothing after the refused line reaches the stage behind until
// the next page.
TEST_F(HandOffTest, ARefusedLineFailsTheNextLineOrTheEndOfPage) {
  const struct {
    uint32_t refused, lines;
  } cases[] = {{5, 30}, {29, 30}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.refused << " of " << c.lines);
    EStageHandOff handOffHere(QT_CMYK_CONTONE_RASTER);
    Behind behindHere;
    ASSERT_EQ(1, handOffHere.Initialize());
    handOffHere.GetSourcePad(0)->SetPeer(behindHere.GetSinkPad(0));
    behindHere.refuseLine = c.refused;
    QStartPage start;
    QEndPage end;
    ASSERT_EQ(1, handOffHere.DataArrived(&start, 0));
    std::vector<int> answers;
    for (uint32_t y = 0; y < c.lines; ++y) {
      line.m_b4YStart = y;
      answers.push_back(handOffHere.DataArrived(&line, 0));
    }
    const int endAnswer = handOffHere.DataArrived(&end, 0);
    // The answers of the lines: ones, then zeros from the first refusal on.
    size_t firstZero = answers.size();
    for (size_t i = 0; i < answers.size(); ++i)
      if (!answers[i] && firstZero == answers.size()) firstZero = i;
    for (size_t i = firstZero; i < answers.size(); ++i) EXPECT_EQ(0, answers[i]) << i;
    EXPECT_GT(firstZero, size_t{c.refused}) << "a line cannot fail its own push";
    EXPECT_EQ(firstZero == answers.size() ? 0 : 1, endAnswer) << "reported exactly once";

    const std::vector<Behind::Seen> seen = behindHere.Received();
    ASSERT_EQ(c.refused + 3u, seen.size()) << "start, lines up to the refused one, end";
    EXPECT_EQ(c.refused, seen[c.refused + 1].line);
    EXPECT_EQ(QT_END_PAGE, seen.back().type);

    // The next page starts afresh.
    ASSERT_EQ(1, handOffHere.DataArrived(&start, 0));
    line.m_b4YStart = 100;
    EXPECT_EQ(1, handOffHere.DataArrived(&line, 0));
    EXPECT_EQ(1, handOffHere.DataArrived(&end, 0));
    EXPECT_EQ(100u, behindHere.Received()[c.refused + 4].line);
  }
}

// While the stage behind holds a line, the sender gets at most a ring's
// worth of lines ahead, then waits.
TEST_F(HandOffTest, TheSenderGetsOnlyARingAhead) {
  behind.holdLine = 0;
  std::mutex lock;
  unsigned sent = 0;
  std::thread sender([&] {
    for (uint32_t y = 0; y < 3 * EStageHandOff::kLines; ++y) {
      line.m_b4YStart = y;
      handOff.DataArrived(&line, 0);
      std::lock_guard<std::mutex> guard(lock);
      ++sent;
    }
  });
  ASSERT_TRUE(behind.WaitHolding());
  // The held line stays in the ring until it is taken; give the sender time
  // to fill the rest.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (sent >= EStageHandOff::kLines) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(EStageHandOff::kLines, sent);
  }
  behind.Release();
  sender.join();
  QEndPage end;
  EXPECT_EQ(1, handOff.DataArrived(&end, 0));
  EXPECT_EQ(3 * EStageHandOff::kLines + 1, behind.Received().size());
}

// Stopping drops what is queued; what the stage behind had begun ends first.
// Afterwards items pass straight through on the sender's thread.
TEST_F(HandOffTest, StopDropsQueuedLinesAndThenPassesStraightThrough) {
  behind.holdLine = 0;
  for (uint32_t y = 0; y < 10; ++y) EXPECT_EQ(1, SendLine(y));
  ASSERT_TRUE(behind.WaitHolding());
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    behind.Release();
  });
  handOff.Stop();
  releaser.join();
  std::vector<Behind::Seen> seen = behind.Received();
  ASSERT_FALSE(seen.empty());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(i, seen[i].line) << "a prefix, in order";
  const size_t before = seen.size();
  EXPECT_EQ(1, SendLine(77));
  seen = behind.Received();
  ASSERT_EQ(before + 1, seen.size());
  EXPECT_EQ(77u, seen.back().line);
  EXPECT_EQ(std::this_thread::get_id(), seen.back().thread);
}

}  // namespace
