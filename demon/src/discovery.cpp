/*
 * Finds scanners attached by USB or answering on the local network and gathers them as records in
 * the member list, which both passes append to. getScanners is the entry: it empties list, rescans
 * the USB busses, runs one pass or both, and copies list to the caller only on success. The USB
 * pass collects the HID device nodes first, then walks the bus tree and joins accepted devices to
 * nodes by bus and device number. The network pass broadcasts one query and reads answers until
 * its time budget is spent.
 */
#include "demon/discovery.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devcomm/discovery.h"
#include "devcomm/discoverysocket.h"

namespace demon {

namespace {

constexpr int kNameBuffer = 128;
constexpr std::size_t kAnswerBytes = 1024;

// A null or empty word matches any text, so a caller without a maker gets no filtering. The
// closing test for an empty word matters when text is empty too, because the search then returns
// end() although it matched.
bool ContainsNoCase(const std::string& text, const char* word) {
  const std::string w = word ? word : "";
  auto it = std::search(text.begin(), text.end(), w.begin(), w.end(), [](char a, char b) {
    // tolower is undefined for negative values other than EOF, so a char above 0x7F has to pass
    // through unsigned char first.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end() || w.empty();
}

// A bus or device file name read as a decimal number; -1 when it is none.
int DecimalName(const char* text) {
  if (!text || !*text) return -1;
  long n = 0;
  for (const char* p = text; *p; ++p) {
    // The bound is tested before the next digit is added, so the largest value that can come out
    // is 1000009 and the cast to int cannot overflow. Leading zeros do no harm: "004" gives 4.
    if (*p < '0' || *p > '9' || n > 100000) return -1;
    n = n * 10 + (*p - '0');
  }
  return static_cast<int>(n);
}

}  // namespace

// ---- ScannerVO ----

void ScannerVO::setData(const char* path) {
  bData = path != nullptr;
  pData = path ? path : "";
}

// bData and pData keep their old values here, so the device path set by setData does not travel
// with a copy.
void ScannerVO::copy(const ScannerVO& other) {
  sIp = other.sIp;
  sMac = other.sMac;
  sModel = other.sModel;
  sManufacturer = other.sManufacturer;
  sHid = other.sHid;
  iVid = other.iVid;
  iPid = other.iPid;
  iType = other.iType;
  iOpen = other.iOpen;
}

// The result is 0 for equal and 1 for different, the reverse of a truth value.
int ScannerVO::isEquals(const ScannerVO& other) {
  log_debug("#%s# == #%s#", sIp.c_str(), other.sIp.c_str());
  log_debug("#%s# == #%s#", sMac.c_str(), other.sMac.c_str());
  log_debug("#%s# == #%s#", sModel.c_str(), other.sModel.c_str());
  log_debug("#%s# == #%s#", sManufacturer.c_str(), other.sManufacturer.c_str());
  log_debug("#%s# == #%s#", sHid.c_str(), other.sHid.c_str());
  log_debug("#%d# == #%d#", static_cast<int>(iVid), static_cast<int>(other.iVid));
  log_debug("#%d# == #%d#", static_cast<int>(iPid), static_cast<int>(other.iPid));
  log_debug("#%d# == #%d#", iType, other.iType);
  if (sIp != other.sIp || sMac != other.sMac || sModel != other.sModel || sManufacturer != other.sManufacturer)
    return 1;
  if (iVid != other.iVid || iPid != other.iPid || iType != other.iType) return 1;
  return 0;
}

// ---- Discovery ----

Discovery::Discovery(UsbApi& usb, HidDevApi& hid, DiscoveryOptions options)
    : usb_(usb), hid_(hid), options_(std::move(options)) {}

Discovery::~Discovery() { clear(); }

void Discovery::clear() { list.clear(); }

// With SCANNER_BOTH a failed USB pass returns before the network is asked. If the network pass
// fails instead, out stays untouched even though list may already hold USB records. An unknown
// mode also returns 1, but only after list has been cleared.
int Discovery::getScanners(std::vector<ScannerVO>& out, int mode, const char* maker) {
  clear();
  busses = usb_.scanBusses();
  int result = 1;
  switch (mode) {
    case SCANNER_USB:
      result = getUsbScanners(maker);
      log_debug(result == 0 ? "getUsbScanners successful" : "getUsbScanners failed");
      break;
    case SCANNER_NET:
      result = getNetScanners(maker);
      log_debug(result == 0 ? "getNetScanners successful" : "getNetScanners failed");
      break;
    case SCANNER_BOTH:
      if (getUsbScanners(maker) != 0) {
        log_debug("getUsbScanners failed");
        return 1;
      }
      log_debug("getUsbScanners successful");
      result = getNetScanners(maker);
      break;
    default:
      return 1;
  }
  if (result == 0) out = list;
  return result;
}

// Tries each index in each configured directory; "/dev/usb" and 0, for example, give
// "/dev/usb/hiddev0". Nodes that cannot be opened or queried are skipped, so the result is 0 even
// when nothing is found and the caller has to look at out, which is appended to without being
// cleared.
int Discovery::getHidDevices(std::vector<hidInfo>& out) {
  for (const std::string& dir : options_.hidDirs) {
    for (int i = 0; i < options_.hidNodes; ++i) {
      const std::string path = dir + "/hiddev" + std::to_string(i);
      const int fd = hid_.open(path.c_str());
      if (fd < 0) {
        log_debug("failed in opening HIDDEV file: %s. %s", path.c_str(), std::strerror(errno));
        continue;
      }
      HidDevInfo info;
      const int asked = hid_.devinfo(fd, info);
      // Closed before the answer is examined, so the failing path below cannot leak the
      // descriptor.
      hid_.close(fd);
      if (asked != 0) {
        log_debug("failed in inspecting HIDDEV file: %s", path.c_str());
        continue;
      }
      log_debug("found valid HIDDEV file: %s", path.c_str());
      log_debug("bus type:0x%x  bus num:0x%x dev num:%u  if num:%u", info.busType, info.busNum, info.devNum,
                info.ifNum);
      log_debug("vendor:0x%04x  product:0x%04x  version:%u  num_applications:%u", info.vendor & 0xFFFF,
                info.product & 0xFFFF, static_cast<unsigned>(info.version), info.numApplications);
      hidInfo node;
      node.bus = static_cast<int>(info.busNum);
      node.dev = static_cast<int>(info.devNum);
      node.path = path;
      out.push_back(node);
      log_debug("path: [%s]", path.c_str());
    }
  }
  return 0;
}

// Returns 0 with buf untouched for an unknown selector, and 1 when there is no buffer or the
// device has no such string, which USB marks with index 0; buf is then empty. If the string exists
// but cannot be read, a placeholder name is written and the result is still 0.
int Discovery::getNameDev(struct usb_device* dev, usb_dev_handle* handle, char* buf, std::size_t size, int which) {
  if (which != NAME_MANUFACTURER && which != NAME_PRODUCT) return 0;
  if (!buf || size == 0) return 1;
  buf[0] = '\0';
  const int index = !dev ? 0 : which == NAME_MANUFACTURER ? dev->descriptor.iManufacturer : dev->descriptor.iProduct;
  if (index == 0) return 1;
  if (usb_.getStringSimple(handle, index, buf, size) <= 0) {
    std::snprintf(buf, size, "%s", which == NAME_MANUFACTURER ? "Unknown Vendor" : "Unknown Scanner");
  }
  buf[size - 1] = '\0';
  return 0;
}

unsigned long Discovery::hexStringLong(const std::string& text) { return cvn::discovery::hexStringToULong(text); }

// A device class of its own decides at once: vendor-specific passes and others fail. Only when the
// device defers to its interfaces is interface k examined, and then just its first alternate
// setting. The caller must have checked that config and its interface array exist and that k is in
// range.
bool Discovery::usbCandidate(const struct usb_device& dev, int k) {
  log_debug("device class: %d", dev.descriptor.bDeviceClass);
  if (dev.descriptor.bDeviceClass == USB_CLASS_PER_INTERFACE) {
    log_debug("device class is USB_CLASS_PER_INTERFACE");
    const struct usb_interface& itf = dev.config[0].interface[k];
    if (itf.num_altsetting < 1 || !itf.altsetting) {
      log_debug("breaking out...");
      return false;
    }
    const int cls = itf.altsetting[0].bInterfaceClass;
    if (cls == 0x10 || cls == 0xFF || cls == 0x00) {
      log_debug("device class is USB_CLASS_VENDOR_SPEC");
      return true;
    }
    log_debug("device has an unlisted interface class");
    return false;
  }
  if (dev.descriptor.bDeviceClass == USB_CLASS_VENDOR_SPEC) {
    log_debug("device class is USB_CLASS_VENDOR_SPEC");
    return true;
  }
  return false;
}

// Each interface is tried in turn, and the device is opened only long enough to read its two
// names. A record needs a passing interface, a matching maker and a node still present in nodes.
void Discovery::takeUsbDevice(struct usb_bus& bus, struct usb_device& dev, const char* maker,
                              std::vector<hidInfo>& nodes) {
  const int interfaces = dev.config ? dev.config[0].bNumInterfaces : 0;
  for (int k = 0; k < interfaces && dev.config[0].interface; ++k) {
    if (!usbCandidate(dev, k)) continue;
    usb_dev_handle* handle = usb_.open(&dev);
    if (!handle) {
      log_debug("unable to open device");
      continue;
    }
    char vendor[kNameBuffer] = {};
    char product[kNameBuffer] = {};
    getNameDev(&dev, handle, vendor, sizeof vendor, NAME_MANUFACTURER);
    getNameDev(&dev, handle, product, sizeof product, NAME_PRODUCT);
    usb_.close(handle);
    log_debug("dirname:%s fname:%s vendor: %s  product:%s ", bus.dirname, dev.filename, vendor, maker ? maker : "");
    if (!ContainsNoCase(vendor, maker)) {
      log_debug("device is from a different vendor");
      continue;
    }
    const int busNum = DecimalName(bus.dirname);
    const int devNum = DecimalName(dev.filename);
    // Both sides are compared as numbers because the bus tree uses names: "001" and "004" match
    // the node with bus 1 and dev 4. A bus name that is not a number reads as -1 and is kept from
    // matching at all.
    auto node = std::find_if(nodes.begin(), nodes.end(),
                             [&](const hidInfo& h) { return h.bus == busNum && h.dev == devNum && busNum >= 0; });
    if (node == nodes.end()) {
      log_debug("hiddev not found");
      continue;
    }
    log_debug("found matching HIDDEV path: [%s] ", node->path.c_str());
    ScannerVO record;
    record.setModel(product);
    record.setManufacturer(vendor);
    // A USB record has no network address, so the bus and device file names take the places of the
    // MAC and IP; isEquals then tells two identical models on different ports apart.
    record.setMac(bus.dirname);
    record.setIp(dev.filename);
    record.setVid(dev.descriptor.idVendor);
    record.setPid(dev.descriptor.idProduct);
    record.setType(SCANNER_USB);
    record.setData(node->path.c_str());
    list.push_back(record);
    // A node is used up by its record, so another interface of the same device cannot claim it
    // again. This must come after setData, since erasing invalidates the iterator.
    nodes.erase(node);
    log_debug("device is included in list %s", dev.filename);
  }
}

int Discovery::getUsbScanners(const char* maker) {
  log_debug("finding attached HID devices...");
  std::vector<hidInfo> nodes;
  getHidDevices(nodes);
  log_debug("total HID devices found: %d", static_cast<int>(nodes.size()));
  // Finding no HID node counts as success with nothing to add, so SCANNER_BOTH still goes on to
  // the network.
  if (nodes.empty()) return 0;
  log_debug("finding attached USB scanners...");
  for (struct usb_bus* bus = busses; bus; bus = bus->next) {
    for (struct usb_device* dev = bus->devices; dev; dev = dev->next) takeUsbDevice(*bus, *dev, maker, nodes);
  }
  log_debug("total scanners found: %d", static_cast<int>(list.size()));
  return 0;
}

int Discovery::getNetScanners(const char* maker) {
  namespace disc = cvn::discovery;
  const disc::Settings& net = options_.net;
  const int fd = disc::openQuerySocket(net.localPort());
  if (fd < 0) {
    log_debug("broadcase eror");
    return 1;
  }
  if (disc::sendToBroadcast(fd, disc::kQuery, disc::kQuerySize, net, net.broadcastPort) < 0) {
    // errno is logged before close, which could overwrite it.
    log_debug("sendto return an error. %d %s", errno, std::strerror(errno));
    ::close(fd);
    log_debug("list size is %d", static_cast<int>(list.size()));
    return 1;
  }
  const std::string word = maker ? maker : "";
  const disc::ParseOptions parse = net.parseOptions();
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once on a clock that never jumps, so answers and interruptions do not
  // extend the wait. With a budget of 5000 ms, an answer handled at 1200 ms leaves 3800 ms for the
  // next poll.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(net.budgetMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    log_debug("ret is %d and timeout is %ld", ready, static_cast<long>(left / 1000));
    // A timeout is the normal end of collecting. A poll error ends it the same way, and the
    // records gathered so far are kept with result 0.
    if (ready <= 0) break;
    log_debug("reading from port ");
    unsigned char answer[kAnswerBytes];
    sockaddr_in from{};
    const ssize_t n = disc::receiveDatagram(fd, answer, sizeof answer, from);
    if (n <= 0) continue;
    disc::Answer device;
    // Counts only from the address it names: no other host can make the
    // daemon register at, and take requests from, an address of its choosing.
    if (!disc::readDevice(answer, static_cast<std::size_t>(n), &from, parse, device)) continue;
    log_debug("parsing udp packets");
    // An empty word is found in any manufacturer, so the separate test for an empty manufacturer
    // is still needed. Unlike the USB pass, this match is case-sensitive.
    if (device.manufacturer.find(word) == std::string::npos || device.mac.empty() || device.ip.empty() ||
        device.model.empty() || device.manufacturer.empty())
      continue;
    ScannerVO record;
    record.setIp(device.ip);
    record.setMac(device.mac);
    record.setModel(device.model);
    record.setManufacturer(device.manufacturer);
    record.setVid(device.vid);
    record.setPid(device.pid);
    record.setType(SCANNER_NET);
    list.push_back(record);
  }
  ::close(fd);
  log_debug("list size is %d", static_cast<int>(list.size()));
  return 0;
}

}  // namespace demon
