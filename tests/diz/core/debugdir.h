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

#include "cvntest/tempdir.h"

// Points CVN_DEBUG_DIR at a scratch directory during a test and unsets it afterwards, because the
// environment outlives the test object. Read fetches a file from there and yields an empty string
// when it cannot be opened.
class DebugDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    dir = scratch.path();
    setenv("CVN_DEBUG_DIR", dir.c_str(), 1);
  }
  void TearDown() override { unsetenv("CVN_DEBUG_DIR"); }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  cvntest::TempDir scratch{"cvn-diz-core"};
  std::string dir;
};
