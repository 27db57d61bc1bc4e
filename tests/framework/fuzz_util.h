// Fuzz inputs become files without touching the disk: a memfd reached
// through its /proc path, so path-taking parsers see them like real files.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class MemFile {
 public:
  MemFile(const uint8_t* data, size_t size) {
    fd_ = memfd_create("cvnfuzz", 0);
    if (fd_ >= 0 && size) {
      size_t done = 0;
      while (done < size) {
        ssize_t n = write(fd_, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemFile() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  const char* path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

#ifdef FW_LIBRARY_LINK
#include <zyta/framework.h>

// One framework per fuzzing process, with the framework library loaded by
// its extension-less name, as the engine loads it.
inline ZYTA::FRAMEWORK& Framework() {
  static ZYTA::FRAMEWORK fw;
  static bool loaded = fw.AddPlugin(FW_LIBRARY_LINK) != 0;
  (void)loaded;
  return fw;
}
#endif
