// The device object's host-list exchange: one HBN3 frame written and its
// answer read straight from the channel, without the reader thread (which
// would take the answer).
#include <cstring>

#include "hbn.h"
#include "hdc.h"
#include "hdlog.h"
#include "npaioreader.h"

namespace {

const char kSrc[] = "src/hdchbn3";

}  // namespace

HDCResult HDC::openHBN3() {
  HDTRACE("ENTER: HDC::openHBN3");
  const int status = mAdapter ? mAdapter->open() : IO_OPEN_FAILED;
  return exitWith("openHBN3", status == IO_OPEN_LOCAL ? HDC_SUCCESS : HDC_FAILED);
}

HDCResult HDC::closeHBN3() {
  HDTRACE("ENTER: HDC::closeHBN3");
  if (!mAdapter) return exitWith("closeHBN3", HDC_FAILED);
  mAdapter->close();
  return exitWith("closeHBN3", HDC_SUCCESS);
}

// 0 only for a complete answer to this request with return code 0; 1 for
// everything else: a request the frame cannot carry (nothing is written),
// a failed write, no answer, someone else's answer, a refusal. The PIN is
// never logged.
HDCResult HDC::addRemoveHostName(unsigned char* hostName, int hostNameSize, unsigned char* pin, std::string ipmac,
                                 int flag) {
  HDTRACE("ENTER: HDC::addRemoveHostName, hostNameSize=%d ipmac=%s flag=%d", hostNameSize, ipmac.c_str(), flag);
  if (hostName && hostNameSize > 0) {
    HDTRACE("Logging HostName");
    const int most = static_cast<int>(HBN3AddRemoveHostName::kMaxHostName);
    const int shown = hostNameSize < most ? hostNameSize : most;
    slog_logb_(SLOG_LEVEL_WRN, __LINE__, kSrc, __func__, hostName, shown);
  }
  int result = 1;
  if (!mAdapter) {
    HDTRACE("no channel");
  } else if (mReader->isRunning()) {
    HDTRACE("reader thread runs: open the channel with openHBN3 alone");
  } else if (!HBN3AddRemoveHostName::isValidRequest(hostName, hostNameSize, pin, ipmac)) {
    HDTRACE("host name, PIN or MAC address unusable");
  } else {
    HBN3AddRemoveHostName request(hostName, hostNameSize, pin, ipmac, flag);
    const unsigned int size = static_cast<unsigned int>(request.getLength());
    unsigned int count = static_cast<unsigned int>(-1);
    if (!request.getHBN3Frame() || size > request.getFrameSize()) {
      HDTRACE("no request frame");
    } else if (mAdapter->write(request.getHBN3Frame(), size, count) != IO_WRITE_OK || count != size) {
      HDTRACE("write failed");
    } else {
      HBN answer(HBN3AddRemoveHostName::kAnswerSize);
      unsigned int got = 0;
      // Every read delivers at least one byte or ends the loop.
      while (answer.getHBN3Frame() && got < answer.getFrameSize()) {
        unsigned int n = 0;
        const int status = mAdapter->read(answer.getHBN3Frame() + got, answer.getFrameSize() - got, n);
        if (status != IO_READ_OK || n == 0) break;
        got += n < answer.getFrameSize() - got ? n : answer.getFrameSize() - got;
      }
      if (got < HBN3AddRemoveHostName::kAnswerSize) {
        HDTRACE("no complete answer (%u bytes)", got);
      } else if (!answer.isEquals(request)) {
        HDTRACE("answer to another request");
      } else {
        HDTRACE("got correct response");
        result = HBN3AddRemoveHostName(&answer).getReturnCode() == 0 ? 0 : 1;
      }
    }
  }
  HDTRACE("EXIT: HDC::addRemoveHostName returning %d", result);
  return static_cast<HDCResult>(result);
}
