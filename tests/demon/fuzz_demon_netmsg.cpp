// A network monitor message through the envelope checks, the reply and
// record builders, and the report handler's accessors of the record.
#include <cstdint>
#include <memory>

#include "demon/hbn3.h"
#include "demon/reporthandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  const int length = static_cast<int>(size);
  demon::HBN3 h;
  volatile int sink = h.CheckHeader(data, length) + h.isHidEventRequest(data, length) +
                      h.isAddRemoveReply(data, length) + h.isAddSuccess(data, length);
  std::unique_ptr<unsigned char[]> reply;
  int replyLength = 0;
  if (h.getReportReply(reply, replyLength, data, length) == 0) sink = sink + reply[replyLength - 1];
  std::unique_ptr<unsigned char[]> record;
  int recordLength = 0;
  if (h.getReportData(record, recordLength, data, length) == 0) {
    demon::ReportHandler handler(nullptr, record.get(), recordLength);
    sink = sink + handler.getPortInfo() + handler.getChannelId() + handler.getHostId() + handler.isHidEvent() +
           handler.getDataLength() + handler.getReportType();
  }
  (void)sink;
  return 0;
}
