// The network transport against the simulated scanner over loopback TCP and
// against raw peers; discovery against the loopback responder; the factory's
// network side.
#include <netdb.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devcomm/discovery.h"
#include "netrig.h"
#include "responder.h"
#include "scanlib/configreader.h"
#include "scanlib/cresponse.h"
#include "scanlib/databuffer.h"
#include "scanlib/device.h"
#include "scanlib/icommand.h"
#include "scanlib/netcomm.h"
#include "scanlib/saneconfreader.h"
#include "scanlib/socketwrapper.h"

namespace {

const char kFlatbed[] = "scanner version=326\nsource type=1 res=75x75x3,300x300x3\n";

NetCommTiming Fast(std::uint16_t port) {
  NetCommTiming t;
  t.port = port;
  t.readTimeoutMs = 300;
  t.tickleWaitMs = 50;
  return t;
}

// A transport named for a scanner at 127.0.0.1 and `port`, with a command
// object of version 326.
struct Net {
  explicit Net(std::uint16_t port, std::string ip = "127.0.0.1")
      : name("Corvane/Sim/libnet:80C4A2E691D5:" + ip + ":1234:42"), cmd(ICommand::createCmdInstance(326)) {
    cmd->setConfigReader(&config);
    net.setTiming(Fast(port));
    net.setDevice(name.data());
    net.setCommand(cmd.get());
  }
  // ReadImage until it answers something other than 18 or a status 9.
  int readPage(DataBuffer& out, int* bytes) {
    ImageData image;
    int result = 0;
    for (int i = 0; i < 10000; ++i) {
      result = net.ReadImage(bytes, &out, &image);
      if (result != NET_READ_AGAIN && result != 0 && result != SCAN_RECORD_PAGE_MARKER) break;
    }
    return result;
  }
  std::string name;
  FlatFileReader config;
  std::unique_ptr<ICommand> cmd;
  NetComm net;
};

std::vector<std::uint8_t> Bytes(const DataBuffer& b) {
  DataBuffer& m = const_cast<DataBuffer&>(b);
  const int n = m.GetAllDataSize();
  std::vector<std::uint8_t> v(static_cast<size_t>(n));
  if (n > 0) m.GetAllData(v.data(), n);
  return v;
}

TEST(NetCommDevice, SetDeviceFields) {
  NetComm net;
  char full[] = "Corvane/Sim 100/libnet:80C4A2E691D5:192.0.2.7:1234:4A";
  EXPECT_EQ(net.setDevice(full), 0);
  EXPECT_STREQ(net.getMac(), "80C4A2E691D5");
  EXPECT_STREQ(net.getIp(), "192.0.2.7");
  EXPECT_EQ(net.getVid(), 0x1234);
  EXPECT_EQ(net.getPid(), 0x4A);
  EXPECT_EQ(net.getDeviceName(), full);

  NetComm other;
  char usb[] = "Corvane/Sim/libusb:001:004";
  EXPECT_EQ(other.setDevice(usb), 0);
  EXPECT_STREQ(other.getIp(), "");
  EXPECT_EQ(other.getVid(), -1);
  EXPECT_EQ(other.setDevice(nullptr), COMM_MISSING_ARGUMENT);
}

TEST(NetCommOpen, Failures) {
  struct Case {
    const char* name;
    const char* ip;
    int expected;
  };
  const Case cases[] = {
      {"empty_ip", "", NET_BAD_ADDRESS},
      {"not_dotted", "127.1", NET_BAD_ADDRESS},
      {"a_host_name", "localhost", NET_BAD_ADDRESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n(9, c.ip);
    EXPECT_EQ(n.net.openDevice(), c.expected);
    EXPECT_FALSE(n.net.isConnected());
  }
  {
    SCOPED_TRACE("nobody listening");
    int fd = socket(AF_INET, SOCK_STREAM, 0);  // a port that refuses: bound, never listening
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    Net n(ntohs(a.sin_port));
    EXPECT_EQ(n.net.openDevice(), NET_OPEN_FAILED);
    close(fd);
  }
  {
    SCOPED_TRACE("no tickle answer: three scaled waits, then closed");
    scannersim::TcpSpec silent;
    silent.answerTickle = false;
    TcpScanner sim(kFlatbed, silent);
    Net n(sim.tcp.Port());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(n.net.openDevice(), NET_OPEN_FAILED);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(140));
    EXPECT_FALSE(n.net.isConnected());
    EXPECT_TRUE(sim.tcp.WaitClosed(1, 2000));
  }
}

// Replies and image messages arrive whole, several to a segment and byte by
// byte; the page comes out equal either way and ends with the status record.
TEST(NetCommScan, PageInEveryDelivery) {
  const scannersim::Delivery deliveries[] = {scannersim::Delivery::Whole, scannersim::Delivery::Coalesced,
                                             scannersim::Delivery::ByteByByte};
  for (scannersim::Delivery d : deliveries) {
    SCOPED_TRACE(static_cast<int>(d));
    scannersim::TcpSpec spec;
    spec.delivery = d;
    TcpScanner sim(std::string(kFlatbed) + "reply lock late=unlock\npage width=40 height=30 record=700\n", spec);
    Net n(sim.tcp.Port());
    ASSERT_EQ(n.net.openDevice(), 0);
    CResponse reply;
    EXPECT_EQ(n.net.writeCommand(SCAN_CMD_GET_PROPERTIES, &reply), SCAN_CMD_GET_PROPERTIES);
    EXPECT_EQ(n.net.writeCommand(SCAN_CMD_LOCK, &reply), SCAN_CMD_LOCK);  // the late unlock reply is passed over
    EXPECT_EQ(n.net.writeCommand(SCAN_CMD_START, &reply), SCAN_CMD_START);
    DataBuffer page;
    int bytes = 0;
    EXPECT_EQ(n.readPage(page, &bytes), 1);
    EXPECT_EQ(Bytes(page), scannersim::PagePayload(sim.scanner.Spec().pages.front()));
    EXPECT_EQ(bytes, 40 * 30 * 3);
    EXPECT_EQ(n.net.writeCommand(SCAN_CMD_UNLOCK, &reply), SCAN_CMD_UNLOCK);
    EXPECT_TRUE(sim.scanner.Faults().empty());
    n.net.closeDevice();
    EXPECT_TRUE(sim.tcp.WaitClosed(1, 2000));
  }
}

// Messages the transport cannot take end the read with 15 and close the
// connection; nothing is allocated from the length.
TEST(NetCommScan, UnusableMessages) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool image;  // read as image data, else as the reply to a lock
    int expected;
  };
  const std::vector<std::uint8_t> small(16, 0x41);
  const Case cases[] = {
      {"reply_longer_than_its_area", Message(small, 40000), false, COMM_READ_FAILED},
      {"image_longer_than_its_area", Message(small, 80000), true, COMM_READ_FAILED},
      {"length_of_2_to_the_31", Message(small, 0x80000000LL), true, COMM_READ_FAILED},
      {"length_0xFFFFFFF0", Message(small, 0xFFFFFFF0LL), true, COMM_READ_FAILED},
      {"payload_stops_short", Message(small, 64), true, COMM_READ_FAILED},
      {"header_stops_short", {0x48, 0x42, 0x4E}, false, COMM_READ_FAILED},
  };
  // The peer answers the tickle first, then the scripted bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> script = Message({});
    script.insert(script.end(), c.bytes.begin(), c.bytes.end());
    RawPeer peer(script);
    Net n(peer.port());
    ASSERT_EQ(n.net.openDevice(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    if (c.image) {
      DataBuffer out;
      ImageData image;
      int bytes = 0;
      EXPECT_EQ(n.net.ReadImage(&bytes, &out, &image), c.expected);
    } else {
      CResponse reply;
      EXPECT_EQ(n.net.writeCommand(SCAN_CMD_LOCK, &reply), c.expected);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_FALSE(n.net.isConnected());
    EXPECT_TRUE(peer.waitClosed(2000));
  }
}

// Two messages of the header alone without a status record between them end
// the image; the first is passed over.
TEST(NetCommScan, HeaderOnlyMessages) {
  NetComm::ResetTickleCounter();
  std::vector<std::uint8_t> script = Message({});
  for (int i = 0; i < 3; ++i) {
    const auto m = Message({});
    script.insert(script.end(), m.begin(), m.end());
  }
  RawPeer peer(script);
  Net n(peer.port());
  ASSERT_EQ(n.net.openDevice(), 0);
  DataBuffer out;
  ImageData image;
  int bytes = 0;
  EXPECT_EQ(n.net.ReadImage(&bytes, &out, &image), NET_READ_AGAIN);
  EXPECT_EQ(n.net.ReadImage(&bytes, &out, &image), NET_IMAGE_ENDS);
  EXPECT_EQ(NetComm::TickleCounter(), 2);
  EXPECT_EQ(n.net.ReadImage(&bytes, &out, &image), NET_READ_AGAIN);
}

// A scanner that stops sending mid-page fails the read within the wait.
TEST(NetCommScan, StalledScannerFailsTheRead) {
  TcpScanner sim("scanner version=326 stall-after=2\nsource type=1 res=75x75x3\npage width=40 height=30 record=500\n");
  Net n(sim.tcp.Port());
  ASSERT_EQ(n.net.openDevice(), 0);
  CResponse reply;
  ASSERT_EQ(n.net.writeCommand(SCAN_CMD_START, &reply), SCAN_CMD_START);
  DataBuffer page;
  int bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(n.readPage(page, &bytes), COMM_READ_FAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_FALSE(n.net.isConnected());
}

TEST(NetCommScan, WriteCommandAndWaitReply) {
  TcpScanner sim(kFlatbed);
  Net n(sim.tcp.Port());
  ASSERT_EQ(n.net.openDevice(), 0);
  CResponse reply;
  // The reply object takes the header too, so no reply matches; the wait
  // ends when the scanner has nothing more to say.
  EXPECT_EQ(n.net.writeCommandAndWaitReply(SCAN_CMD_GET_PROPERTIES, &reply), COMM_READ_FAILED);
  n.net.closeDevice();
  EXPECT_EQ(n.net.writeCommandAndWaitReply(SCAN_CMD_LOCK, &reply), COMM_WRITE_FAILED);
}

TEST(SocketWrapperBuilders, ServerAndClient) {
  int options[SocketWrapper::kOptionCount] = {SO_REUSEADDR};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo info{};
  const int server = SocketWrapper::createServerSocket("0", &hints, &info, options);
  ASSERT_GE(server, 0);
  EXPECT_EQ(info.ai_family, AF_INET);
  ASSERT_EQ(listen(server, 1), 0);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));
  const int client = SocketWrapper::createClientSocket("127.0.0.1", port.c_str());
  EXPECT_GE(client, 0);
  EXPECT_EQ(SocketWrapper::createClientSocket("127.0.0.1", "no-such-service"), -1);
  EXPECT_EQ(SocketWrapper::close(client), 0);
  EXPECT_EQ(SocketWrapper::close(server), 0);
  EXPECT_EQ(SocketWrapper::createClientSocket("127.0.0.1", port.c_str()), -2);  // nobody listens now
  EXPECT_EQ(SocketWrapper::createServerSocket("no-such-service"), -1);
  int size = 0;
  char byte = 0;
  EXPECT_EQ(SocketWrapper::receive(-1, &byte, &size, false, -1, -1, nullptr), SocketWrapper::SW_INVALID);
  EXPECT_EQ(SocketWrapper::send(3, nullptr, 1, -1, -1, nullptr), SocketWrapper::SW_INVALID);
}

// ---- discovery and the factory ----

SaneConfReader Reader(std::uint16_t responderPort, std::uint16_t devicePort = 9100, int budgetMs = 300) {
  SaneConfReader conf;
  conf.Add(0x1234, 0x0042, "/nonexistent/model.cfg", "Sim");
  std::string lines = NetLines(responderPort, devicePort, budgetMs);
  FILE* f = fmemopen(lines.data(), lines.size(), "r");
  conf.LoadConfStream(f);
  std::fclose(f);
  return conf;
}

std::vector<std::string> Listed(char** names, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) {
    v.push_back(names[i]);
    std::free(names[i]);
  }
  std::free(names);
  return v;
}

TEST(NetDiscovery, KeepsOnlyUsableAnswersFromTheirOwnAddress) {
  const std::string script =
      scannersim::DiscoveryAnswer("127.0.0.1", "0123456789AB", 0x1234, 0x42, "Sim 100") +
      // another address than its own: spoofed
      "answer 127.0.0.5\n  txt IPADDRESS 127.0.0.2\n  txt MACUAA 111111111111\n  txt PRINTERVIDPID 12340042\n"
      "  txt 1284STRID \"Spoof\"\n" +
      // a model the configuration does not list
      scannersim::DiscoveryAnswer("127.0.0.6", "222222222222", 0x1234, 0x99, "Other") +
      // no model at all
      "answer 127.0.0.7\n  txt IPADDRESS 127.0.0.7\n  txt MACUAA 333333333333\n  txt PRINTERVIDPID 12340042\n" +
      // field separators in the model
      scannersim::DiscoveryAnswer("127.0.0.8", "444444444444", 0x1234, 0x42, "Evil/Model:X\\x01") +
      // the host's own query echoed back
      "answer 127.0.0.9\n  query\n  txt IPADDRESS 127.0.0.9\n";
  auto responder = discoveryresponder::serveOnLoopback(script);
  SaneConfReader conf = Reader(responder->port());
  NetComm net;
  char** names = nullptr;
  int count = 0;
  EXPECT_EQ(net.getScanners(&names, &count, &conf), 0);
  EXPECT_EQ(Listed(names, count),
            (std::vector<std::string>{"Corvane/Sim 100/libnet:80C4A2E691D5:127.0.0.1:1234:42",
                                      "Corvane/Evil_Model_X_/libnet:222222222222:127.0.0.8:1234:42"}));
}

TEST(NetDiscovery, SettingsAndUsbLinesShareTheFile) {
  const std::string text =
      "usb 0x1234 0x0042 /x/model.cfg Sim_Model\n"
      "BroadcastAddress=127.0.0.1\nBroadcastPort=15353\nDevicePort=19100\nDiscoveryBudgetMs=250\n"
      "ReadTimeoutMs=1500\nTickleWaitMs=70\nReadTimeoutMs=0\nBroadcastPort=banana\n"
      "usb 0x1234 0x0043 /x/other.cfg Other\n";
  SaneConfReader conf;
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  conf.LoadConfStream(f);
  std::fclose(f);
  EXPECT_EQ(conf.GetScannerList().size(), 2u);
  EXPECT_TRUE(conf.isFound(0x1234, 0x43));
  const NetSettings& s = conf.GetNetSettings();
  EXPECT_EQ(s.discovery.broadcastText(), "127.0.0.1");
  EXPECT_EQ(s.discovery.broadcastPort, 15353);
  EXPECT_EQ(s.discovery.devicePort, 19100);
  EXPECT_EQ(s.discovery.budgetMs, 250u);
  EXPECT_EQ(s.readTimeoutMs, 1500);  // 0 is no wait: refused
  EXPECT_EQ(s.tickleWaitMs, 70);
  EXPECT_EQ(SaneConfReader().GetNetSettings().readTimeoutMs, 30000);
  EXPECT_EQ(SaneConfReader().GetNetSettings().discovery.budgetMs, 10000u);
}

std::string Answers(int n) {
  std::string script;
  for (int i = 1; i <= n; ++i) {
    char mac[16];
    std::snprintf(mac, sizeof mac, "0000000000%02X", i & 0xFF);
    script += scannersim::DiscoveryAnswer("127.0.0." + std::to_string(i), mac, 0x1234, 0x42, "Sim");
  }
  return script;
}

// The MAC of answer i as listed (the MACUAA bytes bit-reversed).
std::string MacOf(int i) {
  char uaa[16];
  std::snprintf(uaa, sizeof uaa, "0000000000%02X", i & 0xFF);
  return cvn::discovery::macFromUaa(uaa);
}

TEST(NetFactory, ListsRemembersAndCreates) {
  auto responder = discoveryresponder::serveOnLoopback(Answers(2));
  SaneConfReader conf = Reader(responder->port());
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(Device::getScanners(&names, &count, &conf, Device::LIST_NETWORK), 0);
  EXPECT_EQ(Listed(names, count), (std::vector<std::string>{"Corvane/Sim/libnet:" + MacOf(1),
                                                           "Corvane/Sim/libnet:" + MacOf(2)}));
  EXPECT_EQ(Device::NetCount(), 2);
  EXPECT_EQ(std::string(Device::NetSlot(1)), "Corvane/Sim/libnet:" + MacOf(2) + ":127.0.0.2:1234:42");

  const std::string name = "libnet:" + MacOf(2);
  std::unique_ptr<ICommunication> t(Device::CreateInstance(name.c_str(), &conf));
  ASSERT_TRUE(t);
  auto* net = dynamic_cast<NetComm*>(t.get());
  ASSERT_TRUE(net);
  EXPECT_EQ(net->getDeviceName(), Device::NetSlot(1));
  EXPECT_STREQ(net->getIp(), "127.0.0.2");
  EXPECT_EQ(net->getPid(), 0x42);
  // Only the whole MAC field matches; an unknown MAC gets no transport.
  const std::string part = "libnet:" + MacOf(2).substr(0, 6);
  EXPECT_EQ(Device::CreateInstance(part.c_str(), &conf), nullptr);
  EXPECT_EQ(Device::CreateInstance("libnet:FFFFFFFFFFFF", &conf), nullptr);
}

TEST(NetFactory, KeepsTheFirst25Names) {
  auto responder = discoveryresponder::serveOnLoopback(Answers(26));
  SaneConfReader conf = Reader(responder->port(), 9100, 600);
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(Device::getScanners(&names, &count, &conf, Device::LIST_NETWORK), 0);
  EXPECT_EQ(Listed(names, count).size(), 26u);
  EXPECT_EQ(Device::NetCount(), 25);
  std::unique_ptr<ICommunication> t25(Device::CreateInstance(("libnet:" + MacOf(25)).c_str(), &conf));
  EXPECT_TRUE(t25);
  EXPECT_EQ(Device::CreateInstance(("libnet:" + MacOf(26)).c_str(), &conf), nullptr);
}

}  // namespace
