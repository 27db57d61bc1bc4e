// Reads log records from the daemon's pipe and routes them to one
// ProcessLogger per process.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "handler.h"
#include "proclogger.h"

class Reaper : public Handler {
 public:
  // Streams (process and thread) kept at once over all processes.
  static constexpr size_t kMaxStreams = 256;

  // Creates the directory when needed, creates and opens the pipe of `level`.
  Reaper(int level, const std::string& dir);
  ~Reaper() override;
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;

  // Reads records until stopped; returns at once without a pipe.
  void run();
  void onTerminate() override;
  bool isOpen() const { return mFD >= 0; }
  int level() const { return mLevel; }
  const std::string& pipeName() const { return mPipeName; }

 private:
  bool prepareDir();
  bool createPipe();
  bool readExact(void* buf, size_t n);
  void readRecord();
  void route(const log_t& record);
  void endProcess(uint32_t pid);
  // Releases the loggers of processes that no longer exist (ended without
  // an end record: a crash, a kill, or records forged into the pipe).
  void releaseEnded();
  void noteDropped();

  int mLevel;
  std::atomic<bool> mStopping{false};
  int mFD = -1;
  int mKeepFD = -1;  // our own writer, so the pipe never reads end-of-file
  bool mCreated = false;
  dev_t mPipeDev = 0;  // the pipe we made, so that only it is removed
  ino_t mPipeIno = 0;
  std::string mDir;
  std::string mPipeName;
  StreamBook mBook{kMaxStreams};  // declared before mList: loggers give streams back to it
  std::map<uint32_t, std::unique_ptr<ProcessLogger>> mList;
  bool mDropping = false;  // "dropping" was said and nothing was released since
};
