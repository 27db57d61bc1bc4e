// The backend's log lines through the log client.
#pragma once

#include "slog/slog.h"

#define NBLOG(level, ...) slog_log_(SLOG_MODE_PLAIN, (level), __LINE__, kSrc, __func__, __VA_ARGS__)
