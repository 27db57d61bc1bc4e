/*
 * Wraps the IPv4 sockets used to query and reach devices: a broadcast-capable UDP socket, sending
 * and receiving on it, a datagram buffer, and a TCP connect with bounded waits and retries.
 * Sockets are created non-blocking, and the caller owns and closes each descriptor returned. The
 * UDP functions report failure as -1 with errno, while connectDevice returns -1 and puts the
 * reason in `error`.
 */
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "devcomm/discoverysocket.h"

namespace cvn::discovery {

int openQuerySocket(std::uint16_t localPort) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  // Without SO_BROADCAST the kernel refuses to send to a broadcast address.
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(localPort);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    // close() may change errno, so the reason bind failed is kept across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

ssize_t sendToBroadcast(int fd, const void* data, std::size_t size, const Settings& settings, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = settings.broadcastAddress;
  to.sin_port = htons(port);
  return ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

ssize_t receiveDatagram(int fd, void* buffer, std::size_t capacity, sockaddr_in& from) {
  from = sockaddr_in{};
  socklen_t length = sizeof(from);
  ssize_t n;
  do {
    n = ::recvfrom(fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
  } while (n < 0 && errno == EINTR);
  // A sender address that is incomplete or not IPv4 is cleared, so callers never see a half-filled
  // one.
  if (n >= 0 && (length < sizeof(from) || from.sin_family != AF_INET)) from = sockaddr_in{};
  return n;
}

void DatagramBuffer::copy(const void* bytes, std::size_t n) {
  // Bytes beyond the store's size are dropped: 6 bytes into a store of 4 keep the first 4.
  mSize = std::min(n, mStore.size());
  if (mSize) std::memcpy(mStore.data(), bytes, mSize);
}

std::size_t DatagramBuffer::purge(std::size_t n) {
  n = std::min(n, mSize);
  // The ranges may overlap, hence memmove: purging 4 of 10 bytes moves the last 6 to the front and
  // returns 6.
  std::memmove(mStore.data(), mStore.data() + n, mSize - n);
  mSize -= n;
  return mSize;
}

void DatagramBuffer::resize(std::size_t n) {
  // Swapping in a new vector frees the old storage, which vector::resize may keep when shrinking.
  // The contents are lost.
  std::vector<std::uint8_t>(n).swap(mStore);
  mSize = 0;
}

namespace {

// Waits for a pending connection; 0 once made, else the error that ended it.
int finishConnect(int fd, const ConnectTiming& timing) {
  // The limit is about waits * waitMs, so 5 waits of 200 ms give one second. An interrupted poll
  // uses up a wait.
  for (unsigned w = 0; w < timing.waits; ++w) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timing.waitMs));
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof(error);
    // The socket turns writable on failure as well as on success; only SO_ERROR tells them apart.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
  return ETIMEDOUT;
}

int tcpSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int buffer = kDeviceSendBuffer, one = 1;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

}  // namespace

int connectDevice(const std::string& address, std::uint16_t port, const ConnectTiming& timing, int& error,
                  sockaddr_in& peer) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (address.empty() || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
    // -1 marks an unusable address and cannot be mistaken for an errno value, as those are
    // positive.
    error = -1;
    return -1;
  }
  // Stands as the result if timing.attempts is 0.
  error = EAGAIN;
  for (unsigned attempt = 0; attempt < timing.attempts; ++attempt) {
    const int fd = tcpSocket();
    if (fd < 0) {
      error = errno;
      return -1;
    }
    int e = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 ? 0 : errno;
    if (e == EINPROGRESS) e = finishConnect(fd, timing);
    if (e == 0) {
      peer = to;
      return fd;
    }
    ::close(fd);
    error = e;
    // Only EINTR and EAGAIN lead to another attempt, on a fresh socket. A timeout from
    // finishConnect ends the call.
    if (e != EINTR && e != EAGAIN) return -1;
  }
  return -1;
}

std::string addressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  return text;
}

}  // namespace cvn::discovery
