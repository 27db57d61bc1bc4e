// The USB transport against the simulated scanner (scripted device trees
// behind the libusb seam), and once against the real libusb.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "scanlib/configreader.h"
#include "scanlib/cresponse.h"
#include "scanlib/icommand.h"
#include "scanlib/iocomm.h"
#include "scanlib/saneconfreader.h"
#include "scannersim/script.h"

namespace {

using Bytes = std::vector<unsigned char>;
using scannersim::SimUsb;

// A script error is reported as a test failure but does not stop the test, which goes on with
// whatever was parsed.
std::vector<scannersim::BusSpec> Tree(const std::string& script) {
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  EXPECT_TRUE(scannersim::ParseScript(script, busses, error)) << error;
  return busses;
}

// A transport on a simulated bus, named for device 001/004 unless told.
struct Rig {
  // Wires the transport, the command set and the option store together, but leaves the device
  // closed, so that a test can look at the state before openDevice. version and npa must agree
  // with the scanner line of the script, or the two sides speak different command sets.
  explicit Rig(const std::string& script, int version = 326, int npa = 0,
               std::string deviceName = "Corvane/Sim/libusb:001:004")
      : usb(Tree(script)), io(usb), name(std::move(deviceName)), cmd(ICommand::createCmdInstance(version)) {
    io.setDevice(name.data());
    cmd->setNpa(npa);
    cmd->setConfigReader(&config);
    io.setCommand(cmd.get());
    // One transfer may take 30 ms and a whole reply 150 ms, so tests that wait for a timeout stay
    // short.
    IOCommTiming fast;
    fast.transferTimeoutMs = 30;
    fast.replyDeadlineMs = 150;
    io.setTiming(fast);
  }
  // Fixed to 001/004 whatever device name the rig was given.
  scannersim::SimScanner* scanner() { return usb.Scanner("001", "004"); }
  bool called(const std::string& line) const {
    for (const std::string& c : usb.Calls()) {
      if (c == line) return true;
    }
    return false;
  }

  // Declaration order matters: io is built on usb, so usb must be constructed first and destroyed
  // last. name and config are members so that the pointers handed to io and cmd stay valid while
  // tests run.
  SimUsb usb;
  IOComm io;
  std::string name;
  FlatFileReader config;
  std::unique_ptr<ICommand> cmd;
};

// Endpoint addresses with the top bit set carry data to the host, so 0x81 is the input and 0x02
// the output.
const char kScanner[] =
    "bus 001\n"
    "device 004 class=0 vid=0x1234 pid=0x0042\n"
    "interface class=0xff endpoints=0x81,0x02\n";

// Gives each interface its own endpoint pair: number 0 has 0x81 and 2, number 1 has 0x83 and 4.
// The endpoints the transport reports thus reveal which interface it took. No vendor id is
// written, so the device reports 0.
std::string WithClasses(int deviceClass, const std::vector<int>& classes) {
  std::string s = "bus 001\ndevice 004 class=" + std::to_string(deviceClass) + "\n";
  for (size_t i = 0; i < classes.size(); ++i) {
    s += "interface class=" + std::to_string(classes[i]) + " endpoints=" + std::to_string(0x81 + 2 * i) + "," +
         std::to_string(2 + 2 * i) + "\n";
  }
  return s;
}

TEST(IOCommOpen, InterfaceChoice) {
  // chosen is the position in classes. Under device class 0, {7, 0x10, 0} gives 1 and {0xFF, 0x10}
  // gives 0: the first interface of class 0xFF or 0x10 is taken. {7, 3} has neither and gives 1.
  // Other device classes are judged differently, as 7 with {0xFF, 0x10, 3} gives 2.
  struct Case {
    int deviceClass;
    std::vector<int> classes;
    int chosen;
  } cases[] = {
      {0, {7, 0xFF}, 1},       {0, {0xFF, 0x10}, 0},   {0, {7, 0x10, 0}, 1},
      {0xFF, {7, 7, 3}, 0},    {7, {0xFF, 0x10, 3}, 2}, {0, {7, 3}, 1},
  };
  for (const Case& c : cases) {
    Rig rig(WithClasses(c.deviceClass, c.classes));
    ASSERT_EQ(rig.io.openDevice(), 0) << c.deviceClass;
    EXPECT_EQ(rig.io.getInterfaceNumber(), c.chosen) << c.deviceClass;
    EXPECT_EQ(rig.io.getEndPointIn(), 0x81 + 2 * c.chosen);
    EXPECT_EQ(rig.io.getEndPointOut(), 2 + 2 * c.chosen);
    EXPECT_TRUE(rig.called("claim " + std::to_string(c.chosen) + " = 0"));
    EXPECT_EQ(rig.io.getVid(), 0);
  }
}

TEST(IOCommOpen, LaterEndpointOfADirectionWins) {
  Rig rig(
      "device 004 class=0 vid=0x1234 pid=0x42\n"
      "interface class=0xff endpoints=0x81,0x02,0x83\n"
      "scanner version=326\n");
  ASSERT_EQ(rig.io.openDevice(), 0);
  // 0x81 and 0x83 are both inputs and the later one is kept. The read recorded below shows that
  // replies are really fetched from it.
  EXPECT_EQ(rig.io.getEndPointIn(), 0x83);
  EXPECT_EQ(rig.io.getEndPointOut(), 0x02);
  EXPECT_EQ(rig.io.getVid(), 0x1234);
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_UNLOCK, nullptr), SCAN_CMD_UNLOCK);
  EXPECT_TRUE(rig.called("read 0x83 512 = 8"));
}

TEST(IOCommOpen, ClaimAndKernelDriver) {
  // A list such as claim=-16,0 answers successive claims in turn. After -16 the kernel driver is
  // detached and the claim tried once more; a second -16 closes the device and gives 10. A failed
  // detach or a claim answered -5 returns that number and leaves the device open. open is the
  // expected isOpen answer, which is -1 when the device could not be opened at all.
  struct Case {
    const char* behaviour;
    int result;
    int open;
    std::vector<std::string> calls;  // in this order among the calls
  } cases[] = {
      {"claim=-16,0", 0, 1, {"claim 0 = -16", "detach 0 = 0", "claim 0 = 0"}},
      {"claim=-16,-16", 10, 0, {"claim 0 = -16", "detach 0 = 0", "claim 0 = -16", "close = 0"}},
      {"claim=-16 detach=-61", -61, 1, {"claim 0 = -16", "detach 0 = -61"}},
      {"claim=-5", -5, 1, {"claim 0 = -5"}},
      {"setconfig=eperm", 9, 0, {"setconfig 1 = -1", "close = 0"}},
      {"setconfig=5", 0, 1, {"setconfig 1 = -5", "claim 0 = 0"}},
      {"open=fail", 8, -1, {"open 001/004 = fail"}},
  };
  for (const Case& c : cases) {
    Rig rig(std::string(kScanner) + "usb " + c.behaviour + "\n");
    EXPECT_EQ(rig.io.openDevice(), c.result) << c.behaviour;
    EXPECT_EQ(rig.io.isOpen(), c.open) << c.behaviour;
    const std::vector<std::string> calls = rig.usb.Calls();
    // The wanted calls must appear in this order, though others may lie between them. at stays on
    // a match, so two equal neighbours in a list would be satisfied by a single call.
    size_t at = 0;
    for (const std::string& want : c.calls) {
      while (at < calls.size() && calls[at] != want) ++at;
      EXPECT_LT(at, calls.size()) << c.behaviour << ": " << want;
    }
    // A refused configuration or claim leaves no handle behind, and
    // releases nothing it never claimed.
    if (c.open == 0) {
      EXPECT_EQ(rig.usb.OpenHandles(), 0) << c.behaviour;
    }
    EXPECT_FALSE(rig.called("release 0 = -2")) << c.behaviour;
  }
}

TEST(IOCommOpen, DeviceByName) {
  // The name is split at colons, the second field being the bus and the third the device. Each is
  // checked by itself: "0x1" empties the bus but keeps device 004, and an overlong number or "4a"
  // empties the device. In "Cor:vane/..." the extra colon shifts the fields, so 001 lands in the
  // device. 999 is well formed and fails only because no such device exists.
  struct Case {
    const char* name;
    const char* bus;
    const char* dev;
    int result;
  } cases[] = {
      {"Corvane/Sim/libusb:001:004", "001", "004", 0},
      {"Corvane/Sim/libusb:001:999", "001", "999", 7},
      {"Corvane/Sim/libusb:0x1:004", "", "004", 7},
      {"Corvane/Sim/libusb:001:0000000000000004", "001", "", 7},
      {"Corvane/Sim/libusb:001:4a", "001", "", 7},
      {"Corvane/Sim/libnet:001:004", "", "", 7},
      {"Cor:vane/Sim/libusb:001:004", "", "001", 7},
  };
  for (const Case& c : cases) {
    Rig rig(kScanner, 326, 0, c.name);
    EXPECT_STREQ(rig.io.getBus(), c.bus) << c.name;
    EXPECT_STREQ(rig.io.getDev(), c.dev) << c.name;
    EXPECT_EQ(rig.io.openDevice(), c.result) << c.name;
  }
  SimUsb usb(Tree(kScanner));
  IOComm io(usb);
  // A null name is refused when it is set, before any attempt to open.
  EXPECT_EQ(io.setDevice(nullptr), 2);
}

TEST(IOCommOpen, CloseAndItsFailures) {
  {
    Rig rig(kScanner);
    // Closing is idempotent: before the first open and after a successful close it returns 0.
    EXPECT_EQ(rig.io.closeDevice(), 0);  // never opened
    ASSERT_EQ(rig.io.openDevice(), 0);
    EXPECT_EQ(rig.io.openDevice(), 0);  // already open
    EXPECT_EQ(rig.io.closeDevice(), 0);
    EXPECT_EQ(rig.io.isOpen(), 0);
    EXPECT_EQ(rig.io.closeDevice(), 0);
    EXPECT_EQ(rig.usb.OpenHandles(), 0);
  }
  for (const auto& [behaviour, result] : {std::pair<const char*, int>{"release=-5", 13}, {"close=-5", 12}}) {
    Rig rig(std::string(kScanner) + "usb " + behaviour + "\n");
    ASSERT_EQ(rig.io.openDevice(), 0);
    EXPECT_EQ(rig.io.closeDevice(), result) << behaviour;
    // When the release or the close fails, the transport still counts as open.
    EXPECT_EQ(rig.io.isOpen(), 1) << behaviour;
  }
}

TEST(IOCommOpen, DeviceWithoutConfiguration) {
  Rig rig("device 004 class=0 noconfig\nscanner\n");
  // Opening succeeds without a configuration, but there are no endpoints to transfer on. Write and
  // Read say so directly, while the command and image calls turn it into their general write and
  // read failures.
  ASSERT_EQ(rig.io.openDevice(), 0);
  EXPECT_EQ(rig.io.isOpen(), 1);
  unsigned char b[16] = {};
  int size = 16;
  EXPECT_EQ(rig.io.Write(b, 8), COMM_NO_ENDPOINT);
  EXPECT_EQ(rig.io.Read(b, &size), COMM_NO_ENDPOINT);
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_LOCK, nullptr), COMM_WRITE_FAILED);
  DataBuffer out;
  int got = 0;
  EXPECT_EQ(rig.io.ReadImage(&got, &out, nullptr), COMM_READ_FAILED);
}

// ---- commands ----

TEST(IOCommCommand, RepliesAndTheirWaits) {
  // late= puts the reply of another command in front of the awaited one. It must be passed over,
  // and if nothing follows the wait ends with 15. delay=60 outlasts a 30 ms transfer, so one
  // transfer that times out must not end the wait; delay=400 exceeds the 150 ms allowed for the
  // reply.
  struct Case {
    const char* name;
    const char* reply;  // a script line for the lock reply
    int result;
    bool quick;  // well inside the 150 ms deadline
  } cases[] = {
      {"answered", "", 3, true},
      {"late_reply_passed_over", "reply lock late=adf", 3, true},
      {"delayed_within_the_deadline", "reply lock delay=60", 3, true},
      {"silent", "reply lock silent", 15, false},
      {"only_a_short_reply", "reply lock short=5", 15, false},
      {"only_a_late_reply", "reply lock late=unlock silent", 15, false},
      {"delayed_past_the_deadline", "reply lock delay=400", 15, false},
  };
  for (const Case& c : cases) {
    Rig rig(std::string(kScanner) + "scanner version=326\n" + c.reply + "\n");
    ASSERT_EQ(rig.io.openDevice(), 0);
    CResponse reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_LOCK, &reply), c.result) << c.name;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (!c.quick) {
      // Ten milliseconds below the deadline, to leave room for rounding. The upper bound is wide
      // so that a busy machine does not fail the test.
      EXPECT_GE(ms, 140) << c.name << ": the deadline ends the wait";
    }
    EXPECT_LT(ms, 2000) << c.name;
    if (c.result == 3) {
      EXPECT_EQ(reply.getStatus(), 0x80) << c.name;
    }
  }
}

TEST(IOCommCommand, NoReplyAwaitedAndFailures) {
  Rig rig(std::string(kScanner) + "scanner\n");
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_LOCK, nullptr), COMM_WRITE_FAILED);  // not open
  ASSERT_EQ(rig.io.openDevice(), 0);
  // These commands return 0 instead of their id because no reply is awaited.
  for (int id : {0, 7, 9}) {
    EXPECT_EQ(rig.io.writeCommand(id, nullptr), 0) << id;
  }
  // Looks for calls that begin with "read". It covers the calls since the rig was made, so it must
  // stand ahead of any command in this test that waits for a reply.
  for (const std::string& c : rig.usb.Calls()) EXPECT_EQ(c.rfind("read", 0), std::string::npos) << c;
  rig.scanner()->Disconnect();
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_LOCK, nullptr), COMM_WRITE_FAILED);
  // Neither opened nor given a command set: the missing command set is reported first, where a
  // closed transport with one gives COMM_WRITE_FAILED.
  IOComm bare(rig.usb);
  EXPECT_EQ(bare.writeCommand(SCAN_CMD_LOCK, nullptr), COMM_MISSING_ARGUMENT);
  EXPECT_EQ(bare.setCommand(nullptr), COMM_MISSING_ARGUMENT);
}

TEST(IOCommCommand, DisconnectDuringTheWaitEndsIt) {
  Rig rig(std::string(kScanner) + "scanner\nreply lock silent\n");
  // With a whole minute allowed for the reply, an end within five seconds can only come from the
  // disconnect.
  rig.io.setTiming({30, 60000});
  ASSERT_EQ(rig.io.openDevice(), 0);
  std::thread pull([&] {
    // Gives the command time to go out first; a disconnect before the write would give
    // COMM_WRITE_FAILED instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.scanner()->Disconnect();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_LOCK, nullptr), COMM_READ_FAILED);
  // The thread uses rig by reference, so it has to finish before rig is destroyed.
  pull.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(IOCommCommand, PropertiesAndFeederStatus) {
  Rig rig(std::string(kScanner) +
          "scanner version=402 npa=1\n"
          "props compression=1\n"
          "source type=1 width=2550 height=3508 res=300x300x3,600x600x3\n"
          "source type=2 res=300x300x3\n"
          "reply adf adf=2\n");
  // The reset destroys the command set that io still points to, so setCommand has to follow before
  // io is used again.
  rig.cmd.reset(ICommand::createCmdInstance(402));
  rig.cmd->setNpa(1);
  rig.io.setCommand(rig.cmd.get());
  ASSERT_EQ(rig.io.openDevice(), 0);
  CResponse reply;
  // An answered command returns its own id: 2 here, then 1 for the feeder status and 6 for the
  // wake-up.
  ASSERT_EQ(rig.io.writeCommand(SCAN_CMD_GET_PROPERTIES, &reply), 2);
  ASSERT_NE(reply.getProperties(), nullptr);
  ASSERT_EQ(reply.getProperties()->getSourceCount(), 2);
  EXPECT_EQ(reply.getProperties()->getSource(0)->getResCount(), 2);
  EXPECT_EQ(reply.getProperties()->getSource(1)->getType(), 2);
  ASSERT_EQ(rig.io.writeCommand(SCAN_CMD_ADF_STATUS, &reply), 1);
  EXPECT_EQ(reply.getADFStatus(), 2);
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_WAKE, &reply), 6);
  // front() is evaluated only if the check fails, so it is not called on an empty list.
  EXPECT_TRUE(rig.scanner()->Faults().empty()) << rig.scanner()->Faults().front();
  EXPECT_EQ(rig.scanner()->Commands().size(), 3u);
}

// ---- image data ----

struct Page {
  Bytes data;
  std::vector<int> statuses;  // every nonzero ReadImage answer, in order
};

// Lock, start, then ReadImage until a status other than the page marker.
Page ScanPage(Rig& rig, ImageData& image) {
  Page page;
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_LOCK, nullptr), SCAN_CMD_LOCK);
  EXPECT_EQ(rig.io.writeCommand(SCAN_CMD_START, nullptr), SCAN_CMD_START);
  DataBuffer buffer;
  // The bound keeps a transport that goes on answering 0 from hanging the test.
  for (int reads = 0; reads < 100000; ++reads) {
    int got = 0;
    const int result = rig.io.ReadImage(&got, &buffer, &image);
    if (result != 0) page.statuses.push_back(result);
    // The page marker is recorded but does not end the loop, because the status that closes the
    // page comes after it.
    if (result != 0 && result != SCAN_RECORD_PAGE_MARKER) break;
  }
  page.data.resize(static_cast<size_t>(buffer.GetAllDataSize()));
  buffer.GetAllData(page.data.data(), buffer.GetAllDataSize());
  return page;
}

TEST(IOCommImage, PagesOfEveryCommandSet) {
  // Record sizes differ from the 1000-byte blocks of the simulated scanner, so records cross
  // transfer boundaries: one of 700 leaves part of a block over, and one limited to 65000 can hold
  // the whole 20 x 300 x 3 page, spread over many blocks.
  struct Case {
    int version, npa;
    const char* page;
    bool interleaved;
  } cases[] = {
      {326, 0, "page width=61 height=17 channels=3 record=700", false},
      {401, 1, "page width=40 height=33 channels=1 format=tambel record=333", false},
      {402, 0, "page width=64 height=9 channels=3 format=interleaved record=4000", true},
      {402, 1, "page width=20 height=300 channels=3 record=65000 flip=1", false},
  };
  for (const Case& c : cases) {
    Rig rig(std::string(kScanner) + "scanner version=" + std::to_string(c.version) + " npa=" +
                std::to_string(c.npa) + " block=1000\n" + c.page + "\n",
            c.version, c.npa);
    ASSERT_EQ(rig.io.openDevice(), 0);
    ImageData image;
    const Page page = ScanPage(rig, image);
    const scannersim::PageSpec& spec = rig.scanner()->Spec().pages[0];
    // The simulator computes the same payload from the page's description, so any lost, repeated
    // or reordered byte shows.
    EXPECT_EQ(page.data, scannersim::PagePayload(spec)) << c.version << " " << c.page;
    // 9 is the page marker and 1 the final status; each must be reported exactly once and in this
    // order.
    EXPECT_EQ(page.statuses, std::vector<int>({9, 1})) << c.page;
    EXPECT_EQ(image.GetScanActualWidth(), spec.width);
    EXPECT_EQ(image.GetScanActualHeight(), spec.height);
    EXPECT_EQ(image.GetInterleave(), c.interleaved ? 1 : 0);
    EXPECT_TRUE(rig.scanner()->Faults().empty()) << rig.scanner()->Faults().front();
  }
}

TEST(IOCommImage, StatusesStallsAndDisconnects) {
  const std::string base = std::string(kScanner) + "scanner version=326 block=500\n";
  // The 10 x 10 single-channel pages hold 100 bytes, which must arrive even when the page ends
  // with an error or with no status at all. In the stall case two 500-byte blocks arrive, nine
  // bytes of which are not image data. A status sent by the scanner, such as 5, is passed on
  // unchanged, while a stall, a disconnect and a bad record length give 15.
  struct Case {
    const char* name;
    std::string extra;
    int last;           // the answer that ended the page
    size_t delivered;   // image bytes before it
  } cases[] = {
      {"jam_status", "page width=10 height=10 channels=1 marker=0 end=5", 5, 100},
      {"no_end_status_then_stall", "page width=10 height=10 channels=1 end=0", 15, 100},
      {"stall", "scanner stall-after=2\npage width=100 height=10 channels=3 marker=0", 15, 1000 - 9},
      {"disconnect", "scanner disconnect-after=1\npage width=100 height=10 channels=3", 15, 0},
      {"record_length_below_minimum", "page width=10 height=10 channels=1 marker=0 badlength", 15, 0},
  };
  for (const Case& c : cases) {
    Rig rig(base + c.extra + "\n");
    ASSERT_EQ(rig.io.openDevice(), 0);
    ImageData image;
    const Page page = ScanPage(rig, image);
    ASSERT_FALSE(page.statuses.empty()) << c.name;
    EXPECT_EQ(page.statuses.back(), c.last) << c.name;
    EXPECT_EQ(page.data.size(), c.delivered) << c.name;
  }
}

TEST(IOCommImage, OwnFailuresReadAsErrors) {
  Rig rig(std::string(kScanner) + "scanner\n");
  DataBuffer buffer;
  int got = 0;
  EXPECT_EQ(rig.io.ReadImage(&got, &buffer, nullptr), COMM_READ_FAILED);  // not open
  ASSERT_EQ(rig.io.openDevice(), 0);
  EXPECT_EQ(rig.io.ReadImage(nullptr, &buffer, nullptr), COMM_MISSING_ARGUMENT);
  ASSERT_EQ(rig.io.writeCommand(SCAN_CMD_START, nullptr), 4);
  // Closed in the middle of a job: the next read must fail, not wait for data.
  rig.io.closeDevice();
  EXPECT_EQ(rig.io.ReadImage(&got, &buffer, nullptr), COMM_READ_FAILED);
}

// ---- names ----

TEST(IOCommNames, Listing) {
  Rig rig(
      "bus 001\n"
      "device 004 class=0 vid=0x1234 pid=0x0042 vendor=\"Acme Imaging\" product=\"Scan 100\"\n"
      "interface class=7 endpoints=0x81,0x02\n"
      "interface class=0xff endpoints=0x83,0x04\n"
      "interface class=0x10 endpoints=0x85,0x06\n"
      "device 005 class=0xff vid=0x1234 pid=0x0043 novendor\n"
      "interface class=7\ninterface class=7\n"
      "device 006 class=7 vid=0x1234 pid=0x0042\ninterface class=0xff\n"
      "device 007 class=0 vid=0x9999 pid=0x0042\ninterface class=0xff\n"
      "bus 002\n"
      "device 003 class=0 vid=0x1234 pid=0x0043 vendor=\"Ven/dor:\x01\" strings=fail\ninterface class=0\n"
      "device 009 class=0 vid=0x1234 pid=0x0043 vendor=\"A:B/C\x7f\" product=\"x:y\"\ninterface class=0\n"
      "bus usb3\n"
      "device 001 class=0 vid=0x1234 pid=0x0042\ninterface class=0xff\n");
  SaneConfReader conf;
  // These entries only decide which ids are listed. The names come from the devices' own strings,
  // so "Scan 200" never shows up in the result.
  conf.Add(0x1234, 0x0042, "a.cfg", "Scan 100");
  conf.Add(0x1234, 0x0043, "b.cfg", "Scan 200");
  char** names = nullptr;
  int count = -1;
  ASSERT_EQ(rig.io.getScanners(&names, &count, &conf), 0);
  std::vector<std::string> got;
  // The caller owns the result: each name is released by itself, then the array.
  for (int i = 0; i < count; ++i) {
    got.push_back(names[i]);
    std::free(names[i]);
  }
  std::free(names);
  // A device appears once for each matching interface: 001:004 twice, for 0xff and 0x10 but not
  // for 7, and 001:005 twice through its device class. 001:006 is left out for device class 7,
  // 001:007 for an id not in the configuration, and the device on "usb3" for a bus name that is no
  // number. Slashes, colons and control characters in the strings become underscores, since they
  // would break the name's own separators. Strings that cannot be read give the Unknown texts.
  EXPECT_EQ(got, std::vector<std::string>({
                     "Acme Imaging/Scan 100/libusb:001:004",
                     "Acme Imaging/Scan 100/libusb:001:004",
                     "Unknown Vendor/Simulated Scanner/libusb:001:005",
                     "Unknown Vendor/Simulated Scanner/libusb:001:005",
                     "Unknown Vendor/Unknown Scanner/libusb:002:003",
                     "A_B_C_/x_y/libusb:002:009",
                 }));
  // Listing opens devices to read their strings and must close every one again.
  EXPECT_EQ(rig.usb.OpenHandles(), 0);
  EXPECT_EQ(rig.io.getScanners(&names, &count, nullptr), COMM_MISSING_ARGUMENT);
}

TEST(IOCommNames, VendorAndProductStrings) {
  char buf[32];
  {
    Rig rig(std::string(kScanner) + "usb vendor=\"Acme Imaging Corporation\" product=P\n");
    EXPECT_EQ(rig.io.getVendorName(buf, sizeof buf), COMM_NOT_OPEN);
    ASSERT_EQ(rig.io.openDevice(), 0);
    // A size of 10 leaves room for nine characters and the terminator.
    ASSERT_EQ(rig.io.getVendorName(buf, 10), 0);
    EXPECT_STREQ(buf, "Acme Imag");
    ASSERT_EQ(rig.io.getProductName(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "P");
  }
  {
    Rig rig(std::string(kScanner) + "usb novendor noproduct\n");
    ASSERT_EQ(rig.io.openDevice(), 0);
    // Filled beforehand to show that a device without these strings leaves the caller's buffer
    // alone.
    std::strcpy(buf, "untouched");
    EXPECT_EQ(rig.io.getVendorName(buf, sizeof buf), COMM_NO_VENDOR_STRING);
    EXPECT_EQ(rig.io.getProductName(buf, sizeof buf), COMM_NO_PRODUCT_STRING);
    EXPECT_STREQ(buf, "untouched");
  }
  {
    Rig rig(std::string(kScanner) + "usb strings=fail\n");
    ASSERT_EQ(rig.io.openDevice(), 0);
    ASSERT_EQ(rig.io.getProductName(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Unknown Scanner");
  }
}

// The real libusb: no scanner on this machine.
TEST(IOCommLibusb, NoDevice) {
  LogCapture log;
  EnvSwitches on({{"ENABLE_SL_LOG", "1"}});
  IOComm io;
  SaneConfReader conf;
  conf.Add(0x1234, 0x0042, "a.cfg", "Scan 100");
  char** names = nullptr;
  int count = -1;
  ASSERT_EQ(io.getScanners(&names, &count, &conf), 0);
  // count started at -1, so the 0 was written by the call: finding nothing is a success.
  EXPECT_EQ(count, 0);
  char name[] = "Corvane/Scanner/libusb:001:999";
  // Setting a well-formed name does not look for the device; its absence shows only on opening.
  ASSERT_EQ(io.setDevice(name), 0);
  EXPECT_EQ(io.openDevice(), COMM_NO_DEVICE);
  EXPECT_TRUE(log.Contains(" -> unable to open selected device, device maybe"));
  EXPECT_EQ(io.closeDevice(), 0);
}

TEST(ScannerScript, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"interface class=7\n", "line 1: interface before any device"},
      {"device 004\nscanner version=x\n", "line 2: bad value for version"},
      {"device 004\npage format=jpeg\n", "line 2: unknown page format jpeg"},
      {"device 004\npage format=interleaved width=5\n", "line 2: interleaved pages need an even width"},
      {"device 004 colour=3\n", "line 1: unknown word colour"},
      {"device 004 vendor=\"open\n", "line 1: unterminated quote"},
      {"\n# fine\nfrobnicate\n", "line 3: unknown statement frobnicate"},
      {"device 004\nreply\n", "line 2: reply needs a command"},
  };
  for (const Case& c : cases) {
    std::vector<scannersim::BusSpec> busses;
    std::string error;
    EXPECT_FALSE(scannersim::ParseScript(c.script, busses, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
}

}  // namespace
