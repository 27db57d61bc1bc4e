#include "scanlib/device.h"

#include <cstdlib>
#include <cstring>

#include "scanlib/clogger.h"
#include "scanlib/iocomm.h"
#include "scanlib/usbapi.h"

namespace {

UsbApi* g_usb = nullptr;
IOCommTiming g_usbTiming;
char pBuffer[Device::kNetSlots][Device::kNameSize] = {};
int iNetCount = 0;

CLogger& Log() {
  static CLogger log;
  return log;
}

UsbApi& Usb() { return g_usb ? *g_usb : UsbApi::System(); }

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
    if (io.getScanners(&usbNames, &usbCount, pReader) != 0 || usbCount < 0) usbCount = 0;
  }
  // Network scanners join once the network transport lands.
  const int netCount = 0;
  const int total = usbCount + netCount;
  Log().log_debug(SL_POS "total scanners is %d , net is %d , usb is %d", SL_WHERE, total, netCount, usbCount);
  if (total == 0) {
    FreeNames(usbNames, usbCount);
    return 1;
  }
  char** out = static_cast<char**>(std::calloc(static_cast<size_t>(total), sizeof(char*)));
  if (!out) {
    FreeNames(usbNames, usbCount);
    return 1;
  }
  iNetCount = netCount;
  for (int i = 0; i < usbCount; ++i) {
    out[i] = static_cast<char*>(std::calloc(kNameSize, 1));
    if (out[i] && usbNames[i]) std::strncpy(out[i], usbNames[i], kNameSize - 1);
    Log().log_debug(SL_POS "entry #%d: %s", SL_WHERE, i, out[i] ? out[i] : "");
  }
  FreeNames(usbNames, usbCount);
  *pBuff = out;
  *iCount = total;
  return 0;
}

ICommunication* Device::CreateInstance(const char* devicename, void* pReader) {
  (void)pReader;
  Log().log_debug(SL_POS "selected device is %s", SL_WHERE, devicename ? devicename : "(null)");
  if (isUSB(devicename)) {
    IOComm* io = new IOComm(Usb());
    io->setTiming(g_usbTiming);
    io->setDevice(const_cast<char*>(devicename));
    Log().log_debug(SL_POS "created iocomm instance", SL_WHERE);
    return io;
  }
  // No network transport yet: a network name gets none.
  return nullptr;
}
