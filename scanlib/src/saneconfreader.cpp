#include "scanlib/saneconfreader.h"

#include <algorithm>
#include <cstring>

#include "textutil.h"

bool SaneConfReader::LoadConf(const char* path) {
  FILE* f = path ? std::fopen(path, "r") : nullptr;
  if (!f) {
    log_debug("Error opening configuration file.");
    return false;
  }
  LoadConfStream(f);
  std::fclose(f);
  return true;
}

void SaneConfReader::LoadConfStream(FILE* f) {
  char buffer[scanlib::kMaxConfigLine + 1];
  while (scanlib::ReadConfigLine(f, buffer)) {
    const char* line = scanlib::TrimInPlace(buffer);
    if (line[0] == '\0' || line[0] == '#') continue;
    ParseLine(line);
  }
}

// The pattern "usb %x %x %s %s"; a line without all four fields is skipped.
void SaneConfReader::ParseLine(const char* line) {
  if (std::strncmp(line, "usb", 3) != 0) return;
  const char* p = line + 3;
  int vid = 0, pid = 0;
  const char *path = nullptr, *model = nullptr;
  size_t pathLen = 0, modelLen = 0;
  if (!scanlib::ParseHex(p, vid) || !scanlib::ParseHex(p, pid) || !scanlib::ParseWord(p, path, pathLen) ||
      !scanlib::ParseWord(p, model, modelLen)) {
    return;
  }
  Add(vid, pid, std::string(path, pathLen).c_str(), std::string(model, modelLen).c_str());
}

void SaneConfReader::Add(int vid, int pid, const char* featureFile, const char* model) {
  ScannerInfo info;
  info.iVID = vid;
  info.iPID = pid;
  info.szFeaturePathFname = featureFile ? featureFile : "";
  info.szModelName = model ? model : "";
  std::replace(info.szModelName.begin(), info.szModelName.end(), '_', ' ');
  ScannerList.push_back(std::move(info));
}

bool SaneConfReader::isFound(int vid, int pid) const { return GetFeatureFile(vid, pid) != nullptr; }

const char* SaneConfReader::GetFeatureFile(int vid, int pid) const {
  for (const ScannerInfo& s : ScannerList) {
    if (s.iVID == vid && s.iPID == pid) return s.szFeaturePathFname.c_str();
  }
  return nullptr;
}
