// A private install tree for one test: extension-less symlinks to the staged
// framework and core libraries and to the test command-generator plug-in
// (or to the staged plug-ins named), plus the engine's "cfg.ini" (and
// optionally "pipe.dbg"), so the engine loads everything by prefix exactly as
// in an installation.
#pragma once

#include "cvntest/tempdir.h"
#include "hpecapi.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class EngineTree {
 public:
  // `hpeh` and `hpep`: file names of staged plug-ins ("" for the test one).
  explicit EngineTree(const std::string& family = "pa08", const std::string& hpeh = "",
                      const std::string& hpep = "") {
    const char* stage = getenv("CVN_STAGE_DIR");
    const std::string lib = std::string(stage ? stage : ".") + "/lib/";
    const std::string testPlugin = "libcvntest" + family + "hpep.so";
    prefix_ = dir_.File("libtest");
    Link(lib + "libcvn" + family + "flib.so", "flib");
    Link(lib + "libcvn" + family + "hpec.so", "hpec");
    Link(lib + (hpeh.empty() ? testPlugin : hpeh), "hpeh");
    Link(lib + (hpep.empty() ? testPlugin : hpep), "hpep");
    library_ = dlopen((prefix_ + "hpec").c_str(), RTLD_NOW);
    if (library_) api.Bind(library_);
  }

  ~EngineTree() {
    if (library_) dlclose(library_);
  }

  EngineTree(const EngineTree&) = delete;
  EngineTree& operator=(const EngineTree&) = delete;

  bool Loaded() const { return library_ != nullptr && api.missing == 0; }
  void* Library() const { return library_; }
  const std::string& Dir() const { return dir_.path(); }
  const std::string& Prefix() const { return prefix_; }
  char* PrefixArg() { return &prefixArg_[0]; }

  // Writes prefix + name (e.g. "cfg.ini", "pipe.dbg") or a file in the tree.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = prefix_ + name;
    std::ofstream(path) << text;
    return path;
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  HpecApi api;

 private:
  void Link(const std::string& target, const std::string& suffix) {
    const std::string path = prefix_ + suffix;
    (void)symlink(target.c_str(), path.c_str());
    prefixArg_ = prefix_;
  }

  cvntest::TempDir dir_{"cvn-engine"};
  std::string prefix_;
  std::string prefixArg_;
  void* library_ = nullptr;
};

// Collects the printer commands of a document.
struct CommandSink {
  std::vector<unsigned char> bytes;
  int calls = 0;
  static void Callback(void* user, unsigned char* data, uint64_t length) {
    CommandSink* sink = static_cast<CommandSink*>(user);
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    ++sink->calls;
  }
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// The bytes the test plug-in writes for one pushed raster line.
inline std::string StubRasterCommand(uint32_t y, const unsigned char* data, uint32_t n) {
  std::string out(1, 'R');
  for (int i = 0; i < 4; ++i) out += static_cast<char>(y >> (8 * i));
  for (int i = 0; i < 4; ++i) out += static_cast<char>(n >> (8 * i));
  out.append(reinterpret_cast<const char*>(data), n);
  return out;
}
