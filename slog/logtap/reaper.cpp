#include "reaper.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cvn/debugfile.h"
#include "slog/record.h"

namespace {

// A process id from a record is outside input: 0 and values beyond pid_t
// name no single process (kill would address a group), so they count as
// ended.
bool processEnded(uint32_t pid) {
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

Reaper::Reaper(int level, const std::string& dir)
    : mLevel(level), mDir(dir), mPipeName(dir + "/.logtap-chaos" + std::to_string(level)) {
  // Modes are given explicitly below; an inherited mask must not narrow the
  // directory or the pipe so far that print-path processes cannot reach it.
  umask(0);
  if (!prepareDir() || !createPipe()) {
    std::printf("logtap: unable to start\n");
    return;
  }
  mFD = open(mPipeName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (mFD >= 0) mKeepFD = open(mPipeName.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (mFD < 0 || mKeepFD < 0) {
    if (mFD >= 0) close(mFD);
    mFD = -1;
    std::printf("logtap: failed\n");
    return;
  }
  std::printf("logtap: ready\n");
}

Reaper::~Reaper() {
  for (auto& entry : mList) {
    std::printf("logtap: releasing process id:%u.\n", entry.first);
    entry.second.reset();
  }
  mList.clear();
  if (mKeepFD >= 0) close(mKeepFD);
  if (mFD >= 0) close(mFD);
  // Another daemon may have replaced the path since (a stale-pipe takeover
  // after we stopped reading): remove it only while it is still ours.
  struct stat st;
  if (mCreated && lstat(mPipeName.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_dev == mPipeDev &&
      st.st_ino == mPipeIno)
    unlink(mPipeName.c_str());
}

// The directory must be ours and writable by nobody else: the pipe and the
// text files inside it are trusted by name.
bool Reaper::prepareDir() {
  if (mkdir(mDir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return cvn::is_private_dir(mDir);
}

// Print-path processes may write the pipe; only we read it. A leftover pipe
// of ours is replaced only when it is stale: if a writer can open it without
// blocking, another daemon reads it, and we do not start. Anything else at
// that path is left alone and refused.
bool Reaper::createPipe() {
  if (mkfifo(mPipeName.c_str(), 0622) != 0) {
    if (errno != EEXIST) return false;
    struct stat st;
    if (lstat(mPipeName.c_str(), &st) != 0) return false;
    if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) return false;
    int probe = open(mPipeName.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (probe >= 0) {
      close(probe);
      return false;
    }
    if (errno != ENXIO) return false;
    if (unlink(mPipeName.c_str()) != 0) return false;
    if (mkfifo(mPipeName.c_str(), 0622) != 0) return false;
  }
  struct stat made;
  if (lstat(mPipeName.c_str(), &made) != 0) return false;
  mCreated = true;
  mPipeDev = made.st_dev;
  mPipeIno = made.st_ino;
  return true;
}

void Reaper::onTerminate() { mStopping = true; }

void Reaper::run() {
  if (mFD < 0) return;
  while (!mStopping) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(mFD, &set);
    struct timeval tv = {1, 0};
    int r = select(mFD + 1, &set, nullptr, nullptr, &tv);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (r == 0) continue;
    readRecord();
  }
}

// Whole records arrive in one piece (writers never write more than PIPE_BUF
// at once); a part of one is dropped instead of waited for.
bool Reaper::readExact(void* buf, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(mFD, p + got, n - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

void Reaper::readRecord() {
  uint8_t raw[SLOG_HEADER_SIZE];
  if (!readExact(raw, sizeof(raw))) return;
  log_t rec;
  std::memset(&rec, 0, sizeof(rec));
  cvn::ByteReader in(raw, sizeof(raw));
  if (slog::readHeader(in, rec.hdr) != slog::ReadStatus::Ok) return;
  if (!readExact(rec.message, rec.hdr.size)) return;
  route(rec);
}

void Reaper::route(const log_t& record) {
  const uint32_t pid = record.hdr.pid;
  if (slog::isEndOfProcess(record.hdr)) {
    endProcess(pid);
    return;
  }
  auto it = mList.find(pid);
  const bool needsStream = it == mList.end() || !it->second->hasStream(record.hdr.tid);
  if (needsStream && !mBook.hasRoom()) {
    releaseEnded();
    it = mList.find(pid);
  }
  if (it == mList.end()) {
    if (!mBook.hasRoom()) {
      noteDropped();
      return;
    }
    std::printf("logtap: adding log for process=%u\n", pid);
    std::unique_ptr<ProcessLogger> proc(new ProcessLogger(mDir, pid, record.hdr.tid, mBook));
    it = mList.emplace(pid, std::move(proc)).first;
  }
  if (!it->second->process(record)) noteDropped();
}

void Reaper::endProcess(uint32_t pid) {
  // An end record of a process we never saw has nothing to close.
  auto it = mList.find(pid);
  if (it == mList.end()) return;
  mList.erase(it);
  mDropping = false;
  std::printf("logtap: removing log for process=%u\n", pid);
}

void Reaper::releaseEnded() {
  // Every ended process's writers are told first and waited for after, so
  // the reader is held up for one writer's wind-down, not one per stream.
  std::vector<uint32_t> ended;
  for (auto& entry : mList) {
    if (!processEnded(entry.first)) continue;
    entry.second->requestStop();
    ended.push_back(entry.first);
  }
  for (uint32_t pid : ended) {
    mList.erase(pid);
    std::printf("logtap: removing log for process=%u\n", pid);
  }
  if (!ended.empty()) mDropping = false;
}

void Reaper::noteDropped() {
  if (mDropping) return;
  mDropping = true;
  std::printf("logtap: stream limit reached, dropping records\n");
}
