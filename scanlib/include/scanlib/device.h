// The transport factory and the scanner listing: the one place that knows
// both transports. USB scanners are listed first, network scanners after.
//
// Process-wide state (one copy per loaded backend): the full names of the
// network scanners of the last listing, because the name a front end sees
// for a network scanner is shorter than the one the network transport needs.
#pragma once

#include "scanlib/icommunication.h"

class UsbApi;
struct IOCommTiming;

class Device {
 public:
  enum : int {
    kNetSlots = 25,
    kNameSize = 255,
    LIST_NETWORK = 1,
    LIST_USB = 2,
    LIST_ALL = 3,
  };

  virtual ~Device() = default;

  // Lists the scanners that pReader (a SaneConfReader) supports, of the
  // kinds iType selects. On 0, *pBuff is a malloc'd array of *iCount
  // malloc'd 255-byte texts owned by the caller; 1 when none was found.
  static int getScanners(char*** pBuff, int* iCount, void* pReader, int iType);
  static int getScanners(char*** pBuff, int* iCount, void* pReader);
  // The transport for a device name, named (setDevice) but not opened;
  // null when no transport serves the name. The caller owns it; the
  // transport keeps the caller's text, which must outlive it.
  static ICommunication* CreateInstance(const char* devicename, void* pReader);

  // The libusb seam every USB transport made here uses (tests hand in the
  // simulated bus); null restores the system's libusb.
  static void SetUsbApi(UsbApi* usb);
  // The waits of every USB transport made here; null restores the defaults.
  static void SetUsbTiming(const IOCommTiming* timing);

  static int NetCount();
  static const char* NetSlot(int k);

 private:
  static int isUSB(const char* devicename);
};
