// hdcrun: runs a printer scenario against the device library as the print
// filter loads it.
//
//   hdcrun [--payload FILE] SCENARIO
//   hdcrun --device PATH SCENARIO
//   hdcrun SCENARIO -- PROGRAM [ARG...]
//
// Loads libdevproto (global) and then libhostdev from the lib/ folder
// beside this program's bin/, opens the device and runs each "host" line
// of the scenario as one device operation, printing each result by name
// and each event. The printer is, by default, printersim started with the
// scenario on a loopback port: what it saw and sent is printed too ("> ",
// "< "), and with --payload it writes the print payload it reassembled to
// FILE ("host printFile F" sends a file as print data: compare the two with
// cmp). The printer may also be reached as the print filter reaches one:
// --device PATH opens a device node (a USB printer node, or the node
// "printersim SCENARIO --pty" prints), and "-- PROGRAM [ARG...]" starts a
// program as CUPS starts a backend, the printer data on its standard input
// and its replies read from its descriptor 3 (for example "printersim
// SCENARIO --stdio"); DEVICE_URI, when set, decides the channel's kind as
// for the filter. A scenario whose first host line is "openHBN3" runs
// without the open (the host-list exchange reads the channel itself).
// After getDeviceProperties it prints every answer of the properties
// object by name, each cartridge with its tanks and the colour planes.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devcomm/hdcevent.h"
#include "devcomm/hostdev.h"
#include "fdadapter.h"
#include "printerlink.h"
#include "propertygetters.h"
#include "scenario.h"

extern char** environ;

namespace {

enum { kPrintBlock = 32692, kRequeries = 10 };

const char* resultName(int r) {
  static const char* const names[] = {"HDC_SUCCESS",   "HDC_FAILED",       "HDC_REQUERY",     "HDC_BUSY",
                                      "HDC_CANCELLED", "HDC_COMMANDERROR", "HDC_WAITEXCEEDED"};
  return r >= 0 && r < 7 ? names[r] : "unknown";
}

class PrintEvents : public EventListener {
 public:
  void receive(HDCEvent e) override {
    std::printf("  event 0x%06X data %d\n", e.getEventCode(), e.getEventData());
    std::fflush(stdout);
  }
};

std::string selfDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string p(buf);
  return p.substr(0, p.rfind('/'));
}

// The simulator's transcript lines that arrived by now.
void echoTranscript(int fd, unsigned waitMs) {
  if (fd < 0) return;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, static_cast<int>(waitMs)) > 0) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) return;
    std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
    waitMs = 20;
  }
  std::fflush(stdout);
}

// Starts printersim; answers its pid, the read end of its output and port.
bool startSimulator(const std::string& bin, const char* scenario, const char* payload, pid_t& pid, int& out,
                    unsigned& port) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  char* argv[] = {const_cast<char*>(bin.c_str()), const_cast<char*>(scenario), nullptr, nullptr, nullptr};
  if (payload) {
    argv[2] = const_cast<char*>("--payload");
    argv[3] = const_cast<char*>(payload);
  }
  const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return false;
  }
  out = pipefd[0];
  std::string line;
  char c;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  return std::sscanf(line.c_str(), "printersim: port %u", &port) == 1;
}

int connectLoopback(unsigned port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  return s;
}

// Sends a file as print data in the job engine's blocks; a block the
// printer asks for again goes out again after a second, a few times.
int printFile(HDCIF& d, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::printf("  cannot open %s\n", path.c_str());
    return HDC_FAILED;
  }
  std::vector<unsigned char> block(kPrintBlock);
  size_t sent = 0;
  int result = HDC_SUCCESS;
  size_t n;
  while (result == HDC_SUCCESS && (n = std::fread(block.data(), 1, block.size(), f)) > 0) {
    result = d.sendPrintData(block.data(), static_cast<int>(n));
    for (int again = 0; result == HDC_REQUERY && again < kRequeries; ++again) {
      sleep(1);
      result = d.sendPrintData(block.data(), static_cast<int>(n));
    }
    if (result == HDC_SUCCESS) sent += n;
  }
  std::fclose(f);
  std::printf("  sent %zu bytes\n", sent);
  return result;
}

std::string hexBytes(const unsigned char* p, unsigned n) {
  std::string out;
  char b[4];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", p[i]);
    out += b;
  }
  return out;
}

const char* tankColour(int c) {
  static const char* const names[] = {"tricolour", "black", "cyan", "yellow", "magenta", "photo"};
  return c >= 0 && c < 6 ? names[c] : "unknown";
}

void printCart(DevicePropertiesIF& p, unsigned slot, CartPropertiesIF& c) {
  const unsigned type = static_cast<unsigned>(c.getType());
  const unsigned status = static_cast<unsigned>(c.getCartridgeStatus());
  unsigned cocoSize = 0;
  c.getCoCo(cocoSize);
  int colourType = -1;
  const bool colour = p.isColor(type, colourType);
  std::printf("  getCart(%u): type 0x%02X authenticity %d align %d printhead 0x%08X part 0x%08X end of life %d"
              " physical slot %d status 0x%02X colour correction %u bytes\n",
              slot, type, c.getAuthenticity(), c.getAlignIndicator(), c.getPrintheadID(), c.getPartNumber(),
              c.getEndOfLife(), c.getPhysicalSlot(), status, cocoSize);
  std::printf("    isBlack %d isColor %d (type %d) isPhoto %d; type as state: isCartMissing %d isCartInvalid %d"
              " isCartAuthenticationFailure %d\n",
              p.isBlack(type), colour, colourType, p.isPhoto(type), p.isCartMissing(type), p.isCartInvalid(type),
              p.isCartAuthenticationFailure(type));
  for (int t = 0; t < c.getNumOfTanks(); ++t) {
    TankLevelIF* tank = c.getTankLevel(static_cast<unsigned>(t));
    std::printf("    tank %d: %s %d\n", t, tankColour(tank->getColor()), tank->getLevel());
  }
}

// Every answer of the properties object, by name. The ink-level updates
// write and are left out.
void printProperties(DevicePropertiesIF& p) {
  for (const auto& g : printersim::propertyGetters()) std::printf("  %s: %u\n", g.name, (p.*g.get)());
  const unsigned char* alert = p.getPrinterAlertStatus();
  std::printf("  getPrinterAlertStatus: %s\n", alert ? hexBytes(alert, 2).c_str() : "none");
  std::printf("  getNumOfCarts: %d\n", p.getNumOfCarts());
  for (unsigned slot = 0; slot < 4; ++slot) {
    CartPropertiesIF* c = p.getCart(slot);
    if (!c) continue;
    printCart(p, slot, *c);
    delete c;
  }
  std::printf("  getColorPlanes: %d\n", p.getColorPlanes());
  for (int id = 0x427; id <= 0x42D; ++id) {
    const int n = p.getPropertyLength(id);
    if (n == 0) continue;
    std::printf("  property 0x%X: getPropertyLength %d getPropertyValue %u getPropertyData %s\n", id, n,
                p.getPropertyValue(id), hexBytes(p.getPropertyData(id), static_cast<unsigned>(n)).c_str());
  }
}

// One "host" line: an operation and its arguments (numbers decimal or 0x
// hex; a file relative to the scenario's folder).
bool runLine(HDCIF& d, DevicePropertiesIF* props, const std::string& line, const std::string& scenarioDir,
             int& result) {
  std::istringstream in(line);
  std::string op;
  in >> op;
  std::vector<std::string> w;
  std::string word;
  while (in >> word) w.push_back(word);
  bool ok = true;
  auto num = [&](size_t i) {
    if (i >= w.size()) return 0L;
    char* end = nullptr;
    const long v = std::strtol(w[i].c_str(), &end, 0);
    if (!end || *end) ok = false;
    return v;
  };
  auto str = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(num(i)); };
  auto n16 = [&](size_t i) { return static_cast<short>(num(i)); };
  auto n32 = [&](size_t i) { return static_cast<int>(num(i)); };
  short job = 0;
  unsigned char paper = 0;
  // Each operation: name, which arguments are text (bit i: argument i),
  // the call.
  struct Op {
    const char* name;
    unsigned text;
    std::function<int()> run;
  };
  const std::vector<Op> ops = {
      {"open", 0, [&] { return d.open(); }},
      {"close", 0, [&] { return d.close(); }},
      {"startJob", 0,
       [&] {
         const int r = d.startJob(job);
         std::printf("  job id %d\n", job);
         return r;
       }},
      {"endJob", 0, [&] { return d.endJob(n16(0)); }},
      {"setupJobParameters", 0, [&] { return d.setupJobParameters(n32(0), n32(1), n32(2), n32(3)); }},
      {"lock", 0, [&] { return d.lock(u8(0), u8(1), u8(2), u8(3), u8(4), u8(5), u8(6), u8(7)); }},
      {"unLock", 0, [&] { return d.unLock(); }},
      {"registerForAlerts", 0, [&] { return d.registerForAlerts(); }},
      {"unRegisterForAlerts", 0, [&] { return d.unRegisterForAlerts(); }},
      {"queryJobsCompleted", 0, [&] { return d.queryJobsCompleted(n16(0)); }},
      {"powerOn", 0, [&] { return d.powerOn(); }},
      {"powerOff", 0, [&] { return d.powerOff(); }},
      {"dataLoopBack", 0, [&] { return d.dataLoopBack(); }},
      {"alignmentJob", 0, [&] { return d.alignmentJob(); }},
      {"cleanNozzleJob", 0, [&] { return d.cleanNozzleJob(); }},
      {"deepClean", 0, [&] { return d.deepClean(); }},
      {"fwTestPage", 0, [&] { return d.fwTestPage(); }},
      {"printFile", 1,
       [&] {
         const std::string file = str(0);
         return printFile(d, !file.empty() && file[0] != '/' ? scenarioDir + "/" + file : file);
       }},
      {"cancelJob", 0, [&] { return d.cancelJob(); }},
      {"queryPaperStatus", 0,
       [&] {
         const int r = d.queryPaperStatus(paper, n16(0));
         std::printf("  paper status byte 0x%02X\n", paper);
         return r;
       }},
      {"setPageCount", 0, [&] { return d.setPageCount(n32(0), n32(1)); }},
      {"clearPaperOut", 0, [&] { return d.clearPaperOut(); }},
      {"openHBN3", 0, [&] { return d.openHBN3(); }},
      {"closeHBN3", 0, [&] { return d.closeHBN3(); }},
      {"powerSaveOn", 0, [&] { return d.powerSaveOn(); }},
      {"getDeviceProperties", 0,
       [&] {
         const int r = d.getDeviceProperties(props);
         if (props) printProperties(*props);
         return r;
       }},
      {"getSerialNumber", 0,
       [&] {
         std::string serial;
         const int r = d.getSerialNumber(serial);
         std::printf("  serial number \"%s\"\n", serial.c_str());
         return r;
       }},
      {"getFWVersion", 0,
       [&] {
         std::string version;
         const int r = d.getFWVersion(version);
         std::printf("  firmware version \"%s\"\n", version.c_str());
         return r;
       }},
      // NAME PIN IPMAC FLAG: the PIN as four characters.
      {"addRemoveHostName", 7,
       [&] {
         std::string name = str(0), pin = str(1);
         pin.resize(4, '\0');
         return d.addRemoveHostName(reinterpret_cast<unsigned char*>(&name[0]), static_cast<int>(name.size()),
                                    reinterpret_cast<unsigned char*>(&pin[0]), str(2), n32(3));
       }},
  };
  for (const Op& o : ops) {
    if (op != o.name) continue;
    // Numbers are checked before the operation runs.
    for (size_t i = 0; i < w.size(); ++i) {
      if (!(o.text & (1u << i))) num(i);
    }
    if (!ok) return false;
    result = o.run();
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // As the print filter: the device signals are blocked before any thread.
  sigset_t set;
  sigemptyset(&set);
  for (int s = 58; s <= 63; ++s) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  const char* payload = nullptr;
  const char* node = nullptr;
  const char* scenarioArg = nullptr;
  std::vector<std::string> backend;
  bool usage = false;
  for (int i = 1; i < argc && !usage; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      backend.assign(argv + i + 1, argv + argc);
      usage = backend.empty();
      break;
    }
    if ((arg == "--payload" || arg == "--device") && i + 1 < argc) {
      (arg == "--payload" ? payload : node) = argv[++i];
    } else if (arg.rfind("--", 0) != 0 && !scenarioArg) {
      scenarioArg = argv[i];
    } else {
      usage = true;
    }
  }
  // The payload is the own simulator's; one printer at a time.
  if (usage || !scenarioArg || (payload && (node || !backend.empty())) || (node && !backend.empty())) {
    std::fprintf(stderr,
                 "usage: hdcrun [--payload FILE] SCENARIO\n"
                 "       hdcrun --device PATH SCENARIO\n"
                 "       hdcrun SCENARIO -- PROGRAM [ARG...]\n");
    return 2;
  }
  printersim::Scenario scenario;
  std::string error;
  if (!printersim::loadScenario(scenarioArg, scenario, error)) {
    std::fprintf(stderr, "hdcrun: %s: %s\n", scenarioArg, error.c_str());
    return 1;
  }
  const std::string scenarioPath = scenarioArg;
  const std::string scenarioDir =
      scenarioPath.rfind('/') == std::string::npos ? "." : scenarioPath.substr(0, scenarioPath.rfind('/'));
  const std::string bin = selfDir();
  const std::string lib = bin + "/../lib/";
  void* devproto = dlopen((lib + "libdevproto.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  void* hostdev = devproto ? dlopen((lib + "libhostdev.so").c_str(), RTLD_NOW) : nullptr;
  if (!hostdev) {
    std::fprintf(stderr, "hdcrun: %s\n", dlerror());
    return 1;
  }
  auto create = reinterpret_cast<hdc_createInstance_t>(dlsym(hostdev, "hdc_createInstance"));
  auto destroy = reinterpret_cast<hdc_deleteInstance_t>(dlsym(hostdev, "hdc_deleteInstance"));
  auto createProps = reinterpret_cast<hdc_createInstanceDeviceProperties_t>(
      dlsym(hostdev, "hdc_createInstanceDeviceProperties"));
  auto destroyProps = reinterpret_cast<hdc_deleteInstanceDeviceProperties_t>(
      dlsym(hostdev, "hdc_deleteInstanceDeviceProperties"));
  if (!create || !destroy || !createProps || !destroyProps) {
    std::fprintf(stderr, "hdcrun: libhostdev lacks its entry points\n");
    return 1;
  }

  pid_t sim = -1;
  int simOut = -1;
  std::unique_ptr<printerlink::Link> link;
  std::unique_ptr<printersim::FdIOAdapter> own;
  if (node || !backend.empty()) {
    const char* uri = std::getenv("DEVICE_URI");
    link = node ? printerlink::openDeviceNode(node, error) : printerlink::startBackend(backend, uri ? uri : "", error);
    if (!link) {
      std::fprintf(stderr, "hdcrun: %s\n", error.c_str());
      return 1;
    }
  } else {
    unsigned port = 0;
    if (!startSimulator(bin + "/printersim", scenarioArg, payload, sim, simOut, port)) {
      std::fprintf(stderr, "hdcrun: cannot start %s/printersim\n", bin.c_str());
      return 1;
    }
    const int conn = connectLoopback(port);
    if (conn < 0) {
      std::fprintf(stderr, "hdcrun: cannot connect to 127.0.0.1 port %u\n", port);
      kill(sim, SIGTERM);
      waitpid(sim, nullptr, 0);
      return 1;
    }
    own.reset(new printersim::FdIOAdapter(conn));
  }
  IOAdapterIF& adapter = link ? link->adapter() : *own;
  int failures = 0;
  {
    HDCIF* device = create(&adapter);
    // One properties object for the run, as the print filter keeps it.
    DevicePropertiesIF* props = createProps();
    PrintEvents events;
    device->attachEventListener(&events);
    if (scenario.hostLines.empty() || scenario.hostLines.front().compare(0, 8, "openHBN3") != 0) {
      std::printf("open: %s\n", resultName(device->open()));
    }
    echoTranscript(simOut, 100);
    for (const std::string& line : scenario.hostLines) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      int result = -1;
      if (!runLine(*device, props, line, scenarioDir, result)) {
        std::printf("  unknown operation\n");
        ++failures;
        continue;
      }
      echoTranscript(simOut, 50);
      std::printf("  result %s\n", resultName(result));
      std::fflush(stdout);
    }
    std::printf("close: %s\n", resultName(device->close()));
    destroy(device);
    destroyProps(props);
  }
  if (link) {
    std::fflush(stdout);
    if (link->finish() != 0) {
      std::fprintf(stderr, "hdcrun: the printer program did not end cleanly\n");
      ++failures;
    }
    return failures ? 1 : 0;
  }
  own.reset();
  echoTranscript(simOut, 1000);
  close(simOut);
  int status = 0;
  waitpid(sim, &status, 0);
  return failures ? 1 : 0;
}
