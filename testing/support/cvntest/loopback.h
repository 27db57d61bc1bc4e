// Loopback sockets for tests: a listening TCP socket or a bound UDP socket
// on a 127.x.x.x address and a free port, and a port nobody listens on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cvntest {

// A socket of `type` bound to `address` and `port` (0: a free one), the
// port it got in `port`; a stream socket also listens. Throws when it
// cannot be had.
inline int bindLoopback(int type, const std::string& address, std::uint16_t& port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  socklen_t len = sizeof(a);
  const bool ok = fd >= 0 && inet_pton(AF_INET, address.c_str(), &a.sin_addr) == 1 &&
                  (ntohl(a.sin_addr.s_addr) >> 24) == 127 &&
                  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
                  (type != SOCK_STREAM || listen(fd, 4) == 0) &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  if (!ok) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot bind a loopback socket on " + address);
  }
  port = ntohs(a.sin_port);
  return fd;
}

inline int listenLoopback(const std::string& address, std::uint16_t& port) {
  port = 0;
  return bindLoopback(SOCK_STREAM, address, port);
}

// A TCP port of 127.0.0.1 that was free a moment ago and has no listener.
inline std::uint16_t unusedPort() {
  std::uint16_t port = 0;
  close(listenLoopback("127.0.0.1", port));
  return port;
}

}  // namespace cvntest
