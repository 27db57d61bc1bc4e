// Reading log records from outside bytes (the daemon's pipe). Every field is
// untrusted: names are cut at 47 characters whatever the bytes say, and a
// size above the message capacity is refused.
#pragma once

#include <cvn/bytereader.h>

#include "slog/slog.h"

namespace slog {

enum class ReadStatus {
  Ok,        // header (and body) read
  Short,     // fewer bytes than needed
  TooLarge,  // the header claims more than SLOG_MESSAGE_CAPACITY bytes
};

// Decodes the 126 header bytes at the reader's position into `out`
// (cleared first). TooLarge leaves the reader behind the header, so the
// caller can drop the record without reading a body.
ReadStatus readHeader(cvn::ByteReader& in, header_t& out);

// Reads a header and its `size` message bytes into `out` (cleared first).
ReadStatus readRecord(cvn::ByteReader& in, log_t& out);

// True for the end-of-process record (control byte 0).
inline bool isEndOfProcess(const header_t& h) { return h.control == 0; }

}  // namespace slog
