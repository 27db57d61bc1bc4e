// The host list: the HBN3 add/remove-host frame byte for byte, the answers,
// every refusal, the channel without the reader thread, and the NPA form of
// a host-list entry.
#include <gtest/gtest.h>

#include "hbn.h"
#include "hostdevtest.h"
#include "npaioreader.h"

namespace {

using hostdevtest::Rig;
using printersim::Bytes;

// These tests send add/remove-host requests through the device object to a simulated printer, then
// check the frame and frame-object classes on their own. The channel has to be opened with
// openHBN3, which leaves the reader thread stopped, because the call reads its answer from the
// adapter itself. It returns 0 when done and 1 for any refusal or bad answer, and the adapter's
// write count tells a refusal made before sending from a failed exchange.
const unsigned char kPin[4] = {0x9A, 0x51, 0x07, 0xE3};

// One add/remove over a rig whose device was never opened.
struct HostCall {
  std::string name = "printer";
  std::string ipmac = "00a0b1c2d3e4";
  int flag = 1;
  const unsigned char* pin = kPin;
  int size = -2;  // -2: the name's size
  // Copies the name because the device takes a pointer to writable bytes. Being const, it also
  // works on the temporaries and const table rows used below.
  HDCResult operator()(HDC& d) const {
    std::string n = name;
    // The marker is -2 so that a test can still pass -1 as a real negative size.
    return d.addRemoveHostName(reinterpret_cast<unsigned char*>(&n[0]), size == -2 ? static_cast<int>(n.size()) : size,
                               const_cast<unsigned char*>(pin), ipmac, flag);
  }
};

printersim::FdAdapterOptions quickReads() {
  printersim::FdAdapterOptions o;
  // Short enough for the silent cases, long enough for a loaded machine's answers.
  o.readTimeoutMs = 400;
  return o;
}

TEST(HBN3, RequestFrameByteForByte) {
  // Both spellings of the identifier must give the same six bytes.
  for (const char* ipmac : {"00a0b1c2d3e4", "00A0B1C2D3E4"}) {
    SCOPED_TRACE(ipmac);
    Rig rig("", quickReads());
    ASSERT_EQ(rig.device->openHBN3(), HDC_SUCCESS);
    HostCall call;
    call.ipmac = ipmac;
    EXPECT_EQ(call(*rig.device), 0);
    const auto requests = rig.requests();
    ASSERT_EQ(requests.size(), 1u);
    const Bytes& f = requests[0];
    ASSERT_EQ(f.size(), 57u);
    // The first 20 bytes must equal the library's own request head, which has to be compared
    // before it is freed.
    unsigned char* head = npalib_createHBN3AddHost();
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 20), Bytes(head, head + 20));
    npalib_free(head);
    // The payload length counts what follows its own field: 57 - 24 = 33, or 0x21. The name ends
    // the frame without a terminating zero.
    const Bytes body = {0x00, 0x00, 0x00, 0x21,                    // 20: payload length 26 + 7
                        0x00, 0x00, 0x00, 0x01,                    // 24: flag
                        0, 0, 0, 0, 0, 0, 0, 0,                    // 28: OS, scan directory
                        0x9A, 0x51, 0x07, 0xE3,                    // 36: PIN
                        0x00, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4,        // 40: unique identifier
                        0x00, 0x00, 0x00, 0x07,                    // 46: code page, name length
                        'p', 'r', 'i', 'n', 't', 'e', 'r'};
    EXPECT_EQ(Bytes(f.begin() + 20, f.end()), body);
    EXPECT_EQ(rig.device->closeHBN3(), HDC_SUCCESS);
  }
}

// Each nonzero return code comes out as plain 1. The foreign answer also ends in 00, so it must be
// refused for its head and not for its code. An answer split into pieces has to be put together
// before it is judged.
TEST(HBN3, OnlyACompleteMatchingAnswerWithCodeZeroIsDone) {
  struct Case {
    const char* name;
    const char* scenario;
    int result;
  };
  const Case cases[] = {
      {"return code 0", "on hbn3\n  hbnanswer 00\n", 0},
      {"return code 3", "on hbn3\n  hbnanswer 03\n", 1},
      {"return code 2", "on hbn3\n  hbnanswer 02\n", 1},
      {"return code 1", "on hbn3\n  hbnanswer 01\n", 1},
      {"return code 9", "on hbn3\n  hbnanswer 09\n", 1},
      {"answer in pieces", "split 5 2\non hbn3\n  hbnanswer 00\n", 0},
      {"someone else's answer",
       "on hbn3\n  raw 48 42 4E 33 02 00 00 00 0F 1B 44 41 48 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00\n", 1},
      {"answer cut short", "on hbn3\n  raw 48 42 4E 33 01 00 00 00 0F 1B\n", 1},
      {"no answer", "on hbn3\n  silent\n", 1},
      {"printer gone", "on hbn3\n  disconnect\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario, quickReads());
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->openHBN3(), HDC_SUCCESS);
    EXPECT_EQ(HostCall()(*rig.device), c.result);
  }
  printersim::FdAdapterOptions twoBytes = quickReads();
  twoBytes.backChannelBytes = 2;
  Rig backChannel("", twoBytes);
  ASSERT_EQ(backChannel.device->openHBN3(), HDC_SUCCESS);
  EXPECT_EQ(HostCall()(*backChannel.device), 0);
}

// Refused requests write nothing.
TEST(HBN3, Refusals) {
  HostCall longName;
  // One byte over the limit; the name at exactly the limit must pass.
  longName.name.assign(HBN3AddRemoveHostName::kMaxHostName + 1, 'h');
  HostCall longestName;
  longestName.name.assign(HBN3AddRemoveHostName::kMaxHostName, 'h');
  HostCall shortMac, longMac, notHex, noPin, negative;
  shortMac.ipmac = "00a0b1c2d3e";
  longMac.ipmac = "00a0b1c2d3e4f";
  // Twelve characters long, so the letter g is the one thing wrong with it.
  notHex.ipmac = "00a0b1c2d3eg";
  noPin.pin = nullptr;
  negative.size = -1;
  struct Case {
    const char* name;
    HostCall call;
    int result;
  };
  const Case cases[] = {
      {"name one byte too long", longName, 1}, {"longest name", longestName, 0},
      {"11 digits", shortMac, 1},              {"13 digits", longMac, 1},
      {"not hex", notHex, 1},                  {"no PIN", noPin, 1},
      {"negative size", negative, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("", quickReads());
    ASSERT_EQ(rig.device->openHBN3(), HDC_SUCCESS);
    EXPECT_EQ(c.call(*rig.device), c.result);
    // An accepted request goes out in a single write.
    EXPECT_EQ(rig.adapter->writes(), c.result == 0 ? 1u : 0u);
  }
  // The reader thread would take the answer.
  Rig opened("", quickReads());
  ASSERT_EQ(opened.device->open(), HDC_SUCCESS);
  EXPECT_EQ(HostCall()(*opened.device), 1);
  EXPECT_EQ(opened.adapter->writes(), 0u);
  // A device without an adapter refuses too.
  HDC none(nullptr);
  EXPECT_EQ(HostCall()(none), 1);
}

TEST(HBN3, OpenAndCloseFollowTheChannel) {
  for (int status : {IO_OPEN_LOCAL, IO_OPEN_NETWORK, IO_OPEN_FAILED}) {
    SCOPED_TRACE(status);
    printersim::FdAdapterOptions o;
    o.openStatus = status;
    Rig rig("", o);
    // A network channel is refused even though the adapter reports it as open.
    EXPECT_EQ(rig.device->openHBN3(), status == IO_OPEN_LOCAL ? HDC_SUCCESS : HDC_FAILED);
    EXPECT_FALSE(rig.device->mReader->isRunning());
    // Closing succeeds even after a refused open; without an adapter, as below, it fails.
    EXPECT_EQ(rig.device->closeHBN3(), HDC_SUCCESS);
  }
  HDC none(nullptr);
  EXPECT_EQ(none.openHBN3(), HDC_FAILED);
  EXPECT_EQ(none.closeHBN3(), HDC_FAILED);
}

TEST(HBN3, PinNeverReachesTheLog) {
  hostdevtest::LogCapture log;
  Rig rig("", quickReads());
  ASSERT_EQ(rig.device->openHBN3(), HDC_SUCCESS);
  EXPECT_EQ(HostCall()(*rig.device), 0);
  EXPECT_TRUE(log.contains("ENTER: HDC::addRemoveHostName, hostNameSize=7 ipmac=00a0b1c2d3e4 flag=1"));
  // Finding the name shows that frame contents do reach the capture, which gives the missing PIN
  // below its meaning.
  EXPECT_TRUE(log.anyRecordHolds("printer"));  // the host name is dumped
  EXPECT_FALSE(log.anyRecordHolds(std::string(reinterpret_cast<const char*>(kPin), 4)));
}

TEST(HBN, FrameAccessorsAndReturnCodes) {
  HBN empty;
  EXPECT_EQ(empty.getLength(), 0);
  // Without a frame, an object doesn't even equal itself.
  EXPECT_FALSE(empty.isEquals(empty));
  HBN a(28), b(28);
  EXPECT_EQ(a.getLength(), 0);  // shorter than a request head
  EXPECT_TRUE(a.isEquals(b));
  // Equality covers the bytes up to offset 15; a change at offset 16 doesn't count.
  b.getHBN3Frame()[15] = 1;
  EXPECT_FALSE(a.isEquals(b));
  b.getHBN3Frame()[15] = 0;
  b.getHBN3Frame()[16] = 1;
  EXPECT_TRUE(a.isEquals(b));
  // Codes 0 to 4 pass through; 5 and 0xFF are reported as 1.
  for (const auto& rc : std::vector<std::pair<unsigned char, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {0xFF, 1}}) {
    a.getHBN3Frame()[27] = rc.first;
    EXPECT_EQ(HBN3AddRemoveHostName(&a).getReturnCode(), rc.second) << int(rc.first);
  }
  HBN3AddRemoveHostName request(reinterpret_cast<const unsigned char*>("abc"), 3, kPin, "0123456789ab", 0);
  // 50 fixed bytes plus the three of the name.
  EXPECT_EQ(request.getLength(), 53);
  HBN3AddRemoveHostName refused(reinterpret_cast<const unsigned char*>("abc"), 3, kPin, "0123", 0);
  EXPECT_EQ(refused.getHBN3Frame(), nullptr);
  EXPECT_EQ(refused.getLength(), 0);
}

// The name field holds six bytes from offset 27, padded with zeros, so "abc" takes three zeros,
// "sixsix" fills it and "sevench" is refused.
TEST(NPAHostNameListSet, EntryFieldsAndRefusals) {
  const Bytes fields = {0x1B, 'D', 'H', 'L', 0x00, 0x17, 0x08, 0x00, 0x01, 0x12, 0x00, 0x12,  // 13..24
                        0x00, 0x03, 'a', 'b', 'c', 0, 0, 0,                                    // 25..32
                        0x9A, 0x51, 0x07, 0xE3};                                              // 33..36
  auto* entry = new NPAHostNameListSet(reinterpret_cast<const unsigned char*>("abc"), 3, kPin);
  ASSERT_TRUE(entry->isNPASupported());
  const unsigned char* f = entry->getNPAFrame();
  EXPECT_EQ(Bytes(f + 13, f + 37), fields);
  EXPECT_EQ(f[38], 0);
  // A refused set must leave the earlier entry as it was, byte for byte.
  const Bytes before(f, f + entry->getFrameSize());
  EXPECT_EQ(entry->setHostNameListSet(reinterpret_cast<const unsigned char*>("sevench"), 7, kPin), 1);
  EXPECT_EQ(entry->setHostNameListSet(reinterpret_cast<const unsigned char*>("abc"), 3, nullptr), 1);
  EXPECT_EQ(Bytes(f, f + entry->getFrameSize()), before);
  EXPECT_EQ(entry->setHostNameListSet(reinterpret_cast<const unsigned char*>("sixsix"), 6, kPin), 0);
  // Read through the pointer fetched earlier: a successful set rewrites the frame in place.
  EXPECT_EQ(Bytes(f + 27, f + 33), (Bytes{'s', 'i', 'x', 's', 'i', 'x'}));
  delete entry;
  auto* tooLong = new NPAHostNameListSet(reinterpret_cast<const unsigned char*>("sevench"), 7, kPin);
  // The constructor can't return a code, so a refused name shows as an unsupported frame.
  EXPECT_FALSE(tooLong->isNPASupported());
  delete tooLong;
}

}  // namespace
