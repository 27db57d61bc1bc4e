// netbackend: the CUPS backend of the family's network printers. Installed
// under its URI scheme (the program's own file name). Without job arguments
// it lists the printers that answer the discovery query, one CUPS device
// line each; for a job it finds the printer of the URI's MAC address and
// replaces itself with CUPS's socket backend pointed at that printer.
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cupsutil.h"
#include "devcomm/discoverysettings.h"
#include "hcp.h"
#include "nblog.h"

namespace {

const char kSrc[] = "netbackend/main";
constexpr double kVersion = 2.2;
constexpr unsigned kBudgetMs = 15000;
constexpr std::size_t kMaxBackendPath = 1023;
constexpr std::size_t kMaxUri = 127;

// Problems are warned about; a file that cannot be read although
// CVN_NETBACKEND_CONF names it ends the run before anything is sent.
bool loadSettings(cvn::discovery::Settings& settings) {
  std::vector<std::string> problems;
  const bool usable = CUPSUtil::readSettings(settings, problems);
  for (const std::string& p : problems) {
    std::fprintf(stderr, "%s: netbackend settings: %s\n", usable ? "WARNING" : "ERROR", p.c_str());
  }
  return usable;
}

// The address of a URI that names one, printed back in canonical form;
// empty when it does not read.
std::string canonicalAddress(const std::string& text) {
  in_addr a{};
  char out[INET_ADDRSTRLEN] = "";
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return "";
  inet_ntop(AF_INET, &a, out, sizeof(out));
  return out;
}

std::string addressOf(std::vector<Device>& devices, const std::string& mac) {
  for (Device& d : devices) {
    if (d.getMACAddr() == mac && !d.getIP().empty()) {
      NBLOG(SLOG_LEVEL_NFO, "discovered ip %s for %s", d.getIP().c_str(), mac.c_str());
      return d.getIP();
    }
  }
  return "";
}

// Replaces this process with the socket backend; returns only on failure.
int startSocketBackend(const std::string& address, std::uint16_t port, char** argv) {
  const char* serverBin = std::getenv("CUPS_SERVERBIN");
  const std::string path = std::string(serverBin && *serverBin ? serverBin : "/usr/lib/cups") + "/backend/socket";
  std::string uri = "socket://" + address;
  if (port != 9100) uri += ":" + std::to_string(port);
  if (path.size() > kMaxBackendPath || uri.size() > kMaxUri) {
    std::fprintf(stderr, "ERROR: Path of the socket backend too long\n");
    return 1;
  }
  setenv("DEVICE_URI", uri.c_str(), 1);
  std::vector<char> argv0(uri.begin(), uri.end());
  argv0.push_back('\0');
  argv[0] = argv0.data();
  NBLOG(SLOG_LEVEL_NFO, "Executing backend %s with URI: %s", path.c_str(), uri.c_str());
  slog_end();
  execv(path.c_str(), argv);
  std::fprintf(stderr, "ERROR: Unable to start the socket backend %s: %s\n", path.c_str(), std::strerror(errno));
  return 1;
}

int runJob(HCP& hcp, const std::string& mac, std::uint16_t port, char** argv) {
  std::string address;
  if (CUPSUtil::isUsingIP(mac)) {
    address = canonicalAddress(mac);
  } else {
    hcp.discover();
    address = addressOf(hcp.getList(), mac);
  }
  if (address.empty()) {
    NBLOG(SLOG_LEVEL_NFO, "Device not found with MAC:%s", mac.c_str());
    std::fprintf(stderr, "ERROR: No printer with the address %s answered\n", mac.c_str());
    return 1;
  }
  return startSocketBackend(address, port, argv);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "-v", 2) == 0) {
    std::printf("%.1f\n", kVersion);
    return 0;
  }
  slog_start();
  cvn::discovery::Settings settings(kBudgetMs);
  if (!loadSettings(settings)) {
    slog_end();
    return 1;
  }
  HCP hcp(settings);
  int status;
  if (argc > 5) {
    std::string mac;
    CUPSUtil::getMacFromURI(mac);
    status = runJob(hcp, mac, settings.devicePort, argv);
  } else {
    // Each line goes out as its answer arrives: cups-deviced stops reading
    // after its own time limit, which may be shorter than the budget.
    std::string scheme;
    CUPSUtil::getMethodFromBin(scheme);
    int number = 0;
    hcp.discover([&](Device& d) { CUPSUtil::display(++number, scheme, d); });
    status = 0;
  }
  slog_end();
  return status;
}
