// Feeds bytes to the daemon's record reader and line formatter, as they
// would arrive through the pipe.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filelogger.h"
#include "slog/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cvn::ByteReader in(data, size);
  int depth = 1;
  static log_t rec;
  while (in.ok() && in.remaining() > 0) {
    slog::ReadStatus st = slog::readHeader(in, rec.hdr);
    if (st == slog::ReadStatus::Short) break;
    if (st == slog::ReadStatus::TooLarge) continue;  // dropped, no body read
    if (!in.bytes(rec.message, rec.hdr.size)) break;
    if (slog::isEndOfProcess(rec.hdr)) continue;
    std::string line = FileLogger::formatLine(rec, depth);
    if (line.empty() || line.back() != '\n') __builtin_trap();
  }
  return 0;
}
