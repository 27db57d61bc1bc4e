// The USB printer node transport, on the simulated adapter's pty.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "adaptersim/adaptersim.h"
#include "airsetup/usbtransport.h"
#include "airsetuptest.h"

namespace {

using adaptersim::AdapterSim;
using adaptersim::Answer;
using adaptersim::Request;
using airsetuptest::Bytes;

const Bytes kSSIDQuery = {0xA5, 0x00, 0x06, 0x50, 0xE0, 0xD8, 0x00, 0x28, 0x08};

// Owns the process's transport for one test.
struct Transport {
  USBTransport* t = USBTransport::GetInstance();
  ~Transport() { USBTransport::DestroyInstance(); }
  USBTransport* operator->() const { return t; }
};

struct PiecesCase {
  int readGapMs;
  int spacingMs;
  bool oneReply;
};

// A reply is every byte that arrives with gaps shorter than the read gap.
// Each case leaves a wide margin on the side it must not cross: a loaded
// machine stretches the adapter's answer and its pause between pieces, and
// the read's own wake-up, by far more than a few tens of milliseconds.
TEST(AirsetupTransport, ReplyEndsAtTheFirstLongGap) {
  const PiecesCase cases[] = {{600, 50, true}, {300, 1200, false}};
  const Bytes reply = {0xA5, 0x00, 0x0E, 0x40, 0xE0, 0xD8, 0x00, 0x28, 0x08, 0x00, 0x05, 'h', 'o', 'm', 'e', 0x00, 0x01};
  for (const PiecesCase& c : cases) {
    airsetuptest::ShortWaits waits(c.readGapMs);
    AdapterSim sim;
    ASSERT_TRUE(sim.ok());
    sim.script(Request::NetworkName, {Answer::raw(reply).split(6, c.spacingMs)});
    Transport t;
    ASSERT_EQ(t->CT_Open(sim.path().c_str()), 0);
    ASSERT_EQ(t->CT_Write(kSSIDQuery.data(), static_cast<int>(kSSIDQuery.size()), 0), 9);
    unsigned char buf[512];
    int n = t->CT_Read(buf, sizeof(buf));
    t->CT_Close();
    EXPECT_EQ(n, c.oneReply ? static_cast<int>(reply.size()) : 6) << c.spacingMs;
    EXPECT_EQ(Bytes(buf, buf + std::max(n, 0)), Bytes(reply.begin(), reply.begin() + std::max(n, 0)));
  }
}

TEST(AirsetupTransport, ReadStopsWhenTheBufferIsFull) {
  airsetuptest::ShortWaits waits;
  AdapterSim sim;
  sim.script(Request::NetworkName, {Answer::raw(Bytes(40, 0x11))});
  Transport t;
  ASSERT_EQ(t->CT_Open(sim.path().c_str()), 0);
  t->CT_Write(kSSIDQuery.data(), static_cast<int>(kSSIDQuery.size()), 0);
  unsigned char buf[16];
  EXPECT_EQ(t->CT_Read(buf, sizeof(buf)), 16);
  EXPECT_EQ(t->CT_Read(buf, sizeof(buf)), 16);
  EXPECT_EQ(t->CT_Read(buf, sizeof(buf)), 8);
}

// Larger than one write: goes out in pieces of at most 8192 bytes, whole.
TEST(AirsetupTransport, LongWriteArrivesWhole) {
  airsetuptest::ShortWaits waits;
  AdapterSim sim;
  Bytes frame(20000, 0x5A);
  frame[0] = 0xA5;
  frame[1] = static_cast<unsigned char>((frame.size() - 3) >> 8);
  frame[2] = static_cast<unsigned char>(frame.size() - 3);
  Transport t;
  ASSERT_EQ(t->CT_Open(sim.path().c_str()), 0);
  EXPECT_EQ(t->CT_Write(frame.data(), static_cast<int>(frame.size()), 0), 20000);
  ASSERT_TRUE(sim.waitForRequests(1, 5000));
  EXPECT_EQ(sim.received()[0].bytes, frame);
}

// Without a node, writes and reads fail at once and quietly.
TEST(AirsetupTransport, NoNode) {
  cvntest::TempDir dir("cvn-airsetup");
  Transport t;
  airsetuptest::Redirect err(2);
  EXPECT_EQ(t->CT_Open(dir.File("lp0").c_str()), -1);
  unsigned char buf[8] = {1};
  EXPECT_EQ(t->CT_Write(buf, 8, 0), 0);
  EXPECT_EQ(t->CT_Read(buf, 8), 0);
  EXPECT_EQ(t->CT_Close(), 0);
  EXPECT_EQ(err.text(), "");
}

// /proc/self/mem is ready at once and fails both ways at address 0.
TEST(AirsetupTransport, NodeErrors) {
  Transport t;
  unsigned char buf[8] = {};
  ASSERT_EQ(t->CT_Open("/proc/self/mem"), 0);
  {
    airsetuptest::Redirect err(2);
    EXPECT_EQ(t->CT_Read(buf, 8), 0);
    EXPECT_EQ(err.text(), "encountered error Input/output error while reading data.\n");
  }
  // A failed write closes the node: the read after it finds none.
  EXPECT_EQ(t->CT_Write(buf, 8, 0), 0);
  airsetuptest::Redirect err(2);
  EXPECT_EQ(t->CT_Read(buf, 8), 0);
  EXPECT_EQ(err.text(), "");
}

std::mutex gSeenMutex;
Bytes gSeen;
size_t gLargestPiece = 0;

void collect(unsigned char* bytes, int count) {
  std::lock_guard<std::mutex> lock(gSeenMutex);
  gSeen.insert(gSeen.end(), bytes, bytes + count);
  gLargestPiece = std::max(gLargestPiece, static_cast<size_t>(count));
}

TEST(AirsetupTransport, PollLoopHandsRepliesToTheCallbackUntilDestroyed) {
  AdapterSim sim;
  sim.setNetworkName(std::string(150, 'w'));
  adaptersim::Received query = AdapterSim::classify(kSSIDQuery);
  std::string name(150, 'w');
  Bytes payload(name.begin(), name.end());
  payload.push_back(0);
  const Bytes expected = AdapterSim::frame(query, Answer::payload(payload));
  {
    std::lock_guard<std::mutex> lock(gSeenMutex);
    gSeen.clear();
    gLargestPiece = 0;
  }
  USBTransport* t = USBTransport::GetInstance();
  ASSERT_EQ(t->CT_Open(sim.path().c_str()), 0);
  ASSERT_EQ(t->CT_RegisterReadCallback(collect), 0);
  EXPECT_EQ(t->CT_RegisterReadCallback(nullptr), 0);  // one loop, the callback kept
  t->CT_Write(kSSIDQuery.data(), static_cast<int>(kSSIDQuery.size()), 0);
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(gSeenMutex);
      if (gSeen.size() >= expected.size()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  USBTransport::DestroyInstance();  // stops and joins the loop
  std::lock_guard<std::mutex> lock(gSeenMutex);
  EXPECT_EQ(gSeen, expected);
  EXPECT_LE(gLargestPiece, static_cast<size_t>(USBTransport::kPollChunk));
}

TEST(AirsetupTransport, EntryPointsShareTheOneInstance) {
  CommTransport* c = create_USBTransport();
  EXPECT_EQ(c, USBTransport::GetInstance());
  EXPECT_EQ(destroy_USBTransport(c), 0);
  EXPECT_EQ(create_USBTransport(), c);  // destroy released nothing
  USBTransport::DestroyInstance();
  Transport fresh;
  EXPECT_EQ(fresh->CT_Close(), 0);
}

}  // namespace
