// Thin virtual layers over the system calls of the network and USB
// adapters, so tests can stand in for the system.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

// Each operation calls the system function of the same name with the same
// arguments and returns its result.
class SocketWrapper {
 public:
  virtual ~SocketWrapper();
  virtual int Socket(int domain, int type, int protocol);
  virtual int Connect(int fd, const sockaddr* address, socklen_t length);
  virtual int SetSockOpt(int fd, int level, int name, const void* value, socklen_t length);
  virtual int GetSockOpt(int fd, int level, int name, void* value, socklen_t* length);
  virtual ssize_t Send(int fd, const void* data, size_t size, int flags);
  virtual ssize_t Recv(int fd, void* buffer, size_t size, int flags);
  virtual int Bind(int fd, const sockaddr* address, socklen_t length);
  virtual ssize_t SendTo(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length);
  virtual ssize_t RecvFrom(int fd, void* buffer, size_t size, int flags, sockaddr* from, socklen_t* length);
};

class USBIOWrapper {
 public:
  virtual ~USBIOWrapper();
  // open() with O_RDWR, O_EXCL, O_NOCTTY and O_NONBLOCK (and close-on-exec).
  virtual int open(const char* path);
  virtual int close(int fd);
};
