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

enum class Ack { Acknowledged, Requery, Cancelled, TimedOut };

// Waits for the reply that decides the packet; other frames are dropped.
Ack awaitAck(NPAPrintData& pd) {
  for (;;) {
    if (!pd.waitForResponse()) return Ack::TimedOut;
    NPA* f = pd.getResponse();
    if (!f) continue;  // a wake-up without a frame: wait again
    const PrintDataReply kind = classifyPrintDataReply(*f);
    f->release();
    switch (kind) {
      case PrintDataReply::Acknowledged:
        return Ack::Acknowledged;
      case PrintDataReply::Requery:
        return Ack::Requery;
      case PrintDataReply::Cancelled:
        return Ack::Cancelled;
      case PrintDataReply::Other:
        break;
    }
  }
}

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
HDCResult HDC::sendPackets(NPAPrintData& pd, bool keepReceiver) {
  HDTRACE("currentSequence =%d", mSequence);
  pd.setSequence(mSequence);
  pd.setResponseTimeout(kSendTimeoutSeconds);
  mReader->addReceiver(&pd);
  HDCResult result = HDC_SUCCESS;
  int failedWrites = 0;
  while (result == HDC_SUCCESS && pd.hasPacket()) {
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
    int resends = 0;
    bool rewriteFailed = false;
    for (;;) {
      if (!writePacket(pd)) {
        HDTRACE("hdc failed");
        if (++failedWrites >= kMaxFailedWrites) {
          HDTRACE("sending commerror command");
          unsigned char code[2] = {0x95, 0x01};
          processErrorCode(code);
          result = HDC_FAILED;
          break;
        }
        // A first write that fails ends the call; a resend is written again
        // at once.
        if (resends == 0) {
          result = HDC_FAILED;
          break;
        }
        rewriteFailed = true;
        HDTRACE("resending print data");
        continue;
      }
      const Ack ack = awaitAck(pd);
      if (ack == Ack::Acknowledged) {
        HDTRACE("got the correct response");
        mSequence = pd.getCurrentSequence();
        // It arrived, but a channel that failed in between is reported.
        if (rewriteFailed) result = HDC_FAILED;
        break;
      }
      if (ack == Ack::Requery) {
        HDTRACE("we need to requery");
        result = HDC_REQUERY;
        break;
      }
      if (ack == Ack::Cancelled) {
        HDTRACE("got Cancel Print Acknowledge.Returning HDC_CANCELLED");
        result = HDC_CANCELLED;
        break;
      }
      HDTRACE("EAGAIN.. we timedout");
      if (resends == kMaxResends) {
        HDTRACE("packet %d unanswered after %d resends", pd.getCurrentSequence() - 1, kMaxResends);
        result = HDC_WAITEXCEEDED;
        break;
      }
      ++resends;
      HDTRACE("sleeping for %d seconds", resends);
      hostdev::sleepMillis(hostdev::scaledMillis(static_cast<unsigned>(resends * kResendPauseMillis)));
      HDTRACE("resending print data");
      pd.resetWaitFlag();
    }
  }
  if (!keepReceiver) {
    mReader->removeReceiver(&pd);
    pd.clearResponses();
  }
  return result;
}

// The printer confirms a cancel by answering a data packet with the cancel
// acknowledge; empty blocks go out until it does, as long as it takes them.
HDCResult HDC::cancelJob() {
  HDTRACE("ENTER: HDC::cancelJob");
  unsigned char block[kCancelBlockSize];
  for (int i = 0; i < kMaxCancelBlocks; ++i) {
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
    NPA* f = pd->waitForResponse() ? pd->getResponse() : nullptr;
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
