/*
 * Decodes a log record in two steps, a fixed-size header and then as many message bytes as its
 * size field says, reporting short or oversized input by status.
 */
#include "slog/record.h"

#include <cstring>

namespace slog {

ReadStatus readHeader(cvn::ByteReader& in, header_t& out) {
  std::memset(&out, 0, sizeof(out));
  cvn::ByteReader h;
  if (!in.sub(h, SLOG_HEADER_SIZE)) return ReadStatus::Short;
  uint32_t secLo = 0, secHi = 0, usecLo = 0, usecHi = 0;
  h.u32le(out.pid);
  h.u32le(out.tid);
  h.u8(out.control);
  h.u8(out.depth);
  h.u32le(secLo);
  h.u32le(secHi);
  h.u32le(usecLo);
  h.u32le(usecHi);
  h.u16le(out.line);
  h.bytes(out.file, SLOG_NAME_SIZE);
  h.bytes(out.func, SLOG_NAME_SIZE);
  h.u16le(out.size);
  if (!h.ok()) return ReadStatus::Short;
  // Joined as unsigned halves, so a set top bit in the low half does not spread: high 1, low 0
  // gives 4294967296.
  out.tm.tv_sec = static_cast<int64_t>((static_cast<uint64_t>(secHi) << 32) | secLo);
  out.tm.tv_usec = static_cast<int64_t>((static_cast<uint64_t>(usecHi) << 32) | usecLo);
  // A writer may leave the names without a terminator.
  out.file[SLOG_NAME_SIZE - 1] = '\0';
  out.func[SLOG_NAME_SIZE - 1] = '\0';
  // The message is read into a fixed array by this size next, so it is bounded here.
  if (out.size > SLOG_MESSAGE_CAPACITY) return ReadStatus::TooLarge;
  return ReadStatus::Ok;
}

ReadStatus readRecord(cvn::ByteReader& in, log_t& out) {
  std::memset(out.message, 0, sizeof(out.message));
  ReadStatus st = readHeader(in, out.hdr);
  if (st != ReadStatus::Ok) return st;
  if (!in.bytes(out.message, out.hdr.size)) return ReadStatus::Short;
  return ReadStatus::Ok;
}

}  // namespace slog
