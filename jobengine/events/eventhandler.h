// The job's listener for device events. It keeps one record per open event
// code, shows an error dialog for each new one, dismisses dialogs when the
// printer reports the condition resolved, and condenses everything into
// one current event state that the job thread polls. It also receives the
// conflict codes of the settings manager and the engine's own cancel code,
// carries the progress dialog calls and routes the cartridges' ink levels.
// For CUPS it writes one status line per new event and keeps the printer-
// state reasons of the open events raised (events/eventtexts.h).
//
// Two threads enter it (the device's reader thread and the job thread):
// every operation but getCurrentEventState holds one recursive mutex; the
// state itself is atomic. Owns its dialog client, ink levels and event
// records; borrows the job record and the device properties.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devcomm/hdcevent.h"
#include "events/inklevels.h"
#include "events/vuzclient.h"

class DevicePropertiesIF;
class JobSettings;

enum EventState {
  STATE_FATAL = 1,
  STATE_RECOVERABLE = 2,
  STATE_UPDATE = 3,
  STATE_WARNING = 4,
  STATE_NORMAL = 5,
};

enum DialogStatus {
  SHOWING = 1,
  CLOSED = 2,
  CLOSED_CANCEL = 3,
};

enum : unsigned {
  ALERT_CANCEL_PRINT_ACK = 0x1C9209,
  ALERT_SPOOLER_CANCEL = 0x3F9207,
  PAGE_COUNT_REMINDER = 0x3C0440,
};

class EventHandler : public EventListener {
 public:
  enum Pass { NEW_EVENT = 0, DELETE_EVENT_ZERO = 1, DISMISS_PAPER_OUT = 2, RESET_EVENT_ZERO = 3, CLEAR_EVENT = 4 };

  static constexpr std::chrono::milliseconds kDismissPause{500};
  // Pages printed from which every thousandth brings a reminder.
  static constexpr int kReminderFrom = 7000;

  // The dialog client connects to the printing user's desktop service.
  EventHandler(JobSettings* job, DevicePropertiesIF* device, const DialogSettings& dialog = DialogSettings(),
               std::chrono::milliseconds dismissPause = kDismissPause);
  // With a dialog client of the caller's (owned from here on).
  EventHandler(JobSettings* job, DevicePropertiesIF* device, VUZClient* client,
               std::chrono::milliseconds dismissPause = kDismissPause);
  ~EventHandler() override;
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;

  void receive(HDCEvent event) override;

  void setConflictEventCode(unsigned code);
  void receivePEEvent(unsigned code);
  int getCurrentEventState() const { return mEventState.load(); }
  void setCurrentEventState(int state);
  unsigned getCurrentEventCode();
  void setCurrentEventCode(unsigned code);
  unsigned showProgress(int pageNumber, int jobPercentage, int waitForComplete);
  unsigned updateProgress(unsigned ticket, int pageNumber, int jobPercentage, int waitForComplete);
  int query(unsigned ticket);
  void dismissDialog(unsigned ticket);
  void getInkLevels();
  void updateEventState();

  // For tests and tools: open codes with their records, and the ink levels.
  std::map<unsigned, EventData> openEvents();
  InkLevels inkLevels();

  static int parseEventState(unsigned code);

 private:
  void init();
  void handle(HDCEvent event);
  void validateEventCode(unsigned code);
  void addNewEventData(unsigned code, int state);
  void processEventData(int pass);
  void checkEventHandlerFinalState();
  // The status line of an event: the dialog service's text, else the
  // event table's.
  void errorLine(unsigned code);
  // Raises the printer-state reasons of the open events that this handler
  // does not hold yet and drops those it holds that no open event gives.
  void syncReasons();

  VUZClient* mVUZClient;
  InkLevels* mInkLevels;
  std::map<unsigned, EventData*> mMapEvents;
  std::map<unsigned, EventData*>::iterator mIterator;
  EventData* mCurrentEventData;
  DevicePropertiesIF* mDeviceProperties;
  JobSettings* mJob;
  unsigned mCurrentEventCode;
  unsigned mLastErrorTicket;
  std::atomic<int> mEventState;

  std::recursive_mutex mMutex;
  std::vector<EventData*> mRecords;  // every record made, released with the handler
  std::chrono::milliseconds mDismissPause;
  std::set<std::string> mReasons;  // printer-state reasons this handler raised
  bool mPaperLoaded = false;       // the printer reported paper since its last paper-out
};
