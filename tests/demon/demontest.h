// Shared pieces of the daemon's tests: byte strings, the process's settings
// for one test, files in a scratch directory, a simulated scanner tree.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demon/config.h"
#include "demon/discovery.h"
#include "scannersim/script.h"

namespace demontest {

using Bytes = std::vector<unsigned char>;

// "1B 53 05" and the like.
inline Bytes Hex(const std::string& text) {
  Bytes out;
  unsigned v = 0;
  int digits = 0;
  for (const char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) continue;
    v = v * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      out.push_back(static_cast<unsigned char>(v));
      v = 0;
      digits = 0;
    }
  }
  return out;
}

inline Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The process's daemon settings for one test; the defaults come back after.
class ScopedSettings {
 public:
  explicit ScopedSettings(const demon::DemonConfig& config) : saved_(demon::Settings()) { demon::SetSettings(config); }
  ~ScopedSettings() { demon::SetSettings(saved_); }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

 private:
  demon::DemonConfig saved_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string ReadFile(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// An application list of (name, path) entries.
inline std::string AppList(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string xml = "<?xml version=\"1.0\"?>\n<AppList>\n";
  for (const auto& [name, path] : entries) {
    xml += "  <Application>\n    <appName>" + name + "</appName>\n    <path>" + path +
           "</path>\n    <fileType>jpg</fileType>\n  </Application>\n";
  }
  return xml + "</AppList>\n";
}

inline std::vector<scannersim::BusSpec> Tree(const std::string& script) {
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  EXPECT_TRUE(scannersim::ParseScript(script, busses, error)) << error;
  return busses;
}

// One scanner on 001/004 with a vendor interface; panel statements follow.
inline std::string Scanner(const std::string& statements = "", const std::string& usbKeys = "") {
  return "bus 001\ndevice 004 class=0 vid=0x1234 pid=0x0042 " + usbKeys +
         "\ninterface class=0xff endpoints=0x81,0x02\nscanner\n" + statements;
}

// A USB scanner record as the discovery makes it: Corvane "Scan 100",
// 1234:0042, on bus directory `bus`, device file `dev`, its hiddev node at
// `path`.
inline demon::ScannerVO UsbScanner(const std::string& bus, const std::string& dev, const std::string& path) {
  demon::ScannerVO v;
  v.setMac(bus);
  v.setIp(dev);
  v.setModel("Scan 100");
  v.setManufacturer("Corvane");
  v.setVid(0x1234);
  v.setPid(0x42);
  v.setType(demon::SCANNER_USB);
  v.setData(path.c_str());
  return v;
}

}  // namespace demontest
