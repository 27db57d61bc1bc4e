// A one-library engine in a private tree: the only link is prefix + "hpec"
// (no "flib", "hpeh" or "hpep": the engine must not need them), plus the
// engine's "cfg.ini" and "pipe.dbg" when a test writes them.
#pragma once

#include "cvntest/tempdir.h"
#include "hpecapi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The four functions only the one-library engines export.
struct MonoApi {
  decltype(&::GetDocumentName) GetDocumentName = nullptr;
  decltype(&::SetDocumentName) SetDocumentName = nullptr;
  decltype(&::GetPhysicalHeight) GetPhysicalHeight = nullptr;
  decltype(&::SetPhysicalHeight) SetPhysicalHeight = nullptr;
  void Bind(void* library) {
    GetDocumentName = reinterpret_cast<decltype(GetDocumentName)>(dlsym(library, "GetDocumentName"));
    SetDocumentName = reinterpret_cast<decltype(SetDocumentName)>(dlsym(library, "SetDocumentName"));
    GetPhysicalHeight = reinterpret_cast<decltype(GetPhysicalHeight)>(dlsym(library, "GetPhysicalHeight"));
    SetPhysicalHeight = reinterpret_cast<decltype(SetPhysicalHeight)>(dlsym(library, "SetPhysicalHeight"));
  }
  bool Complete() const { return GetDocumentName && SetDocumentName && GetPhysicalHeight && SetPhysicalHeight; }
};

inline std::string StagedLibrary(const std::string& name) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib/" + name + ".so";
}

class MonoTree {
 public:
  // `library`: "libcvnpd08hpec", "libcvntestpe08hpec", ...; `freshCopy`
  // loads a private copy of it, whose statics start afresh.
  explicit MonoTree(const std::string& library, bool freshCopy = false) {
    prefix_ = dir_.File("libmono");
    if (freshCopy) {
      std::ifstream in(StagedLibrary(library), std::ios::binary);
      std::ofstream(prefix_ + "hpec", std::ios::binary) << in.rdbuf();
    } else {
      (void)symlink(StagedLibrary(library).c_str(), (prefix_ + "hpec").c_str());
    }
    // Kept mapped after dlclose: the core's registry of live printheads is a
    // static that is never freed, and must stay reachable for the leak check.
    library_ = dlopen((prefix_ + "hpec").c_str(), RTLD_NOW | RTLD_NODELETE);
    if (library_) {
      api.Bind(library_);
      mono.Bind(library_);
    }
  }
  ~MonoTree() {
    if (library_) dlclose(library_);
  }
  MonoTree(const MonoTree&) = delete;
  MonoTree& operator=(const MonoTree&) = delete;

  bool Loaded() const { return library_ && api.missing == 0 && mono.Complete(); }
  void* Library() const { return library_; }
  const std::string& Dir() const { return dir_.path(); }
  char* PrefixArg() { return &prefix_[0]; }
  void Write(const std::string& name, const std::string& text) { std::ofstream(prefix_ + name) << text; }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  HpecApi api;
  MonoApi mono;

 private:
  cvntest::TempDir dir_{"cvn-mono"};
  std::string prefix_;
  void* library_ = nullptr;
};
