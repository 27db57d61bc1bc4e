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

#include "devcomm/discoverysettings.h"

namespace cvn::discovery {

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

// "a.b.c.d" of an IPv4 socket address.
std::string addressText(const sockaddr_in& address);

}  // namespace cvn::discovery
