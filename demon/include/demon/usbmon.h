// The monitor of one USB scanner. monitorDevice waits on the scanner's
// hiddev node, reduces each read to an 8-byte device request, drops null and
// repeated requests, wraps the request into the 28-byte report record and
// hands it to the report handler. While the handler runs, the monitor is its
// link: it opens the scanner through libusb (the UsbApi seam), writes the
// monitor commands in NPA packets and reads the answers.
//
// Report record (28 bytes): five four-byte fields whose last byte carries
// the value (port selector, channel, host, message type, data length; all
// zero from USB), then the device request in bytes 20-27.
//
// Device request from a hiddev read: the kernel delivers events of 8 bytes
// (usage code, value). A read of all seven events (56 bytes) whose byte 3
// is 1 gives request byte 0 = 1 and request bytes 1-7 = bytes 4, 12, 20,
// 28, 36, 44, 52 (the low bytes of the events' values); anything else gives
// an all-zero request.
#pragma once

#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "demon/clogger.h"
#include "demon/hiddev.h"
#include "demon/icommunication.h"
#include "scanlib/usbapi.h"

namespace demon {

class ReportHandler;
class ScannerVO;

enum : int {
  DEVICE_REQUEST_SIZE = 8,
  REPORT_RECORD_SIZE = 28,
  REPORT_REQUEST_AT = 20,
  HID_READ_SIZE = 128,
  HID_EVENT_SIZE = 8,
  HID_REQUEST_EVENTS = 7,
  HID_REQUEST_BYTES = HID_EVENT_SIZE * HID_REQUEST_EVENTS,  // 56
  ANSWER_READ_SIZE = 1024,
  TRANSFER_TIMEOUT_MS = 40000,
};

using DeviceRequest = std::array<unsigned char, DEVICE_REQUEST_SIZE>;
using ReportRecord = std::array<unsigned char, REPORT_RECORD_SIZE>;

ReportRecord BuildReportRecord(const DeviceRequest& request);

// Reads an integer from text with a base manipulator (std::hex ...); true
// when the read did not fail.
template <class T>
bool from_string(T& out, const std::string& text, std::ios_base& (*base)(std::ios_base&)) {
  std::istringstream in(text);
  return !(in >> base >> out).fail();
}

class UsbMon : public virtual ICommunication, public CLogger, private UsbLink {
 public:
  static const unsigned char DATA_HID_NULL[3];

  // Takes the bus list, makes its Cmd420 for the product, keeps the product
  // and the device name ("libusb:BUS:DEV"); neither text is copied.
  UsbMon(const char* product, const char* deviceName, UsbApi& usb = UsbApi::System(),
         HidDevApi& hid = HidDevApi::System());
  // Only the bases: no bus list, no command object.
  UsbMon();
  ~UsbMon() override;
  UsbMon(const UsbMon&) = delete;
  UsbMon& operator=(const UsbMon&) = delete;

  int Write(const unsigned char* data, int size) override;
  int writeCommand(int id, CResponse* reply) override;
  int setCommandObj(ICommand* command) override;
  int Read(unsigned char* data, int* size) override;
  int Recv(unsigned char* data, int* size) override { return Read(data, size); }
  int getVid() override;
  int getPid() override;
  int openDevice() override;
  int closeDevice() override;
  // `data` is the hiddev node's path (at most 127 characters are used).
  int monitorDevice(const unsigned char* data, int length) override;
  const char* getDevice() override;
  int setProduct(const char* product) override;
  const char* getProduct() override;
  const char* getLoginName() override;

  int setDevice(const char* name);
  // Logs its method lines and returns 0; nothing calls it.
  int monitorDevice(ScannerVO* scanner);

  // The request of one hiddev read of `size` bytes.
  static DeviceRequest ParseData(const unsigned char* data, int size);
  // 0 for a device request (byte 0 is 1, byte 1 non-zero, bytes 2-7 not
  // all zero), else 1.
  int isHID(const DeviceRequest& request);
  // Asks a device over a printer node for its ids; nothing calls it.
  // 0 when the node cannot be opened, when the answer is not 15 bytes, and
  // on success (ids stored); -1 for a foreign answer or unreadable ids;
  // the write's result when the request could not be written whole.
  int setPidVid(const char* nodePath);

  bool isOpen() const { return iOpen == 1; }
  int getInterfaceNumber() const { return iIfaceNum; }
  int getEndPointIn() const { return iEndPointIn; }
  int getEndPointOut() const { return iEndPointOut; }
  const char* getBus() const { return cBus; }
  const char* getDev() const { return cDev; }
  ICommand* getCommandObj() const { return pCmd.get(); }

 private:
  int transferTimeout(int leftMs) const;
  int readAnswer(unsigned char* data, int* size, int timeoutMs, int* usbResult);
  int awaitAnswer(int expected, CResponse* reply);
  bool handleRequest(const DeviceRequest& request);

  UsbApi* usb_ = nullptr;
  HidDevApi* hid_ = nullptr;
  struct usb_bus* busses = nullptr;
  int iHidfd = -1;
  const char* pDeviceName = nullptr;  // the caller's
  char pDevice[128] = {};
  const char* pProductName = nullptr;  // the caller's
  char cBus[16] = {};
  char cDev[16] = {};
  std::unique_ptr<ICommand> pCmd;
  std::unique_ptr<ReportHandler> pHandler;
  DeviceRequest lastRequest{};
  bool bHaveLast = false;
};

}  // namespace demon
