/*
 * Passes socket and USB device calls straight on to the system. The adapters and HCP receive these
 * objects through their constructors instead of making the calls themselves. Results and errno
 * come back unchanged, so callers can test errno right after a failure. The leading :: matters
 * where a method shares its system call's name, as it would otherwise call itself.
 */
#include "filter/syswrappers.h"

#include <fcntl.h>
#include <unistd.h>

SocketWrapper::~SocketWrapper() = default;

int SocketWrapper::Socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }

int SocketWrapper::Connect(int fd, const sockaddr* address, socklen_t length) {
  return ::connect(fd, address, length);
}

int SocketWrapper::SetSockOpt(int fd, int level, int name, const void* value, socklen_t length) {
  return ::setsockopt(fd, level, name, value, length);
}

int SocketWrapper::GetSockOpt(int fd, int level, int name, void* value, socklen_t* length) {
  return ::getsockopt(fd, level, name, value, length);
}

ssize_t SocketWrapper::Send(int fd, const void* data, size_t size, int flags) { return ::send(fd, data, size, flags); }

ssize_t SocketWrapper::Recv(int fd, void* buffer, size_t size, int flags) { return ::recv(fd, buffer, size, flags); }

int SocketWrapper::Bind(int fd, const sockaddr* address, socklen_t length) { return ::bind(fd, address, length); }

ssize_t SocketWrapper::SendTo(int fd, const void* data, size_t size, int flags, const sockaddr* to,
                              socklen_t length) {
  return ::sendto(fd, data, size, flags, to, length);
}

ssize_t SocketWrapper::RecvFrom(int fd, void* buffer, size_t size, int flags, sockaddr* from, socklen_t* length) {
  return ::recvfrom(fd, buffer, size, flags, from, length);
}

USBIOWrapper::~USBIOWrapper() = default;

// O_NONBLOCK makes a full device report EAGAIN, which IOAdapter::write returns as IO_WRITE_AGAIN.
// O_NOCTTY keeps the device from becoming the controlling terminal.
int USBIOWrapper::open(const char* path) { return ::open(path, O_RDWR | O_EXCL | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

int USBIOWrapper::close(int fd) { return ::close(fd); }
