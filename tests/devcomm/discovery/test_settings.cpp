// The discovery settings reader and the query socket on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"
#include "devcomm/discoverysettings.h"
#include "devcomm/discoverysocket.h"
#include "responder.h"

namespace d = cvn::discovery;

namespace {

TEST(DiscoverySettings, DefaultsAreTheDevicesValues) {
  // The constructor argument is the time budget; the table below shows 15000 for an object made
  // without one.
  const d::Settings s(10000);
  EXPECT_EQ("255.255.255.255", s.broadcastText());
  EXPECT_EQ(5353, s.broadcastPort);
  // With no BindPort given, the query leaves from the same port number it is sent to.
  EXPECT_EQ(5353, s.localPort());
  EXPECT_EQ(10000u, s.budgetMs);
  EXPECT_EQ(9100, s.devicePort);
  EXPECT_EQ(9120, s.udpLocalPort);
  // -1 stands for an id that is not configured; an empty value in the settings text gives the same
  // result.
  EXPECT_EQ(-1, s.vendors.corvane);
  EXPECT_EQ(-1, s.vendors.varn);
}

TEST(DiscoverySettings, LinesAsTable) {
  // Each row reads back the setting its line addresses. A refused line must leave the default in
  // place: BroadcastPort=65536 reports a problem and the port stays 5353. Zero is valid for
  // BindPort and UdpLocalPort but not for BroadcastPort. Vendor ids are hex with or without 0x, so
  // 0x2a5c reads back as decimal 10844.
  struct {
    const char* text;
    const char* problem;  // "" when the line is taken
    std::string (*value)(const d::Settings&);
    const char* expected;
  } cases[] = {
      {"BroadcastAddress=127.0.0.9", "", [](const d::Settings& s) { return s.broadcastText(); }, "127.0.0.9"},
      {"  BroadcastAddress =  10.0.0.255 \r", "", [](const d::Settings& s) { return s.broadcastText(); },
       "10.0.0.255"},
      {"BroadcastAddress=10.0.0", "line 1: BroadcastAddress: not a dotted IPv4 address",
       [](const d::Settings& s) { return s.broadcastText(); }, "255.255.255.255"},
      {"BroadcastPort=6000", "", [](const d::Settings& s) { return std::to_string(s.broadcastPort); }, "6000"},
      {"BroadcastPort=0", "line 1: BroadcastPort: not a port number 1..65535",
       [](const d::Settings& s) { return std::to_string(s.broadcastPort); }, "5353"},
      {"BroadcastPort=65536", "line 1: BroadcastPort: not a port number 1..65535",
       [](const d::Settings& s) { return std::to_string(s.broadcastPort); }, "5353"},
      {"BindPort=0", "", [](const d::Settings& s) { return std::to_string(s.localPort()); }, "0"},
      {"DiscoveryBudgetMs=250", "", [](const d::Settings& s) { return std::to_string(s.budgetMs); }, "250"},
      {"DiscoveryBudgetMs=600001", "line 1: DiscoveryBudgetMs: not a time of 1..600000 ms",
       [](const d::Settings& s) { return std::to_string(s.budgetMs); }, "15000"},
      {"DevicePort=-1", "line 1: DevicePort: not a port number 1..65535",
       [](const d::Settings& s) { return std::to_string(s.devicePort); }, "9100"},
      {"UdpLocalPort=0", "", [](const d::Settings& s) { return std::to_string(s.udpLocalPort); }, "0"},
      {"CorvaneUsbVendorId=0x2a5c", "", [](const d::Settings& s) { return std::to_string(s.vendors.corvane); },
       "10844"},
      {"VarnUsbVendorId=3B11", "", [](const d::Settings& s) { return std::to_string(s.vendors.varn); }, "15121"},
      {"VarnUsbVendorId=", "", [](const d::Settings& s) { return std::to_string(s.vendors.varn); }, "-1"},
      {"VarnUsbVendorId=0x12345", "line 1: VarnUsbVendorId: not a USB vendor id (hex, at most four digits)",
       [](const d::Settings& s) { return std::to_string(s.vendors.varn); }, "-1"},
      {"varnusbvendorid=1", "line 1: unknown key 'varnusbvendorid'",
       [](const d::Settings& s) { return std::to_string(s.vendors.varn); }, "-1"},
      {"# BroadcastPort=1", "", [](const d::Settings& s) { return std::to_string(s.broadcastPort); }, "5353"},
      {"BroadcastPort 6000", "line 1: no '=' in the line",
       [](const d::Settings& s) { return std::to_string(s.broadcastPort); }, "5353"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    d::Settings s;
    std::vector<std::string> problems;
    d::parseSettings(c.text, s, problems);
    // Compares the whole list, so an extra message fails the row just as a missing one does.
    EXPECT_EQ(*c.problem ? std::vector<std::string>{c.problem} : std::vector<std::string>{}, problems);
    EXPECT_EQ(c.expected, c.value(s));
  }
}

TEST(DiscoverySettings, FileOfSeveralLinesNumbersItsProblems) {
  cvntest::TempDir dir;
  const std::string path = dir.File("netbackend.conf");
  std::ofstream(path) << "# loopback\nBroadcastAddress=127.0.0.1\n\nBroadcastPort=x\nBindPort=0\nDiscoveryBudgetMs=300";
  d::Settings s;
  std::vector<std::string> problems;
  // A bad line does not make loading fail; it is only listed, and the lines after it still take
  // effect.
  ASSERT_TRUE(d::loadSettings(path, s, problems));
  EXPECT_EQ(std::vector<std::string>{"line 4: BroadcastPort: not a port number 1..65535"}, problems);
  EXPECT_EQ("127.0.0.1", s.broadcastText());
  EXPECT_EQ(0, s.localPort());
  EXPECT_EQ(300u, s.budgetMs);
}

TEST(DiscoverySettings, UnreadableFilesLeaveTheSettingsAlone) {
  cvntest::TempDir dir;
  const std::string big = dir.File("big.conf");
  // One byte over the limit. Filled with # it would otherwise pass as a single comment line, so
  // only its size can cause the refusal.
  std::ofstream(big) << std::string(d::kMaxSettingsFile + 1, '#');
  // A missing file, a directory and an oversized file: each must return false with exactly one
  // problem.
  for (const std::string& path : {dir.File("missing.conf"), dir.path(), big}) {
    SCOPED_TRACE(path);
    d::Settings s;
    std::vector<std::string> problems;
    EXPECT_FALSE(d::loadSettings(path, s, problems));
    EXPECT_EQ(1u, problems.size());
    EXPECT_EQ(5353, s.broadcastPort);
  }
}

TEST(DiscoverySocket, QueryGoesToTheConfiguredAddressFromTheBoundPort) {
  discoveryresponder::Responder responder{discoveryresponder::Script()};
  std::string error;
  // Port 0 lets the system pick a free port, which responder.port() then supplies as the query's
  // target.
  ASSERT_TRUE(responder.listen("127.0.0.1", 0, error)) << error;
  responder.start();
  d::Settings s;
  inet_pton(AF_INET, "127.0.0.1", &s.broadcastAddress);
  s.broadcastPort = responder.port();
  // Again a port of the system's choice, so the test does not depend on 5353 being free.
  s.bindPort = 0;
  const int fd = d::openQuerySocket(s.localPort());
  ASSERT_GE(fd, 0);
  sockaddr_in local{};
  socklen_t len = sizeof(local);
  // The only way to learn which port was picked; it is compared below with the sender the
  // responder saw.
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  EXPECT_EQ(static_cast<ssize_t>(d::kQuerySize), d::sendToBroadcast(fd, d::kQuery, d::kQuerySize, s, s.broadcastPort));
  // Has to succeed before front() is called, since the responder receives on its own and the list
  // may still be empty.
  ASSERT_TRUE(responder.waitForQueries(1, 5000));
  const discoveryresponder::Query q = responder.queries().front();
  EXPECT_EQ(discoveryresponder::Bytes(d::kQuery, d::kQuery + d::kQuerySize), q.bytes);
  // Both ports are in network byte order, so they compare without conversion.
  EXPECT_EQ(local.sin_port, q.from.sin_port);
  EXPECT_EQ("127.0.0.1", d::addressText(q.from));
  close(fd);
}

TEST(DiscoverySocket, BindFailureKeepsTheError) {
  // A socket without address reuse holds the port.
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  socklen_t len = sizeof(any);
  // The port is still 0 here, so the system assigns one, and getsockname then writes it into the
  // same structure.
  ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof(any)));
  getsockname(holder, reinterpret_cast<sockaddr*>(&any), &len);
  // Cleared so that the value checked below can only come from openQuerySocket, which must not let
  // its own cleanup overwrite the bind error.
  errno = 0;
  EXPECT_EQ(-1, d::openQuerySocket(ntohs(any.sin_port)));
  EXPECT_EQ(EADDRINUSE, errno);
  close(holder);
}

}  // namespace
