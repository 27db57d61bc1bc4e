// The device object's paper commands around a job: paper status, page
// count, clearing paper out. One request/reply cycle each.
#include "devcomm/hdcevent.h"
#include "eventmanager.h"
#include "hdc.h"
#include "hdlog.h"
#include "papercommands.h"

namespace {

const char kSrc[] = "src/hdcpaper";

const char kCallFailed[] = "call failed returning HDC_FAILED";
const char kIgnore[] = "ignore response";

}  // namespace

// Statuses 1 to 5 come back as plain numbers (they share their values with
// HDCResult codes); the job engine tells them apart. Events go to the
// listeners on this thread. A reply too short for its status byte is no
// answer: the wait goes on.
HDCResult HDC::queryPaperStatus(unsigned char& paperStatus, short tray) {
  HDTRACE("ENTER: HDC::queryPaperStatus");
  const Cycle c{"queryPaperStatus", 15, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, "wait exceeded exiting", "ignoring response", false};
  return exitWith(c.name, exchange(new NPAQueryPaperStatus(tray), c, [this, &paperStatus](const NPA& reply) {
                    const NPAQueryPaperStatus view(&reply);
                    if (!view.hasPaperStatus()) {
                      HDTRACE("paper status reply without its status byte");
                      return kKeepWaiting;
                    }
                    paperStatus = view.getStatusByte();
                    const int status = view.getPaperStatus();
                    if (status == 0) {
                      unsigned char code[2] = {NPAQueryPaperStatus::getErrorCategory(), 0x00};
                      processErrorCode(code);
                      return HDC_SUCCESS;
                    }
                    if (status != 2) {
                      const unsigned int event = mEventManager->createEventCode(
                          NPAQueryPaperStatus::getErrorCategory(), static_cast<unsigned char>(status));
                      mEventManager->notifyListeners(HDCEvent(event, 0));
                    }
                    return static_cast<HDCResult>(status);
                  }));
}

HDCResult HDC::setPageCount(int pageCount, int firstPageNum) {
  HDTRACE("ENTER: HDC::setPageCount, pageCount=%d firstpagenum=%d", pageCount, firstPageNum);
  const Cycle c{"setPageCount", 15, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, "wait exceeded call failed", kIgnore, false};
  return exitWith(c.name, exchange(new NPAPageCount(pageCount, firstPageNum), c, nullptr));
}

HDCResult HDC::clearPaperOut() {
  HDTRACE("ENTER: HDC::clearPaperOut");
  const Cycle c{"clearPaperOut", 4, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, "waiting exceeded", kIgnore, false};
  return exitWith(c.name, exchange(new NPAClearPaperOut(), c, nullptr));
}
