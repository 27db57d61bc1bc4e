// Reads log records from the daemon's pipe and routes them to one
// ProcessLogger per process.
#pragma once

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

  int mLevel;
  std::atomic<bool> mStopping{false};
  int mFD = -1;
  int mKeepFD = -1;  // our own writer, so the pipe never reads end-of-file
  bool mCreated = false;
  std::string mDir;
  std::string mPipeName;
  std::map<uint32_t, std::unique_ptr<ProcessLogger>> mList;
  size_t mStreams = 0;
};
