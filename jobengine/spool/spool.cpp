#include "spool/spool.h"

#include <errno.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <new>

#include "devcomm/hdcif.h"
#include "jelog.h"
#include "spool/circularbuffer.h"

namespace {

const char kSrc[] = "src/Spool.cpp";

sigset_t signalSet(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals) sigaddset(&set, s);
  return set;
}

// Takes one of `set` within `duration`: the signal, or 0 when the time ran
// out.
int pauseFor(std::chrono::milliseconds duration, const sigset_t& set) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int sig = sigtimedwait(&set, nullptr, &ts);
    if (sig > 0) return sig;
    if (errno != EINTR) return 0;
  }
}

// Takes every pending signal of `set` without waiting.
void drainPending(const sigset_t& set) {
  timespec zero{0, 0};
  while (sigtimedwait(&set, nullptr, &zero) > 0) {
  }
}

}  // namespace

Spool::Spool(HDCIF* device, SpoolTimes times)
    : mDevice(device),
      mBuffer(new CircularBuffer(kRingSize)),
      mRingSize(kRingSize),
      mWaitingProducer(0),
      mWantedLength(0),
      mThreadID(0),
      mKeepRunning(false),
      mCancelled(false),
      mWaiting(false),
      mTimes(times),
      mStarted(false),
      mFailed(false),
      mFlushRequested(false),
      mNudged(false) {}

Spool::~Spool() {
  JETRACE("mKeepRunning=%s mThreadID=%d", mKeepRunning ? "true" : "false", static_cast<unsigned>(mThreadID));
  if (mStarted && mKeepRunning) {
    JETRACE("mThreadID not 0 and mKeepRunning is true");
    // Nobody asked the thread to end: it would wait for ever.
    if (!mFlushRequested && !mCancelled) cancel();
  }
  join();
  JETRACE("delete mBuffer");
  delete mBuffer;
}

int Spool::start() {
  JEBEGIN();
  int result = 0;
  {
    std::lock_guard<std::mutex> lock(mSignalLock);
    if (mStarted) {
      JETRACE("already started");
    } else if (!mDevice) {
      JEERROR("no device");
      mCancelled = true;
      result = 1;
    } else {
      mKeepRunning = true;
      // The thread starts with every signal blocked, so none reaches it
      // before it can block them itself.
      sigset_t all, previous;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &previous);
      const int rc = pthread_create(&mThreadID, nullptr, &Spool::threadMain, this);
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      if (rc != 0) {
        mThreadID = 0;
        mKeepRunning = false;
        mCancelled = true;
        result = 1;
      } else {
        mStarted = true;
      }
    }
  }
  JEEND("end. returnValue=%d", result);
  return result;
}

void Spool::join() {
  if (!mStarted) return;
  std::call_once(mJoinOnce, [this] { pthread_join(mThreadID, nullptr); });
}

unsigned long Spool::bufferedBytes() { return mBuffer->getAvailableBytes(); }

int Spool::flush() {
  JETRACE("SpoolQueuePlayer: Flush message received");
  mFlushRequested = true;
  std::lock_guard<std::mutex> lock(mSignalLock);
  if (mStarted && mKeepRunning) pthread_kill(mThreadID, kSignalFlush);
  return 0;
}

int Spool::cancel() {
  JEBEGIN();
  mCancelled = true;
  {
    std::lock_guard<std::mutex> lock(mSignalLock);
    if (mStarted && mKeepRunning) {
      JETRACE("Call pthread kill");
      pthread_kill(mThreadID, kSignalCancel);
    } else if (mWaitingProducer != 0) {
      // No spool thread is left to wake the writer.
      pthread_kill(mWaitingProducer, kSignalCancelled);
    }
  }
  JEEND("end");
  return 0;
}

// ---- Spool thread ----

void* Spool::threadMain(void* spool) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  static_cast<Spool*>(spool)->process();
  return nullptr;
}

void Spool::process() {
  JETRACE("start processing");
  Transfer t;
  bool ended = false;
  while (mKeepRunning && !ended) {
    const int sig = nextEvent(t);
    JETRACE("processing with avail=%d sig=%d", static_cast<unsigned>(bufferedBytes()), sig);
    if (sig == kSignalData) {
      sendData(t);
    } else if (sig == kSignalFlush) {
      flushAll(t);
      ended = true;
    } else if (sig == kSignalCancel) {
      dropAll();
      ended = true;
    }
  }
  finish();
  JETRACE("end processing");
}

int Spool::nextEvent(Transfer& t) {
  if (t.res == HDC_SUCCESS && bufferedBytes() < kBlockSize) {
    JETRACE("Call spool->wait");
    return wait();
  }
  if (mCancelled) {
    JETRACE("spool cancelled");
    return kSignalCancel;
  }
  if (t.res == HDC_CANCELLED) {
    JETRACE("HDC cancelled");
    mCancelled = true;
    return kSignalCancel;
  }
  if (t.res != HDC_SUCCESS) return awaitResend(t);
  return kSignalData;
}

int Spool::wait() {
  JEBEGIN();
  const sigset_t set = signalSet({kSignalCancel, kSignalData, kSignalFlush});
  mWaiting = true;
  int sig = 0;
  // Looked at after mWaiting is set: a writer that copied before it saw the
  // flag has its bytes counted here, one that copied after sends a signal.
  if (mCancelled) {
    sig = kSignalCancel;
  } else if (bufferedBytes() >= kBlockSize) {
    sig = kSignalData;
  } else {
    wakeWriterIfRoom(0);
    if (sigwait(&set, &sig) != 0) {
      JEERROR("sigwait failed");
      sig = kSignalData;
    }
  }
  mWaiting = false;
  mNudged = false;
  JEEND("end. returnValue=%d", sig);
  return sig;
}

int Spool::awaitResend(Transfer& t) {
  if (resendExpired(t)) {
    giveUp();
    return kSignalCancel;
  }
  // Not in a spin: a cancel or a flush ends the pause early.
  const int sig = pauseFor(mTimes.resendPause, signalSet({kSignalCancel, kSignalFlush}));
  return sig != 0 ? sig : kSignalData;
}

void Spool::sendData(Transfer& t) {
  if (t.res != HDC_SUCCESS) {
    t.res = send(t);
  } else if (take(t, kBlockSize)) {
    t.res = send(t);
  } else {
    return;
  }
  // A writer woken for every block would sleep again after one write.
  wakeWriterIfRoom(kRingSize / 2);
}

void Spool::flushAll(Transfer& t) {
  const sigset_t cancelOnly = signalSet({kSignalCancel});
  for (;;) {
    if (mCancelled) {
      dropAll();
      return;
    }
    if (t.res == HDC_SUCCESS) {
      t.n = static_cast<unsigned>(std::min<unsigned long>(bufferedBytes(), kBlockSize));
      JETRACE("flushing with avail=%d sig=%d", t.n, kSignalFlush);
      if (t.n == 0 || !take(t, t.n)) return;
      t.res = send(t);
    } else if (t.res == HDC_CANCELLED) {
      JETRACE("HDC cancelled, call spool buffer flush");
      mCancelled = true;
      mBuffer->flush();
      return;
    } else if (resendExpired(t)) {
      giveUp();
    } else if (pauseFor(mTimes.resendPause, cancelOnly) == 0) {
      t.res = send(t);
    }
  }
}

void Spool::dropAll() {
  JETRACE("canceled spool. flushing buffer");
  mCancelled = true;
  mBuffer->flush();
}

bool Spool::take(Transfer& t, unsigned n) {
  // A block that lies in one piece is sent from the ring and leaves it once
  // the device took it; one that wraps is copied out.
  t.data = const_cast<unsigned char*>(mBuffer->peekBytes(n));
  t.inRing = t.data != nullptr;
  if (!t.inRing) {
    if (!mBuffer->readBytes(t.block, n)) return false;
    t.data = t.block;
  }
  t.n = n;
  return true;
}

int Spool::send(Transfer& t) {
  const int res = mDevice->sendPrintData(t.data, static_cast<int>(t.n));
  if (res == HDC_SUCCESS) mTaken += t.n;
  if (res == HDC_SUCCESS && t.inRing) mBuffer->skipBytes(t.n);
  if (res == HDC_SUCCESS || res == HDC_CANCELLED) {
    t.refused = false;
  } else {
    JETRACE("sendPrintData of %d bytes answered %d", t.n, res);
    if (!t.refused) t.refusedSince = std::chrono::steady_clock::now();
    t.refused = true;
  }
  return res;
}

bool Spool::resendExpired(const Transfer& t) const {
  return t.refused && std::chrono::steady_clock::now() - t.refusedSince >= mTimes.resendTimeout;
}

void Spool::giveUp() {
  JEERROR("block not taken within the resend time-out, spool failed");
  mFailed = true;
  mCancelled = true;
}

void Spool::finish() {
  std::lock_guard<std::mutex> lock(mSignalLock);
  mKeepRunning = false;
  if (mWaitingProducer != 0) pthread_kill(mWaitingProducer, kSignalCancelled);
}

void Spool::wakeWriterIfRoom(unsigned long atLeast) {
  if (mWaitingProducer == 0) return;
  std::lock_guard<std::mutex> lock(mSignalLock);
  const unsigned long room = mBuffer->getAvailableSpace();
  if (mWaitingProducer != 0 && room >= mWantedLength && room >= atLeast) {
    JETRACE("Call pthread_kill");
    pthread_kill(mWaitingProducer, kSignalRoom);
  }
}

// ---- Writer ----

bool Spool::closed() const { return mCancelled || (mStarted && !mKeepRunning); }

int Spool::sendPrintData(unsigned char* bytes, int length) {
  JEBEGIN();
  int result = WRITTEN;
  if (closed()) {
    result = CANCELLED;
  } else if (!bytes || length <= 0) {
    result = NOT_WRITTEN;
  } else {
    // The spool thread sends only whole blocks before the flush, so a writer
    // can always get room for the ring less one block.
    const unsigned long maxPiece = mRingSize - kBlockSize;
    unsigned long left = static_cast<unsigned long>(length);
    while (left > 0 && result == WRITTEN) {
      const unsigned long piece = std::min(left, maxPiece);
      result = writePiece(bytes, piece);
      bytes += piece;
      left -= piece;
    }
  }
  JEEND("end. result=%d", result);
  return result;
}

int Spool::writePiece(unsigned char* bytes, unsigned long length) {
  if (mBuffer->writeBytes(bytes, length)) {
    mWritten += length;
    nudge();
    return WRITTEN;
  }
  int ready;
  do {
    ready = waitUntilAvailable(length);
  } while (ready == 1);
  if (ready != 0) return ready;
  if (!mBuffer->writeBytes(bytes, length)) return NOT_WRITTEN;
  mWritten += length;
  nudge();
  return WRITTEN;
}

void Spool::nudge() {
  // The waiting thread is woken for a few blocks at a time, not for each:
  // a wake-up costs more than sending a block.
  if (!mWaiting || mNudged || bufferedBytes() < kWakeBytes) return;
  std::lock_guard<std::mutex> lock(mSignalLock);
  if (mKeepRunning && mWaiting && !mNudged.exchange(true)) {
    JETRACE("mThreadID not 0, call pthread_kill");
    pthread_kill(mThreadID, kSignalData);
  }
}

int Spool::waitUntilAvailable(unsigned long length) {
  JETRACE("begin length=%d", static_cast<unsigned>(length));
  if (mBuffer->getAvailableSpace() >= length) return 0;
  {
    std::lock_guard<std::mutex> lock(mSignalLock);
    if (closed()) return CANCELLED;
    mWantedLength = static_cast<unsigned>(length);
    mWaitingProducer = pthread_self();
    // Registered first, then looked again: the spool thread either sees the
    // registration after its next send or made the room already.
    if (mBuffer->getAvailableSpace() >= length) {
      mWaitingProducer = 0;
      mWantedLength = 0;
      return 0;
    }
    if (mStarted && mKeepRunning && mWaiting) {
      JETRACE("waking it up");
      pthread_kill(mThreadID, kSignalData);
    }
  }
  JETRACE("available space < length");
  const sigset_t set = signalSet({kSignalCancelled, kSignalRoom});
  int sig = 0;
  const int rc = sigwait(&set, &sig);
  int result;
  if (rc == 0 && sig == kSignalRoom) {
    JETRACE("space is available for %u with len=%d\n", static_cast<unsigned>(pthread_self()),
            static_cast<unsigned>(length));
    result = mBuffer->getAvailableSpace() >= length ? 0 : 1;
  } else if (rc == 0 && sig == kSignalCancelled) {
    JETRACE("detected cancel");
    result = CANCELLED;
  } else {
    JEERROR("waiting produced errors");
    result = WAIT_FAILED;
  }
  {
    std::lock_guard<std::mutex> lock(mSignalLock);
    mWaitingProducer = 0;
    mWantedLength = 0;
    // Signals sent while registered and not taken would wake a later wait.
    drainPending(set);
  }
  if (result == 1 && closed()) result = CANCELLED;
  JETRACE("end ret=%d", result);
  return result;
}
