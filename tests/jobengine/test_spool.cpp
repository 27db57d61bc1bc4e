// The spool over the scripted device: whole blocks while the job runs, the
// rest at the flush, resends of refused blocks, the device's cancel, the
// spool's own cancel, writes larger than the ring, and the resend time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "scripteddevice.h"
#include "spool/spool.h"
#include "spoolsource.h"

namespace {

using std::chrono::milliseconds;
using spooltest::Source;

constexpr unsigned kBlock = Spool::kBlockSize;
// Pauses short enough for tests; the time-out long enough never to be hit
// where a test does not mean to.
const SpoolTimes kFast{milliseconds(5), milliseconds(20000)};

TEST(Spool, ASmallWriteGoesOutAtTheFlush) {
  scripted::Device device;
  const scripted::Bytes data = Source(100, 1);
  {
    Spool spool(&device, kFast);
    ASSERT_EQ(0, spool.start());
    EXPECT_EQ(Spool::WRITTEN, spool.sendPrintData(const_cast<unsigned char*>(data.data()), 100));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(0u, device.sends());
    spool.flush();
    spool.join();
    // The spool has ended: later bytes are refused, not left in the ring.
    EXPECT_EQ(Spool::CANCELLED, spool.sendPrintData(const_cast<unsigned char*>(data.data()), 100));
  }
  EXPECT_EQ(std::vector<int>{100}, device.blocks());
  EXPECT_EQ(data, device.received());
}

TEST(Spool, WholeBlocksWhileRunningTheRestAtTheFlush) {
  scripted::Device device;
  const scripted::Bytes data = Source(70000, 2);
  Spool spool(&device, kFast);
  ASSERT_EQ(Spool::WRITTEN, spool.sendPrintData(const_cast<unsigned char*>(data.data()), 70000));
  ASSERT_EQ(0, spool.start());
  ASSERT_TRUE(device.waitForSends(2, 5000));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ((std::vector<int>{32692, 32692}), device.blocks());
  EXPECT_EQ(4616u, spool.bufferedBytes());
  spool.flush();
  spool.join();
  EXPECT_EQ((std::vector<int>{32692, 32692, 4616}), device.blocks());
  EXPECT_EQ(data, device.received());
  EXPECT_FALSE(spool.failed());
}

// A requery sends the same block again after the pause; the ring is not
// read in between. Every other refusal is resent the same way.
TEST(Spool, RefusedBlocksGoAgainWithoutReadingTheRing) {
  for (int refusal : {HDC_REQUERY, HDC_FAILED, HDC_BUSY, HDC_COMMANDERROR, HDC_WAITEXCEEDED}) {
    scripted::Device device;
    const scripted::Bytes data = Source(70000, 3);
    Spool spool(&device, kFast);
    struct Call {
      scripted::Bytes block;
      unsigned long buffered;
      std::chrono::steady_clock::time_point at;
    };
    std::vector<Call> calls;
    device.setPrintDataHandler([&](const unsigned char* bytes, int n) {
      calls.push_back({scripted::Bytes(bytes, bytes + n), spool.bufferedBytes(), std::chrono::steady_clock::now()});
      return calls.size() == 1 ? refusal : HDC_SUCCESS;
    });
    ASSERT_EQ(Spool::WRITTEN, spool.sendPrintData(const_cast<unsigned char*>(data.data()), 70000));
    ASSERT_EQ(0, spool.start());
    spool.flush();
    spool.join();
    ASSERT_EQ(4u, calls.size()) << refusal;
    EXPECT_EQ(calls[0].block, calls[1].block) << refusal;
    // The refused block stays in the ring until the device takes it.
    EXPECT_EQ(70000u, calls[0].buffered) << refusal;
    EXPECT_EQ(70000u - kBlock, calls[2].buffered) << refusal;
    EXPECT_EQ(calls[0].buffered, calls[1].buffered) << refusal;
    EXPECT_GE(calls[1].at - calls[0].at, kFast.resendPause) << refusal;
    EXPECT_EQ(data, device.received()) << refusal;
  }
}

TEST(Spool, ARequeryDuringTheFlushResendsTheLastBlock) {
  scripted::Device device;
  device.script("sendPrintData", {HDC_REQUERY, HDC_BUSY});
  const scripted::Bytes data = Source(100, 4);
  {
    Spool spool(&device, kFast);
    ASSERT_EQ(0, spool.start());
    spool.sendPrintData(const_cast<unsigned char*>(data.data()), 100);
    spool.flush();
  }
  EXPECT_EQ(3u, device.sends());
  EXPECT_EQ(data, device.received());
}

// The device cancelled the job: the ring is emptied, the writer waiting for
// room is woken with "cancelled", and so is every later write.
TEST(Spool, DeviceCancelEmptiesTheRingAndReleasesTheWriter) {
  scripted::Device device;
  device.setPrintDataHandler([](const unsigned char*, int) {
    // Long enough for the writer to be waiting for room.
    std::this_thread::sleep_for(milliseconds(50));
    return HDC_CANCELLED;
  });
  scripted::Bytes data = Source(600000, 5);
  Spool spool(&device, kFast);
  ASSERT_EQ(0, spool.start());
  EXPECT_EQ(Spool::CANCELLED, spool.sendPrintData(data.data(), static_cast<int>(data.size())));
  EXPECT_EQ(Spool::CANCELLED, spool.sendPrintData(data.data(), 10));
  spool.join();
  spool.join();
  EXPECT_EQ(0u, spool.bufferedBytes());
  EXPECT_EQ(1u, device.sends());
  EXPECT_FALSE(spool.failed());
}

TEST(Spool, CancelBeforeStartSendsNothing) {
  scripted::Device device;
  scripted::Bytes data = Source(100, 6);
  {
    Spool spool(&device, kFast);
    EXPECT_EQ(0, spool.cancel());
    EXPECT_EQ(Spool::CANCELLED, spool.sendPrintData(data.data(), 100));
    EXPECT_EQ(0, spool.start());
    spool.flush();
  }
  EXPECT_EQ(0u, device.sends());
}

TEST(Spool, CancelReleasesAWaitingWriter) {
  scripted::Device device;
  std::atomic<bool> release{false};
  device.setPrintDataHandler([&](const unsigned char*, int) {
    while (!release) std::this_thread::sleep_for(milliseconds(1));
    return HDC_SUCCESS;
  });
  scripted::Bytes data = Source(2 * Spool::kRingSize, 7);
  Spool spool(&device, kFast);
  ASSERT_EQ(0, spool.start());
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(50));
    spool.cancel();
    release = true;
  });
  EXPECT_EQ(Spool::CANCELLED, spool.sendPrintData(data.data(), static_cast<int>(data.size())));
  canceller.join();
  spool.join();
  EXPECT_EQ(0u, spool.bufferedBytes());
}

// A write longer than the ring less one block goes in pieces, in order;
// nothing or no bytes writes nothing.
TEST(Spool, LongWritesAreSplitAndArriveWhole) {
  scripted::Device device;
  scripted::Bytes data = Source(3 * Spool::kRingSize + 12345, 8);
  Spool spool(&device, kFast);
  ASSERT_EQ(0, spool.start());
  EXPECT_EQ(Spool::NOT_WRITTEN, spool.sendPrintData(nullptr, 10));
  EXPECT_EQ(Spool::NOT_WRITTEN, spool.sendPrintData(data.data(), 0));
  EXPECT_EQ(Spool::NOT_WRITTEN, spool.sendPrintData(data.data(), -5));
  EXPECT_EQ(Spool::WRITTEN, spool.sendPrintData(data.data(), static_cast<int>(data.size())));
  spool.flush();
  spool.join();
  EXPECT_EQ(data, device.received());
  const std::vector<int> blocks = device.blocks();
  for (size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_EQ(static_cast<int>(kBlock), blocks[i]) << i;
}

TEST(Spool, RandomSizesAcrossTheWrapKeepOrder) {
  scripted::Device device;
  scripted::Bytes data = Source(6 * 1000 * 1000, 9);
  Spool spool(&device, kFast);
  ASSERT_EQ(0, spool.start());
  std::mt19937 random(9);
  for (size_t at = 0; at < data.size();) {
    const size_t n = std::min<size_t>(1 + random() % 70000, data.size() - at);
    ASSERT_EQ(Spool::WRITTEN, spool.sendPrintData(data.data() + at, static_cast<int>(n)));
    at += n;
  }
  spool.flush();
  spool.join();
  EXPECT_EQ(data, device.received());
}

// A block the device never takes ends the spool as failed within the
// (scaled) resend time-out, while sending and while flushing; the waiting
// writer and every later write get "cancelled".
TEST(Spool, TheResendTimeOutEndsInFailure) {
  const SpoolTimes times{milliseconds(5), milliseconds(200)};
  for (bool whileFlushing : {false, true}) {
    scripted::Device device;
    device.setPrintDataHandler([](const unsigned char*, int) { return HDC_FAILED; });
    scripted::Bytes data = Source(2 * Spool::kRingSize, 10);
    Spool spool(&device, times);
    ASSERT_EQ(0, spool.start());
    const auto begin = std::chrono::steady_clock::now();
    if (whileFlushing) {
      EXPECT_EQ(Spool::WRITTEN, spool.sendPrintData(data.data(), 100));
      spool.flush();
    } else {
      // Fills the ring: the writer waits for room that never comes.
      EXPECT_EQ(Spool::CANCELLED, spool.sendPrintData(data.data(), static_cast<int>(data.size())));
    }
    spool.join();
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(spool.failed()) << whileFlushing;
    EXPECT_GE(took, times.resendTimeout) << whileFlushing;
    EXPECT_LT(took, milliseconds(5000)) << whileFlushing;
    EXPECT_EQ(Spool::CANCELLED, spool.sendPrintData(data.data(), 10)) << whileFlushing;
    // Resent after pauses, not in a spin.
    EXPECT_LE(device.sends(), 200 / 5 + 5u) << whileFlushing;
  }
}

TEST(Spool, DeletingAStartedSpoolThatWasNeverFlushedDoesNotHang) {
  scripted::Device device;
  scripted::Bytes data = Source(100, 11);
  {
    Spool spool(&device, kFast);
    ASSERT_EQ(0, spool.start());
    spool.sendPrintData(data.data(), 100);
  }
  EXPECT_EQ(0u, device.sends());
  Spool never(nullptr, kFast);
  EXPECT_EQ(1, never.start());
  EXPECT_EQ(Spool::CANCELLED, never.sendPrintData(data.data(), 100));
}

}  // namespace
