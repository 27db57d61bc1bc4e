/*
 * Runs a thread that polls the adapter, feeds the bytes to a FrameCutter and passes each finished
 * frame to the registered receivers. mRunning is the stop signal between the controlling side and
 * the loop, while mReceiverMutex guards the receiver list. mThread has no lock, so starting and
 * ending belong to one controlling thread at a time.
 */
#include "npaioreader.h"

#include <signal.h>

#include <algorithm>

#include "devcomm/npa.h"
#include "framecutter.h"
#include "hdlog.h"
#include "hdtime.h"
#include "response.h"

namespace {

const char kSrc[] = "src/npaioreader";

// A read loop that gets nothing back at once (a closed or broken channel)
// pauses this long before it asks again instead of spinning.
const unsigned kIdlePauseMillis = 10;

// Called from run, so the mask applies to the reader thread and leaves the other threads' masks
// alone.
void blockReaderSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s = 58; s <= 63; ++s) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

NPAIOReader::NPAIOReader(IOAdapterIF* adapter) : mAdapter(adapter), mThread(0), mRunning(false) {}

NPAIOReader::~NPAIOReader() { endIOReaderThread(); }

int NPAIOReader::startIOReaderThread() {
  if (mThread != 0) {
    if (mRunning.load()) return READER_STARTED;
    endIOReaderThread();  // left its loop but was never joined
  }
  // Set before the thread exists; otherwise the loop could see false and leave at once.
  mRunning.store(true);
  pthread_t t;
  if (pthread_create(&t, nullptr, &NPAIOReader::readThread, this) != 0) {
    mThread = 0;
    return READER_NOT_CREATED;
  }
  mThread = t;
  return READER_STARTED;
}

// Clears the flag before joining, or the join would wait for a loop that never ends. After a
// failed join mThread stays set, so a later call can try again.
int NPAIOReader::endIOReaderThread() {
  mRunning.store(false);
  if (mThread == 0) return READER_STARTED;
  const pthread_t t = mThread;
  if (pthread_join(t, nullptr) != 0) return READER_JOIN_FAILED;
  mThread = 0;
  return READER_JOINED;
}

void NPAIOReader::addReceiver(Response* receiver) {
  if (!receiver) return;
  std::lock_guard<std::mutex> lock(mReceiverMutex);
  if (std::find(mReceivers.begin(), mReceivers.end(), receiver) != mReceivers.end()) return;
  HDTRACE("adding receiver");
  mReceivers.push_back(receiver);
}

// Waits for a running dispatch to finish, so once this returns the reader no longer uses
// `receiver`.
void NPAIOReader::removeReceiver(Response* receiver) {
  std::lock_guard<std::mutex> lock(mReceiverMutex);
  mReceivers.erase(std::remove(mReceivers.begin(), mReceivers.end(), receiver), mReceivers.end());
}

void NPAIOReader::wakeReceivers() {
  std::lock_guard<std::mutex> lock(mReceiverMutex);
  for (Response* r : mReceivers) r->wake();
}

void* NPAIOReader::readThread(void* self) {
  const int last = static_cast<NPAIOReader*>(self)->run();
  return reinterpret_cast<void*>(static_cast<long>(last));
}

// Each receiver gets its own reference and must release it. The mutex is not recursive, so a
// receive that adds or removes receivers would deadlock.
void NPAIOReader::dispatch(NPA* frame) {
  slog_logb_(SLOG_LEVEL_WRN, __LINE__, kSrc, "readThread", frame->getNPAFrame(),
             static_cast<int>(frame->getFrameSize()));
  std::lock_guard<std::mutex> lock(mReceiverMutex);
  for (Response* r : mReceivers) {
    HDTRACE("informing responder");
    frame->clone();
    r->receive(frame);
  }
}

// Every wait and every read is bounded, so the loop sees mRunning cleared
// within one poll time plus one adapter read.
int NPAIOReader::run() {
  blockReaderSignals();
  HDTRACE("ENTER: readThread");
  int last = IO_READ_NONE;
  FrameCutter cutter(
      [this](NPA* f) {
        dispatch(f);
        f->release();
      },
      hostdev::scaledMillis(kStallMillis));
  std::vector<unsigned char> chunk(kReadChunk);
  while (mRunning.load()) {
    const unsigned long long start = hostdev::nowMillis();
    bool got = false;
    if (mAdapter && mAdapter->waitUntilReadable(hostdev::scaledMillis(kPollMillis)) == IO_READABLE) {
      unsigned int count = 0;
      last = mAdapter->read(chunk.data(), kReadChunk, count);
      // A count above the chunk size would make the cutter read past the buffer.
      if (last == IO_READ_OK && count > 0 && count <= kReadChunk) {
        cutter.feed(chunk.data(), count, hostdev::nowMillis());
        got = true;
      }
    }
    if (got) continue;
    cutter.idle(hostdev::nowMillis());
    // A wait that ran its full 1000 ms needs no extra pause; one that came back in under 10 ms
    // does.
    if (hostdev::nowMillis() - start < kIdlePauseMillis && mRunning.load()) hostdev::sleepMillis(kIdlePauseMillis);
  }
  HDTRACE("EXIT: readThread");
  return last;
}
