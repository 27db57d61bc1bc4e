/*
 * Simulates the libusb 0.1 calls over a scripted set of busses and devices. The constructor builds
 * linked bus and device structures that callers can walk as they would libusb's own. Opening a
 * device yields a handle, and bulk transfers reach the device's simulated scanner only through an
 * endpoint whose interface that handle has claimed. Results can be scripted per device, and most
 * calls leave a line in a log that tests can read. One mutex guards the log, the last error text
 * and the handle list.
 */
#include "scannersim/usbsim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

namespace scannersim {

namespace {

constexpr uint8_t kStringVendor = 1;
constexpr uint8_t kStringProduct = 2;

std::string Hex(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%02x", v);
  return b;
}

}  // namespace

// One device: its spec, the libusb structures describing it, and its state.
// The descriptor arrays are sized once, so the pointers between them hold.
struct SimUsb::Device {
  DeviceSpec spec;
  struct usb_device dev {};
  struct usb_config_descriptor config {};
  std::vector<struct usb_interface> interfaces;
  std::vector<struct usb_interface_descriptor> alts;
  std::vector<std::vector<struct usb_endpoint_descriptor>> endpoints;
  std::unique_ptr<SimScanner> scanner;
  // Counts claim attempts over all handles of the device and so picks the next entry of
  // claimResults.
  size_t claims = 0;

  // The structures point into this object and its vectors, so a Device must stay where it was
  // built; SimUsb holds each through a unique_ptr for that reason.
  explicit Device(const DeviceSpec& s, struct usb_bus* bus) : spec(s) {
    std::snprintf(dev.filename, sizeof dev.filename, "%s", s.file.c_str());
    dev.bus = bus;
    dev.descriptor.bLength = USB_DT_DEVICE_SIZE;
    dev.descriptor.bDescriptorType = USB_DT_DEVICE;
    dev.descriptor.bDeviceClass = static_cast<uint8_t>(s.devClass);
    dev.descriptor.idVendor = static_cast<uint16_t>(s.vid);
    dev.descriptor.idProduct = static_cast<uint16_t>(s.pid);
    // In USB descriptors string index 0 means that there is no such string.
    dev.descriptor.iManufacturer = s.noVendor ? 0 : kStringVendor;
    dev.descriptor.iProduct = s.noProduct ? 0 : kStringProduct;
    dev.descriptor.bNumConfigurations = s.noConfig ? 0 : 1;
    const size_t n = s.interfaces.size();
    // All three arrays get their final size before any address is taken; growing one later would
    // leave altsetting, endpoint or config.interface dangling.
    interfaces.resize(n);
    alts.resize(n);
    endpoints.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const InterfaceSpec& is = s.interfaces[i];
      for (int address : is.endpoints) {
        struct usb_endpoint_descriptor ep {};
        ep.bLength = USB_DT_ENDPOINT_SIZE;
        ep.bDescriptorType = USB_DT_ENDPOINT;
        ep.bEndpointAddress = static_cast<uint8_t>(address);
        ep.bmAttributes = USB_ENDPOINT_TYPE_BULK;
        ep.wMaxPacketSize = 512;
        endpoints[i].push_back(ep);
      }
      alts[i].bLength = USB_DT_INTERFACE_SIZE;
      alts[i].bDescriptorType = USB_DT_INTERFACE;
      // The interface number equals the index, so the result of InterfaceOf can be looked up
      // directly among the claimed interfaces.
      alts[i].bInterfaceNumber = static_cast<uint8_t>(i);
      alts[i].bInterfaceClass = static_cast<uint8_t>(is.cls);
      alts[i].bNumEndpoints = static_cast<uint8_t>(endpoints[i].size());
      // Taken only after the last push_back for this interface, since each push may move the
      // endpoint array.
      alts[i].endpoint = endpoints[i].empty() ? nullptr : endpoints[i].data();
      interfaces[i].altsetting = is.noAltSetting ? nullptr : &alts[i];
      interfaces[i].num_altsetting = is.noAltSetting ? 0 : 1;
    }
    config.bLength = USB_DT_CONFIG_SIZE;
    config.bDescriptorType = USB_DT_CONFIG;
    config.bNumInterfaces = static_cast<uint8_t>(n);
    config.bConfigurationValue = static_cast<uint8_t>(s.configValue);
    config.interface = interfaces.empty() ? nullptr : interfaces.data();
    dev.config = s.noConfig ? nullptr : &config;
    if (s.hasScanner) scanner = std::make_unique<SimScanner>(s.scanner);
  }

  // The interface an endpoint belongs to, or -1.
  int InterfaceOf(int address) const {
    for (size_t i = 0; i < endpoints.size(); ++i) {
      for (const auto& ep : endpoints[i]) {
        if (ep.bEndpointAddress == address) return static_cast<int>(i);
      }
    }
    return -1;
  }
};

// Callers see only its address, cast to usb_dev_handle*. Claims belong to the handle, not the
// device, so a second handle on the same device has to claim for itself.
struct SimUsb::Handle {
  Device* device = nullptr;
  bool open = true;
  std::set<int> claimed;
};

SimUsb::SimUsb(std::vector<BusSpec> busses) {
  for (const BusSpec& b : busses) {
    auto bus = std::make_unique<struct usb_bus>();
    std::memset(bus.get(), 0, sizeof(struct usb_bus));
    std::snprintf(bus->dirname, sizeof bus->dirname, "%s", b.dirname.c_str());
    struct usb_device* last = nullptr;
    for (const DeviceSpec& d : b.devices) {
      // Each device is its own heap object, so the links set below stay valid while devices_
      // grows.
      devices_.push_back(std::make_unique<Device>(d, bus.get()));
      struct usb_device* dev = &devices_.back()->dev;
      dev->prev = last;
      if (last) {
        last->next = dev;
      } else {
        bus->devices = dev;
      }
      last = dev;
    }
    // busses_ doubles as the owner and the order of the list: the new bus is linked behind the
    // current last one before it is added.
    if (!busses_.empty()) {
      busses_.back()->next = bus.get();
      bus->prev = busses_.back().get();
    }
    busses_.push_back(std::move(bus));
  }
}

SimUsb::~SimUsb() = default;

// Takes mu_ itself, as Fail does, and the mutex is not recursive. Callers therefore log and report
// errors before they take the lock.
void SimUsb::Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back(line);
}

// Hands the result back unchanged so that callers can return it in one step. It does not set
// errno.
int SimUsb::Fail(int result, const char* text) {
  std::lock_guard<std::mutex> lock(mu_);
  lastError_ = text;
  return result;
}

std::vector<std::string> SimUsb::Calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

int SimUsb::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  // Closed handles stay in the list, so they must be filtered out by their flag.
  for (const auto& h : handles_) n += h->open ? 1 : 0;
  return n;
}

// Compares addresses without following the caller's pointer. As closed handles are kept, a late
// call on one ends in "Invalid argument" and their address is not reused for a new handle.
SimUsb::Handle* SimUsb::Find(usb_dev_handle* handle) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& h : handles_) {
    if (reinterpret_cast<usb_dev_handle*>(h.get()) == handle && h->open) return h.get();
  }
  return nullptr;
}

SimScanner* SimUsb::Scanner(const std::string& bus, const std::string& file) {
  for (const auto& d : devices_) {
    // Null can mean either that no device matches or that the matching one has no scanner.
    if (d->spec.file == file && d->dev.bus && bus == d->dev.bus->dirname) return d->scanner.get();
  }
  return nullptr;
}

struct usb_bus* SimUsb::scanBusses() {
  Note("scan");
  return busses_.empty() ? nullptr : busses_.front().get();
}

usb_dev_handle* SimUsb::open(struct usb_device* dev) {
  Device* device = nullptr;
  for (const auto& d : devices_) {
    // The caller's pointer is matched against the devices built here; an unknown one is logged as
    // "?" and fails like a scripted refusal.
    if (&d->dev == dev) device = d.get();
  }
  const std::string name = device ? std::string(device->dev.bus->dirname) + "/" + device->spec.file : "?";
  if (!device || device->spec.openFails) {
    Note("open " + name + " = fail");
    Fail(0, "Permission denied");
    return nullptr;
  }
  Note("open " + name);
  auto h = std::make_unique<Handle>();
  h->device = device;
  std::lock_guard<std::mutex> lock(mu_);
  handles_.push_back(std::move(h));
  return reinterpret_cast<usb_dev_handle*>(handles_.back().get());
}

int SimUsb::close(usb_dev_handle* handle) {
  Handle* h = Find(handle);
  if (!h) return Fail(-EINVAL, "Invalid argument");
  const int result = h->device->spec.closeResult;
  Note("close = " + std::to_string(result));
  // A scripted failure leaves the handle open, so it remains usable and OpenHandles still counts
  // it.
  if (result < 0) return Fail(result, "close failed");
  std::lock_guard<std::mutex> lock(mu_);
  h->open = false;
  return 0;
}

int SimUsb::setConfiguration(usb_dev_handle* handle, int configuration) {
  Handle* h = Find(handle);
  if (!h) return Fail(-EINVAL, "Invalid argument");
  // The spec holds a positive errno value: 16 is logged and returned as -16, while errno becomes
  // 16.
  const int err = h->device->spec.setConfigErrno;
  Note("setconfig " + std::to_string(configuration) + " = " + std::to_string(err ? -err : 0));
  if (err) {
    Fail(-err, std::strerror(err));
    // Set last, because the string work before it may itself change errno.
    errno = err;
    return -err;
  }
  return 0;
}

int SimUsb::claimInterface(usb_dev_handle* handle, int interface) {
  Handle* h = Find(handle);
  if (!h) return Fail(-EINVAL, "Invalid argument");
  Device* d = h->device;
  // Results are used up in order, then claims succeed: with {-16} the first claim fails and the
  // second returns 0.
  int result = d->claims < d->spec.claimResults.size() ? d->spec.claimResults[d->claims] : 0;
  ++d->claims;
  // A number outside the device overrides the scripted result, yet the attempt has still used up
  // one entry.
  if (interface < 0 || interface >= static_cast<int>(d->interfaces.size())) result = -ENOENT;
  Note("claim " + std::to_string(interface) + " = " + std::to_string(result));
  if (result < 0) return Fail(result, std::strerror(-result));
  std::lock_guard<std::mutex> lock(mu_);
  h->claimed.insert(interface);
  return 0;
}

int SimUsb::releaseInterface(usb_dev_handle* handle, int interface) {
  Handle* h = Find(handle);
  if (!h) return Fail(-EINVAL, "Invalid argument");
  int result = h->device->spec.releaseResult;
  // Releasing what this handle never claimed fails whatever the script says. A scripted failure
  // keeps the claim in place.
  if (!h->claimed.count(interface)) result = -ENOENT;
  Note("release " + std::to_string(interface) + " = " + std::to_string(result));
  if (result < 0) return Fail(result, "release failed");
  std::lock_guard<std::mutex> lock(mu_);
  h->claimed.erase(interface);
  return 0;
}

int SimUsb::detachKernelDriver(usb_dev_handle* handle, int interface) {
  Handle* h = Find(handle);
  if (!h) return Fail(-EINVAL, "Invalid argument");
  const int result = h->device->spec.detachResult;
  Note("detach " + std::to_string(interface) + " = " + std::to_string(result));
  return result ? Fail(result, "could not detach kernel driver") : 0;
}

int SimUsb::bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) {
  (void)timeoutMs;
  Handle* h = Find(handle);
  if (!h) return Fail(-EINVAL, "Invalid argument");
  const int iface = h->device->InterfaceOf(endpoint);
  int result = -EINVAL;
  // The endpoint must be an OUT one (0x02 passes, 0x82 does not), belong to an interface claimed
  // on this handle, and have a scanner behind it. Otherwise the write answers -EINVAL.
  if ((endpoint & USB_ENDPOINT_DIR_MASK) == 0 && iface >= 0 && h->claimed.count(iface) && h->device->scanner) {
    result = h->device->scanner->HostWrite(reinterpret_cast<const uint8_t*>(bytes), size);
  }
  Note("write " + Hex(endpoint) + " " + std::to_string(size) + " = " + std::to_string(result));
  return result < 0 ? Fail(result, std::strerror(-result)) : result;
}

int SimUsb::bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) {
  Handle* h = Find(handle);
  if (!h) return Fail(-EINVAL, "Invalid argument");
  const int iface = h->device->InterfaceOf(endpoint);
  int result = -EINVAL;
  if ((endpoint & USB_ENDPOINT_DIR_MASK) && iface >= 0 && h->claimed.count(iface)) {
    if (h->device->scanner) {
      result = h->device->scanner->HostRead(reinterpret_cast<uint8_t*>(bytes), size, timeoutMs);
    } else {
      // A device without a scanner stays silent: the read lasts the full timeout and then reports
      // it, as with a real device that sends nothing.
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      result = -ETIMEDOUT;
    }
  }
  // Logged once the transfer is over, with mu_ free during the wait, so other threads can keep
  // using the simulator and their lines may come first.
  Note("read " + Hex(endpoint) + " " + std::to_string(size) + " = " + std::to_string(result));
  return result < 0 ? Fail(result, std::strerror(-result)) : result;
}

int SimUsb::getStringSimple(usb_dev_handle* handle, int index, char* buf, size_t size) {
  Handle* h = Find(handle);
  if (!h || !buf || size == 0) return Fail(-EINVAL, "Invalid argument");
  const DeviceSpec& s = h->device->spec;
  if (s.stringsFail || (index != kStringVendor && index != kStringProduct)) return Fail(-EPIPE, "Broken pipe");
  const std::string& text = index == kStringVendor ? s.vendor : s.product;
  std::snprintf(buf, size, "%s", text.c_str());
  // Returns the length after any truncation: "Scanner" in a 4-byte buffer becomes "Sca" and gives
  // 3.
  return static_cast<int>(std::strlen(buf));
}

const char* SimUsb::strerror() {
  std::lock_guard<std::mutex> lock(mu_);
  // Points into lastError_ itself, so the text must be used or copied before another call fails
  // and replaces it.
  return lastError_.c_str();
}

}  // namespace scannersim
