// The backend's SANE configuration file: one "usb VID PID FEATUREFILE MODEL"
// line per supported scanner model (ids in hexadecimal, '_' for blanks in the
// model name). Decides which scanners are offered and which feature file an
// opened scanner reads.
//
// Lines of the form "Key=Value" are the network side's settings: the
// discovery keys every program shares (BroadcastAddress, BroadcastPort,
// BindPort, DiscoveryBudgetMs, DevicePort, CorvaneUsbVendorId,
// VarnUsbVendorId; devcomm/discoverysettings.h) and the transport's waits
// "ReadTimeoutMs" (each receive of a reply or image message, 30000) and
// "TickleWaitMs" (each of the three waits for the tickle answer, 15000).
#pragma once

#include <cstdio>
#include <list>
#include <string>

#include "devcomm/discoverysettings.h"
#include "scanlib/clogger.h"

struct ScannerInfo {
  int iVID = 0;
  int iPID = 0;
  std::string szFeaturePathFname;
  std::string szModelName;  // '_' turned into blanks
};

struct NetSettings {
  // The scanner side collects discovery answers for 10 s.
  cvn::discovery::Settings discovery{10000};
  int readTimeoutMs = 30000;
  int tickleWaitMs = 15000;
};

class SaneConfReader : public CLogger {
 public:
  // Appends the file's entries; false when it cannot be opened.
  bool LoadConf(const char* path);
  void LoadConfStream(FILE* f);
  void Add(int vid, int pid, const char* featureFile, const char* model);
  bool isFound(int vid, int pid) const;
  // The first entry with both ids wins; null when none.
  const char* GetFeatureFile(int vid, int pid) const;
  const std::list<ScannerInfo>& GetScannerList() const { return ScannerList; }
  const NetSettings& GetNetSettings() const { return Net; }
  void SetNetSettings(const NetSettings& net) { Net = net; }

 private:
  void ParseLine(const char* line);
  void ParseSetting(const char* line);
  std::list<ScannerInfo> ScannerList;
  NetSettings Net;
};
