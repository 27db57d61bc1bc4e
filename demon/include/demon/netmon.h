// The monitor of one network scanner. monitorDevice registers the host at
// the scanner with the "Add Scan Host" datagram, then waits for the
// scanner's device requests (UDP datagrams in the layout of demon/hbn3.h):
// each new one is answered, wrapped into the report record and handed to
// the report handler. While the handler runs, the monitor is its link over
// two TCP connections to the scanner, each woken by the HBN3 tickle: the
// first carries the monitor commands and their answers, the second (the
// media channel) what the panel sends of its own accord.
//
// Only datagrams from the scanner's address count. Every wait for the
// scanner ends within the answer deadline of the configuration; ports and
// the local address are settings (demon/config.h).
//
// Registration message (50 bytes):
//   0-3 "HBN3"  4-7 port selector 1  8-11 channel 2  12-15 host 1
//   16-19 type 6 (add or remove host)  20-23 data length 0
//   24-27 00 00 00 01: add (byte 27 set to 1 before sending)  28-35 zero
//   36-39 the PIN (never logged)  40-45 00 19 82 33 23 11  46-49 zero
#pragma once

#include <netinet/in.h>

#include <array>
#include <memory>
#include <string>

#include "demon/clogger.h"
#include "demon/hbn3.h"
#include "demon/icommunication.h"

namespace demon {

class ReportHandler;
class ICommand;

enum : int {
  ADD_SCAN_HOST_SIZE = 50,
  ADD_SCAN_HOST_PIN_AT = 36,
  PIN_SIZE = 4,
  NETMON_DATAGRAM_MAX = 512,
  NETMON_REQUEST_COMPARE = 32,
  NETMON_TICKLE_TRIES = 30,
  NETMON_TICKLE_PAUSE_MS = 20,
  NETMON_CONNECT_TRIES = 2,
  NETMON_CONNECT_PAUSE_MS = 25,
  NETMON_WAIT_MS = 50000,
  NETMON_BUFFER_SIZE = 1024,
};

using AddScanHostMessage = std::array<unsigned char, ADD_SCAN_HOST_SIZE>;

// The registration message with `pin` (exactly four characters) in bytes
// 36-39; false (message untouched) for another PIN.
bool BuildAddScanHost(const std::string& pin, AddScanHostMessage& message);

class NetMon : public virtual ICommunication, public CLogger {
 public:
  // `deviceName` is "<address>/<MAC>"; neither text is kept by reference.
  NetMon(const char* productName, const char* deviceName);
  ~NetMon() override;
  NetMon(const NetMon&) = delete;
  NetMon& operator=(const NetMon&) = delete;

  // 0 split, 1 no '.' (nothing split), 2 none given.
  int setDevice(const char* name);
  const char* getDevice() override;  // "libnet/<MAC>"
  const char* getAddress() const { return pDeviceName.empty() ? nullptr : pDeviceName.c_str(); }
  const char* getMac() const { return pMac.c_str(); }
  int getPort() const { return iPort; }

  // A UDP socket with address reuse bound to the configured local address
  // and port; -1 on failure.
  int createUdpSocket();
  // Sends `length` bytes to `address` at the scanner's request port as
  // datagrams until all are sent; 0, or 1 on failure.
  int sendMessage(int sock, const char* address, const unsigned char* bytes, int length);
  int closeBroadcast();

  int monitorDevice(const unsigned char* data, int length) override;
  int openDevice() override;
  bool isTickled();
  int tickleMedia();
  int closeDevice() override;
  int Read(unsigned char* data, int* size) override;
  // 15 with *size 0 when nothing arrives within the deadline.
  int Recv(unsigned char* data, int* size) override;
  int Write(const unsigned char* data, int size) override;
  int writeCommand(int id, CResponse* reply) override;
  int setCommandObj(ICommand* command) override;
  int getVid() override { return iVid; }
  int getPid() override { return iPid; }
  int setProduct(const char* product) override;
  const char* getProduct() override;
  const char* getLoginName() override;

  // One datagram through the monitor loop's checks: answered, recorded and
  // processed when it is a new device request from the scanner. What the
  // loop did with it.
  enum Handled { FOREIGN, NO_HEADER, ADD_REMOVE_REPLY, SAME_REQUEST, REQUEST, REQUEST_DROPPED, UNSUPPORTED };
  Handled handleDatagram(const unsigned char* bytes, int length, const sockaddr_in& from);

 private:
  int connectTo(int& sock, const char* what);
  int waitReadable(int sock, int timeoutMs);
  int receiveOn(int sock, unsigned char* data, int* size, int timeoutMs);
  bool tickle(int sock, unsigned char last);
  void dump(const unsigned char* bytes, int length);

  int iSock = -1;
  int iListenSock = -1;
  int iBroadcastSock = -1;
  int iPort;  // the port of selector 1 until a request selects another
  int iVid = -1;
  int iPid = -1;
  bool bConnected = false;
  bool bTickled = false;
  std::string pDeviceName;
  std::string pMac;
  char pDevice[128] = {};
  const char* pProductName = nullptr;  // the caller's
  unsigned char pGlobalBuff[NETMON_BUFFER_SIZE] = {};
  int iGlobalSize = -1;
  std::unique_ptr<ICommand> pCmd;
  std::unique_ptr<HBN3> pHbn;
  std::unique_ptr<ReportHandler> pHandler;
  unsigned char lastRequest[NETMON_REQUEST_COMPARE] = {};
  bool bHaveLast = false;
};

}  // namespace demon
