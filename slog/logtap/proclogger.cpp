#include "proclogger.h"

#include <cstdio>

ProcessLogger::ProcessLogger(const std::string& dir, uint32_t pid, uint32_t firstTid) : mDir(dir), mPID(pid) {
  addStream(firstTid);
}

ProcessLogger::~ProcessLogger() {
  for (auto& entry : mList) {
    std::printf("logtap: releasing log file id:%u.\n", entry.first);
    entry.second.reset();
  }
  mList.clear();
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
  std::unique_ptr<FileLogger> stream(new FileLogger(getName(tid)));
  stream->start();
  FileLogger* raw = stream.get();
  mList[tid] = std::move(stream);
  return raw;
}

bool ProcessLogger::process(const log_t& record, bool mayCreate) {
  auto it = mList.find(record.hdr.tid);
  if (it != mList.end()) {
    it->second->queue(record);
    return false;
  }
  if (!mayCreate || mList.size() >= kMaxStreams) return false;
  addStream(record.hdr.tid)->queue(record);
  return true;
}
