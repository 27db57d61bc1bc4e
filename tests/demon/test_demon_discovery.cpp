// The daemon's scanner discovery: the scanner record, USB scanners over the
// simulated bus and scripted hiddev nodes, network scanners from the
// loopback responder.
#include <cerrno>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demon/discovery.h"
#include "demontest.h"
#include "responder.h"
#include "scannersim/usbsim.h"

namespace {

using namespace demon;

// Nodes by path with the bus and device number they answer; a node listed
// with bus -1 opens but refuses the information request.
class FakeNodes : public HidDevApi {
 public:
  std::map<std::string, std::pair<int, int>> nodes;
  std::vector<std::string> opened;
  // Descriptors handed out and not yet closed, with the path each was opened on; an empty map
  // means that every open was matched by a close.
  std::map<int, std::string> open_;
  // Counts up and is never reused, so closing a descriptor twice finds no entry and returns -1
  // instead of closing a later node.
  int next_ = 10;

  int open(const char* path) override {
    auto it = nodes.find(path);
    if (it == nodes.end()) {
      errno = ENOENT;
      return -1;
    }
    opened.push_back(path);
    open_[next_] = path;
    return next_++;
  }
  int wait(int, int) override { return 1; }
  ssize_t read(int, void*, std::size_t) override { return 0; }
  ssize_t write(int, const void*, std::size_t size) override { return static_cast<ssize_t>(size); }
  int close(int fd) override { return open_.erase(fd) ? 0 : -1; }
  // Goes from descriptor to path to the listed numbers. The descriptor must come from open() and
  // still be open, because operator[] would insert an empty entry for an unknown one.
  int devinfo(int fd, HidDevInfo& info) override {
    const auto& [bus, dev] = nodes[open_[fd]];
    if (bus < 0) {
      errno = ENOTTY;
      return -1;
    }
    info.busNum = static_cast<unsigned>(bus);
    info.devNum = static_cast<unsigned>(dev);
    return 0;
  }
};

ScannerVO Usb(const std::string& bus, const std::string& dev, const std::string& path = "/dev/usb/hiddev0") {
  return demontest::UsbScanner(bus, dev, path);
}

TEST(ScannerVO, IdentityIgnoresOpenHidAndPath) {
  const ScannerVO base = Usb("001", "004");
  struct Case {
    const char* what;
    void (*change)(ScannerVO&);
    // The expected return of isEquals, which works like strcmp: 0 means the same scanner, 1 a
    // different one.
    int equal;
  } cases[] = {
      {"iOpen", [](ScannerVO& v) { v.setOpen(SCANNER_MONITORED); }, 0},
      {"sHid", [](ScannerVO& v) { v.setHid("x"); }, 0},
      {"path", [](ScannerVO& v) { v.setData("/dev/hiddev9"); }, 0},
      {"device file (re-plug)", [](ScannerVO& v) { v.setIp("005"); }, 1},
      {"bus", [](ScannerVO& v) { v.setMac("002"); }, 1},
      {"model", [](ScannerVO& v) { v.setModel("Scan 200"); }, 1},
      {"maker", [](ScannerVO& v) { v.setManufacturer("Varn"); }, 1},
      {"vid", [](ScannerVO& v) { v.setVid(1); }, 1},
      {"pid", [](ScannerVO& v) { v.setPid(1); }, 1},
      {"type", [](ScannerVO& v) { v.setType(SCANNER_NET); }, 1},
  };
  for (const Case& c : cases) {
    // Both sides start from the same base and only one field is changed, so a result of 1 can come
    // from that field alone.
    ScannerVO other = base;
    c.change(other);
    ScannerVO self = base;
    EXPECT_EQ(self.isEquals(other), c.equal) << c.what;
  }
}

TEST(ScannerVO, CopyKeepsItsOwnPathAndCopiesTheRest) {
  ScannerVO target;
  target.setData("/dev/usb/hiddev3");
  const ScannerVO source = Usb("001", "004", "/dev/usb/hiddev0");
  target.copy(source);
  EXPECT_STREQ(target.getData(), "/dev/usb/hiddev3");
  // Still 0 although the paths are hiddev3 and hiddev0, since the path is not part of the
  // identity.
  EXPECT_EQ(target.isEquals(source), 0);
  ScannerVO none;
  none.copy(source);
  // A record without a path stays without one; copy() does not take the source's path even to fill
  // a gap.
  EXPECT_EQ(none.getData(), nullptr);
  const ScannerVO whole(source);  // copy construction takes the path too
  EXPECT_STREQ(whole.getData(), "/dev/usb/hiddev0");
  // The vendor id is unsigned, so its unset value of -1 reads back as the largest unsigned number.
  EXPECT_EQ(ScannerVO().getVid(), static_cast<unsigned>(-1));
  EXPECT_EQ(ScannerVO().getType(), -1);
}

// A bus of devices and nodes under /dev/usb.
struct UsbRig {
  explicit UsbRig(const std::string& script) : usb(demontest::Tree(script)), discovery(usb, nodes, Options()) {}
  static DiscoveryOptions Options() {
    DiscoveryOptions o;
    o.hidDirs = {"/dev/usb", "/dev"};
    return o;
  }
  // Runs one USB search and turns each record into "bus/device path", for example "001/004
  // /dev/usb/hiddev0", so that a whole list can be compared at once. A null path becomes "-",
  // because a std::string must not be built from a null pointer.
  std::vector<std::string> found(const char* maker, int* result = nullptr) {
    std::vector<ScannerVO> out;
    const int r = discovery.getScanners(out, SCANNER_USB, maker);
    if (result) *result = r;
    std::vector<std::string> names;
    for (const ScannerVO& v : out) names.push_back(v.getMac() + "/" + v.getIp() + " " + (v.getData() ? v.getData() : "-"));
    return names;
  }
  FakeNodes nodes;
  scannersim::SimUsb usb;
  // Declared last so that the nodes and the simulated bus are constructed before it and destroyed
  // after it. Tests fill in the nodes after construction, and the search sees them.
  Discovery discovery;
};

// Only 001/004 and 001/005 count as scanners here. Device 006 has an interface of class 7 and
// 002/003 an interface without alternate settings, so both are left out even with an empty maker
// word and a node that answers for them.
const char kTwoScanners[] =
    "bus 001\n"
    "device 004 class=0 vid=0x1234 pid=0x42 vendor=\"CORVANE Inc\" product=\"Scan 100\"\n"
    "interface class=0xff endpoints=0x81,0x02\n"
    "interface class=0xff endpoints=0x83,0x04\n"
    "device 005 class=0xff vid=0x1234 pid=0x43 vendor=\"Varn\" product=\"Scan 9\"\n"
    "interface class=0xff endpoints=0x81,0x02\n"
    "device 006 class=0 vid=0x1234 pid=0x44 vendor=\"Corvane\"\n"
    "interface class=7 endpoints=0x81,0x02\n"
    "bus 002\n"
    "device 003 class=0 vid=0x1234 pid=0x45 vendor=\"Corvane\"\n"
    "interface noalt\n";

// A candidate is listed only if some node answers with its bus and device number. The USB maker
// match ignores case and accepts further words: "Corvane" and "corvane" both find "CORVANE Inc".
// In the second case hiddev1 answers for 001/005, but that device's maker is Varn, so only 001/004
// remains.
TEST(DiscoveryUsb, MakerWordNodesAndCandidates) {
  const struct {
    const char* what;
    std::map<std::string, std::pair<int, int>> nodes;
    const char* maker;
    std::vector<std::string> expected;
  } cases[] = {
      {"no hiddev node: empty success", {}, "Corvane", {}},
      {"maker in capitals with more words; one node for two interfaces",
       {{"/dev/usb/hiddev0", {1, 4}}, {"/dev/usb/hiddev1", {1, 5}}},
       "Corvane",
       {"001/004 /dev/usb/hiddev0"}},
      {"empty maker word: every candidate with a node",
       {{"/dev/usb/hiddev0", {1, 4}}, {"/dev/hiddev2", {1, 5}}, {"/dev/usb/hiddev1", {1, 6}}, {"/dev/usb/hiddev3", {2, 3}}},
       "",
       {"001/004 /dev/usb/hiddev0", "001/005 /dev/hiddev2"}},
      {"nodes that do not answer are skipped",
       {{"/dev/usb/hiddev0", {-1, 0}}, {"/dev/hiddev15", {1, 4}}},
       "corvane",
       {"001/004 /dev/hiddev15"}},
      {"a node of another device", {{"/dev/usb/hiddev0", {1, 7}}}, "Corvane", {}},
  };
  for (const auto& c : cases) {
    UsbRig rig(kTwoScanners);
    rig.nodes.nodes = c.nodes;
    // Starts at a value the search must replace, since finding nothing is also a success and
    // returns 0.
    int result = -1;
    EXPECT_EQ(rig.found(c.maker, &result), c.expected) << c.what;
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_TRUE(rig.nodes.open_.empty()) << c.what << ": every node closed again";
    EXPECT_EQ(rig.usb.OpenHandles(), 0) << c.what;
  }
}

TEST(DiscoveryUsb, RecordFieldsAndModes) {
  UsbRig rig(kTwoScanners);
  rig.nodes.nodes = {{"/dev/usb/hiddev0", {1, 4}}};
  std::vector<ScannerVO> out;
  ASSERT_EQ(rig.discovery.getScanners(out, SCANNER_USB, "Corvane"), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].getModel(), "Scan 100");
  // The record keeps the maker text as the device reports it, not the word that was searched for.
  EXPECT_EQ(out[0].getManufacturer(), "CORVANE Inc");
  EXPECT_EQ(out[0].getVid(), 0x1234u);
  EXPECT_EQ(out[0].getPid(), 0x42u);
  EXPECT_EQ(out[0].getType(), SCANNER_USB);
  EXPECT_EQ(out[0].isOpen(), -1);

  // Another mode: 1, list unchanged.
  EXPECT_EQ(rig.discovery.getScanners(out, 0x00, "Corvane"), 1);
  EXPECT_EQ(out.size(), 1u);
}

TEST(DiscoveryUsb, NameStringsAndHex) {
  UsbRig rig(
      "bus 001\ndevice 004 class=0xff vendor=\"Acme\" noproduct\ninterface\n"
      "device 005 class=0xff strings=fail\ninterface\n");
  struct usb_bus* bus = rig.usb.scanBusses();
  // The simulated bus links its devices in script order, so the first is 004 and the next is 005,
  // whose string reads fail.
  struct usb_device* named = bus->devices;
  struct usb_device* failing = named->next;
  usb_dev_handle* h = rig.usb.open(named);
  char buf[128] = "x";
  EXPECT_EQ(rig.discovery.getNameDev(named, h, buf, sizeof buf, NAME_MANUFACTURER), 0);
  EXPECT_STREQ(buf, "Acme");
  // A device that has no product string gives 1 and an emptied buffer, unlike a failed read, which
  // gives 0 and a placeholder name.
  EXPECT_EQ(rig.discovery.getNameDev(named, h, buf, sizeof buf, NAME_PRODUCT), 1);
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "kept");
  // A selector that is neither manufacturer nor product returns 0 and leaves the buffer untouched,
  // so callers cannot rely on it being filled.
  EXPECT_EQ(rig.discovery.getNameDev(named, h, buf, sizeof buf, 0x11), 0);
  EXPECT_STREQ(buf, "kept");
  rig.usb.close(h);
  h = rig.usb.open(failing);
  EXPECT_EQ(rig.discovery.getNameDev(failing, h, buf, sizeof buf, NAME_MANUFACTURER), 0);
  EXPECT_STREQ(buf, "Unknown Vendor");
  EXPECT_EQ(rig.discovery.getNameDev(failing, h, buf, sizeof buf, NAME_PRODUCT), 0);
  EXPECT_STREQ(buf, "Unknown Scanner");
  rig.usb.close(h);
  EXPECT_EQ(Discovery::hexStringLong("1a2B"), 0x1a2bu);
  // A character that is no hex digit counts as a zero digit and does not end the number: 1, 0, 2
  // gives 0x102.
  EXPECT_EQ(Discovery::hexStringLong("1x2"), 0x102u);
}

// Network scanners answer from the loopback responder.
struct NetRig {
  // The bus list is empty, so whatever this rig finds comes from the network. The discovery is
  // built in the body because its options need the port the responder has already been given.
  explicit NetRig(const std::string& script) : responder(discoveryresponder::serveOnLoopback(script)), usb({}) {
    DiscoveryOptions o;
    o.hidDirs = {};
    o.net.broadcastAddress.s_addr = htonl(INADDR_LOOPBACK);
    o.net.broadcastPort = responder->port();
    // Port 0 lets the system pick a free local port, so the tests do not depend on a fixed one
    // being available.
    o.net.bindPort = 0;
    o.net.budgetMs = 400;
    o.net.vendors.corvane = 0x1234;
    o.net.vendors.varn = 0x5678;
    discovery = std::make_unique<Discovery>(usb, nodes, o);
  }
  std::unique_ptr<discoveryresponder::Responder> responder;
  FakeNodes nodes;
  scannersim::SimUsb usb;
  std::unique_ptr<Discovery> discovery;
};

const char kNetScript[] =
    "answer 127.0.0.2\n"
    "  txt IPADDRESS 127.0.0.2\n"
    "  txt MACUAA 0123456789AB\n"
    "  txt 1284STRID \"MDL:Scan 100\"\n"
    "  txt PRINTERVIDPID 12340042\n"
    "answer 127.0.0.3\n"
    "  txt IPADDRESS 127.0.0.3\n"
    "  txt MACUAA 0123456789AC\n"
    "  txt 1284STRID \"MDL:Scan 9\"\n"
    "  txt PRINTERVIDPID 56780001\n"
    "answer 127.0.0.5\n"
    "  txt IPADDRESS 127.0.0.9\n"
    "  txt MACUAA FFFFFFFFFFFF\n"
    "  txt 1284STRID \"MDL:Spoof\"\n"
    "  txt PRINTERVIDPID 12340042\n";

// Unlike the USB search, the maker word must match here in case as well, so "corvane" gives an
// empty list and still returns 0. An empty word accepts both makers but not the answer with the
// false address.
TEST(DiscoveryNet, MakerWordIsExactAndSpoofedAnswersDoNotCount) {
  const struct {
    const char* maker;
    std::vector<std::string> ips;
  } cases[] = {
      {"Corvane", {"127.0.0.2"}},
      {"corvane", {}},
      {"", {"127.0.0.2", "127.0.0.3"}},
  };
  for (const auto& c : cases) {
    NetRig rig(kNetScript);
    std::vector<ScannerVO> out;
    ASSERT_EQ(rig.discovery->getScanners(out, SCANNER_NET, c.maker), 0) << c.maker;
    std::vector<std::string> ips;
    for (const ScannerVO& v : out) ips.push_back(v.getIp());
    EXPECT_EQ(ips, c.ips) << c.maker;
    if (!out.empty()) {
      // The address is MACUAA 0123456789AB with the bits of each byte reversed: 01 becomes 80, 23
      // becomes C4, and so on to AB, which becomes D5.
      EXPECT_EQ(out[0].getMac(), "80C4A2E691D5");
      EXPECT_EQ(out[0].getManufacturer(), "Corvane");
      EXPECT_EQ(out[0].getType(), SCANNER_NET);
      EXPECT_EQ(out[0].getVid(), 0x1234u);
      EXPECT_EQ(out[0].getPid(), 0x42u);
      // A network scanner has no hiddev node, so its path stays null and readers of the record
      // must allow for that.
      EXPECT_EQ(out[0].getData(), nullptr);
    }
  }
}

TEST(DiscoveryNet, BothModesListUsbFirstAndAFailedSendKeepsTheList) {
  NetRig rig(kNetScript);
  std::vector<ScannerVO> out;
  ASSERT_EQ(rig.discovery->getScanners(out, SCANNER_BOTH, "Corvane"), 0);
  ASSERT_EQ(out.size(), 1u);
  // A destination no datagram can go to: failure, the list as it was.
  rig.discovery->options().net.broadcastPort = 0;
  EXPECT_EQ(rig.discovery->getScanners(out, SCANNER_NET, "Corvane"), 1);
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
