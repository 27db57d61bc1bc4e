// The streams of one logging process, one per thread id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "filelogger.h"

class ProcessLogger {
 public:
  // Records of threads beyond this many get no stream of their own.
  static constexpr size_t kMaxStreams = 64;

  // Creates and starts the stream of `firstTid`; files go into `dir`.
  ProcessLogger(const std::string& dir, uint32_t pid, uint32_t firstTid);
  ~ProcessLogger();
  ProcessLogger(const ProcessLogger&) = delete;
  ProcessLogger& operator=(const ProcessLogger&) = delete;

  // Routes a record to its stream, creating the stream on its first record
  // when `mayCreate`; returns true when a stream was created.
  bool process(const log_t& record, bool mayCreate = true);
  // File name of thread id `tid`: "logtap-<pid>-main.log" for 0, else
  // "logtap-<pid>-th<n>.log" numbered in order of appearance.
  std::string getName(uint32_t tid);
  size_t streamCount() const { return mList.size(); }

 private:
  FileLogger* addStream(uint32_t tid);

  std::string mDir;
  uint32_t mPID;
  uint32_t mOrder = 0;
  std::map<uint32_t, std::unique_ptr<FileLogger>> mList;
};
