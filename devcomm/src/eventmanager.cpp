/*
 * Turns alert frames from the printer, and errors found on the host, into 32-bit event codes and
 * delivers them to the attached listeners. A static table gives an alert category its event class
 * and its alert codes their severities; makeEventCode looks a pair up there and convertToEventCode
 * packs the result. Frames enter through receive, which delivers with mQueueMutex held, while
 * callers on other threads use notifyListeners, which delivers from a copy of the list with the
 * mutex free. The same mutex guards the listener list on both routes.
 */
#include "eventmanager.h"

#include "devcomm/npa.h"
#include "hdlog.h"
#include "npaalert.h"

namespace {

const char kSrc[] = "src/eventmanager";

// The values fit in the low four bits because convertToEventCode adds them to an event class whose
// low four bits are zero: class 0x20 with RECOVERABLE gives the byte 0x2E.
enum Severity : unsigned char { NONE = 0x0, UPDATE = 0xC, WARNING = 0xD, RECOVERABLE = 0xE, FATAL = 0xF };

// Alert codes lo..hi of a category have this severity.
struct CodeRange {
  // Both ends are inclusive, so a single code is written with lo equal to hi.
  unsigned char lo, hi;
  Severity severity;
};

// One row per alert category: the class of its events and the severity of
// each of its alert codes (codes not listed have none).
struct Category {
  unsigned char category;
  const char* logLine;
  unsigned char eventClass;
  std::vector<CodeRange> codes;
};

// The table is built on the first call, and C++ makes that initialisation safe when several
// threads arrive at once. The ranges within a row do not overlap, so their order has no effect
// now; if a new range overlapped another, severityOf would let the one listed first win.
const std::vector<Category>& categories() {
  static const std::vector<Category> table = {
      {0x00, "alertCategory = 0x00 - DSA Alerts", 0x10, {{0x00, 0x01, UPDATE}}},
      {0x01, "alertCategory = 0x01 - other alerts", 0x10, {{0x01, 0x01, UPDATE}, {0x02, 0x02, RECOVERABLE}}},
      {0x11, "alertCategory = 0x11", 0x20, {{0x00, 0x01, UPDATE}}},
      {0x20, "alertCategory = 0x20 - device service required", 0x10, {{0x51, 0x51, FATAL}, {0x5C, 0x5C, FATAL}}},
      {0x30, "alertCategory = 0x30 - paper status", 0x20,
       {{0x00, 0x00, UPDATE}, {0x03, 0x03, WARNING}, {0x01, 0x02, RECOVERABLE}, {0x04, 0x05, RECOVERABLE}}},
      {0x40, "alertCategory = 0x40 - warning alerts", 0x10,
       {{0x15, 0x15, UPDATE}, {0x1B, 0x1C, WARNING}, {0x12, 0x12, RECOVERABLE}, {0x17, 0x17, RECOVERABLE},
        {0x10, 0x11, FATAL}, {0x13, 0x14, FATAL}, {0x16, 0x16, FATAL}, {0x18, 0x1A, FATAL}, {0x20, 0x20, FATAL},
        {0x30, 0x33, FATAL}, {0x40, 0x43, FATAL}}},
      {0x50, "alertCategory = 0x50 - ink errors", 0x20,
       {{0x30, 0x33, WARNING}, {0x36, 0x39, WARNING}, {0x3C, 0x3F, WARNING}, {0x42, 0x45, WARNING},
        {0x48, 0x4B, WARNING}, {0x4E, 0x51, WARNING}, {0x35, 0x35, RECOVERABLE}, {0x3B, 0x3B, RECOVERABLE},
        {0x41, 0x41, RECOVERABLE}, {0x47, 0x47, RECOVERABLE}, {0x4D, 0x4D, RECOVERABLE}, {0x53, 0x53, RECOVERABLE},
        {0x34, 0x34, FATAL}, {0x3A, 0x3A, FATAL}, {0x40, 0x40, FATAL}, {0x46, 0x46, FATAL}, {0x4C, 0x4C, FATAL},
        {0x52, 0x52, FATAL}}},
      {0x51, "alertCategory = 0x51", 0x10, {{0x01, 0x05, UPDATE}}},
      {0x60, "alertCategory = 0x60 - cartridge errors", 0x20, {{0x20, 0x2E, RECOVERABLE}}},
      {0x70, "alertCategory = 0x70 - printhead errors", 0x20, {{0x10, 0x11, RECOVERABLE}}},
      {0x80, "alertCategory = 0x80 - operator intervention alerts", 0x10,
       {{0x01, 0x01, RECOVERABLE}, {0x04, 0x04, RECOVERABLE}, {0x0C, 0x10, RECOVERABLE}, {0x12, 0x13, RECOVERABLE},
        {0x02, 0x03, FATAL}, {0x05, 0x0B, FATAL}, {0x11, 0x11, FATAL}}},
      {0x90, "alertCategory = 0x90 - printer alert status: operator intervention", 0x20,
       {{0x01, 0x04, RECOVERABLE}, {0x06, 0x0A, RECOVERABLE}, {0x0C, 0x13, RECOVERABLE}, {0x05, 0x05, FATAL},
        {0x0B, 0x0B, FATAL}}},
      {0x91, "alertCategory = 0x91 - printerStatus", 0x20,
       {{0x02, 0x02, UPDATE}, {0x01, 0x01, RECOVERABLE}, {0x03, 0x05, RECOVERABLE}}},
      {0x92, "alertCategory = 0x92 - printer notification", 0x10, {{0x08, 0x08, UPDATE}}},
      {0x93, "alertCategory = 0x93 - printer alert status: warning alerts", 0x20,
       {{0x15, 0x15, UPDATE}, {0x17, 0x18, UPDATE}, {0x1B, 0x1C, UPDATE}, {0x10, 0x14, RECOVERABLE},
        {0x16, 0x16, RECOVERABLE}, {0x19, 0x1A, RECOVERABLE}, {0x20, 0x20, RECOVERABLE}, {0x30, 0x33, RECOVERABLE},
        {0x40, 0x43, RECOVERABLE}}},
      {0x94, "alertCategory = 0x94 - ERROR: DEVICE SERVICE REQUIRED", 0x20,
       {{0x51, 0x51, RECOVERABLE}, {0x5C, 0x5C, RECOVERABLE}}},
      {0x95, "alertCategory = 0x95 - ERROR: PRINTER COMMUNICATION ERROR", 0x20, {{0x01, 0x01, FATAL}}},
      {0x96, "alertCategory = 0x96 - ERROR: POR", 0x20, {{0x61, 0x61, UPDATE}, {0x62, 0x62, RECOVERABLE}}},
      {0xFF, "alertCategory = 0xFF", 0x10, {{0x01, 0x01, RECOVERABLE}}},
  };
  return table;
}

// NONE for an unlisted code leaves the event class bare: category 0x30 with code 0x06 becomes
// 0x203006, while its listed code 0x03 becomes 0x2D3003.
Severity severityOf(const Category& c, unsigned char code) {
  for (const CodeRange& r : c.codes) {
    if (code >= r.lo && code <= r.hi) return r.severity;
  }
  return NONE;
}

}  // namespace

EventManager::EventManager() : mFatal(false) {}

EventManager::~EventManager() = default;

void EventManager::attachListener(EventListener* listener) {
  HDTRACE("EventManager Enter:attachListener");
  std::lock_guard<std::mutex> lock(mQueueMutex);
  // A null pointer is stored as given and skipped at delivery. There is no check for duplicates,
  // so a listener attached twice gets an event twice.
  mListeners.push_back(listener);
}

void EventManager::notifyListeners(const HDCEvent& event) {
  // Working on a copy lets a listener attach another one from its receive without locking
  // mQueueMutex twice. A listener added during the delivery first hears the next event.
  std::vector<EventListener*> listeners;
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    listeners = mListeners;
  }
  for (EventListener* l : listeners) {
    if (l) l->receive(event);
  }
}

void EventManager::notifyLocked(const HDCEvent& event) {
  // std::mutex is not recursive, so a listener called from here must not call attachListener or
  // notifyListeners on the same thread.
  for (EventListener* l : mListeners) {
    if (l) l->receive(event);
  }
}

// The page's ink levels follow a page-eject alert as four more events, in
// the order black, cyan, magenta, yellow.
void EventManager::receive(NPA* frame) {
  if (!frame) return;
  HDTRACE("Enter:receive");
  {
    // This scope ends before the frame is released, so the alert built on the frame is destroyed
    // first and the lock is no longer held during the release.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    NPAAlert alert(frame);
    // The tests form one chain and the first that fits decides, so a POR alert is not also
    // reported as a DSA alert. A frame that fits none of them raises no event but is still
    // released below.
    if (alert.isPORalert()) {
      HDTRACE("POR Alert");
      notifyLocked(HDCEvent(createEventCode(0x00, 0x01), 0));
    } else if (alert.isDSAlert()) {
      HDTRACE("DSA Alert");
      notifyLocked(HDCEvent(createEventCode(alert.getAlertCategory(), alert.getAlertIdentifier()), 0));
      if (alert.isPageEjectAlert()) {
        HDTRACE("Page Eject Alert");
        alert.processPageEjectTriplets();
        const int levels[4] = {alert.getBlackInkLevelValue(), alert.getCyanInkLevelValue(),
                               alert.getMagentaInkLevelValue(), alert.getYellowInkLevelValue()};
        // The ink codes of category 0x51 start at 1 and the array at 0, hence colour - 1. Black
        // goes out as 0x1C5101 and yellow as 0x1C5104, with the level as the event's second
        // argument.
        for (unsigned char colour = 1; colour <= 4; ++colour) {
          notifyLocked(HDCEvent(createEventCode(0x51, colour), levels[colour - 1]));
        }
      }
    } else if (alert.isBusyAlert()) {
      HDTRACE("Busy Alert");
      notifyLocked(HDCEvent(createEventCode(0xFF, 0x01), 0));
    }
  }
  // Reached for each non-null frame, alert or not, because the reference was handed over with the
  // call.
  frame->release();
  HDTRACE("Exit:receive");
}

unsigned int EventManager::convertToEventCode(const unsigned char* b) {
  // Expects four bytes: class, severity, category, code. For 0x20, 0x0E, 0x91, 0x01 the first two
  // add up to 0x2E and the result is 0x2E9101; the top eight bits stay zero for the classes in the
  // table.
  return ((static_cast<unsigned int>(b[0]) + b[1]) << 16) | (static_cast<unsigned int>(b[2]) << 8) | b[3];
}

EventCode EventManager::makeEventCode(unsigned char category, unsigned char code) {
  // These defaults stand for a category without a row: it keeps class 0x10 and no severity, so
  // category 0x02 with code 0x07 becomes 0x100207.
  unsigned char bytes[4] = {0x10, 0x00, category, code};
  bool fatal = false;
  for (const Category& c : categories()) {
    if (c.category != category) continue;
    HDTRACE("%s", c.logLine);
    bytes[0] = c.eventClass;
    bytes[1] = severityOf(c, code);
    // The "other alerts" power-on code is the POR alert itself.
    if (category == 0x01 && code == 0x01) bytes[2] = 0x00;
    // This flag is narrower than the FATAL severity. Category 0x95 with code 0x01 has FATAL
    // severity and gives 0x2F9501, yet the flag stays false; only these two codes of category 0x90
    // set it.
    fatal = category == 0x90 && (code == 0x05 || code == 0x0B);
    break;
  }
  const unsigned int eventCode = convertToEventCode(bytes);
  HDTRACE("EventManager Exit:createEventCode - eventCode = %d", eventCode);
  return {eventCode, fatal};
}

unsigned char EventManager::getPrinterBusyBYTE(unsigned char code) { return code == 0x00 ? RECOVERABLE : NONE; }

unsigned int EventManager::createEventCode(unsigned char category, unsigned char code) {
  const EventCode c = makeEventCode(category, code);
  // Overwritten with each code built here, so isFatal describes the latest one and not whether a
  // fatal one ever occurred. After a page eject it reflects the yellow ink event.
  mFatal.store(c.fatal);
  return c.code;
}
