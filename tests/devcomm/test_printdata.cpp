// Print data: the packets as bytes, the unwrapped fallback, and the sender
// against the simulated printer: whole streams, requery, every error path,
// the network form, cancel and the character-set query.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <random>

#include "devcomm/devproto.h"
#include "hostdevtest.h"
#include "printdata.h"

// The request library's print-data builder, or none: the unwrapped fallback.
bool gNoPrintDataBuffer = false;
extern "C" unsigned char* npalib_createNPAPrintData(unsigned int size) {
  using Builder = unsigned char* (*)(unsigned int);
  static const auto real = reinterpret_cast<Builder>(dlsym(RTLD_NEXT, "npalib_createNPAPrintData"));
  return gNoPrintDataBuffer || !real ? nullptr : real(size);
}

namespace {

using hostdevtest::Rig;
using hostdevtest::Scale;
using hostdevtest::TestHDC;
using printersim::Bytes;

Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// The packet a buffer's bytes must become.
Bytes expectedPacket(uint32_t seq, bool first, const uint8_t* payload, size_t n, unsigned pad) {
  Bytes p = {0xA5, 0, 0, 0x10, 0x01, static_cast<uint8_t>(first ? 0x83 : 0x03)};
  const uint8_t s[4] = {static_cast<uint8_t>(seq >> 24), static_cast<uint8_t>(seq >> 16),
                        static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
  p.insert(p.end(), s, s + 4);
  p.push_back(0x10);
  p.push_back(static_cast<uint8_t>(pad));
  p.insert(p.end(), pad, 0);
  p.insert(p.end(), payload, payload + n);
  for (int i = 0; i < 16; ++i) p.insert(p.end(), s, s + 4);
  p[1] = static_cast<uint8_t>((p.size() - 3) >> 8);
  p[2] = static_cast<uint8_t>(p.size() - 3);
  return p;
}

// Every packet one buffer gives.
std::vector<Bytes> packetsOf(Bytes& data, bool pad, int sequence) {
  std::vector<Bytes> out;
  auto* pd = new NPAPrintData(data.data(), static_cast<int>(data.size()), pad);
  pd->setSequence(sequence);
  while (pd->hasPacket()) {
    pd->setPacket(false);
    out.emplace_back(pd->getNPAFrame(), pd->getNPAFrame() + pd->getPacketSize());
  }
  delete pd;
  return out;
}

TEST(NPAPrintData, FirstPacketIsByteExact) {
  Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const auto packets = packetsOf(data, false, 1);
  ASSERT_EQ(packets.size(), 1u);
  const Bytes head = {0xA5, 0x00, 0x53, 0x10, 0x01, 0x83, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00};
  ASSERT_EQ(packets[0].size(), 86u);
  EXPECT_EQ(Bytes(packets[0].begin(), packets[0].begin() + 12), head);
  EXPECT_EQ(Bytes(packets[0].begin() + 12, packets[0].begin() + 22), data);
  for (size_t at = 22; at < 86; at += 4) EXPECT_EQ(Bytes(packets[0].begin() + at, packets[0].begin() + at + 4), (Bytes{0, 0, 0, 1}));
}

TEST(NPAPrintData, BuffersBecomePackets) {
  struct Packet {
    size_t payload;  // bytes of the buffer in this packet
    unsigned pad;
    size_t size;
  };
  struct Case {
    const char* name;
    size_t length;
    bool pad;
    int sequence;
    std::vector<Packet> packets;
  };
  const Case cases[] = {
      {"second buffer: sequence 2, no start bit", 10, false, 2, {{10, 0, 86}}},
      {"4096-byte block", 4096, false, 7, {{4096, 0, 4172}}},
      {"a full packet", 32692, false, 3, {{32692, 0, 32768}}},
      {"one byte more: two packets", 32693, false, 3, {{32692, 0, 32768}, {1, 0, 77}}},
      {"full library buffer below a packet", 32616, false, 3, {{32616, 0, 32692}}},
      {"three packets", 3 * 32692 + 5, false, 9, {{32692, 0, 32768}, {32692, 0, 32768}, {32692, 0, 32768}, {5, 0, 81}}},
      {"pad on 5 bytes", 5, true, 2, {{5, 3, 84}}},
      {"pad on a multiple of 4", 8, true, 2, {{8, 0, 84}}},
      {"pad only on the last packet", 32692 + 6, true, 2, {{32692, 0, 32768}, {6, 2, 84}}},
      {"pad off on 5 bytes", 5, false, 2, {{5, 0, 81}}},
      {"empty buffer", 0, false, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = randomBytes(c.length, static_cast<unsigned>(c.length));
    const auto packets = packetsOf(data, c.pad, c.sequence);
    ASSERT_EQ(packets.size(), c.packets.size());
    size_t at = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
      const Packet& p = c.packets[i];
      const uint32_t seq = static_cast<uint32_t>(c.sequence + static_cast<int>(i));
      EXPECT_EQ(packets[i].size(), p.size);
      EXPECT_EQ(packets[i], expectedPacket(seq, false, data.data() + at, p.payload, p.pad)) << "packet " << i;
      at += p.payload;
    }
  }
}

TEST(NPAPrintData, StartBitAndNetworkForm) {
  Bytes data = randomBytes(40000, 1);
  auto* pd = new NPAPrintData(data.data(), static_cast<int>(data.size()), false);
  pd->setSequence(5);
  pd->setPacket(true);  // asked for: start bit although not sequence 1
  EXPECT_EQ(pd->getNPAFrame()[5], 0x83);
  pd->setPacket(false);  // the start bit of the packet before is gone
  EXPECT_EQ(pd->getNPAFrame()[5], 0x03);
  EXPECT_EQ(pd->getCurrentSequence(), 7);
  pd->setNetworkSkipBytes();
  EXPECT_EQ(pd->getNPAFrame()[3], 0x00);
  EXPECT_EQ(pd->getNPAFrame()[5], 0x83);
  delete pd;
}

TEST(NPAPrintData, UnusableArgumentsGiveNoPacketBuffer) {
  std::unique_ptr<NPAPrintData, void (*)(NPAPrintData*)> none(new NPAPrintData(nullptr, 5, false),
                                                              [](NPAPrintData* p) { delete p; });
  EXPECT_FALSE(none->isNPASupported());
  EXPECT_FALSE(none->hasPacket());
  Bytes b(4);
  auto* negative = new NPAPrintData(b.data(), -1, false);
  EXPECT_FALSE(negative->isNPASupported());
  delete negative;
}

// Without the library's buffer the bytes go out as they are, in chunks of
// up to 32768, each with its own sequence number.
TEST(NPAPrintData, UnwrappedFallback) {
  gNoPrintDataBuffer = true;
  for (size_t length : {size_t(100), size_t(40000), size_t(32768 * 2)}) {
    SCOPED_TRACE(length);
    Bytes data = randomBytes(length, 3);
    auto* pd = new NPAPrintData(data.data(), static_cast<int>(length), true);
    ASSERT_TRUE(pd->isNPASupported());
    EXPECT_FALSE(pd->isWrapped());
    pd->setSequence(4);
    Bytes joined;
    std::vector<int> sizes;
    while (pd->hasPacket()) {
      pd->setPacket(false);
      pd->setNetworkSkipBytes();  // leaves a raw chunk alone
      sizes.push_back(pd->getPacketSize());
      joined.insert(joined.end(), pd->getNPAFrame(), pd->getNPAFrame() + pd->getPacketSize());
    }
    EXPECT_EQ(joined, data);
    for (int s : sizes) EXPECT_LE(s, 32768);
    EXPECT_EQ(pd->getCurrentSequence(), 4 + static_cast<int>(sizes.size()));
    delete pd;
  }
  gNoPrintDataBuffer = false;
}

// ---- the sender against the simulated printer ------------------------------------

// Sequence numbers and start bits of the packets the printer saw.
std::vector<uint32_t> sequencesOf(const std::vector<Bytes>& requests) {
  std::vector<uint32_t> seqs;
  for (const Bytes& r : requests) seqs.push_back(printersim::readPacket(r).sequence);
  return seqs;
}

// A few MB of random bytes in blocks of awkward sizes arrive whole and in
// order, however the acknowledgements come. The printer always answers, so
// the waits keep their real length: shortened, a loaded machine's late
// acknowledgement would look like silence and bring a resend.
TEST(SendPrintData, StreamsArriveWholeAndInOrder) {
  const Bytes stream = randomBytes(3 * 1024 * 1024 + 17, 42);
  const size_t blocks[] = {32692, 1, 4095, 32693, 100000, 7, 65384};
  printersim::FdAdapterOptions shortReads;
  shortReads.backChannelBytes = 4;
  shortReads.readTimeoutMs = 50;
  const std::pair<const char*, printersim::FdAdapterOptions> cases[] = {
      {"", {}},
      {"split 3 1\non printdata\n  delay 1 ; ack\n", {}},
      {"", shortReads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Rig rig(c.first, c.second);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    Bytes copy = stream;
    size_t at = 0;
    for (int i = 0; at < copy.size(); ++i) {
      const size_t n = std::min(blocks[i % 7], copy.size() - at);
      ASSERT_EQ(rig.device->sendPrintData(copy.data() + at, static_cast<int>(n)), HDC_SUCCESS) << "at " << at;
      at += n;
    }
    EXPECT_TRUE(rig.sim->payload() == stream);
    const auto requests = rig.requests();
    const auto seqs = sequencesOf(requests);
    for (size_t i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], i + 1);
    EXPECT_TRUE(printersim::readPacket(requests.front()).first);
    EXPECT_FALSE(printersim::readPacket(requests.back()).first);
    EXPECT_EQ(rig.device->mSequence, static_cast<int>(requests.size()) + 1);
  }
}

// Answers that are not the answer to the packet in hand: one that comes
// after the packet was written again (and a later packet is lost), a stray
// one numbered for another packet, a resend the printer never answers.
// Whether or not the printer numbers its answers, either the printer has
// every byte in order or the send fails; these printers end up with all.
TEST(SendPrintData, OnlyThePacketsOwnAnswerCounts) {
  struct Case {
    const char* name;
    std::string scenario;
  };
  const std::string late = hostdevtest::scenarioText("ack-late.sim");
  const std::string stray = hostdevtest::scenarioText("ack-stray.sim");
  const Case cases[] = {
      {"late answer", late},
      {"late answer, unnumbered", "acks unnumbered\n" + late},
      {"stray answer", stray},
      {"stray answer among unnumbered ones", "acks unnumbered\n" + stray},
      {"a resend never answered, unnumbered",
       "acks unnumbered\non printdata\n  delay 1500 ; ack\n  silent\n  ack\n"},
  };
  // A second lasts 250 ms: the first answer of ack-late.sim comes after
  // the resend, and no other is that late.
  Scale scale(250);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    // Three packets in one buffer, one more in a second.
    Bytes sent;
    for (size_t size : {2 * 32692 + 500, 1000}) {
      Bytes block = randomBytes(size, static_cast<unsigned>(size));
      EXPECT_EQ(rig.device->sendPrintData(block.data(), static_cast<int>(block.size())), HDC_SUCCESS) << size;
      sent.insert(sent.end(), block.begin(), block.end());
    }
    EXPECT_EQ(rig.sim->payload().size(), sent.size());
    EXPECT_TRUE(rig.sim->payload() == sent);
    EXPECT_EQ(rig.device->mSequence, 5);
  }
}

// A stray ESC byte where a frame should start does not hide the
// acknowledgement and the alert behind it in the same read.
TEST(SendPrintData, StrayEscDoesNotHideTheFramesBehindIt) {
  Scale scale(250);
  Rig rig(hostdevtest::scenarioText("esc-ahead.sim"));
  ASSERT_TRUE(rig.ok) << rig.error;
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  Bytes block = randomBytes(100, 3);
  EXPECT_EQ(rig.device->sendPrintData(block.data(), 100), HDC_SUCCESS);
  EXPECT_EQ(rig.requests().size(), 1u);
  ASSERT_TRUE(rig.events.waitFor(1, 5000));
  EXPECT_EQ(rig.events.codes(), std::vector<unsigned>{0x2F900B});
}

TEST(SendPrintData, RequeriedBlockGoesAgainWithItsSequence) {
  Rig rig("on printdata\n  ack\n  requery\n  ack\n");
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  Bytes a = randomBytes(100, 1), b = randomBytes(200, 2);
  EXPECT_EQ(rig.device->sendPrintData(a.data(), 100), HDC_SUCCESS);
  EXPECT_EQ(rig.device->sendPrintData(b.data(), 200), HDC_REQUERY);
  EXPECT_EQ(rig.device->mSequence, 2);
  EXPECT_EQ(rig.device->sendPrintData(b.data(), 200), HDC_SUCCESS);
  EXPECT_EQ(sequencesOf(rig.requests()), (std::vector<uint32_t>{1, 2, 2}));
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(rig.sim->payload(), both);
}

// Fails the writes numbered `failFrom` to `failTo` (from 1; 0: none), or
// cuts every write short.
struct Faults {
  int failFrom = 0;
  int failTo = 1 << 30;
  bool shortWrites = false;
};

class FaultyAdapter : public printersim::FdIOAdapter {
 public:
  FaultyAdapter(int fd, printersim::FdAdapterOptions o, Faults f) : FdIOAdapter(fd, o), faults_(f) {}
  int write(unsigned char* data, unsigned int size, unsigned int& count) override {
    ++attempts;
    if (faults_.failFrom && attempts >= faults_.failFrom && attempts <= faults_.failTo) return IO_WRITE_FAILED;
    if (faults_.shortWrites) {
      count = size / 2;
      return IO_WRITE_OK;
    }
    return FdIOAdapter::write(data, size, count);
  }
  int attempts = 0;

 private:
  Faults faults_;
};

struct FaultyRig : Rig {
  FaultyRig(const std::string& scenario, printersim::FdAdapterOptions o, Faults f)
      : Rig(scenario, o,
            [f](int fd, printersim::FdAdapterOptions options) { return new FaultyAdapter(fd, options, f); }),
        faulty(static_cast<FaultyAdapter*>(adapter.get())) {}
  FaultyAdapter* faulty;
};

// Every way the printer or the channel can fail a send ends in a reported
// error, never success; the sequence advances only past packets the printer
// took.
TEST(SendPrintData, EveryErrorPathIsReported) {
  struct Case {
    const char* name;
    const char* scenario;
    bool network;
    Faults faults;
    size_t length;
    HDCResult result;
    int writes;
    std::vector<unsigned> events;
    int sequenceAfter;
    size_t payload;  // bytes the printer took
    // Waits are shortened to this many ms per second; a case whose printer
    // answers keeps them long enough for a loaded machine.
    unsigned millisPerSecond = 20;
  };
  const std::vector<unsigned> commError = {ERROR_PRINTER_COMMUNICATION};
  const std::vector<unsigned> fiveBusy(5, ALERT_BUSY);
  const Faults none, cutShort{0, 0, true}, allFail{1}, resendsFail{2}, oneResendFails{2, 2};
  const Case cases[] = {
      {"silence: five writes, then given up", "on printdata\n  silent\n", false, none, 100, HDC_WAITEXCEEDED, 5,
       {}, 1, 0},
      {"silence on the second packet: the third never goes", "on printdata\n  ack\n  silent\n", false, none,
       80000, HDC_WAITEXCEEDED, 6, {}, 2, 32692, 200},
      {"requery", "on printdata\n  requery\n", false, none, 100, HDC_REQUERY, 1, {}, 1, 0, 200},
      {"cancel acknowledge", "on printdata\n  cancelack\n", false, none, 100, HDC_CANCELLED, 1, {CLEAR_ALERT}, 1,
       0, 200},
      {"busy answers are no acknowledgement", "on printdata\n  busy\n", false, none, 100, HDC_WAITEXCEEDED, 5,
       fiveBusy, 1, 0},
      {"first write fails", "", false, allFail, 100, HDC_FAILED, 1, {}, 1, 0},
      {"short write", "", false, cutShort, 100, HDC_FAILED, 1, {}, 1, 0},
      {"resends fail 25 times", "on printdata\n  silent\n", false, resendsFail, 100, HDC_FAILED, 26, commError,
       1, 0},
      {"printer goes away", "on printdata\n  disconnect\n", false, none, 100, HDC_FAILED, 26, commError, 1, 0},
      {"acknowledged after a failed resend", "on printdata\n  silent\n  ack\n", false, oneResendFails, 100,
       HDC_FAILED, 3, {}, 2, 100, 200},
      {"network: no acknowledgement awaited", "default silent\n", true, none, 40000, HDC_SUCCESS, 2, {}, 3, 40000},
      {"network: failed write", "", true, resendsFail, 40000, HDC_FAILED, 2, {}, 2, 32692},
      {"network: short write", "", true, cutShort, 100, HDC_FAILED, 1, {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scale scale(c.millisPerSecond);
    printersim::FdAdapterOptions o;
    if (c.network) o.openStatus = IO_OPEN_NETWORK;
    FaultyRig rig(c.scenario, o, c.faults);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    Bytes data = randomBytes(c.length, 9);
    EXPECT_EQ(rig.device->sendPrintData(data.data(), static_cast<int>(c.length)), c.result);
    EXPECT_EQ(rig.faulty->attempts, c.writes);
    EXPECT_EQ(rig.device->mSequence, c.sequenceAfter);
    if (c.network) {
      ASSERT_TRUE(rig.sim->waitForRequests(static_cast<size_t>(c.sequenceAfter - 1), 2000));
      for (const Bytes& r : rig.requests()) {
        EXPECT_EQ(r[3], 0x00);
        EXPECT_EQ(r[5], 0x83);
      }
    }
    for (int i = 0; i < 200 && rig.sim->payload().size() < c.payload; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rig.sim->payload(), Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.payload)));
    EXPECT_EQ(rig.events.codes(), c.events);
  }
}

TEST(SendPrintData, EmptyBufferSendsNothing) {
  Rig rig("");
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  unsigned char none = 0;
  EXPECT_EQ(rig.device->sendPrintData(&none, 0), HDC_SUCCESS);
  EXPECT_EQ(rig.device->sendESCData(nullptr, 0, true), HDC_SUCCESS);
  EXPECT_EQ(rig.device->sendPrintData(nullptr, 10), HDC_FAILED);
  EXPECT_EQ(rig.adapter->writes(), 0u);
  HDC noChannel(nullptr);
  EXPECT_EQ(noChannel.sendPrintData(&none, 1), HDC_FAILED);
}

TEST(CancelJob, EmptyBlocksUntilThePrinterConfirms) {
  struct Case {
    const char* name;
    const char* scenario;
    HDCResult result;
    size_t blocks;
    // Only the silent printer needs its waits shortened, and not so far that
    // the acknowledgement before its silence, late on a loaded machine,
    // turns into a resend.
    unsigned millisPerSecond;
  };
  const Case cases[] = {
      {"acknowledged on block 3", "on printdata\n  ack\n  ack\n  cancelack\n", HDC_SUCCESS, 3, 1000},
      {"a requery does not stop it", "on printdata\n  requery\n  cancelack\n", HDC_SUCCESS, 2, 1000},
      {"silence stops it", "on printdata\n  ack\n  silent\n", HDC_WAITEXCEEDED, 6, 200},
      {"never confirmed: 1024 blocks", "", HDC_WAITEXCEEDED, 1024, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scale scale(c.millisPerSecond);
    Rig rig(c.scenario);
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    EXPECT_EQ(rig.device->cancelJob(), c.result);
    const auto requests = rig.requests();
    EXPECT_EQ(requests.size(), c.blocks);
    for (const Bytes& r : requests) EXPECT_EQ(printersim::readPacket(r).payloadSize, 4096u);
  }
  FaultyRig broken("", {}, Faults{1});
  ASSERT_EQ(broken.device->open(), HDC_SUCCESS);
  EXPECT_EQ(broken.device->cancelJob(), HDC_FAILED);
  EXPECT_EQ(broken.faulty->attempts, 1);
}

// The answer follows the acknowledgement of the query; the receiver stays
// registered for it.
TEST(CharacterSupportGet, AnswerAfterTheAcknowledgement) {
  struct Case {
    const char* name;
    const char* scenario;
    HDCResult result;
    Bytes answer;
    bool hasData;
  };
  const Case cases[] = {
      {"ESC C S answer", "on printdata\n  ack ; raw 1B 43 53 41 42 43\n", HDC_SUCCESS, {'A', 'B', 'C'}, true},
      {"a second acknowledgement is only logged", "on printdata\n  ack ; ack\n", HDC_SUCCESS, {}, false},
      {"requery after the acknowledgement", "on printdata\n  ack ; requery\n", HDC_REQUERY, {}, false},
      {"no answer", "on printdata\n  ack\n", HDC_SUCCESS, {}, false},
      {"query unanswered", "on printdata\n  silent\n", HDC_WAITEXCEEDED, {}, false},
  };
  Scale scale(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario);
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    int length = -1;
    EXPECT_EQ(rig.device->characterSupportGet(data, length), c.result);
    EXPECT_EQ(data != nullptr, c.hasData);
    EXPECT_EQ(Bytes(data, data + (data ? length : 0)), c.answer);
    std::free(data);
    int n = 0;
    unsigned char* query = npalib_createCharacterSupportGetData(&n);
    EXPECT_EQ(rig.sim->payload(), c.result == HDC_WAITEXCEEDED ? Bytes() : Bytes(query, query + n));
    npalib_free(query);
  }
}

TEST(SendPrintData, PayloadNeverReachesTheLog) {
  hostdevtest::LogCapture log;
  Rig rig("on printdata\n  ack\n  requery\n");
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  std::string secret = "PAYLOAD-7f3a9c-SECRET";
  auto* p = reinterpret_cast<unsigned char*>(&secret[0]);
  EXPECT_EQ(rig.device->sendPrintData(p, static_cast<int>(secret.size())), HDC_SUCCESS);
  EXPECT_EQ(rig.device->sendESCData(p, static_cast<int>(secret.size()), true), HDC_REQUERY);
  EXPECT_TRUE(log.contains("EXIT: HDC::send - returning 2"));
  EXPECT_FALSE(log.anyRecordHolds(secret));
}

}  // namespace
