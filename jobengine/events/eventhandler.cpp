/*
 * Turns printer event codes into one overall event state, user dialogs and the status lines CUPS
 * reads. A code passes through handle and validateEventCode into a map of open events keyed by
 * code, each with a dialog ticket; processEventData then walks the map in one of several passes
 * and the lowest state among the entries becomes the overall one. A fatal overall state is not
 * recomputed from the map. syncReasons runs after the entry points that change the map and writes
 * just the differences. The mutex is recursive because locked methods call other locked methods,
 * such as query and dismissDialog.
 */
#include "events/eventhandler.h"

#include <thread>

#include "devcomm/deviceproperties.h"
#include "events/eventtexts.h"
#include "events/statuslines.h"
#include "jelog.h"
#include "jobengine/jobsettings.h"

namespace {

const char kSrc[] = "src/EventHandler.cpp";

const char kService[] = "quorvalts.apps.umframework.DBusProxyLegacy";
const char kObjectPath[] = "/quorvalts/apps/umframework/DBusProxyLegacy";

// The codes whose dialogs the DISMISS_PAPER_OUT pass may close. An entry with another code stays
// open when paper is reported loaded.
bool isPaperOutCode(unsigned code) {
  switch (code) {
    case 0x2E3001: case 0x2E3004: case 0x2E3005: case 0x2E9001: case 0x2E9004: case 0x1EFF01: return true;
    default: return false;
  }
}

// Constructing a std::string from a null pointer is undefined, so null job fields become empty
// strings.
std::string text(const char* s) { return s ? s : ""; }

bool isMediaEmpty(const char* reason) { return reason && std::string(reason) == "media-empty-error"; }

}  // namespace

EventHandler::EventHandler(JobSettings* job, DevicePropertiesIF* device, const DialogSettings& dialog,
                           std::chrono::milliseconds dismissPause)
    : EventHandler(job, device,
                   new VUZClient(text(job->getUserName()), kService, kObjectPath, kService, job->getQueueName(),
                                 text(job->getJobId()), text(job->getDocumentName()), dialog),
                   dismissPause) {}

// Takes ownership of the client: the destructor disconnects and deletes it. The connection is made
// here, before an event can ask for a dialog.
EventHandler::EventHandler(JobSettings* job, DevicePropertiesIF* device, VUZClient* client,
                           std::chrono::milliseconds dismissPause)
    : mVUZClient(client),
      mInkLevels(new InkLevels),
      mCurrentEventData(nullptr),
      mDeviceProperties(device),
      mJob(job),
      mCurrentEventCode(0),
      mLastErrorTicket(0),
      mEventState(STATE_NORMAL),
      mDismissPause(dismissPause) {
  mIterator = mMapEvents.end();
  mVUZClient->connect();
}

EventHandler::~EventHandler() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // Emptying the map first makes syncReasons find nothing wanted, so the reasons this job raised
  // are dropped and do not outlive it on the queue.
  mMapEvents.clear();
  syncReasons();
  delete mInkLevels;
  mVUZClient->disconnect();
  delete mVUZClient;
  // mRecords owns the event records; the map merely points to them, so clearing it above freed
  // none.
  for (EventData* d : mRecords) delete d;
}

// The severity is in bits 16 to 19 of the code. For 0x2E3001 the shift gives 0x2E and the mask
// leaves 0xE, hence STATE_RECOVERABLE. Nibbles outside 0xC to 0xF count as normal.
int EventHandler::parseEventState(unsigned code) {
  switch ((code >> 16) & 0xF) {
    case 0xF: return STATE_FATAL;
    case 0xE: return STATE_RECOVERABLE;
    case 0xD: return STATE_WARNING;
    case 0xC: return STATE_UPDATE;
    default: return STATE_NORMAL;
  }
}

void EventHandler::receive(HDCEvent event) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  handle(event);
  syncReasons();
}

// Ink and busy codes return early, leaving the open events and the state alone. The rest reach
// validateEventCode, apart from a cancelled print job, which is settled here.
void EventHandler::handle(HDCEvent event) {
  const unsigned code = event.getEventCode();
  JETRACE("Got an event from HDC event=%x", code);
  mCurrentEventCode = code;
  DevicePropertiesIF* d = mDeviceProperties;
  switch (code) {
    case ALERT_BLACK_STATUS: if (d) d->updateBlackInkLevels(d, event.getEventData()); return;
    case ALERT_CYAN_STATUS: if (d) d->updateCyanInkLevels(d, event.getEventData()); return;
    case ALERT_MAGENTA_STATUS: if (d) d->updateMagentaInkLevels(d, event.getEventData()); return;
    case ALERT_YELLOW_STATUS: if (d) d->updateYellowInkLevels(d, event.getEventData()); return;
    case ALERT_TRICOLOR_STATUS: if (d) d->updateTricolorInkLevels(d, event.getEventData()); return;
    case ALERT_BUSY: return;
    case ALERT_CANCEL_PRINTJOB:
      errorLine(code);
      // Stored before the clearing pass, because processEventData leaves a fatal state alone but
      // would otherwise recompute it from the entries that remain.
      mEventState.store(STATE_FATAL);
      processEventData(CLEAR_EVENT);
      return;
    case ERROR_INSERT_PAPER_TRAY:
      // The tray error replaces the dialogs of other non-fatal events, unless the newest record is
      // already a tray error. mCurrentEventData may point to an entry no longer in the map; it
      // stays valid because records live until the destructor.
      if (mCurrentEventData && mCurrentEventData->getEventCode() != ERROR_INSERT_PAPER_TRAY)
        processEventData(CLEAR_EVENT);
      validateEventCode(code);
      return;
    default:
      validateEventCode(code);
  }
}

void EventHandler::setConflictEventCode(unsigned code) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // Settings conflicts skip handle, so the current event code is left as it was.
  validateEventCode(code);
  syncReasons();
}

// Events from the engine itself open no dialog and write no status line. ALERT_SPOOLER_CANCEL
// makes the state fatal; other codes are just recorded.
void EventHandler::receivePEEvent(unsigned code) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mCurrentEventCode = code;
  if (code == ALERT_SPOOLER_CANCEL) {
    JETRACE("eventCode = ALERT_SPOOLER_CANCEL. Set eventState to STATE_FATAL.");
    mEventState.store(STATE_FATAL);
  }
}

void EventHandler::setCurrentEventState(int state) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // Overwrites whatever is there, even a fatal state.
  mEventState.store(state);
}

unsigned EventHandler::getCurrentEventCode() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mCurrentEventCode;
}

void EventHandler::setCurrentEventCode(unsigned code) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mCurrentEventCode = code;
}

unsigned EventHandler::showProgress(int pageNumber, int jobPercentage, int waitForComplete) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mVUZClient->showProgress(pageNumber, jobPercentage, waitForComplete);
}

unsigned EventHandler::updateProgress(unsigned ticket, int pageNumber, int jobPercentage, int waitForComplete) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mVUZClient->updateProgress(ticket, pageNumber, jobPercentage, waitForComplete);
}

int EventHandler::query(unsigned ticket) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return static_cast<int>(mVUZClient->query(ticket));
}

void EventHandler::dismissDialog(unsigned ticket) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mVUZClient->dismiss(ticket);
  // The ticket stays valid during the pause and is deleted after it. The mutex is held throughout,
  // so a pass that dismisses three dialogs with a pause of 500 ms keeps other callers waiting for
  // at least 1.5 seconds.
  std::this_thread::sleep_for(mDismissPause);
  mVUZClient->deleteTicket(ticket);
}

// Turns a cancel chosen in an open dialog into a fatal state without needing another printer event
// to arrive.
void EventHandler::updateEventState() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  for (auto& e : mMapEvents) {
    if (query(e.second->getTicketID()) == CLOSED_CANCEL) mEventState.store(STATE_FATAL);
  }
}

void EventHandler::getInkLevels() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  DevicePropertiesIF* d = mDeviceProperties;
  if (!d) return;
  const int n = d->getNumOfCarts();
  const unsigned tech = d->getPrintheadTech();
  for (int i = 0; i < n; ++i) {
    // The cart object belongs to this loop, so each path that leaves an iteration has to delete
    // it.
    CartPropertiesIF* cart = d->getCart(static_cast<unsigned>(i));
    if (!cart) continue;
    // Each cartridge reports its own type and level; one without its first
    // tank reports nothing (the previous cartridge's values must not leak).
    TankLevelIF* tank = cart->getTankLevel(0);
    if (!tank) {
      delete cart;
      continue;
    }
    const unsigned level = static_cast<unsigned>(tank->getLevel());
    const unsigned type = static_cast<unsigned>(cart->getType());
    const unsigned id = cart->getPrintheadID();
    JETRACE("i=%d cartType=%d level=%d", i, static_cast<int>(type), static_cast<int>(level));
    int colorType = -1;
    // Photo cartridges share the black level, so the last of the two kinds visited decides the
    // value reported.
    if (d->isBlack(type) || d->isPhoto(type)) {
      mInkLevels->setBlackInkLevel(level);
      mVUZClient->syncInkLevels(tech, type, id, level);
    } else if (d->isColor(type, colorType)) {
      switch (colorType) {
        // One tank holds all three colours: a level of 40 is stored for cyan, magenta and yellow
        // and sent to the client once per colour.
        case 0:
          mInkLevels->setCyanInkLevel(level);
          mInkLevels->setMagentaInkLevel(level);
          mInkLevels->setYellowInkLevel(level);
          mVUZClient->syncInkLevels(tech, type, id, level);
          mVUZClient->syncInkLevels(tech, type, id, level);
          mVUZClient->syncInkLevels(tech, type, id, level);
          break;
        case 1: mInkLevels->setCyanInkLevel(level); mVUZClient->syncInkLevels(tech, type, id, level); break;
        case 2: mInkLevels->setMagentaInkLevel(level); mVUZClient->syncInkLevels(tech, type, id, level); break;
        case 3: mInkLevels->setYellowInkLevel(level); mVUZClient->syncInkLevels(tech, type, id, level); break;
        default: break;
      }
    }
    delete cart;
  }
  // Written once after the loop. A colour that no cartridge reported keeps the level from an
  // earlier call.
  statuslines::markers(mInkLevels->getBlackInkLevel(), mInkLevels->getCyanInkLevel(),
                       mInkLevels->getMagentaInkLevel(), mInkLevels->getYellowInkLevel());
}

void EventHandler::validateEventCode(unsigned code) {
  switch (code) {
    case CLEAR_ALERT:
    case POR_ALERT:
    case ALERT_CANCEL_PRINT_ACK:
      processEventData(CLEAR_EVENT);
      return;
    case PAPER_OUT_RESOLVED:
      // Noted even when no paper-out entry is open, because syncReasons uses the flag to hold back
      // the paper-out reason.
      mPaperLoaded = true;
      processEventData(DISMISS_PAPER_OUT);
      return;
    // ERROR_START and ERROR_END frame a fresh list of the printer's errors. The start zeroes the
    // flag of recoverable entries, a code reported in between sets its flag to 1, and the end
    // dismisses the showing dialogs still at 0. With 0x2E3001 and 0x2E9001 open and only the first
    // repeated, the second is dismissed.
    case ERROR_START:
      if (!mMapEvents.empty()) processEventData(RESET_EVENT_ZERO);
      return;
    case ERROR_END:
      processEventData(DELETE_EVENT_ZERO);
      return;
    case ALERT_PAGE_EJECT:
    case ERROR_PAGE_EJECT: {
      getInkLevels();
      if (!mJob) return;
      // The reminder tests the count before this page is added. A count of 20000 becomes 20001 and
      // raises the reminder, provided kReminderFrom is no higher than 20000.
      const int n = mJob->getTotalPagesPrinted();
      mJob->setTotalPagesPrinted(n + 1);
      if (n >= kReminderFrom && n % 1000 == 0) {
        JETRACE("totalPagesPrinted = %d. Calling validateEventCode()", n);
        addNewEventData(PAGE_COUNT_REMINDER, STATE_UPDATE);
      }
      return;
    }
    default:
      break;
  }
  // Paper-out has come again, so its reason may be shown once more.
  if (isMediaEmpty(eventtexts::describe(code).reason)) mPaperLoaded = false;
  const int state = parseEventState(code);
  // A fatal error makes the lesser dialogs pointless; they are dismissed before its own is added,
  // while earlier fatal entries stay.
  if (state == STATE_FATAL) {
    JETRACE("mEventState = STATE_FATAL. Clear previous events.");
    processEventData(CLEAR_EVENT);
  }
  addNewEventData(code, state);
  auto it = mMapEvents.find(code);
  // Marks the code as still current, so the next ERROR_END does not sweep it away.
  if (it != mMapEvents.end()) it->second->setEventFlag(1);
  processEventData(NEW_EVENT);
}

void EventHandler::errorLine(unsigned code) {
  statuslines::write(statuslines::eventLine(mVUZClient->getSimpleMessage(code), code));
}

// The reasons of the open events are the ones CUPS shows; paper reported
// loaded clears the paper-out reason even while a paper-out entry stays
// open (its dialog closed but not dismissed), until paper-out comes again.
void EventHandler::syncReasons() {
  std::set<std::string> wanted;
  for (const auto& e : mMapEvents) {
    const char* reason = eventtexts::describe(e.first).reason;
    if (!reason || (mPaperLoaded && isMediaEmpty(reason))) continue;
    // Being a set, it holds one copy of a reason shared by several codes, and the reason is
    // dropped when the last of those entries has gone.
    wanted.insert(reason);
  }
  for (const std::string& r : wanted) {
    if (!mReasons.count(r)) statuslines::raiseReason(r);
  }
  for (const std::string& r : mReasons) {
    if (!wanted.count(r)) statuslines::dropReason(r);
  }
  // mReasons now matches what has been written, which the next call compares against. Going from
  // {a, b} to {b, c} raises c, drops a and writes nothing for b.
  mReasons.swap(wanted);
}

void EventHandler::addNewEventData(unsigned code, int state) {
  auto it = mMapEvents.find(code);
  if (it == mMapEvents.end()) {
    EventData* d = new EventData;
    // Kept here even after the map entry is erased, since mCurrentEventData may still point to the
    // record.
    mRecords.push_back(d);
    mCurrentEventData = d;
    const unsigned ticket = mVUZClient->showError(code, 0);
    mLastErrorTicket = ticket;
    errorLine(code);
    d->setEventCode(code);
    d->setTicketID(ticket);
    d->setEventState(state);
    d->setDialogStatus(query(ticket));
    mMapEvents[code] = d;
    JETRACE("event = %x successfully added to Map", code);
    return;
  }
  // A repeated code: its own entry's dialog decides.
  EventData* e = it->second;
  // A cancelled dialog makes the job fatal. A recoverable error whose dialog was merely closed is
  // shown again under a new ticket, since the condition persists. While the dialog is still
  // showing, a repeat opens no second one.
  e->setDialogStatus(query(e->getTicketID()));
  if (e->getDialogStatus() == CLOSED_CANCEL) {
    e->setEventState(STATE_FATAL);
    mEventState.store(STATE_FATAL);
  } else if (e->getEventState() == STATE_RECOVERABLE && e->getDialogStatus() == CLOSED) {
    const unsigned ticket = mVUZClient->showError(code, 0);
    mLastErrorTicket = ticket;
    e->setTicketID(ticket);
    errorLine(code);
  }
}

// Walks the open events once for the given pass and then settles the overall state. An empty map
// returns at once and leaves the state as it is.
void EventHandler::processEventData(int pass) {
  if (mMapEvents.empty()) return;
  mIterator = mMapEvents.begin();
  while (mIterator != mMapEvents.end()) {
    EventData* e = mIterator->second;
    JETRACE("code=%x ticket=%u state=%d dialogStatus=%d flag=%d", e->getEventCode(), e->getTicketID(),
            e->getEventState(), e->getDialogStatus(), e->getEventFlag());
    // No entry needs work in this pass; it exists for the state computation after the loop.
    if (pass == NEW_EVENT) {
      JETRACE("NEW_EVENT");
      break;
    }
    if (pass == CLEAR_EVENT) {
      if (e->getEventState() == STATE_FATAL) {
        ++mIterator;
      } else {
        dismissDialog(e->getTicketID());
        // erase returns the following entry, which is why this branch does not advance the
        // iterator itself.
        mIterator = mMapEvents.erase(mIterator);
      }
      continue;
    }
    // Entries that are not recoverable keep their flag and go on to the dialog query below.
    if (pass == RESET_EVENT_ZERO && e->getEventState() == STATE_RECOVERABLE) {
      e->setEventFlag(0);
      ++mIterator;
      continue;
    }
    e->setDialogStatus(query(e->getTicketID()));
    bool removed = false;
    if (e->getDialogStatus() == SHOWING && pass == DELETE_EVENT_ZERO && e->getEventFlag() == 0) {
      JETRACE("DELETE_EVENT_ZERO: dismiss eventFlag=0");
      dismissDialog(e->getTicketID());
      mIterator = mMapEvents.erase(mIterator);
      removed = true;
    } else if (e->getDialogStatus() == SHOWING && pass == DISMISS_PAPER_OUT && isPaperOutCode(e->getEventCode())) {
      JETRACE("DISMISS_PAPER_OUT: dismiss PaperOut dialog");
      dismissDialog(e->getTicketID());
      mIterator = mMapEvents.erase(mIterator);
      // This value stands if no event is left open; otherwise the check after the loop replaces it
      // with the lowest state of the remaining entries.
      mEventState.store(STATE_UPDATE);
      break;
    } else if (e->getDialogStatus() == CLOSED_CANCEL) {
      JETRACE("dialogStatus = CLOSED_CANCEL. Change eventState to STATE_FATAL");
      // Only the entry is changed here; the check after the loop finds it as the lowest state and
      // makes the whole job fatal.
      e->setEventState(STATE_FATAL);
      break;
    }
    if (mMapEvents.empty()) {
      JETRACE("mMapEvents size is 0. Reset eventState to STATE_NORMAL.");
      mEventState.store(STATE_NORMAL);
    }
    // After an erase the iterator is already on the next entry; advancing again would skip it or
    // run past the end.
    if (!removed) ++mIterator;
  }
  if (mEventState.load() != STATE_FATAL) checkEventHandlerFinalState();
}

// Lower values are the more severe ones, so the minimum over the open events wins. With nothing
// open the state is left unchanged.
void EventHandler::checkEventHandlerFinalState() {
  if (mMapEvents.empty()) return;
  int state = STATE_NORMAL;
  for (const auto& e : mMapEvents) {
    if (e.second->getEventState() < state) state = e.second->getEventState();
  }
  mEventState.store(state);
}

std::map<unsigned, EventData> EventHandler::openEvents() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  std::map<unsigned, EventData> out;
  // The records are copied by value under the lock, so the caller's map is unaffected by later
  // events.
  for (const auto& e : mMapEvents) out[e.first] = *e.second;
  return out;
}

InkLevels EventHandler::inkLevels() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return *mInkLevels;
}
