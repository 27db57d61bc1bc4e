/*
 * Sends commands to a scanner over USB bulk transfers and turns events from a hiddev node into
 * reports. On the command side openDevice must come first; writeCommand then frames the command
 * through pCmd, sends it with Write and lets awaitAnswer read until the matching reply arrives. On
 * the event side the monitorDevice loop passes what it reads through ParseData to handleRequest,
 * which filters it and runs pHandler. The two sides keep separate handles, usbHandle with iOpen
 * and bClaimed for one, iHidfd for the other. setPidVid uses a descriptor of its own to ask a
 * printer node for the device ids.
 */
#include "demon/usbmon.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "demon/config.h"
#include "demon/cresponse.h"
#include "demon/icommand.h"
#include "demon/reporthandler.h"

namespace demon {

const unsigned char UsbMon::DATA_HID_NULL[3] = {0x01, 0x02, 0x03};

namespace {

constexpr char kWho[] = "IO";
constexpr std::size_t kDeviceNameCopy = 255;
constexpr std::size_t kFieldMax = 15;
constexpr int kHidMarkerAt = 3;
constexpr int kHidValueAt = 4;  // low byte of the first event's value

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Zero means the deadline has passed and ends the loops that call this; a remainder under one
  // millisecond also rounds down to zero. The upper cap keeps the cast to int in range.
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1LL << 30)) : 0;
}

// Colon field `index` (from 0) of text, at most kFieldMax characters.
void ColonField(const std::string& text, int index, char (&out)[16]) {
  // With "libusb:001:004", index 1 gives "001" and index 2 gives "004". When the text has too few
  // colons, out stays the empty string set here.
  std::size_t start = 0;
  out[0] = '\0';
  for (int i = 0; i < index; ++i) {
    start = text.find(':', start);
    if (start == std::string::npos) return;
    ++start;
  }
  const std::size_t end = text.find(':', start);
  const std::string field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::snprintf(out, sizeof out, "%.*s", static_cast<int>(std::min(field.size(), kFieldMax)), field.c_str());
}

// The printer node's device-information request and the answer's size.
constexpr unsigned char kPidVidRequest[10] = {0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13};
constexpr int kPidVidAnswer = 15;

}  // namespace

ReportRecord BuildReportRecord(const DeviceRequest& request) {
  // Bytes outside the copied request stay zero.
  ReportRecord record{};
  std::copy(request.begin(), request.end(), record.begin() + REPORT_REQUEST_AT);
  return record;
}

UsbMon::UsbMon() = default;

// Both API objects are borrowed, and the destructor still closes handles through them, so they
// must outlive this object. The command object is allocated without throwing and may be null,
// which is why getLoginName and writeCommand test pCmd before using it.
UsbMon::UsbMon(const char* product, const char* deviceName, UsbApi& usb, HidDevApi& hid) : usb_(&usb), hid_(&hid) {
  busses = usb_->scanBusses();
  pCmd.reset(new (std::nothrow) Cmd420(product));
  setProduct(product);
  setDevice(deviceName);
}

UsbMon::~UsbMon() {
  if (iOpen == 1) closeDevice();
  if (iHidfd >= 0 && hid_) hid_->close(iHidfd);
  iHidfd = -1;
  pDeviceName = nullptr;
  // The handler was given a pointer to this object, so it goes while the members are still alive.
  pHandler.reset();
}

int UsbMon::setDevice(const char* name) {
  log_debug("IO -> set device name = %s", name ? name : "(null)");
  if (!name) return LINK_NO_ARGUMENT;
  // The caller's pointer is kept, so the string has to stay valid as long as it is in use here.
  // The bus and device texts are cleared first: a name without "libusb" leaves both empty rather
  // than keeping those of the previous device.
  pDeviceName = name;
  cBus[0] = cDev[0] = '\0';
  if (std::strstr(name, "libusb")) {
    const std::string copy(name, strnlen(name, kDeviceNameCopy));
    ColonField(copy, 1, cBus);
    ColonField(copy, 2, cDev);
  }
  return LINK_OK;
}

// Rebuilds the text in a member buffer, so the next call overwrites what an earlier caller was
// given. After setDevice("libusb:001:004") the result is "libusb/001/004", with slashes in place
// of the colons.
const char* UsbMon::getDevice() {
  std::snprintf(pDevice, sizeof pDevice, "libusb/%s/%s", cBus, cDev);
  return pDevice;
}

int UsbMon::setProduct(const char* product) {
  if (!product) return LINK_NO_ARGUMENT;
  // As with the device name, the pointer is stored and not the characters. A null argument returns
  // earlier and leaves the previous product in place.
  pProductName = product;
  return LINK_OK;
}

const char* UsbMon::getProduct() { return pProductName ? pProductName : "corvane"; }

const char* UsbMon::getLoginName() { return pCmd ? pCmd->getLoginName() : "root"; }

int UsbMon::getVid() {
  log_debug("%s -> get vid = %d", "virtual int UsbMon::getVid()", iVid);
  return iVid;
}

int UsbMon::getPid() {
  log_debug("%s -> get pid = %d", "virtual int UsbMon::getPid()", iPid);
  return iPid;
}

int UsbMon::setCommandObj(ICommand* command) {
  log_debug("%s -> set command object", kWho);
  if (!command) return LINK_NO_ARGUMENT;
  // pCmd takes over the object and lets go of the one it held, so the caller must not delete it.
  pCmd.reset(command);
  return LINK_OK;
}

int UsbMon::monitorDevice(ScannerVO*) {
  log_debug(SL_METHOD_START);
  log_debug(SL_METHOD_END);
  return 0;
}

// ---- open and close ----

// Every failure past the open closes the handle again, so the next request
// opens the scanner afresh instead of finding it "open" without its interface.
int UsbMon::openDevice() {
  log_debug("%s -> open device", kWho);
  if (iOpen == 1) {
    log_debug(" -> usb device opened");
    return LINK_OK;
  }
  if (!usb_) return LINK_NO_DEVICE;
  log_debug("looping now to open device");
  const UsbOpening o = OpenUsbDevice(*usb_, busses, cBus, cDev, *this, *this);
  // The code from OpenUsbDevice is what a refused claim or a failed detach returns; the other
  // failures past the open replace it with a fixed LINK value. It is saved before closeDevice
  // runs, whose own result is ignored.
  int result = o.code;
  switch (o.step) {
    case UsbOpenStep::kNoDevice:
      return LINK_NO_DEVICE;
    case UsbOpenStep::kOpenFailed:
      return LINK_OPEN_FAILED;
    case UsbOpenStep::kNoConfiguration:
    case UsbOpenStep::kClaimed:
      return LINK_OK;
    case UsbOpenStep::kClaimRefused:
      break;
    case UsbOpenStep::kNoPermission:
      result = LINK_NO_PERMISSION;
      break;
    case UsbOpenStep::kDetachFailed:
      log_debug(" -> unable to release kernel lock                                 on usb %s", usb_->strerror());
      break;
    case UsbOpenStep::kClaimFailed:
      result = LINK_CLAIM_FAILED;
      break;
  }
  closeDevice();
  return result;
}

// Only a claimed interface is released: after a refused configuration or
// claim the handle still closes instead of failing on the release.
int UsbMon::closeDevice() {
  log_debug("%s -> closing device", kWho);
  if (iOpen != 1) return LINK_OK;
  if (bClaimed && usb_->releaseInterface(usbHandle, iIfaceNum) < 0) {
    log_debug(" -> Unable to release interface %s interface num %d", usb_->strerror(), iIfaceNum);
    return LINK_RELEASE_FAILED;
  }
  // Cleared before the close is tried: if that close fails, iOpen stays 1 and the handle is kept,
  // and a later call goes straight to closing without releasing the interface a second time. A
  // failed release likewise leaves the state open for another try.
  bClaimed = false;
  if (usb_->close(usbHandle) < 0) {
    log_debug(" -> unable to close device");
    return LINK_CLOSE_FAILED;
  }
  usbDev = nullptr;
  usbHandle = nullptr;
  iOpen = 0;
  return LINK_OK;
}

// ---- transfers ----

// Each transfer waits at most the answer deadline of the configuration.
int UsbMon::transferTimeout(int leftMs) const {
  // The smallest of the three limits wins: with 40 ms left and larger values in the other two, the
  // transfer gets 40. The floor of 1 keeps a zero or negative setting from reaching the bulk
  // calls.
  return std::max(1, std::min<int>({TRANSFER_TIMEOUT_MS, Settings().answerTimeoutMs, leftMs}));
}

int UsbMon::Write(const unsigned char* data, int size) {
  log_debug("%s -> write data", kWho);
  if (!data || size < 0) return LINK_NO_ARGUMENT;
  // A closed device is reported and not opened on demand, so openDevice has to succeed before this
  // is called.
  if (iOpen != 1) {
    log_debug(" -> device is closed, open first");
    return LINK_NOT_OPEN;
  }
  if (iEndPointOut < 0) {
    log_debug(" -> endpoint invalid\n");
    return LINK_NO_ENDPOINT;
  }
  log_debug("Data to be written to USB");
  hex_dump(data, size);
  const int result = usb_->bulkWrite(usbHandle, iEndPointOut, reinterpret_cast<const char*>(data), size,
                                     transferTimeout(TRANSFER_TIMEOUT_MS));
  if (result < 0) {
    log_debug(" -> write error %d = %s\n", result, usb_->strerror());
    return LINK_WRITE_FAILED;
  }
  return LINK_OK;
}

// On entry *size is the room in data, and after a transfer it is the number of bytes received, or
// 0 if there were none. usbResult hands back the raw transfer result, because LINK_READ_FAILED
// alone would not let awaitAnswer tell a time-out from a lost link. The pointers are used
// unchecked, so callers must pass valid ones.
int UsbMon::readAnswer(unsigned char* data, int* size, int timeoutMs, int* usbResult) {
  log_debug("%s -> read device of %d bytes of data", kWho, *size);
  *usbResult = 0;
  if (iOpen != 1) {
    log_debug(" -> device is closed, open first");
    return LINK_NOT_OPEN;
  }
  if (iEndPointIn < 0) {
    log_debug(" -> invalid read endpoint");
    return LINK_NO_ENDPOINT;
  }
  const int wanted = *size;
  const int got = usb_->bulkRead(usbHandle, iEndPointIn, reinterpret_cast<char*>(data), wanted, timeoutMs);
  *usbResult = got;
  if (got <= 0) {
    *size = 0;
    log_debug(" -> read error %d = %s\n", got, got < 0 ? usb_->strerror() : "no data");
    return LINK_READ_FAILED;
  }
  *size = std::min(got, wanted);
  log_debug("Data received from USB");
  hex_dump(data, *size);
  return LINK_OK;
}

// Makes a single transfer and takes whatever arrives, without matching it to a command as
// awaitAnswer does.
int UsbMon::Read(unsigned char* data, int* size) {
  if (!data || !size || *size < 0) return LINK_NO_ARGUMENT;
  int usbResult = 0;
  return readAnswer(data, size, transferTimeout(TRANSFER_TIMEOUT_MS), &usbResult);
}

// Returns the reply code taken from the answer, not LINK_OK, once the exchange has got as far as
// waiting. Callers therefore compare the result with ExpectedReply(id) to learn whether the
// command was answered as intended.
int UsbMon::writeCommand(int id, CResponse* reply) {
  log_debug("%s -> write command", kWho);
  if (!pCmd) {
    log_debug(" -> command object NULL");
    return LINK_NO_COMMAND_OBJECT;
  }
  // The id must be set before getCommandData, which builds the frame from the command object's
  // state.
  pCmd->setCommandId(id);
  std::unique_ptr<unsigned char[]> frame;
  int length = 0;
  if (pCmd->getCommandData(frame, length) != 0 || !frame || length <= 0) {
    log_debug(" -> invalid command");
    return LINK_INVALID_COMMAND;
  }
  std::unique_ptr<unsigned char[]> packet;
  // The order matters: Write runs only after addNPA has succeeded and filled packet.
  if (pCmd->addNPA(packet, frame.get(), length) != 0 || Write(packet.get(), length) != LINK_OK) {
    log_debug(" -> unable to write command");
    return LINK_WRITE_FAILED;
  }
  log_debug("waiting for response");
  CResponse own;
  // A caller that does not want the answer may pass null; the local object then takes it, since
  // awaitAnswer always writes to its reply.
  return awaitAnswer(ExpectedReply(id), reply ? reply : &own);
}

// Reads answers until one carries `expected`, within one deadline. Answers
// to other commands and answers too short to read are passed over; a
// time-out or an empty transfer reads again; a link that fails otherwise
// (scanner gone, closed) ends the wait at once.
int UsbMon::awaitAnswer(int expected, CResponse* reply) {
  // The deadline is fixed once, so a stream of unrelated answers cannot stretch the wait. With a
  // setting of 1000 ms and a foreign answer after 400 ms, the next read gets at most about 600 ms.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(Settings().answerTimeoutMs);
  int result = LINK_READ_FAILED;
  for (int left = MillisecondsLeft(deadline); left > 0; left = MillisecondsLeft(deadline)) {
    unsigned char answer[ANSWER_READ_SIZE] = {};
    int size = ANSWER_READ_SIZE;
    int usbResult = 0;
    const int read = readAnswer(answer, &size, transferTimeout(left), &usbResult);
    if (read != LINK_OK) {
      result = LINK_READ_FAILED;
      // The first test catches a closed device or a missing endpoint, which another read would not
      // cure. The second catches transfer errors other than a time-out; an empty transfer has
      // usbResult 0 and so goes round again.
      if (read != LINK_READ_FAILED || (usbResult < 0 && usbResult != -ETIMEDOUT)) break;
      continue;
    }
    if (reply->setHeader(answer, size) != CResponse::RESPONSE_OK) {
      log_debug(" -> answer of %d bytes too short, read again", size);
      result = LINK_READ_FAILED;
      continue;
    }
    // If time runs out after a foreign answer, that answer's code is what the caller gets, not
    // LINK_READ_FAILED.
    result = reply->getReply();
    if (result == expected) break;
  }
  return result;
}

// ---- requests ----

DeviceRequest UsbMon::ParseData(const unsigned char* data, int size) {
  DeviceRequest request{};
  // Short or unmarked data yields an all-zero request, which isHID later turns away. The size is
  // tested before the marker byte is read.
  if (!data || size < HID_REQUEST_BYTES || data[kHidMarkerAt] != 1) return request;
  request[0] = 1;
  // Takes one byte from each event: request[1] comes from data[4], request[2] from data[4 +
  // HID_EVENT_SIZE], and so on.
  for (int i = 1; i < DEVICE_REQUEST_SIZE; ++i) request[i] = data[kHidValueAt + HID_EVENT_SIZE * (i - 1)];
  return request;
}

// Returns 0 for a usable request and 1 for one to ignore, the reverse of what a truth test would
// expect. A request of 1, 5, 0, 7 and zeros passes; 1, 5 and then only zeros does not.
int UsbMon::isHID(const DeviceRequest& r) {
  log_debug("%X %X %X %X %X %X %X %X", r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
  if (r[0] != 1 || r[1] == 0) return 1;
  if (std::all_of(r.begin() + 2, r.end(), [](unsigned char b) { return b == 0; })) return 1;
  log_debug("event nadawat");
  return 0;
}

bool UsbMon::handleRequest(const DeviceRequest& request) {
  if (std::memcmp(request.data(), DATA_HID_NULL, sizeof DATA_HID_NULL) == 0) {
    log_debug("null request, proced next");
    return false;
  }
  // The comparison is with the last request that was processed, not the last one seen. For A, then
  // an ignored request, then A again, the second A is dropped; for A, B, A all three run.
  if (bHaveLast && request == lastRequest) {
    log_debug("same request again, discarding");
    log_debug("same request, discarding...");
    return false;
  }
  log_debug("not the same request, proceeding...");
  if (isHID(request) != 0) return false;
  log_debug("hid event received");
  const ReportRecord record = BuildReportRecord(request);
  // One handler is created on first need and reused. The record is a local, but it lives until
  // after processReport returns.
  if (!pHandler) {
    pHandler.reset(new ReportHandler(this, record.data(), REPORT_RECORD_SIZE));
  } else {
    pHandler->setReportData(record.data(), REPORT_RECORD_SIZE);
  }
  log_debug("processing report now");
  log_debug("processing vid pid %X == %X", iVid, iPid);
  log_debug("bus is %s dev is %s", cBus, cDev);
  pHandler->processReport();
  // Stored only after processing, so requests turned away above never become the one to compare
  // with.
  lastRequest = request;
  bHaveLast = true;
  log_debug("reading again for new request");
  return true;
}

// The data is read as a zero-terminated node path and the second argument is ignored. The call
// blocks for as long as events can be read, and it returns 1 however it ends.
int UsbMon::monitorDevice(const unsigned char* data, int) {
  log_debug(SL_METHOD_START);
  const char* given = reinterpret_cast<const char*>(data);
  log_debug("hiddev [%s]", given ? given : "");
  char path[128] = {};
  // Paths longer than 127 characters are cut to fit.
  if (given) std::snprintf(path, sizeof path, "%.*s", static_cast<int>(strnlen(given, sizeof path - 1)), given);
  log_debug("opening hiddev [%s] strlen %d", path, static_cast<int>(std::strlen(path)));
  if (!hid_ || (iHidfd = hid_->open(path)) < 0) {
    log_debug("unable to open hiddev for reading");
    return 1;
  }
  log_debug("file d is %d", iHidfd);
  for (;;) {
    log_debug("performing select for USB input; fd: %d", iHidfd);
    const int ready = hid_->wait(iHidfd, -1);
    if (ready < 0) {
      log_debug("[Error] select error: %d", errno);
      break;
    }
    if (ready == 0) continue;
    log_debug("Reading from %s. fd: %d", path, iHidfd);
    // Zeroed for every read: bytes of an earlier read never join a request.
    unsigned char buffer[HID_READ_SIZE] = {};
    const ssize_t n = hid_->read(iHidfd, buffer, sizeof buffer);
    log_debug("Actual size read: %d", static_cast<int>(n));
    // Nothing to read after all is no error; the loop goes back to waiting.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) {
      log_debug("HIDDEV reading indicated an error: %d. %s", errno, std::strerror(errno));
      break;
    }
    if (n == 0) {
      log_debug("EOF has been detected. HIDDEV has been closed");
      break;
    }
    log_debug("Data received from %s. fd:%d", path, iHidfd);
    hex_dump(buffer, static_cast<int>(n));
    handleRequest(ParseData(buffer, static_cast<int>(n)));
  }
  log_debug(SL_METHOD_END);
  return 1;
}

// ---- device ids over a printer node ----

int UsbMon::setPidVid(const char* nodePath) {
  log_debug("opening now port %s", nodePath ? nodePath : "");
  // Zero is also returned when the node cannot be opened or the answer has another length, with
  // iVid and iPid unchanged, so it does not prove that ids were read.
  if (!hid_ || !nodePath) return 0;
  const int fd = hid_->open(nodePath);
  if (fd < 0) return 0;
  // Closes the descriptor on all the return paths below.
  struct Closer {
    HidDevApi* hid;
    int fd;
    ~Closer() { hid->close(fd); }
  } closer{hid_, fd};
  log_debug("writing data to retrieve get_vid_pid");
  const ssize_t written = hid_->write(fd, kPidVidRequest, sizeof kPidVidRequest);
  log_debug("ret after writing is %d", static_cast<int>(written));
  if (written != static_cast<ssize_t>(sizeof kPidVidRequest)) {
    log_debug("unable to write data");
    return static_cast<int>(written);
  }
  // The answer is waited for within the answer deadline, not for ever.
  unsigned char answer[ANSWER_READ_SIZE] = {};
  ssize_t got = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(Settings().answerTimeoutMs);
  for (int left = MillisecondsLeft(deadline); left > 0; left = MillisecondsLeft(deadline)) {
    if (hid_->wait(fd, left) <= 0) break;
    got = hid_->read(fd, answer, sizeof answer);
    // Only a read that found nothing yet is repeated, with the time still left; data, end of file
    // or another error ends the wait.
    if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
  log_debug("reading now %d", static_cast<int>(got));
  // The exact length also guarantees that answer[14], the highest index used below, was really
  // received.
  if (got != kPidVidAnswer) {
    log_debug("response incorrect");
    return 0;
  }
  log_debug("response now parsed to get pid vid");
  // Bytes 3 to 8 must repeat those of the request, which ties the answer to this question before
  // its ids are believed.
  for (int i = 3; i <= 8; ++i) {
    log_debug("%d %d == %d", i, answer[i], kPidVidRequest[i]);
    if (answer[i] != kPidVidRequest[i]) {
      log_error("invalid response");
      return -1;
    }
  }
  char text[8];
  // Two bytes become four hex digits, high byte first: 0x12 and 0x05 give "1205", read back as
  // 0x1205. Without the zero padding the text would be "125" and the value wrong.
  std::snprintf(text, sizeof text, "%02x%02x", answer[11], answer[12]);
  if (!from_string(iVid, text, std::hex)) {
    log_debug("from_string failed : VID - %s", text);
    return -1;
  }
  log_debug("this->iVid is %X", iVid);
  std::snprintf(text, sizeof text, "%02x%02x", answer[13], answer[14]);
  // iVid has already been replaced at this point, so a failure here leaves the new vendor id
  // beside the old product id.
  if (!from_string(iPid, text, std::hex)) {
    log_debug("from_string failed : PID - %s", text);
    return -1;
  }
  log_debug("this->iVid is %X", iPid);
  return 0;
}

}  // namespace demon
