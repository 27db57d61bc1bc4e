#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "devcomm/discoverysocket.h"

namespace cvn::discovery {

int openQuerySocket(std::uint16_t localPort) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(localPort);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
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
  if (n >= 0 && (length < sizeof(from) || from.sin_family != AF_INET)) from = sockaddr_in{};
  return n;
}

std::string addressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  return text;
}

}  // namespace cvn::discovery
