/*
 * Finds a USB device by its bus and device names and opens it for use, through an interface whose
 * system form forwards to libusb 0.1. OpenUsbDevice runs the sequence: look up, open, choose
 * interface and endpoints, set the configuration, claim. The step is set ahead of a stage that can
 * fail, so an early return already carries it. The link is filled in as the stages succeed, and it
 * keeps its open handle when a later stage fails.
 */
#include "scanlib/usbapi.h"

#include <cerrno>
#include <cstring>

#include "scanlib/clogger.h"

namespace {

constexpr int kClassPerInterface = 0;
constexpr int kClassVendor = 0xFF;
// libusb 0.1 reports errors as negative errno values; this is EBUSY on Linux.
constexpr int kEbusy = -16;

// The real bus: every call is libusb's own.
class SystemUsb final : public UsbApi {
 public:
  struct usb_bus* scanBusses() override {
    // The order matters: usb_init must come first, and usb_find_devices looks only at busses that
    // usb_find_busses has found. The list returned belongs to libusb.
    usb_init();
    usb_find_busses();
    usb_find_devices();
    return usb_get_busses();
  }
  usb_dev_handle* open(struct usb_device* dev) override { return usb_open(dev); }
  int close(usb_dev_handle* handle) override { return usb_close(handle); }
  int setConfiguration(usb_dev_handle* handle, int configuration) override {
    return usb_set_configuration(handle, configuration);
  }
  int claimInterface(usb_dev_handle* handle, int interface) override { return usb_claim_interface(handle, interface); }
  int releaseInterface(usb_dev_handle* handle, int interface) override {
    return usb_release_interface(handle, interface);
  }
  int detachKernelDriver(usb_dev_handle* handle, int interface) override {
    return usb_detach_kernel_driver_np(handle, interface);
  }
  int bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) override {
    // libusb 0.1 takes a non-const buffer for writes it never changes.
    return usb_bulk_write(handle, endpoint, const_cast<char*>(bytes), size, timeoutMs);
  }
  int bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) override {
    return usb_bulk_read(handle, endpoint, bytes, size, timeoutMs);
  }
  int getStringSimple(usb_dev_handle* handle, int index, char* buf, size_t size) override {
    return usb_get_string_simple(handle, index, buf, size);
  }
  const char* strerror() override { return usb_strerror(); }
};

// Answers 0 when the configuration or its interface array is absent, so a caller may index
// config[0].interface below the count without further tests.
int InterfaceCount(const struct usb_device& dev) {
  return dev.config && dev.config[0].interface ? dev.config[0].bNumInterfaces : 0;
}

// Only a busy interface leads to detaching the kernel driver and a second claim; any other refusal
// ends at once. `code` takes the first claim's result, then the detach's.
UsbOpenStep Claim(UsbApi& usb, usb_dev_handle* handle, int iface, CLogger& log, int* code) {
  *code = usb.claimInterface(handle, iface);
  if (*code == 0) return UsbOpenStep::kClaimed;
  if (*code != kEbusy) return UsbOpenStep::kClaimRefused;
  *code = usb.detachKernelDriver(handle, iface);
  if (*code != 0) return UsbOpenStep::kDetachFailed;
  if (usb.claimInterface(handle, iface) != 0) return UsbOpenStep::kClaimFailed;
  log.log_debug(" -> usb interface claimed");
  return UsbOpenStep::kClaimed;
}

}  // namespace

UsbApi& UsbApi::System() {
  static SystemUsb usb;
  return usb;
}

bool IsScannerInterfaceClass(int interfaceClass) {
  return interfaceClass == 0x10 || interfaceClass == 0xFF || interfaceClass == 0;
}

// Judges an interface by its first alternate setting, the same one whose endpoints are used on
// opening.
bool InterfaceQualifies(const struct usb_interface& itf) {
  return itf.num_altsetting > 0 && itf.altsetting && IsScannerInterfaceClass(itf.altsetting[0].bInterfaceClass);
}

// Names are compared as exact text, so "1" does not match "001". A null or empty bus name finds
// nothing; `dev` must be a string.
struct usb_device* FindUsbDevice(struct usb_bus* busses, const char* bus, const char* dev) {
  for (struct usb_bus* b = busses; b && bus && bus[0]; b = b->next) {
    if (std::strcmp(b->dirname, bus) != 0) continue;
    for (struct usb_device* d = b->devices; d; d = d->next) {
      if (std::strcmp(d->filename, dev) == 0) return d;
    }
  }
  return nullptr;
}

// A vendor-class device gets interface 0 unchecked. Class 0 leaves the choice to the interfaces:
// with classes 3, 0xFF and 0 the answer is index 1, the first that qualifies. Everything else
// falls to the last interface, and -1 means there is none.
int ChooseInterface(const struct usb_device& dev) {
  const int count = InterfaceCount(dev);
  if (count == 0) return -1;
  if (dev.descriptor.bDeviceClass == kClassVendor) return 0;
  if (dev.descriptor.bDeviceClass == kClassPerInterface) {
    for (int i = 0; i < count; ++i) {
      if (InterfaceQualifies(dev.config[0].interface[i])) return i;
    }
  }
  return count - 1;
}

// The direction bit sorts the addresses: 0x81 goes to `in`, 0x02 to `out`. The last endpoint of
// each direction wins, and a direction without one leaves its output untouched, which is why the
// caller presets both to -1.
void ChooseEndpoints(const struct usb_interface_descriptor& alt, int* in, int* out) {
  if (!alt.endpoint) return;
  for (int i = 0; i < alt.bNumEndpoints; ++i) {
    const int address = alt.endpoint[i].bEndpointAddress;
    if (address & USB_ENDPOINT_DIR_MASK) {
      *in = address;
    } else {
      *out = address;
    }
  }
}

// Stricter than ChooseInterface: a device class other than vendor or 0 lists nothing here,
// although opening such a device would take its last interface.
int ListedInterfaceCount(const struct usb_device& dev) {
  const int count = InterfaceCount(dev);
  if (dev.descriptor.bDeviceClass == kClassVendor) return count;
  if (dev.descriptor.bDeviceClass != kClassPerInterface) return 0;
  int listed = 0;
  for (int i = 0; i < count; ++i) listed += InterfaceQualifies(dev.config[0].interface[i]) ? 1 : 0;
  return listed;
}

UsbOpening OpenUsbDevice(UsbApi& usb, struct usb_bus* busses, const char* bus, const char* dev, UsbLink& link,
                         CLogger& log) {
  UsbOpening o;
  struct usb_device* found = FindUsbDevice(busses, bus, dev);
  if (!found) {
    log.log_debug(" -> unable to open selected device, device maybe                     detached");
    return o;
  }
  link.usbDev = found;
  link.iVid = found->descriptor.idVendor;
  link.iPid = found->descriptor.idProduct;
  o.step = UsbOpenStep::kOpenFailed;
  link.usbHandle = usb.open(found);
  if (!link.usbHandle) {
    log.log_debug(" -> device open failed");
    return o;
  }
  link.iOpen = 1;
  link.iEndPointIn = link.iEndPointOut = -1;
  o.step = UsbOpenStep::kNoConfiguration;
  const int iface = ChooseInterface(*found);
  if (!found->config || iface < 0) return o;
  link.iIfaceNum = iface;
  const struct usb_interface& itf = found->config[0].interface[iface];
  if (itf.num_altsetting > 0 && itf.altsetting) {
    ChooseEndpoints(itf.altsetting[0], &link.iEndPointIn, &link.iEndPointOut);
  }
  // Cleared so that an EPERM left by an earlier call is not taken for this one's. Any other
  // failure to set the configuration is passed over, and the claim decides.
  errno = 0;
  if (usb.setConfiguration(link.usbHandle, found->config[0].bConfigurationValue) < 0 && errno == EPERM) {
    o.step = UsbOpenStep::kNoPermission;
    return o;
  }
  o.step = Claim(usb, link.usbHandle, iface, log, &o.code);
  link.bClaimed = o.step == UsbOpenStep::kClaimed;
  return o;
}
