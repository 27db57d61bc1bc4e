/*
 * Turns the report record of a button event into actions: sending the application list, opening a
 * workflow URL, or scanning into a file and handing it to a program. ReportHandler cuts the eight
 * request bytes out of the record and creates the report type they name, whose processResponse
 * talks to the device through ICommunication. Commands go out in fixed sequences, each needing its
 * own answer before the next, and the last answer supplies the scan options. Scans run after the
 * link has been closed again, and programs are started through Runner with separate arguments.
 */
#include "demon/reporthandler.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "demon/config.h"
#include "demon/cresponse.h"
#include "demon/icommand.h"
#include "demon/process.h"
#include "demon/scanfiles.h"
#include "demon/xmlparser.h"

namespace demon {

namespace {

// The request lies in bytes 20 to 27 of the record, so a record needs at least 28 bytes.
constexpr int kRecordRequestAt = 20;
constexpr int kRequestSize = 8;
constexpr int kFollowUpReadSize = 64;
// Longer media names are cut to this many characters before they become an argument.
constexpr std::size_t kMediaMax = 47;
// With this button press ReportType_2 reports success without opening the device.
constexpr int kIgnoredButtonPress = 153;

// One command of a fixed sequence: its log line, its id (which is also the
// answer it must bring) and the line that reports its failure.
struct Step {
  const char* log;
  int command;
  const char* failure;
};

constexpr Step kListSteps[] = {
    {"sending wake", MON_WAKE, "unable to wake scanner"},
    {"sending lock", MON_LOCK, "unable to lock the scanner"},
    {"sending code page", MON_CODE_PAGE, "unable to set code page"},
    {"sending scan to list", MON_APP_LIST, "unable to send scan list application"},
    {"sending unlock", MON_UNLOCK, "unable to unlock the scanner"},
};
// The same commands as in kListSteps; only the failure texts differ.
constexpr Step kListStepsType2[] = {
    {"sending wake", MON_WAKE, "[COMM ERROR] unable to wake scanner"},
    {"sending lock", MON_LOCK, "[COMM ERROR] unable to lock the scanner"},
    {"sending code page", MON_CODE_PAGE, "unable to set code page"},
    {"sending scan to list", MON_APP_LIST, "unable to send scan list application"},
    {"sending unlock", MON_UNLOCK, "[COMM ERROR] unable to unlock the scanner"},
};
constexpr Step kScanParameterSteps[] = {
    {"sending wake", MON_WAKE, "error in sending wake commands to printer"},
    {"acquiring scan parameters", MON_SCAN_PARAMS, "error in acquiring scan parameters from the scanner"},
};

// Sends the steps in order with one answer object; the first failure is
// logged, closes the device and gives 1.
template <std::size_t N>
int SendSteps(CLogger& log, ICommunication* comm, const Step (&steps)[N], CResponse& reply) {
  for (const Step& s : steps) {
    log.log_debug("%s", s.log);
    // writeCommand returns the id of the answer, so an unexpected answer counts as a failure just
    // like a broken link. The same reply object serves all steps and ends up holding the last
    // answer, which for the scan-parameter steps is the one the callers evaluate.
    if (comm->writeCommand(s.command, &reply) != s.command) {
      log.log_debug("%s", s.failure);
      comm->closeDevice();
      return REQUEST_FAILED;
    }
  }
  return REQUEST_DONE;
}

std::string Capitalised(const char* text) {
  std::string s = text ? text : "";
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 may have.
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The options of a decoded scan-parameters answer.
ScanRequest ScanOptionsOf(CResponse& reply) {
  ScanRequest s;
  const int destination = reply.getButton2Int();
  s.toFile = destination == D_BUTTON2_SCAN_TO_FILE_COLOR || destination == D_BUTTON2_SCAN_TO_FILE_GREY;
  // The two scan-to-file destinations take the paper size as the medium, the others the scan size.
  const std::string media(s.toFile ? reply.getPaperSize() : reply.getScanSize());
  s.options = {"--resolution", std::to_string(reply.getScanRes()), "--mode", reply.getButton2(), "--media",
               media.substr(0, kMediaMax)};
  s.extension = reply.getFileType();
  return s;
}

// A scan program (scanimage or a scan script): the configured backend and
// the monitor's device name, then the scan options.
ProgramCall ScanCall(const std::string& program, const std::string& device, const ScanRequest& scan,
                     std::vector<std::string> env) {
  // The device is one argument made of backend and name: backend "x" and device "libnet/abc" give
  // "x:libnet/abc". The output stays the inherited one (-1) unless the caller sets a descriptor.
  ProgramCall call{program, {"-d", Settings().backend + ":" + device}, std::move(env), -1};
  call.args.insert(call.args.end(), scan.options.begin(), scan.options.end());
  return call;
}

// "/a" becomes "/a/", "/a/" stays as it is, and an empty directory becomes "/".
std::string WithSlash(const std::string& dir) { return !dir.empty() && dir.back() == '/' ? dir : dir + "/"; }

// The absolute path of the application-list entry named `app`.
bool ApplicationPath(const std::string& app, std::string& path) {
  XMLParser list;
  if (list.ParseXML(Settings().appList.c_str()) != 0) return false;
  for (int i = 0; i < list.getAppCtr(); ++i) {
    const ValueObjects* e = list.entry(i);
    if (e->appName() != app) continue;
    path = e->getPath();
    // The first entry with the name decides; a later one of the same name is not tried even if
    // this path is empty or relative. Relative paths are turned down because the runner starts
    // absolute ones only.
    return !path.empty() && path.front() == '/';
  }
  return false;
}

}  // namespace

bool IsWorkflowUrl(const std::string& url) {
  if (url.size() > kMaxWorkflowUrl) return false;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // Refuses the space, the control characters and DEL, while bytes from 0x80 up pass. The
    // unsigned value is needed, as those bytes could otherwise be negative and fall under the
    // first test.
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

// ---- ReportHandler ----

ReportHandler::ReportHandler(ICommunication* comm, const unsigned char* record, int size) : pComm(comm) {
  if (record && size > 0) pData.assign(record, record + size);
  // -1 marks a handler without data; processReport then fails on the length check.
  iSize = record && size > 0 ? size : -1;
}

ReportHandler::~ReportHandler() = default;

// Replaces the record so that one handler can serve many events. Null is refused and keeps the old
// record, while a size of 0 or less empties it.
int ReportHandler::setReportData(const unsigned char* record, int size) {
  if (!record) return 1;
  pData.assign(record, record + (size > 0 ? size : 0));
  iSize = size > 0 ? size : -1;
  return 0;
}

int ReportHandler::setComm(ICommunication* comm) {
  if (!comm) return 1;
  pComm = comm;
  return 0;
}

// An index outside the record gives -1, so callers need no length check of their own.
int ReportHandler::byteAt(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < pData.size() ? pData[static_cast<std::size_t>(index)] : -1;
}

int ReportHandler::getPortInfo() const {
  // Reads the same selector byte that NetMon uses for its port, but answers with fixed numbers; a
  // record too short to hold it gives -1.
  switch (byteAt(3)) {
    case -1: return -1;
    case 2: return 9102;
    case 4: return 9103;
    case 8: return 9104;
    default: return 9100;
  }
}

// Handles the stored record once, from the cut to the end of the action, and returns that action's
// result. The type object lives only for this call.
int ReportHandler::processReport() {
  if (!pComm) return REQUEST_FAILED;
  if (pData.size() < static_cast<std::size_t>(kRecordRequestAt + kRequestSize)) {
    log_debug("report record of %d bytes holds no request", iSize);
    return REQUEST_FAILED;
  }
  // The type objects index into this copy, so their byte 0 is byte 20 of the record.
  pReport.assign(pData.begin() + kRecordRequestAt, pData.begin() + kRecordRequestAt + kRequestSize);
  for (int i = 0; i < kRequestSize; ++i) log_debug("rh is %X %d", pData[static_cast<std::size_t>(kRecordRequestAt + i)], i);
  for (int i = 0; i < kRequestSize; ++i) log_debug("pr is %X %d", pReport[static_cast<std::size_t>(i)], i);
  const unsigned char* r = pReport.data();
  switch (getReportType()) {
    case 1:
      log_debug("creating report type 1");
      // Byte 2 carries resolution and scan size together, byte 6 selects the action; byte 4 is not
      // passed on.
      pRequest.reset(new ReportType_1(pComm, r[2], r[3], r[5], r[6], r[7]));
      break;
    case 2:
      log_debug("creating report type 2");
      pRequest.reset(new ReportType_2(pComm, r[3], r[6], r[7]));
      break;
    case 3:
      log_debug("creating report type 3");
      pRequest.reset(new ReportType_3(pComm, r, kRequestSize));
      break;
    case 4:
      log_debug("creating report type 4");
      pRequest.reset(new ReportType_4(pComm, r, kRequestSize));
      break;
    default:
      log_debug("report type %d is not handled", getReportType());
      pReport.clear();
      return REQUEST_FAILED;
  }
  const int result = pRequest->processResponse();
  pReport.clear();
  pRequest.reset();
  return result;
}

// ---- ReportType_1 ----

ReportType_1::ReportType_1(ICommunication* comm, int scanRes, int hid, int button, int button2, int button3)
    : pComm(comm), iScanRes(scanRes), iHid(hid), iButton(button), iButton2(button2), iButton3(button3) {
  if (comm) {
    // pMac receives the full device name from getDevice, which for NetMon is "libnet/" and the
    // mac, ready for the scan program's -d argument.
    pProduct = Capitalised(comm->getProduct());
    pMac = comm->getDevice();
  }
}

// One byte holds two codes: with 0x32 the low half gives resolution code 2 and the high half, read
// in getScanSize, size code 3.
int ReportType_1::getScanRes() const { return ResolutionDpi(iScanRes & 0x0F); }

const char* ReportType_1::getScanSize() {
  std::snprintf(pSize, sizeof pSize, "%s", ScanSizeMedia((iScanRes >> 4) & 0x0F));
  return pSize;
}

// Opens the link, runs the action chosen by the second button value and closes the link whatever
// the result. Values without an action count as done. An action may already have closed the link
// itself; NetMon accepts the second close.
int ReportType_1::processResponse() {
  if (!pComm || pComm->openDevice() != LINK_OK) return REQUEST_FAILED;
  log_debug("processing report type 1");
  int result = REQUEST_DONE;
  switch (iButton2) {
    case 9: result = processWorkFlow(); break;
    case 8: result = processScanList(); break;
    case 1:
    case 2:
    case 3: result = processScanRequest(); break;
    default: break;
  }
  pComm->closeDevice();
  return result;
}

int ReportType_1::processScanList() {
  CResponse reply;
  return SendSteps(*this, pComm, kListSteps, reply);
}

// Wakes the device, asks for its workflow and reports back whether the browser could be started.
// The device gets a status in both cases, but the method succeeds only if the start and the status
// exchange both did.
int ReportType_1::processWorkFlow() {
  CResponse reply;
  if (pComm->writeCommand(MON_WAKE, &reply) != MON_WAKE) {
    log_debug("unable to wake scanner");
    return REQUEST_FAILED;
  }
  if (pComm->writeCommand(MON_WORKFLOW_REQUEST, &reply) != MON_WORKFLOW_REQUEST) {
    log_debug("unable to process auto print get");
    return REQUEST_FAILED;
  }
  const int id = reply.getWorkFlowId();
  if (id < 0) return REQUEST_FAILED;
  // Other workflow kinds need nothing from this side and count as done, while a negative id means
  // that the answer held none.
  if (id != WORKFLOW_OPEN_URL) return REQUEST_DONE;
  std::string url;
  int length = 0;
  if (reply.getWorkFlowFile(url, length) != CResponse::RESPONSE_OK) return REQUEST_FAILED;
  log_debug("url location is %s", url.c_str());
  log_debug("url length is %d", length);
  bool started = false;
  if (IsWorkflowUrl(url)) {
    // The URL is a single argument and meets no shell, so characters such as & or ; have no
    // special effect.
    const ProgramCall browser{Settings().browser, {url}, {}, -1};
    pWorkFlow = browser.text();
    log_debug("workflow url launch now is %s", pWorkFlow.c_str());
    // Started in the background because the device is still waiting for the status sent below.
    started = Runner().StartInBackground(browser);
  } else {
    // No program ran, so errno is set here to give the log line below a fitting reason.
    errno = EINVAL;
    log_debug("workflow url refused");
  }
  log_debug("return after launching url is %d", started ? 0 : 1);
  log_debug("error is %s", started ? "none" : std::strerror(errno));
  if (!started) {
    // The error status is a different command, yet its answer carries the same id as that of the
    // normal status. The result stays a failure even if the device accepts it.
    if (pComm->writeCommand(MON_STATUS_FILE_ERROR, &reply) != MON_WORKFLOW_STATUS) {
      log_debug("unable to send auto print file error status");
    }
    return REQUEST_FAILED;
  }
  if (pComm->writeCommand(MON_WORKFLOW_STATUS, &reply) != MON_WORKFLOW_STATUS) {
    log_debug("unable to send auto print normal status");
    return REQUEST_FAILED;
  }
  return REQUEST_DONE;
}

// Prepares the scan call and creates the file for its output. On success the caller owns the open
// descriptor in pnmFd and must close it; on failure it is -1.
int ReportType_1::fillScanParam(CResponse* reply, ScanRequest& scan, int& pnmFd) {
  pnmFd = -1;
  if (!reply) return REQUEST_FAILED;
  scan = ScanOptionsOf(*reply);
  pnmFd = CreateScanFile(Settings().scanDir, pComm->getLoginName(), "pnm", pFileName);
  if (pnmFd < 0) {
    log_debug("no scan file in %s", Settings().scanDir.c_str());
    return REQUEST_FAILED;
  }
  scanImage = ScanCall(Settings().scanimage, pMac, scan, {});
  scanImage.stdoutFd = pnmFd;
  // A readable form for the log. The redirection in it is never interpreted: the output reaches
  // the file through stdoutFd.
  pScanImage = scanImage.text() + " > " + pFileName;
  return REQUEST_DONE;
}

int ReportType_1::processScanRequest() {
  CResponse reply;
  if (SendSteps(*this, pComm, kScanParameterSteps, reply) != REQUEST_DONE) return REQUEST_FAILED;
  // The parameters are in hand, so the link is released before a scan that may take long.
  pComm->closeDevice();
  std::string app;
  int length = 0;
  if (reply.getSelectedApp(app, length) != CResponse::RESPONSE_OK) return REQUEST_FAILED;
  ScanRequest scan;
  int pnm = -1;
  if (fillScanParam(&reply, scan, pnm) != REQUEST_DONE) return REQUEST_FAILED;
  log_debug("%s", pScanImage.c_str());
  const ProgramOutcome out = Runner().RunAndWait(scanImage);
  // The scan program had its own copy of the descriptor, so this one can be closed whatever the
  // outcome.
  close(pnm);
  log_debug("return for scanimage %d", out.status);
  if (!out.started || out.status != 0) {
    // A failed scan may leave a partial or empty file behind, which must not remain in the scan
    // directory.
    unlink(pFileName.c_str());
    return REQUEST_FAILED;
  }
  std::string file = pFileName;
  if (scan.toFile) {
    const std::string converted = convert(scan);
    // If the conversion fails, the raw scan is passed on instead. After a successful one the raw
    // file stays beside the converted one.
    if (!converted.empty()) file = converted;
  }
  // The scan is already saved at this point, so an application that can't be found or started does
  // not make the request fail.
  startApplication(app, file);
  return REQUEST_DONE;
}

// The scan converted into a new file named by the daemon; "" when it is not
// (an unknown file type, no file, a failing converter).
std::string ReportType_1::convert(const ScanRequest& scan) {
  pTempFile.clear();
  if (scan.extension.empty()) {
    log_debug("no file type for the conversion, %s kept", pFileName.c_str());
    return {};
  }
  std::string target;
  const int fd = CreateScanFile(Settings().scanDir, pComm->getLoginName(), scan.extension, target);
  if (fd < 0) return {};
  // Creating the file has reserved its name; the converter opens it by that name, so the
  // descriptor is not needed.
  close(fd);
  const ProgramCall converter{Settings().converter, {pFileName, target}, {}, -1};
  log_debug("%s", converter.text().c_str());
  const ProgramOutcome out = Runner().RunAndWait(converter);
  log_debug("return for convert %d", out.status);
  if (!out.started || out.status != 0) {
    unlink(target.c_str());
    return {};
  }
  pTempFile = target;
  return target;
}

void ReportType_1::startApplication(const std::string& app, const std::string& file) {
  if (app.empty()) {
    log_debug("no application picked, %s kept", file.c_str());
    return;
  }
  std::string path;
  // The name sent by the device is only a key into the configured list, and the path to run comes
  // from there.
  if (!ApplicationPath(app, path)) {
    log_debug("\"%s\" is no application of the list, nothing started", app.c_str());
    return;
  }
  const ProgramCall application{path, {file}, {}, -1};
  log_debug("%s", application.text().c_str());
  Runner().StartInBackground(application);
}

// ---- ReportType_2 ----

ReportType_2::ReportType_2(ICommunication* comm, int hidRequest, int buttonPress, int hostNumber)
    : pComm(comm), iHidRequest(hidRequest), iButtonPress(buttonPress), iHostNumber(hostNumber) {
  log_debug(SL_POS SL_METHOD_START, SL_WHERE);
  if (comm) {
    pProduct = Capitalised(comm->getProduct());
    pMac = comm->getDevice();
  }
  log_debug(SL_POS "iHid is %d", SL_WHERE, iHidRequest);
  log_debug(SL_POS "iButton is %d", SL_WHERE, iButtonPress);
  log_debug(SL_POS "iHost is %d", SL_WHERE, iHostNumber);
  log_debug(SL_POS SL_METHOD_END, SL_WHERE);
}

// Just the three fixed names become part of a file name: "PDF" gives "scanSaveToPDF.sh". Other
// names, including an empty one or "pdf", get the general script.
std::string ReportType_2::ScriptFor(const std::string& app) {
  const std::string dir = WithSlash(Settings().scriptDir);
  for (const char* own : {"PDF", "PHOTO", "DOC"}) {
    if (app == own) return dir + "scanSaveTo" + app + ".sh";
  }
  return dir + "scanSave.sh";
}

int ReportType_2::processResponse() {
  log_debug(SL_POS SL_METHOD_START, SL_WHERE);
  log_debug(SL_POS "now handling response for report type 2", SL_WHERE);
  int result = REQUEST_DONE;
  // Tested before the device is opened, so this press causes no network traffic.
  if (iButtonPress == kIgnoredButtonPress) {
    result = REQUEST_DONE;
  } else if (!pComm) {
    log_debug(SL_POS "opening error", SL_WHERE);
    result = REQUEST_FAILED;
  } else if (pComm->openDevice() != LINK_OK) {
    log_debug(SL_POS "[COMM ERROR] unable to open device", SL_WHERE);
    result = REQUEST_FAILED;
  } else if (iButtonPress == 1) {
    result = processAppList();
  } else if (iButtonPress == 2) {
    result = processScript();
  } else {
    // Other presses merely open and close the link and count as done. The two branches above close
    // it themselves on their way out.
    pComm->closeDevice();
  }
  log_debug(SL_POS SL_METHOD_END "%d", SL_WHERE, result);
  return result;
}

// The list, then the device's follow-up: a report-type-1 request (bytes 0
// and 1 both 1) is run at once, inside this request.
int ReportType_2::processAppList() {
  CResponse reply;
  if (SendSteps(*this, pComm, kListStepsType2, reply) != REQUEST_DONE) return REQUEST_FAILED;
  unsigned char answer[kFollowUpReadSize] = {};
  int size = kFollowUpReadSize;
  // Recv reads the second connection and may shorten the size by a header, so the check for eight
  // bytes comes after it. No follow-up is not an error, since the list has already been delivered.
  if (pComm->Recv(answer, &size) == LINK_OK && size >= kRequestSize && answer[0] == 1 && answer[1] == 1) {
    log_debug(SL_POS "follow-up request of report type 1", SL_WHERE);
    // The bytes are picked as in processReport for type 1. The nested request finds the link open,
    // uses it and closes it; its result does not change this one's.
    ReportType_1 nested(pComm, answer[2], answer[3], answer[5], answer[6], answer[7]);
    nested.processResponse();
  }
  pComm->closeDevice();
  return REQUEST_DONE;
}

// Unlike its namesake in ReportType_1 it creates no file, because the script is given no output
// descriptor and sees to its own output.
int ReportType_2::fillScanParam(CResponse* reply, ScanRequest& scan) {
  if (!reply) return REQUEST_FAILED;
  log_debug(SL_POS "SCAN PARAMETERS", SL_WHERE);
  int size = 0;
  const unsigned char* bytes = reply->getData(size);
  hex_dump(bytes, size);
  scan = ScanOptionsOf(*reply);
  if (scan.toFile) {
    log_debug(SL_POS "either D_BUTTON2_SCAN_TO_FILE_COLOR or D_BUTTON2_SCAN_TO_FILE_GREY", SL_WHERE);
    log_debug(SL_POS "setting paper size as media; paper size:%s", SL_WHERE, reply->getPaperSize());
  } else {
    log_debug(SL_POS "neither D_BUTTON2_SCAN_TO_FILE_COLOR nor D_BUTTON2_SCAN_TO_FILE_GREY", SL_WHERE);
    log_debug(SL_POS "setting scan size as media; scan size:%s", SL_WHERE, reply->getScanSize());
  }
  return REQUEST_DONE;
}

int ReportType_2::processScript() {
  CResponse reply;
  if (SendSteps(*this, pComm, kScanParameterSteps, reply) != REQUEST_DONE) return REQUEST_FAILED;
  pComm->closeDevice();
  std::string app;
  int length = 0;
  if (reply.getSelectedApp(app, length) != CResponse::RESPONSE_OK) return REQUEST_FAILED;
  log_debug(SL_POS "selected application is %s", SL_WHERE, app.c_str());
  ScanRequest scan;
  if (fillScanParam(&reply, scan) != REQUEST_DONE) return REQUEST_FAILED;
  log_debug(SL_POS "selected app: %s", SL_WHERE, app.c_str());
  const ProgramCall script =
      ScanCall(ScriptFor(app), pMac, scan, {"SCAN_SCRIPT_PATH=" + WithSlash(Settings().scriptDir)});
  pScanImage = script.text();
  log_debug(SL_POS "executing: %s", SL_WHERE, pScanImage.c_str());
  const ProgramOutcome out = Runner().RunAndWait(script);
  log_debug(SL_POS "exit value: %d", SL_WHERE, out.status);
  int result = REQUEST_FAILED;
  if (out.started && out.status == 0) {
    log_debug(SL_POS "button 2 int: %d", SL_WHERE, reply.getButton2Int());
    log_debug(SL_POS "button 1 int: %d", SL_WHERE, reply.getButton1());
    log_debug(SL_POS "scan size int: %d", SL_WHERE, reply.getScanSizeInt());
    result = REQUEST_DONE;
  }
  // The link was already closed before the script ran, so for NetMon this is a harmless repeat.
  pComm->closeDevice();
  return result;
}

// ---- ReportType_3 and ReportType_4 ----

ReportType_3::ReportType_3(ICommunication* comm, const unsigned char* request, int size) : pComm(comm) {
  if (!request || size <= 0) return;
  pData.assign(request, request + size);
  iSize = size;
  // Byte 7 is read only if the request is long enough; otherwise the member keeps its initial
  // value.
  if (size > 7) iRequest = request[7];
}

// Copies the request, so the caller's buffer may go away afterwards. A null or empty request
// leaves the members at their initial values, and the bytes at 2 and 7 are each taken only if the
// size reaches them.
ReportType_4::ReportType_4(ICommunication* comm, const unsigned char* request, int size) : pComm(comm) {
  if (!request || size <= 0) return;
  pData.assign(request, request + size);
  iSize = size;
  if (size > 2) iMediaRequest = request[2];
  if (size > 7) iIndex = request[7];
}

}  // namespace demon
