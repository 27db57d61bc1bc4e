/*
 * Runs the conversation with one printer over an I/O adapter, turning each operation into a
 * request, a wait for its reply and an HDCResult. A command is registered with the reader thread,
 * written through the adapter and then waited on while the reader hands it frames; exchange does
 * this for most operations, and lock has a loop of its own because it asks repeatedly. Errors
 * found on the way go through processErrorCode to the event listeners, and raw print data goes to
 * the adapter without waiting for a reply. A single abort flag, shared with the tracked receivers,
 * ends the waits, and open must have started the reader before replies can arrive.
 */
#include "hdc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>

#include "commands.h"
#include "devcomm/devproto.h"
#include "devcomm/hostdev.h"
#include "eventmanager.h"
#include "hdlog.h"
#include "hdtime.h"
#include "npaioreader.h"
#include "printdata.h"

namespace {

const char kSrc[] = "src/hdc";

const char kGotIt[] = "got the correct response";
const char kBusyLine[] = "We a got a busy response.Returning HDC_BUSY";
const char kErrorLine[] = "Error in command.Returning HDC_COMMANDERROR";
const char kCallFailed[] = "call failed returning HDC_FAILED";
const char kIgnoring[] = "ignoring response";
const char kWaitExceeded[] = "wait exceeded exiting";

// Bytes of a reply that carries the byte at offset 8.
const unsigned int kReplyWithByte8 = 9;

}  // namespace

HDC::HDC(IOAdapterIF* adapter)
    : mAdapter(adapter),
      mReader(new NPAIOReader(adapter)),
      mSequence(1),
      mEventManager(new EventManager()),
      mMonoCart(nullptr),
      mTricolorCart(nullptr),
      mCyanCart(nullptr),
      mMagentaCart(nullptr),
      mYellowCart(nullptr),
      mPhotoCart(nullptr),
      mMonoPosition(-1),
      mTricolorPosition(-1),
      mCyanPosition(-1),
      mMagentaPosition(-1),
      mYellowPosition(-1),
      mPhotoPosition(-1),
      mColorCartType(0),
      mIsNetwork(false),
      mSkipCartridgeChecks(0),
      mAnswers(new PrintDataAnswers()) {
  // The event manager is added without a stop flag because no thread waits on it: it handles a
  // frame at once on the reader thread. mAnswers goes through track so that abortWaits can end a
  // wait on it.
  mReader->addReceiver(mEventManager);
  track(mAnswers);
}

HDC::~HDC() {
  for (CartPropertiesIF* c : {mMonoCart, mTricolorCart, mCyanCart, mMagentaCart, mYellowCart, mPhotoCart}) delete c;
  // The caller closes first; a reader still running is ended here, before
  // anything it dispatches to goes away.
  mReader->endIOReaderThread();
  // Both receivers are taken off the reader while all three objects still exist, and deleted after
  // the reader. The adapter is not deleted here.
  mReader->removeReceiver(mEventManager);
  mReader->removeReceiver(mAnswers);
  delete mReader;
  delete mEventManager;
  delete mAnswers;
  mErrorList.clear();
}

HDCResult HDC::exitWith(const char* name, HDCResult result) {
  HDTRACE("EXIT: HDC::%s - returning %d", name, result);
  return result;
}

// ---- life cycle ---------------------------------------------------------------

void HDC::attachEventListener(EventListener* listener) {
  HDTRACE("ENTER: HDC::attachEventListener");
  mEventManager->attachListener(listener);
}

HDCResult HDC::open() {
  HDTRACE("ENTER: HDC::open");
  if (!mAdapter) return exitWith("open", HDC_FAILED);
  const int status = mAdapter->open();
  HDCResult result = HDC_FAILED;
  if (status == IO_OPEN_LOCAL) {
    HDTRACE("Starting IOReaderThread ");
    // Success needs both an open channel and a running reader thread, since without the thread no
    // reply would ever be delivered.
    if (mReader->startIOReaderThread() == READER_STARTED) result = HDC_SUCCESS;
  } else if (status == IO_OPEN_NETWORK) {
    HDTRACE("Starting IOReaderThread - Network");
    if (mReader->startIOReaderThread() == READER_STARTED) {
      // Set only once the reader runs, so a failed open does not mark the device as a network one.
      mIsNetwork = true;
      result = HDC_SUCCESS;
    }
  }
  return exitWith("open", result);
}

// The adapter is closed before the thread is joined, so a read in progress
// ends with the channel; every wait of the reader is bounded either way.
HDCResult HDC::close() {
  HDTRACE("ENTER: HDC::close");
  if (!mAdapter) return exitWith("close", HDC_FAILED);
  mAdapter->close();
  mReader->endIOReaderThread();
  return exitWith("close", HDC_SUCCESS);
}

// ---- ending the waits -------------------------------------------------------------

// The flag first, then the wake-ups: a thread about to wait either sees the
// flag (and waits briefly) or is already waiting and is woken.
void HDC::abortWaits() {
  HDTRACE("ENTER: HDC::abortWaits");
  // No method defined here clears the flag again, so lock, sendRawData and the waits that test it
  // keep ending early on this object.
  mAborted.store(true);
  {
    // pauseUnlessAborted tests the flag with this mutex held and gives it up only by going to
    // sleep. Taking the mutex after setting the flag therefore rules out a wake-up that falls
    // between its test and its sleep.
    std::lock_guard<std::mutex> lock(mAbortMutex);
    mAbortCv.notify_all();
  }
  mReader->wakeReceivers();
}

void HDC::track(Response* receiver) {
  // The flag is set before the reader learns of the receiver, so a receiver being dispatched to is
  // already abortable.
  receiver->setStopFlag(&mAborted);
  mReader->addReceiver(receiver);
}

bool HDC::pauseUnlessAborted(unsigned ms) {
  std::unique_lock<std::mutex> lock(mAbortMutex);
  // True when the whole pause went by, false when an abort cut it short. The predicate also covers
  // an abort raised before the call and spurious wake-ups.
  return !mAbortCv.wait_for(lock, std::chrono::milliseconds(hostdev::scaledMillis(ms)),
                            [this] { return mAborted.load(); });
}

// ---- the request/reply cycle ----------------------------------------------------

bool HDC::writeRequest(NPACommand& cmd) {
  const unsigned int size = cmd.getFrameSize();
  // Starts at the largest value so that an adapter which reports success without setting the count
  // is not taken to have written the frame.
  unsigned int count = static_cast<unsigned int>(-1);
  const int status = mAdapter ? mAdapter->write(cmd.getNPAFrame(), size, count) : IO_WRITE_FAILED;
  // A partly written request counts as a failure; the rest is not sent later.
  return status == IO_WRITE_OK && count == size;
}

HDC::Outcome HDC::awaitReply(NPACommand& cmd, const Cycle& cycle, NPA*& reply) {
  for (;;) {
    // The frames are sorted in a fixed order: the expected reply, busy, an error flag, and
    // anything else is released and waited past. Only Matched passes the frame's reference to the
    // caller; on the other ways out the frame has already been released.
    if (!cmd.waitForResponse()) return Outcome::TimedOut;
    NPA* f = cmd.getResponse();
    if (!f) {
      // A wake-up without a frame: the job is being aborted, or a stray
      // signal (then wait again).
      if (aborted()) return Outcome::TimedOut;
      continue;
    }
    if (cycle.frameLine) HDTRACE("%s", cycle.frameLine);
    // This comes before the error tests, so a reply that echoes the request but carries an error
    // flag still counts as a match here. lock checks those flags itself for that reason.
    const bool matched = cycle.match == Match::DeepEquals ? cmd.isDeepEquals(*f) : cmd.isEquals(*f);
    if (matched) {
      HDTRACE(kGotIt);
      reply = f;
      return Outcome::Matched;
    }
    // With busyTest off, as in lock and unLock, a busy frame is not reported as Busy but goes on
    // to the error tests below.
    if (cycle.busyTest && f->isResponseBusy()) {
      HDTRACE("%s", cycle.busyLine ? cycle.busyLine : kBusyLine);
      f->release();
      return Outcome::Busy;
    }
    if (f->isCommandContainedErrors() || f->isCommandNotSupported() || f->isCommandRejectedByPrinter()) {
      HDTRACE(kErrorLine);
      f->release();
      return Outcome::Error;
    }
    HDTRACE("%s", cycle.ignoreLine);
    f->release();
  }
}

void HDC::finish(NPACommand* cmd) {
  // The order matters: once the reader no longer knows the command, no new frame can arrive after
  // the queue has been cleared, and the reader holds no pointer to the deleted object.
  mReader->removeReceiver(cmd);
  cmd->clearResponses();
  delete cmd;
}

HDCResult HDC::exchange(NPACommand* cmd, const Cycle& cycle, const OnMatch& onMatch) {
  // Takes ownership of `cmd` and deletes it on each way out, so callers can pass a fresh object
  // and forget it.
  if (!cmd) return HDC_FAILED;
  if (!cmd->isNPASupported()) {
    HDTRACE("no request frame");
    // Deleted directly, not through finish, because the reader has not been told about it yet.
    delete cmd;
    return HDC_FAILED;
  }
  cmd->setResponseTimeout(cycle.timeoutSeconds);
  // Registered before the request is written; otherwise a quick reply could arrive while nobody is
  // listening for it.
  track(cmd);
  HDCResult result = HDC_FAILED;
  bool commError = false;
  NPA* reply = nullptr;
  if (!writeRequest(*cmd)) {
    if (cycle.writeFailureLine) HDTRACE("%s", cycle.writeFailureLine);
    result = cycle.onWriteFailure;
    commError = cycle.reportCommError;
  } else {
    if (cycle.writtenLine) HDTRACE("%s", cycle.writtenLine);
    Outcome outcome;
    do {
      outcome = awaitReply(*cmd, cycle, reply);
      if (outcome != Outcome::Matched) break;
      // The callback sees the reply only during this call, as the reference is given up on the
      // next line. It may return kKeepWaiting to reject the frame and have the loop wait for
      // another; without a callback a match is a success.
      result = onMatch ? onMatch(*reply) : HDC_SUCCESS;
      reply->release();
      if (result == kKeepWaiting) HDTRACE("%s", cycle.ignoreLine);
    } while (result == kKeepWaiting);
    // A rejected match may have left kKeepWaiting in `result`, so the three other outcomes
    // overwrite it and that value does not reach the caller.
    switch (outcome) {
      case Outcome::Matched:
        break;
      case Outcome::Busy:
        result = HDC_BUSY;
        break;
      case Outcome::Error:
        result = HDC_COMMANDERROR;
        break;
      case Outcome::TimedOut:
        if (cycle.timeoutLine) HDTRACE("%s", cycle.timeoutLine);
        result = cycle.onTimeout;
        commError = cycle.reportCommError;
        break;
    }
  }
  // The command is gone before the listeners run, so their work cannot delay its removal from the
  // reader.
  finish(cmd);
  if (commError) {
    // Listeners receive this as 0x2F9501. The return value is not needed, since the pair is not
    // one of those makeEventCode marks fatal.
    unsigned char code[2] = {0x95, 0x01};
    processErrorCode(code);
  }
  return result;
}

// ---- power and loop-back ---------------------------------------------------------

HDCResult HDC::powerOn() {
  HDTRACE("ENTER: HDC::powerOn");
  const Cycle c{"powerOn", 15, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, "wait exceeded call failed", "not a poweron response", false};
  return exitWith(c.name, exchange(new NPAPowerOn(1), c, nullptr));
}

HDCResult HDC::powerOff() {
  HDTRACE("ENTER: HDC::powerOff");
  const Cycle c{"powerOff", 4, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, "wait exceeded power off call failed.", "call not poweroff ignore this data", false};
  // Uses the same command class as powerOn with 2 in place of 1, and allows 4 seconds for the
  // reply where powerOn allows 15.
  return exitWith(c.name, exchange(new NPAPowerOn(2), c, nullptr));
}

HDCResult HDC::dataLoopBack() {
  HDTRACE("ENTER: HDC::dataLoopBack");
  // The one cycle that reports a communication error: a failed write or a silent printer both end
  // as HDC_FAILED and raise the 0x95/0x01 event.
  const Cycle c{"dataLoopBack", 15, Match::Equals, true, HDC_FAILED, HDC_FAILED,
                kCallFailed, "waiting exceeded", "response not NPADataLoopBack", true};
  return exitWith(c.name, exchange(new NPADataLoopBack(), c, nullptr));
}

// ---- job start, parameters and end ----------------------------------------------

HDCResult HDC::startJob(short& jobId) {
  HDTRACE("ENTER: HDC::startJob");
  const Cycle c{"startJob", 15, Match::Equals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  return exitWith(c.name, exchange(new NPAStartJob(), c, [&jobId](const NPA& reply) {
                    // The job number is read only from a reply of at least nine bytes. A shorter
                    // one gives HDC_COMMANDERROR and leaves `jobId` as the caller set it.
                    if (reply.getFrameSize() < kReplyWithByte8) return HDC_COMMANDERROR;
                    jobId = NPAStartJob(&reply).getJobID();
                    return HDC_SUCCESS;
                  }));
}

HDCResult HDC::setupJobParameters(int stage, int paperSize, int tray, int duplex) {
  HDTRACE("ENTER: HDC::setupJobParameters");
  const Cycle c{"setupJobParameters", 15, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  auto* cmd = new NPASetupJobParameters(stage, paperSize, static_cast<unsigned char>(tray), duplex);
  return exitWith(c.name, exchange(cmd, c, [](const NPA& reply) {
                    if (reply.getFrameSize() < kReplyWithByte8) return HDC_COMMANDERROR;
                    // The printer accepted the request as a message, but its result byte decides:
                    // 0 is success, any other value HDC_FAILED.
                    return NPASetupJobParameters(&reply).getSetupJobParametersResult() == 0 ? HDC_SUCCESS
                                                                                            : HDC_FAILED;
                  }));
}

HDCResult HDC::endJob(short jobId) {
  HDTRACE("ENTER: HDC::endjob");
  const Cycle c{"endjob", 15, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  return exitWith(c.name, exchange(new NPAEndJob(jobId), c, nullptr));
}

// ---- printer lock ----------------------------------------------------------------

// Asks again while the printer answers "not free" (telling the listeners
// once), pausing before each new request, and after each silence, up to
// kLockMaxUnanswered silences in a row. Ends with HDC_FAILED as soon as the
// waits are aborted, and with HDC_BUSY when the printer stays taken for
// mLockNotFreeSeconds.
HDCResult HDC::lock(unsigned char jobType, unsigned char colorPlanes, unsigned char maxWidth1,
                    unsigned char maxWidth2, unsigned char quality, unsigned char mediaType,
                    unsigned char paperTray, unsigned char paperSize) {
  HDTRACE("ENTER: HDC::lock");
  // The command is built once and the same frame is written again on each retry; it stays
  // registered with the reader until finish.
  auto* cmd = new NPAExtendedLock(3, jobType, colorPlanes, maxWidth1, maxWidth2, quality, mediaType, paperTray,
                                  paperSize);
  if (!cmd || !cmd->isNPASupported()) {
    delete cmd;
    return exitWith("lock", HDC_FAILED);
  }
  // Used here for matching, log lines and the timeout. The retries and the final result are
  // decided by the loop, not by this cycle as in exchange.
  const Cycle c{"lock", 15, Match::DeepEquals, false, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  cmd->setResponseTimeout(c.timeoutSeconds);
  track(cmd);
  bool alertRaised = false;
  int unanswered = 0;
  const unsigned long long notFreeBudget =
      static_cast<unsigned long long>(hostdev::scaledMillis(1000)) * mLockNotFreeSeconds;
  unsigned long long notFreeSince = 0;
  HDCResult result = HDC_FAILED;
  for (;;) {
    // Retries come back through this test, so an abort during a pause or a wait ends the call
    // before another request is written.
    if (aborted()) {
      HDTRACE("lock aborted");
      result = HDC_FAILED;
      break;
    }
    if (!writeRequest(*cmd)) {
      HDTRACE(kCallFailed);
      result = HDC_FAILED;
      break;
    }
    NPA* reply = nullptr;
    const Outcome outcome = awaitReply(*cmd, c, reply);
    if (outcome == Outcome::TimedOut) {
      cmd->resetWaitFlag();
      // A wait ended by an abort is not counted as a silence; the test at the top of the loop
      // turns it into HDC_FAILED.
      if (aborted()) continue;
      // If the limit were 3, the first two silences would send the request again and the third
      // would end the call. Any matched reply sets the count back to 0.
      if (++unanswered < kLockMaxUnanswered) continue;
      HDTRACE(kWaitExceeded);
      result = HDC_WAITEXCEEDED;
      break;
    }
    // Busy cannot occur with busyTest off, so what arrives here is a reply flagged as an error.
    if (outcome != Outcome::Matched) {
      result = HDC_COMMANDERROR;
      break;
    }
    unanswered = 0;
    // Stays -1 for a refusal or a reply too short to hold byte 8, and both then end as
    // HDC_COMMANDERROR.
    int answer = -1;
    // A reply that echoes the request with a flag of refusal is a refusal,
    // whatever its byte 8 says: read as "not free", it would be asked again
    // for ever.
    const bool refused =
        reply->isCommandRejectedByPrinter() || reply->isCommandContainedErrors() || reply->isCommandNotSupported();
    if (refused) HDTRACE(kErrorLine);
    if (!refused && reply->getFrameSize() >= kReplyWithByte8) answer = NPAExtendedLock(reply).getExtendedLockResult();
    reply->release();
    if (answer < 0) {
      result = HDC_COMMANDERROR;
      break;
    }
    // 3 is the "not free" answer; any other value that is not negative counts as holding the lock.
    if (answer != 3) {
      result = HDC_SUCCESS;
      break;
    }
    // Not free: another host prints. It is asked again at a pace a printer
    // can bear, for a bounded time.
    if (!alertRaised) {
      // Listeners get this as 0x2E9101, a recoverable event, and only on the first "not free"
      // answer.
      unsigned char notFree[2] = {0x91, 0x01};
      processErrorCode(notFree);
      alertRaised = true;
      notFreeSince = hostdev::nowMillis();
    }
    // The time runs from the first "not free" answer and is not restarted, so silences in between
    // use it up too. It is tested only when such an answer arrives, so the call can last somewhat
    // longer than the budget.
    if (hostdev::nowMillis() - notFreeSince >= notFreeBudget) {
      HDTRACE("the printer stayed taken; giving up");
      result = HDC_BUSY;
      break;
    }
    // The result can be ignored because the top of the loop tests the abort flag itself.
    pauseUnlessAborted(kLockRetryPauseMillis);
  }
  finish(cmd);
  // Whatever ends the call, an alert it raised is withdrawn.
  if (alertRaised) {
    // Goes out as 0x1C0000, an update event of category 0x00 that replaces the "not free" one
    // raised above.
    unsigned char clear[2] = {0x00, 0x00};
    processErrorCode(clear);
  }
  return exitWith("lock", result);
}

HDCResult HDC::unLock() {
  HDTRACE("ENTER: HDC::unLock");
  const Cycle c{"unLock", 15, Match::DeepEquals, false, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  return exitWith(c.name, exchange(new NPALockUnlock(2), c, nullptr));
}

// ---- alerts and jobs completed ----------------------------------------------------

HDCResult HDC::registerForAlerts() {
  HDTRACE("ENTER: HDC::registerForAlerts");
  const Cycle c{"registerForAlerts", 15, Match::Equals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  return exitWith(c.name, exchange(new NPARegisterUnregister(0x10), c, nullptr));
}

HDCResult HDC::unRegisterForAlerts() {
  HDTRACE("ENTER: HDC::unRegisterForAlerts");
  // The null log lines keep a failed write or a timeout out of the trace; exchange tests them
  // before printing.
  const Cycle c{"unRegisterForAlerts", 15, Match::Equals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                nullptr, nullptr, kIgnoring, false};
  // A bare 0 is also a null pointer constant in C++; the cast makes it plainly a byte value.
  return exitWith(c.name, exchange(new NPARegisterUnregister(static_cast<unsigned char>(0x00)), c, nullptr));
}

// 1 for both "still printing" and a failed write: the job engine polls on
// any nonzero answer and must bound its polling itself.
HDCResult HDC::queryJobsCompleted(short jobId) {
  HDTRACE("ENTER: HDC::queryJobsCompleted with job=%d", jobId);
  const Cycle c{"queryJobsCompleted", 4, Match::Equals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  return exitWith(c.name, exchange(new NPAQueryJobsCompleted(jobId), c, [](const NPA& reply) {
                    // A reply that says "still printing" ends the call at once instead of waiting
                    // for a later one, so the caller sets the polling pace.
                    if (NPAQueryJobsCompleted(&reply).isStatePrinting()) {
                      HDTRACE("printer not done printing.HDC_FAIL");
                      return HDC_FAILED;
                    }
                    return HDC_SUCCESS;
                  }));
}

// ---- events ------------------------------------------------------------------------

int HDC::processErrorCode(unsigned char* code) {
  HDTRACE("ENTER: HDC::processErrorCode");
  if (!code) return 0;
  // Reads two bytes, category and code. The static builder leaves the manager's fatal flag alone,
  // because the reader thread may be setting it for an alert at the same moment; the answer is
  // returned from the local copy instead.
  const EventCode built = EventManager::makeEventCode(code[0], code[1]);
  mEventManager->notifyListeners(HDCEvent(built.code, 0));
  // 1 only for category 0x90 with code 0x05 or 0x0B. A null `code` gives 0 and raises no event.
  const int ret = built.fatal ? 1 : 0;
  HDTRACE("EXIT: HDC::processErrorCode - ret=%d", ret);
  return ret;
}

// ---- raw data and files -------------------------------------------------------------

// Retries a channel that would block after a short pause, and gives up
// when it has taken nothing for the deadline. Print data is never logged.
HDCResult HDC::sendRawData(unsigned char* data, int length) {
  HDTRACE("ENTER: HDC::sendRawData");
  // Nothing to send counts as success and is decided before the adapter is looked at.
  if (length <= 0) return exitWith("sendRawData", HDC_SUCCESS);
  if (!data || !mAdapter) return exitWith("sendRawData", HDC_FAILED);
  const unsigned int total = static_cast<unsigned int>(length);
  unsigned int sent = 0;
  unsigned long long lastProgress = hostdev::nowMillis();
  while (sent < total && !aborted()) {
    unsigned int count = 0;
    const int status = mAdapter->write(data + sent, total - sent, count);
    if (status == IO_WRITE_OK) {
      // An OK that took nothing could repeat for ever, and a count above what was offered would
      // push `sent` past the end; both stop the loop and end as HDC_FAILED.
      if (count == 0 || count > total - sent) break;
      // The channel may take part of the data: of 10000 bytes, 4096 accepted leave 5904 for the
      // next write, starting at data + 4096.
      sent += count;
      lastProgress = hostdev::nowMillis();
    } else if (status == IO_WRITE_AGAIN) {
      // The deadline is measured from the last accepted bytes, not from the start, so a slow
      // transfer may take longer in total as long as it keeps moving.
      if (hostdev::nowMillis() - lastProgress >= hostdev::scaledMillis(kRawWriteDeadlineMillis)) {
        HDTRACE("channel kept refusing data, giving up");
        break;
      }
      hostdev::sleepMillis(kRawWriteAgainPauseMillis);
    } else {
      break;
    }
  }
  // An abort or error part-way gives HDC_FAILED although the printer already has the first `sent`
  // bytes; that number is not reported.
  return exitWith("sendRawData", sent == total ? HDC_SUCCESS : HDC_FAILED);
}

namespace {

enum { kRawFileBlock = 8192 };

// Reads the file from its start in blocks and hands each to `send`.
int sendFileInBlocks(int fd, const std::function<HDCResult(unsigned char*, int)>& send) {
  // The adapter's earlier sendFile attempt may have moved the file offset. A descriptor that
  // cannot seek, such as a pipe, fails here with nothing sent.
  if (lseek(fd, 0, SEEK_SET) != 0) return 1;
  auto* buf = static_cast<unsigned char*>(std::malloc(kRawFileBlock));
  if (!buf) return 1;
  int ret = 0;
  for (;;) {
    const ssize_t n = read(fd, buf, kRawFileBlock);
    if (n == 0) break;
    if (n < 0) {
      ret = 1;
      break;
    }
    // A short read is passed on with its real size. A 20000-byte file read in full blocks goes out
    // as 8192, 8192 and 3616 bytes; a failure on the way leaves the earlier blocks sent.
    if (send(buf, static_cast<int>(n)) == HDC_FAILED) {
      ret = 1;
      break;
    }
  }
  std::free(buf);
  return ret;
}

}  // namespace

int HDC::sendRawFile(const char* path) {
  HDTRACE("ENTER: HDC::sendRawFile");
  int ret = 1;
  // A null path is treated like a file that will not open. O_CLOEXEC keeps the descriptor from
  // being inherited by a program started meanwhile.
  const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    HDTRACE("EXIT: HDC::sendRawFile - ret=%d", ret);
    return ret;
  }
  struct stat st;
  if (!mAdapter || fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > UINT_MAX) {
    // A size the 32-bit count cannot carry would go out cut short.
    HDLOG(SLOG_LEVEL_NFO, "failed");
  } else {
    const unsigned int size = static_cast<unsigned int>(st.st_size);
    unsigned int count = 0;
    const int status = mAdapter->sendFile(fd, size, count);
    if (status == IO_WRITE_OK) {
      HDLOG(SLOG_LEVEL_NFO, "sending file ok with size: %u", size);
      // Only this status selects the block-wise route; other failures are final, so data that may
      // already have gone out is not sent a second time.
      ret = 0;
    } else if (status == IO_SENDFILE_UNSUPPORTED) {
      HDLOG(SLOG_LEVEL_NFO, "sending file as blocks");
      ret = sendFileInBlocks(fd, [this](unsigned char* b, int n) { return sendRawData(b, n); });
    } else {
      HDLOG(SLOG_LEVEL_NFO, "failed");
    }
  }
  ::close(fd);
  HDTRACE("EXIT: HDC::sendRawFile - ret=%d", ret);
  return ret;
}

// ---- maintenance jobs ----------------------------------------------------------------

HDCResult HDC::runMaintenance(const char* name, unsigned char* (*builder)(int*)) {
  HDTRACE("ENTER: HDC::%s", name);
  int length = 0;
  unsigned char* block = builder(&length);
  // The builder allocates the block and sets its length through the pointer. The block belongs to
  // this function and is freed after the send, whatever the result.
  const HDCResult result = sendESCData(block, length, false);
  npalib_free(block);
  HDTRACE("EXIT: HDC::%s - escResult=%d", name, result);
  return result;
}

HDCResult HDC::alignmentJob() { return runMaintenance("alignmentJob", &npalib_createAlignmentData); }
HDCResult HDC::cleanNozzleJob() { return runMaintenance("cleanNozzleJob", &npalib_createCleanNozzleData); }
HDCResult HDC::deepClean() { return runMaintenance("deepClean", &npalib_createDeepCleanData); }
HDCResult HDC::fwTestPage() { return runMaintenance("fwTestPage", &npalib_createFWTestPageData); }

// ---- C entry points -------------------------------------------------------------------

extern "C" HDCIF* hdc_createInstance(IOAdapterIF* adapter) { return new (std::nothrow) HDC(adapter); }

// Counterpart of hdc_createInstance; a null pointer is allowed, as with any delete.
extern "C" void hdc_deleteInstance(HDCIF* device) { delete device; }
