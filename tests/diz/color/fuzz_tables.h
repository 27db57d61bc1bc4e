// Shared part of the colour-table fuzz targets: the input becomes a table
// file, because the reader opens tables by name.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The scratch directory of this run; removed with its table file at exit so
// that corpus replays leave nothing behind.
inline std::string& FuzzTableDir() {
  static std::string dir;
  return dir;
}

inline void RemoveFuzzTableDir() {
  const std::string& dir = FuzzTableDir();
  if (dir.empty()) return;
  unlink((dir + "/table.lut").c_str());
  rmdir(dir.c_str());
}

// Writes the bytes to a scratch table file and answers its name without the
// ".lut" extension (empty when the file cannot be written).
inline std::string FuzzTableFile(const uint8_t* data, size_t size) {
  std::string& dir = FuzzTableDir();
  if (dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/cvnfuzz.XXXXXX";
    if (!mkdtemp(&templ[0])) return std::string();
    dir = templ;
    std::atexit(RemoveFuzzTableDir);
  }
  const std::string name = dir + "/table";
  std::FILE* f = std::fopen((name + ".lut").c_str(), "wb");
  if (!f) return std::string();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return name;
}
