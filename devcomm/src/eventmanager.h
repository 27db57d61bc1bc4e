// Turns what the printer reports, and errors that device operations detect,
// into device events for the attached listeners. Registered with the reader
// for the device object's whole life; it never queues frames.
#pragma once

#include <atomic>
#include <vector>

#include "devcomm/hdcevent.h"
#include "response.h"

// An event code and whether building it marked it fatal.
struct EventCode {
  unsigned int code;
  bool fatal;
};

class EventManager : public Response {
 public:
  EventManager();
  ~EventManager() override;

  // Listeners are borrowed and stay attached. Takes the manager's lock:
  // the job engine attaches after open, while the reader may dispatch.
  void attachListener(EventListener* listener);
  // Every listener in attach order, on the calling thread, without the
  // manager's lock held while they run.
  void notifyListeners(const HDCEvent& event);

  // On the reader thread; takes over the frame's reference. An alert
  // becomes its events, delivered with the manager's lock held (a listener
  // must not wait for the printer); every other frame costs nothing more.
  void receive(NPA* frame) override;

  // Builds the code of (category, code) and remembers whether it is fatal.
  unsigned int createEventCode(unsigned char category, unsigned char code);
  bool isFatal() const { return mFatal.load(); }
  // The same without touching the manager: safe on any thread.
  static EventCode makeEventCode(unsigned char category, unsigned char code);
  static unsigned int convertToEventCode(const unsigned char* b);
  // Severity of a printer-busy code: 0xE for code 0, else 0. Not used for
  // building codes.
  static unsigned char getPrinterBusyBYTE(unsigned char code);

 private:
  // Calls the listeners; the caller holds the manager's lock.
  void notifyLocked(const HDCEvent& event);

  std::vector<EventListener*> mListeners;
  std::atomic<bool> mFatal;
};
