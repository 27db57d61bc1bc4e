/*
 * Gives the threads of one process separate log files, limited by a per-process cap and a stream
 * count shared with other processes. A record's thread id is looked up first, and only a miss
 * opens a new stream, which is taken from the book before its file is named. The destructor gives
 * back as many streams as the map holds.
 */
#include "proclogger.h"

#include <cstdio>

bool StreamBook::take() {
  if (!hasRoom()) return false;
  ++mOpen;
  return true;
}

ProcessLogger::ProcessLogger(const std::string& dir, uint32_t pid, uint32_t firstTid, StreamBook& book)
    : mDir(dir), mPID(pid), mBook(book) {
  addStream(firstTid);
}

ProcessLogger::~ProcessLogger() {
  for (auto& entry : mList) {
    std::printf("logtap: releasing log file id:%u.\n", entry.first);
    entry.second.reset();
  }
  mBook.giveBack(mList.size());
  mList.clear();
}

void ProcessLogger::requestStop() {
  for (auto& entry : mList) entry.second->requestStop();
}

std::string ProcessLogger::getName(uint32_t tid) {
  std::string name = mDir + "/logtap-" + std::to_string(mPID);
  if (tid == 0)
    name += "-main";
  else
    name += "-th" + std::to_string(++mOrder);
  return name + ".log";
}

FileLogger* ProcessLogger::addStream(uint32_t tid) {
  if (mList.size() >= kMaxStreams || !mBook.take()) return nullptr;
  // Called once per stream, because getName advances mOrder for a non-zero id: a second call would
  // turn -th1 into -th2.
  const std::string name = getName(tid);
  const bool append = !mBook.firstUse(name);
  std::unique_ptr<FileLogger> stream(new FileLogger(name, append));
  stream->start();
  FileLogger* raw = stream.get();
  mList[tid] = std::move(stream);
  return raw;
}

bool ProcessLogger::process(const log_t& record) {
  auto it = mList.find(record.hdr.tid);
  FileLogger* stream = it != mList.end() ? it->second.get() : addStream(record.hdr.tid);
  if (!stream) return false;
  return stream->queue(record);
}
