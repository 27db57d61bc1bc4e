// A simulated USB bus behind the scanner side's libusb seam (UsbApi): a
// scripted tree of buses, devices, configurations, interfaces and endpoints
// built from libusb 0.1's own descriptor structures, device behaviours
// (open refused, configuration refused with EPERM, claim results such as
// -16 until the kernel driver is detached, failing strings, release and
// close), and simulated scanners serving the bulk transfers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scanlib/usbapi.h"
#include "scannersim/scanner.h"

namespace scannersim {

struct InterfaceSpec {
  int cls = 0xFF;
  std::vector<int> endpoints;  // addresses; bit 7 set: towards the host
  bool noAltSetting = false;
};

struct DeviceSpec {
  std::string bus = "001";
  std::string file = "001";
  int devClass = 0;
  int vid = 0, pid = 0;
  std::string vendor = "Corvane", product = "Simulated Scanner";
  bool noVendor = false, noProduct = false;  // string index 0
  bool stringsFail = false;
  bool noConfig = false;
  int configValue = 1;
  std::vector<InterfaceSpec> interfaces;
  // Behaviours.
  bool openFails = false;
  int setConfigErrno = 0;          // e.g. EPERM
  std::vector<int> claimResults;   // one per claim, in order; then 0
  int detachResult = 0;
  int releaseResult = 0;
  int closeResult = 0;
  bool hasScanner = false;
  ScannerSpec scanner;
};

struct BusSpec {
  std::string dirname = "001";
  std::vector<DeviceSpec> devices;
};

class SimUsb final : public UsbApi {
 public:
  explicit SimUsb(std::vector<BusSpec> busses);
  ~SimUsb() override;
  SimUsb(const SimUsb&) = delete;
  SimUsb& operator=(const SimUsb&) = delete;

  struct usb_bus* scanBusses() override;
  usb_dev_handle* open(struct usb_device* dev) override;
  int close(usb_dev_handle* handle) override;
  int setConfiguration(usb_dev_handle* handle, int configuration) override;
  int claimInterface(usb_dev_handle* handle, int interface) override;
  int releaseInterface(usb_dev_handle* handle, int interface) override;
  int detachKernelDriver(usb_dev_handle* handle, int interface) override;
  int bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) override;
  int bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) override;
  int getStringSimple(usb_dev_handle* handle, int index, char* buf, size_t size) override;
  const char* strerror() override;

  // The scanner of device `file` on bus `bus`; null when there is none.
  SimScanner* Scanner(const std::string& bus, const std::string& file);
  // Every call the transport made, one line each ("open 001/004",
  // "claim 1 = -16", "read 0x83 4096 = 31", ...).
  std::vector<std::string> Calls() const;
  int OpenHandles() const;

 private:
  struct Device;
  struct Handle;
  Handle* Find(usb_dev_handle* handle);
  int Fail(int result, const char* text);
  void Note(const std::string& line);

  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::unique_ptr<struct usb_bus>> busses_;
  std::vector<std::unique_ptr<Handle>> handles_;
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  std::string lastError_ = "no error";
};

}  // namespace scannersim
