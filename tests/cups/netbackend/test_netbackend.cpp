// The backend's classes: the datagram store, the shared budget of the
// selector, the utilities and device lines, the manufacturer filter, the
// unused TCP side of the connector on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "connector.h"
#include "cupsutil.h"
#include "cvntest/loopback.h"
#include "cvn/bytereader.h"
#include "data.h"
#include "hcp.h"
#include "responder.h"
#include "selector.h"

namespace {

// With room for 8 bytes, a copy of 10 keeps the first 8. Purge drops bytes from the front, moves
// the rest up and returns how many remain: 8 - 3 = 5. SetSize is held to the capacity, and Resize
// discards the content.
TEST(NetbackendData, StoreNeverGoesPastItsCapacity) {
  Data d(8);
  d.Copy("0123456789", 10);
  EXPECT_EQ(8, d.Size());
  EXPECT_EQ(0, std::memcmp(d.Buffer(), "01234567", 8));
  EXPECT_EQ(5, d.Purge(3));
  EXPECT_EQ(0, std::memcmp(d.Buffer(), "34567", 5));
  EXPECT_EQ(0, d.Purge(99));
  d.SetSize(100);
  EXPECT_EQ(8, d.Size());
  d.Resize(4);
  EXPECT_EQ(4, d.BufferSize());
  EXPECT_EQ(0, d.Size());
}

// Wait with arguments sets a new budget, and Wait without them uses what is left of it. Here the
// first wait returns at once because a byte is queued, so nearly all of the 200 ms remain for the
// second.
TEST(NetbackendSelector, SuccessiveWaitsShareOneBudget) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, fds));
  Selector s;
  EXPECT_EQ(0, s.Wait(1, 0)) << "nothing listed: no wait at all";
  s.AddRead(fds[0]);
  // A descriptor of -1, as a closed socket would give, must not disturb the wait.
  s.AddRead(-1);
  ASSERT_EQ(1, write(fds[1], "x", 1));
  EXPECT_EQ(1, s.Wait(0, 200000));
  EXPECT_TRUE(s.IsReadReady(fds[0]));
  EXPECT_FALSE(s.IsWriteReady(fds[0]));
  EXPECT_FALSE(s.IsTimedOut());
  char c;
  // The byte has to be taken out, or the socket would stay readable and the next wait would return
  // 1 instead of running out.
  ASSERT_EQ(1, read(fds[0], &c, 1));
  EXPECT_EQ(0, s.Wait()) << "the rest of the budget passes without data";
  EXPECT_TRUE(s.IsTimedOut());
  EXPECT_EQ(0, s.Wait()) << "a spent budget does not wait again";
  s.AddWrite(fds[1]);
  EXPECT_EQ(1, s.Wait(0, 0));
  EXPECT_TRUE(s.IsWriteReady(fds[1]));
  s.Remove(fds[0]);
  s.Remove(fds[1]);
  EXPECT_EQ(0, s.Wait(5, 0));
  close(fds[0]);
  close(fds[1]);
}

// The cases ask for the shape of an address only, three dots with nothing but digits around them,
// so even "..." passes. Whether the address is valid is not decided here.
TEST(NetbackendUtil, IsUsingIP) {
  struct {
    const char* text;
    bool ip;
  } cases[] = {{"192.168.1.20", true}, {"192.168.1", false}, {"80C4A2E691D5", false},
               {"10.0.0.5", true},     {"1.2.3.4.5", false}, {"", false},
               {"1.2.3.a", false},     {"...", true}};
  for (const auto& c : cases) EXPECT_EQ(c.ip, CUPSUtil::isUsingIP(c.text)) << c.text;
}

TEST(NetbackendUtil, NamesFromTheDeviceUri) {
  struct {
    const char* uri;  // null: unset
    const char* method;
    const char* mac;
  } cases[] = {
      {"cvnet://80C4A2E691D5", "cvnet", "80C4A2E691D5"},
      {"cvnet://10.0.0.5", "cvnet", "10.0.0.5"},
      {"cvnet:80C4A2E691D5", "cvnet:80C4A2E691D5", "vnet:80C4A2E691D5"},
      {"a//b://c", "a//b", "b://c"},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    if (c.uri) {
      setenv("DEVICE_URI", c.uri, 1);
    } else {
      // The value set by the case before stays in the process environment until it is removed.
      unsetenv("DEVICE_URI");
    }
    // Both strings start with "x", so the unset case shows that the functions clear their result
    // and do not leave it as it was.
    std::string method = "x", mac = "x";
    CUPSUtil::getMethodFromURI(method);
    CUPSUtil::getMacFromURI(mac);
    EXPECT_EQ(c.method, method) << (c.uri ? c.uri : "unset");
    EXPECT_EQ(c.mac, mac) << (c.uri ? c.uri : "unset");
  }
  unsetenv("DEVICE_URI");
  std::string bin;
  CUPSUtil::getMethodFromBin(bin);
  // This is the name of the running test program, so renaming the executable breaks this line.
  EXPECT_EQ("test_netbackend", bin);
}

// Class, URI, make and model, info, the IEEE-1284 device ID the printer
// reports, and its address as the location.
TEST(NetbackendUtil, DeviceLineHoldsCheckedTextOnly) {
  Device d;
  d.setMACAddr("80C4A2E691D5");
  d.setIP("10.0.0.5");
  d.setManufacturer("Corvane");
  d.setModel("MFG:Corvane;MDL:Alto 300;CMD:PCL;");
  EXPECT_EQ("network cvnet://80C4A2E691D5 \"Corvane MFG:Corvane;MDL:Alto 300;CMD:PCL;\" "
            "\"Corvane Network Printer #3 (80C4A2E691D5)\" \"MFG:Corvane;MDL:Alto 300;CMD:PCL;\" \"10.0.0.5\"\n",
            CUPSUtil::deviceLine(3, "cvnet", d));
  // The model comes from the network. A quote or newline kept in it would end the field or the
  // line early and let the rest pass for fields of its own, so quotes and the backslash are
  // dropped and the newline becomes a space.
  d.setModel("Alto \"300\"\n\"\\ network\" \"x\" \"y\"");
  EXPECT_EQ(
      "network cvnet://80C4A2E691D5 \"Corvane Alto 300  network x y\" \"Corvane Network Printer #3 (80C4A2E691D5)\" "
      "\"Alto 300  network x y\" \"10.0.0.5\"\n",
      CUPSUtil::deviceLine(3, "cvnet", d));
  // Make and model keep at most 127 bytes, the device ID at most 1023.
  d.setModel(std::string(2000, 'M'));
  const std::string line = CUPSUtil::deviceLine(1, "cvnet", d);
  // "Corvane " takes 8 of the 127 bytes, which leaves 119 for the model.
  EXPECT_NE(std::string::npos, line.find("\"Corvane " + std::string(127 - 8, 'M') + "\" "));
  EXPECT_NE(std::string::npos, line.find("\" \"" + std::string(1023, 'M') + "\" \"10.0.0.5\"\n"));
}

// Only the exact name "vrnet" selects Varn. The comparison respects case, and every other name
// tried here, the empty one included, falls back to Corvane.
TEST(NetbackendHcp, FilterFollowsTheProgramName) {
  const cvn::discovery::Settings s;
  EXPECT_EQ("Varn", HCP(s, "vrnet").getFilter());
  EXPECT_EQ("Corvane", HCP(s, "cvnet").getFilter());
  EXPECT_EQ("Corvane", HCP(s, "").getFilter());
  EXPECT_EQ("Corvane", HCP(s, "Vrnet").getFilter());
  EXPECT_EQ("Corvane", HCP(s).getFilter());  // test_netbackend
}

TEST(NetbackendHcp, ParsePacketFillsAFreshRecord) {
  cvn::discovery::Settings s;
  // The manufacturer is found by the vendor ID, the upper half of PRINTERVIDPID: 2A5C0001 gives
  // 2A5C, which is matched with this setting.
  s.vendors.corvane = 0x2A5C;
  HCP hcp(s, "cvnet");
  const discoveryresponder::Bytes b =
      discoveryresponder::answerWith({"IPADDRESS 10.0.0.5", "MACUAA \"0123456789AB\"", "PRINTERVIDPID 2A5C0001"});
  Data data(4096);
  data.Copy(b.data(), static_cast<int>(b.size()));
  Device d;
  // The answer holds no 1284STRID, so an old model would survive if ParsePacket did not reset the
  // record first.
  d.setModel("stale");
  ASSERT_TRUE(hcp.ParsePacket(data, d));
  EXPECT_EQ("80C4A2E691D5", d.getMACAddr());
  EXPECT_EQ("10.0.0.5", d.getIP());
  EXPECT_EQ("", d.getModel());
  EXPECT_EQ("Corvane", d.getManufacturer());
  data.Copy(b.data(), 12);
  EXPECT_FALSE(hcp.ParsePacket(data, d));

  hcp.parseTextRecordKeyValue("1284STRID \"MDL:X\"", d);
  EXPECT_EQ("MDL:X", d.getModel());
  // Each string follows its length byte. The first has length 3 and holds a zero byte, so the text
  // ends after "a" while the length still reports 3. The second claims 9 bytes where one is left.
  const std::uint8_t strings[] = {3, 'a', 0, 'b', 9, 'x'};
  cvn::ByteReader r(strings, sizeof(strings));
  int length = -1;
  EXPECT_EQ("a", hcp.extractNextString(r, length));
  EXPECT_EQ(3, length);
  EXPECT_EQ("", hcp.extractNextString(r, length)) << "runs past the end";
  EXPECT_EQ(0, length);
  EXPECT_EQ(0x80, hcp.reverse(1));
  EXPECT_EQ(0x2A5Cul, hcp.hexStringToLong("2a5c"));
  EXPECT_EQ("x", hcp.removeQuotes("\"x\""));
}

// A loopback listener that accepts one connection and echoes what it reads.
struct EchoServer {
  // Members are initialised in the order of declaration: listenLoopback fills in port, so port
  // must come before fd, and the thread uses fd, so it must come last.
  std::uint16_t port = 0;
  int fd = cvntest::listenLoopback("127.0.0.1", port);
  std::thread thread{[this] {
    const int c = accept(fd, nullptr, nullptr);
    char buf[256];
    ssize_t n;
    while ((n = read(c, buf, sizeof(buf))) > 0 && write(c, buf, static_cast<size_t>(n)) == n) {
    }
    close(c);
  }};
  ~EchoServer() {
    // The join returns once a client has connected and closed its end. The listener is closed
    // after it, because the thread may still be waiting in accept on it.
    thread.join();
    close(fd);
  }
};

TEST(NetbackendConnector, TcpSideTalksToALoopbackPeer) {
  EchoServer server;
  Selector selector;
  Connector c(&selector);
  // Both texts are refused with -1 and must not reach the server, which accepts a single
  // connection.
  EXPECT_EQ(-1, c.Connect("", server.port));
  EXPECT_EQ(-1, c.Connect("not an address", server.port));
  ASSERT_EQ(0, c.Connect("127.0.0.1", server.port));
  EXPECT_TRUE(c.IsConnected());
  EXPECT_GE(c.GetSocket(), 0);
  Data out(16);
  out.Copy("hello", 5);
  EXPECT_GE(c.WaitForEvent(1, 0), 1);
  EXPECT_TRUE(c.CanSend());
  EXPECT_EQ(5, c.Send(out));
  Data in(16);
  // This starts a new budget of 5 seconds for the echo, and the loop below spends the rest of it,
  // since a wait can end before there is anything to read.
  c.WaitForReply(5, 0);
  while (!c.CanReceive() && !selector.IsTimedOut()) c.WaitForEvent();
  EXPECT_TRUE(c.CanReceive());
  // Receive returns 0 on success, while Send returns the number of bytes; the received length is
  // in the Data object.
  EXPECT_EQ(0, c.Receive(in));
  EXPECT_EQ(std::string("hello"), std::string(reinterpret_cast<char*>(in.Buffer()), in.Size()));
  // Closing the connection also makes the echo thread's read return 0, which lets the server's
  // destructor join it.
  EXPECT_EQ(0, c.Disconnect());
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(-1, c.GetSocket());
  EXPECT_EQ(-1, c.Send(out));
}

TEST(NetbackendConnector, RefusedConnectionEndsWithItsError) {
  Connector c;
  // A failed connection returns the errno value, unlike the -1 for an address that cannot be read.
  EXPECT_EQ(ECONNREFUSED, c.Connect("127.0.0.1", cvntest::unusedPort()));
  EXPECT_FALSE(c.IsConnected());
}

TEST(NetbackendConnector, BroadcastBindFailureSendsNothing) {
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  socklen_t len = sizeof(any);
  // Port 0 lets the system choose a free port, and getsockname then tells which one. With the
  // holder still open, the connector's own bind to that port must fail.
  bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof(any));
  getsockname(holder, reinterpret_cast<sockaddr*>(&any), &len);
  cvn::discovery::Settings s;
  inet_pton(AF_INET, "127.0.0.1", &s.broadcastAddress);
  s.bindPort = ntohs(any.sin_port);
  Connector c;
  c.UseSettings(s);
  Data d(64);
  d.Copy(cvn::discovery::kQuery, 41);
  EXPECT_EQ(-1, c.Broadcast(d, ntohs(any.sin_port)));
  EXPECT_EQ(0, c.ReceiveReply(d));
  close(holder);
}

// A path given by the environment variable is an explicit choice, so an unreadable file there is
// an error with one reported problem, not a reason to use defaults. The flag set by settingsPath
// tells whether the path came from the variable.
TEST(NetbackendUtil, NamedSettingsFileThatCannotBeReadStopsTheBackend) {
  cvn::discovery::Settings s;
  std::vector<std::string> problems;
  setenv("CVN_NETBACKEND_CONF", "/nonexistent/netbackend.conf", 1);
  EXPECT_FALSE(CUPSUtil::readSettings(s, problems));
  EXPECT_EQ(1u, problems.size());
  bool named = false;
  EXPECT_EQ("/nonexistent/netbackend.conf", CUPSUtil::settingsPath(named));
  EXPECT_TRUE(named);
  unsetenv("CVN_NETBACKEND_CONF");
  CUPSUtil::settingsPath(named);
  EXPECT_FALSE(named);
}

}  // namespace
