// A private debug directory for the duration of a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <cstdio>

class DebugDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cvn-diz-core-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir = tmpl;
    setenv("CVN_DEBUG_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CVN_DEBUG_DIR");
    std::string cmd = dir;  // remove files we made; no shell involved
    for (const char* name : created) std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir;
  std::vector<const char*> created;
};
