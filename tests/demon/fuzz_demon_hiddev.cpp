// A hiddev node's byte stream cut into reads (each input byte below 0x80
// that starts a chunk gives the next read's length), every read through the
// request reduction, the monitor's filter and the report record.
#include <algorithm>
#include <cstdint>

#include "demon/reporthandler.h"
#include "demon/usbmon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  demon::UsbMon mon;
  volatile int sink = 0;
  size_t at = 0;
  while (at < size) {
    const size_t want = std::min<size_t>(data[at++] & 0x7F, demon::HID_READ_SIZE);
    const size_t n = std::min(want, size - at);
    const demon::DeviceRequest request = demon::UsbMon::ParseData(n ? data + at : nullptr, static_cast<int>(n));
    at += n;
    sink = sink + mon.isHID(request);
    const demon::ReportRecord record = demon::BuildReportRecord(request);
    demon::ReportHandler handler(nullptr, record.data(), demon::REPORT_RECORD_SIZE);
    sink = sink + handler.getReportType() + handler.getPortInfo() + handler.processReport();
  }
  (void)sink;
  return 0;
}
