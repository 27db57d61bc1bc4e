/*
 * Carries a job through a chain of phases, from waking and locking the printer through sending
 * pages or a maintenance request to ending the job and cleaning up. Each phase has a precond that
 * says whether it may run, an execute that does the work on the shared PrintEngine, and a postcond
 * that says whether the chain may go on as usual. Failure travels in two ways: the engine's event
 * state is common to the whole job, while state flag and error phase belong to one phase and the
 * error phase is handed to the next. What was locked or started is marked on the engine, so the
 * later phases undo only that. The factory builds and owns one chain for printing and one for
 * maintenance.
 */
#include "engine/phases.h"

#include <chrono>
#include <string>
#include <vector>

#include "destination/destination.h"
#include "engine/printengine.h"
#include "events/eventhandler.h"
#include "events/statuslines.h"
#include "jelog.h"
#include "jobengine/jobsettings.h"
#include "jobengine/pagedata.h"

namespace {

const char kSrc[] = "src/PrintEnginePhase.cpp";

using Clock = std::chrono::steady_clock;

// Polls the printer's completion of the job: true when it reported it
// within the bound; false when the bound ran out or the job was terminated.
bool awaitCompletion(PrintEngine* pe) {
  JETRACE("calling doQueryJobsCompleted()");
  // A steady clock keeps the bound correct when the system time is changed during the wait.
  const auto deadline = Clock::now() + pe->times().completionBound;
  // Only the value 1 keeps the wait going; any other result counts as complete. The query comes
  // before the deadline test, so the printer is asked at least once even with a bound of zero.
  while (pe->doQueryJobsCompleted() == 1) {
    JETRACE("doQueryJobsCompleted failed. sleeping...");
    if (Clock::now() >= deadline) {
      JEERROR("the printer did not report the job complete in time");
      statuslines::write("ERROR: the printer did not report the job complete\n");
      return false;
    }
    // A pause that was cut short ends the wait without an ERROR line, unlike the deadline above.
    if (!pe->pause(pe->times().completionPoll)) return false;
  }
  return true;
}

}  // namespace

// ---- base ----

PrintEnginePhase::PrintEnginePhase() : mNext(nullptr), mPhaseString(""), mStateFlag(PASS), mErrorPhase(0) {}
// Deleting a phase deletes all that follow it, so only the head of a chain may be deleted, and a
// phase must not belong to two chains.
PrintEnginePhase::~PrintEnginePhase() { delete mNext; }

// Takes ownership of the next phase. A successor set earlier is not deleted here.
void PrintEnginePhase::setNext(PrintEnginePhase* next) { mNext = next; }
PrintEnginePhase* PrintEnginePhase::nextPhase() const { return mNext; }
bool PrintEnginePhase::hasNextPhase() const { return mNext != nullptr; }
int PrintEnginePhase::getStateFlag() const { return mStateFlag.load(); }
// The flag goes through load and store because it can be set while execute() runs; MidJob reads it
// again around each line to notice a cancel.
void PrintEnginePhase::setStateFlag(int flag) {
  JETRACE("%s stateFlag=%d", mPhaseString, flag);
  mStateFlag.store(flag);
}
int PrintEnginePhase::getErrorPhaseFlag() const { return mErrorPhase; }
void PrintEnginePhase::setErrorPhaseFlag(int phase) {
  JETRACE("%s errorPhase=%d", mPhaseString, phase);
  mErrorPhase = phase;
}
const char* PrintEnginePhase::getPhaseString() const { return mPhaseString; }
// Keeps the pointer, not a copy, so the name must outlive the phase; the constructors pass string
// literals.
void PrintEnginePhase::setPhaseString(const char* name) { mPhaseString = name; }

// A phase that may not run still hands its error phase on. Without that, EndJob::precond() could
// not tell that the trouble began in PrePrint and would rely on the started mark alone.
int PrintEnginePhase::runUnlessFatal(int eventState, bool log) {
  const int result = (eventState != STATE_FATAL && getStateFlag() != FAIL) ? 1 : 0;
  if (!result) {
    if (log) JETRACE("currentEventState = STATE_FATAL or stateFlag = FAIL");
    if (mNext) mNext->setErrorPhaseFlag(mErrorPhase);
  }
  if (log) JETRACE("end. result = %d", result);
  return result;
}

// The earliest failing phase wins: a code already received is passed on and this phase's own is
// used only when there is none. After a fatal PrePrint, MidJob receives PREPRINTPHASE and hands
// the same value, not MIDJOBPHASE, to EndJob.
void PrintEnginePhase::recordFatal(int eventState, int code, const char* line) {
  if (eventState != STATE_FATAL || !mNext) return;
  JETRACE("%s", line);
  mNext->setErrorPhaseFlag(mErrorPhase ? mErrorPhase : code);
}

// ---- Initialize ----

InitializePrintEnginePhase::InitializePrintEnginePhase() { setPhaseString("InitializePrintEnginePhase"); }
int InitializePrintEnginePhase::precond(int) { return 1; }

// A fatal state also records where the failure began; a FAIL flag alone stops the chain without
// naming a phase to the next one.
int InitializePrintEnginePhase::postcond(int eventState) {
  int result = 1;
  if (eventState == STATE_FATAL) {
    JETRACE("currentEventState = STATE_FATAL or stateFlag = FAIL");
    if (mNext) {
      if (mErrorPhase == 0) JETRACE("setting errorPhase = INITIALIZEPHASE");
      mNext->setErrorPhaseFlag(mErrorPhase ? mErrorPhase : INITIALIZEPHASE);
    }
    result = 0;
  } else if (getStateFlag() == FAIL) {
    JETRACE("currentEventState = STATE_FATAL or stateFlag = FAIL");
    result = 0;
  }
  JETRACE("end. result = %d", result);
  return result;
}

int InitializePrintEnginePhase::execute(PrintEngine* pe) {
  JETRACE("enter");
  pe->initializeEventHandler();
  int r = pe->doPowerSaveOn();
  if (r == 1) {
    JETRACE("end. doPowerSaveOn() failed. result=%d", r);
    setStateFlag(FAIL);
    return 1;
  }
  // Here any nonzero result is a failure, while the power call above fails only on 1.
  r = pe->doDataLoopBack();
  if (r != 0) {
    JETRACE("end. doDataLoopBack() failed. result=%d", r);
    setStateFlag(FAIL);
    return r;
  }
  // Maintenance needs neither queue settings nor a print engine library. For printing, the
  // attributes must be resolved before the library is loaded, since they decide which one it is,
  // and the write callback is set before any later phase starts a document.
  if (pe->getPrintMode() == PRINT_MODE) {
    pe->initializeConflictSettingsManager();
    pe->doResolveAttributes();
    if (!pe->attributesResolved()) {
      setStateFlag(FAIL);
      return 1;
    }
    pe->loadLibrary();
    pe->mDIZ->setIOWrite(&PrintEngine::SendPrintData);
  }
  JETRACE("end. all hdc calls are successful. result=%d", 0);
  setStateFlag(PASS);
  return 0;
}

// ---- DeviceValidation ----

DeviceValidationPrintEnginePhase::DeviceValidationPrintEnginePhase() {
  setPhaseString("DeviceValidationPrintEnginePhase");
}
int DeviceValidationPrintEnginePhase::precond(int eventState) { return runUnlessFatal(eventState, true); }
// A printer that was not validated (refused or never granted the lock, a
// failed check, a terminate) takes the job straight to clean-up: nothing
// may be started or printed on it.
int DeviceValidationPrintEnginePhase::postcond(int eventState) {
  recordFatal(eventState, DEVICEVALIDATIONPHASE, "setting errorPhase = DEVICEVALIDATIONPHASE");
  const int result = getStateFlag() == FAIL ? 0 : 1;
  if (!result) JETRACE("device validation failed: on to clean-up");
  return result;
}

int DeviceValidationPrintEnginePhase::execute(PrintEngine* pe) {
  JETRACE("begin");
  const auto& t = pe->times();
  // The printer's state, waited out while it is recoverable.
  auto deadline = Clock::now() + t.stateWaitBound;
  // Each round reads the printer's properties afresh and, for a print job, resolves the settings
  // against them again, so a change made during the wait, such as other paper, is taken into
  // account.
  do {
    const int r = pe->doGetDeviceProperties();
    if (r == 1) {
      JETRACE("doGetDeviceProperties() failed. result=%d", r);
      setStateFlag(FAIL);
      return 1;
    }
    if (pe->getPrintMode() == PRINT_MODE) {
      pe->doResolveConflictSettings();
      pe->doUpdateTotalPagesPrinted();
    }
    if (pe->doGetCurrentEventState() == STATE_FATAL) {
      JETRACE("currentEventState = STATE_FATAL. setStateFlag = FAIL");
      setStateFlag(FAIL);
      return 1;
    }
    const bool waited = pe->pause(t.pollPause);
    // The state is read after the pause, so an event that arrives meanwhile counts. A printer that
    // is not in a recoverable state leaves the loop after one round.
    if (pe->doGetCurrentEventState() != STATE_RECOVERABLE) break;
    if (!waited || Clock::now() >= deadline) {
      JEERROR("the printer stayed in a recoverable state; giving up");
      if (!pe->terminated()) statuslines::write("ERROR: the printer did not become ready\n");
      // Making the state fatal, besides the FAIL flag, lets postcond() record this phase as the
      // origin of the failure.
      pe->doSetCurrentEventState(STATE_FATAL);
      setStateFlag(FAIL);
      return 1;
    }
  } while (true);

  int r = pe->doLockPrinter();
  if (r != 0) {
    JETRACE("doLockPrinter() failed. result=%d", r);
    setStateFlag(FAIL);
    return r;
  }
  // Marked as soon as the lock is held, so that CleanUp unlocks the printer whichever later step
  // fails. The early return above leaves the mark unset, and CleanUp then does not unlock.
  pe->markPrinterLocked();
  pe->doRegisterForAlerts();
  pe->doSetupJobParameters();

  // Paper, waited for.
  deadline = Clock::now() + t.stateWaitBound;
  // Remembers what was last reported, so that the status line is written only on a change:
  // readings of empty, empty, loaded give one report of empty and one that ends it.
  bool mediaEmpty = false;
  for (;;) {
    const int s = pe->doQueryPaperStatus();
    if (pe->doGetCurrentEventState() == STATE_FATAL) {
      JETRACE("currentEventState = STATE_FATAL. call doClearPaperOut()");
      pe->doClearPaperOut();
      if (mediaEmpty) statuslines::mediaEmpty(false);
      setStateFlag(FAIL);
      return 1;
    }
    // The paper reading drives the event state, and the state drives the loop: no paper makes it
    // recoverable and waits another round, paper makes it normal and ends the wait.
    pe->doSetCurrentEventState(s != 0 ? STATE_RECOVERABLE : STATE_NORMAL);
    if (s != 0 && !mediaEmpty) statuslines::mediaEmpty(true);
    if (s == 0 && mediaEmpty) statuslines::mediaEmpty(false);
    mediaEmpty = s != 0;
    const bool waited = pe->pause(t.pollPause);
    if (pe->doGetCurrentEventState() != STATE_RECOVERABLE) break;
    if (!waited || Clock::now() >= deadline) {
      JEERROR("no paper; giving up");
      if (!pe->terminated()) statuslines::write("ERROR: no paper was loaded\n");
      pe->doSetCurrentEventState(STATE_FATAL);
      pe->doClearPaperOut();
      if (mediaEmpty) statuslines::mediaEmpty(false);
      setStateFlag(FAIL);
      return 1;
    }
  }
  // The loop can end with the report still open when the event state changed during the pause, so
  // it is withdrawn here.
  if (mediaEmpty) statuslines::mediaEmpty(false);
  pe->doClearPaperOut();
  r = pe->doSetPageCount();
  JETRACE("end. result = %d", r);
  return r;
}

// ---- PrePrint ----

PrePrintEnginePhase::PrePrintEnginePhase() { setPhaseString("PrePrintEnginePhase"); }
int PrePrintEnginePhase::precond(int eventState) { return runUnlessFatal(eventState, true); }
// A job the printer did not start goes to clean-up: no pages, no end of a
// job that does not exist.
int PrePrintEnginePhase::postcond(int eventState) {
  // Returns 0 only when the printer never started the job. If the job started but the document did
  // not, the chain goes on: MidJob refuses because the state is fatal, and EndJob still runs to
  // end the printer job.
  recordFatal(eventState, PREPRINTPHASE, "setting errorPhase = PREPRINTPHASE");
  return mNotStarted ? 0 : 1;
}

int PrePrintEnginePhase::execute(PrintEngine* pe) {
  JETRACE("begin");
  if (pe->terminated()) {
    JETRACE("terminated before the printer job started");
    mNotStarted = true;
    setStateFlag(FAIL);
    return 1;
  }
  const int started = pe->doStartJob();
  if (started != 0) {
    JEERROR("the printer did not start the job: result %d", started);
    mNotStarted = true;
    setStateFlag(FAIL);
    return 1;
  }
  JETRACE("doStartJob() is successful");
  // Whatever happens from here, EndJob ends the printer job.
  pe->markPrinterJobStarted();
  // The mark lets EndJob::precond() admit the phase even after a fatal error. EndJob is found by
  // its type, so its distance from this phase in the chain does not matter.
  for (PrintEnginePhase* p = mNext; p; p = p->nextPhase()) {
    if (auto* end = dynamic_cast<EndJobPrintEnginePhase*>(p)) end->setPrinterJobStarted();
  }
  setStateFlag(PASS);
  pe->initializeSpool();
  pe->spoolStart();
  int result = 1;
  if (pe->mDIZ && pe->mDIZ->startDoc()) {
    JETRACE("DIZ->startDoc() is successful");
    setStateFlag(PASS);
    result = 0;
  } else {
    // No page can start in a document the engine did not start: say what
    // it refused, once, and let EndJob end the printer job.
    const std::string what = pe->mDIZ ? pe->mDIZ->refusal() : std::string();
    statuslines::write("ERROR: The print engine did not start the document" +
                       (what.empty() ? std::string() : "; it refused " + what) + ". The job was not printed.\n");
    setStateFlag(FAIL);
    pe->doSetCurrentEventState(STATE_FATAL);
  }
  JETRACE("end. result=%d", result);
  return result;
}

// ---- MidJob ----

MidJobPrintEnginePhase::MidJobPrintEnginePhase() : mPageData(nullptr) { setPhaseString("MidJobPrintEnginePhase"); }
int MidJobPrintEnginePhase::precond(int eventState) { return runUnlessFatal(eventState, true); }
int MidJobPrintEnginePhase::postcond(int eventState) {
  recordFatal(eventState, MIDJOBPHASE, "setting errorPhase = MIDJOBPHASE");
  return 1;
}

int MidJobPrintEnginePhase::execute(PrintEngine* pe) {
  JETRACE("begin");
  JobSettings* job = pe->mJob;
  Destination* diz = pe->mDIZ;
  const int bytesPerLine = job->getBytesPerLine();
  const int width = job->getPrintableWidth();
  const int height = job->getPrintableHeight();
  // One tenth of the height after raising it to the next hundred: 3250 gives 3300 / 10 = 330, and
  // 3300 gives 340. A page of that many lines therefore reaches at most 90 percent in the loop,
  // and 100 is shown at the end. A height of 0 gives 10, so the remainder below has a divisor.
  const int step = ((height / 100) * 100 + 100) / 10;
  // One buffer serves every line of every page. It has at least one byte, so its data pointer
  // stays usable when the line size is zero or negative.
  std::vector<unsigned char> line(bytesPerLine > 0 ? static_cast<size_t>(bytesPerLine) : 1);
  pe->doShowProgress();
  // A terminate that came before this phase ends its pages at once.
  if (pe->terminated()) setStateFlag(CANCELLED);
  // Becomes 0 once any page has been ended successfully, so a job without pages returns 1.
  int result = 1;
  // A page the engine refused is skipped so the rest still print, but the
  // job must not then be reported as printed.
  bool pageRefused = false;
  int pageNo = 0;
  while (job->hasPage()) {
    ++pageNo;
    JETRACE("printEngine->mJob->hasPage() is true");
    pe->updatePageInfo();
    mPageData = job->getPage();
    if (!mPageData) {
      // The job record could not give the page (it said why): the job
      // did not print.
      JEERROR("mPageData is NULL");
      pageRefused = true;
      break;
    }
    JETRACE("calling pe->mDIZ->startPage()");
    unsigned lineNo = 0;
    // Marks this page as given up, by a cancel or by a band the engine did not take; endPage() is
    // told so, and the page is then not counted through pageEnded().
    bool cancelled = false;
    if (!diz || !diz->startPage()) {
      JEERROR("DIZ->startPage() failed; the page is skipped");
      const std::string what = diz ? diz->refusal() : std::string();
      statuslines::write("ERROR: The print engine refused page " + std::to_string(pageNo) +
                         (what.empty() ? std::string() : " (" + what + ")") + "; it was not printed\n");
      pageRefused = true;
      continue;
    }
    while (mPageData->hasLine()) {
      JETRACE("mPageData->hasLine is true");
      if (getStateFlag() == CANCELLED) {
        JETRACE("StateFlag is CANCELLED");
        pe->doSetCurrentEventState(STATE_FATAL);
        pe->cancel();
        cancelled = true;
        break;
      }
      // The state is tested first, so no further line is fetched once it is fatal. A result of
      // zero or less from getLine() ends the page without marking it as given up.
      if (pe->doGetCurrentEventState() == STATE_FATAL || mPageData->getLine(line.data()) <= 0) {
        JETRACE("current event state is fatal or mPageData->getLine < 0");
        break;
      }
      JETRACE("current event state not fatal and mPageData->getLine > 0");
      if (!diz->sendBand(line.data(), lineNo, static_cast<unsigned>(width), static_cast<unsigned>(bytesPerLine))) {
        JEERROR("DIZ->sendBand() failed");
        cancelled = true;
        break;
      }
      pe->reportTakenPages();
      ++lineNo;
      if (lineNo % static_cast<unsigned>(step) == 0) {
        const int status = pe->doQueryDialogStatus();
        if (status == SHOWING) {
          JETRACE("call printEngine->doUpdateProgress()");
          pe->doUpdateProgress((lineNo / static_cast<unsigned>(step)) * 10);
        } else if (status == CLOSED_CANCEL) {
          JETRACE("Cancel is done from Print Progress dialog");
          // There is no break here: the fatal state ends the line loop at its next round and the
          // page loop after endPage().
          pe->doSetCurrentEventState(STATE_FATAL);
          pe->cancel();
          cancelled = true;
        }
      }
      // Tested again after sending, so a cancel that arrives during the band ends the page even
      // when this was its last line.
      if (getStateFlag() == CANCELLED) {
        JETRACE("StateFlag is CANCELLED");
        pe->doSetCurrentEventState(STATE_FATAL);
        pe->cancel();
        cancelled = true;
        break;
      }
    }
    // A page that was started is ended also when it was given up. The flag updates below spare
    // CANCELLED, which would otherwise be lost to the PASS of this page.
    if (diz->endPage(cancelled)) {
      JETRACE("mDIZ->endPage() returned true");
      if (!cancelled) pe->pageEnded();
      if (getStateFlag() != CANCELLED) setStateFlag(PASS);
      result = 0;
      if (pe->doGetCurrentEventState() == STATE_FATAL) {
        JETRACE("current event state is fatal. break the loop...");
        break;
      }
    } else {
      if (getStateFlag() != CANCELLED) setStateFlag(FAIL);
      JETRACE("DIZ->endPage() returned false");
    }
  }
  // Set after the loop because later pages overwrite the flag: if page 2 of 3 is refused, page 3
  // sets PASS, and only this line turns the outcome back to FAIL.
  if (pageRefused && getStateFlag() != CANCELLED) setStateFlag(FAIL);
  if (pe->doQueryDialogStatus() == SHOWING) {
    JETRACE("dialogStatus = SHOWING. call updateProgess()");
    pe->doUpdateProgress(100);
  }
  JETRACE("end. result=%d", result);
  return result;
}

// ---- EndJob ----

EndJobPrintEnginePhase::EndJobPrintEnginePhase() { setPhaseString("EndJobPrintEnginePhase"); }

// Runs in a normal state, and after a failure only when the printer may have a job open: the
// trouble began in PrePrint or MidJob, or PrePrint marked the job as started.
int EndJobPrintEnginePhase::precond(int eventState) {
  if (eventState != STATE_FATAL && getStateFlag() != FAIL) return 1;
  if (mErrorPhase == PREPRINTPHASE || mErrorPhase == MIDJOBPHASE || mPrinterJobStarted) {
    JETRACE("allow enter endjob phase");
    return 1;
  }
  JETRACE("currentEventState = STATE_FATAL or stateFlag = FAIL");
  return 0;
}

int EndJobPrintEnginePhase::postcond(int eventState) {
  recordFatal(eventState, ENDJOBPHASE, "setting errorPhase = ENDJOBPHASE");
  return 1;
}

int EndJobPrintEnginePhase::execute(PrintEngine* pe) {
  JETRACE("enter");
  // The document is closed while the spool still exists; only then is the spool cancelled or
  // flushed, and deleted in both cases.
  const bool ok = pe->mDIZ && pe->mDIZ->endDoc(false);
  // A job that was cancelled or terminated drops what is still spooled.
  if (pe->terminated() || pe->doGetCurrentEventState() == STATE_FATAL) pe->spoolCancel();
  else pe->spoolFlush();
  pe->deleteSpool();
  bool completed = true;
  // Only a job the printer started is ended (and waited for).
  if (pe->printerJobStarted() && pe->doEOJ() == 0) {
    completed = awaitCompletion(pe);
    if (completed) setStateFlag(PASS);
  }
  // Success needs both a closed document and a completed job. The flag set here replaces the PASS
  // set above, so an endDoc() that failed ends as FAIL even when the printer reports completion.
  const int result = ok && completed ? 0 : 1;
  setStateFlag(result == 0 ? PASS : FAIL);
  JETRACE("end. result=%d", result);
  return result;
}

// ---- Maintenance ----

MaintenancePrintEnginePhase::MaintenancePrintEnginePhase() { setPhaseString("MaintenancePrintEnginePhase"); }
int MaintenancePrintEnginePhase::precond(int eventState) { return runUnlessFatal(eventState, false); }
int MaintenancePrintEnginePhase::postcond(int eventState) {
  recordFatal(eventState, MAINTENANCEPHASE, "setting errorPhase = MAINTENANCEPHASE");
  return 1;
}

// The print mode selects the request. A failed request is only traced, and execute() does not use
// the returned mode, so a job that was started is ended in either case.
int MaintenancePrintEnginePhase::executeMaintenanceJob(PrintEngine* pe) {
  const int mode = pe->getPrintMode();
  int r = 0;
  switch (mode) {
    case 1: if ((r = pe->doAlignmentJob()) == 1) JETRACE("doAlignmentJob failed."); break;
    case 2: if ((r = pe->doCleanNozzleJob()) == 1) JETRACE("doCleanNozzleJob failed."); break;
    case 3: if ((r = pe->doDeepClean()) == 1) JETRACE("doDeepClean failed."); break;
    case 4: if ((r = pe->doFWTestPage()) == 1) JETRACE("doFWTestPage failed."); break;
    default: JETRACE("end. "); return 0;
  }
  JETRACE("end. ");
  return mode;
}

int MaintenancePrintEnginePhase::execute(PrintEngine* pe) {
  JETRACE("begin");
  // Any refusal, not only a failed request: a job the printer did not
  // start gets no maintenance data and no end of job.
  int r = pe->doStartJob();
  if (r != 0) {
    setStateFlag(FAIL);
    JETRACE("end. HDC StartJob failed. result=%d", r);
    return 1;
  }
  pe->markPrinterJobStarted();
  executeMaintenanceJob(pe);
  // The printer performs the job meanwhile; a terminate ends the pause.
  pe->pause(pe->times().maintenancePause);
  JETRACE("calling doEOJ");
  int result = 1;
  if (pe->doEOJ() == 0) {
    if (awaitCompletion(pe)) {
      setStateFlag(PASS);
      result = 0;
    } else {
      setStateFlag(FAIL);
    }
  }
  JETRACE("end. result=%d", result);
  return result;
}

// ---- CleanUp ----

CleanUpPrintEnginePhase::CleanUpPrintEnginePhase() { setPhaseString("CleanUpPrintEnginePhase"); }
// Admitted in any state, because it releases what the earlier phases acquired, however far the job
// came.
int CleanUpPrintEnginePhase::precond(int) { return 1; }
int CleanUpPrintEnginePhase::postcond(int) { return 1; }

int CleanUpPrintEnginePhase::execute(PrintEngine* pe) {
  JETRACE("begin");
  if (pe->doGetCurrentEventState() == STATE_FATAL) {
    JETRACE("currentEventState = STATE_FATAL. call doClearPaperOut()");
    pe->doClearPaperOut();
  }
  // A spool left by a chain that skipped EndJob.
  if (gSpool) {
    pe->spoolCancel();
    pe->deleteSpool();
  }
  // A printer this job never locked may be another host's: leave it be.
  int r = 0;
  if (pe->printerLocked()) {
    // Alerts are unregistered while the lock is still held, the reverse of the order in which
    // DeviceValidation set them up.
    pe->doUnregisterForAlerts();
    r = pe->doUnlockPrinter();
  } else {
    JETRACE("the printer was not locked: no unlock");
  }
  if (pe->getPrintMode() == PRINT_MODE) {
    // Mirrors Initialize, which creates the library and the settings manager only in print mode.
    pe->unloadLibrary();
    pe->deleteConflictSettingsManager();
    if (pe->doQueryDialogStatus() == SHOWING) {
      JETRACE("dialogStatus = SHOWING. call dismissProgress()");
      pe->doDismissProgress();
    }
  }
  // Comes last because the settings manager borrows the event handler, and the state and dialog
  // calls above may still need it.
  pe->deleteEventHandler();
  JETRACE("end. result = %d", r);
  return r;
}

// ---- factory ----

PrintEnginePhaseFactory::PrintEnginePhaseFactory() {
  setNormalPrintPhase();
  setMaintenancePrintPhase();
}

// The map holds only the head of each chain; deleting the head deletes the rest through the phase
// destructor.
PrintEnginePhaseFactory::~PrintEnginePhaseFactory() {
  for (auto& e : mPhases) delete e.second;
}

namespace {
// Links the phases in the order given and returns the first. The list must not be empty, since its
// first element is read without a test.
PrintEnginePhase* chain(std::initializer_list<PrintEnginePhase*> phases) {
  PrintEnginePhase* prev = nullptr;
  for (PrintEnginePhase* p : phases) {
    if (prev) prev->setNext(p);
    prev = p;
  }
  return *phases.begin();
}
}  // namespace

void PrintEnginePhaseFactory::setNormalPrintPhase() {
  mPhases[NORMAL_PRINT] = chain({new InitializePrintEnginePhase, new DeviceValidationPrintEnginePhase,
                                 new PrePrintEnginePhase, new MidJobPrintEnginePhase, new EndJobPrintEnginePhase,
                                 new CleanUpPrintEnginePhase});
}

// Builds its own phase objects rather than reusing those of the print chain, because each phase
// has one successor and is deleted by its predecessor.
void PrintEnginePhaseFactory::setMaintenancePrintPhase() {
  mPhases[MAINTENANCE_PRINT] = chain({new InitializePrintEnginePhase, new DeviceValidationPrintEnginePhase,
                                      new MaintenancePrintEnginePhase, new CleanUpPrintEnginePhase});
}

// Any mode other than PRINT_MODE gets the maintenance chain. The factory keeps ownership, so the
// caller must not delete the result or use it after the factory is gone.
PrintEnginePhase* PrintEnginePhaseFactory::getPhase(int printMode) {
  return mPhases[printMode == PRINT_MODE ? NORMAL_PRINT : MAINTENANCE_PRINT];
}
