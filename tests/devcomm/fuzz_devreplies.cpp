// What the printer sends back, fed to every reader of it: alert frames into
// the event manager (the alert view, page-eject triplets, ink levels), the
// print-data acknowledgement check, the paper-status reply, and the HBN3
// answer as the host-list exchange reads it (28 bytes, zero-filled).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devcomm/hdcevent.h"
#include "eventmanager.h"
#include "hbn.h"
#include "npaalert.h"
#include "papercommands.h"
#include "printdata.h"

namespace {

struct Sink : EventListener {
  void receive(HDCEvent e) override { sum += e.getEventCode() + static_cast<unsigned>(e.getEventData()); }
  unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 70000) return 0;
  const unsigned n = static_cast<unsigned>(size);

  // The reader hands out frames of exactly their bytes.
  NPA* frame = new NPA(n);
  if (!frame || !frame->getNPAFrame()) {
    delete frame;
    return 0;
  }
  std::memcpy(frame->getNPAFrame(), data, size);
  {
    NPAAlert alert(frame);
    volatile int v = alert.getAlertType() + alert.getAlertCode() + alert.isPageEjectAlert() + alert.isBusyAlert();
    (void)v;
    volatile int kind = static_cast<int>(classifyPrintDataReply(*frame));
    (void)kind;
    NPAQueryPaperStatus paper(frame);
    volatile int status = paper.getPaperStatus() + paper.getStatusByte() + paper.hasPaperStatus();
    (void)status;
  }
  EventManager manager;
  Sink sink;
  manager.attachListener(&sink);
  manager.receive(frame);  // takes the reference

  HBN answer(HBN3AddRemoveHostName::kAnswerSize);
  if (answer.getHBN3Frame()) {
    std::memcpy(answer.getHBN3Frame(), data, size < answer.getFrameSize() ? size : answer.getFrameSize());
    const unsigned char pin[4] = {1, 2, 3, 4};
    HBN3AddRemoveHostName request(reinterpret_cast<const unsigned char*>("host"), 4, pin, "00a0b1c2d3e4", 1);
    volatile int rc = HBN3AddRemoveHostName(&answer).getReturnCode() + answer.isEquals(request);
    (void)rc;
  }
  return 0;
}
