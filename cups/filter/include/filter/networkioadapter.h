// The print filter's direct channels to a network printer, found by its
// address or by MAC through the filter's own discovery: a TCP connection to
// the data port that speaks the HBN3 envelope (the host tickles, the
// printer answers in HBN3 messages), and plain UDP datagrams. Built for
// completeness: the filter's start-up drives jobs over the CUPS channel.
#pragma once

#include <netinet/in.h>

#include <string>

#include "devcomm/discoverysettings.h"
#include "devcomm/discoverysocket.h"
#include "filter/ioadapter.h"
#include "filter/netdiscovery.h"
#include "filter/syswrappers.h"

// The waits of the network adapters; tests shorten them.
struct NetworkTiming {
  cvn::discovery::ConnectTiming connect;  // 3 attempts, 15 waits of 1 s
  unsigned tickleWaitMs = 4000;           // each wait for the tickle's answer...
  unsigned ticklePasses = 4;              // ...this many times
  unsigned pieceWaitMs = 1000;            // for the rest of a header or frame start
  unsigned writeStallMs = 30000;          // a write gives up when nothing is taken this long
};

class NetworkIOAdapter : public IOAdapter {
 public:
  // `target`: a dotted IPv4 address, or a MAC address as discovery prints
  // it. `number` is accepted and not used.
  NetworkIOAdapter(const std::string& target, int number,
                   const cvn::discovery::Settings& settings = cvn::discovery::Settings(),
                   const NetworkTiming& timing = NetworkTiming());
  // Takes over the wrappers (for tests).
  NetworkIOAdapter(const std::string& target, int number, const cvn::discovery::Settings& settings,
                   const NetworkTiming& timing, SocketWrapper* sockets, SelectorWrapper* selector);
  ~NetworkIOAdapter() override;

  // Finds the printer (by address, else by discovery), connects to its data
  // port and tickles it: IO_OPEN_LOCAL once the printer answered the
  // tickle, else IO_OPEN_FAILED (and nothing stays connected).
  int open() override;
  // Disconnects and forgets the tickle: IO_CLOSE_OK.
  int close() override;
  int read(unsigned char* buffer, unsigned int size, unsigned int& count) override;
  // Sends the whole buffer, waiting while the printer takes data:
  // IO_WRITE_OK, or IO_WRITE_FAILED with the count that went when the
  // connection failed or the printer took nothing for the stall time.
  int write(unsigned char* data, unsigned int size, unsigned int& count) override;

  // 0 when connected; -1 for an empty address, else the error number.
  int connectSocket(const std::string& address, int port);
  // Sends the print side's tickle and waits for the printer's HBN3 header:
  // IO_TICKLED or IO_TICKLE_FAILED.
  int tickle();
  int readTickleReply();
  // IO_READ_OK for "HBN", else IO_READ_NONE.
  int checkHeader(const unsigned char* bytes);
  bool isConnected() const { return mConnected; }
  bool isTickled() const { return mTickled; }
  // Only digits and '.', exactly three '.'.
  static bool isIPAddress(const std::string& text);
  int lastSocketError() const { return mSocketError; }

 private:
  // Reads up to n bytes, waiting for late ones up to the piece wait; the
  // count that arrived.
  unsigned receive(unsigned char* buffer, unsigned n);
  // One recv(): the byte count, 0 when the printer closed, -1 (errno set).
  long receiveOnce(unsigned char* buffer, unsigned n);
  int readEnvelopeStart(unsigned char* buffer, unsigned int& count);
  void disconnect();

  std::string mTarget;
  int mSocketError = -1;
  SocketWrapper* mSockets;  // owned
  HCP* mHcp;                // owned
  bool mTickled = false;
  bool mConnected = false;
  sockaddr_in mPeer{};
  std::uint32_t mPayloadLength = 0;  // of the last HBN3 header read
  cvn::discovery::Settings mSettings;
  NetworkTiming mTiming;
};

class NetworkUDPIOAdapter : public IOAdapter {
 public:
  explicit NetworkUDPIOAdapter(const std::string& target,
                               const cvn::discovery::Settings& settings = cvn::discovery::Settings());
  // Takes over the wrapper (for tests).
  NetworkUDPIOAdapter(const std::string& target, const cvn::discovery::Settings& settings, SocketWrapper* sockets);
  ~NetworkUDPIOAdapter() override;

  // Locates the printer by MAC (or address) and makes the UDP socket:
  // IO_OPEN_LOCAL, else IO_OPEN_FAILED.
  int open() override;
  int close() override;
  // One datagram from the printer's address: IO_READ_OK with its size;
  // nothing, or a datagram from anybody else, gives IO_READ_NONE.
  int read(unsigned char* buffer, unsigned int size, unsigned int& count) override;
  // One datagram from the local UDP port to the printer's data port.
  int write(unsigned char* data, unsigned int size, unsigned int& count) override;
  // Locates the target and fills MAC, model and manufacturer (the first
  // string is left alone): IO_READ_OK, else IO_READ_NONE.
  int getZeroConfigInfo(std::string& first, std::string& mac, std::string& model,
                        std::string& manufacturer) override;

  // -1 for an empty address, else 0 with the socket made.
  int connectSocket(const std::string& address);
  const std::string& located() const { return mIp; }

 private:
  HCP* mHcp;                // owned
  SocketWrapper* mSockets;  // owned
  std::string mTarget;
  std::string mIp;
  bool mConnected = false;
  bool mBound = false;
  sockaddr_in mPeer{};
  sockaddr_in mLocal{};
  cvn::discovery::Settings mSettings;
};
