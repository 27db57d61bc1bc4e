/*
 * Finds scanners on USB and the network and creates the transport for a chosen one. getScanners
 * merges both searches into one list and remembers the full network names in pBuffer, while
 * callers see a shorter form. CreateInstance takes such a name, picks USB by its text, or finds
 * the full network name again through the MAC field. The remembered names are shared by all
 * callers, so calls from several threads need locking outside.
 */
#include "scanlib/device.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "scanlib/clogger.h"
#include "scanlib/iocomm.h"
#include "scanlib/netcomm.h"
#include "scanlib/saneconfreader.h"
#include "scanlib/usbapi.h"

namespace {

// Not owned; null selects the system API. A replacement must stay valid as long as it is set.
UsbApi* g_usb = nullptr;
IOCommTiming g_usbTiming;
char pBuffer[Device::kNetSlots][Device::kNameSize] = {};
// Number of valid entries in pBuffer, at most kNetSlots. Slots past it may hold names from an
// earlier search.
int iNetCount = 0;

CLogger& Log() {
  static CLogger log;
  return log;
}

UsbApi& Usb() { return g_usb ? *g_usb : UsbApi::System(); }

// The MAC field of a network name: what follows "libnet:" up to the next
// ':' (the whole field, so one MAC never matches inside another).
std::string MacOf(const char* name) {
  // "A/B/libnet:0011:x" gives "0011". A name without the marker gives an empty string, which
  // CreateInstance never matches.
  const char* p = name ? std::strstr(name, "libnet:") : nullptr;
  if (!p) return {};
  p += std::strlen("libnet:");
  const char* end = std::strchr(p, ':');
  return end ? std::string(p, end) : std::string(p);
}

void FreeNames(char** names, int count) {
  if (!names) return;
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

}  // namespace

void Device::SetUsbApi(UsbApi* usb) { g_usb = usb; }

void Device::SetUsbTiming(const IOCommTiming* timing) { g_usbTiming = timing ? *timing : IOCommTiming(); }

int Device::NetCount() { return iNetCount; }

const char* Device::NetSlot(int k) { return k >= 0 && k < kNetSlots ? pBuffer[k] : nullptr; }

int Device::isUSB(const char* devicename) {
  Log().log_debug(SL_POS "%s -> is this a usb device ?", SL_WHERE, devicename ? devicename : "(null)");
  return devicename && std::strstr(devicename, "libusb") ? 1 : 0;
}

int Device::getScanners(char*** pBuff, int* iCount, void* pReader) {
  return getScanners(pBuff, iCount, pReader, LIST_ALL);
}

int Device::getScanners(char*** pBuff, int* iCount, void* pReader, int iType) {
  Log().log_debug(SL_POS "getScanners form device", SL_WHERE);
  if (!pBuff || !iCount) return 1;
  *pBuff = nullptr;
  *iCount = 0;
  char** usbNames = nullptr;
  int usbCount = 0;
  if (iType == LIST_USB || iType == LIST_ALL) {
    IOComm io(Usb());
    io.setTiming(g_usbTiming);
    // A failed USB search counts as no devices, so network scanners are still listed.
    if (io.getScanners(&usbNames, &usbCount, pReader) != 0 || usbCount < 0) usbCount = 0;
  }
  char** netNames = nullptr;
  int netCount = 0;
  if (iType == LIST_NETWORK || iType == LIST_ALL) {
    Log().log_debug(SL_POS "creating network comm to find scanners", SL_WHERE);
    NetComm net;
    net.getScanners(&netNames, &netCount, pReader);
    if (!netNames || netCount < 0) netCount = 0;
  }
  const int total = usbCount + netCount;
  Log().log_debug(SL_POS "total scanners is %d , net is %d , usb is %d", SL_WHERE, total, netCount, usbCount);
  char** out = total > 0 ? static_cast<char**>(std::calloc(static_cast<size_t>(total), sizeof(char*))) : nullptr;
  // Finding no scanner ends here too and answers 1, just like a failed allocation. The outputs are
  // then null and 0.
  if (!out) {
    FreeNames(usbNames, usbCount);
    FreeNames(netNames, netCount);
    return 1;
  }
  // The first kNetSlots full names are remembered, and only those can be
  // opened: a slot past them would hand a transport some other name.
  iNetCount = netCount < kNetSlots ? netCount : kNetSlots;
  for (int i = 0; i < usbCount; ++i) {
    out[i] = static_cast<char*>(std::calloc(kNameSize, 1));
    // calloc zeroed the entry and the last byte is never written, so a long name is cut but still
    // terminated.
    if (out[i] && usbNames[i]) std::strncpy(out[i], usbNames[i], kNameSize - 1);
    Log().log_debug(SL_POS "entry #%d: %s", SL_WHERE, i, out[i] ? out[i] : "");
  }
  for (int k = 0; k < netCount; ++k) {
    const char* full = netNames[k] ? netNames[k] : "";
    if (k < kNetSlots) {
      Log().log_debug(SL_POS "copying data to buffer %s", SL_WHERE, full);
      std::snprintf(pBuffer[k], kNameSize, "%s", full);
    }
    // Listed as MANUFACTURER/MODEL/libnet:MAC.
    const std::string text(full);
    const size_t first = text.find(':');
    // Cuts at the second colon: "A/B/libnet:0011:x" is shown as "A/B/libnet:0011". With fewer
    // colons the whole name stays.
    const std::string shown = text.substr(0, first == std::string::npos ? first : text.find(':', first + 1));
    const int i = usbCount + k;
    out[i] = static_cast<char*>(std::calloc(kNameSize, 1));
    if (out[i]) std::snprintf(out[i], kNameSize, "%s", shown.c_str());
    Log().log_debug(SL_POS "entry #%d: %s", SL_WHERE, i, out[i] ? out[i] : "");
  }
  // The listed entries are copies, so both source lists can go. The caller frees each entry and
  // then the array, as FreeNames does.
  FreeNames(usbNames, usbCount);
  FreeNames(netNames, netCount);
  *pBuff = out;
  *iCount = total;
  return 0;
}

ICommunication* Device::CreateInstance(const char* devicename, void* pReader) {
  (void)pReader;
  Log().log_debug(SL_POS "selected device is %s", SL_WHERE, devicename ? devicename : "(null)");
  // The caller owns the returned transport and must delete it.
  if (isUSB(devicename)) {
    IOComm* io = new IOComm(Usb());
    io->setTiming(g_usbTiming);
    io->setDevice(const_cast<char*>(devicename));
    Log().log_debug(SL_POS "created iocomm instance", SL_WHERE);
    return io;
  }
  if (iNetCount < 1) {
    Log().log_debug(SL_POS "network scanners empty retrieving info again", SL_WHERE);
    char** names = nullptr;
    int count = 0;
    // Run for its side effect of filling pBuffer and iNetCount; the list itself is not needed.
    if (getScanners(&names, &count, pReader, LIST_NETWORK) == 0) FreeNames(names, count);
  }
  Log().log_debug(SL_POS "total net count is %d", SL_WHERE, iNetCount);
  const std::string mac = MacOf(devicename);
  int slot = -1;
  for (int k = 0; k < iNetCount && k < kNetSlots && slot < 0 && !mac.empty(); ++k) {
    Log().log_debug(SL_POS "%s %s", SL_WHERE, devicename ? devicename : "", pBuffer[k]);
    // Only the MAC is compared, because the listed name is shorter than the stored one. Whole
    // fields must be equal, so "0011" does not match "00112".
    if (MacOf(pBuffer[k]) == mac) slot = k;
  }
  if (slot < 0) {
    Log().log_debug(SL_POS "no network scanner with that name", SL_WHERE);
    return nullptr;
  }
  NetComm* net = new NetComm;
  // pReader must be a SaneConfReader or null, as the cast cannot check it. With null, NetComm
  // keeps its default timing.
  if (const auto* conf = static_cast<const SaneConfReader*>(pReader)) {
    NetCommTiming timing;
    timing.port = conf->GetNetSettings().discovery.devicePort;
    timing.readTimeoutMs = conf->GetNetSettings().readTimeoutMs;
    timing.tickleWaitMs = conf->GetNetSettings().tickleWaitMs;
    net->setTiming(timing);
  }
  // The slot lives as long as the backend: the transport keeps it.
  if (net->setDevice(pBuffer[slot]) != 0) {
    Log().log_debug(SL_POS "set device failed", SL_WHERE);
    // Nobody else holds the object yet, so it has to be deleted before null is returned.
    delete net;
    return nullptr;
  }
  Log().log_debug(SL_POS "created netcomm instance", SL_WHERE);
  return net;
}
