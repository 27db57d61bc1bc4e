// Helpers of the colour tests: a scratch directory and table files written
// with our packer.
#pragma once

#include "cvntest/tempdir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lutpack.h"

class ScratchDir : public cvntest::TempDir {
 public:
  ScratchDir() : cvntest::TempDir("cvncolor") {}
  // Writes <dir>/<name>.lut and answers the name without extension.
  std::string Table(const std::string& name, const std::vector<uint8_t>& bytes) {
    lutpack::WriteFile(File(name + ".lut"), bytes);
    return File(name);
  }
};

using lutpack::Put16;
using lutpack::Put32;
inline uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}
