/*
 * Carries print data to a network printer over TCP or UDP, with HCP finding the address through
 * discovery. The TCP adapter resolves its target, connects and sends a tickle frame; only an HBN3
 * header in reply sets mTickled and lets open succeed. From then on read treats its input by the
 * size asked for, and strips envelope headers only from three-byte reads. The UDP adapter makes
 * its socket in open, binds it at the first write and accepts datagrams only from the printer's
 * address. Closing resets the connection state, so each new open starts from the beginning.
 */
#include "filter/networkioadapter.h"

#include <arpa/inet.h>
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "devcomm/hbn3.h"
#include "filterlog.h"

namespace {

const char kSrc[] = "filter/networkioadapter";
constexpr unsigned kStart = 3;  // bytes that tell a frame from an envelope header
constexpr std::uint8_t kEscape = 0x1B;

// The caller must have at least three bytes at p.
bool isEnvelopeStart(const unsigned char* p) { return std::memcmp(p, HBN3_MAGIC, kStart) == 0; }

}  // namespace

NetworkIOAdapter::NetworkIOAdapter(const std::string& target, int number, const cvn::discovery::Settings& settings,
                                   const NetworkTiming& timing)
    : NetworkIOAdapter(target, number, settings, timing, new SocketWrapper, new SelectorWrapper) {}

// Takes ownership of both wrappers: the selector goes to the base class, which deletes it, and
// sockets is deleted here. HCP makes its own pair, so the ones passed in do not serve discovery.
NetworkIOAdapter::NetworkIOAdapter(const std::string& target, int /*number*/,
                                   const cvn::discovery::Settings& settings, const NetworkTiming& timing,
                                   SocketWrapper* sockets, SelectorWrapper* selector)
    : IOAdapter(selector),
      mTarget(target),
      mSockets(sockets),
      mHcp(new HCP(settings)),
      mSettings(settings),
      mTiming(timing) {
  FLOG(SLOG_LEVEL_NFO, "ipmac %s", mTarget.c_str());
}

NetworkIOAdapter::~NetworkIOAdapter() {
  disconnect();
  delete mHcp;
  delete mSockets;
}

bool NetworkIOAdapter::isIPAddress(const std::string& text) { return cvn::discovery::looksLikeIPv4(text); }

// A target in IPv4 form skips discovery; any other is looked up first, which can take the whole
// search budget. A printer that accepts the connection but leaves the tickle unanswered counts as
// not opened, and its socket is closed again.
int NetworkIOAdapter::open() {
  disconnect();
  std::string address = mTarget;
  if (!isIPAddress(mTarget)) {
    Device device;
    if (!mHcp->locateByMacAddress(mTarget, device)) return IO_OPEN_FAILED;
    address = device.getIPAddress();
  }
  if (connectSocket(address, mSettings.devicePort) != 0) return IO_OPEN_FAILED;
  if (tickle() == IO_TICKLED) return IO_OPEN_LOCAL;
  disconnect();
  return IO_OPEN_FAILED;
}

// Returns 0 on success, else the error that connectDevice reported, which also stays in
// mSocketError.
int NetworkIOAdapter::connectSocket(const std::string& address, int port) {
  FLOG(SLOG_LEVEL_WRN, "ENTER: connecSocket");
  int error = 0;
  const int fd =
      cvn::discovery::connectDevice(address, static_cast<std::uint16_t>(port), mTiming.connect, error, mPeer);
  if (fd >= 0) {
    mFd = fd;
    mConnected = true;
    error = 0;
  } else {
    mSocketError = error;
  }
  FLOG(SLOG_LEVEL_WRN, "EXIT: connecSocket, return value = %d", error);
  return error;
}

// Once the printer has answered, further calls return at once and send nothing. disconnect clears
// the flag, so a new connection needs a new exchange.
int NetworkIOAdapter::tickle() {
  if (mTickled) return IO_TICKLED;
  if (!mConnected) return IO_TICKLE_FAILED;
  unsigned char frame[HBN3_HEADER_SIZE];
  std::memcpy(frame, HBN3_TICKLE_PRINT, sizeof(frame));
  unsigned int count = 0;
  if (write(frame, sizeof(frame), count) != IO_WRITE_OK) return IO_TICKLE_FAILED;
  return readTickleReply();
}

// A wait that times out or fails uses up one pass. With 3 passes of 1000 ms, a silent printer is
// given up after about 3 s.
int NetworkIOAdapter::readTickleReply() {
  for (unsigned pass = 0; pass < mTiming.ticklePasses && !mTickled && mConnected; ++pass) {
    if (waitUntilReadable(mTiming.tickleWaitMs) != IO_READABLE) continue;
    unsigned char reply[HBN3_HEADER_SIZE];
    unsigned int count = 0;
    read(reply, sizeof(reply), count);  // sets the flag on an HBN3 header
  }
  return mTickled ? IO_TICKLED : IO_TICKLE_FAILED;
}

int NetworkIOAdapter::checkHeader(const unsigned char* bytes) {
  return bytes && isEnvelopeStart(bytes) ? IO_READ_OK : IO_READ_NONE;
}

// Returns the bytes received, 0 when the peer closed, or a negative value with errno set. Logging
// happens only after success, so receive still finds the errno of a failed call.
long NetworkIOAdapter::receiveOnce(unsigned char* buffer, unsigned n) {
  ssize_t r;
  do {
    r = mSockets->Recv(mFd, buffer, n, 0);
  } while (r < 0 && errno == EINTR);
  if (r > 0) slog_logb_(SLOG_LEVEL_WRN, __LINE__, kSrc, "read", buffer, static_cast<int>(r));
  return static_cast<long>(r);
}

// Collects exactly n bytes unless the stream ends, fails or stays silent for pieceWaitMs. That
// wait starts again for each missing piece, so a slow but steady sender is not cut off. A result
// below n is the only sign of an early end.
unsigned NetworkIOAdapter::receive(unsigned char* buffer, unsigned n) {
  unsigned got = 0;
  while (got < n) {
    const long r = receiveOnce(buffer + got, n - got);
    if (r > 0) {
      got += static_cast<unsigned>(r);
      continue;
    }
    const bool later = r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (!later || waitUntilReadable(mTiming.pieceWaitMs) != IO_READABLE) break;  // closed, failed or silent
  }
  return got;
}

// Drops every HBN3 header in front of the next three bytes, keeping the low
// 16 bits of the last header's length; IO_READ_OK with the three bytes, or
// IO_READ_NONE when the printer stopped sending.
int NetworkIOAdapter::readEnvelopeStart(unsigned char* buffer, unsigned int& count) {
  count = receive(buffer, kStart);
  while (count == kStart && isEnvelopeStart(buffer)) {
    unsigned char rest[HBN3_HEADER_SIZE - kStart];
    // A header cut short gives count 0, so its first three bytes are not taken for payload.
    if (receive(rest, sizeof(rest)) != sizeof(rest)) {
      count = 0;
      return IO_READ_NONE;
    }
    // rest starts at header byte 3, so header bytes 7 and 8 are rest[4] and rest[5], high byte
    // first: 0x01 and 0x2C give 300.
    mPayloadLength = (static_cast<std::uint32_t>(rest[7 - kStart]) << 8) | rest[8 - kStart];
    count = receive(buffer, kStart);
  }
  // One or two bytes before the printer stopped still give IO_READ_OK, so the caller has to check
  // count.
  return count > 0 ? IO_READ_OK : IO_READ_NONE;
}

int NetworkIOAdapter::read(unsigned char* buffer, unsigned int size, unsigned int& count) {
  count = 0;
  if (!mConnected) return IO_READ_NONE;
  // Too short to recognise a header, so the bytes pass through as they come, even before the
  // tickle reply.
  if (size < kStart) {
    count = receive(buffer, size);
    return count > 0 ? IO_READ_OK : IO_READ_NONE;
  }
  // The first read of three or more bytes serves the tickle exchange. The header goes into a local
  // array, so the caller's buffer stays unwritten and count stays 0 even with IO_TICKLED.
  if (!mTickled) {
    unsigned char header[HBN3_HEADER_SIZE];
    if (receive(header, kStart) == kStart && isEnvelopeStart(header) &&
        receive(header + kStart, HBN3_HEADER_SIZE - kStart) == HBN3_HEADER_SIZE - kStart) {
      mTickled = true;
      return IO_TICKLED;
    }
    return IO_TICKLE_FAILED;
  }
  // Larger reads gather three bytes in full, then take whatever one more receive offers, without
  // looking for an envelope. With size 100 and 40 bytes waiting, 3 and then up to 37 arrive, so a
  // short count is normal. If the second receive brings nothing, the first three bytes still count
  // as a good read.
  if (size > kStart) {
    count = receive(buffer, kStart);
    if (count < kStart) return count > 0 ? IO_READ_OK : IO_READ_NONE;
    const long more = receiveOnce(buffer + kStart, size - kStart);
    count += more > 0 ? static_cast<unsigned>(more) : 0;
    return IO_READ_OK;
  }
  const int status = readEnvelopeStart(buffer, count);
  // An ESC reply: the three bytes placed are the count, whatever length
  // the header announced (the caller's buffer holds three).
  if (status == IO_READ_OK && count == kStart && buffer[0] == kEscape) {
    FLOG(SLOG_LEVEL_WRN, "got 1b 43 53 (message of %u bytes)", mPayloadLength);
  }
  return status;
}

// Sends everything or fails; after a failure count tells how much the socket had already taken.
int NetworkIOAdapter::write(unsigned char* data, unsigned int size, unsigned int& count) {
  count = 0;
  if (!mConnected) return IO_WRITE_FAILED;
  logHead(kSrc, "write", data, size);
  while (count < size) {
    // MSG_NOSIGNAL turns a connection closed by the printer into an error return instead of a
    // SIGPIPE.
    const ssize_t n = mSockets->Send(mFd, data + count, size - count, MSG_NOSIGNAL);
    if (n > 0) {
      count += static_cast<unsigned int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // IO_READABLE means writable here. The limit applies to each stall, not to the whole
      // transfer, and running into it leaves the connection open, unlike a send error.
      if (waitFor(mFd, true, mTiming.writeStallMs) == IO_READABLE) continue;
      FLOG(SLOG_LEVEL_ERR, "printer took nothing for %u ms", mTiming.writeStallMs);
      return IO_WRITE_FAILED;
    }
    // Saved first, because logging and disconnect may change errno.
    mSocketError = errno;
    FLOG(SLOG_LEVEL_ERR, "send failed, errno = %d", mSocketError);
    disconnect();
    return IO_WRITE_FAILED;
  }
  return IO_WRITE_OK;
}

// May be called in any state; without a descriptor it only resets the flags.
void NetworkIOAdapter::disconnect() {
  if (mFd >= 0) {
    const int r = shutdown(mFd, SHUT_RDWR);
    FLOG(SLOG_LEVEL_WRN, "shutdown socket, ret = %d", r);
    ::close(mFd);
  }
  mFd = -1;
  mConnected = false;
  mTickled = false;
}

int NetworkIOAdapter::close() {
  disconnect();
  return IO_CLOSE_OK;
}

NetworkUDPIOAdapter::NetworkUDPIOAdapter(const std::string& target, const cvn::discovery::Settings& settings)
    : NetworkUDPIOAdapter(target, settings, new SocketWrapper) {}

NetworkUDPIOAdapter::NetworkUDPIOAdapter(const std::string& target, const cvn::discovery::Settings& settings,
                                         SocketWrapper* sockets)
    : mHcp(new HCP(settings)), mSockets(sockets), mTarget(target), mSettings(settings) {
  FLOG(SLOG_LEVEL_NFO, "ipmac %s", mTarget.c_str());
}

NetworkUDPIOAdapter::~NetworkUDPIOAdapter() {
  close();
  delete mHcp;
  delete mSockets;
}

// Creates the socket only; the address is checked for being empty and otherwise unused. Clearing
// mBound makes the next write bind the new socket.
int NetworkUDPIOAdapter::connectSocket(const std::string& address) {
  if (address.empty()) return -1;
  // Being non-blocking, the socket lets read return IO_READ_NONE at once when no datagram is
  // waiting.
  mFd = mSockets->Socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  mBound = false;
  return mFd >= 0 ? 0 : -1;
}

// Discovery runs even for an IP address target, since locateByMacAddress matches either form. The
// address found fills mPeer, which write sends to and read compares senders with.
int NetworkUDPIOAdapter::open() {
  close();
  Device device;
  int status = IO_OPEN_FAILED;
  if (mHcp->locateByMacAddress(mTarget, device) && connectSocket(device.getIPAddress()) == 0) {
    mIp = device.getIPAddress();
    mPeer = sockaddr_in{};
    mPeer.sin_family = AF_INET;
    mPeer.sin_port = htons(mSettings.devicePort);
    inet_pton(AF_INET, mIp.c_str(), &mPeer.sin_addr);
    mConnected = true;
    status = IO_OPEN_LOCAL;
  }
  FLOG(SLOG_LEVEL_WRN, "EXIT: netudp_open, descriptor = %d, ret = %d", mFd, status);
  return status;
}

// IO_CLOSE_FAILED also means that nothing was open; open and the destructor ignore it.
int NetworkUDPIOAdapter::close() {
  mConnected = false;
  if (mFd < 0) return IO_CLOSE_FAILED;
  ::close(mFd);
  mFd = -1;
  return IO_CLOSE_OK;
}

int NetworkUDPIOAdapter::write(unsigned char* data, unsigned int size, unsigned int& count) {
  count = 0;
  if (!mConnected) return IO_WRITE_FAILED;
  if (!mBound) {
    const int one = 1;
    mSockets->SetSockOpt(mFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    mLocal = sockaddr_in{};
    mLocal.sin_family = AF_INET;
    mLocal.sin_addr.s_addr = htonl(INADDR_ANY);
    mLocal.sin_port = htons(mSettings.udpLocalPort);
    // After a failed bind the send still goes ahead from a port the system picks; mBound stays
    // false until a bind succeeds.
    mBound = mSockets->Bind(mFd, reinterpret_cast<const sockaddr*>(&mLocal), sizeof(mLocal)) == 0;
    if (!mBound) FLOG(SLOG_LEVEL_ERR, "bind to port %d failed, errno = %d", mSettings.udpLocalPort, errno);
  }
  FLOG(SLOG_LEVEL_WRN, "WRITE DATA:");
  logHead(kSrc, "write", data, size);
  const ssize_t n = mSockets->SendTo(mFd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&mPeer),
                                     sizeof(mPeer));
  FLOG(SLOG_LEVEL_WRN, "Send Packet to %s:%d", mIp.c_str(), mSettings.devicePort);
  if (n >= 1) {
    count = static_cast<unsigned int>(n);
    return IO_WRITE_OK;
  }
  FLOG(SLOG_LEVEL_ERR, "closing descriptor, errno = %d", errno);
  // A failed send closes the socket, so later calls fail until open is called again.
  close();
  return IO_WRITE_FAILED;
}

int NetworkUDPIOAdapter::read(unsigned char* buffer, unsigned int size, unsigned int& count) {
  count = 0;
  if (!mConnected) return IO_READ_NONE;
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const ssize_t n = mSockets->RecvFrom(mFd, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 1) return IO_READ_NONE;
  FLOG(SLOG_LEVEL_WRN, "Received packet from %s:%d", cvn::discovery::addressText(from).c_str(), ntohs(from.sin_port));
  // Only the address is compared, so an answer from another port of the printer passes. A dropped
  // datagram has already overwritten the buffer, but count stays 0.
  if (from.sin_family != AF_INET || from.sin_addr.s_addr != mPeer.sin_addr.s_addr) {
    FLOG(SLOG_LEVEL_ERR, "datagram not from the printer, dropped");
    return IO_READ_NONE;
  }
  count = static_cast<unsigned int>(n);
  return IO_READ_OK;
}

// Runs a discovery of its own, so it works without open but may block for the search budget. The
// first string is left unchanged.
int NetworkUDPIOAdapter::getZeroConfigInfo(std::string&, std::string& mac, std::string& model,
                                           std::string& manufacturer) {
  Device device;
  if (!mHcp->locateByMacAddress(mTarget, device)) return IO_READ_NONE;
  mac = device.getMacAddress();
  model = device.getModel();
  manufacturer = device.getManufacturer();
  FLOG(SLOG_LEVEL_WRN, "Manufacturer: %s ", manufacturer.c_str());
  FLOG(SLOG_LEVEL_WRN, "ModelName: %s", model.c_str());
  FLOG(SLOG_LEVEL_WRN, "MacAddress: %s", mac.c_str());
  return IO_READ_OK;
}
