#include "cvn/debugfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef CVN_DEFAULT_DEBUG_DIR
#define CVN_DEFAULT_DEBUG_DIR "/var/tmp/cvn-debug"
#endif

namespace cvn {

std::string debug_dir() {
  const char* env = std::getenv("CVN_DEBUG_DIR");
  if (env && *env) return env;
  return CVN_DEFAULT_DEBUG_DIR;
}

std::string debug_file_basename(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  // A drive letter without a separator ("C:test.klg") is Windows-style too.
  if (base.size() >= 2 && base[1] == ':') base = base.substr(2);
  if (base == "." || base == "..") return {};
  return base;
}

std::string debug_file_path(const std::string& name) {
  std::string base = debug_file_basename(name);
  if (base.empty()) return {};
  return debug_dir() + "/" + base;
}

bool is_private_dir(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int open_debug_fd(const std::string& name, bool append) {
  std::string path = debug_file_path(name);
  if (path.empty()) return -1;
  std::string dir = debug_dir();
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  // Whatever sits in a directory others can write was put there by them.
  if (!is_private_dir(dir)) return -1;
  // Non-blocking, so a FIFO planted under the name cannot hold the open;
  // truncation waits until the name is known to be a regular file.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : 0);
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st;
  bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (append || ftruncate(fd, 0) == 0);
  int status = usable ? fcntl(fd, F_GETFL) : -1;
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

FILE* open_debug_file(const std::string& name, const char* mode) {
  bool append = mode && mode[0] == 'a';
  int fd = open_debug_fd(name, append);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, append ? "ab" : "wb");
  if (!f) close(fd);
  return f;
}

}  // namespace cvn
