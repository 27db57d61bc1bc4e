/*
 * Registers this host with a scanner over UDP, waits for its button events and carries the TCP
 * link on which a request is then worked off. monitorDevice sends the registration and feeds
 * incoming datagrams to handleDatagram, which answers a new HID event, picks the TCP port from its
 * record and runs the ReportHandler before the next datagram is read. The handler calls back into
 * the same object: openDevice, then writeCommand or Recv, then closeDevice. iPort, the two TCP
 * sockets and the flags bConnected and bTickled are the shared state, so openDevice must succeed
 * before Write, Read or writeCommand can do anything.
 */
#include "demon/netmon.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "demon/config.h"
#include "demon/cresponse.h"
#include "demon/icommand.h"
#include "demon/reporthandler.h"
#include "devcomm/hbn3.h"

namespace demon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kAddScanHostTail[6] = {0x00, 0x19, 0x82, 0x33, 0x23, 0x11};
// Room for one read while waiting for a tickle answer; the bytes are checked for a header and then
// dropped.
constexpr int kTickleAnswerMax = 64;
constexpr int kCommandReadPauseMs = 5;
// Offset of the record's two-byte length, low byte first, which writeCommand uses to find where
// the record ends.
constexpr int kRecordLengthAt = 4;

// Past deadlines give 0, which makes poll return at once instead of waiting forever as a negative
// value would. The cap at 2^30 keeps the cast to int in range. Fractions are cut off, so 0.9 ms
// left already counts as 0.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1LL << 30)) : 0;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Clears the whole structure first, so no stale field reaches bind, sendto or connect. The text
// must be a numeric IPv4 address, because inet_pton does no name lookup; null or other text gives
// false.
bool ToAddress(const char* text, int port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<std::uint16_t>(port));
  return text && inet_pton(AF_INET, text, &out.sin_addr) == 1;
}

// The TCP port of a port selector (the report record's byte 3).
int PortOfSelector(int selector) {
  const int* ports = Settings().netmonTcpPorts;
  // Selectors 2, 4 and 8 are single bits and map to entries 1, 2 and 3. Anything else, including
  // the usual 1, falls to entry 0.
  switch (selector) {
    case 2: return ports[1];
    case 4: return ports[2];
    case 8: return ports[3];
    default: return ports[0];
  }
}

// Takes the socket by reference and leaves -1 behind, so a second call does nothing and the number
// can't be closed again after the system has reused it.
void CloseSocket(int& sock) {
  if (sock < 0) return;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  sock = -1;
}

}  // namespace

// The message is built in a local copy and handed over at the end, so a PIN of the wrong length
// returns false and leaves the caller's message as it was.
bool BuildAddScanHost(const std::string& pin, AddScanHostMessage& message) {
  if (pin.size() != PIN_SIZE) return false;
  AddScanHostMessage m{};
  std::memcpy(m.data(), HBN3_MAGIC, HBN3_MAGIC_SIZE);
  m[7] = 1;                        // port selector 1
  m[11] = 2;                       // channel 2
  m[15] = 1;                       // host 1
  m[HBN3_MSG_TYPE] = HBN3_TYPE_ADD_REMOVE;
  m[27] = 1;                       // add the host
  std::memcpy(m.data() + ADD_SCAN_HOST_PIN_AT, pin.data(), PIN_SIZE);
  std::memcpy(m.data() + 40, kAddScanHostTail, sizeof kAddScanHostTail);
  message = m;
  return true;
}

// The port starts at entry 0 of the configured ports until a report record picks another. The
// command object is allocated without exceptions, so pCmd may be null; getLoginName and
// writeCommand check for that.
NetMon::NetMon(const char* productName, const char* deviceName) : iPort(PortOfSelector(1)), pHbn(new HBN3) {
  pCmd.reset(new (std::nothrow) Cmd420(productName));
  setProduct(productName);
  setDevice(deviceName);
}

// The handler goes last but still inside the destructor body, because it holds a pointer back to
// this object.
NetMon::~NetMon() {
  if (bConnected) closeDevice();
  closeBroadcast();
  pHandler.reset();
}

// Splits the name at the first slash: the part before it becomes the address, the part after it
// the mac, which is empty when there is no slash. A name without a dot returns 1 and a null name
// LINK_NO_ARGUMENT; in both cases the earlier address and mac stay in force.
int NetMon::setDevice(const char* name) {
  log_debug("device is %s", name ? name : "(null)");
  int result = 0;
  if (!name) {
    result = LINK_NO_ARGUMENT;
  } else if (!std::strchr(name, '.')) {
    result = 1;
  } else {
    log_debug("breaking into pieces");
    // At most 255 characters are taken, and strnlen does not read beyond that limit.
    const std::string text(name, strnlen(name, 255));
    const std::size_t slash = text.find('/');
    pDeviceName = text.substr(0, slash);
    pMac = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    log_debug("device is %s", pDeviceName.c_str());
    log_debug("mac is %s", pMac.c_str());
  }
  log_debug("ip is at %s", pDeviceName.c_str());
  log_debug("mac is at %s", pMac.c_str());
  return result;
}

// The text is written into a buffer of this object, so the returned pointer is valid only as long
// as the object and the next call overwrites its content. With the mac "abc" the result is
// "libnet/abc".
const char* NetMon::getDevice() {
  std::snprintf(pDevice, sizeof pDevice, "libnet/%s", pMac.c_str());
  return pDevice;
}

int NetMon::setProduct(const char* product) {
  if (!product) return LINK_NO_ARGUMENT;
  // Only the pointer is kept, so the caller's string must outlive this object.
  pProductName = product;
  return LINK_OK;
}

const char* NetMon::getProduct() { return pProductName ? pProductName : "corvane"; }

const char* NetMon::getLoginName() { return pCmd ? pCmd->getLoginName() : "root"; }

// Takes ownership: the previous command object is deleted, and the caller must not delete the new
// one. A null argument keeps the current object.
int NetMon::setCommandObj(ICommand* command) {
  if (!command) return LINK_NO_ARGUMENT;
  pCmd.reset(command);
  return LINK_OK;
}

// The PIN of a registration never reaches the log.
void NetMon::dump(const unsigned char* bytes, int length) {
  // Messages no longer than the PIN's offset hold no PIN byte and are shown whole. Longer ones are
  // shown in two pieces around the PIN's range, whatever their type, since both sent and received
  // datagrams come through here.
  if (length <= ADD_SCAN_HOST_PIN_AT) {
    hex_dump(bytes, length);
    return;
  }
  hex_dump(bytes, ADD_SCAN_HOST_PIN_AT);
  log_debug("(%d bytes left out)", std::min<int>(PIN_SIZE, length - ADD_SCAN_HOST_PIN_AT));
  if (length > ADD_SCAN_HOST_PIN_AT + PIN_SIZE)
    hex_dump(bytes + ADD_SCAN_HOST_PIN_AT + PIN_SIZE, length - ADD_SCAN_HOST_PIN_AT - PIN_SIZE);
}

// ---- datagrams ----

int NetMon::createUdpSocket() {
  log_debug("create socket");
  // Close-on-exec keeps the socket out of the programs that the report handling starts.
  const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    log_debug("failed to create socket: %d. %s", errno, std::strerror(errno));
    return -1;
  }
  const int on = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  ToAddress(Settings().netmonAddress.c_str(), Settings().netmonPort, local);
  log_debug("bind socket");
  if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    log_debug("failed to bind: %d. %s", errno, std::strerror(errno));
    ::close(sock);
    return -1;
  }
  return sock;
}

// Gives 0 once all bytes are out and 1 on a bad socket, a bad address or a failed send. The
// destination port is the device's configured one, which is a separate setting from the local port
// the socket is bound to.
int NetMon::sendMessage(int sock, const char* address, const unsigned char* bytes, int length) {
  if (sock < 0) {
    log_debug("invalid socket");
    return 1;
  }
  sockaddr_in to{};
  if (!ToAddress(address, Settings().netmonDevicePort, to)) {
    log_debug("invalid destination: %s", address ? address : "");
    return 1;
  }
  log_debug("Data to be sent to %s:%d", address, Settings().netmonDevicePort);
  dump(bytes, length);
  int sent = 0;
  do {
    const ssize_t n = ::sendto(sock, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0) {
      log_debug("error in sending data. %d %s", errno, std::strerror(errno));
      return 1;
    }
    sent += static_cast<int>(n);
    log_debug("sent %d bytes. %d/%d", static_cast<int>(n), sent, length);
  } while (sent < length);
  return 0;
}

// Can be called at any time: without an open socket it does nothing, so monitorDevice and the
// destructor may both call it.
int NetMon::closeBroadcast() {
  if (iBroadcastSock >= 0) {
    log_debug("device is currently open, now closing.....");
    ::close(iBroadcastSock);
    iBroadcastSock = -1;
  }
  return 0;
}

// The tests run from cheap to specific: sender, header, registration reply, HID event, repeat. The
// returned value tells at which of them the datagram stopped, or REQUEST when the report was
// handed to the handler.
NetMon::Handled NetMon::handleDatagram(const unsigned char* bytes, int length, const sockaddr_in& from) {
  char sender[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
  log_debug("Packet received from: %s:%d; Expected sender: %s", sender, ntohs(from.sin_port), pDeviceName.c_str());
  // The comparison is textual, so the configured address has to be in the plain dotted form that
  // inet_ntop writes; leading zeros, for example, would never match.
  if (pDeviceName != sender) return FOREIGN;
  log_debug("Processing data from %s", sender);
  log_debug("Data received from: %s", sender);
  dump(bytes, length);
  if (pHbn->CheckHeader(bytes, length) != 0) return NO_HEADER;
  log_debug("hbn3 header received");
  if (pHbn->isAddRemoveReply(bytes, length) == 0) {
    log_debug("received add/remove scan media host response");
    return ADD_REMOVE_REPLY;
  }
  if (pHbn->isHidEventRequest(bytes, length) != 0) {
    log_debug("unsupported message type, discarding...");
    return UNSUPPORTED;
  }
  log_debug("received HID event");
  // A device may send one event several times. Comparing the first NETMON_REQUEST_COMPARE bytes
  // with the last accepted request keeps one button press from starting several scans.
  if (bHaveLast && std::memcmp(bytes, lastRequest, NETMON_REQUEST_COMPARE) == 0) {
    log_debug("same request, discarding...");
    return SAME_REQUEST;
  }
  std::unique_ptr<unsigned char[]> reply;
  int replyLength = 0;
  if (pHbn->getReportReply(reply, replyLength, bytes, length) != 0) {
    log_debug("unable to create HID response, discarding...");
    return REQUEST_DROPPED;
  }
  // Remembered only after the reply could be built, so a request dropped above is looked at afresh
  // when it comes again. It must also precede the processing, which can take as long as a whole
  // scan.
  std::memcpy(lastRequest, bytes, NETMON_REQUEST_COMPARE);
  bHaveLast = true;
  log_debug("sending HID response...");
  // The outcome of the send is logged but does not stop the work: the report is processed even
  // when the reply did not go out.
  log_debug(sendMessage(iBroadcastSock, pDeviceName.c_str(), reply.get(), replyLength) == 0
                ? "sending reply successful"
                : "sending reply failed");
  std::unique_ptr<unsigned char[]> record;
  int recordLength = 0;
  if (pHbn->getReportData(record, recordLength, bytes, length) != 0) return REQUEST_DROPPED;
  if (!pHandler) {
    pHandler.reset(new ReportHandler(this, record.get(), recordLength));
  } else {
    pHandler->setReportData(record.get(), recordLength);
  }
  // Must come before processReport, because openDevice connects to iPort. A record whose byte 3 is
  // 4, for example, selects entry 2 of the configured ports.
  iPort = PortOfSelector(record[3]);
  // Runs to the end on this thread, so datagrams arriving meanwhile wait in the socket's buffer
  // until monitorDevice reads again.
  pHandler->processReport();
  return REQUEST;
}

// Blocks for as long as the monitoring goes on. It returns 1 when it can't start or the wait
// fails, and 0 when a read of zero bytes ends the loop.
int NetMon::monitorDevice(const unsigned char* data, int length) {
  log_debug(SL_METHOD_START);
  if (pDeviceName.empty() || !data || length < ADD_SCAN_HOST_SIZE) return 1;
  iBroadcastSock = createUdpSocket();
  if (iBroadcastSock < 0) {
    log_debug("failed to create UDP socket");
    return 1;
  }
  AddScanHostMessage message;
  std::memcpy(message.data(), data, ADD_SCAN_HOST_SIZE);
  // Byte 27 is the add flag, as in BuildAddScanHost. It is set in a copy, so the call registers
  // the host whatever the caller's buffer holds there and leaves that buffer unchanged.
  message[27] = 1;
  log_debug("Send Add Scan Host message to %s ...", pDeviceName.c_str());
  if (sendMessage(iBroadcastSock, pDeviceName.c_str(), message.data(), ADD_SCAN_HOST_SIZE) != 0) {
    closeBroadcast();
    return 1;
  }
  int status = 0;
  bool more = true;
  while (more) {
    log_debug("performing select for socket input; fd: %d", iBroadcastSock);
    // A wait that runs out gives 0 and simply starts another round; the registration message is
    // not sent again.
    const int ready = waitReadable(iBroadcastSock, NETMON_WAIT_MS);
    log_debug("select ret: %d", ready);
    if (ready < 0) {
      log_debug("error: %d. %s", errno, std::strerror(errno));
      status = 1;
      break;
    }
    if (ready > 0) {
      log_debug("Reading from HID port");
      unsigned char buffer[NETMON_DATAGRAM_MAX];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n =
          ::recvfrom(iBroadcastSock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      log_debug("Actual size read: %d", static_cast<int>(n));
      if (n < 0) {
        // A read error is logged and the loop goes on, unlike a failed wait, which ends it with
        // status 1.
        log_debug("socket reading indicated an error: %d. %s", errno, std::strerror(errno));
      } else if (n == 0) {
        more = false;
      } else {
        handleDatagram(buffer, static_cast<int>(n), from);
        log_debug("waiting for another request");
      }
    }
    log_debug("clearing all, looping again now");
    SleepMs(2);
  }
  closeBroadcast();
  // Dropped after the loop so that the next monitoring run starts with a new handler.
  pHandler.reset();
  log_debug(SL_METHOD_END);
  return status;
}

// ---- the link during a request ----

int NetMon::waitReadable(int sock, int timeoutMs) {
  struct pollfd p = {sock, POLLIN, 0};
  // The deadline is fixed once, so signals that interrupt poll do not lengthen the wait: after 300
  // of 1000 ms the next poll gets 700. A timeout of 0 makes the call a mere probe. A positive
  // result can also mean a closed or broken connection, which the following recv then reveals.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int n = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Tries up to NETMON_CONNECT_TRIES times with a pause between attempts and none before the first.
// On success the caller's socket variable holds the connection; after a failed attempt it is -1,
// which the other methods read as not open.
int NetMon::connectTo(int& sock, const char* what) {
  sockaddr_in to{};
  if (!ToAddress(pDeviceName.c_str(), iPort, to)) {
    log_debug("unable to connect to port");
    return 1;
  }
  for (int attempt = 0; attempt < NETMON_CONNECT_TRIES; ++attempt) {
    if (attempt > 0) SleepMs(NETMON_CONNECT_PAUSE_MS);
    sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return 1;
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A scanner that does not answer ends the attempt within the deadline.
    const int ms = Settings().answerTimeoutMs;
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us.
    struct timeval tv = {ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    log_debug("connecting to port");
    const int result = ::connect(sock, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    log_debug("%d==================================== %s", result, what);
    if (result == 0) return 0;
    ::close(sock);
    sock = -1;
  }
  return 1;
}

// Calling it on an open link returns LINK_OK at once, which lets a nested request share the link
// of the one around it. Otherwise the first connection and its tickle must both succeed, or
// nothing stays open.
int NetMon::openDevice() {
  if (bConnected) return LINK_OK;
  if (pDeviceName.empty()) return LINK_NO_ARGUMENT;
  log_debug("opening device %s", pDeviceName.c_str());
  log_debug("opening first socket %d", iPort);
  if (connectTo(iSock, "connected to first socket") != 0) return 1;
  // Set before the tickle, which is part of opening; closeDevice resets it if the tickle fails.
  bConnected = true;
  log_debug("device now open");
  if (!isTickled()) {
    log_debug("closing device, tickling part failed");
    closeDevice();
    return 1;
  }
  log_debug("opening second socket");
  log_debug("trying to connect now");
  // The second connection goes to the same port and is optional. Without it the open still
  // succeeds, iListenSock stays -1 and Recv answers LINK_NOT_OPEN. The result of the media tickle
  // is not looked at either.
  if (connectTo(iListenSock, "connected to second socket") == 0) tickleMedia();
  return LINK_OK;
}

// Sends the tickle ending in `last` and waits for an answer that begins
// with an HBN3 header.
bool NetMon::tickle(int sock, unsigned char last) {
  std::unique_ptr<unsigned char[]> data;
  int length = 0;
  if (sock < 0 || pHbn->getTickleData(data, length) != 0) {
    log_debug("tickle error");
    return false;
  }
  // The two channels use the same tickle and differ only in this last byte.
  data[length - 1] = last;
  log_debug("got tickle data");
  if (::send(sock, data.get(), static_cast<std::size_t>(length), MSG_NOSIGNAL) != length) return false;
  log_debug("tickle data sent");
  // With a silent device the wait lasts NETMON_TICKLE_TRIES times NETMON_TICKLE_PAUSE_MS. Data
  // without a header uses up one try and is thrown away; a closed connection ends the wait
  // immediately.
  for (int i = 0; i < NETMON_TICKLE_TRIES; ++i) {
    if (waitReadable(sock, NETMON_TICKLE_PAUSE_MS) > 0) {
      unsigned char answer[kTickleAnswerMax];
      const ssize_t n = ::recv(sock, answer, sizeof answer, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n > 0 && pHbn->CheckHeader(answer, static_cast<int>(n)) == 0) return true;
    }
  }
  return false;
}

// Success is remembered until closeDevice, so one connection is tickled once. A failure is not,
// and another call would send the tickle again.
bool NetMon::isTickled() {
  if (!bTickled) {
    log_debug("tickling now");
    bTickled = tickle(iSock, HBN3_TICKLE_SCAN[HBN3_HEADER_SIZE - 1]);
  }
  return bTickled;
}

int NetMon::tickleMedia() {
  log_debug("tickling now");
  log_debug("sending tickle data for media channel");
  return tickle(iListenSock, 0x04) ? 0 : 1;
}

int NetMon::closeDevice() {
  CloseSocket(iSock);
  CloseSocket(iListenSock);
  bConnected = false;
  bTickled = false;
  return LINK_OK;
}

// Loops because send may accept only part of the data. Interrupted calls are repeated, and another
// error or a result of 0 gives LINK_WRITE_FAILED, possibly after some bytes have gone out. A size
// of 0 succeeds without sending.
int NetMon::Write(const unsigned char* data, int size) {
  if (!bConnected || !bTickled) return LINK_NOT_OPEN;
  if (!data || size < 0) return LINK_NO_ARGUMENT;
  log_debug("size of data is %d", size);
  int sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(iSock, data + sent, static_cast<std::size_t>(size - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    log_debug("ret after write is %d", static_cast<int>(n));
    if (n <= 0) return LINK_WRITE_FAILED;
    sent += static_cast<int>(n);
  }
  return LINK_OK;
}

// At most *size bytes from `sock` within timeoutMs; a leading HBN3 header
// is dropped.
int NetMon::receiveOn(int sock, unsigned char* data, int* size, int timeoutMs) {
  log_debug("reading data now");
  ssize_t n = -1;
  // One recv only, so a long answer may arrive in part. The call does not block, since the waiting
  // has already been done by poll.
  if (waitReadable(sock, timeoutMs) > 0) n = ::recv(sock, data, static_cast<std::size_t>(*size), MSG_DONTWAIT);
  log_debug("ret is %d", static_cast<int>(n));
  if (n <= 0) {
    *size = 0;
    log_debug("reading failed");
    return LINK_READ_FAILED;
  }
  log_debug("got plenty of data");
  int count = static_cast<int>(n);
  if (pHbn->CheckHeader(data, count) == 0) {
    log_debug("data is with a hbn3 header");
    count -= HBN3_HEADER_SIZE;
    // The regions overlap, hence memmove and not memcpy. A read that holds just the header leaves
    // a count of 0 and still gives LINK_OK, so callers must check the size.
    std::memmove(data, data + HBN3_HEADER_SIZE, static_cast<std::size_t>(count));
  } else {
    log_debug("no hbn3 header found");
  }
  *size = count;
  return LINK_OK;
}

int NetMon::Read(unsigned char* data, int* size) {
  if (!data || !size || *size < 0) return LINK_NO_ARGUMENT;
  if (!bConnected || !bTickled) {
    log_debug("unable to read, device is closed");
    return LINK_NOT_OPEN;
  }
  return receiveOn(iSock, data, size, Settings().answerTimeoutMs);
}

// Reads from the second socket and depends on that socket alone, not on the tickle flag. The wait
// is the shorter of NETMON_WAIT_MS and the configured answer timeout.
int NetMon::Recv(unsigned char* data, int* size) {
  if (!data || !size || *size < 0) return LINK_NO_ARGUMENT;
  if (iListenSock < 0) {
    *size = 0;
    log_debug("unable to read, device is closed");
    return LINK_NOT_OPEN;
  }
  const int result = receiveOn(iListenSock, data, size, std::min<int>(NETMON_WAIT_MS, Settings().answerTimeoutMs));
  log_debug("got data from %s == %s", pDeviceName.c_str(), pDeviceName.c_str());
  return result;
}

// Sends one command and returns the id of the decoded answer, not a success code: callers compare
// it with the id they expect. If the expected answer doesn't come in time, the result is the last
// other id decoded, or LINK_READ_FAILED if there was none. Errors before the read give their own
// LINK codes.
int NetMon::writeCommand(int id, CResponse* reply) {
  if (!pCmd) return LINK_NO_ARGUMENT;
  log_debug("command id in netmon is %d", id);
  pCmd->setCommandId(id);
  std::unique_ptr<unsigned char[]> frame;
  int length = 0;
  if (pCmd->getCommandData(frame, length) != 0 || !frame || length <= 0) return LINK_INVALID_COMMAND;
  log_debug("length of command before adding npa %d", length);
  std::unique_ptr<unsigned char[]> packet;
  // The length goes in as the frame's size and comes back as the packet's size, which Write then
  // needs.
  if (pCmd->addNPA(packet, frame.get(), length) != 0) return LINK_WRITE_FAILED;
  log_debug("length of command after adding npa %d", length);
  if (Write(packet.get(), length) != LINK_OK) return LINK_WRITE_FAILED;
  log_debug("entering read command after write command id %d", id);
  CResponse own;
  // A caller that doesn't want the answer may pass null; it is still decoded, because its id
  // decides the result.
  CResponse* answer = reply ? reply : &own;
  const int expected = ExpectedReply(id);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(Settings().answerTimeoutMs);
  int result = LINK_READ_FAILED;
  // One deadline covers all reads of this command, so a stream of unrelated answers can't hold it
  // up beyond the configured timeout.
  for (int left = MillisecondsLeft(deadline); left > 0; left = MillisecondsLeft(deadline)) {
    std::memset(pGlobalBuff, 0, sizeof pGlobalBuff);
    int size = static_cast<int>(sizeof pGlobalBuff);
    if (!bConnected || !bTickled) return LINK_NOT_OPEN;
    if (receiveOn(iSock, pGlobalBuff, &size, left) != LINK_OK) {
      // A closed connection does not come back within the wait.
      if (waitReadable(iSock, 0) > 0) break;
      SleepMs(kCommandReadPauseMs);
      continue;
    }
    for (int i = 0; i < size && debugOn(); ++i) log_debug("data is %X %d", pGlobalBuff[i], i);
    unsigned char* bytes = pGlobalBuff;
    // receiveOn has already removed one header; this skips a second one directly behind it.
    if (pHbn->CheckHeader(bytes, size) == 0) {
      bytes += HBN3_HEADER_SIZE;
      size -= HBN3_HEADER_SIZE;
    }
    if (size >= MON_RECORD_SIZE) {
      // Cuts off whatever follows the first record in the same read. Length bytes 0x02 0x01 mean 2
      // + 256 = 258, so the record ends at MON_RECORD_SIZE + 258. A shorter read keeps its own
      // size.
      const int record = MON_RECORD_SIZE + (bytes[kRecordLengthAt] | (bytes[kRecordLengthAt + 1] << 8));
      size = std::min(size, record);
    }
    iGlobalSize = size;
    log_debug("checking reply with status value of %d", size);
    // An answer that can't be decoded is skipped and leaves the result untouched; the loop reads
    // on until the deadline.
    if (answer->setHeader(bytes, size) != CResponse::RESPONSE_OK) continue;
    result = answer->getReply();
    if (result == expected) {
      log_debug("response is correct");
      break;
    }
  }
  return result;
}

}  // namespace demon
