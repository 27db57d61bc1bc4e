// Thin wrappers of the file calls the job engine and the filter make, each
// with its log lines.
#pragma once

class FileWrapper {
 public:
  virtual ~FileWrapper();
  // The descriptor open answers; a new file gets mode 0600.
  virtual int fileOpen(const char* path, int flags);
  virtual int fileClose(int fd);
  // Bytes read; -1 for a null buffer or a negative size.
  virtual int fileRead(int fd, unsigned char* buffer, int size);
  // The new offset.
  virtual int fileOffsetSeek(int fd, int offset, int whence);
  virtual int fileUnlink(const char* path);
};
