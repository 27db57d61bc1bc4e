// The network monitor against the simulated scanner's network side on
// loopback: the registration, device requests as datagrams, the command and
// media channels with their tickles, and the report flows over them.
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include "demon/config.h"
#include "demon/icommand.h"
#include "demon/netmon.h"
#include "demontest.h"
#include "scannersim/netmonsim.h"

namespace {

using namespace demon;
using Bytes = std::vector<unsigned char>;

constexpr char kScannerAddress[] = "127.0.0.1";
constexpr char kMac[] = "80C4A2E691D5";
// Four characters, the one length BuildAddScanHost accepts.
constexpr char kPin[] = "7391";

// Every log line of the process while it lives.
class LogCapture {
 public:
  // The sink belongs to the whole process and holds a pointer to this object, so one capture at a
  // time may live. Declare it before a Rig: it is then destroyed after the rig has joined its
  // monitor thread.
  LogCapture() {
    setenv("ENABLE_D_LOG", "1", 1);
    ::CLogger::SetSink(&LogCapture::Take, this);
  }
  ~LogCapture() {
    ::CLogger::SetSink(nullptr, nullptr);
    unsetenv("ENABLE_D_LOG");
  }
  std::string text() const {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }

 private:
  // Called on whichever thread logs, the monitor's loop included, hence the lock here and in
  // text().
  static void Take(int, const char* message, void* self) {
    auto* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> lock(capture->mu_);
    capture->text_ += message;
    capture->text_ += '\n';
  }
  mutable std::mutex mu_;
  std::string text_;
};

// Settings pointing at the simulator's ports and at stub programs.
DemonConfig Config(const cvntest::TempDir& dir, const scannersim::NetMonSim* sim) {
  mkdir(dir.File("bin").c_str(), 0700);
  for (const char* name : {"scanimage", "viewer"}) {
    // Both names link to one stub program, whose log lines begin with the name it was started
    // under; this is how the tests tell the scan from the application.
    EXPECT_EQ(symlink(CVN_STUBPROG, dir.File(std::string("bin/") + name).c_str()), 0);
  }
  DemonConfig c = DefaultDemonConfig();
  c.scanimage = dir.File("bin/scanimage");
  c.scanDir = dir.File("scans");
  c.appList = dir.File("apps.xml");
  // Short, so that a test without a pick does not wait long for the media channel.
  c.answerTimeoutMs = 300;
  c.netmonAddress = kScannerAddress;
  c.netmonPort = 0;
  // With a null `sim` the default ports stay, which suits tests that call the monitor's methods
  // without a scanner.
  if (sim) {
    c.netmonDevicePort = sim->UdpPort();
    for (int i = 0; i < scannersim::kNetMonPorts; ++i) c.netmonTcpPorts[i] = sim->TcpPorts()[i];
  }
  demontest::WriteFile(c.appList, demontest::AppList({{"Viewer", dir.File("bin/viewer")}}));
  return c;
}

// Builds a datagram from up to eight bytes of hex. The resize matters because
// DeviceRequestDatagram gets a bare pointer and no length. The selector picks the TCP port: 2
// leads to TcpPorts()[1].
std::vector<uint8_t> Request(const std::string& hex, int selector = 1) {
  Bytes b = demontest::Hex(hex);
  b.resize(8);
  return scannersim::DeviceRequestDatagram(b.data(), selector);
}

// Drops the last byte of its own copy; the datagram must not be empty.
std::vector<uint8_t> Short(std::vector<uint8_t> d) {
  d.pop_back();
  return d;
}

// A monitor of the simulated scanner, its loop on a thread of its own.
struct Rig {
  // The order counts: the simulator has to run before Config() can ask for its ports, and the
  // settings are in place before the NetMon is made.
  explicit Rig(const std::string& panel) : sim(Spec(panel)) {
    std::string error;
    EXPECT_TRUE(sim.Start(kScannerAddress, error)) << error;
    settings = std::make_unique<demontest::ScopedSettings>(Config(dir, &sim));
    setenv("CVN_STUB_LOG", dir.File("stub.log").c_str(), 1);
    name = std::string(kScannerAddress) + "/" + kMac;
    mon = std::make_unique<NetMon>("corvane", name.c_str());
  }
  ~Rig() {
    // The loop thread uses `mon` and `message`, and destroying a thread that is still joinable
    // ends the program, so it is joined before the members go.
    finish();
    unsetenv("CVN_STUB_LOG");
  }
  static scannersim::ScannerSpec Spec(const std::string& panel) {
    const auto busses = demontest::Tree(demontest::Scanner(panel));
    return busses.at(0).devices.at(0).scanner;
  }
  void start() {
    EXPECT_TRUE(BuildAddScanHost(kPin, message));
    // The registration the simulator receives has 1 in this byte, so clearing it here proves that
    // monitorDevice sets it before sending.
    message[27] = 0;
    // The thread writes `result`, and finish() reads it after the join, so it needs no lock.
    loop = std::thread([this] { result = mon->monitorDevice(message.data(), ADD_SCAN_HOST_SIZE); });
    ASSERT_TRUE(sim.WaitForRegistration(5000));
  }
  // An empty datagram ends the loop.
  int finish() {
    // Can be called again: once joined, the thread is no longer joinable, and the destructor's
    // call just returns. Without a start() the result is -1.
    if (loop.joinable()) {
      // Queues behind the datagrams sent before it, so the loop takes those first.
      sim.SendToHost({});
      loop.join();
    }
    return result;
  }
  std::vector<int> panelIds() {
    std::vector<int> ids;
    for (const auto& c : sim.Engine().PanelCommands()) ids.push_back(c.id);
    return ids;
  }
  // Waits up to some five seconds for `atLeast` lines but returns whatever is there, so the caller
  // has to check the size. The log is read anew each time, hence the clear.
  std::vector<std::string> runs(std::size_t atLeast) {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
      lines.clear();
      std::istringstream in(demontest::ReadFile(dir.File("stub.log")));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= atLeast) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  cvntest::TempDir dir;
  scannersim::NetMonSim sim;
  std::unique_ptr<demontest::ScopedSettings> settings;
  std::string name;
  std::unique_ptr<NetMon> mon;
  AddScanHostMessage message{};
  std::thread loop;
  int result = -1;
};

// The panel commands of one list without a pick, in order; a pick adds another wake and the scan
// parameters.
const std::vector<int> kListIds = {MON_WAKE, MON_LOCK, MON_CODE_PAGE, MON_APP_LIST, MON_UNLOCK};

TEST(NetMon, RegistrationCarriesThePinThatTheLogNeverShows) {
  // Comes before the rig so that it also catches what the monitor logs while the rig is set up and
  // torn down.
  LogCapture log;
  Rig rig("");
  rig.start();
  const auto registrations = rig.sim.Registrations();
  ASSERT_EQ(registrations.size(), 1u);
  // The PIN starts at byte 36: 37 33 39 31 are the characters 7391. The group before the eight
  // zero bytes ends in byte 27, the one start() had cleared.
  const Bytes expected = demontest::Hex(
      "48424E33 00000001 00000002 00000001 00000006 00000000 00000001 0000000000000000"
      "37333931 001982332311 00000000");
  EXPECT_EQ(Bytes(registrations[0].begin(), registrations[0].end()), expected);
  EXPECT_EQ(rig.finish(), 0);
  const std::string text = log.text();
  EXPECT_NE(text.find("Send Add Scan Host message to 127.0.0.1"), std::string::npos);
  EXPECT_NE(text.find("48 42 4e 33"), std::string::npos) << "the message is dumped";
  // The PIN is looked for both as dumped bytes and as plain text, since the log could show it
  // either way.
  EXPECT_EQ(text.find("37 33 39 31"), std::string::npos) << "the PIN is not";
  EXPECT_EQ(text.find(kPin), std::string::npos);
}

TEST(NetMon, RegistrationMessageNeedsAFourCharacterPin) {
  AddScanHostMessage m{};
  for (const char* pin : {"", "123", "12345"}) EXPECT_FALSE(BuildAddScanHost(pin, m)) << pin;
  // A refused PIN leaves the message unwritten.
  EXPECT_EQ(m[0], 0);
}

// A button press (type 2, button 1): the reply datagram, the list over the
// command channel, the pick on the media channel, the scan and the picked
// application; the same request again is answered and processed once.
TEST(NetMon, ButtonPressRunsTheListAndThePickOnce) {
  Rig rig("panel scanres=0x34 button2=1 app=Viewer\npick bytes=1,1,0x34,0,0,0,1,0\n");
  rig.start();
  const auto press = Request("01 02 00 00 00 00 01 00");
  ASSERT_TRUE(rig.sim.SendToHost(press));
  ASSERT_TRUE(rig.sim.SendToHost(press));
  // A different request closes the sequence: once its reply is the second one, the repeat before
  // it has been passed over without a reply.
  ASSERT_TRUE(rig.sim.SendToHost(Request("01 03 00 00 00 00 00 09")));
  ASSERT_TRUE(rig.sim.WaitForHostDatagrams(2, 10000));
  EXPECT_EQ(rig.finish(), 0);

  const auto replies = rig.sim.HostDatagrams();
  ASSERT_EQ(replies.size(), 2u) << "one reply per request, none for the repeat";
  // The expected reply is the first 24 bytes of the request with 0x80 in byte 16, which marks it
  // as a reply, and byte 23 set to 0.
  std::vector<uint8_t> reply(press.begin(), press.begin() + 24);
  reply[16] = 0x80;
  reply[23] = 0;
  EXPECT_EQ(replies[0], reply);

  std::vector<int> ids = kListIds;
  ids.insert(ids.end(), {MON_WAKE, MON_SCAN_PARAMS});
  EXPECT_EQ(rig.panelIds(), ids);
  const std::string port = std::to_string(rig.sim.TcpPorts()[0]);
  const std::vector<std::string> events = rig.sim.Events();
  ASSERT_GE(events.size(), 4u);
  // The command channel opens first and is tickled with 02, then the media channel on the same
  // port with 04.
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
            (std::vector<std::string>{"connect " + port + " command", "tickle " + port + " 02",
                                      "connect " + port + " media", "tickle " + port + " 04"}));
  // The two programs run one after the other, so the log may still lack the viewer's line at
  // first.
  const auto runs = rig.runs(2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].rfind("scanimage\t-d\tCorvaneLegacy_1_0_0:libnet/80C4A2E691D5\t", 0), 0u) << runs[0];
  EXPECT_EQ(runs[1].rfind("viewer\t", 0), 0u) << runs[1];
}

TEST(NetMon, PortSelectorAndForeignSenders) {
  Rig rig("");
  rig.start();
  // A request from another address is neither answered nor processed.
  ASSERT_TRUE(rig.sim.SendToHost(Request("01 02 00 00 00 00 01 00", 2), "127.0.0.2"));
  // The same bytes as the foreign request. Had that one been remembered, this would count as a
  // repeat and get no reply.
  ASSERT_TRUE(rig.sim.SendToHost(Request("01 02 00 00 00 00 01 00", 2)));
  ASSERT_TRUE(rig.sim.WaitForHostDatagrams(1, 10000));
  const std::string second = std::to_string(rig.sim.TcpPorts()[1]);
  EXPECT_TRUE(rig.sim.WaitForEvent("connect " + second + " command", 5000));
  EXPECT_EQ(rig.finish(), 0);
  // Counted after the loop has ended, so a late reply to the foreign sender would show as well.
  EXPECT_EQ(rig.sim.HostDatagrams().size(), 1u);
  EXPECT_EQ(rig.panelIds(), kListIds) << "no pick: the media channel's wait ends";
  EXPECT_EQ(rig.mon->getPort(), rig.sim.TcpPorts()[1]);
}

TEST(NetMon, DatagramChecks) {
  cvntest::TempDir dir;
  demontest::ScopedSettings settings(Config(dir, nullptr));
  NetMon mon("corvane", "127.0.0.1/80C4A2E691D5");
  sockaddr_in scanner{};
  scanner.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &scanner.sin_addr);
  sockaddr_in other = scanner;
  // Its text begins with the scanner's, so comparing addresses as prefixes would wrongly accept
  // it.
  inet_pton(AF_INET, "127.0.0.10", &other.sin_addr);
  auto addRemove = Request("00 00 00 01 00 00 00 00");
  // Bytes 16 to 19 become 80 00 00 06: the 00 00 00 06 of the registration with the reply mark
  // added.
  addRemove[16] = 0x80;
  addRemove[19] = 6;
  auto fromHost = Request("01 03 00 00 00 00 00 01");
  fromHost[16] = 0x80;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const sockaddr_in* from;
    NetMon::Handled handled;
  } cases[] = {
      {"foreign sender", Request("01 03 00 00 00 00 00 01"), &other, NetMon::FOREIGN},
      {"no header", std::vector<uint8_t>(32, 0x41), &scanner, NetMon::NO_HEADER},
      {"add/remove reply", addRemove, &scanner, NetMon::ADD_REMOVE_REPLY},
      {"a reply is no request", fromHost, &scanner, NetMon::UNSUPPORTED},
      {"short request", Short(Request("01 03 00 00 00 00 00 01")), &scanner, NetMon::UNSUPPORTED},
      {"request", Request("01 03 00 00 00 00 00 01"), &scanner, NetMon::REQUEST},
      {"the same again", Request("01 03 00 00 00 00 00 01"), &scanner, NetMon::SAME_REQUEST},
      {"another", Request("01 04 00 00 00 00 00 01"), &scanner, NetMon::REQUEST},
  };
  // One monitor takes the cases in order, because the result depends on the last request it
  // accepted. The foreign and the short datagram carry the same request as the later valid one,
  // which still counts as new, so refused datagrams are not remembered.
  for (const auto& c : cases) {
    EXPECT_EQ(mon.handleDatagram(c.bytes.data(), static_cast<int>(c.bytes.size()), *c.from), c.handled) << c.what;
  }
}

TEST(NetMon, DeviceNames) {
  const struct {
    const char* name;
    int result;
    const char* address;
    const char* device;
  } cases[] = {
      {"127.0.0.1/80C4A2E691D5", 0, "127.0.0.1", "libnet/80C4A2E691D5"},
      {"10.1.2.3", 0, "10.1.2.3", "libnet/"},
      {"scanner/80C4A2E691D5", 1, nullptr, "libnet/"},
      {nullptr, 2, nullptr, "libnet/"},
  };
  for (const auto& c : cases) {
    NetMon mon("corvane", c.name);
    // The constructor has been given the name already; it is set again to see the result: 0 for an
    // IPv4 address with or without a MAC part, 1 for other text, 2 for null. A refused name leaves
    // no address and a bare "libnet/".
    EXPECT_EQ(mon.setDevice(c.name), c.result) << (c.name ? c.name : "null");
    EXPECT_STREQ(mon.getAddress(), c.address) << (c.name ? c.name : "null");
    EXPECT_STREQ(mon.getDevice(), c.device) << (c.name ? c.name : "null");
  }
  // A null product falls back to "corvane".
  NetMon mon(nullptr, "10.1.2.3/AA");
  EXPECT_STREQ(mon.getProduct(), "corvane");
  EXPECT_EQ(mon.getVid(), -1);
  EXPECT_EQ(mon.getPid(), -1);
}

// The link: closed, no scanner listening, a media channel that stays
// silent (15 and nothing handed out, not 0).
TEST(NetMon, LinkFailuresAndRecvTimeOut) {
  Rig rig("");
  unsigned char buffer[64];
  int size = sizeof buffer;
  // Nothing is open yet, so both directions must refuse instead of using an unset socket.
  EXPECT_EQ(rig.mon->Write(buffer, 8), LINK_NOT_OPEN);
  EXPECT_EQ(rig.mon->Read(buffer, &size), LINK_NOT_OPEN);
  EXPECT_EQ(rig.mon->writeCommand(MON_WAKE, nullptr), LINK_WRITE_FAILED);

  ASSERT_EQ(rig.mon->openDevice(), LINK_OK);
  EXPECT_TRUE(rig.mon->isTickled());
  size = sizeof buffer;
  // No pick is set up, so the wait runs out; the size must come back as 0, or the caller would
  // take the old buffer contents for data.
  EXPECT_EQ(rig.mon->Recv(buffer, &size), LINK_READ_FAILED);
  EXPECT_EQ(size, 0);
  // The timeout on the media channel leaves the command channel usable.
  EXPECT_EQ(rig.mon->writeCommand(MON_WAKE, nullptr), ExpectedReply(MON_WAKE));
  EXPECT_EQ(rig.mon->closeDevice(), LINK_OK);

  // Nobody listens at the selected port.
  cvntest::TempDir dir;
  DemonConfig c = Config(dir, nullptr);
  c.netmonTcpPorts[0] = 1;
  demontest::ScopedSettings settings(c);
  NetMon lonely("corvane", "127.0.0.1/AA");
  EXPECT_EQ(lonely.openDevice(), 1);
  // "scanner" is no IPv4 address, so there is nothing to connect to, and openDevice reports that
  // differently from a refused connection.
  NetMon nowhere("corvane", "scanner");
  EXPECT_EQ(nowhere.openDevice(), LINK_NO_ARGUMENT);
  // Called on the test's own thread: it has to return at once for lack of an address, as entering
  // the loop would hang the test.
  EXPECT_EQ(nowhere.monitorDevice(rig.message.data(), ADD_SCAN_HOST_SIZE), 1);
}

}  // namespace
