// Log lines of the filter's adapters through the log client.
#pragma once

#include "slog/slog.h"

#define FLOG(level, ...) slog_log_(SLOG_MODE_PLAIN, (level), __LINE__, kSrc, __func__, __VA_ARGS__)

// Writes carry print data: only the first bytes (a frame's header) are
// logged, never the payload behind them.
constexpr unsigned int kLoggedHead = 12;

inline void logHead(const char* source, const char* func, const unsigned char* data, unsigned int size) {
  slog_logb_(SLOG_LEVEL_WRN, __LINE__, source, func, data, static_cast<int>(size < kLoggedHead ? size : kLoggedHead));
}
