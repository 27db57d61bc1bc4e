// The USB scanner transport: talks to a scanner over the bulk endpoints of
// one interface through libusb 0.1 (through the UsbApi seam).
//
// USB device name: "VENDOR/PRODUCT/libusb:BUS:DEV" (at most 254 characters);
// '/', ':' and control characters in the vendor and product strings are
// replaced by '_', so only the bus directory and the device file stand in
// colon fields 1 and 2. Bus and device are digits only, at most 15 each.
#pragma once

#include <memory>

#include "scanlib/clogger.h"
#include "scanlib/databuffer.h"
#include "scanlib/icommunication.h"
#include "scanlib/usbapi.h"

struct IOCommTiming {
  int transferTimeoutMs = 30000;  // each bulk transfer
  // A command waits this long in all for its reply (a late or silent
  // scanner does not hold the caller longer).
  int replyDeadlineMs = 60000;
};

class IOComm : public virtual ICommunication, public CLogger, private UsbLink {
 public:
  enum : int {
    kNameSize = 255,  // the texts of getScanners
    kReplyReadSize = 512,
    kImageReadSize = 4096,
    kStringSize = 100,
  };
  // getNameDev's string types.
  enum : int { NAME_VENDOR = 0x62, NAME_PRODUCT = 0x63 };

  explicit IOComm(UsbApi& usb = UsbApi::System());
  ~IOComm() override;
  IOComm(const IOComm&) = delete;
  IOComm& operator=(const IOComm&) = delete;

  int Write(unsigned char* pdata, int size) override;
  int Read(unsigned char* pdata, int* size) override;
  int ReadImage(int* BytesRead, DataBuffer* Buffer, ImageData* ID) override;
  int setDevice(char* pDevName) override;
  int getVid() override;
  int getPid() override;
  int getScanners(char*** pdata, int* count, void* pList) override;
  int openDevice() override;
  int closeDevice() override;
  int getProductName(char* pProduct, int size) override;
  int getVendorName(char* pVendor, int size) override;
  int writeCommand(int iCommand, CResponse* response) override;
  int setCommand(ICommand* pCmd) override;

  void setTiming(const IOCommTiming& timing) { timing_ = timing; }
  const IOCommTiming& getTiming() const { return timing_; }

  int isOpen() const { return iOpen; }
  int getInterfaceNumber() const { return iIfaceNum; }
  int getEndPointIn() const { return iEndPointIn; }
  int getEndPointOut() const { return iEndPointOut; }
  const char* getBus() const { return cBus; }
  const char* getDev() const { return cDev; }

  // Writes "VENDOR/PRODUCT/libusb:BUS:DEV" into out (size bytes, cut and
  // terminated) with the strings made safe for the name's fields.
  static void MakeDeviceName(const char* vendor, const char* product, const char* bus, const char* dev, char* out,
                             int size);

 private:
  // The vendor (NAME_VENDOR) or product (NAME_PRODUCT) string of a device.
  int getNameDev(struct usb_device* usb, usb_dev_handle* handle, char* pName, int size, int type);
  // One bulk read; *size in and out as for Read; usbResult gets libusb's.
  int readBulk(unsigned char* pdata, int* size, int timeoutMs, int* usbResult);
  int awaitReply(int iCommand, CResponse* response);

  UsbApi* usb_;
  IOCommTiming timing_;

  struct usb_bus* busses = nullptr;
  char* pDeviceName = nullptr;  // the caller's
  char cBus[16] = {};
  char cDev[16] = {};
  ICommand* pICmd = nullptr;  // not owned
  std::unique_ptr<DataBuffer> ScanData;
};
