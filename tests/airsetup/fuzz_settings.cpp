// Settings-file text through configDetails::parseFile.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "airsetup/configdetails.h"
#include "cvntest/tempdir.h"

namespace {
cvntest::TempDir* gDir = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gDir) {
    gDir = new cvntest::TempDir("cvn-fuzz-airsetup");
    std::atexit([] { delete gDir; });
    // The refusal messages go to standard error, where the fuzzer's and the
    // sanitizers' reports go too: silencing it here would hide what a run
    // finds (libFuzzer's -close_fd_mask=2 silences the messages alone).
  }
  std::string path = gDir->File("settings");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Both sides of the password rule.
  chmod(path.c_str(), size % 2 ? 0600 : 0644);
  configDetails settings;
  settings.parseFile(path, "/dev/usb/lp0");
  (void)settings.getPasswd().size();
  return 0;
}
