/*
 * Creates a scan output file that nobody else has yet, by checking the directory, building a name
 * from login, local time and a process-wide counter, and letting an exclusive open settle whether
 * that name is free.
 */
#include "demon/scanfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include <cvn/debugfile.h>

namespace demon {

namespace {

constexpr int kNameAttempts = 100;
std::atomic<unsigned> g_counter{0};

std::string TimeText() {
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  char text[16] = "00:00:00";
  if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%T", &local);
  return text;
}

// The login as one path component.
std::string NamePart(const std::string& login) {
  std::string out = login;
  for (char& c : out) {
    // A login of "a/b" becomes "a_b", so it cannot add a directory level to the path.
    if (c == '/') c = '_';
  }
  return out;
}

}  // namespace

bool EnsureScanDir(const std::string& dir) {
  if (dir.empty() || dir.front() != '/') return false;
  // An existing entry is accepted here, and is_private_dir then has the last word on it.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return cvn::is_private_dir(dir);
}

int CreateScanFile(const std::string& dir, const std::string& login, const std::string& extension,
                   std::string& path) {
  path.clear();
  if (!EnsureScanDir(dir)) return -1;
  const std::string stem = dir + (dir.back() == '/' ? "" : "/") + NamePart(login) + "-" + TimeText() + "-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = stem + std::to_string(++g_counter) + "." + extension;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = name;
      return fd;
    }
    // Only a taken name is worth another counter value; other errors would repeat.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace demon
