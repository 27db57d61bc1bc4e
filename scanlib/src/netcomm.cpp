/*
 * Talks to a network scanner over one TCP connection, in messages made of an HBN3 header and a
 * payload, and finds scanners by UDP broadcast. setDevice takes the address out of a device name,
 * openDevice connects and exchanges the intro message, and only then do Read and Write work.
 * Commands need setCommand first; their replies are read into pGlobalBuff, while ReadImage uses
 * its own areas and passes image payloads to StripScanData. A read that times out, loses the peer
 * or meets an oversized length closes the connection, so the device has to be opened again.
 */
#include "scanlib/netcomm.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devcomm/discovery.h"
#include "devcomm/discoverysocket.h"
#include "devcomm/hbn3.h"
#include "scanlib/cresponse.h"
#include "scanlib/icommand.h"
#include "scanlib/saneconfreader.h"
#include "scanlib/socketwrapper.h"
#include "textutil.h"

namespace {

constexpr int kHeader = static_cast<int>(HBN3_HEADER_SIZE);
constexpr int kReplyPasses = 5;
constexpr int kTickleCounterStart = 2;

// Shared by all NetComm objects. ReadImage counts it down on messages the reassembly refuses: from
// 2, the first gives NET_READ_AGAIN, and the second sets it back to 2 and ends the image.
int tickleCounter = kTickleCounterStart;

// The array reference keeps sizeof at 32, so longer text is cut to 31 characters plus the
// terminator.
void CopyCut(char (&out)[32], const std::string& text) { std::snprintf(out, sizeof out, "%s", text.c_str()); }

// Gives -1 for empty text, more than eight digits or a non-hex character. The mask drops the top
// bit so that a parsed value cannot be negative and pass for -1: "1F" gives 31, "80000001" gives
// 1.
int HexField(const std::string& text) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return -1;
  }
  return static_cast<int>(std::strtoul(text.c_str(), nullptr, 16) & 0x7FFFFFFF);
}

// Seconds and Micros split one wait into the two parts the receive call takes: 2500 ms becomes 2 s
// and 500000 us.
long Seconds(int ms) { return ms / 1000; }
long Micros(int ms) { return static_cast<long>(ms % 1000) * 1000; }

}  // namespace

int NetComm::TickleCounter() { return tickleCounter; }
void NetComm::ResetTickleCounter() { tickleCounter = kTickleCounterStart; }

// imageArea_ takes one message as received, payloadArea_ the payload that the reassembly hands
// out.
NetComm::NetComm() : imageArea_(kImageArea), payloadArea_(kImageArea) {}

NetComm::~NetComm() {
  list.clear();
  if (bConnected) closeDevice();
  pDeviceName = nullptr;
}

// Keeps the caller's pointer, not a copy, so the string has to stay alive while pDeviceName is in
// use. A name without "libnet" is accepted but leaves the address and ids as they were.
int NetComm::setDevice(char* pDevName) {
  log_debug("device name: %s", pDevName ? pDevName : "(null)");
  if (!pDevName) return COMM_MISSING_ARGUMENT;
  pDeviceName = pDevName;
  if (!std::strstr(pDevName, "libnet")) return COMM_SUCCESS;
  // Fields after "libnet": the manufacturer and the model never hold ':'.
  const std::string copy(pDevName, strnlen(pDevName, kNameSize));
  // Undoes MakeDeviceName: field 0 is everything up to "libnet", then come MAC, IP, vid and pid,
  // the ids in hex.
  CopyCut(cMac, scanlib::ColonField(copy, 1));
  CopyCut(cIp, scanlib::ColonField(copy, 2));
  iVid = HexField(scanlib::ColonField(copy, 3));
  iPid = HexField(scanlib::ColonField(copy, 4));
  log_debug("MAC address: %s; IP address: %s; vid: %X; pid: %X", cMac, cIp, iVid, iPid);
  return COMM_SUCCESS;
}

int NetComm::setCommand(ICommand* pCmd) {
  if (!pCmd) return COMM_MISSING_ARGUMENT;
  pICmd = pCmd;
  return COMM_SUCCESS;
}

// ---- open and close ----

int NetComm::openDevice() {
  log_debug("IP selected is %s strlen is %d", cIp, static_cast<int>(std::strlen(cIp)));
  if (bConnected) {
    log_debug("[WARN] Already Connected");
    return COMM_SUCCESS;
  }
  in_addr address{};
  if (cIp[0] == '\0') {
    log_debug("[ERROR] IP is empty");
    return NET_BAD_ADDRESS;
  }
  // inet_pton takes a dotted IPv4 address only, so a host name is refused here, before a socket
  // exists.
  if (inet_pton(AF_INET, cIp, &address) != 1) {
    log_debug("[ERROR] Invalid IP: %s", cIp);
    return NET_BAD_ADDRESS;
  }
  iScanSock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (iScanSock < 0) {
    log_debug("[ERROR] Failed to created socket: %s", std::strerror(errno));
    return NET_OPEN_FAILED;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(timing_.port);
  peer.sin_addr = address;
  bool connected = false;
  for (int attempt = 0; attempt < timing_.connectTries && !connected; ++attempt) {
    log_debug("before connect(). fd: %d; IP: %s; port: %d", iScanSock, cIp, timing_.port);
    connected = connect(iScanSock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    if (connected) break;
    log_debug("[WARN] Connect attempt failed.");
    // No pause follows the last try: three tries mean three connects and two pauses.
    if (attempt + 1 < timing_.connectTries) {
      log_debug("before usleep(). %d ms", timing_.connectPauseUs);
      usleep(static_cast<useconds_t>(timing_.connectPauseUs));
      log_debug("Attempting to connect again");
    }
  }
  if (!connected) {
    log_debug("[ERROR] Exhausted connect retries");
    SocketWrapper::close(iScanSock);
    iScanSock = -1;
    return NET_OPEN_FAILED;
  }
  // Set before the intro exchange because closeDevice shuts the socket only while bConnected is
  // set; otherwise a scanner that stays silent would leak the descriptor.
  bConnected = true;
  log_debug("Now connected to the scanner");
  if (isTickled()) {
    log_debug("Tickle data arrived.");
    return COMM_SUCCESS;
  }
  log_debug("[ERROR] Not tickled. Closing device");
  closeDevice();
  return NET_OPEN_FAILED;
}

// Sends the intro message once, then waits up to tickleTries times for a header that passes
// CheckHeader. bTick remembers success until closeDevice, so later calls on the same connection
// return at once.
bool NetComm::isTickled() {
  if (bTick) {
    log_debug("Already tickled");
    return true;
  }
  log_debug("Not yet tickled; creating intro message...");
  unsigned char* tickle = nullptr;
  int length = 0;
  if (getTickleData(&tickle, &length) != 0) {
    log_debug("failed in creating intro message");
    return false;
  }
  const int sent = SocketWrapper::send(iScanSock, tickle, length, -1, -1, nullptr);
  // The array belongs to this method once getTickleData succeeds; freeing it before the result is
  // checked covers both the failed and the good send.
  delete[] tickle;
  if (sent < kHeader) {
    if (sent == SocketWrapper::SW_GONE) iScanSock = -1;
    log_debug("[ERROR] Unable to send intro message to scanner");
    return false;
  }
  for (int left = timing_.tickleTries - 1; left >= 0 && iScanSock >= 0; --left) {
    unsigned char answer[kHeader] = {};
    int size = kHeader;
    const int got = SocketWrapper::receive(iScanSock, answer, &size, true, Seconds(timing_.tickleWaitMs),
                                           Micros(timing_.tickleWaitMs), nullptr);
    // Marking the socket as gone also ends the loop through its iScanSock test, as further waits
    // could not succeed.
    if (got == SocketWrapper::SW_GONE) iScanSock = -1;
    if (got == kHeader && CheckHeader(answer, kHeader) == 0) {
      bTick = true;
      break;
    }
    if (got == kHeader) log_debug("[WARN] incorrect header;");
    log_debug("[WARN] tickle data not received. retries remaining: %d", left);
  }
  return bTick;
}

// May be called repeatedly or without a connection. A socket already marked -1 is not shut again,
// but the flags are still cleared, and held scan data is dropped in either case.
int NetComm::closeDevice() {
  if (bConnected) {
    log_debug("disallowing read/write on socket");
    if (iScanSock >= 0) {
      shutdown(iScanSock, SHUT_RDWR);
      SocketWrapper::close(iScanSock);
    }
    iScanSock = -1;
    bConnected = false;
    bTick = false;
  }
  if (ScanData) {
    log_debug("clearing scan data");
    ScanData.reset();
  }
  return COMM_SUCCESS;
}

// ---- messages ----

int NetComm::readFailed(int received) {
  // Forgetting the descriptor first makes closeDevice skip shutdown and close on it. Other
  // failures close the connection too, since after a timeout or a short read the place of the next
  // header in the stream is unknown.
  if (received == SocketWrapper::SW_GONE) {
    log_debug("[ERROR] connection to scanner has been severed");
    iScanSock = -1;
  }
  closeDevice();
  return COMM_READ_FAILED;
}

// Receives one message, header first. Gives COMM_SUCCESS, or 1 for a header that is not HBN3, with
// the connection kept, or COMM_READ_FAILED once readFailed has closed it. total is nonzero only on
// success.
int NetComm::readMessage(unsigned char* area, int areaSize, int* total) {
  *total = 0;
  unsigned char header[kHeader] = {};
  int size = kHeader;
  // The header and the payload are each received with this whole timeout, not with a shared one.
  const long s = Seconds(timing_.readTimeoutMs), us = Micros(timing_.readTimeoutMs);
  int got = SocketWrapper::receive(iScanSock, header, &size, true, s, us, nullptr);
  if (got < 0) return readFailed(got);
  if (got < kHeader) {
    log_debug("[WARN] less bytes have been read. needed: %d, received: %d", kHeader, got);
    return readFailed(got);
  }
  if (CheckHeader(header, kHeader) != 0) {
    log_debug("[WARN] not HBN3 header; ignoring");
    return 1;
  }
  std::uint32_t length = 0;
  hbn3PayloadLength(header, kHeader, length);
  log_debug("size of data part: %u", length);
  // Nothing is received for a length the area cannot take (also 2^31 and
  // more): the rest of such a message would be read as the next one.
  if (areaSize < kHeader || length > static_cast<std::uint32_t>(areaSize - kHeader)) {
    log_debug("[ERROR] message of %u bytes: the area holds %d; closing", length, areaSize);
    return readFailed(0);
  }
  // Copied only after the length check, so a refused message leaves the caller's area untouched.
  std::memcpy(area, header, kHeader);
  if (length > 0) {
    size = static_cast<int>(length);
    got = SocketWrapper::receive(iScanSock, area + kHeader, &size, true, s, us, nullptr);
    if (got < 0) return readFailed(got);
    if (got < static_cast<int>(length)) {
      log_debug("[ERROR] less bytes have been read. needed: %u, received: %d", length, got);
      log_debug("[ERROR] timeout must have elapsed");
      return readFailed(got);
    }
  }
  *total = kHeader + static_cast<int>(length);
  return COMM_SUCCESS;
}

// size holds the area's capacity on entry and a byte count on return, 0 on failure. A message with
// a payload counts header and payload; a lone header counts only the held bytes copied behind it.
// Success with a size of 0 is therefore possible, and callers have to look at the return value.
int NetComm::Read(unsigned char* pdata, int* size) {
  if (!pdata || !size) return COMM_MISSING_ARGUMENT;
  if (!bConnected || !bTick) {
    log_debug("device is closed, open first");
    return COMM_NOT_OPEN;
  }
  const int area = *size;
  *size = 0;
  int total = 0;
  if (readMessage(pdata, area, &total) != COMM_SUCCESS) {
    log_debug("[ERROR] reading data from device failed");
    return COMM_READ_FAILED;
  }
  log_debug("header received");
  hex_dump(pdata, kHeader);
  if (total > kHeader) {
    *size = total;
    log_debug("ret greater than 9. ret: %d, size: %d", total, *size);
  } else {
    log_debug("size is exactly 9 !!!!");
    // Reply bytes still held go behind the header; given the reply buffer
    // itself, nothing is appended.
    const int held = pdata == pGlobalBuff ? 0 : std::min(iGlobalSize, area - kHeader);
    if (held > 0) std::memcpy(pdata + kHeader, pGlobalBuff, static_cast<size_t>(held));
    iGlobalSize = 0;
    pdata[8] = static_cast<unsigned char>(held & 0xFF);
    *size = held;
  }
  log_debug("size: %d", *size);
  return COMM_SUCCESS;
}

// A short send counts as a failure but leaves the connection open; only SW_GONE closes it.
int NetComm::Write(unsigned char* pdata, int size) {
  if (!bConnected || !bTick) {
    log_debug("[WARN] No connection to device");
    return COMM_NOT_OPEN;
  }
  const int sent = SocketWrapper::send(iScanSock, pdata, size, -1, -1, nullptr);
  if (sent == SocketWrapper::SW_GONE) {
    iScanSock = -1;
    closeDevice();
  }
  return sent == size ? COMM_SUCCESS : COMM_WRITE_FAILED;
}

// ---- commands ----

int NetComm::writeCommand(int iCommand, CResponse* response) {
  // Sends a command and reads until a reply carries its id, at most kReplyPasses times. The result
  // is COMM_SUCCESS for ids outside the range that waits for a reply, an error code, or the id of
  // the last reply, which after the final pass may still be another command's. Callers have to
  // compare it with the id they sent.
  if (!pICmd) {
    log_debug("[ERROR] command object NULL");
    return COMM_MISSING_ARGUMENT;
  }
  if (iCommand == SCAN_CMD_START) ScanData.reset(new DataBuffer());
  const int written = WriteCommandBytes(*pICmd, iCommand, *this);
  if (written != COMM_SUCCESS) return written;
  // Replies are matched against the id the command object reports, not against iCommand.
  const int id = pICmd->getCommandId();
  // Every scan's image stream starts fresh.
  if (id == SCAN_CMD_START) destroyBuffer();
  if (id < SCAN_CMD_ADF_STATUS || id > SCAN_CMD_WAKE) return COMM_SUCCESS;
  // Stands in when the caller wants no reply, since the id still has to be read from one.
  CResponse own;
  CResponse* reply = response ? response : &own;
  int result = COMM_READ_FAILED;
  for (int pass = 0; pass < kReplyPasses; ++pass) {
    log_debug("entering read command after write command id %d", id);
    // Wipes what a longer earlier reply left behind. iGlobalSize then gives Read the capacity and
    // comes back as the byte count.
    std::memset(pGlobalBuff, 0, sizeof pGlobalBuff);
    iGlobalSize = kReplyArea;
    log_debug("Calling Read()");
    if (Read(pGlobalBuff, &iGlobalSize) != COMM_SUCCESS) {
      // A silent or lost scanner ends the exchange: the connection is closed
      // and further passes could only wait again.
      iGlobalSize = 0;
      result = COMM_READ_FAILED;
      break;
    }
    log_debug("global buffer contents:");
    hex_dump(pGlobalBuff, iGlobalSize);
    const unsigned char* replyBytes = pGlobalBuff;
    int replySize = iGlobalSize;
    // A reply with a valid header is passed on without that header and without bytes past its
    // payload: 50 bytes after the header with a payload of 40 leave 40. Other replies go on as
    // they are.
    if (CheckHeader(pGlobalBuff, iGlobalSize) == 0) {
      const int64_t payload = getHBNSize(pGlobalBuff, iGlobalSize);
      replyBytes += kHeader;
      replySize -= kHeader;
      if (payload >= 0 && replySize > payload) replySize = static_cast<int>(payload);
    }
    log_debug("Global Buff: %d", iGlobalSize);
    log_debug("Data Buff: %d", replySize);
    iGlobalSize = 0;
    reply->setHeader(replyBytes, replySize);
    result = reply->getReply();
    if (result == id) break;
  }
  return result;
}

// Unlike writeCommand, gives COMM_SUCCESS rather than the id once a reply matches iCommand. A
// message without an HBN3 header or a reply to another command uses up one pass; when the last
// pass ends that way the result is 1.
int NetComm::writeCommandAndWaitReply(int iCommand, CResponse* response) {
  if (!pICmd) {
    log_debug("command object is NULL");
    return COMM_MISSING_ARGUMENT;
  }
  const int written = WriteCommandBytes(*pICmd, iCommand, *this);
  if (written != COMM_SUCCESS) return written;
  CResponse own;
  CResponse* reply = response ? response : &own;
  int result = 1;
  for (int left = kReplyPasses - 1; left >= 0; --left) {
    log_debug("wait for reply for command id: %d. retries remaining: %d", iCommand, left);
    int total = 0;
    // A connection closed in the meantime gives COMM_NOT_OPEN, which ends the loop like every
    // other failure except 1.
    const int read = bConnected ? readMessage(pGlobalBuff, kReplyArea, &total) : COMM_NOT_OPEN;
    log_debug("after readMessage().  ret: %d", read);
    if (read != COMM_SUCCESS) {
      result = read;
      if (read != 1) break;
      continue;
    }
    reply->setHeader(pGlobalBuff, total);
    if (reply->getReply() == iCommand) return COMM_SUCCESS;
    result = 1;
  }
  return result;
}

// ---- image data ----

int NetComm::ReadImage(int* BytesRead, DataBuffer* Buffer, ImageData* ID) {
  // Reads one message and turns it into a status update or into image bytes in Buffer.
  // NET_READ_AGAIN asks for another call and NET_IMAGE_ENDS reports the end of the image;
  // COMM_READ_FAILED covers a failed read, a stream error and a failed SetRawData.
  if (!BytesRead || !Buffer || !pICmd) return COMM_MISSING_ARGUMENT;
  int size = kImageArea;
  const int read = Read(imageArea_.data(), &size);
  if (read != COMM_SUCCESS) {
    // A scanner that stopped sending, went away or sent a length the area
    // cannot take: a read error, not the end of the page.
    log_debug("[ERROR] unable to read image %d", read);
    return COMM_READ_FAILED;
  }
  const unsigned char* data = imageArea_.data() + kHeader;
  // Negative when Read reports 0 for a lone header; the size test below keeps such a message off
  // the direct path.
  int payload = size - kHeader;
  int got = HBN3_OK;
  // A whole message with nothing held in the reassembly buffer: its payload
  // is exactly what the reassembly would hand out, without two copies.
  if (size <= kHeader || getHeldSize() != 0 || getPendingSize() != 0 || CheckHeader(imageArea_.data(), size) != 0) {
    if (setHBNData(imageArea_.data(), size) != HBN3_OK) {
      if (--tickleCounter > 0) return NET_READ_AGAIN;
      tickleCounter = kTickleCounterStart;
      log_debug("[ERROR] unable to set/process HBN Data");
      return NET_IMAGE_ENDS;
    }
    got = getHBNData(payloadArea_.data(), &payload);
    if (got == HBN3_NO_DATA) return NET_READ_AGAIN;
    if (got == HBN3_STREAM_ERROR) return COMM_READ_FAILED;
    data = payloadArea_.data();
  }
  // Tested before anything is stored as image data, or a status record would end up among the
  // pixels.
  if (IsStatusRecord(data, payload)) {
    tickleCounter = kTickleCounterStart;
    return ApplyStatusRecord(*this, data, payload, ID);
  }
  log_debug("image data acquired");
  // writeCommand makes a new ScanData at a scan start, but closeDevice drops it, so it can be
  // absent here.
  if (!ScanData) ScanData.reset(new DataBuffer());
  if (!ScanData->SetRawData(data, payload)) return COMM_READ_FAILED;
  const int stripped = StripScanData(*pICmd, *ScanData, *Buffer, BytesRead);
  if (stripped != 0) return stripped;
  // A partial payload has already gone to Buffer at this point and is reported as the end of the
  // image.
  return got == HBN3_PARTIAL ? NET_IMAGE_ENDS : got;
}

// ---- discovery ----

std::string NetComm::MakeDeviceName(const NValueObjects& vo) {
  // The layout has to match setDevice, which splits it at ':'. The ids are bare hex, so a vid of
  // 4660 is written as 1234. A name that does not fit is cut to kNameSize - 1 characters.
  char name[kNameSize] = {};
  std::snprintf(name, sizeof name, "%s/%s/libnet:%s:%s:%X:%X", scanlib::SafeNameField(vo.getManufacturer()).c_str(),
                scanlib::SafeNameField(vo.getModel()).c_str(), vo.getMac().c_str(), vo.getIp().c_str(), vo.getVid(),
                vo.getPid());
  return name;
}

// Fills vo only when the answer has ids, a model and a manufacturer, so a rejected datagram leaves
// it unchanged.
bool NetComm::parseAnswer(const unsigned char* data, int size, const sockaddr_in* from,
                          const cvn::discovery::Settings& settings, NValueObjects& vo) {
  if (!data || size <= 0) return false;
  cvn::discovery::ParseOptions options = settings.parseOptions();
  options.adapterNameIsModel = true;
  cvn::discovery::Answer answer;
  // The answer counts only from its own address, so no host can announce
  // a scanner at an address of its choosing.
  if (!cvn::discovery::readDevice(data, static_cast<size_t>(size), from, options, answer)) return false;
  if (!answer.hasIds || answer.model.empty() || answer.manufacturer.empty()) return false;
  vo.setIp(answer.ip);
  vo.setMac(answer.mac);
  vo.setModel(answer.model);
  vo.setManufacturer(answer.manufacturer);
  vo.setVid(answer.vid);
  vo.setPid(answer.pid);
  return true;
}

// pList must point to a SaneConfReader. The caller owns the returned array and each name in it,
// all from calloc, and releases them with free. COMM_SUCCESS with a count of 0 means that no
// listed scanner answered in time or that the names could not be allocated.
int NetComm::getScanners(char*** pdata, int* count, void* pList) {
  if (!pdata || !count) return COMM_MISSING_ARGUMENT;
  *pdata = nullptr;
  *count = 0;
  const auto* conf = static_cast<const SaneConfReader*>(pList);
  if (!conf) return COMM_MISSING_ARGUMENT;
  const cvn::discovery::Settings& settings = conf->GetNetSettings().discovery;
  const int fd = cvn::discovery::openQuerySocket(settings.localPort());
  if (fd < 0) {
    log_debug("[ERROR] broadcast errorr");
    return NET_BIND_FAILED;
  }
  int result = COMM_SUCCESS;
  if (cvn::discovery::sendToBroadcast(fd, cvn::discovery::kQuery, cvn::discovery::kQuerySize, settings,
                                      settings.broadcastPort) < 1) {
    log_debug("[ERROR] sendto return an error");
    result = NET_SEND_FAILED;
  }
  // One fixed deadline covers all answers: the time left is worked out again on each turn, so a
  // steady flow of datagrams cannot keep the search going. The steady clock ignores changes to the
  // system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.budgetMs);
  while (result == COMM_SUCCESS) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    timeval timeout{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
    // select overwrites the set, so it is rebuilt on each turn.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const int ready = select(fd + 1, &readable, nullptr, nullptr, &timeout);
    log_debug("ret is %d and timeout is %d", ready, static_cast<int>(timeout.tv_sec));
    if (ready < 0 && errno == EINTR) continue;
    // Zero is the end of the budget, below zero an error; both keep the scanners found so far.
    if (ready <= 0) break;
    unsigned char datagram[kDatagramSize];
    sockaddr_in from{};
    const ssize_t n = cvn::discovery::receiveDatagram(fd, datagram, sizeof datagram, from);
    log_debug("after recvfrom(). ret: %d", static_cast<int>(n));
    if (n <= 0) continue;
    log_debug("data is from: %s", cvn::discovery::addressText(from).c_str());
    NValueObjects vo;
    if (!parseAnswer(datagram, static_cast<int>(n), &from, settings, vo)) continue;
    log_debug("parsing udp packets");
    // A network scanner counts only if a usb line of the configuration lists its vid and pid.
    if (!conf->isFound(static_cast<int>(vo.getVid()), static_cast<int>(vo.getPid()))) continue;
    list.push_back(vo);
  }
  ::close(fd);
  log_debug("list size is %d", static_cast<int>(list.size()));
  if (list.empty()) return result;
  auto** names = static_cast<char**>(std::calloc(list.size(), sizeof(char*)));
  if (!names) return result;
  int made = 0;
  for (const NValueObjects& vo : list) {
    names[made] = static_cast<char*>(std::calloc(kNameSize, 1));
    // When memory runs out, the names made so far are still returned, and count covers just those.
    if (!names[made]) break;
    std::snprintf(names[made], kNameSize, "%s", MakeDeviceName(vo).c_str());
    log_debug("mac is %s", vo.getMac().c_str());
    log_debug("model is %s", vo.getModel().c_str());
    log_debug("ip is %s", vo.getIp().c_str());
    ++made;
  }
  *pdata = names;
  *count = made;
  return result;
}
