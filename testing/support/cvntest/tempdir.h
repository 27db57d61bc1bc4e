// A private scratch directory for a test or fuzz target: made with mkdtemp
// under $TMPDIR (else /tmp) and removed with everything in it when the
// object goes away, so test runs leave nothing behind.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cvntest {

class TempDir {
 public:
  explicit TempDir(const char* tag = "cvntest") {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~TempDir() {
    // Depth first and without following links: only what lies inside goes.
    if (!path_.empty()) nftw(path_.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Path of `name` inside the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  static int Remove(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
  }
  std::string path_;
};

}  // namespace cvntest
