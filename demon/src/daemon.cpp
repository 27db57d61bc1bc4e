/*
 * Searches for scanners at a configured pause and keeps a forked monitoring process for those it
 * finds. DemonMain sets up the wake pipe and signal handlers; MainLoop::run loads settings, gives
 * up root when asked, and alternates sleepFor with rescan until a termination signal. listUsbNew_
 * records the running monitors: rescan adds them, reap removes ended ones so their scanners are
 * picked up again, and end stops the rest. The handler shares only gSignal and gWake with the
 * loop. searchHid is separate and writes lists of device paths to scratch files.
 */
#include "demon/daemon.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "demon/config.h"
#include "demon/scanfiles.h"
#include "demon/textfile.h"
#include "demon/usbmon.h"
#include "demon/xmlparser.h"

namespace demon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kMonitorEndWaitMs = 5000;
constexpr std::size_t kClientFileMax = 64 * 1024;

// The type is one a signal handler may write. Once set it stays set for the run, and each waiting
// step tests it.
volatile sig_atomic_t gSignal = 0;
// Read end, then write end; both -1 when no pipe could be made. poll ignores a negative
// descriptor, so sleepFor then still waits by time.
int gWake[2] = {-1, -1};

CLogger& Log() {
  static CLogger log;
  return log;
}

// Only the flag and a byte into the wake pipe: the loop does the rest
// outside the signal context.
void WakeLoop(int signo) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  // An ended child only wakes the loop; any other handled signal ends it.
  if (signo != SIGCHLD) gSignal = signo;
  if (gWake[1] >= 0) {
    // The pipe does not block. When it is full the byte is lost, but those already in it wake the
    // loop just as well.
    const ssize_t ignored = ::write(gWake[1], "", 1);
    (void)ignored;
  }
  errno = saved;
}

void SetHandler(int signo, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signo, &sa, nullptr);
}

// A monitoring process runs with the signals' default handling: it ends at
// once on a termination signal, and the programs it waits for report their
// exit status to it.
void ChildDefaults() {
  for (const int s : kTerminationSignals) SetHandler(s, SIG_DFL, 0);
  SetHandler(SIGCHLD, SIG_DFL, 0);
  // The pipe is shared with the parent after fork, so the child drops its ends.
  for (int& fd : gWake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

template <class Work>
pid_t Spawn(const std::function<pid_t()>& forker, Work work) {
  // Returns only in the parent, with the child's id or a negative number. The work may capture the
  // caller's locals by reference because fork gives the child its own copy of the stack.
  CLogger& log = Log();
  log.log_debug(SL_METHOD_START);
  log.log_debug("------------------ FORKING --------------------");
  const pid_t pid = forker ? forker() : ::fork();
  log.log_debug("pid is %d", static_cast<int>(pid));
  // Both sides set the group, so it is in place whichever runs first.
  if (pid >= 0) ::setpgid(pid, 0);
  if (pid != 0) {
    log.log_debug("parent process");
    log.log_debug(SL_METHOD_END);
    return pid;
  }
  // Must precede the work: until then a termination signal would run the inherited handler and
  // only set the child's gSignal.
  ChildDefaults();
  // The _exit that follows skips exit handlers and stdio flushing, so output buffered before the
  // fork is not written a second time.
  work();
  ::_exit(0);
}

// A monitoring process leads its own process group: the signal reaches the
// scan program it waits for too, so a scan under way is cancelled rather
// than left running for a daemon that is gone.
void SignalMonitor(pid_t pid, int signo) {
  // A negative id addresses the whole group; the single process is tried when that fails.
  if (::kill(-pid, signo) != 0) ::kill(pid, signo);
}

// The pid is also the monitor's process group, which SignalMonitor relies on.
struct Monitored {
  ScannerVO record;
  pid_t pid;
};

class MainLoop {
 public:
  MainLoop(const DemonHooks& hooks, const char* argument) : hooks_(hooks), argument_(argument) {}
  int run();

 private:
  void sleepFor(int ms);
  void reap();
  void rescan();
  pid_t start(const ScannerVO& found, const std::string& deviceName);
  int end();

  // The hooks and the argument belong to the caller and must outlive the loop.
  const DemonHooks& hooks_;
  const char* argument_;
  std::string productName_;
  std::unique_ptr<Discovery> discover_;
  // What the latest search found, cleared at each rescan; the next list holds the scanners being
  // monitored, whatever its name suggests.
  std::vector<ScannerVO> listUsb_;
  std::vector<Monitored> listUsbNew_;
  std::string deviceName_;
  int mode_ = SCANNER_USB;
  // Filled in run before a monitor starts, so a network child finds it in its copy of the memory.
  AddScanHostMessage pMsgAddScanHost{};
};

// Waits against a deadline because an ended child wakes poll early: with a pause of 5000 ms and a
// wake after 1200, the next poll waits the remaining 3800. A termination signal ends the wait.
void MainLoop::sleepFor(int ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!gSignal) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    struct pollfd p = {gWake[0], POLLIN, 0};
    // A signal arriving after the loop's test but before poll is not missed, since its byte is
    // already in the pipe and poll returns at once.
    if (::poll(&p, 1, static_cast<int>(left)) > 0) {
      char drain[64];
      // Empties the pipe until the non-blocking read fails; a byte left behind would make the next
      // poll return immediately.
      while (::read(gWake[0], drain, sizeof drain) > 0) {
      }
    }
    reap();
  }
}

// Ended monitors are reaped and forgotten: their scanner counts as new.
void MainLoop::reap() {
  for (;;) {
    int status = 0;
    // Several exits can merge into one SIGCHLD, so this collects children until none is ready.
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    auto it = std::find_if(listUsbNew_.begin(), listUsbNew_.end(), [&](const Monitored& m) { return m.pid == pid; });
    // A child that is not in the list is still collected, just not recorded.
    if (it == listUsbNew_.end()) continue;
    Log().log_debug("monitoring process %d of %s:%s ended", static_cast<int>(pid), it->record.getMac().c_str(),
                    it->record.getIp().c_str());
    listUsbNew_.erase(it);
  }
}

// The monitor objects keep pointers to the product and device name, so both must live in this
// frame, which the child does not leave before it exits.
pid_t MainLoop::start(const ScannerVO& found, const std::string& deviceName) {
  const std::string product = argument_;
  auto work = [&]() {
    if (hooks_.monitor) {
      hooks_.monitor(found, deviceName);
    } else if (found.getType() == SCANNER_NET) {
      NetMon mon(product.c_str(), deviceName.c_str());
      mon.monitorDevice(pMsgAddScanHost.data(), ADD_SCAN_HOST_SIZE);
    } else {
      UsbMon mon(product.c_str(), deviceName.c_str());
      // A scanner without a hiddev path gets an empty one, since a null could not be passed on as
      // text.
      const char* hiddev = found.getData() ? found.getData() : "";
      mon.monitorDevice(reinterpret_cast<const unsigned char*>(hiddev), 0);
    }
  };
  return Spawn(hooks_.fork, work);
}

void MainLoop::rescan() {
  CLogger& log = Log();
  log.log_debug("Checking for USB scanners...");
  listUsb_.clear();
  if (hooks_.findScanners) {
    hooks_.findScanners(listUsb_, mode_, productName_.c_str());
  } else {
    discover_->getScanners(listUsb_, mode_, productName_.c_str());
  }
  log.log_debug("usb scanners found is %d", static_cast<int>(listUsb_.size()));
  // Monitors that ended during the search are dropped before the comparison, so their scanners can
  // be started again in this pass.
  reap();
  for (ScannerVO& found : listUsb_) {
    // After a termination signal no further monitor is started; end would only have to stop it.
    if (gSignal) break;
    log.log_debug("checking if USB scanner is already being monitored. PID:0x%04x VID:0x%04x", found.getPid(),
                  found.getVid());
    const bool known = std::any_of(listUsbNew_.begin(), listUsbNew_.end(), [&](Monitored& m) {
      // isEquals reports a match as 0.
      return m.record.isEquals(found) == 0 && m.record.isOpen() == SCANNER_MONITORED;
    });
    if (known) {
      log.log_debug("device is already monitored");
      continue;
    }
    if (found.getType() == SCANNER_NET) {
      deviceName_ = found.getIp() + "/" + found.getMac();
    } else {
      // For a USB scanner getMac holds the bus and getIp the device: "001" and "004" give
      // "libusb:001:004".
      deviceName_ = "libusb:" + found.getMac() + ":" + found.getIp();
    }
    Monitored entry{ScannerVO(), -1};
    entry.record.copy(found);
    log.log_debug("device name is %s", deviceName_.c_str());
    log.log_debug("hiddev path is %s", found.getData() ? found.getData() : "");
    // Without this mark the entry would not count as known, and the next rescan would start a
    // second monitor for the scanner.
    entry.record.setOpen(SCANNER_MONITORED);
    entry.pid = start(found, deviceName_);
    if (entry.pid < 0) {
      log.log_error("unable to start a monitoring process: %m; tried again at the next rescan");
      continue;
    }
    // An entry is kept only with a running process behind it; after a failed fork the scanner
    // stays unknown and is found again.
    listUsbNew_.push_back(entry);
  }
  log.log_debug("End of checking for USB scanners.");
}

// Asks all monitors to end, waits up to five seconds, then kills those left and waits until they
// are collected.
int MainLoop::end() {
  CLogger& log = Log();
  log.log_debug("sighandler called");
  log.log_debug("::::::::::::::: PROGRAM END ::::::::::::::: ");
  for (const Monitored& m : listUsbNew_) SignalMonitor(m.pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kMonitorEndWaitMs);
  // Keeps SIGKILL from being sent again at every turn of the loop.
  bool killed = false;
  while (!listUsbNew_.empty()) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    // No children are left although entries remain, so waiting on would never end.
    if (pid < 0 && errno == ECHILD) break;
    if (pid > 0) {
      listUsbNew_.erase(std::remove_if(listUsbNew_.begin(), listUsbNew_.end(),
                                       [&](const Monitored& m) { return m.pid == pid; }),
                        listUsbNew_.end());
      // Another child may be ready already, so the pause is skipped.
      continue;
    }
    if (!killed && Clock::now() > deadline) {
      for (const Monitored& m : listUsbNew_) SignalMonitor(m.pid, SIGKILL);
      killed = true;
    }
    ::usleep(2000);
  }
  return 0;
}

// The order matters: the configuration is read as the starting user and names the user to switch
// to. The client file comes after the switch because ReadClientPin wants it owned by the effective
// user.
int MainLoop::run() {
  CLogger& log = Log();
  productName_ = ProductName(argument_);
  if (!productName_.empty()) log.log_debug("productname is %s", productName_.c_str());
  DemonConfig config = Settings();
  if (hooks_.loadConfig) {
    LoadDemonConfig(nullptr, config);
    SetSettings(config);
  }
  if (hooks_.dropPrivileges && ::geteuid() == 0) {
    const int switched = SwitchUser(config.user);
    if (switched != 0) {
      log.log_error("cannot run as user \"%s\" (%d); the daemon does not scan as root", config.user.c_str(),
                    switched);
      return 1;
    }
  }
  if (config.networkMonitor) {
    std::string pin;
    const int read = ReadClientPin(config.clientConfig, pin);
    // Network scanners are searched for only when the PIN was read and its message could be built;
    // otherwise USB monitoring goes on alone.
    if (read == 0 && BuildAddScanHost(pin, pMsgAddScanHost)) {
      mode_ = SCANNER_BOTH;
    } else {
      log.log_error("network monitoring stays off: client file %s %s", config.clientConfig.c_str(),
                    read == 1   ? "cannot be read"
                    : read == 2 ? "must belong to the daemon's user and be readable by it alone"
                                : "holds no four-character <pin>");
    }
  }
  if (!hooks_.findScanners) {
    DiscoveryOptions options;
    if (!config.discoverySettings.empty()) {
      std::vector<std::string> problems;
      cvn::discovery::loadSettings(config.discoverySettings, options.net, problems);
      for (const std::string& p : problems) log.log_error("discovery settings: %s", p.c_str());
    }
    discover_.reset(new Discovery(UsbApi::System(), HidDevApi::SystemReadOnly(), options));
  }
  while (!gSignal) {
    // The first search comes one pause after the start, later ones two pauses apart: with 5000 ms,
    // after 5 s and then about every 10 s.
    sleepFor(Settings().rescanPauseMs);
    if (gSignal) break;
    rescan();
    sleepFor(Settings().rescanPauseMs);
  }
  return end();
}

}  // namespace

std::string ProductName(const char* argument) {
  if (!argument || (!std::strstr(argument, "varn") && !std::strstr(argument, "corvane"))) return "";
  char buffer[PRODUCT_NAME_SIZE];
  // Only the first letter changes, and a long argument is cut to the buffer. toupper is undefined
  // for negative values, hence the cast.
  std::snprintf(buffer, sizeof buffer, "%c%s", std::toupper(static_cast<unsigned char>(argument[0])), argument + 1);
  return buffer;
}

void print_usage() { std::fprintf(stderr, "Usage: demon [OEM]\n"); }

int DemonMain(int argc, char** argv, const DemonHooks& hooks) {
  Log().log_debug("::::::::::::::: PROGRAM START ::::::::::::::: ");
  // Cleared so that a second call in the same process does not end at once.
  gSignal = 0;
  if (gWake[0] < 0 && ::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  for (const int s : kTerminationSignals) SetHandler(s, WakeLoop, 0);
  // SA_NOCLDSTOP limits the wake-ups to children that end, not those merely stopped.
  SetHandler(SIGCHLD, WakeLoop, SA_NOCLDSTOP);
  if (argc < 2) {
    print_usage();
    return 1;
  }
  MainLoop loop(hooks, argv[1]);
  return loop.run();
}

// The returned process is not entered in the main loop's list, so the caller has to keep track of
// it.
pid_t monitorUsb(const char* product, const char* hiddev, const char* deviceName, int length) {
  return Spawn(nullptr, [&]() {
    UsbMon mon(product, deviceName);
    mon.monitorDevice(reinterpret_cast<const unsigned char*>(hiddev), length);
  });
}

pid_t monitorNetwork(const char* product, const unsigned char* packet, const char* deviceName, int length) {
  return Spawn(nullptr, [&]() {
    NetMon mon(product, deviceName);
    mon.monitorDevice(packet, length);
  });
}

// Returns 1 for an unknown user or one with id 0, and 2 when the switch fails or could be undone.
int SwitchUser(const std::string& user) {
  struct passwd* pw = ::getpwnam(user.c_str());
  if (!pw || pw->pw_uid == 0) return 1;
  // Groups go first: once setuid has given up root, the process may no longer change them.
  if (::initgroups(user.c_str(), pw->pw_gid) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0)
    return 2;
  // A switch that could be undone is no switch.
  if (::setuid(0) == 0 || ::geteuid() == 0) return 2;
  return 0;
}

// Returns 0 with the PIN, 1 when the file cannot be read, 2 when its owner or mode is wrong, 3
// when it holds no PIN of PIN_SIZE bytes. The pin stays empty unless 0 is returned.
int ReadClientPin(const std::string& path, std::string& pin) {
  pin.clear();
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test then refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > kClientFileMax) {
    ::close(fd);
    return 1;
  }
  // Checked on the open descriptor, so it concerns the very file that is read. Mode 0600 passes;
  // 0640 does not.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    return 2;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t n = ::read(fd, &text[have], text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The file may have shrunk since fstat, so only the bytes actually read are kept.
  text.resize(have);
  ClientParser parser;
  parser.ParseText(text);
  for (int i = 0; i < parser.getAppCtr(); ++i) {
    // The client parser gives out the <pin> value through getPath. The first non-empty one
    // decides: if its length is wrong, later entries are not tried.
    const std::string value = parser.getValueObject(i).getPath();
    if (value.empty()) continue;
    if (value.size() != PIN_SIZE) return 3;
    pin = value;
    return 0;
  }
  return 3;
}

namespace {

// Calls `visit` for every entry below `dir` (links are not followed).
template <class Visit>
void Walk(const std::string& dir, Visit visit, int depth = 0) {
  // Each level keeps its directory open during the descent, so this also bounds the descriptors in
  // use, at most 33.
  if (depth > 32) return;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    visit(path, name, st);
    // The type comes from lstat, so a link to a directory is visited but not entered, and link
    // loops cannot trap the walk.
    if (S_ISDIR(st.st_mode)) Walk(path, visit, depth + 1);
  }
  ::closedir(d);
}

// An old file of that name is removed first, since O_EXCL would fail on it.
int NewScratch(const std::string& path) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Continues after short writes and gives up silently on an error, so a list can end early.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Returns 0 when both lists were made, 1 when no manufacturer line matched, 2 when the directory
// or a scratch file could not be made.
int searchHid(const char* product, const std::string& root, const std::string& scratchDir) {
  CLogger& log = Log();
  const std::string word = product ? product : "";
  const std::string dir = scratchDir.empty() ? Settings().scanDir : scratchDir;
  if (!EnsureScanDir(dir)) return 2;
  const std::string hidFile = dir + "/hid.tmp";
  const std::string bdFile = dir + "/bd.tmp";
  const int bd = NewScratch(bdFile);
  if (bd < 0) return 2;
  log.log_debug("searching %s for manufacturer files holding %s", root.c_str(), word.c_str());
  int matches = 0;
  Walk(root, [&](const std::string& path, const std::string& name, const struct stat& st) {
    if (name != "manufacturer" || !S_ISREG(st.st_mode)) return;
    std::string text;
    if (ReadSmallFile(path.c_str(), 4096, text) != READ_FILE_OK) return;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t stop = text.find('\n', start);
      // A last line without a newline is still searched.
      if (stop == std::string::npos) stop = text.size();
      const std::string line = text.substr(start, stop - start);
      start = stop + 1;
      if (line.find(word) == std::string::npos) continue;
      std::string out = path + ":" + line;
      // For the word "Foo", "/x/manufacturer:Foo Inc" becomes "/x/ Inc". When the word stands
      // later in the line, nothing is cut.
      const std::string cut = "manufacturer:" + word;
      for (std::size_t at; (at = out.find(cut)) != std::string::npos;) out.erase(at, cut.size());
      WriteAll(bd, out + "\n");
      ++matches;
    }
  });
  ::close(bd);
  if (matches == 0) {
    log.log_debug("retturn is %d %s", 1, "no match");
    log.log_debug("unable to search for usb manufacturer for %s", word.c_str());
    return 1;
  }
  // Made only after a match, so a return of 1 leaves an older hid.tmp in place.
  const int hid = NewScratch(hidFile);
  if (hid < 0) {
    log.log_debug("unable to search for hiddev");
    return 2;
  }
  log.log_debug("searching %s for hiddev entries", root.c_str());
  // Walks the whole root again: every entry whose name begins with "hiddev" is listed, not only
  // those near a matching manufacturer file.
  Walk(root, [&](const std::string& path, const std::string& name, const struct stat&) {
    if (name.compare(0, 6, "hiddev") == 0) WriteAll(hid, path + "\n");
  });
  ::close(hid);
  return 0;
}

}  // namespace demon
