// The log client of the print path.
//
// A process calls slog_start once; when a log daemon (logtap) reads one of the
// log pipes at that moment, every later slog_log_ / slog_logb_ becomes one
// binary record written with a single write into that pipe. Without a daemon
// every call returns after two integer comparisons.
//
// The functions and the three globals are exported unmangled: an executable
// that links the client exports them (see slog/CMakeLists.txt), so libraries
// it loads log through the executable's copy and the process has one
// descriptor on the pipe.
//
// Never log print data, PINs or other secrets: log sizes and sequence
// numbers of data packets, not their payload.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
#endif

typedef uint8_t byte_t;

// Levels (the digit of the pipe a daemon reads is the lowest level sent).
enum {
  SLOG_LEVEL_DEF = 1,  // begin/end of scopes
  SLOG_LEVEL_WRN = 2,  // trace messages, frame dumps
  SLOG_LEVEL_ERR = 3,  // failures
  SLOG_LEVEL_NFO = 4,  // information that is always kept
};

// Modes.
enum {
  SLOG_MODE_END_OF_PROCESS = 0,
  SLOG_MODE_PLAIN = 1,
  SLOG_MODE_END = 2,
  SLOG_MODE_BEGIN = 3,
};

enum {
  SLOG_HEADER_SIZE = 126,
  SLOG_NAME_SIZE = 48,          // file and func fields, NUL-terminated
  SLOG_MESSAGE_CAPACITY = 3980, // what a reader accepts
  SLOG_CLIENT_LIMIT = 4096 - SLOG_HEADER_SIZE,  // what a client writes (3970)
  SLOG_BINARY_FLAG = 0x80,
};

#pragma pack(push, 1)
typedef struct slog_time {
  int64_t tv_sec;
  int64_t tv_usec;
} slog_time_t;

typedef struct header {
  uint32_t pid;
  uint32_t tid;
  byte_t control;  // bits 0-3 level, 4-6 mode, 7 binary
  byte_t depth;    // always 0
  slog_time_t tm;
  uint16_t line;
  char file[SLOG_NAME_SIZE];
  char func[SLOG_NAME_SIZE];
  uint16_t size;
} header_t;

typedef struct log {
  header_t hdr;
  byte_t message[SLOG_MESSAGE_CAPACITY];
} log_t;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(header_t) == 126, "log header is 126 bytes");
static_assert(offsetof(header_t, pid) == 0, "pid offset");
static_assert(offsetof(header_t, tid) == 4, "tid offset");
static_assert(offsetof(header_t, control) == 8, "control offset");
static_assert(offsetof(header_t, depth) == 9, "depth offset");
static_assert(offsetof(header_t, tm) == 10, "tm offset");
static_assert(offsetof(header_t, line) == 26, "line offset");
static_assert(offsetof(header_t, file) == 28, "file offset");
static_assert(offsetof(header_t, func) == 76, "func offset");
static_assert(offsetof(header_t, size) == 124, "size offset");
static_assert(sizeof(log_t) == 126 + 3980, "log record size");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Descriptor of the log pipe; logging is off while it is 0 or negative.
extern int gLogFD;
// Lowest level sent: the digit of the pipe slog_start opened.
extern int gLogLevel;
// The thread that called slog_start; its records carry tid 0.
extern pthread_t gCreator;

void slog_start(void);
void slog_log_(int mode, int level, int line, const char* fname, const char* func, const char* msg, ...);
void slog_logb_(int level, int line, const char* fname, const char* func, const void* data, int size);
void slog_writelog(const log_t* record);
void slog_end(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// Logs "begin" when constructed and the matching "end" when the scope is left.
class SLog {
 public:
  SLog(int level, int line, const char* filename, const char* func);
  ~SLog();
  SLog(const SLog&) = delete;
  SLog& operator=(const SLog&) = delete;

 private:
  int mLevel;
  int mLine;
  std::string mFilename;
  std::string mFunc;
};

namespace slog {

// Directory of the log pipes and the daemon's text files: $CVN_LOG_DIR when
// set and not empty, else the build-time default.
std::string logDir();
// Path of the pipe of `level` (1..4) inside logDir().
std::string pipePath(int level);

}  // namespace slog
#endif
