// Device events: what the device library tells the print-job engine about
// the printer. Both classes cross from the device library into the engine.
//
// Event code, unsigned 32 bits:
//   bits 16..23  class + severity (class 0x10 alert, 0x20 error;
//                severity 0xC update, 0xD warning, 0xE recoverable, 0xF fatal)
//   bits  8..15  alert category
//   bits  0..7   alert code
#pragma once

// Event codes the print-job engine acts on by name.
enum : unsigned int {
  CLEAR_ALERT = 0x1C0000,
  POR_ALERT = 0x1C0001,
  ALERT_PAGE_EJECT = 0x1C4015,
  ERROR_PAGE_EJECT = 0x2C9315,
  ERROR_START = 0x2C1100,
  ERROR_END = 0x2C1101,
  PAPER_OUT_RESOLVED = 0x2C3000,
  ERROR_INSERT_PAPER_TRAY = 0x2E3005,
  ALERT_BUSY = 0x1EFF01,
  ALERT_CANCEL_PRINTJOB = 0x1F8005,
  ALERT_BLACK_STATUS = 0x1C5101,
  ALERT_CYAN_STATUS = 0x1C5102,
  ALERT_MAGENTA_STATUS = 0x1C5103,
  ALERT_YELLOW_STATUS = 0x1C5104,
  ALERT_TRICOLOR_STATUS = 0x1C5105,
  ERROR_PRINTER_COMMUNICATION = 0x2F9501,
};

// A plain value: copied, passed by value, never shared.
class HDCEvent {
 public:
  HDCEvent(unsigned int eventCode, int eventData) : mEventCode(eventCode), mEventData(eventData) {}
  virtual ~HDCEvent() {}
  unsigned int getEventCode() const { return mEventCode; }
  // Ink level in percent for the ink-status events, 0 for all others.
  int getEventData() const { return mEventData; }

 private:
  unsigned int mEventCode;
  int mEventData;
};

// Implemented by the print-job engine. `receive` is called on the device
// reader thread for printer alerts and on the calling job or spool thread
// for errors that device operations detect; it must accept both and must
// never start a device operation.
class EventListener {
 public:
  virtual ~EventListener() {}
  virtual void receive(HDCEvent event) = 0;
};
