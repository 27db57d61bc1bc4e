// The filter's network adapters against the simulated printer on loopback
// TCP in HBN3 envelopes, and its discovery against the scripted responder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cvntest/loopback.h"
#include "drainingprinter.h"
#include "filter/netdiscovery.h"
#include "filter/networkioadapter.h"
#include "filternet.h"

namespace {

using filternet::Printer;

const char kDevices[] = R"(answer 127.0.0.2
  txt IPADDRESS 127.0.0.2
  txt MACUAA 0123456789AB
  txt 1284STRID "MFG:Corvane;MDL:Alto;"
  txt PRINTERVIDPID 2A5C0101
answer 127.0.0.5
  txt IPADDRESS 127.0.0.3
  txt MACUAA FFFFFFFFFFFF
)";

// Flattens the simulator's log into one list, so a test can compare the whole exchange, order
// included. Lines from the host start with ">", lines from the printer with "<".
std::vector<std::string> transcript(printersim::PrinterSim& sim) {
  std::vector<std::string> lines;
  for (const printersim::Entry& e : sim.transcript()) lines.push_back((e.fromHost ? "> " : "< ") + e.text);
  return lines;
}

TEST(FilterNetworkAdapter, OpensWithTheTickleAndReadsFramesOutOfTheirEnvelopes) {
  // The script answers the request by echoing it with flag 40 and with bytes 6 and 7 replaced by
  // 00 and 01.
  Printer printer("envelope hbn3\non 00 01\n  echo 40 6=00,01\n");
  NetworkIOAdapter adapter("127.0.0.1", 0, filternet::settings(printer.port()), filternet::timing());
  ASSERT_EQ(IO_OPEN_LOCAL, adapter.open());
  EXPECT_TRUE(adapter.isTickled());
  // Bytes 1 and 2 hold the length of what follows them: 5 for this frame of 8 bytes.
  unsigned char request[] = {0xA5, 0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00};
  unsigned count = 0;
  ASSERT_EQ(IO_WRITE_OK, adapter.write(request, sizeof(request), count));
  EXPECT_EQ(sizeof(request), count);
  unsigned char head[3];
  ASSERT_EQ(IO_READABLE, adapter.waitUntilReadable(5000));
  ASSERT_EQ(IO_READ_OK, adapter.read(head, 3, count));
  ASSERT_EQ(3u, count);
  EXPECT_EQ(0xA5, head[0]) << "the envelope header never reaches the caller";
  unsigned char rest[5];
  // The reply is read in pieces, 3 bytes and then 2 of the remaining 5, so the adapter has to keep
  // its place inside an envelope between calls.
  ASSERT_EQ(IO_READ_OK, adapter.read(rest, 2, count));
  EXPECT_EQ(2u, count);
  EXPECT_EQ((std::vector<std::string>{"> tickle", "< hbn3 header length=0",
                                      "> request flag=00 cmd=00 sub=01 data=00 00 (8 bytes)",
                                      "< reply flag=40 cmd=00 sub=01 data=00 01 (8 bytes)"}),
            transcript(printer.sim()));
  // Closing clears the tickled state too, so a reopened connection would have to be tickled again.
  EXPECT_EQ(IO_CLOSE_OK, adapter.close());
  EXPECT_FALSE(adapter.isConnected());
  EXPECT_FALSE(adapter.isTickled());
  EXPECT_EQ(IO_WRITE_FAILED, adapter.write(request, sizeof(request), count));
}

TEST(FilterNetworkAdapter, UnansweredTickleFailsTheOpen) {
  Printer printer("on tickle\n  silent\n");
  NetworkIOAdapter adapter("127.0.0.1", 0, filternet::settings(printer.port()), filternet::timing());
  EXPECT_EQ(IO_OPEN_FAILED, adapter.open());
  EXPECT_FALSE(adapter.isConnected());
  EXPECT_EQ(1u, printer.sim().requests().size()) << "the tickle went, once";
}

TEST(FilterNetworkAdapter, TickleAnsweredWithSomethingElseFailsTheOpen) {
  // The answer starts with A5 where an envelope header starts with the letters HBN3, so bytes
  // arriving is not enough for a successful open.
  Printer printer("on tickle\n  raw A5 00 05 40 FF 80 00 00 01 02\n");
  NetworkIOAdapter adapter("127.0.0.1", 0, filternet::settings(printer.port()), filternet::timing());
  EXPECT_EQ(IO_OPEN_FAILED, adapter.open());
}

TEST(FilterNetworkAdapter, NoPrinterAtTheAddressFailsTheOpen) {
  const std::uint16_t port = cvntest::unusedPort();
  NetworkIOAdapter adapter("127.0.0.1", 0, filternet::settings(port), filternet::timing());
  EXPECT_EQ(IO_OPEN_FAILED, adapter.open());
  // The cause of the failed connect is still available after open has given up.
  EXPECT_EQ(ECONNREFUSED, adapter.lastSocketError());
}

TEST(FilterNetworkAdapter, MacTargetIsLocatedByDiscovery) {
  Printer printer("", "127.0.0.2");
  const auto net = discoveryresponder::serveOnLoopback(kDevices);
  // The target is the announced address with the bits of each byte reversed: 01 becomes 80, 23
  // becomes C4, 45 becomes A2, and so on.
  NetworkIOAdapter found("80C4A2E691D5", 0, filternet::settings(printer.port(), net->port()), filternet::timing());
  EXPECT_EQ(IO_OPEN_LOCAL, found.open());
  // An address of all ones is its own reversal, so this entry would match by MAC; it fails because
  // sender and announced address differ.
  NetworkIOAdapter spoofed("FFFFFFFFFFFF", 0, filternet::settings(printer.port(), net->port()), filternet::timing());
  EXPECT_EQ(IO_OPEN_FAILED, spoofed.open()) << "a stranger's answer locates nothing";
}

TEST(FilterNetworkAdapter, EscapeReplyCountsTheBytesPlaced) {
  // The header announces 16 bytes; the caller's buffer holds three.
  Printer printer("on 00 01\n  raw 48 42 4E 33 00 00 00 00 10 1B 43 53 00 00 00 00 00 00 00 00 00 00 00 00 00\n");
  // The script writes its envelope by hand: nine header bytes, the last being hex 10 for 16, then
  // 16 bytes of payload.
  NetworkIOAdapter adapter("127.0.0.1", 0, filternet::settings(printer.port()), filternet::timing());
  ASSERT_EQ(IO_OPEN_LOCAL, adapter.open());
  unsigned char request[] = {0xA5, 0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00};
  unsigned count = 0;
  ASSERT_EQ(IO_WRITE_OK, adapter.write(request, sizeof(request), count));
  unsigned char reply[3] = {};
  ASSERT_EQ(IO_READABLE, adapter.waitUntilReadable(5000));
  ASSERT_EQ(IO_READ_OK, adapter.read(reply, 3, count));
  // The count is what was placed in the buffer, not the announced 16; a caller trusting 16 would
  // run past its three bytes.
  EXPECT_EQ(3u, count);
  EXPECT_EQ(0, std::memcmp(reply, "\x1B\x43\x53", 3));
}

TEST(FilterNetworkAdapter, WriteSendsTheWholeBufferWhileThePrinterTakesIt) {
  // A slow printer: the socket fills up and every write must wait for room.
  DrainingPrinter printer(200);
  // 2 MiB, meant to exceed what the socket buffers take at once, so that write has to continue
  // after partial sends.
  const std::vector<unsigned char> data(2 << 20, 0x5A);
  {
    NetworkIOAdapter adapter("127.0.0.1", 0, filternet::settings(printer.port()), filternet::timing());
    ASSERT_EQ(IO_OPEN_LOCAL, adapter.open());
    unsigned count = 0;
    EXPECT_EQ(IO_WRITE_OK, adapter.write(const_cast<unsigned char*>(data.data()), data.size(), count));
    EXPECT_EQ(data.size(), count);
  }
}

TEST(FilterNetworkAdapter, SendFailureDisconnects) {
  std::uint16_t port = 0;
  const int listener = cvntest::listenLoopback("127.0.0.1", port);
  std::thread peer([listener] {
    const int c = accept4(listener, nullptr, nullptr, 0);
    unsigned char tickle[9];
    // Waits for the full nine bytes, so the answer cannot go out before the tickle has arrived.
    recv(c, tickle, 9, MSG_WAITALL);
    const unsigned char header[9] = {'H', 'B', 'N', '3', 0, 0, 0, 0, 0};
    send(c, header, sizeof(header), MSG_NOSIGNAL);
    // Lingering for zero seconds makes close send a reset instead of an orderly shutdown, which is
    // what lets the host's later sends fail.
    const linger abort{1, 0};
    setsockopt(c, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    ::close(c);  // reset
  });
  NetworkIOAdapter adapter("127.0.0.1", 0, filternet::settings(port), filternet::timing());
  ASSERT_EQ(IO_OPEN_LOCAL, adapter.open());
  // Once the thread has ended the peer's socket is closed, so the writes below cannot race with
  // it.
  peer.join();
  std::vector<unsigned char> data(65536, 1);
  unsigned count = 0;
  int status = IO_WRITE_OK;
  // A send can still be accepted locally before the reset is noticed, so the test repeats until
  // one fails, at most 50 times.
  for (int i = 0; i < 50 && status == IO_WRITE_OK; ++i) status = adapter.write(data.data(), data.size(), count);
  EXPECT_EQ(IO_WRITE_FAILED, status);
  EXPECT_FALSE(adapter.isConnected());
  EXPECT_NE(-1, adapter.lastSocketError());
  ::close(listener);
}

// A UDP socket standing in for the printer's data port on `address`.
struct UdpPort {
  // Must stay declared before fd: members are initialised in this order, and bindLoopback stores
  // the chosen port here. The other way round, the 0 would overwrite it.
  std::uint16_t port = 0;
  int fd;
  explicit UdpPort(const char* address) : fd(cvntest::bindLoopback(SOCK_DGRAM, address, port)) {}
  ~UdpPort() { ::close(fd); }
  // Sends from the bound socket, so the receiver sees this object's address and port as the
  // source. The terminating null is not sent: "ok" arrives as 2 bytes.
  void sendTo(std::uint16_t toPort, const char* text) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(toPort);
    sendto(fd, text, std::strlen(text), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
};

TEST(FilterNetworkUDPAdapter, DatagramsGoFromTheLocalPortToTheDevicePort) {
  const auto net = discoveryresponder::serveOnLoopback(kDevices);
  // Bound to the address the first scripted device announces, so discovery leads the adapter to
  // this socket.
  UdpPort printer("127.0.0.2");
  std::uint16_t local = 0;
  {
    // The system picks the port, and the end of the block releases it so that the adapter can bind
    // it.
    UdpPort probe("127.0.0.1");  // a free local port to use
    local = probe.port;
  }
  cvn::discovery::Settings s = filternet::settings(printer.port, net->port());
  s.udpLocalPort = local;
  NetworkUDPIOAdapter adapter("80C4A2E691D5", s);
  ASSERT_EQ(IO_OPEN_LOCAL, adapter.open());
  EXPECT_EQ("127.0.0.2", adapter.located());
  unsigned char out[] = {1, 2, 3};
  unsigned count = 0;
  ASSERT_EQ(IO_WRITE_OK, adapter.write(out, 3, count));
  EXPECT_EQ(3u, count);
  unsigned char got[8];
  sockaddr_in from{};
  socklen_t len = sizeof(from);
  ASSERT_EQ(3, recvfrom(printer.fd, got, sizeof(got), 0, reinterpret_cast<sockaddr*>(&from), &len));
  // The datagram leaves from the configured local port, so a reply to its source reaches the
  // adapter.
  EXPECT_EQ(local, ntohs(from.sin_port));

  // Only the printer's own datagrams are read.
  UdpPort stranger("127.0.0.3");
  stranger.sendTo(local, "bad");
  ASSERT_EQ(IO_READABLE, adapter.waitUntilReadable(2000));
  unsigned char in[8];
  // Readable does not promise data: the stranger's datagram wakes the wait, but read discards it
  // and reports nothing. It is consumed as well, since the next read returns the printer's 2
  // bytes.
  EXPECT_EQ(IO_READ_NONE, adapter.read(in, sizeof(in), count));
  printer.sendTo(local, "ok");
  ASSERT_EQ(IO_READABLE, adapter.waitUntilReadable(2000));
  EXPECT_EQ(IO_READ_OK, adapter.read(in, sizeof(in), count));
  EXPECT_EQ(2u, count);

  // The first output is left as the caller had it; the others come from the discovery answer, the
  // maker being the MFG part of the model string.
  std::string first = "kept", mac, model, maker;
  EXPECT_EQ(IO_READ_OK, adapter.getZeroConfigInfo(first, mac, model, maker));
  EXPECT_EQ("kept", first);
  EXPECT_EQ("80C4A2E691D5", mac);
  EXPECT_EQ("MFG:Corvane;MDL:Alto;", model);
  EXPECT_EQ("Corvane", maker);
  EXPECT_EQ(IO_CLOSE_OK, adapter.close());
  EXPECT_EQ(IO_CLOSE_FAILED, adapter.close());
  EXPECT_EQ(IO_WRITE_FAILED, adapter.write(out, 3, count));
}

TEST(FilterNetworkUDPAdapter, UnknownTargetFailsTheOpen) {
  const auto net = discoveryresponder::serveOnLoopback(kDevices);
  NetworkUDPIOAdapter adapter("0000000000F0", filternet::settings(9100, net->port()));
  EXPECT_EQ(IO_OPEN_FAILED, adapter.open());
  std::string a, b, c, d;
  // With no device located there is nothing to report, so this fails after a failed open.
  EXPECT_EQ(IO_READ_NONE, adapter.getZeroConfigInfo(a, b, c, d));
}

TEST(FilterHcp, ListingWithoutSupportedModelsFindsNothing) {
  const auto net = discoveryresponder::serveOnLoopback(kDevices);
  HCP hcp(filternet::settings(9100, net->port()));
  std::vector<Device> devices;
  // The responder does answer, but with no supported models configured the devices are left out of
  // the list.
  EXPECT_EQ(0, hcp.ListDevices(devices));
  EXPECT_TRUE(devices.empty());
  PollListener listener;
  hcp.PollDevices(listener);
  // One query from ListDevices and one from PollDevices: each search sends a single broadcast.
  EXPECT_EQ(2u, net->queries().size());
  Device byAddress;
  // Despite its name the lookup accepts an IP address too, and fills in the MAC address in its
  // reversed form.
  EXPECT_TRUE(hcp.locateByMacAddress("127.0.0.2", byAddress));
  EXPECT_EQ("80C4A2E691D5", byAddress.getMacAddress());
}

TEST(FilterHcp, WaitsShareOneBudget) {
  // An empty script means no answers, so the waits below end only by running out of time.
  const auto net = discoveryresponder::serveOnLoopback("");
  HCP hcp(filternet::settings(9100, net->port()));
  Data query(64);
  query.copy(cvn::discovery::kQuery, 41);
  ASSERT_EQ(41, hcp.broadcast(query, net->port()));
  // Uses up part of the time that the broadcast allows. The search as a whole times out only when
  // the next wait has spent the rest.
  hcp.wait(100);
  EXPECT_FALSE(hcp.isTimedOut());
  EXPECT_EQ(IO_TIMEOUT, hcp.wait());
  EXPECT_TRUE(hcp.isTimedOut());
  hcp.endBroadcast();
  // Ending the broadcast leaves nothing to wait on, so this is an error and not another timeout.
  EXPECT_EQ(IO_SELECT_ERROR, hcp.wait());
}

TEST(FilterBonjour, QueryAndAnswerThroughTheSharedReader) {
  cvn::discovery::ParseOptions o;
  // Tells the parser which vendor number stands for Varn; the answer below has no 1284STRID to
  // take a manufacturer from.
  o.vendors.varn = 0x3B11;
  BonjourProtocol protocol(o);
  // The packet comes back as a raw pointer that the caller owns.
  std::unique_ptr<Data> query(protocol.makeDnsServiceQueryPacket());
  ASSERT_EQ(41, query->size());
  EXPECT_EQ(0, std::memcmp(query->buffer(), cvn::discovery::kQuery, 41));
  const discoveryresponder::Bytes b =
      discoveryresponder::answerWith({"IPADDRESS \"10.0.0.5\"", "MACUAA 0123456789AB", "PRINTERVIDPID 3B110001"});
  Data answer(1024);
  answer.copy(b.data(), static_cast<int>(b.size()));
  Device d;
  ASSERT_TRUE(protocol.parsePacket(answer, d));
  EXPECT_EQ("10.0.0.5", d.getIPAddress());
  EXPECT_EQ("80C4A2E691D5", d.getMacAddress());
  // Taken from the first four hex digits of PRINTERVIDPID: 3B110001 splits into vendor 3B11 and
  // product 0001.
  EXPECT_EQ("Varn", d.getManufacturer());
  // Only the text between the quotes counts, so the x in front is dropped.
  protocol.parseTextRecordKeyValue("1284STRID x\"MDL:Y\"", d);
  EXPECT_EQ("MDL:Y", d.getModel());
  // Reverses the bits of one byte: 00100011 becomes 11000100.
  EXPECT_EQ(0xC4, protocol.reverse(0x23));
  EXPECT_EQ("a", protocol.removeQuotes("\"a\""));
  EXPECT_EQ(0x3B11ul, protocol.hexStringToLong("3B11"));
}

}  // namespace
