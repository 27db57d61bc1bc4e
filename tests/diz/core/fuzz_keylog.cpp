// Walks an arbitrary trace file with the KeyLog reading side: record types,
// name and value sizes, names and values into fixed buffers.
#include <diz/keylog.h>

#include <cvn/debugfile.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cvntest/tempdir.h"

// Each input becomes the whole content of fuzz.klg in a temporary directory shared by all runs of
// the process; opening with "wb" drops what an earlier input left. KeyLog then opens that file and
// the walk steps from record to record, taking the position reported after a read as the start of
// the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cvntest::TempDir dir("cvn-fuzz-keylog");
  static const bool dirReady = dir.ok() && setenv("CVN_DEBUG_DIR", dir.path().c_str(), 1) == 0;
  if (!dirReady) return 0;
  FILE* f = cvn::open_debug_file("fuzz.klg", "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  KeyLog log;
  if (!log.InitInstance("fuzz.klg", 1)) return 0;
  long pos = 0, end = 0;
  if (!log.GetLogStartPosition(&pos) || !log.GetLogEndPosition(&end)) return 0;
  char name[257];
  unsigned char value[2048];
  for (int records = 0; records < 256 && pos < end; ++records) {
    uint32_t type = 0, nameSize = 0, valueSize = 0, atEnd = 0;
    log.GetNextKeyType(pos, &type);
    log.GetNextKeyNameSize(pos, &nameSize);
    log.GetNextKeyValueSize(pos, &valueSize);
    if (!log.GetNextKeyAndValue(pos, name, sizeof name, value, sizeof value)) break;
    long next = pos;
    // The position must grow with each record; one that stays or goes back ends the walk instead
    // of reading the same bytes again.
    if (!log.GetCurrentPosition(&next) || next <= pos) break;
    pos = next;
    log.IsAtEndOfLogFile(pos, &atEnd);
    if (atEnd) break;
  }
  log.ExitInstance();
  std::remove(cvn::debug_file_path("fuzz.klg").c_str());
  return 0;
}
