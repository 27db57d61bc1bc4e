// Shared part of the colour-table fuzz targets: the input becomes a table
// file, because the reader opens tables by name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cvntest/tempdir.h"

// Writes the bytes to a scratch table file and answers its name without the
// ".lut" extension (empty when the file cannot be written). The scratch
// directory lives until the process ends, so replays leave nothing behind.
inline std::string FuzzTableFile(const uint8_t* data, size_t size) {
  static cvntest::TempDir dir("cvnfuzz");
  if (!dir.ok()) return std::string();
  const std::string name = dir.File("table");
  std::FILE* f = std::fopen((name + ".lut").c_str(), "wb");
  if (!f) return std::string();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return name;
}
