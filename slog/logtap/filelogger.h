// One stream of one process (a process id and a thread id): a text file, a
// ring that the pipe reader fills, and a writer thread that formats the
// records into lines.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>

#include "bytebuffer.h"
#include "slog/slog.h"

class FileLogger {
 public:
  static constexpr uint32_t kRingSize = 8192;
  // Nesting deeper than this is not indented further.
  static constexpr int kMaxDepth = 64;

  // Opens `name`: truncated, or appended to when `append` (a name this run
  // has written before).
  FileLogger(const std::string& name, bool append);
  ~FileLogger();
  FileLogger(const FileLogger&) = delete;
  FileLogger& operator=(const FileLogger&) = delete;

  // Starts the writer thread; false when it cannot be started (records of
  // this stream are then dropped, so the reader never waits for it).
  bool start();
  // Tells the writer thread to write out what is queued and end, without
  // waiting for it (the destructor waits), so many streams can wind down
  // at once.
  void requestStop() { mStopping = true; }
  // Copies one record (header and `size` message bytes) into the ring,
  // waiting while the ring is too full; false when the record is dropped.
  bool queue(const log_t& record);

  const std::string& name() const { return mName; }
  bool isOpen() const { return mFD >= 0; }

  // The text line of one record; `depth` is the begin/end nesting (starts
  // at 1) and is updated as the record asks.
  static std::string formatLine(const log_t& record, int& depth);
  // Cuts a path to its last component, in place.
  static void basename(std::string& path);

 private:
  static void* threadMain(void* self);
  void processor();
  void log();
  void flush();
  void writeLogString();

  std::string mName;
  pthread_t mTID = 0;
  bool mStarted = false;
  std::atomic<bool> mStopping{false};
  std::unique_ptr<ByteBuffer> mBuffer;
  int mFD = -1;
  log_t mLog;
  int mDepth = 1;
};
