// The daemon's configuration: the programs it runs, where its scripts,
// application list and scan files live, the scanner backend's name and how
// long it waits for the device. Programs and files are the daemon's own
// choice; what a device sends only selects among them.
//
// The file is CVN_DEMON_CONF when set, else <install prefix>/etc/cvn/demon.conf;
// without a file the defaults hold. One "key = value" a line, '#' begins a
// comment line, blanks around key and value are dropped. A key the daemon
// does not know, a value it refuses and a line over 1,024 bytes are logged
// and leave the default in force. Files over 64 KiB are not read.
//
//   key                value                                  default
//   scanimage          absolute path of the SANE front end    /usr/bin/scanimage
//   converter          absolute path of the image converter   /usr/bin/convert
//   browser            absolute path of the web browser       /usr/bin/firefox
//   scripts            absolute directory of the scan scripts <prefix>/bin/.scripts/
//   backend            SANE backend name (letters, digits, _) CorvaneLegacy_1_0_0
//   applist            absolute path of the application list  <prefix>/etc/cvn/applistDummy.xml
//   scandir            absolute directory of scan files,      <prefix>/var/cvn/scans
//                      at most 126 bytes (the device is told it)
//   answer_timeout_ms  the wait for one device answer, 1 ms   60000
//                      to one hour
//   user               the account a daemon started as root   saned
//                      runs as (its groups give the device nodes)
//   network_monitor    on or off: watch network scanners too  off
//   discovery          absolute path of the discovery         (none: the
//                      settings (devcomm/discoverysettings.h)  devices' own)
//   client_config      absolute path of the network-client    <prefix>/etc/cvn/client.xml
//                      file whose <pin> registers the host
//   rescan_pause_ms    the pause before and after each        10000
//                      rescan, 1 ms to one hour
//   netmon_address     local IPv4 address of the network      0.0.0.0
//                      monitor's datagrams
//   netmon_port        its local UDP port                     32000
//   netmon_device_port the scanner's UDP port for requests    9100
//   netmon_tcp_ports   the scanner's TCP ports of port        9100,9102,9103,9104
//                      selectors 1, 2, 4 and 8
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace demon {

struct DemonConfig {
  std::string scanimage;
  std::string converter;
  std::string browser;
  std::string scriptDir;
  std::string backend;
  std::string appList;
  std::string scanDir;
  int answerTimeoutMs = 60000;
  std::string user;
  bool networkMonitor = false;
  std::string discoverySettings;  // empty: the discovery's defaults
  std::string clientConfig;
  int rescanPauseMs = 10000;
  std::string netmonAddress;
  int netmonPort = 32000;
  int netmonDevicePort = 9100;
  int netmonTcpPorts[4] = {9100, 9102, 9103, 9104};
};

enum : std::size_t {
  kConfigMaxBytes = 64 * 1024,
  kConfigMaxLine = 1024,
  kScanDirMax = 126,
};

DemonConfig DefaultDemonConfig();

// Applies the lines of `text` over `config`; each refused line adds one
// text to `problems` (when given). True when every line was taken.
bool ParseDemonConfig(std::string_view text, DemonConfig& config, std::vector<std::string>* problems);

// The configuration file in force: CVN_DEMON_CONF, else the installed one.
std::string DemonConfigPath();

// Defaults, then the file at `path` (null: DemonConfigPath()). 0 when read
// (refused lines logged), 1 when there is no file (defaults kept), 2 when
// the file cannot be used (defaults kept, logged).
int LoadDemonConfig(const char* path, DemonConfig& config);

// The configuration of this process: the defaults until SetSettings.
const DemonConfig& Settings();
void SetSettings(const DemonConfig& config);

}  // namespace demon
