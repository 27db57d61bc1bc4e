/*
 * Builds the byte frames sent to a scanner for the command held in iCmd. getCommandData is the
 * main path: getCommand checks the id and copies its fixed 8-byte record, then the switch adds the
 * parameters that command carries and HandOut passes the finished frame to the caller. ICommand
 * supplies the login name, the save path and the NPA wrapping, while the application list is read
 * from an XML file for each request.
 */
#include "demon/icommand.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <cvn/bytereader.h>
#include "demon/config.h"
#include "demon/xmlparser.h"
#include "scanlib/icommand.h"

namespace demon {

// The row number is the command id, since RecordOf returns ids in range unchanged; rows must not
// be reordered. Bytes 4 and 5 are zero throughout and are filled in by RecordWith.
const unsigned char AIO_ESC_CMD[MON_RECORD_COUNT][MON_RECORD_SIZE] = {
    {0x1B, 0x53, 0x05, 0x00, 0x00, 0x00, 0x80, 0x00},  // 0 lock
    {0x1B, 0x53, 0x06, 0x00, 0x00, 0x00, 0x80, 0x00},  // 1 unlock
    {0x1B, 0x53, 0x07, 0x00, 0x00, 0x00, 0x80, 0x00},  // 2 application list
    {0x1B, 0x44, 0x02, 0x00, 0x00, 0x00, 0x80, 0x00},  // 3 code page
    {0x1B, 0x44, 0x03, 0x00, 0x00, 0x00, 0x80, 0x00},  // 4
    {0x1B, 0x53, 0x0A, 0x00, 0x00, 0x00, 0x80, 0x00},  // 5
    {0x1B, 0x53, 0x0B, 0x00, 0x00, 0x00, 0x80, 0x00},  // 6 scan parameters
    {0x1B, 0x53, 0x0C, 0x00, 0x00, 0x00, 0x80, 0x00},  // 7
    {0x1B, 0x44, 0x04, 0x00, 0x00, 0x00, 0x80, 0x00},  // 8 wake
    {0x1B, 0x47, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00},  // 9 workflow request
    {0x1B, 0x47, 0x02, 0x00, 0x00, 0x00, 0x80, 0x00},  // 10 workflow status
    {0x1B, 0x53, 0x0F, 0x00, 0x00, 0x00, 0x80, 0x00},  // 11
};

namespace {

constexpr int kLengthAt = 4;
constexpr unsigned char kNpaFlag = 0x00;

// The record a command id is built on: the status variants are workflow
// statuses, whose answer is the one their links wait for.
int RecordOf(int id) {
  if (id >= 0 && id < MON_RECORD_COUNT) return id;
  if (id >= MON_STATUS_FILE_ERROR && id <= MON_STATUS_153) return MON_WORKFLOW_STATUS;
  return -1;
}

// A frame: the command's record with `parameters` after it and their
// length in bytes 4-5.
std::vector<unsigned char> RecordWith(int record, const std::vector<unsigned char>& parameters) {
  std::vector<unsigned char> frame(MON_RECORD_SIZE + parameters.size());
  std::copy(AIO_ESC_CMD[record], AIO_ESC_CMD[record] + MON_RECORD_SIZE, frame.begin());
  std::copy(parameters.begin(), parameters.end(), frame.begin() + MON_RECORD_SIZE);
  // Low byte first: 300 parameter bytes are stored as 0x2C, 0x01.
  frame[kLengthAt] = static_cast<unsigned char>(parameters.size());
  frame[kLengthAt + 1] = static_cast<unsigned char>(parameters.size() >> 8);
  return frame;
}

// The workflow status: one parameter byte by its length field, the status
// in the byte after it (byte 9), as the device has always been sent it.
std::vector<unsigned char> StatusFrame(int status) {
  std::vector<unsigned char> frame = RecordWith(MON_WORKFLOW_STATUS, {0x00, static_cast<unsigned char>(status)});
  // RecordWith has counted both parameter bytes, so the length is put back to 1. For status 3,
  // bytes 4 to 9 become 01 00 80 00 00 03.
  frame[kLengthAt] = 1;
  return frame;
}

int HandOut(const std::vector<unsigned char>& bytes, std::unique_ptr<unsigned char[]>& out, int& length) {
  out.reset(new (std::nothrow) unsigned char[bytes.size()]);
  if (!out) return ICommand::CMD_NO_MEMORY;
  std::memcpy(out.get(), bytes.data(), bytes.size());
  length = static_cast<int>(bytes.size());
  return ICommand::CMD_OK;
}

}  // namespace

// Unlike RecordOf, this passes unknown ids through unchanged and does not reject them.
int ExpectedReply(int id) { return id >= MON_STATUS_FILE_ERROR && id <= MON_STATUS_153 ? MON_WORKFLOW_STATUS : id; }

// Nine fixed bytes, the last being the entry count, are followed by one block per application: its
// number from 1, the name's size in bytes, and the name at two bytes per character. A first entry
// "Fax" becomes 01 06 00 46 00 61 00 78 00; alone in the list it makes 18 parameter bytes and a
// 26-byte frame.
std::vector<unsigned char> AppListFrame(const XMLParser& list) {
  const int count = list.getAppCtr();
  std::vector<unsigned char> parameters;
  parameters.reserve(9 + 3 * static_cast<std::size_t>(count) + 2 * static_cast<std::size_t>(list.getTotalNameLength()));
  parameters.assign(6, 0);
  parameters.push_back(0x01);
  parameters.push_back(0x01);
  parameters.push_back(static_cast<unsigned char>(count));
  for (int i = 0; i < count; ++i) {
    const std::string& name = list.entry(i)->appName();
    const std::size_t units = 2 * name.size();
    parameters.push_back(static_cast<unsigned char>(i + 1));
    parameters.push_back(static_cast<unsigned char>(units));
    parameters.push_back(static_cast<unsigned char>(units >> 8));
    for (const char c : name) {
      parameters.push_back(static_cast<unsigned char>(c));
      parameters.push_back(0);
    }
  }
  return RecordWith(MON_APP_LIST, parameters);
}

// ---- ICommand ----

ICommand::ICommand() {
  // A daemon has no controlling terminal, so getlogin finds no name; the
  // user of the process is the one its scan files are named after.
  if (getlogin_r(pLogin, iLoginLength) != 0) {
    // Leaves a valid empty name if the password lookup fails as well.
    pLogin[0] = '\0';
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
      std::snprintf(pLogin, iLoginLength, "%s", found->pw_name);
    }
  }
  const std::string& dir = Settings().scanDir;
  const bool slash = !dir.empty() && dir.back() == '/';
  std::snprintf(pSavePath, sizeof pSavePath, "%s%s", dir.c_str(), slash ? "" : "/");
  // Measured from the buffer and not from the setting, so it stays right if snprintf had to cut
  // the path. A scanDir of "/tmp" is stored as "/tmp/" and gives 5.
  iPathLength = static_cast<int>(std::strlen(pSavePath));
  log_debug("login name is %s strlen %d path is %s", pLogin, static_cast<int>(std::strlen(pLogin)), pSavePath);
}

void ICommand::setNpa(int npa) { log_debug("%s -> set npa = %d", "virtual void ICommand::setNpa(int)", npa); }

void ICommand::setVersion(int version) {
  log_debug("%s -> set version = %d", "virtual void ICommand::setVersion(int)", version);
  iVer = version;
}

// len goes in as the size of bytes and comes out as the size of the whole packet. On failure it
// keeps its value, so a caller must test the result before using packet.
int ICommand::addNPA(std::unique_ptr<unsigned char[]>& packet, const unsigned char* bytes, int& len) {
  log_debug("%s -> adding npa to command", "ICommand");
  const int total = ScanNpaPacketSize(len);
  if (total == 0) return CMD_NO_MEMORY;
  packet.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(total)]);
  if (!packet || !WriteScanNpaPacket(bytes, len, kNpaFlag, packet.get(), total)) {
    packet.reset();
    return CMD_NO_MEMORY;
  }
  len = total;
  return CMD_OK;
}

ICommand* ICommand::createCmdInstance(int) { return nullptr; }

// ---- Cmd420 ----

Cmd420::Cmd420() { setVersion(420); }

// Only the pointer to the product name is kept, so the caller's string must outlive this object.
Cmd420::Cmd420(const char* product) : pProductName(product) {
  setVersion(420);
  setXmlPath(Settings().appList.c_str());
  log_debug("xml path is now %s", xmlPath);
  log_debug("product name now is %s", pProductName ? pProductName : "");
}

void Cmd420::setXmlPath(const char* path) { std::snprintf(xmlPath, sizeof xmlPath, "%s", path ? path : ""); }

void Cmd420::appendData(unsigned char*) { log_debug("Command -> append selected options"); }

// Gives the bare record with its length field still zero. A status variant gets the workflow
// status record; an id without a record fails before anything is allocated.
int Cmd420::getCommand(std::unique_ptr<unsigned char[]>& record) {
  log_debug("command is is %d", iCmd);
  const int r = RecordOf(iCmd);
  if (r < 0) return CMD_FAILED;
  log_debug("creating buffer");
  record.reset(new (std::nothrow) unsigned char[MON_RECORD_SIZE]);
  if (!record) return CMD_NO_MEMORY;
  log_debug("copying data to new buffer");
  std::memcpy(record.get(), AIO_ESC_CMD[r], MON_RECORD_SIZE);
  return CMD_OK;
}

// frame and length are cleared first, so a failure cannot leave an earlier frame behind. A failure
// in getCommand is reported as CMD_FAILED whatever its cause, including lack of memory.
int Cmd420::getCommandData(std::unique_ptr<unsigned char[]>& frame, int& length) {
  log_debug("entering getCommandData");
  frame.reset();
  length = 0;
  std::unique_ptr<unsigned char[]> record;
  if (getCommand(record) != CMD_OK) return CMD_FAILED;
  log_debug("retrieve command id %d", iCmd);
  log_debug("xml path is %s", xmlPath);
  const int id = iCmd;
  const int r = RecordOf(id);
  const std::vector<unsigned char> bare(record.get(), record.get() + MON_RECORD_SIZE);
  switch (id) {
    case MON_LOCK:
    case MON_UNLOCK:
    case MON_WAKE:
    case MON_CMD_11:
      log_debug("get lock, wake, unlock commands");
      return HandOut(bare, frame, length);
    case MON_CMD_7:
      return HandOut(bare, frame, length);
    case MON_CMD_4:
    case MON_CMD_5:
      // These commands succeed without a frame: the caller gets CMD_OK with a null pointer and
      // length 0, and must check for that before sending.
      return CMD_OK;
    case MON_CODE_PAGE:
      // The whole frame is 1B 44 02 00 02 00 80 00 FE FF, with the 2 in byte 4 counting the added
      // bytes.
      return HandOut(RecordWith(r, {0xFE, 0xFF}), frame, length);
    case MON_WORKFLOW_REQUEST:
      return HandOut(RecordWith(r, {0x01}), frame, length);
    case MON_SCAN_PARAMS: {
      // The path follows its own length and is not null-terminated. For "/tmp/" the parameters are
      // 03 05 00 and the five characters, so the frame's length field holds 8.
      std::vector<unsigned char> parameters = {0x03, static_cast<unsigned char>(iPathLength), 0x00};
      parameters.insert(parameters.end(), pSavePath, pSavePath + iPathLength);
      return HandOut(RecordWith(r, parameters), frame, length);
    }
    case MON_APP_LIST:
      return appListFrame(frame, length);
    default:  // workflow status and its variants
      // The variants carry their status in the id itself: 153 sends status 3. The plain workflow
      // status sends 0.
      return HandOut(StatusFrame(id == MON_WORKFLOW_STATUS ? 0 : id - 150), frame, length);
  }
}

int Cmd420::appListFrame(std::unique_ptr<unsigned char[]>& frame, int& length) {
  log_debug("Processing get app list request from scanner...");
  XMLParser list;
  // The file is parsed anew for each request, so an edited list takes effect without a restart. If
  // parsing fails, frame stays empty as getCommandData left it.
  if (list.ParseXML(xmlPath) != 0) {
    log_debug("error parsing app list file");
    return CMD_FAILED;
  }
  const int count = list.getAppCtr();
  const int names = list.getTotalNameLength();
  log_debug("total name length: %d", names);
  log_debug("data part size: %d", 3 * count + 2 * names);
  log_debug("message size: %d", 17 + 3 * count + 2 * names);
  // The loop serves logging alone, so it is skipped when debug output is off.
  if (CLogger::debugOn()) {
    for (int i = 0; i < count; ++i) {
      const std::string& name = list.entry(i)->appName();
      log_debug("app name: %s. size: %d", name.c_str(), static_cast<int>(name.size()));
    }
  }
  const int result = HandOut(AppListFrame(list), frame, length);
  log_debug("Done processing get app list request from scanner...");
  return result;
}

}  // namespace demon
