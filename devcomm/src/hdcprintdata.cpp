// The device object's print data: packets written one at a time, each
// acknowledged before the next; resends, requery, cancel.
#include <cstdlib>
#include <cstring>

#include "devcomm/devproto.h"
#include "hdc.h"
#include "hdlog.h"
#include "hdtime.h"
#include "npaioreader.h"
#include "printdata.h"

namespace {

const char kSrc[] = "src/hdcprintdata";

}  // namespace

HDCResult HDC::sendPrintData(unsigned char* data, int length) {
  return sendBuffer("sendPrintData", data, length, false);
}

HDCResult HDC::sendESCData(unsigned char* data, int length, bool pad) {
  return sendBuffer("sendESCData", data, length, pad);
}

// The packetiser lives for this one buffer; send registers its reply queue
// with the reader for the time of the send.
HDCResult HDC::sendBuffer(const char* name, unsigned char* data, int length, bool pad) {
  HDTRACE("ENTER: HDC::%s", name);
  auto* pd = new NPAPrintData(data, length, pad);
  if (!pd || !pd->isNPASupported()) {
    delete pd;
    return exitWith(name, HDC_FAILED);
  }
  const HDCResult result = send(pd);
  delete pd;
  return exitWith(name, result);
}

HDCResult HDC::send(NPAPrintData* printData) {
  HDTRACE("ENTER: HDC::send");
  if (!printData || !printData->isNPASupported()) return exitWith("send", HDC_FAILED);
  return exitWith("send", sendPackets(*printData, false));
}

bool HDC::writePacket(NPAPrintData& pd) {
  const unsigned int size = static_cast<unsigned int>(pd.getPacketSize());
  if (!mAdapter || size == 0) return false;
  unsigned int count = static_cast<unsigned int>(-1);
  const int status = mAdapter->write(pd.getNPAFrame(), size, count);
  return status == IO_WRITE_OK && count == size;
}

// A packet goes out up to 1 + kMaxResends times; the sequence advances only
// when the printer took it. A packet the printer never acknowledges stops
// the buffer there (HDC_WAITEXCEEDED): it is never counted as sent. On a
// network link nothing is acknowledged, so only the writes are checked.
//
// An answer counts only for the packet it belongs to (attributeAnswer), and
// answers still owed for earlier packets are taken before the next packet
// goes, so a late or stray acknowledgement never stands for a packet the
// printer did not get: either every byte went in order, or the call fails.
HDCResult HDC::sendPackets(NPAPrintData& pd, bool keepReceiver) {
  std::lock_guard<std::mutex> sending(mSendMutex);
  HDTRACE("currentSequence =%d", mSequence);
  pd.setSequence(mSequence);
  pd.setResponseTimeout(kSendTimeoutSeconds);
  // The character-set answer follows the last acknowledgement: its queue
  // is the packetiser's own.
  if (keepReceiver) track(&pd);
  HDCResult result = HDC_SUCCESS;
  int failedWrites = 0;
  while (result == HDC_SUCCESS && pd.hasPacket()) {
    if (aborted()) {
      HDTRACE("print data aborted");
      result = HDC_FAILED;
      break;
    }
    const int sequence = pd.getCurrentSequence();
    HDTRACE("calling set packet");
    pd.setPacket(false);
    HDTRACE("mIsNetwork %d", mIsNetwork ? 1 : 0);
    if (mIsNetwork) {
      pd.setNetworkSkipBytes();
      if (!writePacket(pd)) {
        HDTRACE("hdc failed");
        result = HDC_FAILED;
        break;
      }
      mSequence = pd.getCurrentSequence();
      continue;
    }
    if (!settleEarlierAnswers(sequence)) {
      HDTRACE("got Cancel Print Acknowledge.Returning HDC_CANCELLED");
      result = HDC_CANCELLED;
      break;
    }
    if (aborted()) {
      HDTRACE("print data aborted");
      result = HDC_FAILED;
      break;
    }
    bool taken = false;
    result = sendPacket(pd, sequence, failedWrites, taken);
    if (taken) mSequence = pd.getCurrentSequence();
  }
  return result;
}

HDCResult HDC::sendPacket(NPAPrintData& pd, int sequence, int& failedWrites, bool& taken) {
  taken = false;
  int resends = 0;
  bool rewriteFailed = false;
  for (;;) {
    if (!writePacket(pd)) {
      HDTRACE("hdc failed");
      if (++failedWrites >= kMaxFailedWrites) {
        HDTRACE("sending commerror command");
        unsigned char code[2] = {0x95, 0x01};
        processErrorCode(code);
        return HDC_FAILED;
      }
      // A first write that fails ends the call; a resend is written again
      // at once.
      if (resends == 0 || aborted()) return HDC_FAILED;
      rewriteFailed = true;
      HDTRACE("resending print data");
      continue;
    }
    noteWrite(sequence);
    switch (awaitAnswer(sequence)) {
      case Answer::Acknowledged:
        HDTRACE("got the correct response");
        taken = true;
        // It arrived, but a channel that failed in between is reported.
        return rewriteFailed ? HDC_FAILED : HDC_SUCCESS;
      case Answer::Requery:
        HDTRACE("we need to requery");
        return HDC_REQUERY;
      case Answer::Cancelled:
        HDTRACE("got Cancel Print Acknowledge.Returning HDC_CANCELLED");
        return HDC_CANCELLED;
      case Answer::Aborted:
        HDTRACE("print data aborted");
        return HDC_FAILED;
      case Answer::TimedOut:
        break;
    }
    HDTRACE("EAGAIN.. we timedout");
    if (aborted()) return HDC_FAILED;
    if (resends == kMaxResends) {
      HDTRACE("packet %d unanswered after %d resends", sequence, kMaxResends);
      return HDC_WAITEXCEEDED;
    }
    ++resends;
    HDTRACE("sleeping for %d seconds", resends);
    if (!pauseUnlessAborted(static_cast<unsigned>(resends * kResendPauseMillis))) return HDC_FAILED;
    HDTRACE("resending print data");
  }
}

void HDC::noteWrite(int sequence) {
  if (mUnanswered.size() >= static_cast<size_t>(kMaxUnanswered)) mUnanswered.pop_front();
  mUnanswered.push_back(Write{sequence, hostdev::nowMillis()});
}

unsigned long long HDC::answerWindowMillis() const {
  const unsigned long long timeout = hostdev::scaledMillis(kSendTimeoutSeconds * 1000);
  const unsigned long long window = (mAnswerDelay > timeout ? mAnswerDelay : timeout) + timeout;
  const unsigned long long most = hostdev::scaledMillis(kAnswerWindowMaxMillis);
  return window < most ? window : most;
}

// A numbered answer names its packet. An unnumbered one answers the oldest
// write still unanswered: the printer answers its packets in the order they
// came, so an answer that came late for a resent packet is the answer to
// the earlier write, not to the packet written since.
int HDC::attributeAnswer(const NPA& answer) {
  const unsigned int number = answerNumber(answer);
  if (number != 0) {
    for (auto w = mUnanswered.begin(); w != mUnanswered.end(); ++w) {
      if (answerNumberOf(w->sequence) != number) continue;
      const int sequence = w->sequence;
      mUnanswered.erase(w);
      mAnswersNumbered = true;
      return sequence;
    }
    HDTRACE("answer numbered %u matches no packet sent", number);
    return -1;
  }
  if (mUnanswered.empty()) return -1;
  const Write w = mUnanswered.front();
  mUnanswered.pop_front();
  const unsigned long long now = hostdev::nowMillis();
  mAnswerDelay = now > w.at ? now - w.at : 0;
  return w.sequence;
}

HDC::Answer HDC::awaitAnswer(int sequence) {
  mAnswers->setResponseTimeout(kSendTimeoutSeconds);
  mAnswers->resetWaitFlag();
  for (;;) {
    if (!mAnswers->waitForResponse()) return Answer::TimedOut;
    NPA* f = mAnswers->getResponse();
    if (!f) {
      if (aborted()) return Answer::Aborted;
      continue;  // a wake-up without a frame: wait again
    }
    const PrintDataReply kind = classifyPrintDataReply(*f);
    const int owner = kind == PrintDataReply::Cancelled ? sequence : attributeAnswer(*f);
    f->release();
    if (owner != sequence) {
      HDTRACE("an answer for packet %d while waiting for %d: dropped", owner, sequence);
      continue;
    }
    switch (kind) {
      case PrintDataReply::Acknowledged:
        return Answer::Acknowledged;
      case PrintDataReply::Requery:
        return Answer::Requery;
      case PrintDataReply::Cancelled:
        return Answer::Cancelled;
      case PrintDataReply::Other:
        break;
    }
  }
}

// Answers already queued are taken at once. A printer that numbers its
// answers needs nothing more; for one that does not, the answers still owed
// for earlier packets (writes of a resent packet) are waited for until they
// are overdue, so none of them can later pass for this packet's answer.
bool HDC::settleEarlierAnswers(int sequence) {
  for (;;) {
    while (NPA* f = mAnswers->getResponse()) {
      const bool cancelled = classifyPrintDataReply(*f) == PrintDataReply::Cancelled;
      const int owner = cancelled ? -1 : attributeAnswer(*f);
      f->release();
      if (cancelled) return false;
      HDTRACE("a late answer for packet %d dropped", owner);
    }
    if (mAnswersNumbered || aborted()) {
      mUnanswered.clear();
      return true;
    }
    const unsigned long long now = hostdev::nowMillis();
    const unsigned long long window = answerWindowMillis();
    while (!mUnanswered.empty() && mUnanswered.front().sequence != sequence && mUnanswered.front().at + window <= now) {
      HDTRACE("packet %d: one write presumed lost", mUnanswered.front().sequence);
      mUnanswered.pop_front();
    }
    if (mUnanswered.empty() || mUnanswered.front().sequence == sequence) return true;
    const unsigned long long left = mUnanswered.front().at + window - now;
    mAnswers->setResponseTimeoutMillis(static_cast<unsigned>(left * 1000 / hostdev::millisPerSecond() + 1));
    mAnswers->resetWaitFlag();
    mAnswers->waitForResponse();
  }
}

// The printer confirms a cancel by answering a data packet with the cancel
// acknowledge; empty blocks go out until it does, as long as it takes them.
HDCResult HDC::cancelJob() {
  HDTRACE("ENTER: HDC::cancelJob");
  unsigned char block[kCancelBlockSize];
  for (int i = 0; i < kMaxCancelBlocks; ++i) {
    if (aborted()) return exitWith("cancelJob", HDC_FAILED);
    std::memset(block, 0, sizeof(block));
    const HDCResult r = sendPrintData(block, kCancelBlockSize);
    if (r == HDC_CANCELLED) {
      HDTRACE("ret == HDC_CANCELLED, set ret to HDC_SUCCESS");
      return exitWith("cancelJob", HDC_SUCCESS);
    }
    if (r != HDC_SUCCESS && r != HDC_REQUERY) return exitWith("cancelJob", r);
  }
  HDTRACE("no cancel acknowledge after %d blocks", kMaxCancelBlocks);
  return exitWith("cancelJob", HDC_WAITEXCEEDED);
}

// The query goes out as print data; the answer follows the acknowledgement,
// so the reply queue stays registered from the send through that wait.
HDCResult HDC::characterSupportGet(unsigned char*& data, int& length) {
  HDTRACE("ENTER: HDC::characterSupportGet");
  data = nullptr;
  length = 0;
  int queryLength = 0;
  unsigned char* query = npalib_createCharacterSupportGetData(&queryLength);
  auto* pd = query ? new NPAPrintData(query, queryLength, false) : nullptr;
  if (!pd || !pd->isNPASupported()) {
    delete pd;
    npalib_free(query);
    HDTRACE("EXIT: HDC::characterSupportGet - returning %d", HDC_FAILED);
    return HDC_FAILED;
  }
  HDCResult result = sendPackets(*pd, true);
  if (result == HDC_SUCCESS) {
    HDTRACE("getting another response");
    pd->setResponseTimeout(kCharacterSupportTimeoutSeconds);
    NPA* f = nullptr;
    while (!f && pd->waitForResponse()) {
      f = pd->getResponse();
      if (!f) {
        if (aborted()) break;
        continue;
      }
      // Acknowledgements the send took went to its answer queue as well;
      // only one that is still there came after the send.
      if (classifyPrintDataReply(*f) != PrintDataReply::Other && !mAnswers->takeFrame(f)) {
        f->release();
        f = nullptr;
      }
    }
    if (!f) {
      HDTRACE("no other response");
    } else {
      const PrintDataReply kind = classifyPrintDataReply(*f);
      if (kind == PrintDataReply::Acknowledged) {
        HDTRACE("got the correct response");
      } else if (kind == PrintDataReply::Requery) {
        result = HDC_REQUERY;
      } else {
        HDTRACE("got 1b 43 53 response");
        // The ESC reply's bytes after ESC 'C' 'S' (frame offset 6 on).
        const unsigned int size = f->getFrameSize();
        unsigned int n = size > 6 ? size - 6 : 0;
        if (n > static_cast<unsigned int>(kCharacterSupportMax)) n = kCharacterSupportMax;
        data = static_cast<unsigned char*>(std::malloc(kCharacterSupportMax));
        if (data) {
          std::memcpy(data, f->getNPAFrame() + 6, n);
          length = static_cast<int>(n);
        } else {
          result = HDC_FAILED;
        }
      }
      f->release();
    }
  }
  mReader->removeReceiver(pd);
  pd->clearResponses();
  delete pd;
  npalib_free(query);
  HDTRACE("EXIT: HDC::characterSupportGet - returning %d", result);
  return result;
}
