/*
 * Opens bound server sockets and connected client sockets, and moves byte buffers over them with
 * optional time limits. Both kinds of opening resolve addresses with getaddrinfo and pass the list
 * to FirstSocket, which keeps the first address that binds or connects. Transfers take a plain
 * descriptor and answer with a byte count or an SW_ code. After SW_GONE the descriptor is already
 * closed, so the caller must not use or close it again.
 */
#include "scanlib/socketwrapper.h"

#include <arpa/inet.h>
#include <errno.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "scanlib/clogger.h"

namespace {

CLogger& Log() {
  static CLogger log;
  return log;
}

// Only these errors make Failure close the socket; a time-out such as EAGAIN leaves it open.
bool Severed(int error) { return error == ECONNRESET || error == ECONNABORTED || error == ECONNREFUSED; }

void SetErrno(int* pErrno, int error) {
  if (pErrno) *pErrno = error;
}

// A failed send or receive: the connection is gone for the three errors
// that say so (the socket is closed then), any other is a plain failure.
int Failure(int sock, const char* what, int error, int* pErrno) {
  Log().log_debug("[ERROR] failed to %s. errno: %d. errno string: %s", what, error, std::strerror(error));
  SetErrno(pErrno, error);
  if (!Severed(error)) return SocketWrapper::SW_FAILED;
  Log().log_debug("[ERROR] connection has been severed");
  SocketWrapper::close(sock);
  return SocketWrapper::SW_GONE;
}

std::string AddressOf(const addrinfo* ai) {
  // Stays "?" for a family other than IPv4 and IPv6.
  char text[INET6_ADDRSTRLEN] = "?";
  if (ai->ai_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text);
  } else if (ai->ai_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof text);
  }
  return text;
}

// The pointer members are left untouched, because FirstSocket frees the list they would point
// into. The caller learns the address length but not the address.
void CopyAddrInfo(const addrinfo* from, addrinfo* to) {
  if (!to) return;
  to->ai_family = from->ai_family;
  to->ai_socktype = from->ai_socktype;
  to->ai_protocol = from->ai_protocol;
  to->ai_addrlen = from->ai_addrlen;
}

// The first address of `list` whose socket `ready` accepts (binds or
// connects); the socket, or -2 when none did. `made` and `failed` are the
// log lines of the two outcomes. Frees the list.
template <class Ready>
int FirstSocket(addrinfo* list, addrinfo* pAddrInfo, const char* made, const char* failed, Ready ready) {
  int result = -2;
  for (addrinfo* ai = list; ai && result < 0; ai = ai->ai_next) {
    Log().log_debug("Trying IP: %s", AddressOf(ai).c_str());
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      Log().log_debug("[WARN] failed to create socket. errno: %d. errno string: %s", errno, std::strerror(errno));
      continue;
    }
    // A refused descriptor is still open here, so it must be closed before the next address is
    // tried.
    if (!ready(fd, ai)) {
      ::close(fd);
      continue;
    }
    Log().log_debug("%s", made);
    CopyAddrInfo(ai, pAddrInfo);
    result = fd;
  }
  freeaddrinfo(list);
  if (result < 0) Log().log_debug("%s", failed);
  return result;
}

}  // namespace

// Sends the whole buffer, waiting in pselect before each write. Returns 0 when a wait times out.
// Part of the data may have gone out by then, and that count reaches only the log, so repeating
// the call can send bytes twice.
int SocketWrapper::send(int sock, const void* pData, int dataSize, long seconds, long microseconds, int* pErrno) {
  if (sock < 0 || !pData || dataSize <= 0) {
    Log().log_debug("Invalid parameter passed");
    return SW_INVALID;
  }
  Log().log_debug("Monitoring fd:%d for writing", sock);
  // A negative value in either argument means waiting without limit.
  const bool timed = seconds >= 0 && microseconds >= 0;
  timespec timeout{};
  if (timed) {
    // tv_nsec must stay below one second, so whole seconds move over: 2 s and 1500000 us become 3
    // s and 500000000 ns.
    timeout.tv_sec = seconds + microseconds / 1000000;
    timeout.tv_nsec = (microseconds % 1000000) * 1000;
    Log().log_debug("polling timeout: %ld seconds  %ld microseconds", seconds, microseconds);
  } else {
    Log().log_debug("polling timeout: none");
  }
  const auto* bytes = static_cast<const unsigned char*>(pData);
  int sent = 0;
  while (sent < dataSize) {
    // pselect overwrites the set, so it is rebuilt for every wait.
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(sock, &writable);
    // The timeout is not used up between rounds: the limit holds for each wait, not for the whole
    // call.
    const int ready = pselect(sock + 1, nullptr, &writable, nullptr, timed ? &timeout : nullptr, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Log().log_debug("[ERROR] failed to pselect. errno: %d. errno string: %s", error, std::strerror(error));
      SetErrno(pErrno, error);
      return SW_FAILED;
    }
    if (ready == 0) {
      Log().log_debug("[ERROR] timeout elapsed. bytes written in previous send()'s: %d", sent);
      return 0;
    }
    const ssize_t n = ::send(sock, bytes + sent, static_cast<size_t>(dataSize - sent), MSG_NOSIGNAL);
    if (n == 0) {
      Log().log_debug("[ERROR] peer has/was disconnected");
      close(sock);
      return SW_GONE;
    }
    if (n < 0) {
      // The connection is still usable after these two, so the same bytes are offered again.
      if (errno == EINTR || errno == EAGAIN) continue;
      // A peer that has gone away shows as EPIPE once MSG_NOSIGNAL keeps
      // the front end from being killed by SIGPIPE.
      const int error = errno == EPIPE ? ECONNRESET : errno;
      return Failure(sock, "send", error, pErrno);
    }
    // With 1000 bytes to send and 600 taken, the next round sends 400 from offset 600.
    sent += static_cast<int>(n);
    if (sent < dataSize) {
      Log().log_debug("data length required has not been sent yet;");
      Log().log_debug("total needed: %d; total sent: %d", dataSize, sent);
    }
  }
  return dataSize;
}

// Waits inside recv, with the limit set as a socket option. pSize brings the capacity in and takes
// the count out; it stays 0 on failure once the parameters are accepted. Even with enforceSize a
// time-out or a closing peer can give a short count, so callers must compare it.
int SocketWrapper::receive(int sock, void* pData, int* pSize, bool enforceSize, long seconds, long microseconds,
                           int* pErrno) {
  if (sock < 0 || !pData || !pSize || *pSize <= 0) {
    Log().log_debug("Invalid parameter passed");
    return SW_INVALID;
  }
  Log().log_debug("Monitoring fd:%d for reading", sock);
  const int wanted = *pSize;
  *pSize = 0;
  // For SO_RCVTIMEO all zeros mean no limit. The option stays on the socket, so every call sets it
  // again to replace an earlier limit.
  timeval timeout{};
  if (seconds >= 0 && microseconds >= 0) {
    timeout.tv_sec = seconds + microseconds / 1000000;
    timeout.tv_usec = microseconds % 1000000;
    Log().log_debug("polling timeout: %ld seconds  %ld microseconds", seconds, microseconds);
  } else {
    Log().log_debug("polling timeout: none");
  }
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  auto* bytes = static_cast<unsigned char*>(pData);
  int got = 0;
  for (;;) {
    const ssize_t n = recv(sock, bytes + got, static_cast<size_t>(wanted - got), enforceSize ? MSG_WAITALL : 0);
    Log().log_debug("after recv:. %d", static_cast<int>(n));
    if (n == 0) {
      // The peer closed after part of the data: deliver that part first.
      if (got > 0) break;
      Log().log_debug("[ERROR] peer has/was disconnected");
      close(sock);
      return SW_GONE;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      // A time-out with some data returns the partial count. With none it goes through Failure,
      // which gives SW_FAILED and passes EAGAIN to pErrno.
      if (got > 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return Failure(sock, "recv", errno, pErrno);
    }
    got += static_cast<int>(n);
    // MSG_WAITALL hands back less only on a time-out or a signal; a signal
    // goes on for the rest, so a front end's cancel does not tear a message.
    if (!enforceSize || got == wanted) break;
  }
  *pSize = got;
  return got;
}

int SocketWrapper::close(int sock) {
  Log().log_debug("closing socket: %d", sock);
  return ::close(sock);
}

// Returns a bound socket on which listen has not been called, -1 when the lookup fails, or -2 when
// no address could be bound. A non-null aOptions must hold kOptionCount SOL_SOCKET option names,
// with 0 for an unused slot.
int SocketWrapper::createServerSocket(const char* port, const addrinfo* pHints, addrinfo* pAddrInfo,
                                      const int* aOptions) {
  addrinfo hints{};
  if (pHints) {
    hints = *pHints;
  } else {
    // With no host name, AI_PASSIVE gives the wildcard address; without it the lookup would give
    // loopback.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
  }
  addrinfo* list = nullptr;
  Log().log_debug("before getaddrinfo. ");
  const int looked = getaddrinfo(nullptr, port, &hints, &list);
  Log().log_debug("after getaddrinfo. %d", looked);
  if (looked != 0) {
    Log().log_debug("[ERROR] getaddrinfo: %s", gai_strerror(looked));
    return -1;
  }
  return FirstSocket(list, pAddrInfo, "server socket created", "[ERROR] failed to create server socket",
                     [aOptions](int fd, const addrinfo* ai) {
                       // Options come before bind because some, such as SO_REUSEADDR, affect bind
                       // itself. Each is switched on with 1, and one failure rejects the address.
                       for (int i = 0; aOptions && i < kOptionCount; ++i) {
                         const int one = 1;
                         if (aOptions[i] == 0) continue;
                         if (setsockopt(fd, SOL_SOCKET, aOptions[i], &one, sizeof one) != 0) {
                           Log().log_debug("[WARN] failed to set socket option %d", aOptions[i]);
                           return false;
                         }
                       }
                       if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0) return true;
                       Log().log_debug("[WARN] failed to bind");
                       return false;
                     });
}

int SocketWrapper::createServerSocket(const char* port, const addrinfo* pHints, addrinfo* pAddrInfo) {
  return createServerSocket(port, pHints, pAddrInfo, nullptr);
}

int SocketWrapper::createServerSocket(const char* port, const addrinfo* pHints) {
  return createServerSocket(port, pHints, nullptr, nullptr);
}

int SocketWrapper::createServerSocket(const char* port) { return createServerSocket(port, nullptr, nullptr, nullptr); }

// Connects before it returns, so it can block while an address is tried. Failures give -1 and -2
// as in createServerSocket.
int SocketWrapper::createClientSocket(const char* host, const char* port, const addrinfo* pHints,
                                      addrinfo* pAddrInfo) {
  addrinfo hints{};
  if (pHints) {
    hints = *pHints;
  } else {
    Log().log_debug("using default hints");
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
  }
  addrinfo* list = nullptr;
  const int looked = getaddrinfo(host, port, &hints, &list);
  if (looked != 0) {
    const int error = errno;
    Log().log_debug("[ERROR] failed to get address info. errno: %d. errno string: %s", error, gai_strerror(looked));
    return -1;
  }
  return FirstSocket(list, pAddrInfo, "client socket created", "[ERROR] failed to create client socket",
                     [](int fd, const addrinfo* ai) {
                       if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return true;
                       Log().log_debug("[WARN] failed to connect. errno: %d. errno string: %s", errno,
                                       std::strerror(errno));
                       return false;
                     });
}

int SocketWrapper::createClientSocket(const char* host, const char* port) {
  return createClientSocket(host, port, nullptr, nullptr);
}
