// The libusb 0.1 seam of the scanner side: every libusb call a USB
// transport makes goes through UsbApi. The system instance passes straight
// through to libusb; testing/scannersim serves a simulated bus behind the
// same interface. Interface and endpoint choice are plain functions over
// libusb's descriptor structures, so they read the same for both; the open
// sequence built on them is shared by every USB transport.
#pragma once

#include <usb.h>

#include <cstddef>

class CLogger;

class UsbApi {
 public:
  virtual ~UsbApi() = default;

  // usb_init, usb_find_busses, usb_find_devices, then usb_get_busses.
  virtual struct usb_bus* scanBusses() = 0;
  virtual usb_dev_handle* open(struct usb_device* dev) = 0;
  virtual int close(usb_dev_handle* handle) = 0;
  // A failure answers a negative value and leaves the reason in errno.
  virtual int setConfiguration(usb_dev_handle* handle, int configuration) = 0;
  virtual int claimInterface(usb_dev_handle* handle, int interface) = 0;
  virtual int releaseInterface(usb_dev_handle* handle, int interface) = 0;
  virtual int detachKernelDriver(usb_dev_handle* handle, int interface) = 0;
  // Byte counts, or negative errno values (-ETIMEDOUT for a time-out).
  virtual int bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) = 0;
  virtual int bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) = 0;
  virtual int getStringSimple(usb_dev_handle* handle, int index, char* buf, size_t size) = 0;
  // The text of the last failure.
  virtual const char* strerror() = 0;

  // The pass-through to libusb, one per process.
  static UsbApi& System();
};

// Interface classes a scanner is reached through.
bool IsScannerInterfaceClass(int interfaceClass);
// Does the interface's first alternate setting have a scanner class?
bool InterfaceQualifies(const struct usb_interface& itf);
// The interface a transport opens on a device with a configuration
// descriptor: with device class 0 the first whose class qualifies, with
// device class 0xFF interface 0, else (or when none qualifies) the last;
// -1 when the configuration has no interface.
int ChooseInterface(const struct usb_device& dev);
// Read (bit 7 set) and write endpoints of an alternate setting: a later
// endpoint of one direction replaces an earlier one; -1 for none.
void ChooseEndpoints(const struct usb_interface_descriptor& alt, int* in, int* out);
// The device of bus directory `bus` and device file `dev` on a bus list;
// null when there is none (or `bus` is empty).
struct usb_device* FindUsbDevice(struct usb_bus* busses, const char* bus, const char* dev);
// How many names the listing gives a device: one per qualifying interface
// (every interface for device class 0xFF), none for other device classes.
int ListedInterfaceCount(const struct usb_device& dev);

// How far opening a device got. From kNoConfiguration on the handle is
// open, and closing it is the caller's: each transport closes (or keeps the
// handle) in its own way and answers in its own result codes.
enum class UsbOpenStep {
  kNoDevice,         // no device of that bus and file
  kOpenFailed,       // libusb gave no handle
  kNoConfiguration,  // no configuration descriptor or no interface: no endpoints, nothing claimed
  kNoPermission,     // setting the configuration was refused (EPERM)
  kClaimRefused,     // the claim failed other than busy; `code` is libusb's result
  kDetachFailed,     // busy, and the kernel driver stayed; `code` is the detach's result
  kClaimFailed,      // busy again after the kernel driver was detached
  kClaimed,          // the interface is claimed
};

struct UsbOpening {
  UsbOpenStep step = UsbOpenStep::kNoDevice;
  int code = 0;
};

// What a USB transport knows of the device it opened.
struct UsbLink {
  struct usb_device* usbDev = nullptr;  // with iVid and iPid, kept from the last device found
  usb_dev_handle* usbHandle = nullptr;
  int iOpen = -1;  // -1 never opened, 1 open, 0 closed again
  int iVid = -1;
  int iPid = -1;
  int iIfaceNum = 0;
  bool bClaimed = false;  // the interface is ours to release
  int iEndPointIn = -1;
  int iEndPointOut = -1;
};

// Opens the device of bus directory `bus` and device file `dev` into a
// closed `link`: chooses its interface and endpoints, sets its first
// configuration (failures other than EPERM do not matter) and claims the
// interface, detaching the kernel driver once when the interface is busy.
// The detach failure is left to the caller to log, with libusb's text
// still current.
UsbOpening OpenUsbDevice(UsbApi& usb, struct usb_bus* busses, const char* bus, const char* dev, UsbLink& link,
                         CLogger& log);
