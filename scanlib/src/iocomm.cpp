/*
 * Drives a scanner over USB: it lists matching devices, opens one, sends commands and collects
 * replies and image blocks. setDevice names the device for openDevice, and setCommand has to come
 * before writeCommand and ReadImage. writeCommand sends through WriteCommandBytes and waits in
 * awaitReply for the answer. ReadImage takes one block per call and passes it either to
 * ApplyStatusRecord or, by way of ScanData, to StripScanData. Replies and image data arrive on the
 * same endpoint through readBulk, while iOpen, bClaimed and the endpoints record how far opening
 * got.
 */
#include "scanlib/iocomm.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "scanlib/cresponse.h"
#include "scanlib/icommand.h"
#include "scanlib/saneconfreader.h"
#include "textutil.h"

namespace {

constexpr char kWho[] = "IO";
constexpr char kUnknownVendor[] = "Unknown Vendor";
constexpr char kUnknownProduct[] = "Unknown Scanner";
// Leaves room for the terminator in the 16-byte arrays that CopyField fills.
constexpr size_t kFieldMax = 15;

// A bus directory or device file name as libusb writes them: digits only.
bool IsDeviceField(const char* s) {
  const size_t n = s ? std::strlen(s) : 0;
  if (n == 0 || n > kFieldMax) return false;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// A field that is not a plain number leaves an empty string, not a shortened one that could name
// another device.
void CopyField(const std::string& field, char (&out)[16]) {
  out[0] = '\0';
  if (IsDeviceField(field.c_str())) std::snprintf(out, sizeof out, "%s", field.c_str());
}

// Never negative, so the loop in awaitReply can stop at 0 and the value can serve as a timeout.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// The bus list is taken once here; openDevice and getScanners both work from it.
IOComm::IOComm(UsbApi& usb) : usb_(&usb) { busses = usb_->scanBusses(); }

IOComm::~IOComm() {
  if (iOpen == 1) closeDevice();
  pDeviceName = nullptr;
}

void IOComm::MakeDeviceName(const char* vendor, const char* product, const char* bus, const char* dev, char* out,
                            int size) {
  if (!out || size < 1) return;
  // The temporary strings live until the end of this statement, so their c_str() pointers hold for
  // the whole call.
  std::snprintf(out, static_cast<size_t>(size), "%s/%s/libusb:%s:%s", scanlib::SafeNameField(vendor ? vendor : "").c_str(),
                scanlib::SafeNameField(product ? product : "").c_str(), bus ? bus : "", dev ? dev : "");
}

int IOComm::setDevice(char* pDevName) {
  log_debug("IO -> set device name = %s", pDevName ? pDevName : "(null)");
  if (!pDevName) return COMM_MISSING_ARGUMENT;
  // The pointer is kept, not the text, so the caller's string must outlive its use here.
  pDeviceName = pDevName;
  // Cleared first, so that a name without usable fields does not leave the previous device
  // selected.
  cBus[0] = cDev[0] = '\0';
  if (std::strstr(pDevName, "libusb")) {
    // Fields are counted from 0 at the colons: in "A/B/libusb:001:004" field 1 is the bus 001 and
    // field 2 the device 004. The copy is bounded because the name need not end within kNameSize
    // bytes.
    const std::string copy(pDevName, strnlen(pDevName, kNameSize));
    CopyField(scanlib::ColonField(copy, 1), cBus);
    CopyField(scanlib::ColonField(copy, 2), cDev);
  }
  return COMM_SUCCESS;
}

int IOComm::getVid() {
  log_debug("%s -> get vid = %d", kWho, iVid);
  return iVid;
}

int IOComm::getPid() {
  log_debug("%s -> get pid = %d", kWho, iPid);
  return iPid;
}

int IOComm::setCommand(ICommand* pCmd) {
  log_debug("%s -> set command object", kWho);
  if (!pCmd) return COMM_MISSING_ARGUMENT;
  pICmd = pCmd;
  return COMM_SUCCESS;
}

// ---- open and close ----

// A refused claim keeps the handle open; only a claim that fails again
// after the kernel driver was detached closes it.
int IOComm::openDevice() {
  log_debug("%s -> open device", kWho);
  if (iOpen == 1) {
    log_debug(" -> usb device opened");
    return COMM_SUCCESS;
  }
  const UsbOpening o = OpenUsbDevice(*usb_, busses, cBus, cDev, *this, *this);
  switch (o.step) {
    case UsbOpenStep::kNoDevice:
      return COMM_NO_DEVICE;
    case UsbOpenStep::kOpenFailed:
      return COMM_OPEN_FAILED;
    case UsbOpenStep::kNoPermission:
      closeDevice();
      return COMM_NO_PERMISSION;
    case UsbOpenStep::kDetachFailed:
      log_debug(" -> unable to release kernel lock                                     on usb %s", usb_->strerror());
      return o.code;
    case UsbOpenStep::kClaimRefused:
      return o.code;
    case UsbOpenStep::kClaimFailed:
      closeDevice();
      return COMM_CLAIM_FAILED;
    // A refused configuration is reported as success too; closeDevice then goes by bClaimed to
    // decide whether there is an interface to release.
    case UsbOpenStep::kNoConfiguration:
    case UsbOpenStep::kClaimed:
      break;
  }
  return COMM_SUCCESS;
}

// Only a claimed interface is released: after a refused configuration or
// claim the handle still closes instead of failing on the release.
int IOComm::closeDevice() {
  log_debug("%s -> closing device", kWho);
  // Closing a closed device succeeds, so error paths can call this without a check of their own.
  if (iOpen != 1) return COMM_SUCCESS;
  // A failed release returns with iOpen still 1 and the handle kept, which lets the caller try
  // again.
  if (bClaimed && usb_->releaseInterface(usbHandle, iIfaceNum) < 0) {
    log_debug(" -> Unable to release interface %s interface num %d", usb_->strerror(), iIfaceNum);
    return COMM_RELEASE_FAILED;
  }
  // Cleared before the close, so a retry after a failed close does not release the interface
  // twice.
  bClaimed = false;
  if (usb_->close(usbHandle) < 0) {
    log_debug(" -> unable to close device");
    return COMM_CLOSE_FAILED;
  }
  usbDev = nullptr;
  usbHandle = nullptr;
  iOpen = 0;
  return COMM_SUCCESS;
}

// ---- transfers ----

int IOComm::Write(unsigned char* pdata, int size) {
  log_debug("writing data on USB");
  hex_dump(pdata, size);
  if (!pdata || size < 0) return COMM_MISSING_ARGUMENT;
  if (iOpen != 1) {
    log_debug(" -> device is closed, open first");
    return COMM_NOT_OPEN;
  }
  if (iEndPointOut < 0) {
    log_debug(" -> endpoint invalid\n");
    return COMM_NO_ENDPOINT;
  }
  const int result = usb_->bulkWrite(usbHandle, iEndPointOut, reinterpret_cast<const char*>(pdata), size,
                                     timing_.transferTimeoutMs);
  if (result < 0) {
    log_debug(" -> write error %d = %s\n", result, usb_->strerror());
    return COMM_WRITE_FAILED;
  }
  return COMM_SUCCESS;
}

// On entry *size is the room in pdata, on return the number of bytes received, 0 on failure.
// *usbResult passes on the raw result so that awaitReply can tell a time-out from a lost device.
// The caller checks iOpen and the endpoint beforehand.
int IOComm::readBulk(unsigned char* pdata, int* size, int timeoutMs, int* usbResult) {
  const int wanted = *size;
  const int got = usb_->bulkRead(usbHandle, iEndPointIn, reinterpret_cast<char*>(pdata), wanted, timeoutMs);
  *usbResult = got;
  // An empty transfer counts as a failed read too, but with a raw result of 0 and no USB error
  // text to ask for.
  if (got <= 0) {
    *size = 0;
    log_debug(" -> read error %d = %s\n", got, got < 0 ? usb_->strerror() : "no data");
    return COMM_READ_FAILED;
  }
  *size = got < wanted ? got : wanted;
  return COMM_SUCCESS;
}

int IOComm::Read(unsigned char* pdata, int* size) {
  if (!pdata || !size) return COMM_MISSING_ARGUMENT;
  log_debug("%s -> read device of %d bytes of data", kWho, *size);
  if (iOpen != 1) {
    log_debug(" -> device is closed, open first");
    return COMM_NOT_OPEN;
  }
  if (iEndPointIn < 0) {
    log_debug(" -> invalid read endpoint");
    return COMM_NO_ENDPOINT;
  }
  int usbResult = 0;
  return readBulk(pdata, size, timing_.transferTimeoutMs, &usbResult);
}

// ---- commands ----

int IOComm::writeCommand(int iCommand, CResponse* response) {
  log_debug("%s -> write command", kWho);
  if (!pICmd) {
    log_debug(" -> command object NULL");
    return COMM_MISSING_ARGUMENT;
  }
  // A new scan starts with an empty buffer; bytes left from the last image would otherwise stand
  // in front of its first record.
  if (iCommand == SCAN_CMD_START) ScanData.reset(new DataBuffer());
  const int written = WriteCommandBytes(*pICmd, iCommand, *this);
  if (written != COMM_SUCCESS) return written;
  // Read back because setCommandId turns an id outside the table into a cancel, and the wait below
  // must follow what was really sent.
  const int id = pICmd->getCommandId();
  log_debug("command id is %d", id);
  // In the order of AIO_ESC_CMD, cancel stands before this range and scan data after it, so
  // neither waits for a reply.
  if (id < SCAN_CMD_ADF_STATUS || id > SCAN_CMD_WAKE) return COMM_SUCCESS;
  log_debug("waiting for response");
  // awaitReply needs an object to parse the header into, even when the caller does not want the
  // reply.
  CResponse own;
  return awaitReply(id, response ? response : &own);
}

// Reads replies until one answers `id`, within one overall deadline. Replies
// to other commands (late answers of earlier exchanges) and replies too short
// to be read are passed over; a time-out or an empty transfer reads again; a
// transport that fails otherwise (gone, closed) ends the wait at once.
int IOComm::awaitReply(int id, CResponse* response) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timing_.replyDeadlineMs);
  int result = COMM_READ_FAILED;
  for (int left = MillisecondsLeft(deadline); left > 0; left = MillisecondsLeft(deadline)) {
    unsigned char reply[kReplyReadSize] = {};
    int size = kReplyReadSize;
    int usbResult = 0;
    int read = iOpen != 1 ? COMM_NOT_OPEN : iEndPointIn < 0 ? COMM_NO_ENDPOINT : COMM_SUCCESS;
    // A single read may not outlast the overall deadline: with a transfer timeout of 5000 ms and
    // 1200 ms left, it waits 1200 ms at most.
    if (read == COMM_SUCCESS) read = readBulk(reply, &size, std::min(timing_.transferTimeoutMs, left), &usbResult);
    if (read != COMM_SUCCESS) {
      result = COMM_READ_FAILED;
      if (read != COMM_READ_FAILED || (usbResult < 0 && usbResult != -ETIMEDOUT)) break;
      continue;
    }
    for (int i = 0; i < size; ++i) log_debug("%2X %d", reply[i], i);
    if (response->setHeader(reply, size) != 0) {
      log_debug(" -> reply of %d bytes too short, read again", size);
      result = COMM_READ_FAILED;
      continue;
    }
    // If the deadline passes right after a reply to another command, that command's id is what
    // gets returned, so only a result equal to id means an answer.
    result = response->getReply();
    if (result == id) break;
    log_debug(" -> reply to command %d passed over", result);
  }
  return result;
}

// ---- image data ----

int IOComm::ReadImage(int* BytesRead, DataBuffer* Buffer, ImageData* ID) {
  log_debug(SL_METHOD_START);
  log_debug(SL_POS " -> Read Image", SL_WHERE);
  if (!BytesRead || !Buffer || !pICmd) return COMM_MISSING_ARGUMENT;
  // Failures of the transport itself end the image as read errors: a "not
  // open" would read as a cancel, and an answer with no data would be read
  // again for ever.
  if (iOpen != 1 || iEndPointIn < 0) {
    log_debug(" -> unable to read image: %s", iOpen != 1 ? "device closed" : "no read endpoint");
    return COMM_READ_FAILED;
  }
  // Zeroed because the header dump below prints 20 bytes even when fewer arrived.
  unsigned char block[kImageReadSize] = {};
  int size = kImageReadSize;
  int usbResult = 0;
  const int read = readBulk(block, &size, timing_.transferTimeoutMs, &usbResult);
  if (read != COMM_SUCCESS) {
    log_debug(" -> unable to read image %d", read);
    return read;
  }
  log_debug(" -> size is %d", size);
  // Tested before the block reaches ScanData; stored there, a status record would be counted as
  // image payload.
  if (IsStatusRecord(block, size)) return ApplyStatusRecord(*this, block, size, ID);

  log_debug(" -> image data acquired");
  log_debug(" -> <<begin of header dump>>");
  for (int line = 0; line < 2; ++line) {
    const unsigned char* b = block + line * 10;
    log_debug(" %2X %2X %2X %2X %2X %2X %2X %2X %2X %2X", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
  }
  log_debug(" -> <<end of header dump>>");
  // writeCommand creates the buffer on a start; this covers a read without one.
  if (!ScanData) ScanData.reset(new DataBuffer());
  if (!ScanData->SetRawData(block, size)) return COMM_READ_FAILED;
  const int result = StripScanData(*pICmd, *ScanData, *Buffer, BytesRead);
  log_debug(SL_METHOD_END "%d", result);
  return result;
}

// ---- names ----

int IOComm::getNameDev(struct usb_device* usb, usb_dev_handle* handle, char* pName, int size, int type) {
  if (!usb || !pName || size < 1) return COMM_MISSING_ARGUMENT;
  const bool vendor = type == NAME_VENDOR;
  const int index = vendor ? usb->descriptor.iManufacturer : usb->descriptor.iProduct;
  // In a USB descriptor, index 0 means that the device has no such string. pName is left alone, so
  // the defaults set in getScanners survive.
  if (index == 0) return vendor ? COMM_NO_VENDOR_STRING : COMM_NO_PRODUCT_STRING;
  // A string that exists but cannot be read becomes a placeholder, and the call still succeeds.
  if (!handle || usb_->getStringSimple(handle, index, pName, static_cast<size_t>(size)) < 0) {
    std::snprintf(pName, static_cast<size_t>(size), "%s", vendor ? kUnknownVendor : kUnknownProduct);
  }
  pName[size - 1] = '\0';
  return COMM_SUCCESS;
}

int IOComm::getVendorName(char* pVendor, int size) {
  if (iOpen != 1) return COMM_NOT_OPEN;
  const int result = getNameDev(usbDev, usbHandle, pVendor, size, NAME_VENDOR);
  log_debug("%s -> get vendor name = %s", kWho, result == COMM_SUCCESS ? pVendor : "");
  return result;
}

int IOComm::getProductName(char* pProduct, int size) {
  if (iOpen != 1) return COMM_NOT_OPEN;
  const int result = getNameDev(usbDev, usbHandle, pProduct, size, NAME_PRODUCT);
  log_debug("%s -> get product name = %s", kWho, result == COMM_SUCCESS ? pProduct : "");
  return result;
}

// pList must point to a SaneConfReader. On success the caller owns the array and its names and
// releases both with free; on failure, or when nothing matches, the list is null and the count 0.
int IOComm::getScanners(char*** pdata, int* count, void* pList) {
  log_debug("%s -> retrieve attached scanners", kWho);
  if (!pdata || !count) return COMM_MISSING_ARGUMENT;
  *count = 0;
  *pdata = nullptr;
  const auto* conf = static_cast<const SaneConfReader*>(pList);
  if (!conf) return COMM_MISSING_ARGUMENT;
  // Both passes below use this one test, so the number counted and the number filled in agree. A
  // device whose bus or file name is not numeric is left out, since setDevice could not read it
  // back from the finished name.
  auto listed = [conf](const struct usb_bus* bus, const struct usb_device* dev) {
    if (!IsDeviceField(bus->dirname) || !IsDeviceField(dev->filename)) return 0;
    if (!conf->isFound(dev->descriptor.idVendor, dev->descriptor.idProduct)) return 0;
    return ListedInterfaceCount(*dev);
  };
  int total = 0;
  for (struct usb_bus* bus = busses; bus; bus = bus->next) {
    for (struct usb_device* dev = bus->devices; dev; dev = dev->next) total += listed(bus, dev);
  }
  if (total == 0) return COMM_SUCCESS;
  auto** names = static_cast<char**>(std::calloc(static_cast<size_t>(total), sizeof(char*)));
  if (!names) return COMM_MISSING_ARGUMENT;
  int made = 0;
  for (struct usb_bus* bus = busses; bus; bus = bus->next) {
    for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
      // One entry is made per interface counted: a result of 2 gives two entries with the same bus
      // and device fields. The bound on made protects the array.
      for (int n = listed(bus, dev); n > 0 && made < total; --n) {
        names[made] = static_cast<char*>(std::malloc(kNameSize));
        // Running out of memory gives up the whole list: the names made so far and the array are
        // freed, and the outputs keep their empty values.
        if (!names[made]) {
          while (made > 0) std::free(names[--made]);
          std::free(names);
          return COMM_MISSING_ARGUMENT;
        }
        // These names stand when the device cannot be opened or has no strings, so it is listed
        // all the same.
        char vendor[kStringSize] = "Unknown Vendor";
        char product[kStringSize] = "Unknown Scanner";
        // A handle of its own, opened just to read the strings and closed again below; usbHandle
        // and iOpen are not touched.
        usb_dev_handle* handle = usb_->open(dev);
        if (handle) {
          getNameDev(dev, handle, vendor, sizeof vendor, NAME_VENDOR);
          getNameDev(dev, handle, product, sizeof product, NAME_PRODUCT);
        }
        MakeDeviceName(vendor, product, bus->dirname, dev->filename, names[made], kNameSize);
        if (handle) usb_->close(handle);
        ++made;
      }
    }
  }
  *pdata = names;
  *count = made;
  return COMM_SUCCESS;
}
