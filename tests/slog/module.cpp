// A library that carries its own copy of the log client, as the device and
// job libraries do.
#include "slog/slog.h"

extern "C" void module_log(const char* text) { slog_log_(1, 2, 7, "src/module", "module_log", "%s", text); }
