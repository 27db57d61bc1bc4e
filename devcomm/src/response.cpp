#include "response.h"

#include <errno.h>
#include <signal.h>

#include <algorithm>

#include "devcomm/npa.h"
#include "hdlog.h"
#include "hdtime.h"

namespace {
const char kSrc[] = "src/response";
}

Response::Response() : mWaitingThread(0), mTimeoutMillis(4000), mWaiting(false), mWaitExceeded(false) {}

Response::~Response() { clearResponses(); }

void Response::setResponseTimeout(unsigned int seconds) {
  mTimeoutMillis = seconds > 4294967u ? 4294967295u : seconds * 1000u;
}

void Response::setResponseTimeoutMillis(unsigned int ms) { mTimeoutMillis = ms; }

void Response::resetWaitFlag() {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  mWaitExceeded = false;
}

bool Response::waitExceeded() const {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  return mWaitExceeded;
}

// The waiting state is read and written under mQueueMutex, and the waiter
// clears it under the same lock before it leaves: a signal is only sent to a
// thread that is still inside its wait (or about to enter sigtimedwait, where
// the pending signal ends the wait at once).
void Response::receive(NPA* frame) {
  if (!frame) return;
  NPA* dropped = nullptr;
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mResponses.push_back(frame);
    if (mQueueLimit && mResponses.size() > mQueueLimit) {
      dropped = mResponses.front();
      mResponses.pop_front();
    }
    wakeLocked();
  }
  if (dropped) dropped->release();
}

void Response::wake() {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  wakeLocked();
}

void Response::wakeLocked() {
  if (mWaiting && mWaitingThread != 0) pthread_kill(mWaitingThread, HOSTDEV_WAKE_SIGNAL);
}

bool Response::hasResponse() {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  return !mResponses.empty();
}

bool Response::waitForResponse() {
  std::lock_guard<std::mutex> waitLock(mWaitMutex);
  unsigned int ms = mTimeoutMillis;
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mWaitExceeded) return false;
    if (!mResponses.empty()) return true;
    // Read under the lock that wake() takes: a stop set after this point
    // finds the thread waiting and signals it.
    if (mStop && mStop->load() && ms > kStoppedWaitMillis) ms = kStoppedWaitMillis;
    mWaitingThread = pthread_self();
    mWaiting = true;
  }
  sigset_t wakeSet;
  sigemptyset(&wakeSet);
  sigaddset(&wakeSet, HOSTDEV_WAKE_SIGNAL);
  const timespec timeout = hostdev::scaledTimespecMillis(ms);
  const int got = sigtimedwait(&wakeSet, nullptr, &timeout);
  const int err = errno;

  std::lock_guard<std::mutex> lock(mQueueMutex);
  mWaiting = false;
  mWaitingThread = 0;
  if (got == HOSTDEV_WAKE_SIGNAL) {
    HDTRACE("received wake");
    return true;
  }
  if (got < 0 && err == EAGAIN) {
    // A frame queued just as the time ran out still counts.
    if (!mResponses.empty()) return true;
    HDTRACE("EAGAIN");
    mWaitExceeded = true;
    return false;
  }
  return true;  // interrupted: the caller looks at the queue and waits again
}

NPA* Response::getResponse() {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  if (mResponses.empty()) return nullptr;
  NPA* f = mResponses.front();
  mResponses.pop_front();
  return f;
}

bool Response::takeFrame(NPA* frame) {
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    auto at = std::find(mResponses.begin(), mResponses.end(), frame);
    if (at == mResponses.end()) return false;
    mResponses.erase(at);
  }
  frame->release();
  return true;
}

void Response::clearResponses() {
  std::deque<NPA*> dropped;
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    dropped.swap(mResponses);
  }
  for (NPA* f : dropped) f->release();
}
