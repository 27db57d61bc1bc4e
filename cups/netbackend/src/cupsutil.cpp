/*
 * Builds the CUPS device line of a printer and derives names and paths from the environment and
 * the process itself. display() prints what deviceLine() assembles, while the scheme and MAC
 * getters cut their parts out of DEVICE_URI. readSettings() learns from settingsPath() which file
 * applies and whether it was named explicitly, which decides if a failed load counts.
 */
#include "cupsutil.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "devcomm/discovery.h"

namespace {

// cups-deviced keeps at most 127 bytes of a quoted field, 1023 of the
// device ID.
constexpr std::size_t kMaxField = 127;
constexpr std::size_t kMaxDeviceId = 1023;

std::string deviceUri() {
  const char* uri = std::getenv("DEVICE_URI");
  return uri ? uri : "";
}

}  // namespace

bool CUPSUtil::isUsingIP(const std::string& text) { return cvn::discovery::looksLikeIPv4(text); }

std::string CUPSUtil::deviceLine(int number, const std::string& scheme, Device& device) {
  namespace d = cvn::discovery;
  const std::string maker = d::cleanText(device.getManufacturer(), kMaxField);
  // An address that fails the check becomes empty, which leaves the URI as the scheme and "://"
  // alone.
  const std::string mac = d::isMacAddress(device.getMACAddr()) ? device.getMACAddr() : "";
  // Limited again after joining, as two parts within 127 bytes can exceed it together.
  std::string makeModel = d::cleanText(maker + " " + device.getModel(), kMaxField);
  std::string info = d::cleanText(maker + " Network Printer #" + std::to_string(number) + " (" + mac + ")", kMaxField);
  // The model is what the printer reports as its IEEE-1284 device ID.
  const std::string deviceId = d::cleanText(device.getModel(), kMaxDeviceId);
  const std::string location = d::cleanText(device.getIP(), kMaxField);
  return "network " + scheme + "://" + mac + " \"" + makeModel + "\" \"" + info + "\" \"" + deviceId + "\" \"" +
         location + "\"\n";
}

void CUPSUtil::display(int number, const std::string& scheme, Device& device) {
  const std::string line = deviceLine(number, scheme, device);
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Standard output into a pipe is buffered, so without the flush a line could wait until the
  // program exits.
  std::fflush(stdout);
}

std::string CUPSUtil::programName() {
  char path[PATH_MAX];
  char link[64];
  std::snprintf(link, sizeof(link), "/proc/%d/exe", static_cast<int>(getpid()));
  // readlink adds no terminator, so the string is built from the count n.
  const ssize_t n = readlink(link, path, sizeof(path) - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

std::string CUPSUtil::settingsPath(bool& named) {
  const char* path = std::getenv("CVN_NETBACKEND_CONF");
  named = path && *path;
  return named ? path : CVN_NETBACKEND_CONF_DEFAULT;
}

bool CUPSUtil::readSettings(cvn::discovery::Settings& settings, std::vector<std::string>& problems) {
  bool named = false;
  const std::string path = settingsPath(named);
  return cvn::discovery::loadSettings(path, settings, problems) || !named;
}

void CUPSUtil::getMethodFromBin(std::string& out) { out = programName(); }

void CUPSUtil::getMethodFromURI(std::string& out) {
  const std::string uri = deviceUri();
  out = uri.substr(0, uri.find("://"));
}

void CUPSUtil::getMacFromURI(std::string& out) {
  const std::string uri = deviceUri();
  const std::size_t slashes = uri.find("//");
  if (slashes != std::string::npos) {
    out = uri.substr(slashes + 2);
  } else {
    // substr(1) on an empty string would throw.
    out = uri.empty() ? "" : uri.substr(1);
  }
}
