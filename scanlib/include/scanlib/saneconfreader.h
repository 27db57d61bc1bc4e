// The backend's SANE configuration file: one "usb VID PID FEATUREFILE MODEL"
// line per supported scanner model (ids in hexadecimal, '_' for blanks in the
// model name). Decides which scanners are offered and which feature file an
// opened scanner reads.
#pragma once

#include <cstdio>
#include <list>
#include <string>

#include "scanlib/clogger.h"

struct ScannerInfo {
  int iVID = 0;
  int iPID = 0;
  std::string szFeaturePathFname;
  std::string szModelName;  // '_' turned into blanks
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

 private:
  void ParseLine(const char* line);
  std::list<ScannerInfo> ScannerList;
};
