/*
 * Reads the scanner list and the network settings from a text configuration. LoadConf opens the
 * file, LoadConfStream drops blank and '#' lines, and ParseLine sends usb lines to Add and
 * Key=Value lines to ParseSetting. The lookups then search the list that Add built.
 */
#include "scanlib/saneconfreader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "textutil.h"

// Only a file that cannot be opened gives false; malformed lines do not change the result.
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
// A "Key=Value" line is a network setting.
void SaneConfReader::ParseLine(const char* line) {
  if (std::strncmp(line, "usb", 3) != 0) {
    if (std::strchr(line, '=')) ParseSetting(line);
    return;
  }
  const char* p = line + 3;
  int vid = 0, pid = 0;
  const char *path = nullptr, *model = nullptr;
  size_t pathLen = 0, modelLen = 0;
  if (!scanlib::ParseHex(p, vid) || !scanlib::ParseHex(p, pid) || !scanlib::ParseWord(p, path, pathLen) ||
      !scanlib::ParseWord(p, model, modelLen)) {
    return;
  }
  // path and model point into the line without a terminator, hence the copies by length.
  Add(vid, pid, std::string(path, pathLen).c_str(), std::string(model, modelLen).c_str());
}

void SaneConfReader::Add(int vid, int pid, const char* featureFile, const char* model) {
  ScannerInfo info;
  info.iVID = vid;
  info.iPID = pid;
  info.szFeaturePathFname = featureFile ? featureFile : "";
  info.szModelName = model ? model : "";
  // Blanks separate the fields, so a model writes its spaces as '_': "Scan_Pro_2" becomes "Scan
  // Pro 2".
  std::replace(info.szModelName.begin(), info.szModelName.end(), '_', ' ');
  ScannerList.push_back(std::move(info));
}

bool SaneConfReader::isFound(int vid, int pid) const { return GetFeatureFile(vid, pid) != nullptr; }

// The first of several equal entries wins. The pointer reaches into ScannerList, so a later Add
// may invalidate it.
const char* SaneConfReader::GetFeatureFile(int vid, int pid) const {
  for (const ScannerInfo& s : ScannerList) {
    if (s.iVID == vid && s.iPID == pid) return s.szFeaturePathFname.c_str();
  }
  return nullptr;
}

namespace {

// A wait in milliseconds: 1 to 10 minutes.
bool ParseWaitMs(const std::string& value, int& out) {
  // At most six digits keep strtol far from overflow. out changes only on success, so a bad value
  // leaves the earlier wait in force.
  if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  const long ms = std::strtol(value.c_str(), nullptr, 10);
  if (ms < 1 || ms > 600000) return false;
  out = static_cast<int>(ms);
  return true;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

void SaneConfReader::ParseSetting(const char* line) {
  const std::string text(line);
  // ParseLine passes on only lines with '='. The first one splits the line; later ones stay in the
  // value.
  const size_t eq = text.find('=');
  const std::string key = Trimmed(text.substr(0, eq));
  const std::string value = Trimmed(text.substr(eq + 1));
  int* wait = key == "ReadTimeoutMs" ? &Net.readTimeoutMs : key == "TickleWaitMs" ? &Net.tickleWaitMs : nullptr;
  if (wait) {
    if (!ParseWaitMs(value, *wait)) log_debug("[WARN] setting %s: not a wait of 1 to 600000 ms", key.c_str());
    return;
  }
  std::vector<std::string> problems;
  cvn::discovery::parseSettings(text, Net.discovery, problems);
  for (const std::string& p : problems) log_debug("[WARN] network setting: %s", p.c_str());
}
