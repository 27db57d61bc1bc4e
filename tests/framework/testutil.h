// Small helpers shared by the framework tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cvntest/tempdir.h"

namespace fwtest {

using TempDir = cvntest::TempDir;

// Opening truncates, so a second call on a path replaces its text.
inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A path that cannot be opened gives an empty string, not an error.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  // Matches don't overlap: "aa" counts once in "aaa". An empty `what` would keep the search in
  // place.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace fwtest
