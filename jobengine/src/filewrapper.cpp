/*
 * Wraps the POSIX file calls on plain descriptors, logs the entry and result of each call, and
 * hands the result back as an int, with -1 for failure.
 */
#include "jobengine/filewrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jelog.h"

namespace {
const char kSrc[] = "src/FileWrapper.cpp";
}

FileWrapper::~FileWrapper() {}

int FileWrapper::fileOpen(const char* path, int flags) {
  JEBEGIN();
  // The mode bits count only when the flags create a file, which then gets owner read and write at
  // most.
  const int fd = path ? ::open(path, flags, S_IRUSR | S_IWUSR) : -1;
  JEEND("end. return = %d", fd);
  return fd;
}

int FileWrapper::fileClose(int fd) {
  JEBEGIN();
  const int result = ::close(fd);
  JEEND("end. return = %d", result);
  return result;
}

int FileWrapper::fileRead(int fd, unsigned char* buffer, int size) {
  JEBEGIN();
  // A negative size is refused before the cast, which would turn it into a huge count. One read is
  // made, so the result can be short of size, and 0 means end of file.
  const int result = (buffer && size >= 0) ? static_cast<int>(::read(fd, buffer, static_cast<size_t>(size))) : -1;
  JEEND("end. return = %d", result);
  return result;
}

int FileWrapper::fileOffsetSeek(int fd, int offset, int whence) {
  JEBEGIN();
  const int position = static_cast<int>(::lseek(fd, offset, whence));
  JEEND("end. offsetPosition=%d", position);
  return position;
}

int FileWrapper::fileUnlink(const char* path) {
  JEBEGIN();
  const int result = path ? ::unlink(path) : -1;
  JEEND("end return = %d", result);
  return result;
}
