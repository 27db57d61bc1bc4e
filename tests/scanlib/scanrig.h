// What the scanner-handle and SANE tests share: a simulated device tree from
// a script, and a private configuration directory holding Varn09.conf and
// one feature file for the simulated scanner 0x1234/0x0042.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scannersim/script.h"

inline std::vector<scannersim::BusSpec> Tree(const std::string& script) {
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  EXPECT_TRUE(scannersim::ParseScript(script, busses, error)) << error;
  return busses;
}

class ConfDir {
 public:
  explicit ConfDir(const std::string& feature) {
    char tmpl[] = "/tmp/scanrig.XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    dir_ = made ? made : "/nonexistent";
    std::ofstream(dir_ + "/model.cfg") << feature;
    // Listing scanners also asks the network: keep that query on loopback
    // (no one answers on the discard port) and brief, instead of a
    // broadcast waited on for the default ten seconds.
    std::ofstream(dir_ + "/Varn09.conf") << "usb 0x1234 0x0042 " << dir_ << "/model.cfg Sim_Model\n"
                                         << "BroadcastAddress=127.0.0.1\nBroadcastPort=9\nBindPort=0\n"
                                         << "DiscoveryBudgetMs=200\n";
  }
  ~ConfDir() {
    unlink((dir_ + "/model.cfg").c_str());
    unlink((dir_ + "/Varn09.conf").c_str());
    rmdir(dir_.c_str());
  }
  ConfDir(const ConfDir&) = delete;
  ConfDir& operator=(const ConfDir&) = delete;
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};
