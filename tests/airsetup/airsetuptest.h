// Helpers of the in-process airsetup tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cvn/bytereader.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "airsetup/configdetails.h"
#include "airsetup/timing.h"
#include "cvntest/tempdir.h"

namespace airsetuptest {

using Bytes = std::vector<unsigned char>;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Settings as "-c" reads them from `options` (the program name and "-c" go
// in front).
inline std::unique_ptr<configDetails> settingsFrom(const std::vector<std::string>& options) {
  std::vector<std::string> args{"airsetup", "-c"};
  args.insert(args.end(), options.begin(), options.end());
  auto s = std::make_unique<configDetails>();
  s->parseParm(args);
  return s;
}

// The elements of an unwrapped configuration packet by id; false when the
// packet does not hold whole elements of group 0x28 behind a 7-byte head.
inline bool elementsOf(const Bytes& packet, std::map<int, Bytes>& out) {
  cvn::ByteReader in(packet.data(), packet.size());
  if (!in.skip(7)) return false;
  while (in.remaining() > 0) {
    uint8_t group = 0, id = 0, zero = 0;
    uint16_t length = 0;
    const uint8_t* data = nullptr;
    if (!in.u8(group) || !in.u8(id) || !in.u8(zero) || !in.u16be(length) || !in.view(data, length)) return false;
    if (group != 0x28 || zero != 0) return false;
    out[id] = Bytes(data, data + length);
  }
  return true;
}

// Points a standard descriptor at a scratch file while it lives.
class Redirect {
 public:
  explicit Redirect(int fd) : fd_(fd), path_(dir_.File("out")) {
    std::fflush(nullptr);
    saved_ = dup(fd);
    int f = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(f, fd);
    close(f);
  }
  ~Redirect() { restore(); }
  // Puts the descriptor back and answers what was written to it.
  std::string text() {
    restore();
    return readFile(path_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  cvntest::TempDir dir_{"cvn-airsetup"};
  int fd_;
  std::string path_;
  int saved_ = -1;
};

// Standard input reads `text` (then its end) while the object lives.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& text) {
    saved_ = dup(0);
    int p[2];
    if (pipe(p) != 0) return;
    if (write(p[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
    close(p[1]);
    dup2(p[0], 0);
    close(p[0]);
  }
  ~StdinFrom() {
    dup2(saved_, 0);
    close(saved_);
  }

 private:
  int saved_;
};

// Short waits for exchanges against the simulated adapter, put back after.
class ShortWaits {
 public:
  explicit ShortWaits(int readGapMs = 50) {
    airsetup::Timing t;
    t.queryWaitMs = 10;
    t.replyWaitMs = 20;
    t.descriptorPauseMs = 1;
    t.resetPauseMs = 1;
    t.readGapMs = readGapMs;
    t.writeWaitMs = 500;
    airsetup::setTimingForTests(t);
  }
  ~ShortWaits() { airsetup::setTimingForTests(saved_); }

 private:
  airsetup::Timing saved_ = airsetup::timing();
};

}  // namespace airsetuptest
