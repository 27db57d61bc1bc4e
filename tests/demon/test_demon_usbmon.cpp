// The USB monitor: names, opening the scanner through the libusb seam, the
// monitor commands and their answers against the simulated scanner, device
// requests from hiddev reads, and the request loop over a FIFO.
#include <string>
#include <thread>
#include <vector>

#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include "demon/cresponse.h"
#include "demon/icommand.h"
#include "demon/reporthandler.h"
#include "demon/usbmon.h"
#include "demontest.h"
#include "hidstreams.h"

namespace {

using demontest::Bytes;
using demontest::Hex;
using namespace demon;

// A monitor of scanner 001/004 on a simulated bus, with short answer waits.
struct Rig {
  // The defaults give a scanner at 001/004 and the system hiddev calls. A test that scripts the
  // hiddev side passes its own object, which must outlive the Rig because it is taken by reference
  // and handed to the monitor.
  explicit Rig(const std::string& script, const std::string& device = "libusb:001:004",
               demon::HidDevApi& hid = demon::HidDevApi::System())
      : settings(Config(dir)), usb(demontest::Tree(script)), name(device), mon("corvane", name.c_str(), usb, hid) {}

  // Static and given the directory as an argument because it runs in the constructor's initializer
  // list, before settings, usb, name and mon exist. The 200 ms wait sits between the simulated
  // answer delays used below: 50 ms arrives in time, 400 ms does not.
  static DemonConfig Config(const cvntest::TempDir& dir) {
    DemonConfig c = DefaultDemonConfig();
    c.answerTimeoutMs = 200;
    c.scanDir = dir.File("scans");
    c.appList = dir.File("apps.xml");
    // The list file is written before the settings take effect; its two names, PDF and PHOTO, are
    // what the FIFO test expects to find in the application list command.
    demontest::WriteFile(c.appList, demontest::AppList({{"PDF", "/bin/true"}, {"PHOTO", "/bin/true"}}));
    return c;
  }
  // The address is fixed, so a Rig whose monitor was given another device name still looks at the
  // scanner on 001/004.
  scannersim::SimScanner* scanner() { return usb.Scanner("001", "004"); }
  // Keeps the ids in the order the simulated scanner recorded them, so a test can compare a whole
  // command sequence at once.
  std::vector<int> panelIds() {
    std::vector<int> ids;
    for (const auto& c : scanner()->PanelCommands()) ids.push_back(c.id);
    return ids;
  }
  // Matches a whole log entry including its result, so "claim 0 = 0" is found only if a claim
  // succeeded, not if it was merely tried.
  bool called(const std::string& line) const {
    for (const std::string& c : usb.Calls()) {
      if (c == line) return true;
    }
    return false;
  }

  // Members are built in this order whatever the initializer list says. dir must come first
  // because Config uses it, and usb and name must precede mon, which is constructed from both.
  // Destruction runs in reverse, so the monitor goes before the bus it uses.
  cvntest::TempDir dir;
  demontest::ScopedSettings settings;
  scannersim::SimUsb usb;
  std::string name;
  UsbMon mon;
};

TEST(UsbMonNames, DeviceProductAndLogin) {
  // Device names split at the colons. A prefix other than "libusb" leaves both parts empty, a long
  // part is cut to 15 characters ("0123456789abcdefXYZ" becomes "0123456789abcde"), and a missing
  // last part still leaves its slash.
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"libusb:001:004", "libusb/001/004"},
      {"usb:001:004", "libusb//"},
      {"libusb:0123456789abcdefXYZ:7", "libusb/0123456789abcde/7"},
      {"libusb:002", "libusb/002/"},
  };
  for (const auto& c : cases) {
    Rig rig(demontest::Scanner(), c.name);
    EXPECT_STREQ(rig.mon.getDevice(), c.device) << c.name;
  }
  Rig rig(demontest::Scanner());
  EXPECT_STREQ(rig.mon.getProduct(), "corvane");
  EXPECT_EQ(rig.mon.setDevice(nullptr), LINK_NO_ARGUMENT);
  EXPECT_EQ(rig.mon.setProduct(nullptr), LINK_NO_ARGUMENT);
  EXPECT_NE(rig.mon.getCommandObj(), nullptr);
  // The default constructor sets the names but supplies no command object, so writeCommand returns
  // its own error code here instead of a write failure.
  UsbMon bare;
  EXPECT_STREQ(bare.getLoginName(), "root");
  EXPECT_STREQ(bare.getProduct(), "corvane");
  EXPECT_EQ(bare.writeCommand(MON_WAKE, nullptr), LINK_NO_COMMAND_OBJECT);
}

TEST(UsbMonOpen, KernelDriverIsDetachedAndTheInterfaceClaimed) {
  // The claim results are used in turn: the first claim gives -16, which makes the monitor detach
  // the kernel driver and claim again, and the second gives 0.
  Rig rig(demontest::Scanner("", "claim=-16,0"));
  ASSERT_EQ(rig.mon.openDevice(), LINK_OK);
  EXPECT_TRUE(rig.called("detach 0 = 0"));
  EXPECT_TRUE(rig.called("claim 0 = 0"));
  EXPECT_EQ(rig.mon.getEndPointIn(), 0x81);
  EXPECT_EQ(rig.mon.getEndPointOut(), 0x02);
  EXPECT_EQ(rig.mon.getVid(), 0x1234);
  EXPECT_EQ(rig.mon.getPid(), 0x0042);
  // Repeated opens and closes both report success. The handle count at the end shows that the
  // second open left no extra handle behind for a single close to miss.
  EXPECT_EQ(rig.mon.openDevice(), LINK_OK);  // already open
  EXPECT_EQ(rig.mon.closeDevice(), LINK_OK);
  EXPECT_EQ(rig.mon.closeDevice(), LINK_OK);
  EXPECT_EQ(rig.usb.OpenHandles(), 0);
}

// A failed open leaves nothing open, so the next request opens afresh.
TEST(UsbMonOpen, FailuresLeaveNoHandle) {
  // Only -16 from a claim leads to a detach and a second try. If that try fails too, the result is
  // LINK_CLAIM_FAILED; if the detach fails, its own code (-1) is returned; any other claim error,
  // such as -5, is passed through unchanged.
  const struct {
    const char* usbKeys;
    const char* device;
    int result;
  } cases[] = {
      {"", "libusb:001:009", LINK_NO_DEVICE},
      {"open=fail", "libusb:001:004", LINK_OPEN_FAILED},
      {"setconfig=eperm", "libusb:001:004", LINK_NO_PERMISSION},
      {"claim=-16,-16", "libusb:001:004", LINK_CLAIM_FAILED},
      {"claim=-16 detach=-1", "libusb:001:004", -1},
      {"claim=-5", "libusb:001:004", -5},
  };
  for (const auto& c : cases) {
    Rig rig(demontest::Scanner("", c.usbKeys), c.device);
    EXPECT_EQ(rig.mon.openDevice(), c.result) << c.usbKeys;
    EXPECT_FALSE(rig.mon.isOpen()) << c.usbKeys;
    EXPECT_EQ(rig.usb.OpenHandles(), 0) << c.usbKeys;
  }
}

TEST(UsbMonCommand, AnswersAndTheirWaits) {
  // On success writeCommand returns the id of the answer it accepted, otherwise a LINK_ code. The
  // answer id can differ from the command id: MON_STATUS_FILE_ERROR goes out as a workflow status
  // and is answered as one. Answers that do not match are skipped while the wait lasts, so the
  // late lock answer does not spoil the unlock.
  const struct {
    const char* what;
    const char* panel;
    int id;
    int result;
  } cases[] = {
      {"wake", "", MON_WAKE, MON_WAKE},
      {"status 151 waits for the workflow status", "", MON_STATUS_FILE_ERROR, MON_WORKFLOW_STATUS},
      {"a late answer is passed over", "panel-reply unlock late=lock\n", MON_UNLOCK, MON_UNLOCK},
      {"silent", "panel-reply wake silent\n", MON_WAKE, LINK_READ_FAILED},
      {"an unknown answer never matches", "panel-reply unlock unknown\n", MON_UNLOCK, LINK_READ_FAILED},
      {"a short answer is passed over", "panel-reply lock short=4\n", MON_LOCK, LINK_READ_FAILED},
      {"delayed within the wait", "panel-reply lock delay=50\n", MON_LOCK, MON_LOCK},
      {"delayed past the wait", "panel-reply lock delay=400\n", MON_LOCK, LINK_READ_FAILED},
      {"no frame for 4", "", MON_CMD_4, LINK_INVALID_COMMAND},
      {"no record for 12", "", 12, LINK_INVALID_COMMAND},
  };
  for (const auto& c : cases) {
    Rig rig(demontest::Scanner(c.panel));
    ASSERT_EQ(rig.mon.openDevice(), LINK_OK);
    CResponse reply;
    EXPECT_EQ(rig.mon.writeCommand(c.id, &reply), c.result) << c.what;
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty fault list.
    EXPECT_TRUE(rig.scanner()->Faults().empty()) << c.what << ": " << rig.scanner()->Faults().front();
  }
  Rig rig(demontest::Scanner());
  ASSERT_EQ(rig.mon.openDevice(), LINK_OK);
  // A null reply is accepted when the caller needs only the result. The file error is sent as
  // MON_WORKFLOW_STATUS with status 1, which the checks below read from the scanner's side.
  rig.mon.writeCommand(MON_STATUS_FILE_ERROR, nullptr);
  const auto sent = rig.scanner()->PanelCommands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, MON_WORKFLOW_STATUS);
  EXPECT_EQ(sent[0].status, 1);
}

TEST(UsbMonCommand, ClosedOrGoneScanner) {
  Rig rig(demontest::Scanner());
  // A closed monitor answers a command with LINK_WRITE_FAILED, the same code as for an unplugged
  // scanner below, whereas Read tells the closed state apart with LINK_NOT_OPEN.
  EXPECT_EQ(rig.mon.writeCommand(MON_WAKE, nullptr), LINK_WRITE_FAILED);
  unsigned char buffer[8];
  int size = 8;
  EXPECT_EQ(rig.mon.Read(buffer, &size), LINK_NOT_OPEN);
  ASSERT_EQ(rig.mon.openDevice(), LINK_OK);
  // The size is both input and output: room in the buffer before the call, bytes received after
  // it. It is set again here because the earlier call may have changed it.
  size = 8;
  EXPECT_EQ(rig.mon.Recv(buffer, &size), LINK_READ_FAILED);  // nothing to read
  EXPECT_EQ(size, 0);
  rig.scanner()->Disconnect();
  EXPECT_EQ(rig.mon.writeCommand(MON_WAKE, nullptr), LINK_WRITE_FAILED);
}

// ---- requests from hiddev reads ----

TEST(UsbMonRequests, ReadsBecomeRequests) {
  // Expands an 8-byte request into the hiddev events that would carry it, 8 bytes for each event.
  auto events = [](const Bytes& request) { return scannersim::HidEvents(request.data()); };
  // Request bytes 0, 1 and 2 come from read bytes 3, 4 and 12, so this read must parse as 01 02 03
  // followed by zeros.
  Bytes part = Hex("00 00 00 01 02 00 00 00 00 00 00 00 03");  // byte 3 = 1, 4 = 2, 12 = 3
  part.resize(64, 0);
  Bytes marker0 = events(Hex("01 02 00 00 00 00 01 00"));
  marker0[3] = 0;
  // 48 bytes are six whole events, one fewer than a request needs, so the parse must give all
  // zeros even though the bytes present are valid.
  Bytes sixEvents = events(Hex("01 02 00 00 00 00 01 00"));
  sixEvents.resize(48);
  // isHID returns 0 for a request worth handling and 1 for one to drop. Type 2 and type 1 with
  // values give 0; type 1 with only zeros after it, type 0 and the all-zero request give 1.
  const struct {
    const char* what;
    Bytes read;
    const char* request;
    int isHid;
  } cases[] = {
      {"a button press", events(Hex("01 02 00 00 00 00 01 00")), "01 02 00 00 00 00 01 00", 0},
      {"type 1 with its values", events(Hex("01 01 34 05 00 07 08 09")), "01 01 34 05 00 07 08 09", 0},
      {"byte 3 is not 1", marker0, "00 00 00 00 00 00 00 00", 1},
      {"begins 01 02 03", part, "01 02 03 00 00 00 00 00", 0},
      {"type without values", events(Hex("01 01 00 00 00 00 00 00")), "01 01 00 00 00 00 00 00", 1},
      {"type 0", events(Hex("01 00 05 00 00 00 00 00")), "01 00 05 00 00 00 00 00", 1},
      {"six events only", sixEvents, "00 00 00 00 00 00 00 00", 1},
  };
  UsbMon mon;
  for (const auto& c : cases) {
    const DeviceRequest r = UsbMon::ParseData(c.read.data(), static_cast<int>(c.read.size()));
    EXPECT_EQ(Bytes(r.begin(), r.end()), Hex(c.request)) << c.what;
    EXPECT_EQ(mon.isHID(r), c.isHid) << c.what;
  }
}

TEST(UsbMonRequests, ReportRecord) {
  DeviceRequest request;
  const Bytes r = Hex("01 01 00 00 00 02 01 00");
  std::copy(r.begin(), r.end(), request.begin());
  const ReportRecord record = BuildReportRecord(request);
  // The record is 28 bytes: 20 zeros, then the 8 request bytes unchanged.
  EXPECT_EQ(Bytes(record.begin(), record.end()), demontest::Join(Bytes(20, 0), r));
  // The handler needs no monitor to decode the record's fields, so null is enough here.
  ReportHandler handler(nullptr, record.data(), REPORT_RECORD_SIZE);
  EXPECT_EQ(handler.getReportType(), 1);
  EXPECT_EQ(handler.getPortInfo(), 9100);
}

// The request loop over a FIFO: null, repeated and dropped requests make no
// report; a request after a different accepted one does; the end of the
// node ends the loop.
TEST(UsbMonLoop, RequestsFromAFifo) {
  Rig rig(demontest::Scanner());
  demontest::HidFifo fifo(rig.dir.File("hiddev0"));
  // Non-blocking, so opening the FIFO for reading does not wait for a writer.
  PosixHidDev reader(O_RDONLY | O_NONBLOCK);
  // A second monitor on the Rig's simulated bus, because the Rig's own one was built with the
  // system hiddev calls. The commands it sends still show up in rig.panelIds().
  UsbMon mon("corvane", "libusb:001:004", rig.usb, reader);
  int result = 0;
  // The loop thread captures path and result by reference, so both must live until the join, and
  // result is read only after it.
  const std::string path = fifo.path();
  std::thread loop([&] { result = mon.monitorDevice(reinterpret_cast<const unsigned char*>(path.c_str()), 0); });
  fifo.Open();
  const Bytes list = Hex("01 02 00 00 00 00 01 00");  // type 2, button 1: the application list
  Bytes nullRequest = Hex("00 00 00 01 02 00 00 00 00 00 00 00 03");
  nullRequest.resize(56, 0);
  fifo.Press(list);
  fifo.Press(list);                                  // the same again
  fifo.Write(nullRequest);                           // null
  fifo.Press(list);                                  // dropped ones do not count
  fifo.Press(Hex("01 01 00 00 00 00 00 00"));        // no values
  // Nothing reaches the panel, but as an accepted request this becomes the one the next is
  // compared with, so the list request after it is no longer a repeat.
  fifo.Press(Hex("01 03 00 00 00 00 00 05"));        // type 3: accepted, nothing sent
  fifo.Press(list);                                  // after a different one
  fifo.Close();
  loop.join();
  EXPECT_EQ(result, 1);
  // One list request produces these five commands. Of the five list presses... only the first and
  // the last get through, so the series is expected twice, ten commands in all.
  const std::vector<int> series = {MON_WAKE, MON_LOCK, MON_CODE_PAGE, MON_APP_LIST, MON_UNLOCK};
  std::vector<int> expected = series;
  expected.insert(expected.end(), series.begin(), series.end());
  EXPECT_EQ(rig.panelIds(), expected);
  const auto sent = rig.scanner()->PanelCommands();
  // Index 3 is the MON_APP_LIST of the first series, carrying the names from the Rig's list file
  // in file order.
  EXPECT_EQ(sent[3].apps, (std::vector<std::string>{"PDF", "PHOTO"}));
  EXPECT_TRUE(rig.scanner()->Faults().empty());
  EXPECT_EQ(rig.usb.OpenHandles(), 0);
}

// Each read starts from a zeroed buffer and gives a request only when it
// holds all seven events: short reads after a long one cannot rebuild
// requests from its bytes. (Over the long read's leftovers, the 16-byte read
// would make a type-3 request and the 8-byte read the list request again.)
TEST(UsbMonLoop, ShortReadsAfterALongOneGiveNoRequest) {
  // Declared before the Rig, so it is still alive when the monitor that refers to it is destroyed.
  demontest::ScriptedHid hid;
  Rig rig(demontest::Scanner(), "libusb:001:004", hid);
  const Bytes list = scannersim::HidEvents(Hex("01 02 00 00 00 00 01 00").data());
  const Bytes type3 = scannersim::HidEvents(Hex("01 03 00 00 00 00 00 00").data());
  Bytes first = list;
  first.resize(64, 0);
  hid.reads.push_back(first);
  // Two events of a type 3 request, then below a single event of the list request. Neither holds a
  // complete request, so only the first read may lead to panel commands.
  hid.reads.push_back(Bytes(type3.begin(), type3.begin() + 16));
  hid.reads.push_back(Bytes(list.begin(), list.begin() + 8));
  EXPECT_EQ(rig.mon.monitorDevice(reinterpret_cast<const unsigned char*>("node"), 0), 1);
  EXPECT_EQ(rig.panelIds(), (std::vector<int>{MON_WAKE, MON_LOCK, MON_CODE_PAGE, MON_APP_LIST, MON_UNLOCK}));
}

TEST(UsbMonLoop, NodeThatCannotBeOpened) {
  demontest::ScriptedHid hid;
  hid.openFails = true;
  Rig rig(demontest::Scanner(), "libusb:001:004", hid);
  // The result is 1 here as well as after a normal end of the node, so it is the empty command
  // list that shows no request was handled.
  EXPECT_EQ(rig.mon.monitorDevice(reinterpret_cast<const unsigned char*>("/dev/usb/hiddev9"), 0), 1);
  EXPECT_TRUE(rig.panelIds().empty());
}

// ---- device ids over a printer node ----

TEST(UsbMonPidVid, AnswersOfTheNode) {
  const Bytes request = Hex("A5 00 07 50 E0 81 00 02 00 13");
  // The ids are the last four bytes, high byte first: 12 34 gives vid 0x1234 and 56 78 gives pid
  // 0x5678.
  const Bytes good = Hex("A5 00 0C 50 E0 81 00 02 00 00 00 12 34 56 78");
  Bytes foreign = good;
  foreign[5] = 0x82;
  // A result of 0 does not mean the ids are known: a truncated answer and a timeout both return 0
  // and leave vid and pid at -1. Only the answer whose byte 5 differs from the request's gives -1
  // as the result.
  const struct {
    const char* what;
    std::vector<Bytes> reads;
    bool silent;
    int result;
    int vid, pid;
  } cases[] = {
      {"ids", {good}, false, 0, 0x1234, 0x5678},
      {"a foreign answer", {foreign}, false, -1, -1, -1},
      {"an answer of 14 bytes", {Bytes(good.begin(), good.end() - 1)}, false, 0, -1, -1},
      {"no answer in time", {}, true, 0, -1, -1},
  };
  for (const auto& c : cases) {
    demontest::ScriptedHid hid;
    hid.silent = c.silent;
    for (const Bytes& r : c.reads) hid.reads.push_back(r);
    Rig rig(demontest::Scanner(), "libusb:001:004", hid);
    EXPECT_EQ(rig.mon.setPidVid("/dev/usb/lp0"), c.result) << c.what;
    // Each case sends the request exactly once, even when no usable answer comes; the count is
    // asserted before the first entry is read.
    ASSERT_EQ(hid.written.size(), 1u);
    EXPECT_EQ(hid.written[0], request);
    EXPECT_EQ(rig.mon.getVid(), c.vid) << c.what;
    EXPECT_EQ(rig.mon.getPid(), c.pid) << c.what;
  }
  int value = 0;
  // Hex digits are read without a 0x prefix, and text that has no valid digit makes the conversion
  // return false.
  EXPECT_TRUE(from_string(value, "1a2b", std::hex));
  EXPECT_EQ(value, 0x1a2b);
  EXPECT_FALSE(from_string(value, "zz", std::hex));
}

}  // namespace
