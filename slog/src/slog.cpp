// The log client. Everything lives in this one translation unit, so an
// executable that references any client function carries all of them and can
// export the whole set to the libraries it loads.
#include "slog/slog.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifndef CVN_DEFAULT_LOG_DIR
#define CVN_DEFAULT_LOG_DIR "/run/logtap"
#endif

extern "C" {
int gLogFD = 0;
int gLogLevel = 0;
pthread_t gCreator = 0;
}

namespace {

const char kPipePrefix[] = "/.logtap-chaos";

const char* dirOrDefault() {
  const char* d = getenv("CVN_LOG_DIR");
  return (d && *d) ? d : CVN_DEFAULT_LOG_DIR;
}

// Process and thread ids are asked of the kernel once, not per record; a
// forked child asks again.
std::atomic<pid_t> sPid{0};
thread_local uint32_t tThreadNumber = 0;
pthread_once_t sForkOnce = PTHREAD_ONCE_INIT;

void forgetIdsInChild() {
  sPid = 0;
  tThreadNumber = 0;
}

void watchForks() { pthread_atfork(nullptr, nullptr, &forgetIdsInChild); }

uint32_t processId() {
  pid_t pid = sPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = getpid();
    sPid.store(pid, std::memory_order_relaxed);
  }
  return static_cast<uint32_t>(pid);
}

uint32_t threadNumber() {
  // The kernel's thread id: non-zero, stable and distinct within the process.
  if (tThreadNumber == 0) tThreadNumber = static_cast<uint32_t>(syscall(SYS_gettid));
  return tThreadNumber;
}

void copyName(char (&dst)[SLOG_NAME_SIZE], const char* src) {
  if (!src) return;
  size_t n = strnlen(src, SLOG_NAME_SIZE - 1);
  memcpy(dst, src, n);
}

void fillHeader(header_t& h, byte_t control, int line, const char* fname, const char* func) {
  h.pid = processId();
  h.tid = (gCreator != 0 && pthread_equal(pthread_self(), gCreator)) ? 0u : threadNumber();
  h.control = control;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  h.tm.tv_sec = tv.tv_sec;
  h.tm.tv_usec = tv.tv_usec;
  h.line = static_cast<uint16_t>(line);
  copyName(h.file, fname);
  copyName(h.func, func);
}

// Appends to a fixed buffer and stops for good at its end.
struct Out {
  byte_t* buf;
  size_t cap;
  size_t len = 0;
  bool full() const { return len >= cap; }
  void put(char c) {
    if (len < cap) buf[len++] = static_cast<byte_t>(c);
  }
  void puts(const char* s) {
    while (*s && len < cap) buf[len++] = static_cast<byte_t>(*s++);
  }
};

void putUnsigned(Out& o, uint32_t v, unsigned base) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[v % base];
    v /= base;
  } while (v);
  while (n > 0) o.put(digits[--n]);
}

// The client's own formatter: %% %c %d %u %x %s (either case), nothing else.
size_t formatMessage(byte_t* buf, size_t cap, const char* fmt, va_list ap) {
  Out o{buf, cap};
  for (const char* p = fmt; *p && !o.full(); ++p) {
    if (*p != '%') {
      o.put(*p);
      continue;
    }
    char c = *++p;
    if (c == '\0') break;
    switch (c) {
      case '%':
        o.put('%');
        break;
      case 'c':
      case 'C':
        o.put(static_cast<char>(va_arg(ap, int)));
        break;
      case 'd':
      case 'D': {
        int v = va_arg(ap, int);
        if (v < 0) {
          o.put('-');
          putUnsigned(o, 0u - static_cast<uint32_t>(v), 10);
        } else {
          putUnsigned(o, static_cast<uint32_t>(v), 10);
        }
        break;
      }
      case 'u':
      case 'U':
        putUnsigned(o, va_arg(ap, unsigned), 10);
        break;
      case 'x':
      case 'X':
        putUnsigned(o, va_arg(ap, unsigned), 16);
        break;
      case 's':
      case 'S': {
        const char* s = va_arg(ap, const char*);
        o.puts(s ? s : "(null)");
        break;
      }
      default:
        // Unknown conversions vanish with their percent sign.
        break;
    }
  }
  return o.len;
}

// One write; a daemon that went away must not kill the writer with SIGPIPE
// (not every program blocks it), so the signal is held back for this call
// and a broken-pipe signal it raised is taken out again.
void writeRecord(int fd, const void* data, size_t n) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool wasBlocked = sigismember(&old, SIGPIPE) == 1;
  ssize_t r;
  do {
    r = write(fd, data, n);
  } while (r < 0 && errno == EINTR);
  if (!wasBlocked) {
    if (r < 0 && errno == EPIPE) {
      struct timespec zero = {0, 0};
      while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
}

// Accepts the pipe only when it is a FIFO owned by root or by us.
bool trustedPipe(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISFIFO(st.st_mode)) return false;
  return st.st_uid == 0 || st.st_uid == geteuid();
}

}  // namespace

namespace slog {

std::string logDir() { return dirOrDefault(); }

std::string pipePath(int level) { return logDir() + kPipePrefix + std::to_string(level); }

}  // namespace slog

extern "C" void slog_start(void) {
  if (gLogFD > 0) return;
  pthread_once(&sForkOnce, &watchForks);
  const char* dir = dirOrDefault();
  for (int i = 1; i <= 4; ++i) {
    char path[4096];
    int n = snprintf(path, sizeof(path), "%s%s%d", dir, kPipePrefix, i);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return;
    // Opening a FIFO write-only without blocking fails unless a reader has it.
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (!trustedPipe(fd)) {
      close(fd);
      continue;
    }
    // Writes block while the daemon falls behind.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
      close(fd);
      continue;
    }
    if (fd == 0) {
      // Descriptor 0 reads as "off"; keep the pipe elsewhere.
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
      close(fd);
      if (moved < 0) return;
      fd = moved;
    }
    gLogFD = fd;
    gLogLevel = i;
    gCreator = pthread_self();
    return;
  }
}

extern "C" void slog_log_(int mode, int level, int line, const char* fname, const char* func, const char* msg,
                          ...) {
  if (gLogFD <= 0 || level < gLogLevel) return;
  if (!msg) return;
  log_t rec;
  memset(&rec, 0, sizeof(rec));
  fillHeader(rec.hdr, static_cast<byte_t>(((mode & 7) << 4) | (level & 15)), line, fname, func);
  va_list ap;
  va_start(ap, msg);
  size_t n = formatMessage(rec.message, SLOG_CLIENT_LIMIT, msg, ap);
  va_end(ap);
  if (n == 0) return;
  rec.hdr.size = static_cast<uint16_t>(n);
  slog_writelog(&rec);
}

extern "C" void slog_logb_(int level, int line, const char* fname, const char* func, const void* data, int size) {
  if (gLogFD <= 0 || level < gLogLevel) return;
  log_t rec;
  memset(&rec, 0, sizeof(rec));
  fillHeader(rec.hdr, static_cast<byte_t>((level & 15) | 0x90), line, fname, func);
  size_t n = (size > 0 && data) ? static_cast<size_t>(size) : 0;
  if (n > SLOG_CLIENT_LIMIT) n = SLOG_CLIENT_LIMIT;
  if (n) memcpy(rec.message, data, n);
  rec.hdr.size = static_cast<uint16_t>(n);
  slog_writelog(&rec);
}

extern "C" void slog_writelog(const log_t* record) {
  // One read of the descriptor: slog_end may clear it meanwhile.
  const int fd = __atomic_load_n(&gLogFD, __ATOMIC_ACQUIRE);
  if (fd <= 0 || !record) return;
  // A prepared record larger than the client limit would no longer be one
  // atomic pipe write; cut it.
  size_t n = record->hdr.size;
  if (n > SLOG_CLIENT_LIMIT) {
    log_t cut;
    memcpy(&cut, record, SLOG_HEADER_SIZE + SLOG_CLIENT_LIMIT);
    cut.hdr.size = SLOG_CLIENT_LIMIT;
    writeRecord(fd, &cut, SLOG_HEADER_SIZE + SLOG_CLIENT_LIMIT);
    return;
  }
  writeRecord(fd, record, SLOG_HEADER_SIZE + n);
}

extern "C" void slog_end(void) {
  // Logging is switched off before the descriptor goes: a thread that logs
  // meanwhile must not write into whatever the process opens next under
  // that number.
  const int fd = __atomic_exchange_n(&gLogFD, 0, __ATOMIC_ACQ_REL);
  if (fd <= 0) return;
  gCreator = 0;
  header_t h;
  memset(&h, 0, sizeof(h));
  h.pid = processId();
  writeRecord(fd, &h, sizeof(h));
  close(fd);
}

SLog::SLog(int level, int line, const char* filename, const char* func)
    : mLevel(level), mLine(line), mFilename(filename ? filename : ""), mFunc(func ? func : "") {
  slog_log_(SLOG_MODE_BEGIN, mLevel, mLine, mFilename.c_str(), mFunc.c_str(), "begin");
}

SLog::~SLog() { slog_log_(SLOG_MODE_END, mLevel, mLine, mFilename.c_str(), mFunc.c_str(), "end"); }
