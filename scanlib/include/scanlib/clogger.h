// Logging base of the scanner side. Each level is switched by an environment
// variable that is read again at every call (on only when it is exactly "1"),
// so logging can be turned on for a front end that is already running. Lines
// go to the system log with the process's default identity and facility, or
// to a sink that tests install.
//
// Call sites put the position prefix into their own format:
//   log_debug(SL_POS "opening %s", SL_WHERE, path);
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <cstdarg>

#define SL_POS "[P:%d T:%d] %-15.15s : %-4d %-20.20s -- "
#define SL_WHERE \
  static_cast<int>(getpid()), static_cast<int>(pthread_self()), __FILE__, __LINE__, __func__
#define SL_METHOD_START "::::::::::::::: METHOD START ::::::::::::::: "
#define SL_METHOD_END "::::::::::::::: METHOD END ::::::::::::::: "

// Environment switches of one program's logger. error and fatal share the
// debug switch; dump lines go out through log_debug, so they also need it.
struct CLogSwitches {
  const char* log;    // log_debug, log_error, log_fatal
  const char* info;   // log_info
  const char* dump;   // hex_dump
  bool dumpPrefix;    // hex_dump lines carry the position prefix
};

// The scanner backend's switches.
extern const CLogSwitches kScannerLogSwitches;

// Receives every line that passed its switch, instead of syslog.
using CLogSink = void (*)(int priority, const char* message, void* context);

class CLogger {
 public:
  explicit CLogger(const CLogSwitches& switches = kScannerLogSwitches) : switches_(&switches) {}

  void log_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void log_info(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void log_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Ends the process with status 1 whether or not the line was logged.
  [[noreturn]] void log_fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void hex_dump(const void* bytes, int size);

  // Process-wide; null restores syslog. Set it before any logging starts.
  static void SetSink(CLogSink sink, void* context);

  static constexpr int kBufferSize = 1024;

 private:
  void vlog(const char* sw, int priority, const char* format, va_list args);
  void do_percentm(const char* format);

  const CLogSwitches* switches_;
  char mbuf[kBufferSize];
  char fbuf[kBufferSize];
};
