// Log lines of the device library: one call per line through the log
// client. Each source file defines `kSrc`, the name its records carry.
#pragma once

#include "slog/slog.h"

#define HDLOG(level, ...) slog_log_(SLOG_MODE_PLAIN, (level), __LINE__, kSrc, __func__, __VA_ARGS__)
// Trace lines (entry and exit, replies, choices).
#define HDTRACE(...) HDLOG(SLOG_LEVEL_WRN, __VA_ARGS__)
