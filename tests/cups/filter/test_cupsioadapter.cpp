// The CUPS channel adapter: which queues are network channels, the tickle,
// envelopes cut by their length, short reads that lose nothing, writes that
// fail, and frames of two threads that never interleave.
#include <gtest/gtest.h>

#include <thread>

#include "backchannel.h"

using Bytes = std::vector<unsigned char>;

namespace {
// Ties one adapter to the scripted back channel behind it, so a test can queue chunks before a
// read and inspect written after a write. The order of the members matters: wrapper takes the
// addresses of written and chunks, and adapter is built from wrapper, so adapter has to stay last.
struct Channel {
  Bytes written;
  std::deque<Bytes> chunks;
  ScriptedBackChannel* wrapper = new ScriptedBackChannel(&written, &chunks);
  CupsIOAdapter adapter;
  explicit Channel(const char* uri) : adapter(wrapper, uri) {}

  // Reads as the device's reader does: `ask` bytes at a time until the
  // back channel has nothing more.
  Bytes readAll(unsigned ask) {
    Bytes out;
    for (int i = 0; i < 1000; ++i) {
      unsigned char buf[64];
      unsigned count = 0;
      int status = adapter.read(buf, ask, count);
      if (status != IO_READ_OK) break;
      if (count == 0 && chunks.empty()) break;
      out.insert(out.end(), buf, buf + count);
    }
    return out;
  }
};
// Has the nine-byte shape of an envelope header, but ends in 1 with no payload byte behind it; the
// first frame follows directly.
const Bytes kTickle = {0x48, 0x42, 0x4E, 0x33, 0x00, 0x00, 0x00, 0x00, 0x01};
Bytes envelope(const Bytes& payload) {
  // The last two header bytes hold the payload length, high byte first: a 5-byte reply gives 00
  // 05.
  Bytes b = {0x48, 0x42, 0x4E, 0x33, 0x00, 0, 0, static_cast<unsigned char>(payload.size() >> 8),
             static_cast<unsigned char>(payload.size())};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
}  // namespace

TEST(CupsIOAdapter, NetworkQueuesByTheirScheme) {
  const struct {
    const char* uri;
    bool network;
  } cases[] = {
      {"socket://10.0.0.5:9100", true}, {"cvnet://printer?ip=127.0.0.1", true}, {"abcde://x", true},
      {"usb://x/y", false},             {"cvnsim:/tmp/x", false},               {"socket", true},
      {"sockets://x", false},           {"ipp://host/printers/q", false},       {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri ? c.uri : "(none)");
    EXPECT_EQ(CupsIOAdapter::isNetworkUri(c.uri), c.network);
    Channel ch(c.uri);
    EXPECT_EQ(ch.adapter.open(), c.network ? IO_OPEN_NETWORK : IO_OPEN_LOCAL);
  }
  unsetenv("DEVICE_URI");
  // The default constructor is given no URI and takes it from DEVICE_URI, so the variable has to
  // be set before the adapter is built.
  setenv("DEVICE_URI", "socket://127.0.0.1:9100", 1);
  CupsIOAdapter fromEnvironment;
  EXPECT_TRUE(fromEnvironment.isNetwork());
  unsetenv("DEVICE_URI");
}

TEST(CupsIOAdapter, OneTickleBeforeTheFirstNetworkWrite) {
  Channel net("socket://127.0.0.1:9100");
  unsigned char frame[] = {0xA5, 0x00, 0x05, 0x01};
  unsigned count = 0;
  ASSERT_EQ(net.adapter.write(frame, 4, count), IO_WRITE_OK);
  // The tickle goes out inside this call, yet count covers the caller's 4 bytes only, not the 9 in
  // front of them.
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(net.adapter.write(frame, 4, count), IO_WRITE_OK);
  Bytes expected = kTickle;
  expected.insert(expected.end(), frame, frame + 4);
  expected.insert(expected.end(), frame, frame + 4);
  EXPECT_EQ(net.written, expected);

  Channel local("usb://x/y");
  ASSERT_EQ(local.adapter.write(frame, 4, count), IO_WRITE_OK);
  EXPECT_EQ(local.written, Bytes(frame, frame + 4));
}

TEST(CupsIOAdapter, WritesGoOutWholeOrFail) {
  Channel ch("usb://x/y");
  // At 3 bytes a call, 100 bytes need 34 calls, the last carrying a single byte, so the adapter
  // has to loop and advance by each partial count.
  ch.wrapper->writeLimit = 3;  // a pipe that takes a little at a time
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  unsigned count = 0;
  EXPECT_EQ(ch.adapter.write(data.data(), 100, count), IO_WRITE_OK);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(ch.written, data);
  ch.wrapper->writeStatus = IO_WRITE_FAILED;
  EXPECT_EQ(ch.adapter.write(data.data(), 100, count), IO_WRITE_FAILED);
  // count still held 100 from the write before, so the failing call must have reset it.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ch.adapter.sendFile(5, 10, count), IO_SENDFILE_UNSUPPORTED);
  EXPECT_EQ(ch.adapter.waitUntilReadable(0), IO_READABLE);
}

TEST(CupsIOAdapter, ClosedStandardOutputFailsTheWrite) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which would end the test process; ignored,
  // it becomes an ordinary write error.
  signal(SIGPIPE, SIG_IGN);
  CupsIOAdapter adapter(new CupsIOWrapper(p[1]), "usb://x/y");
  unsigned char byte = 1;
  // Starts at a value no one-byte write can give, so the zero below shows that the failing call
  // set it.
  unsigned count = 7;
  EXPECT_EQ(adapter.write(&byte, 1, count), IO_WRITE_FAILED);
  EXPECT_EQ(count, 0u);
  close(p[1]);
}

TEST(CupsIOAdapter, EnvelopesAreCutByTheirLength) {
  const Bytes reply = {0xA5, 0x00, 0x05, 0x40, 0x01};
  // The payload itself looks like a header announcing one byte. An adapter that searched the data
  // for headers would drop nine bytes and deliver only 0x99.
  const Bytes hbnPayload = {'H', 'B', 'N', '3', 0x00, 0x00, 0x00, 0x00, 0x01, 0x99};
  struct Case {
    const char* name;
    std::deque<Bytes> chunks;
    unsigned ask;
    Bytes expected;
  };
  // Becomes 33 bytes: 9 + 5 for the first envelope and 9 + 10 for the second. Stripping both
  // headers leaves the 15 bytes of both.
  Bytes two = envelope(reply);
  Bytes second = envelope(hbnPayload);
  two.insert(two.end(), second.begin(), second.end());
  Bytes both = reply;
  both.insert(both.end(), hbnPayload.begin(), hbnPayload.end());
  const Case cases[] = {
      {"header then frame, read 3 at a time", {envelope(reply)}, 3, reply},
      {"payload that begins with HBN stays data", {envelope(hbnPayload)}, 3, hbnPayload},
      {"two envelopes in one read", {two}, 3, both},
      {"two envelopes, large reads", {two}, 64, both},
      {"header arriving in pieces", {Bytes(two.begin(), two.begin() + 2), {}, Bytes(two.begin() + 2, two.begin() + 7),
        Bytes(two.begin() + 7, two.end())}, 3, both},
      {"one byte at a time", {}, 1, both},
      {"bare frames pass", {reply}, 3, reply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channel ch("socket://127.0.0.1:9100");
    ch.chunks = c.chunks;
    // Only the "one byte at a time" case comes without chunks; it gets the 33 bytes of two as 33
    // separate chunks.
    if (ch.chunks.empty())
      for (unsigned char b : two) ch.chunks.push_back({b});
    Bytes got;
    for (int i = 0; i < 200 && got.size() < c.expected.size(); ++i) {
      unsigned char buf[64];
      unsigned count = 0;
      // A read that brings nothing is no end here: the empty chunk times out in the middle of a
      // header, and the adapter must keep the bytes it already has. The limit of 200 turns a stuck
      // adapter into a failed comparison.
      if (ch.adapter.read(buf, c.ask, count) == IO_READ_OK) got.insert(got.end(), buf, buf + count);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CupsIOAdapter, LocalReadsPassTheBackChannelOn) {
  Channel ch("usb://x/y");
  // The first read takes 3 bytes and leaves 4 and 5 in the chunk; the next asks for 8 and gets
  // those 2. The empty chunk then has to surface as IO_READ_NONE.
  ch.chunks = {{1, 2, 3, 4, 5}, {}};
  unsigned char buf[8];
  unsigned count = 0;
  ASSERT_EQ(ch.adapter.read(buf, 3, count), IO_READ_OK);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(ch.adapter.read(buf, 8, count), IO_READ_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ch.adapter.read(buf, 8, count), IO_READ_NONE);
}

TEST(CupsIOAdapter, FramesOfTwoThreadsNeverInterleave) {
  Channel ch("socket://127.0.0.1:9100");
  // A 50-byte frame now takes 50 calls, and between any two of them the other thread could slip in
  // if the adapter did not hold it off.
  ch.wrapper->writeLimit = 1;  // every frame takes many write() calls
  auto writer = [&](unsigned char tag) {
    Bytes frame(50, tag);
    for (int i = 0; i < 200; ++i) {
      unsigned count = 0;
      ch.adapter.write(frame.data(), 50, count);
    }
  };
  std::thread a(writer, 0xAA), b(writer, 0xBB);
  a.join();
  b.join();
  // 9 + 20000 bytes: both threads race for the first write, and still just one tickle may go out.
  ASSERT_EQ(ch.written.size(), kTickle.size() + 2 * 200 * 50);
  EXPECT_EQ(Bytes(ch.written.begin(), ch.written.begin() + 9), kTickle);
  // Frames are equally long, so each starts at 9 plus a multiple of 50, and one foreign byte in a
  // slot shows as a second tag.
  for (size_t at = 9; at < ch.written.size(); at += 50)
    for (size_t i = 1; i < 50; ++i) ASSERT_EQ(ch.written[at + i], ch.written[at]) << "frame at " << at;
}
