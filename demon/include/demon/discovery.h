// The scanners the daemon can watch, and the record of one.
//
// USB: a device counts when a candidate interface (device class 0xFF, or
// class 0 with an interface of class 0x10, 0xFF or 0x00), a manufacturer
// string holding the maker word (any case) and a hiddev node of the same
// bus and device number come together; each node serves one device.
// Network: devices answering the discovery query (devcomm/discovery.h)
// whose manufacturer holds the maker word (exact case); an answer counts
// only from the address it names.
//
// libusb goes through the UsbApi seam, the hiddev nodes through HidDevApi,
// the query through the discovery settings: tests hand in simulated buses,
// scripted nodes and a loopback responder.
#pragma once

#include <string>
#include <vector>

#include "demon/clogger.h"
#include "demon/hiddev.h"
#include "devcomm/discoverysettings.h"
#include "scanlib/usbapi.h"

namespace demon {

enum : int {
  SCANNER_USB = 0xAA,
  SCANNER_NET = 0xBB,
  SCANNER_BOTH = 0xCC,
  SCANNER_MONITORED = 0xBB,  // iOpen of a record the daemon watches
  NAME_MANUFACTURER = 0xDD,
  NAME_PRODUCT = 0xEE,
};

class ScannerVO : public CLogger {
 public:
  ScannerVO() = default;
  ScannerVO(const ScannerVO& other) = default;
  ScannerVO& operator=(const ScannerVO& other) = default;

  const std::string& getIp() const { return sIp; }
  void setIp(const std::string& v) { sIp = v; }
  const std::string& getMac() const { return sMac; }
  void setMac(const std::string& v) { sMac = v; }
  const std::string& getModel() const { return sModel; }
  void setModel(const std::string& v) { sModel = v; }
  const std::string& getManufacturer() const { return sManufacturer; }
  void setManufacturer(const std::string& v) { sManufacturer = v; }
  const std::string& getHid() const { return sHid; }
  void setHid(const std::string& v) { sHid = v; }
  unsigned getVid() const { return iVid; }
  void setVid(unsigned v) { iVid = v; }
  unsigned getPid() const { return iPid; }
  void setPid(unsigned v) { iPid = v; }
  int getType() const { return iType; }
  void setType(int v) { iType = v; }
  int isOpen() const { return iOpen; }
  void setOpen(int v) { iOpen = v; }
  // The hiddev node's path; null when there is none (network scanners).
  const char* getData() const { return bData ? pData.c_str() : nullptr; }
  void setData(const char* path);

  // Every field of `other` but the hiddev path, which stays.
  void copy(const ScannerVO& other);
  // 0 when both describe the same scanner (addresses, strings, ids, type),
  // 1 otherwise; sHid, iOpen and the hiddev path take no part.
  int isEquals(const ScannerVO& other);

 private:
  std::string sIp;
  std::string sMac;
  std::string sModel;
  std::string sManufacturer;
  std::string sHid;
  unsigned iVid = static_cast<unsigned>(-1);
  unsigned iPid = static_cast<unsigned>(-1);
  int iType = -1;
  int iOpen = -1;
  std::string pData;
  bool bData = false;
};

struct DiscoveryOptions {
  // Where hiddev nodes are looked for, in order, each as hiddev0..hiddevN-1.
  std::vector<std::string> hidDirs = {"/dev/usb", "/dev", "/dev/hid/usb"};
  int hidNodes = 16;
  // The query's destination, ports, budget (10 s) and vendor ids.
  cvn::discovery::Settings net{10000};
};

class Discovery : public CLogger {
 public:
  struct hidInfo {
    int bus = -1;
    int dev = -1;
    std::string path;
  };

  explicit Discovery(UsbApi& usb = UsbApi::System(), HidDevApi& hid = HidDevApi::SystemReadOnly(),
                     DiscoveryOptions options = {});
  virtual ~Discovery();
  Discovery(const Discovery&) = delete;
  Discovery& operator=(const Discovery&) = delete;

  // Replaces `out` with the scanners of `mode` (SCANNER_USB, SCANNER_NET,
  // SCANNER_BOTH: USB first) whose maker matches; 0. 1 for a failed search
  // or another mode, `out` unchanged.
  int getScanners(std::vector<ScannerVO>& out, int mode, const char* maker);
  void clear();
  int getUsbScanners(const char* maker);
  int getNetScanners(const char* maker);
  int getHidDevices(std::vector<hidInfo>& out);
  // A string descriptor of the device (NAME_MANUFACTURER or NAME_PRODUCT)
  // into buf; 0 when the device has it (or a stand-in text when reading it
  // fails), 1 when it has none (buf empty); another `which`: 0, unchanged.
  int getNameDev(struct usb_device* dev, usb_dev_handle* handle, char* buf, std::size_t size, int which);
  static unsigned long hexStringLong(const std::string& text);

  const std::vector<ScannerVO>& getList() const { return list; }
  DiscoveryOptions& options() { return options_; }

 private:
  bool usbCandidate(const struct usb_device& dev, int k);
  void takeUsbDevice(struct usb_bus& bus, struct usb_device& dev, const char* maker, std::vector<hidInfo>& nodes);

  UsbApi& usb_;
  HidDevApi& hid_;
  DiscoveryOptions options_;
  struct usb_bus* busses = nullptr;
  std::vector<ScannerVO> list;
};

}  // namespace demon
