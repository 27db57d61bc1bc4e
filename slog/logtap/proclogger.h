// The streams of one logging process, one per thread id, and the book that
// all processes take their streams from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "filelogger.h"

// The one count of open streams over all processes, against their cap, and
// the file names this run has written: a stream whose name was written
// before in this run (pid reuse, or a forged end record) appends to it; a
// file left from an earlier run is truncated.
class StreamBook {
 public:
  explicit StreamBook(size_t cap) : mCap(cap) {}

  bool hasRoom() const { return mOpen < mCap; }
  // Takes one stream; false when the cap is reached.
  bool take();
  void giveBack(size_t n) { mOpen -= n < mOpen ? n : mOpen; }
  size_t open() const { return mOpen; }
  // True the first time this run opens `name`.
  bool firstUse(const std::string& name) { return mNames.insert(name).second; }

 private:
  size_t mCap;
  size_t mOpen = 0;
  std::set<std::string> mNames;
};

class ProcessLogger {
 public:
  // Records of threads beyond this many get no stream of their own.
  static constexpr size_t kMaxStreams = 64;

  // Creates and starts the stream of `firstTid` when the book has room;
  // files go into `dir`. The book must outlive this object.
  ProcessLogger(const std::string& dir, uint32_t pid, uint32_t firstTid, StreamBook& book);
  ~ProcessLogger();
  ProcessLogger(const ProcessLogger&) = delete;
  ProcessLogger& operator=(const ProcessLogger&) = delete;

  // Routes a record to its stream, creating the stream on its first record
  // while the book and this process have room; false when it is dropped.
  bool process(const log_t& record);
  bool hasStream(uint32_t tid) const { return mList.count(tid) != 0; }
  // File name of thread id `tid`: "logtap-<pid>-main.log" for 0, else
  // "logtap-<pid>-th<n>.log" numbered in order of appearance.
  std::string getName(uint32_t tid);
  size_t streamCount() const { return mList.size(); }
  // Asks every stream's writer to finish; the destructor then only waits.
  void requestStop();

 private:
  FileLogger* addStream(uint32_t tid);

  std::string mDir;
  uint32_t mPID;
  uint32_t mOrder = 0;
  StreamBook& mBook;
  std::map<uint32_t, std::unique_ptr<FileLogger>> mList;
};
