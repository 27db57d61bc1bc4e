// Log lines of the job engine: one call per line through the log client.
// Each source file defines `kSrc`, the name its records carry. The guard on
// gLogFD keeps a line that nobody reads down to one load and one branch,
// which matters on the per-band and per-block paths.
#pragma once

#include "slog/slog.h"

#define JELOG_MODE(mode, level, ...)                                               \
  do {                                                                             \
    if (gLogFD > 0) slog_log_((mode), (level), __LINE__, kSrc, __func__, __VA_ARGS__); \
  } while (0)

// Entry and exit of a function.
#define JEBEGIN() JELOG_MODE(SLOG_MODE_BEGIN, SLOG_LEVEL_DEF, "begin")
#define JEEND(...) JELOG_MODE(SLOG_MODE_END, SLOG_LEVEL_DEF, __VA_ARGS__)
// Trace lines (inputs, choices).
#define JETRACE(...) JELOG_MODE(SLOG_MODE_PLAIN, SLOG_LEVEL_WRN, __VA_ARGS__)
// Failures.
#define JEERROR(...) JELOG_MODE(SLOG_MODE_PLAIN, SLOG_LEVEL_ERR, __VA_ARGS__)
