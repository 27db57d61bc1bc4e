// The print filter's channel over a device node opened directly (a USB
// printer node). Reads, writes and waits are the base's.
#pragma once

#include <string>

#include "filter/ioadapter.h"
#include "filter/syswrappers.h"

class USBIOAdapter : public IOAdapter {
 public:
  explicit USBIOAdapter(const std::string& path);
  // Takes over the wrapper (for tests).
  USBIOAdapter(const std::string& path, USBIOWrapper* wrapper);
  ~USBIOAdapter() override;

  // IO_OPEN_LOCAL once the node is open; an empty path fails at once,
  // without touching the file system.
  int open() override;
  int close() override;
  // Nothing to tell: IO_READ_OK, nothing filled.
  int getZeroConfigInfo(std::string& a, std::string& b, std::string& c, std::string& d) override;

 private:
  std::string mPath;
  USBIOWrapper* mWrapper;  // owned
};
