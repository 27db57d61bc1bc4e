/*
 * Turns printf-style log calls into finished text and hands it to the sink set for the process or,
 * without one, to syslog. The log calls meet in vlog, which checks the environment switch first,
 * rewrites the format into fbuf and then formats into mbuf. The buffers are reused, so a sink must
 * copy a text it wants to keep.
 */
#include "scanlib/clogger.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const CLogSwitches kScannerLogSwitches = {"ENABLE_SL_LOG", "ENABLE_INFO_LOG", "ENABLE_SL_DUMP", true};

namespace {

CLogSink g_sink = nullptr;
void* g_sinkContext = nullptr;

// The environment is read at every call, so a switch can change while the process runs. Only
// exactly "1" turns it on; "10" or "true" does not.
bool SwitchOn(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '1' && v[1] == '\0';
}

constexpr char kUnknownError[] = "<unknown error>";

}  // namespace

void CLogger::SetSink(CLogSink sink, void* context) {
  g_sink = sink;
  g_sinkContext = context;
}

// Without this step the C library could expand %m to the errno text. In "%%m" the two percent
// signs are copied as a pair, so the m stays a plain letter.
void CLogger::do_percentm(const char* format) {
  constexpr size_t kLimit = kBufferSize - 1;
  size_t n = 0;
  for (const char* p = format; *p && n < kLimit; ++p) {
    if (p[0] == '%' && p[1] == 'm') {
      size_t take = std::strlen(kUnknownError);
      if (take > kLimit - n) take = kLimit - n;
      std::memcpy(fbuf + n, kUnknownError, take);
      n += take;
      ++p;
    } else if (p[0] == '%' && p[1] != '\0') {
      // A conversion is copied whole or not at all, so a cut never leaves a
      // lone '%' that would eat the next character of the format.
      if (n + 2 > kLimit) break;
      fbuf[n++] = *p++;
      fbuf[n++] = *p;
    } else {
      fbuf[n++] = *p;
    }
  }
  fbuf[n] = '\0';
}

void CLogger::vlog(const char* sw, int priority, const char* format, va_list args) {
  if (!format || !SwitchOn(sw)) return;
  do_percentm(format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(mbuf, sizeof mbuf, fbuf, args);
#pragma GCC diagnostic pop
  if (g_sink) {
    g_sink(priority, mbuf, g_sinkContext);
  } else {
    // Passed as an argument, because a '%' inside the message would otherwise be read as a
    // conversion.
    syslog(priority, "%s", mbuf);
  }
}

void CLogger::log_debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(switches_->log, LOG_DEBUG, format, args);
  va_end(args);
}

void CLogger::log_info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(switches_->info, LOG_INFO, format, args);
  va_end(args);
}

void CLogger::log_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(switches_->log, LOG_ERR, format, args);
  va_end(args);
}

void CLogger::log_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(switches_->log, LOG_ERR, format, args);
  va_end(args);
  // The process ends even when the switch is off and nothing was logged.
  std::exit(1);
}

void CLogger::hex_dump(const void* bytes, int size) {
  if (!SwitchOn(switches_->dump)) return;
  const bool prefix = switches_->dumpPrefix;
  if (prefix) {
    log_debug(SL_POS "(size: %d)", SL_WHERE, size);
  } else {
    log_debug("(size: %d)", size);
  }
  if (size <= 0 || !bytes) return;
  const auto* b = static_cast<const unsigned char*>(bytes);
  char line[100];
  size_t used = 0;
  for (int i = 0; i < size; ++i) {
    std::snprintf(line + used, sizeof line - used, "%.2x ", b[i]);
    used += 3;
    // Each byte takes three characters, so 32 bytes fill 96 of the 100 and leave room for the
    // terminating zero.
    if (used == 96 || i == size - 1) {
      if (prefix) {
        log_debug(SL_POS "%s", SL_WHERE, line);
      } else {
        log_debug("%s", line);
      }
      used = 0;
      line[0] = '\0';
    }
  }
}
