/*
 * Carries log records from the caller's thread to a text file through a ring. queue puts header
 * and message in with one write, so the writer thread meets whole records in order; it polls the
 * ring, rebuilds each record in mLog, formats it and writes the line. start must succeed before
 * queue accepts anything. A stop request is a flag seen between records, after which the thread
 * empties the ring and ends.
 */
#include "filelogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void sleepMs(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in ts, so the next turn sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

const char* levelTag(byte_t control) {
  switch (control & 15) {
    case 3:
      return "ERR ";
    case 4:
      return "NFO ";
    case 2:
      return "WRN ";
    default:
      return "DEF ";
  }
}

std::string fieldString(const char (&field)[SLOG_NAME_SIZE]) {
  // The bound holds even without a NUL: a full 48-byte field yields 47 characters.
  return std::string(field, strnlen(field, SLOG_NAME_SIZE - 1));
}

}  // namespace

FileLogger::FileLogger(const std::string& name, bool append) : mName(name), mBuffer(new ByteBuffer(kRingSize)) {
  std::memset(&mLog, 0, sizeof(mLog));
  // Never follow a link planted where the file goes.
  mFD = open(mName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
}

FileLogger::~FileLogger() {
  mStopping = true;
  // The thread uses the ring and the descriptor until it ends, so the join must come before the
  // close.
  if (mStarted) pthread_join(mTID, nullptr);
  if (mFD >= 0) close(mFD);
}

bool FileLogger::start() {
  if (mStarted) return true;
  if (pthread_create(&mTID, nullptr, &FileLogger::threadMain, this) != 0) {
    mTID = 0;
    return false;
  }
  mStarted = true;
  return true;
}

void* FileLogger::threadMain(void* self) {
  static_cast<FileLogger*>(self)->processor();
  return nullptr;
}

// Blocks in 20 ms steps until the writer has made room. The largest record, 126 + 3980 = 4106
// bytes, fits the 8192-byte ring, so an emptied ring ends the wait.
bool FileLogger::queue(const log_t& record) {
  if (!mStarted) return false;
  uint32_t size = record.hdr.size;
  if (size > SLOG_MESSAGE_CAPACITY) return false;
  uint32_t n = SLOG_HEADER_SIZE + size;
  while (mBuffer->getAvailableSpace() <= n) sleepMs(20);
  return mBuffer->writeBytes(&record, n);
}

void FileLogger::processor() {
  std::printf("logtap: worker running\n");
  while (!mStopping) {
    if (mBuffer->getAvailableBytes() >= SLOG_HEADER_SIZE)
      log();
    else
      sleepMs(20);
  }
  flush();
  std::printf("logtap: worker stop\n");
}

void FileLogger::log() {
  std::memset(&mLog, 0, sizeof(mLog));
  if (mBuffer->getAvailableBytes() < SLOG_HEADER_SIZE) return;
  mBuffer->readBytes(&mLog.hdr, SLOG_HEADER_SIZE);
  uint32_t size = mLog.hdr.size;
  if (size > SLOG_MESSAGE_CAPACITY) {
    // Only whole, checked records enter the ring; anything else means the
    // ring is out of step, so start afresh.
    mBuffer->flush();
    return;
  }
  while (mBuffer->getAvailableBytes() < size) sleepMs(10);
  mBuffer->readBytes(mLog.message, size);
  writeLogString();
}

void FileLogger::flush() {
  while (!mBuffer->isEmpty()) {
    // Less than a header cannot form a record; dropping it lets the loop end.
    if (mBuffer->getAvailableBytes() < SLOG_HEADER_SIZE) {
      mBuffer->flush();
      break;
    }
    log();
  }
}

void FileLogger::writeLogString() {
  std::string line = formatLine(mLog, mDepth);
  if (mFD < 0) return;
  const char* p = line.data();
  size_t left = line.size();
  // write may take only part of the line, so the loop continues behind it; an error gives up the
  // rest.
  while (left > 0) {
    ssize_t w = write(mFD, p, left);
    if (w <= 0) break;
    p += w;
    left -= static_cast<size_t>(w);
  }
}

void FileLogger::basename(std::string& path) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(0, slash + 1);
}

std::string FileLogger::formatLine(const log_t& record, int& depth) {
  const header_t& h = record.hdr;
  const int mode = (h.control >> 4) & 7;
  const bool binary = (h.control & SLOG_BINARY_FLAG) != 0;
  size_t size = h.size;
  if (size > SLOG_MESSAGE_CAPACITY) size = SLOG_MESSAGE_CAPACITY;

  // Begin deepens before its line and end returns after its own, so both share an indent: from
  // depth 1, begin, inner lines and end print at 2, then depth is 1 again.
  if (mode == SLOG_MODE_BEGIN && depth < kMaxDepth) ++depth;
  if (depth < 1) depth = 1;

  std::string line;
  line.reserve(binary ? 64 + size * 3 + (size / 25 + 1) * 64 : 128 + size);
  line += levelTag(h.control);

  struct tm tmv;
  std::memset(&tmv, 0, sizeof(tmv));
  time_t secs = static_cast<time_t>(h.tm.tv_sec);
  localtime_r(&secs, &tmv);
  char stamp[256];
  size_t sl = strftime(stamp, sizeof(stamp), "[%Y/%m/%d %T.", &tmv);
  line.append(stamp, sl);
  char ms[32];
  // The dot comes from the stamp: 45678 microseconds give 45, printed as "045".
  std::snprintf(ms, sizeof(ms), "%.3lld] ", static_cast<long long>(h.tm.tv_usec / 1000));
  line += ms;
  line.append(static_cast<size_t>(depth - 1), ' ');
  line += "+ ";

  if (binary) {
    // Width of the prefix, so that continuation rows of 25 bytes start under the first hex digit.
    const size_t lead = line.size();
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < size; ++i) {
      line += hex[record.message[i] >> 4];
      line += hex[record.message[i] & 15];
      line += ' ';
      if ((i + 1) % 25 == 0) {
        line += '\n';
        line.append(lead, ' ');
      }
    }
  } else {
    const char* msg = reinterpret_cast<const char*>(record.message);
    line.append(msg, strnlen(msg, size));
  }

  std::string file = fieldString(h.file);
  basename(file);
  char place[160];
  // Two names of up to 47 characters and a five-digit line need 105 characters, within the 160.
  std::snprintf(place, sizeof(place), "  [%s/%s-%u]", file.c_str(), fieldString(h.func).c_str(),
                static_cast<unsigned>(h.line));
  line += place;
  line += '\n';

  if (mode == SLOG_MODE_END && depth > 1) --depth;
  return line;
}
