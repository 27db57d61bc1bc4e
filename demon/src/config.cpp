/*
 * Turns "key = value" text into a DemonConfig and holds the copy the process runs with.
 * LoadDemonConfig starts from the defaults, reads the file whole and passes it to
 * ParseDemonConfig, which looks each key up in kKeys and lets that row's function check and store
 * the value. Those functions write their target only after the whole value has passed, so a
 * refused value leaves the earlier setting in force. Loading does not touch the shared copy: the
 * caller passes the result to SetSettings, and Settings then returns it.
 */
#include "demon/config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "demon/clogger.h"
#include "demon/textfile.h"

#ifndef CVN_DEMON_INSTALL_ROOT
#define CVN_DEMON_INSTALL_ROOT "/usr/local"
#endif

namespace demon {

namespace {

constexpr std::size_t kPathMax = 4095;
constexpr std::size_t kBackendMax = 63;
constexpr long kTimeoutMaxMs = 3600L * 1000;

// The cast matters where char is signed: bytes from 0x80 up would otherwise compare below 0x20,
// and UTF-8 paths would be refused.
bool HasControl(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// The empty test must stay first, since front() on an empty view is undefined.
bool AbsolutePath(std::string_view v, std::size_t max) {
  return !v.empty() && v.front() == '/' && v.size() <= max && !HasControl(v);
}

bool TakePath(std::string_view v, std::string& out) {
  if (!AbsolutePath(v, kPathMax)) return false;
  out.assign(v);
  return true;
}

// Differs from TakePath only in its bound, kScanDirMax.
bool TakeScanDir(std::string_view v, std::string& out) {
  if (!AbsolutePath(v, kScanDirMax)) return false;
  out.assign(v);
  return true;
}

// The backend name stands before ':' in scanimage's device argument.
bool TakeBackend(std::string_view v, std::string& out) {
  // Since ':' is not among the accepted characters, a value cannot end the name early and spill
  // into the rest of the argument.
  if (v.empty() || v.size() > kBackendMax) return false;
  for (const char c : v) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  out.assign(v);
  return true;
}

// Takes digits only, so a sign, an inner blank or a unit refuses the value. The result lies in 1
// to 3600000: "0500" gives 500, while "0" and "3600001" are refused.
bool TakeMillis(std::string_view v, int& out) {
  if (v.empty() || v.size() > 10) return false;
  long n = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kTimeoutMaxMs) return false;
  out = static_cast<int>(n);
  return true;
}

// The lower bound of 1 comes from TakeMillis. The local n keeps a number such as 70000, which
// TakeMillis accepts, from reaching out.
bool TakePort(std::string_view v, int& out) {
  int n = 0;
  if (!TakeMillis(v, n) || n > 65535) return false;
  out = n;
  return true;
}

// The words are case-sensitive: "On" is refused.
bool TakeOnOff(std::string_view v, bool& out) {
  if (v == "on" || v == "1" || v == "yes") {
    out = true;
  } else if (v == "off" || v == "0" || v == "no") {
    out = false;
  } else {
    return false;
  }
  return true;
}

// A login name as useradd takes it: letters, digits, '_', '-', '.', not
// beginning with '-'.
bool TakeUser(std::string_view v, std::string& out) {
  if (v.empty() || v.size() > 32 || v.front() == '-') return false;
  for (const char c : v) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  out.assign(v);
  return true;
}

bool TakeAddress(std::string_view v, std::string& out) {
  in_addr a{};
  const std::string text(v);
  if (v.size() > 15 || inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = text;
  return true;
}

// Exactly four ports, stored together or not at all.
bool TakePortList(std::string_view v, int (&out)[4]) {
  int ports[4] = {};
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = v.find(',');
    // A comma must follow each of the first three ports and none the fourth: "1,2,3" fails at i =
    // 2, "1,2,3,4,5" at i = 3.
    if ((comma == std::string_view::npos) != (i == 3)) return false;
    if (!TakePort(Trim(v.substr(0, comma)), ports[i])) return false;
    if (comma != std::string_view::npos) v.remove_prefix(comma + 1);
  }
  std::copy(std::begin(ports), std::end(ports), std::begin(out));
  return true;
}

// The rows' lambdas capture nothing, which is what lets them convert to this plain function
// pointer.
struct Key {
  const char* name;
  bool (*take)(std::string_view, DemonConfig&);
};

// One row per key.
const Key kKeys[] = {
    {"scanimage", [](std::string_view v, DemonConfig& c) { return TakePath(v, c.scanimage); }},
    {"converter", [](std::string_view v, DemonConfig& c) { return TakePath(v, c.converter); }},
    {"browser", [](std::string_view v, DemonConfig& c) { return TakePath(v, c.browser); }},
    {"scripts", [](std::string_view v, DemonConfig& c) { return TakePath(v, c.scriptDir); }},
    {"backend", [](std::string_view v, DemonConfig& c) { return TakeBackend(v, c.backend); }},
    {"applist", [](std::string_view v, DemonConfig& c) { return TakePath(v, c.appList); }},
    {"scandir", [](std::string_view v, DemonConfig& c) { return TakeScanDir(v, c.scanDir); }},
    {"answer_timeout_ms", [](std::string_view v, DemonConfig& c) { return TakeMillis(v, c.answerTimeoutMs); }},
    {"user", [](std::string_view v, DemonConfig& c) { return TakeUser(v, c.user); }},
    {"network_monitor", [](std::string_view v, DemonConfig& c) { return TakeOnOff(v, c.networkMonitor); }},
    {"discovery", [](std::string_view v, DemonConfig& c) { return TakePath(v, c.discoverySettings); }},
    {"client_config", [](std::string_view v, DemonConfig& c) { return TakePath(v, c.clientConfig); }},
    {"rescan_pause_ms", [](std::string_view v, DemonConfig& c) { return TakeMillis(v, c.rescanPauseMs); }},
    {"netmon_address", [](std::string_view v, DemonConfig& c) { return TakeAddress(v, c.netmonAddress); }},
    {"netmon_port", [](std::string_view v, DemonConfig& c) { return TakePort(v, c.netmonPort); }},
    {"netmon_device_port", [](std::string_view v, DemonConfig& c) { return TakePort(v, c.netmonDevicePort); }},
    {"netmon_tcp_ports", [](std::string_view v, DemonConfig& c) { return TakePortList(v, c.netmonTcpPorts); }},
};

// Made at first use, so Settings returns the defaults even when no configuration was loaded.
DemonConfig& Current() {
  static DemonConfig config = DefaultDemonConfig();
  return config;
}

}  // namespace

// Fields not assigned here keep what DemonConfig itself gives them.
DemonConfig DefaultDemonConfig() {
  DemonConfig c;
  c.scanimage = "/usr/bin/scanimage";
  c.converter = "/usr/bin/convert";
  c.browser = "/usr/bin/firefox";
  c.scriptDir = CVN_DEMON_INSTALL_ROOT "/bin/.scripts/";
  c.backend = "CorvaneLegacy_1_0_0";
  c.appList = CVN_DEMON_INSTALL_ROOT "/etc/cvn/applistDummy.xml";
  c.scanDir = CVN_DEMON_INSTALL_ROOT "/var/cvn/scans";
  c.answerTimeoutMs = 60000;
  c.user = "saned";
  c.clientConfig = CVN_DEMON_INSTALL_ROOT "/etc/cvn/client.xml";
  c.netmonAddress = "0.0.0.0";
  return c;
}

// Changes config line by line: false means that at least one line was refused, yet the good lines
// are in force. When a key is repeated, the last accepted value wins.
bool ParseDemonConfig(std::string_view text, DemonConfig& config, std::vector<std::string>* problems) {
  bool all = true;
  auto refuse = [&](const std::string& why) {
    all = false;
    if (problems) problems->push_back(why);
  };
  ForEachLine(
      text, kConfigMaxLine,
      [&](std::string_view line) {
        // Trimming comes first so that an indented '#' still begins a comment. A '#' after a value
        // is part of the value.
        line = Trim(line);
        if (line.empty() || line.front() == '#') return;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
          refuse("no '=' in \"" + std::string(line.substr(0, 64)) + "\"");
          return;
        }
        const std::string_view key = Trim(line.substr(0, eq));
        // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
        const std::string_view value = Trim(line.substr(eq + 1));
        for (const Key& k : kKeys) {
          if (key != k.name) continue;
          // The message names the key but not the refused value.
          if (!k.take(value, config)) refuse("value of " + std::string(key) + " refused");
          return;
        }
        refuse("unknown key \"" + std::string(key.substr(0, 64)) + "\"");
      },
      [&](int number) { refuse("line " + std::to_string(number) + " too long"); });
  return all;
}

std::string DemonConfigPath() {
  const char* env = std::getenv("CVN_DEMON_CONF");
  // A variable that is set but empty counts as unset.
  if (env && *env) return env;
  return CVN_DEMON_INSTALL_ROOT "/etc/cvn/demon.conf";
}

// The defaults are put in first, so config is usable whatever is returned: 0 when the file was
// read, even with refused lines, 1 when there is none, 2 when it cannot be used.
int LoadDemonConfig(const char* path, DemonConfig& config) {
  CLogger log;
  config = DefaultDemonConfig();
  const std::string file = path ? path : DemonConfigPath();
  std::string text;
  const ReadFileResult read = ReadSmallFile(file.c_str(), kConfigMaxBytes, text);
  if (read == READ_FILE_MISSING) {
    log.log_info("no configuration file %s, defaults in force", file.c_str());
    return 1;
  }
  if (read != READ_FILE_OK) {
    log.log_error("configuration file %s cannot be used (%d), defaults in force", file.c_str(), read);
    return 2;
  }
  std::vector<std::string> problems;
  ParseDemonConfig(text, config, &problems);
  for (const std::string& p : problems) log.log_error("configuration %s: %s", file.c_str(), p.c_str());
  return 0;
}

// The reference stays valid, but SetSettings changes what it shows.
const DemonConfig& Settings() { return Current(); }

void SetSettings(const DemonConfig& config) { Current() = config; }

}  // namespace demon
