/*
 * Runs a scan session with one device, from finding its configuration to handing out image bytes.
 * Open reads the backend's conf file, creates the transport, loads the feature file for the
 * device's ids and lets the device's own properties override it. Start checks the settings, locks
 * the scanner and starts the page; AcquireImage then pulls records through the decompressor and
 * interleaver into the image until the page ends, and unlocks. The settings store is shared by
 * these steps, and AcquireImageStatus remembers how the page ended so that later reads repeat it.
 * Open must come before Start, and Start before the reads.
 */
#include "scanlib/scanlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cvn/debugfile.h"
#include "scanlib/configreader.h"
#include "scanlib/cresponse.h"
#include "scanlib/databuffer.h"
#include "scanlib/device.h"
#include "scanlib/icommand.h"
#include "scanlib/icommunication.h"
#include "scanlib/imagehandlers.h"
#include "scanlib/saneconfreader.h"

namespace {

// When set, takes the place of the loader's answer. Only the pointer is kept, so the string behind
// it must stay alive.
const char* g_loadedFrom = nullptr;
// What a failed page may still bring in before the handle stops reading it:
// the page's bytes and this margin. A scanner that goes on past that is left
// behind; the unlock goes out all the same.
constexpr int64_t kDrainMargin = int64_t{16} << 20;
// Bounds the drain by count as well, because reads that bring no bytes would never use up the byte
// budget.
constexpr int kMaxDrainReads = 1 << 16;
const char kDefaultConf[] = "/etc/sane.d/Corvane_1_0_0.conf";
const char kSystemConfDir[] = "/etc/sane.d/";

// The file this code was loaded from.
std::string LoadedFrom() {
  if (g_loadedFrom) return g_loadedFrom;
  // Asks the dynamic loader which file contains one of this library's own functions. That gives
  // the path of the shared object, not of the program using it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ScanLib::GetBackendName), &info) && info.dli_fname) return info.dli_fname;
  return std::string();
}

bool ContainsNoCase(const std::string& text, const char* part) {
  // The loop compares i + n with the length instead of subtracting, so a text shorter than the
  // part does not wrap around and simply fails to match.
  const size_t n = std::strlen(part);
  for (size_t i = 0; i + n <= text.size(); ++i) {
    if (strncasecmp(text.c_str() + i, part, n) == 0) return true;
  }
  return false;
}

// libsane-X.so.1 anywhere in the path names backend X.
std::string BackendName(const std::string& path) {
  // The path /usr/lib/sane/libsane-varn09.so.1 gives varn09: the text between the dash and the
  // next dot. The first matching component wins, even if it is a directory, and the name keeps its
  // case. A path without the prefix gives an empty string.
  if (!ContainsNoCase(path, "libsane-")) return std::string();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string piece = path.substr(start, end - start);
    if (ContainsNoCase(piece, "libsane-")) {
      const size_t dash = piece.find('-');
      const size_t dot = piece.find('.', dash + 1);
      return piece.substr(dash + 1, dot == std::string::npos ? std::string::npos : dot - dash - 1);
    }
    start = end + 1;
  }
  return std::string();
}

// stat follows symbolic links, so a link to a file counts while a directory of that name does not.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// SANE_CONFIG_DIR's directories first (colon-separated), then the system's.
std::string ConfigPath(const std::string& name) {
  // With SANE_CONFIG_DIR set to /a::/b and the name X, the order is /a/X.conf, /b/X.conf,
  // /etc/sane.d/X.conf. The empty element is skipped. The last path is returned without checking
  // that it exists; loading it is what fails.
  const char* dirs = std::getenv("SANE_CONFIG_DIR");
  if (dirs && *dirs) {
    std::string list = dirs;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string dir = list.substr(start, end - start);
      if (!dir.empty()) {
        const std::string path = dir + "/" + name + ".conf";
        if (IsRegularFile(path)) return path;
      }
      start = end + 1;
    }
  }
  return kSystemConfDir + name + ".conf";
}

// Cuts the text to fit and terminates it: a size of 4 turns abcdef into abc. With no buffer or no
// room nothing is written.
void CopyCut(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

#define SL_START() log_debug(SL_POS SL_METHOD_START, SL_WHERE)
#define SL_END(r) log_debug(SL_POS SL_METHOD_END "%d", SL_WHERE, (r))

// One reply object serves each command of the handle, so an answer has to be read before the next
// command is sent.
ScanLib::ScanLib() : reply(new CResponse) {}

// The handle owns these objects, including a transport or command set handed in through SetIO or
// SetComm. Deleting a null pointer does nothing, so a handle whose Open stopped halfway can be
// destroyed too.
ScanLib::~ScanLib() {
  delete pCfgReader;
  delete Buffer;
  delete MyDecompressor;
  delete pCmd;
  delete pComm;
  delete Image;
  delete ImageHandler;
  delete Interleaver;
  delete pSaneConfReader;
}

void ScanLib::SetLoadedFrom(const char* path) { g_loadedFrom = path; }

// Yields the path of the conf file, or an empty string when the library's own path names no
// backend. Open refuses the empty result; GetScanners replaces it with a default.
void ScanLib::GetBackendName(char* path, int size) {
  const std::string name = BackendName(LoadedFrom());
  CopyCut(path, size, name.empty() ? std::string() : ConfigPath(name));
}

// Open, Start and Unlock take an answer equal to the id they sent as success. Without a transport
// the answer is -1. What the scanner itself said is in reply.
int ScanLib::command(int id) {
  if (!pComm) return -1;
  return pComm->writeCommand(id, reply.get());
}

// May run again on the same handle, since each object is deleted before its successor is made.
// After a failure the parts built so far stay with the handle until the next Open or its
// destruction.
int ScanLib::Open(const char* devicename) {
  SL_START();
  char path[kPathSize] = {};
  GetBackendName(path, sizeof path);
  delete pSaneConfReader;
  pSaneConfReader = new SaneConfReader;
  if (!path[0] || !pSaneConfReader->LoadConf(path)) {
    log_debug(SL_POS "[ERROR] Unsupported backend", SL_WHERE);
    SL_END(1);
    return SL_STATUS_UNSUPPORTED;
  }
  log_debug(SL_POS "Backend filename = %s", SL_WHERE, path);
  AcquireImageStatus = 0;
  ScanInProgress = 0;

  deviceName.reset();
  if (devicename) {
    const size_t n = std::strlen(devicename);
    // A null name stays null, and then the transport is created but not opened further down.
    deviceName.reset(new char[n + 1]);
    std::memcpy(deviceName.get(), devicename, n + 1);
  }
  delete pComm;
  pComm = Device::CreateInstance(deviceName.get(), pSaneConfReader);
  if (!pComm) {
    log_debug(SL_POS "[ERROR] creating of communication object failed. SL_STATUS_DEVICE_BUSY", SL_WHERE);
    SL_END(3);
    return SL_STATUS_DEVICE_BUSY;
  }
  if (devicename && pComm->openDevice() == COMM_OPEN_FAILED) {
    log_debug(SL_POS "[ERROR] SL_STATUS_DEVICE BUSY now", SL_WHERE);
    SL_END(3);
    return SL_STATUS_DEVICE_BUSY;
  }
  // The ids are known only once the transport exists, and they choose the feature file that the
  // rest of the setup reads.
  const int vid = pComm->getVid();
  const int pid = pComm->getPid();
  log_debug(SL_POS "vid is %X, pid is %X", SL_WHERE, vid, pid);

  delete pCfgReader;
  pCfgReader = new FlatFileReader;
  const char* feature = pSaneConfReader->GetFeatureFile(vid, pid);
  if (!feature || pCfgReader->LoadConfig(feature) != 1) {
    log_debug(SL_POS "[ERROR] Unsupported VID PID", SL_WHERE);
    SL_END(1);
    return SL_STATUS_UNSUPPORTED;
  }

  delete Image;
  Image = new ImageData;
  delete Buffer;
  Buffer = new DataBuffer;
  delete pCmd;
  // The command version comes from the feature file, so that must be loaded first. The transport
  // in turn needs the command set before the first command, the wake-up or the property query
  // below, can go out.
  pCmd = ICommand::createCmdInstance(pCfgReader->GetIntOption("COMMANDVERSION"));
  pCmd->setConfigReader(pCfgReader);
  pCmd->setNpa(pCfgReader->GetIntOption("ENABLE_NPA"));
  pComm->setCommand(pCmd);

  if (pCfgReader->GetIntOption("COMMANDVERSION") == 402 && command(SCAN_CMD_WAKE) != SCAN_CMD_WAKE) {
    log_debug(SL_POS "[ERROR] unable to wake scanner", SL_WHERE);
    SL_END(9);
    return SL_STATUS_IO_ERROR;
  }
  log_debug(SL_POS "loading device properties", SL_WHERE);
  // The result is not checked: a device that does not answer keeps the feature file's values. It
  // runs before the resolution count is tested because it may replace that count.
  LoadScanDeviceProperties();

  delete MyDecompressor;
  MyDecompressor = new DeCompHandler;
  delete Interleaver;
  Interleaver = new InterleaveHandler;
  delete ImageHandler;
  ImageHandler = new RawDataHandler;
  ImageHandler->SetUp(pCfgReader);

  // At least two resolutions are required, so a device that reports one usable resolution is
  // refused even though everything else was set up.
  if (pCfgReader->GetIntOption("RESOLUTIONS") >= 2) {
    SL_END(0);
    return SL_STATUS_GOOD;
  }
  log_debug(SL_POS "[ERROR] No resolutions found", SL_WHERE);
  SL_END(3);
  return SL_STATUS_DEVICE_BUSY;
}

// Returns 0 whether or not the device answered; callers see the outcome only through the settings.
int ScanLib::LoadScanDeviceProperties() {
  SL_START();
  if (!pCfgReader || command(SCAN_CMD_GET_PROPERTIES) != SCAN_CMD_GET_PROPERTIES || !reply->getProperties()) {
    SL_END(0);
    return 0;
  }
  CProps* props = reply->getProperties();
  pCfgReader->SetIntOption("COMPRESSIONTECH", props->getCompression());
  log_debug(SL_POS "%s Compression Technology = %d", SL_WHERE, __func__, props->getCompression());
  const int sources = props->getSourceCount();
  for (int s = 0; s < sources; ++s) {
    CSources* src = props->getSource(s);
    if (!src) continue;
    // Each source overwrites this key, so the last one walked decides.
    pCfgReader->SetIntOption("SCANBARID", src->getBarId());
    log_debug(SL_POS "%s Scan Bar ID = %d", SL_WHERE, __func__, src->getBarId());
    if (src->getType() == 1) {
      pCfgReader->SetIntOption("SCANNERTYPE", 1);
      log_debug(SL_POS "%s Scanner Type = %d", SL_WHERE, __func__, 1);
      int stored = 0;
      for (int r = 0; r < src->getResCount(); ++r) {
        CScanRes* res = src->getScanRes(r);
        // Entries that fail this test are skipped without using up a number. If the second of
        // three fails, the others become RESOLUTIONS_1 and RESOLUTIONS_2 and the count is 2, so
        // readers of the list find no gap.
        if (!res || !res->isEqual()) continue;
        int hor = 0;
        res->getHorRes(&hor);
        char key[32];
        std::snprintf(key, sizeof key, "%s%d", "RESOLUTIONS_", ++stored);
        pCfgReader->SetIntOption(key, hor);
        log_debug(SL_POS "%s szRes = %d", SL_WHERE, __func__, hor);
      }
      pCfgReader->SetIntOption("RESOLUTIONS", stored);
      log_debug(SL_POS "%s Number of Resolutions = %d", SL_WHERE, __func__, stored);
    } else if (src->getType() == 2) {
      // Depends on what came before: after a type 1 source, or a feature file that sets the key,
      // the result is 4; a feeder on its own gives 5. CheckScanSettings asks for the feeder's
      // state in both cases.
      pCfgReader->SetIntOption("SCANNERTYPE", pCfgReader->GetIntOption("SCANNERTYPE") != 0 ? 4 : 5);
      pCfgReader->SetIntOption("SCAN_SOURCE_ADF", 2);
      // The feeder's highest usable resolution. If none is usable it stays 0, and any positive
      // scan resolution then exceeds the limit.
      int limit = 0;
      for (int r = 0; r < src->getResCount(); ++r) {
        CScanRes* res = src->getScanRes(r);
        if (!res || !res->isEqual()) continue;
        int hor = 0;
        res->getHorRes(&hor);
        if (hor > limit) limit = hor;
      }
      pCfgReader->SetIntOption("ADFDPILIMIT", limit);
      log_debug(SL_POS "%s ADF DPI Limit = %d", SL_WHERE, __func__, limit);
      break;  // the feeder record ends the walk
    }
  }
  SL_END(0);
  return 0;
}

int ScanLib::CheckScanSettings() {
  SL_START();
  if (!pCfgReader || !Image) {
    SL_END(SL_STATUS_INVAL);
    return SL_STATUS_INVAL;
  }
  int ret = 0;
  int adfJob = 0;
  // The 0.005 makes up for fixed-point truncation: a side of 25.4 mm set through the options comes
  // back as about 25.39999 and would otherwise fail the minimum below.
  const double width = pCfgReader->GetDoubleOption("CURRENTBRX") - pCfgReader->GetDoubleOption("CURRENTTLX") + 0.005;
  const double height =
      pCfgReader->GetDoubleOption("CURRENTBRY") - pCfgReader->GetDoubleOption("CURRENTTLY") + 0.005;
  const int source = pCfgReader->GetIntOption("SCAN_SOURCE");
  log_debug(SL_POS "scan source is %d", SL_WHERE, source);
  if (width <= 0 || height <= 0) {
    log_debug(SL_POS "[WARN] Negative width or height", SL_WHERE);
    log_debug(SL_POS "SL_STATUS_UNSUPPORTED", SL_WHERE);
    SL_END(1);
    return SL_STATUS_UNSUPPORTED;
  }
  if (width < 25.4 || height < 25.4) {
    log_debug(SL_POS "[WARN] Scan size is below the minimum", SL_WHERE);
    log_debug(SL_POS "SL_STATUS_UNSUPPORTED", SL_WHERE);
    SL_END(1);
    return SL_STATUS_UNSUPPORTED;
  }
  // Done before any question to the device, so settings that give no usable page are refused
  // without traffic.
  if (!PageFits()) {
    log_debug(SL_POS "[WARN] No page to scan: %d pixels, %d lines, %d bytes a line, colour depth %d", SL_WHERE,
              pCfgReader->GetIntOption("PIXELS_PER_LINE"), pCfgReader->GetIntOption("LINES"),
              pCfgReader->GetIntOption("BYTES_PER_LINE"), pCfgReader->GetIntOption("COLORDEPTH"));
    SL_END(SL_STATUS_INVAL);
    return SL_STATUS_INVAL;
  }
  log_debug(SL_POS "check if scanner support adf", SL_WHERE);
  const int type = pCfgReader->GetIntOption("SCANNERTYPE");
  if (type == 4 || type == 5) {
    log_debug(SL_POS "Write Cmd ScanADFStatus", SL_WHERE);
    command(SCAN_CMD_ADF_STATUS);
    const int adf = reply->getADFStatus();
    // A preview from the feeder is allowed only if the settings say so through ADFPREVIEW.
    const bool previewBlocked =
        pCfgReader->GetIntOption("PREVIEW") != 0 && pCfgReader->GetIntOption("ADFPREVIEW") == 0;
    // Only paper in the feeder together with the feeder as the chosen source makes this a feeder
    // job. With the flatbed chosen, ret and adfJob both stay 0 whatever the feeder reports.
    if (adf == 2 && source == 2) {
      log_debug(SL_POS "There is paper on the ADF", SL_WHERE);
      if (pCfgReader->GetIntOption("CURRENTDPI") > pCfgReader->GetIntOption("ADFDPILIMIT")) {
        log_debug(SL_POS "[WARN] Cannot scan using the ADF with the current resolution.", SL_WHERE);
        SL_END(1);
        return SL_STATUS_UNSUPPORTED;
      }
      if (previewBlocked) {
        log_debug(SL_POS "[WARN] Cannot preview using the ADF.", SL_WHERE);
        SL_END(1);
        return SL_STATUS_UNSUPPORTED;
      }
      adfJob = 1;
    } else if (adf == 1 && source == 2) {
      // This result does not return at once: the image attributes are still set below, and Start
      // stops on the nonzero value. With a blocked preview, loading paper would not help, so that
      // is reported instead.
      ret = previewBlocked ? SL_STATUS_UNSUPPORTED : SL_STATUS_NO_DOCS;
      log_debug(SL_POS "no paper found in the ADF", SL_WHERE);
      log_debug(SL_POS "return from adf status  is %d", SL_WHERE, adf);
    } else if (source == 2 && adf == 0) {
      ret = SL_STATUS_UNSUPPORTED;
      log_debug(SL_POS "[WARN] no adf found", SL_WHERE);
      log_debug(SL_POS "return from adf status  is %d", SL_WHERE, adf);
    }
  }
  // Applies to a right side of exactly 216.0 at 300 dpi or more; 215.9 is left as it is. The
  // stored option itself is changed, and before SetAttributes, so that the image is laid out with
  // the new side.
  if (pCfgReader->GetIntOption("CURRENTDPI") > 299 && pCfgReader->GetDoubleOption("CURRENTBRX") == 216.0) {
    log_debug(SL_POS "Setting Brx to 215.", SL_WHERE);
    pCfgReader->SetDoubleOption("CURRENTBRX", 215.0);
  }
  Image->SetAttributes(pCfgReader, adfJob);
  log_debug(SL_POS "Exiting ScanLib::CheckScanSettings. ret = %d", SL_WHERE, ret);
  SL_END(ret);
  return ret;
}

// The scan parameters give a page of at least one byte that the image can
// hold, in a colour depth the scanner knows.
bool ScanLib::PageFits() const {
  // The product is formed in 64 bits, because in an int it could overflow before the comparison.
  // 30600 bytes a line times 70200 lines is 2148120000, just over INT_MAX, and is refused.
  const int depth = pCfgReader->GetIntOption("COLORDEPTH");
  const int64_t pixels = pCfgReader->GetIntOption("PIXELS_PER_LINE");
  const int64_t lines = pCfgReader->GetIntOption("LINES");
  const int64_t stride = pCfgReader->GetIntOption("BYTES_PER_LINE");
  return (depth == 1 || depth == 3) && pixels >= 1 && lines >= 1 && stride >= 1 && stride * lines <= INT_MAX;
}

int ScanLib::Start() {
  SL_START();
  if (!pComm || !pCfgReader || !pCmd || !Buffer || !MyDecompressor) {
    SL_END(SL_STATUS_INVAL);
    return SL_STATUS_INVAL;
  }
  // CancelAndFlush closes the device, so a handle used for a second scan has to open it again
  // here.
  if (pComm->openDevice() == COMM_OPEN_FAILED) {
    log_debug(SL_POS "[ERROR] SL_STATUS_DEVICE BUSY now", SL_WHERE);
    SL_END(3);
    return SL_STATUS_DEVICE_BUSY;
  }
  if (pCfgReader->GetIntOption("COMMANDVERSION") == 402 && command(SCAN_CMD_WAKE) != SCAN_CMD_WAKE) {
    log_debug(SL_POS "[ERROR] unable to wake scanner", SL_WHERE);
    SL_END(9);
    return SL_STATUS_IO_ERROR;
  }
  // Checked before the lock, so a refused setting leaves nothing to unlock.
  int ret = CheckScanSettings();
  if (ret != 0) {
    log_debug(SL_POS "CheckScanSettings ret = %d", SL_WHERE, ret);
    SL_END(ret);
    return ret;
  }
  // Two things can go wrong and are told apart: an answer other than the id means the exchange
  // failed, while a completed exchange may still carry a refusal in the reply's status. The start
  // command below is judged the same way.
  int answer = command(SCAN_CMD_LOCK);
  if (answer != SCAN_CMD_LOCK) {
    ret = SL_STATUS_IO_ERROR;
    log_debug(SL_POS "WriteCmd Lock failed ret = %d", SL_WHERE, answer);
  } else {
    ret = MapToSLSTATUS(reply->getStatus(), SCAN_CMD_LOCK);
  }
  if (ret != 0) {
    log_debug(SL_POS "Lock failed ret = %d", SL_WHERE, ret);
    SL_END(ret);
    return ret;
  }
  answer = command(SCAN_CMD_START);
  if (answer != SCAN_CMD_START) {
    ret = SL_STATUS_IO_ERROR;
    log_debug(SL_POS "WriteCmd Start failed ret = %d", SL_WHERE, answer);
  } else {
    ret = MapToSLSTATUS(reply->getStatus(), SCAN_CMD_START);
  }
  if (ret != 0) {
    // The scanner is locked for every host until it is unlocked.
    log_debug(SL_POS "Start failed ret = %d", SL_WHERE, ret);
    Unlock();
    SL_END(ret);
    return ret;
  }
  // Clears the way the previous page ended; otherwise the first read of this page would return
  // that old status at once. The buffer is emptied for the same reason.
  AcquireImageStatus = 0;
  ScanInProgress = 1;
  Buffer->Reset();
  MyDecompressor->Initialize(pCfgReader);
  linesRead = 0;
  log_debug(SL_POS "All is well ret = %d", SL_WHERE, 0);
  SL_END(0);
  return 0;
}

// Turns the status byte of a reply into a library status. The code 0x88 depends on the command: an
// invalid argument for a start, a busy device for a lock, no error otherwise. Codes not listed
// count as success.
int ScanLib::MapToSLSTATUS(int status, int commandId) {
  SL_START();
  log_debug(SL_POS "command: %d", SL_WHERE, commandId);
  log_debug(SL_POS "code = %d", SL_WHERE, status);
  int ret = 0;
  switch (status) {
    case 0x81: ret = SL_STATUS_INVAL; break;
    case 0x82:
    case 0x83: ret = SL_STATUS_DEVICE_BUSY; break;
    case 0x84:
    case 0x85:
    case 0x86: ret = SL_STATUS_IO_ERROR; break;
    case 0x88:
      ret = commandId == SCAN_CMD_START ? SL_STATUS_INVAL : commandId == SCAN_CMD_LOCK ? SL_STATUS_DEVICE_BUSY : 0;
      break;
    case 0x89: ret = SL_STATUS_NO_MEM; break;
    default: ret = 0; break;
  }
  SL_END(ret);
  return ret;
}

void ScanLib::markDeviceEdits() {
  log_debug(SL_POS "Checking %s", SL_WHERE, "SCAN_DEVICE_WITH_EDITS");
  const char* sw = std::getenv("SCAN_DEVICE_WITH_EDITS");
  if (!sw || std::strcmp(sw, "1") != 0) return;
  // An empty marker in the debug directory; its time stamp says when.
  const int fd = cvn::open_debug_fd("scan_problem.dump", true);
  if (fd < 0) return;
  // A null time sets both stamps to the present moment, so an existing marker is renewed without
  // writing to it.
  futimens(fd, nullptr);
  close(fd);
}

// This overload touches neither argument and reports success; image data comes from the
// three-argument one.
int ScanLib::AcquireImage(unsigned char* /*data*/, int* /*length*/) { return 0; }

int ScanLib::AcquireImage(unsigned char* data, int max_length, int* length) {
  SL_START();
  // Cleared first, so each early return reports no bytes.
  if (length) *length = 0;
  // The end of a page is remembered, so repeated reads give the same answer and cause no device
  // traffic.
  if (AcquireImageStatus != 0) {
    log_debug(SL_POS "AcquireImageStatus = %d", SL_WHERE, AcquireImageStatus);
    SL_END(AcquireImageStatus);
    return AcquireImageStatus;
  }
  // Before the first successful start there is no line size to read by.
  if (!pComm || !Image || !Buffer || !MyDecompressor || !Interleaver || !ImageHandler || !length || !data ||
      max_length < 0 || Image->GetStride() <= 0) {
    SL_END(SL_STATUS_INVAL);
    return SL_STATUS_INVAL;
  }
  int status = 0;
  // The scanner may still be sending when the page fails: cancel and drain
  // before the unlock, or the unlock's answer is lost behind the data.
  bool stillSending = false;
  // What the caller wants beyond the bytes already processed. If those are enough, the loop is
  // skipped and the device is not asked.
  long long need = static_cast<long long>(max_length) - Image->GetProcessedDataSize();
  if (need > 0) {
    const long long stride = Image->GetStride();
    log_debug(SL_POS "image stride(bytes per scan line of the image data): %lld", SL_WHERE, stride);
    if (stride <= need) {
      // Rounds up to whole lines: 1000 bytes wanted at 300 a line become 1200, less the raw bytes
      // already held. A request smaller than one line fetches that line, since the handlers work
      // on complete lines.
      need = (need + stride - 1) / stride * stride - Image->GetRawDataSize();
    } else {
      need = stride - Image->GetRawDataSize();
    }
  }
  // A cancel is noticed between two records, not in the middle of one, so the stream is left at a
  // record boundary.
  while (need >= 1 && !cancelRequested) {
    int got = 0;
    const int result = pComm->ReadImage(&got, Buffer, Image);
    log_debug(SL_POS "after ReadImage. return: %d", SL_WHERE, result);
    if (got > 0 && (Image->GetScanActualWidth() != Image->GetScanWidth() ||
                    Image->GetScanActualHeight() != Image->GetScanHeight())) {
      markDeviceEdits();
    }
    // This result brings nothing to decode and does not end the page, so the next record is read
    // with the need unchanged.
    if (result == 18) continue;
    status = ImageReadStatus(result);
    // In these two cases the transport gave up without an end record from the scanner, so data may
    // still be on its way.
    stillSending = result == COMM_IMAGE_ENDS || result == COMM_READ_FAILED;
    // What came before the end still belongs to the page.
    if ((status == 0 || status == SL_STATUS_EOF) && !TakeScanData()) {
      status = SL_STATUS_IO_ERROR;
      stillSending = true;
    }
    if (status != 0) break;
    need -= Image->GetRawDataSize();
  }
  // An end that comes too early is an error, not a short page: the announced size is what the
  // front end has planned for.
  if (status == SL_STATUS_EOF && Image->GetRemainingAllowance() > 0) {
    log_debug(SL_POS "[ERROR] the page ended after %lld of %lld bytes", SL_WHERE,
              static_cast<long long>(PageBytes() - Image->GetRemainingAllowance()),
              static_cast<long long>(PageBytes()));
    status = SL_STATUS_IO_ERROR;
  }
  if (status == SL_STATUS_IO_ERROR) {
    // No byte of a page that is not the announced one goes out.
    if (stillSending) {
      AbandonPage();
    } else {
      Unlock();
    }
    // Remembered so that later reads fail in the same way instead of turning to a scanner that has
    // been unlocked.
    AcquireImageStatus = status;
    log_debug(SL_POS "retstatus = %d", SL_WHERE, status);
    SL_END(status);
    return status;
  }
  // Turns the raw lines into deliverable bytes, so it has to run before the copy into the caller's
  // buffer.
  ImageHandler->Perform(Image);
  const int delivered = Image->GetProcessedData(data, max_length);
  *length = delivered > 0 ? delivered : 0;
  // I/O errors have left already, so this covers the normal end, a cancel, a jam and lack of
  // memory.
  if (status != 0) Unlock();
  // The page has ended: every later read answers 5 without going to the
  // device again (it was unlocked above).
  if (status == SL_STATUS_EOF) AcquireImageStatus = SL_STATUS_EOF;
  // The last bytes go out with a good status, because a caller may ignore data that comes with an
  // end status. The next read then reports the end from AcquireImageStatus.
  if (status == SL_STATUS_EOF && *length > 0) {
    log_debug(SL_POS "return status good", SL_WHERE);
    status = 0;
  }
  log_debug(SL_POS "max_length = %d", SL_WHERE, max_length);
  log_debug(SL_POS "length = %d", SL_WHERE, *length);
  log_debug(SL_POS "retstatus = %d", SL_WHERE, status);
  SL_END(status);
  return status;
}

// The page's status after one image read: the transport's end (its own or
// the scanner's), memory, cancel, jam and read failure; 0 for image data and
// every record status that does not end the page.
int ScanLib::ImageReadStatus(int result) {
  switch (result) {
    case 1:
    case COMM_IMAGE_ENDS: return SL_STATUS_EOF;
    case 2: return SL_STATUS_NO_MEM;
    case 3:
    case 4: return SL_STATUS_CANCELLED;
    case 5: return SL_STATUS_JAMMED;
    case COMM_READ_FAILED: return SL_STATUS_IO_ERROR;
    default: return SL_STATUS_GOOD;
  }
}

// Decodes what the transport delivered and moves it into the image; false
// when it cannot be decoded or reaches past the announced page (a lying
// record length shows as header bytes inside the page, so as excess too).
bool ScanLib::TakeScanData() {
  // Decoding works in the buffer and must come before interleaving, which moves the result into
  // the image; only then is the excess known.
  if (MyDecompressor->Decompress(Buffer, Image) < 0) {
    log_debug(SL_POS "[ERROR] the scan data cannot be decoded", SL_WHERE);
    return false;
  }
  Interleaver->DoInterleave(Buffer, Image);
  if (Image->GetExcessBytes() > 0) {
    log_debug(SL_POS "[ERROR] %lld bytes past the page of %lld bytes", SL_WHERE,
              static_cast<long long>(Image->GetExcessBytes()), static_cast<long long>(PageBytes()));
    return false;
  }
  return true;
}

// Widened before multiplying. Without an image it is 0, which leaves the drain only its margin.
int64_t ScanLib::PageBytes() const {
  return Image ? static_cast<int64_t>(Image->GetStride()) * Image->GetScanHeight() : 0;
}

// A page given up while the scanner may still be sending it: cancel, drop
// what is in flight up to the scanner's end of the stream, unlock. On a lost
// connection each step fails at once.
void ScanLib::AbandonPage() {
  log_debug(SL_POS "abandoning the page", SL_WHERE);
  command(SCAN_CMD_CANCEL);
  DrainImage();
  Unlock();
}

// Reads and drops image data until the scanner ends the stream (any status
// record but a page marker), the transport fails or gives up, or a page and
// a margin have gone by.
void ScanLib::DrainImage() {
  // A private buffer and no image keep the dropped data away from the page's own state. The budget
  // for a page of 25000000 bytes is 41777216.
  DataBuffer sink;
  const int64_t budget = PageBytes() + kDrainMargin;
  int64_t drained = 0;
  for (int reads = 0; reads < kMaxDrainReads && drained < budget; ++reads) {
    int got = 0;
    const int result = pComm->ReadImage(&got, &sink, nullptr);
    // Emptied after each read, so a long drain does not pile up memory.
    sink.Reset();
    drained += got;
    if (result != 0 && result != 18 && result != SCAN_RECORD_PAGE_MARKER) {
      log_debug(SL_POS "drained %lld bytes; the stream ended with %d", SL_WHERE, static_cast<long long>(drained),
                result);
      return;
    }
  }
  log_debug(SL_POS "drained %lld bytes; the scanner is still sending", SL_WHERE, static_cast<long long>(drained));
}

// Returns 0 only if a scan was running and the command went through, and 1 otherwise.
// ScanInProgress stays set, because the scanner is locked until Unlock.
int ScanLib::Cancel() {
  SL_START();
  int ret = 1;
  if (ScanInProgress == 1) {
    log_debug(SL_POS "Scan in Progress", SL_WHERE);
    if (command(SCAN_CMD_CANCEL) == 0) {
      log_debug(SL_POS "Cancel successful", SL_WHERE);
      ret = 0;
    }
  }
  log_debug(SL_POS "Exiting ScanLib::Cancel. ret = %d", SL_WHERE, ret);
  SL_END(ret);
  return ret;
}

int ScanLib::CancelAndFlush() {
  SL_START();
  int ret = Cancel();
  if (ret == 0) {
    log_debug(SL_POS "Flushing data from the scanner.", SL_WHERE);
    std::unique_ptr<unsigned char[]> sink(new unsigned char[kFlushSize]);
    int length = 0;
    // Uses the normal read path, so the end of the page also unlocks the scanner. The loop ends
    // because the page's final status is remembered: after the last bytes the next read returns
    // nonzero.
    do {
      ret = AcquireImage(sink.get(), kFlushSize, &length);
    } while (ret == 0);
    // Reads after the cancel repeat this status until Start clears it.
    AcquireImageStatus = ret;
  }
  // Done even when no scan was running, so closing an idle handle gives up the device too.
  if (pComm) pComm->closeDevice();
  log_debug(SL_POS "retstatus = %d", SL_WHERE, ret);
  SL_END(ret);
  return ret;
}

int ScanLib::Unlock() {
  SL_START();
  if (command(SCAN_CMD_UNLOCK) == SCAN_CMD_UNLOCK) log_debug(SL_POS "Unlock Successful", SL_WHERE);
  // Cleared whatever the scanner answered, so a later Cancel does not send a command for a page
  // that is over.
  ScanInProgress = 0;
  SL_END(0);
  return 0;
}

// Works without a handle, hence a logger of its own. The caller takes over the names and their
// array and frees both.
int ScanLib::GetScanners(char*** names, int* count) {
  CLogger log;
  char path[kPathSize] = {};
  GetBackendName(path, sizeof path);
  log.log_debug(SL_POS "backend name is %s", SL_WHERE, path);
  if (!path[0]) CopyCut(path, sizeof path, kDefaultConf);
  std::unique_ptr<SaneConfReader> reader(new SaneConfReader);
  if (!reader->LoadConf(path)) return SL_STATUS_NO_CONF;
  return Device::getScanners(names, count, reader.get());
}

// Before Open has loaded the settings, or with a null key, the answer is 0, which cannot be told
// from a stored 0.
int ScanLib::GetIntValue(const char* key) {
  log_debug(SL_POS "key: %s", SL_WHERE, key ? key : "");
  return pCfgReader && key ? pCfgReader->GetIntOption(key) : 0;
}

// False means that there was no store or no key; the value itself is not checked here.
bool ScanLib::SetIntValue(const char* key, int value) {
  log_debug(SL_POS "key: %s :: %d", SL_WHERE, key ? key : "", value);
  if (!pCfgReader || !key) return false;
  pCfgReader->SetIntOption(key, value);
  return true;
}

double ScanLib::GetDoubleValue(const char* key) {
  log_debug(SL_POS "key: %s", SL_WHERE, key ? key : "");
  return pCfgReader && key ? pCfgReader->GetDoubleOption(key) : 0.0;
}

bool ScanLib::SetDoubleValue(const char* key, double value) {
  log_debug(SL_POS "key: %s", SL_WHERE, key ? key : "");
  if (!pCfgReader || !key) return false;
  pCfgReader->SetDoubleOption(key, value);
  return true;
}

// Null stands for a missing store or key, so callers have to test the result before using it as
// text.
const char* ScanLib::GetStringValue(const char* key) {
  log_debug(SL_POS "key: %s", SL_WHERE, key ? key : "");
  return pCfgReader && key ? pCfgReader->GetStringOption(key) : nullptr;
}

// A null value is refused as well, so this cannot be used to remove an entry.
bool ScanLib::SetStringValue(const char* key, const char* value) {
  log_debug(SL_POS "key: %s", SL_WHERE, key ? key : "");
  if (!pCfgReader || !key || !value) return false;
  pCfgReader->SetStringOption(key, value);
  return true;
}

// Takes ownership and deletes the previous transport. The comparison matters: handing in the
// current one again would otherwise delete the object and keep a dangling pointer.
void ScanLib::SetIO(ICommunication* comm) {
  if (comm == pComm) return;
  delete pComm;
  pComm = comm;
}

// Ownership passes to the handle in the same way, with the same guard against deleting the command
// set in use.
void ScanLib::SetComm(ICommand* cmd) {
  if (cmd == pCmd) return;
  delete pCmd;
  pCmd = cmd;
}
