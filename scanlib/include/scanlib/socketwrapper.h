// Socket helper of the network scanner transport: sends, receives and
// closes with the results the transport reads (a count, or -1 invalid
// parameter, -2 failure, -3 connection gone and the socket closed). The
// server and client socket builders are kept for callers outside the
// backend; the transport itself connects on its own.
#pragma once

#include <netdb.h>

class SocketWrapper {
 public:
  enum : int { SW_INVALID = -1, SW_FAILED = -2, SW_GONE = -3 };
  enum : int { kOptionCount = 8 };

  // Sends all dataSize bytes, waiting for writability up to the time-out
  // (negative seconds or microseconds: none); dataSize when all went out,
  // 0 when the time-out elapsed first.
  static int send(int sock, const void* pData, int dataSize, long seconds, long microseconds, int* pErrno);
  // One receive of up to *pSize bytes; with enforceSize the whole size (a
  // shorter count means the time-out elapsed). *pSize becomes the count.
  // A signal does not end the receive: it goes on for the rest.
  static int receive(int sock, void* pData, int* pSize, bool enforceSize, long seconds, long microseconds,
                     int* pErrno);
  static int close(int sock);

  // A bound (not listening) stream socket for `port`; -1 when the address
  // lookup fails, -2 when no address could be bound. aOptions: up to
  // kOptionCount socket-level options set to 1 (0 entries are skipped).
  static int createServerSocket(const char* port, const addrinfo* pHints, addrinfo* pAddrInfo,
                                const int* aOptions);
  static int createServerSocket(const char* port, const addrinfo* pHints, addrinfo* pAddrInfo);
  static int createServerSocket(const char* port, const addrinfo* pHints);
  static int createServerSocket(const char* port);
  // A connected stream socket; -1 when the lookup fails, -2 when no address
  // accepted the connection.
  static int createClientSocket(const char* host, const char* port, const addrinfo* pHints, addrinfo* pAddrInfo);
  static int createClientSocket(const char* host, const char* port);
};
