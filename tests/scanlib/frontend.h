// What the tests that run SANE's own front end share: a private SANE
// configuration naming only the staged backend, the environment that makes
// scanimage (or a program that starts it) load that backend, a spawn with
// standard output and error into files, and a PNM reader.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace frontend {

// A feature file of the simulated scanner's model.
inline std::string Feature(int compression) {
  return "[INTEGERS]\nCOMMANDVERSION=326\nENABLE_NPA=0\nCOLORDEPTH=3\nCOMPRESSION=" + std::to_string(compression) +
         "\nCOMPRESSIONLEVEL=100\n[DOUBLES]\nTOPLEFTX=0\nTOPLEFTY=0\nBOTTOMRIGHTX=215.9\nBOTTOMRIGHTY=297.0\n";
}

// A private SANE configuration: dll.conf naming only this backend, an empty
// dll.d, the backend's Varn09.conf with its usb line and network settings.
// Readable by every user (a daemon that dropped root reads it too).
class SaneDir {
 public:
  SaneDir(const std::string& feature, const std::string& netLines) {
    char tmpl[] = "/tmp/scanimage.XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    dir_ = made ? made : "/nonexistent";
    chmod(dir_.c_str(), 0755);
    mkdir((dir_ + "/dll.d").c_str(), 0755);
    std::ofstream(dir_ + "/dll.conf") << "Varn09\n";
    std::ofstream(dir_ + "/model.cfg") << feature;
    std::ofstream(dir_ + "/Varn09.conf") << "usb 0x1234 0x0042 " << dir_ << "/model.cfg Sim_Model\n" << netLines;
  }
  ~SaneDir() {
    for (const char* f : {"/dll.conf", "/model.cfg", "/Varn09.conf", "/out.pnm", "/err.txt"}) {
      unlink((dir_ + f).c_str());
    }
    rmdir((dir_ + "/dll.d").c_str());
    rmdir(dir_.c_str());
  }
  SaneDir(const SaneDir&) = delete;
  SaneDir& operator=(const SaneDir&) = delete;
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

// The environment of a front end on the staged backend. A sanitized backend
// needs the sanitizer runtime first in a program built without it; the
// front end's own leaks are not ours to report.
inline std::vector<std::string> Environment(const std::string& saneDir) {
  std::vector<std::string> env = {"SANE_CONFIG_DIR=" + saneDir, "LD_LIBRARY_PATH=" CVN_STAGE_LIB,
                                  "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
  if (const char* ub = std::getenv("UBSAN_OPTIONS")) env.push_back(std::string("UBSAN_OPTIONS=") + ub);
  if (CVN_ASAN_RUNTIME[0] != '\0') env.push_back(std::string("LD_PRELOAD=") + CVN_ASAN_RUNTIME);
  return env;
}

// Starts `args` (argv[0] an absolute path) with exactly `env`, standard
// output and error into new files; the pid, or -1.
inline pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, const std::string& outFile,
                   const std::string& errFile) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Pnm {
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  std::vector<std::uint8_t> pixels;
};

// "P5"/"P6", comment lines, width, height, maxval, one white space, data.
inline bool ReadPnm(const std::string& text, Pnm& out) {
  std::istringstream in(text);
  in >> out.magic;
  auto skip = [&in] {
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
  };
  skip();
  in >> out.width;
  skip();
  in >> out.height;
  skip();
  in >> out.maxval;
  if (!in || in.get() == EOF) return false;
  const auto at = static_cast<size_t>(in.tellg());
  out.pixels.assign(text.begin() + static_cast<long>(at), text.end());
  return true;
}

}  // namespace frontend
