// The network scanner transport: one TCP connection to a scanner's data
// port, proven with the HBN3 tickle; commands go out as they are, replies
// and image data come back in HBN3 messages. Also finds the network
// scanners the backend supports with the discovery query.
//
// Full network device name: "MANUFACTURER/MODEL/libnet:MAC:IP:VID:PID"
// (MAC 12 upper-case hex digits, ids upper-case hex; at most 254
// characters). '/', ':' and control characters in the manufacturer and the
// model are replaced by '_', so no device text can move the colon fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scanlib/clogger.h"
#include "scanlib/databuffer.h"
#include "scanlib/hbn3.h"
#include "scanlib/icommunication.h"
#include "scanlib/nvalueobjects.h"

namespace cvn::discovery {
struct Settings;
}

// The network transport's own results beside the transport results.
enum NetResult : int {
  NET_OPEN_FAILED = 1,   // openDevice: no socket, no connection, no tickle answer
  NET_BAD_ADDRESS = 3,   // openDevice: empty or not a dotted IPv4 address
  // ReadImage: two messages without payload in a row, or bytes it cannot
  // frame, end the image stream.
  NET_IMAGE_ENDS = COMM_IMAGE_ENDS,
  NET_READ_AGAIN = 18,   // ReadImage: nothing to deliver yet
  NET_BIND_FAILED = 1,   // getScanners
  NET_SEND_FAILED = 99,  // getScanners
};

// Waits and port of the connection (settings of the backend's configuration).
struct NetCommTiming {
  std::uint16_t port = 9100;
  // Every receive of a message's header or payload; a scanner silent this
  // long fails the read instead of holding the front end for ever.
  int readTimeoutMs = 30000;
  int tickleWaitMs = 15000;  // each of the tickle's waits
  int tickleTries = 3;
  int connectTries = 2;
  int connectPauseUs = 10000;
};

class NetComm : public virtual ICommunication, public CLogger, public HBN3 {
 public:
  enum : int {
    kReplyArea = 40000,   // command replies
    kImageArea = 80000,   // image messages
    kNameSize = 255,
    kDatagramSize = 1024,
  };

  NetComm();
  ~NetComm() override;
  NetComm(const NetComm&) = delete;
  NetComm& operator=(const NetComm&) = delete;

  int Write(unsigned char* pdata, int size) override;
  // One HBN3 message into pdata; *size the area on entry. A message whose
  // length would not fit the area closes the connection and answers 15.
  int Read(unsigned char* pdata, int* size) override;
  int ReadImage(int* BytesRead, DataBuffer* Buffer, ImageData* ID) override;
  int setDevice(char* pDevName) override;
  int getVid() override { return iVid; }
  int getPid() override { return iPid; }
  // Discovery with the settings of pList (a SaneConfReader).
  int getScanners(char*** pdata, int* count, void* pList) override;
  int openDevice() override;
  int closeDevice() override;
  int getProductName(char*, int) override { return 0; }
  int getVendorName(char*, int) override { return 0; }
  int writeCommand(int iCommand, CResponse* response) override;
  int setCommand(ICommand* pCmd) override;

  // A second form of the command exchange; the handle does not use it.
  int writeCommandAndWaitReply(int iCommand, CResponse* response);

  void setTiming(const NetCommTiming& timing) { timing_ = timing; }
  const NetCommTiming& getTiming() const { return timing_; }

  // Takes a connected stream socket as if opened and tickled (tests and
  // fuzzing feed the transport from a socket pair).
  void adoptSocket(int fd) {
    iScanSock = fd;
    bConnected = bTick = fd >= 0;
  }

  const char* getMac() const { return cMac; }
  const char* getIp() const { return cIp; }
  const char* getDeviceName() const { return pDeviceName; }
  bool isConnected() const { return bConnected; }
  bool isTickledState() const { return bTick; }
  const std::vector<NValueObjects>& getList() const { return list; }

  // "MANUFACTURER/MODEL/libnet:MAC:IP:VID:PID" of one record, with the
  // texts made safe for the fields; cut to kNameSize - 1 characters.
  static std::string MakeDeviceName(const NValueObjects& vo);
  // The record of one discovery datagram; false when it is no answer, not
  // from its own address, or lacks a field the name needs.
  static bool parseAnswer(const unsigned char* data, int size, const struct sockaddr_in* from,
                          const cvn::discovery::Settings& settings, NValueObjects& vo);

  // How many unusable image messages in a row ReadImage still passes over
  // (process-wide, as every transport of the process shares it).
  static int TickleCounter();
  static void ResetTickleCounter();

 private:
  // One HBN3 message (header and payload) into `area` and its size into
  // *total; a message longer than areaSize closes the connection (15).
  int readMessage(unsigned char* area, int areaSize, int* total);
  bool isTickled();
  // A failed receive: -3 means the socket is gone; any failure inside a
  // message leaves the stream at an unknown place, so the connection ends.
  int readFailed(int received);

  NetCommTiming timing_;
  int iScanSock = -1;
  int iOpen = -1;
  int iVid = -1;
  int iPid = -1;
  bool bConnected = false;
  bool bTick = false;
  char* pDeviceName = nullptr;  // the caller's
  char cMac[32] = {};
  char cIp[32] = {};
  ICommand* pICmd = nullptr;  // not owned
  std::unique_ptr<DataBuffer> ScanData;
  unsigned char pGlobalBuff[kReplyArea] = {};
  int iGlobalSize = 0;
  std::vector<NValueObjects> list;
  // Image messages and their payload; kept so an image read allocates nothing.
  std::vector<unsigned char> imageArea_;
  std::vector<unsigned char> payloadArea_;
};
