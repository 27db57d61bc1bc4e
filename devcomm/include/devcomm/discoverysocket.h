// The UDP socket a discovery query goes out on and its answers come back
// to, shared by every program that broadcasts the query. Destination and
// local port come from the settings, so tests keep every datagram on
// loopback.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devcomm/discoverysettings.h"

namespace cvn::discovery {

// A count from an int interface: negative counts as 0.
inline std::size_t countOf(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// A store of fixed capacity for one datagram: the storage behind the Data
// classes of the backend and the filter. Sizes never exceed the capacity.
class DatagramBuffer {
 public:
  explicit DatagramBuffer(std::size_t capacity) : mStore(capacity) {}

  std::uint8_t* data() { return mStore.data(); }
  const std::uint8_t* data() const { return mStore.data(); }
  std::size_t capacity() const { return mStore.size(); }
  std::size_t size() const { return mSize; }
  void setSize(std::size_t n) { mSize = n < mStore.size() ? n : mStore.size(); }
  // Copies at most the capacity to the start; the size becomes what was copied.
  void copy(const void* bytes, std::size_t n);
  // Drops the first n bytes, moving the rest to the front; the new size.
  std::size_t purge(std::size_t n);
  // A fresh store of n bytes; the contents are not kept.
  void resize(std::size_t n);

 private:
  std::vector<std::uint8_t> mStore;
  std::size_t mSize = 0;
};

// A UDP socket with broadcasting and address reuse allowed, non-blocking,
// close-on-exec, bound to every local address and `localPort` (0: any free
// port). -1 on failure, errno kept.
int openQuerySocket(std::uint16_t localPort);

// Sends `size` bytes to the settings' broadcast address and `port`; the
// result of sendto().
ssize_t sendToBroadcast(int fd, const void* data, std::size_t size, const Settings& settings, std::uint16_t port);

// Receives one datagram of at most `capacity` bytes and its sender; the
// result of recvfrom() (a longer datagram is cut to the capacity).
ssize_t receiveDatagram(int fd, void* buffer, std::size_t capacity, sockaddr_in& from);

// Waits of a TCP connection to a device's data port.
struct ConnectTiming {
  unsigned attempts = 3;  // connection attempts (EINTR and EAGAIN try again)
  unsigned waits = 15;    // waits for a pending connection, each...
  unsigned waitMs = 1000;  // ...this long
};

enum : int { kDeviceSendBuffer = 221184 };

// A non-blocking, close-on-exec TCP socket with a send buffer of
// kDeviceSendBuffer bytes and TCP_NODELAY, connected to `address` (dotted
// IPv4) and `port`. A pending connection counts only once the socket is
// writable and reports no error. The socket (its peer in `peer`), or -1
// with `error` set: -1 for an empty or unreadable address, else the error
// number that ended the attempts (ETIMEDOUT when the waits ran out).
int connectDevice(const std::string& address, std::uint16_t port, const ConnectTiming& timing, int& error,
                  sockaddr_in& peer);

// "a.b.c.d" of an IPv4 socket address.
std::string addressText(const sockaddr_in& address);

}  // namespace cvn::discovery
