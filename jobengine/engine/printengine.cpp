/*
 * Drives one job by walking a linked chain of phases: each step asks the phase's precond with the
 * event state, runs execute, then lets postcond choose between the next phase and the last one.
 * The phases call back into the do-operations, which forward to the device, the event handler, the
 * settings manager or the job record. cancel and terminate may arrive while start is running, so
 * the current phase and gSpool are changed under mEngineLock. Ended pages are remembered as spool
 * byte offsets and reported as the device takes the bytes. The result is derived from the
 * collected flags after the chain ends.
 */
#include "engine/printengine.h"

#include <cstring>

#include "destination/dizdestination.h"
#include "devcomm/deviceproperties.h"
#include "devcomm/hdcif.h"
#include "engine/conflictsettingsmanager.h"
#include "engine/phases.h"
#include "events/eventhandler.h"
#include "events/statuslines.h"
#include "jelog.h"
#include "jobengine/jobsettings.h"
#include "jobengine/printingoptions.h"

HDCIF* gHDC = nullptr;
Spool* gSpool = nullptr;

namespace {

const char kSrc[] = "src/PrintEngine.cpp";
const char kMidJob[] = "MidJobPrintEnginePhase";

// The mid-job phase is recognised by its phase string, so renaming that string changes how cancel
// and terminate act. A null phase counts as not mid-job.
bool isMidJob(PrintEnginePhase* p) { return p && std::strcmp(p->getPhaseString(), kMidJob) == 0; }

// Job type of the printer lock.
constexpr unsigned char kJobType = 1;

}  // namespace

PrintEngine::PrintEngine(JobSettings* job, PrintingOptions* options, HDCIF* device, DevicePropertiesIF* properties)
    : mHDC(device),
      mJob(job),
      mPrintingOptions(options),
      mDIZ(nullptr),
      mDeviceProperties(properties),
      mCurrentPhase(nullptr),
      mPrintMode(0),
      mConflictSettingsManager(nullptr),
      mEventHandler(nullptr),
      mTicketID(0) {
  // The global follows the engine constructed last.
  gHDC = device;
}

PrintEngine::~PrintEngine() {
  // A chain that ended between PrePrint and EndJob leaves its spool.
  if (gSpool) {
    // Cancelling comes first because deleteSpool joins the spool, and the join should not wait for
    // data nobody wants any more. Both steps precede the deletes below, since deleteSpool may
    // still report to the event handler.
    spoolCancel();
    deleteSpool();
  }
  delete mDIZ;
  delete mConflictSettingsManager;
  delete mEventHandler;
  delete mRetiredHandler;
}

// ---- the chain ----

void PrintEngine::setCurrentPhase(PrintEnginePhase* p) {
  std::lock_guard<std::mutex> lock(mEngineLock);
  mCurrentPhase = p;
}

void PrintEngine::observe(const char* step, int value) {
  if (mObserver && mCurrentPhase) mObserver(mCurrentPhase->getPhaseString(), step, value);
}

// Runs once per engine; a second call is refused before it touches any state. A mode outside 0 to
// 4, such as 7, runs as PRINT_MODE. The call returns when the chain has ended, and jobResult holds
// the outcome from then on.
void PrintEngine::start(int printMode) {
  if (mStarted.exchange(true)) {
    JEERROR("start was called before on this engine; refused");
    return;
  }
  if (printMode < 0 || printMode > 4) {
    JETRACE("end. invalid printing mode. setting to default print mode.");
    printMode = PRINT_MODE;
  } else if (printMode != PRINT_MODE) {
    JETRACE("end. valid return");
  }
  mPrintMode = printMode;
  JETRACE("Print mode: %d", printMode);

  PrintEnginePhaseFactory* factory = new PrintEnginePhaseFactory;
  setCurrentPhase(factory->getPhase(printMode));
  while (mCurrentPhase) {
    PrintEnginePhase* p = mCurrentPhase;
    const int pre = p->precond(doGetCurrentEventState());
    observe("precond", pre);
    // A skipped phase has neither execute nor postcond called. Skipping counts as a failure except
    // for clean-up, so a job whose phases were passed over does not end as printed.
    if (!pre) {
      if (std::strcmp(p->getPhaseString(), "CleanUpPrintEnginePhase") != 0) mFailed = true;
      setCurrentPhase(p->nextPhase());
      continue;
    }
    const int r = p->execute(this);
    observe("execute", r);
    if (p->getStateFlag() == FAIL) mFailed = true;
    // The state is read again because execute may have changed it; the value given to precond is
    // stale by now.
    const int state = doGetCurrentEventState();
    if (state == STATE_FATAL) mFailed = true;
    const int post = p->postcond(state);
    observe("postcond", post);
    // Observed after postcond, since that is where a fatal state writes its error phase into the
    // next phase.
    if (p->nextPhase()) observe("errorPhase", p->nextPhase()->getErrorPhaseFlag());
    if (post) {
      setCurrentPhase(p->nextPhase());
      continue;
    }
    mFailed = true;
    // Jumps to the end of the chain: with six phases and a refusal in the second, phases three to
    // five are passed over and the sixth runs. If the refusing phase is itself the last, the
    // result is null and the loop ends.
    PrintEnginePhase* last = p->nextPhase();
    while (last && last->hasNextPhase()) last = last->nextPhase();
    setCurrentPhase(last);
  }
  // Cleared before the factory goes, so that a late terminate finds no current phase and sets no
  // flag on one.
  setCurrentPhase(nullptr);
  delete factory;
  // Cancellation outranks failure: a terminated job usually has mFailed set too, yet is reported
  // as cancelled.
  if (mCancelled || mTerminated.load()) mJobResult = PE_JOB_CANCELLED;
  else mJobResult = mFailed ? PE_JOB_FAILED : PE_JOB_PRINTED;
  JETRACE("end");
}

// Mid-job the device is told to cancel. In other phases the event handler turns the request into a
// fatal state, which the chain meets at its next precond or postcond; with no handler, just the
// cancelled mark remains.
int PrintEngine::cancel() {
  mCancelled = true;
  bool midJob;
  {
    // The lock covers only the look at the phase. The device call below runs without it, so a slow
    // cancelJob does not hold up a phase change or terminate.
    std::lock_guard<std::mutex> lock(mEngineLock);
    midJob = isMidJob(mCurrentPhase);
  }
  if (midJob) {
    JETRACE("Cancel was done during MidJobPrintEnginePhase, call mHDC->cancelJob");
    return mHDC->cancelJob();
  }
  JETRACE("Cancel was not done during MidJobPrintEnginePhase, call mEventHandler->receivePEEvent");
  if (mEventHandler) mEventHandler->receivePEEvent(ALERT_SPOOLER_CANCEL);
  return 0;
}

// Stops a running chain in three steps: flag the current phase, cancel the spool, wake whatever is
// waiting. Returns the spool's cancel result, or 0 if there was no spool or it was already
// cancelled.
int PrintEngine::terminate() {
  int r = 0;
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(mEngineLock);
    // With no current phase mTerminated stays unset, so a call after the chain has ended does not
    // alter the outcome.
    if (mCurrentPhase) {
      running = true;
      mTerminated = true;
      if (isMidJob(mCurrentPhase)) {
        JETRACE("Call to terminate was done during MidJobPrintEnginePhase, set StateFlag to CANCELLED");
        // CANCELLED differs from FAIL, so start does not count this flag as a failure of the
        // phase.
        mCurrentPhase->setStateFlag(CANCELLED);
      } else {
        JETRACE("Call to terminate was not done during MidJobPrintEnginePhase, set StateFlag to FAIL");
        mCurrentPhase->setStateFlag(FAIL);
      }
    }
    if (gSpool && !mSpoolCancelled) {
      JETRACE("Call gSpool->cancel");
      mSpoolCancelled = true;
      r = gSpool->cancel();
    }
  }
  {
    // Taking mWaitLock closes the gap between pause testing mTerminated and going to sleep;
    // without it the notification could fall into that gap and the pause would run its full
    // length.
    std::lock_guard<std::mutex> lock(mWaitLock);
    mWake.notify_all();
  }
  // The device's own waits and retries (a lock another host holds, a
  // silent printer) end too.
  if (running && mHDC) mHDC->abortWaits();
  return r;
}

bool PrintEngine::pause(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(mWaitLock);
  // wait_for yields the predicate's value, hence the negation: true means the whole time passed
  // without termination. The predicate also sends spurious wake-ups back to waiting.
  return !mWake.wait_for(lock, d, [this] { return mTerminated.load(); });
}

// ---- do-operations ----

int PrintEngine::doGetCurrentEventState() {
  // Without a handler, as before it is created or after it is retired, the state reads as normal.
  const int s = mEventHandler ? mEventHandler->getCurrentEventState() : STATE_NORMAL;
  JETRACE("get current event state is %d", s);
  return s;
}

void PrintEngine::doSetCurrentEventState(int state) {
  if (mEventHandler) mEventHandler->setCurrentEventState(state);
}

void PrintEngine::doUpdateProgress(unsigned percent) {
  if (mEventHandler)
    mEventHandler->updateProgress(mTicketID, mJob->getPageNumber(), static_cast<int>(percent), percent == 100 ? 1 : 0);
}

void PrintEngine::doShowProgress() {
  // The dialog shows the page about to be printed: a page number of 0 appears as 1. The ticket is
  // kept for later updates, queries and the dismissal.
  if (mEventHandler) mTicketID = mEventHandler->showProgress(mJob->getPageNumber() + 1, 0, 0);
}

void PrintEngine::doGetInkLevels() {
  if (mEventHandler) mEventHandler->getInkLevels();
}

int PrintEngine::doQueryDialogStatus() {
  // A ticket of 0 means no progress dialog was opened, so there is nothing to ask.
  if (!mEventHandler || mTicketID == 0) return 0;
  return mEventHandler->query(mTicketID);
}

void PrintEngine::doDismissProgress() {
  if (mEventHandler) mEventHandler->dismissDialog(mTicketID);
}

void PrintEngine::doUpdateTotalPagesPrinted() {
  mJob->setTotalPagesPrinted(static_cast<int>(mDeviceProperties->getTotalPagesPrinted()));
}

void PrintEngine::doResolveConflictSettings() {
  if (mConflictSettingsManager) mConflictSettingsManager->resolve();
}

void PrintEngine::doResolveAttributes() {
  // Without a manager mAttributesOk keeps its initial true.
  if (mConflictSettingsManager) mAttributesOk = mConflictSettingsManager->resolveAttributes();
}

int PrintEngine::doPowerSaveOn() { return mHDC->powerSaveOn(); }
int PrintEngine::doPowerOn() { return mHDC->powerOn(); }
int PrintEngine::doDataLoopBack() { return mHDC->dataLoopBack(); }

int PrintEngine::doLockPrinter() {
  return mHDC->lock(kJobType, static_cast<unsigned char>(mDeviceProperties->getColorPlanes()), 0, 0,
                    static_cast<unsigned char>(getHDCPrintQualityMap(mJob->getPrintQuality())),
                    static_cast<unsigned char>(getHDCMediaTypeMap(mJob->getMediaType())),
                    static_cast<unsigned char>(getHDCPaperTrayMapSJ(mJob->getMediaTray())),
                    static_cast<unsigned char>(mJob->getPaperSize()));
}

int PrintEngine::doUnlockPrinter() { return mHDC->unLock(); }

int PrintEngine::doGetDeviceProperties() {
  const int r = mHDC->getDeviceProperties(mDeviceProperties);
  // Ink levels are refreshed even if the query failed; its result is still what the caller gets.
  doGetInkLevels();
  return r;
}

int PrintEngine::doRegisterForAlerts() { return mHDC->registerForAlerts(); }

int PrintEngine::doSetupJobParameters() {
  const int type = mJob->getDuplexType();
  // Duplex needs both a duplexer and a job that asks for it. Type 2 or 3 with support 1 gives 3;
  // type 2 without support, or type 1 with it, gives 0.
  const int duplex = (mDeviceProperties->getDuplexerSupport() == 1 && (type == 2 || type == 3)) ? 3 : 0;
  JETRACE("end. Mapping Duplex type to %d.", duplex);
  return mHDC->setupJobParameters(static_cast<int>(mDeviceProperties->getPaperPath()), mJob->getPaperSize(),
                                  getHDCPaperTrayMapSJ(mJob->getMediaTray()), duplex);
}

int PrintEngine::doQueryPaperStatus() {
  unsigned char status = 0;
  return mHDC->queryPaperStatus(status, static_cast<short>(mJob->getMediaTray()));
}

int PrintEngine::doUnregisterForAlerts() { return mHDC->unRegisterForAlerts(); }

int PrintEngine::doStartJob() {
  short id = 0;
  const int r = mHDC->startJob(id);
  // The id is stored in the job record because doEOJ and doQueryJobsCompleted read it from there.
  mJob->setPrinterJobID(id);
  JETRACE("end. returnValue = %d", r);
  return r;
}

int PrintEngine::doEOJ() { return mHDC->endJob(mJob->getPrinterJobID()); }
int PrintEngine::doQueryJobsCompleted() { return mHDC->queryJobsCompleted(mJob->getPrinterJobID()) != 0 ? 1 : 0; }
int PrintEngine::doSetPageCount() { return mHDC->setPageCount(0, 0); }
int PrintEngine::doAlignmentJob() { return mHDC->alignmentJob(); }
int PrintEngine::doCleanNozzleJob() { return mHDC->cleanNozzleJob(); }
int PrintEngine::doDeepClean() { return mHDC->deepClean(); }
int PrintEngine::doFWTestPage() { return mHDC->fwTestPage(); }
int PrintEngine::doClearPaperOut() { return mHDC->clearPaperOut(); }

// ---- maps ----

int PrintEngine::getHDCPrintQualityMap(int q) {
  switch (q) {
    case 1: return 1;
    case 2: return 2;
    case 3: case 4: return 3;
    default: return 255;
  }
}

int PrintEngine::getHDCMediaTypeMap(int m) {
  switch (m) {
    case 2: case 6: return 1;
    case 3: case 7: case 8: case 9: case 13: return 2;
    case 4: case 5: return 3;
    default: return 0;
  }
}

// Both the printer lock and the job setup map the tray here, so they name the same tray to the
// device. Trays other than 1 and 2 become 0x33.
int PrintEngine::getHDCPaperTrayMapSJ(int t) {
  switch (t) {
    case 1: return 0x30;
    case 2: return 0x32;
    default: return 0x33;
  }
}

int PrintEngine::getHDCPaperSizeMap(int s) {
  switch (s) {
    case 1: return 1;
    case 4: return 14;
    case 7: return 5;
    case 8: return 4;
    case 9: return 2;
    case 11: return 8;
    case 12: return 15;
    case 13: return 23;
    case 14: return 16;
    case 15: return 3;
    case 17: return 9;
    case 18: return 10;
    case 20: return 17;
    default: return 0;
  }
}

// ---- companions ----

int PrintEngine::getPrintMode() const {
  JETRACE("end. print mode =%d", mPrintMode);
  return mPrintMode;
}

void PrintEngine::initializeEventHandler() {
  // Maintenance jobs get fixed names. They must be set before the handler is built, because its
  // dialog client takes the queue, user, document and job id at construction.
  if (mPrintMode != PRINT_MODE) {
    JETRACE("mPrintMode != PRINT_MODE");
    mJob->setQueueName("Corvane");
    mJob->setDocumentName("maintenance");
    mJob->setUserName("user");
    mJob->setJobId("1");
  }
  // A repeated call keeps the existing handler and does not attach a second one.
  if (mEventHandler) return;
  if (mDialogFactory) {
    mEventHandler = new EventHandler(mJob, mDeviceProperties, mDialogFactory(mJob), mTimes.dismissPause);
  } else {
    mEventHandler = new EventHandler(mJob, mDeviceProperties, mTimes.dialog, mTimes.dismissPause);
  }
  mHDC->attachEventListener(mEventHandler);
}

void PrintEngine::deleteEventHandler() {
  // The device may still deliver events until the filter closes it: the
  // handler stays alive until the engine is deleted.
  if (mEventHandler) {
    // One retired handler is kept at a time; retiring another deletes the earlier one.
    delete mRetiredHandler;
    mRetiredHandler = mEventHandler;
  }
  mEventHandler = nullptr;
}

void PrintEngine::initializeConflictSettingsManager() {
  // The manager is given the handler pointer as it stands now, so initializeEventHandler has to
  // run first for it to have one.
  mConflictSettingsManager = new ConflictSettingsManager(mJob, mPrintingOptions, mDeviceProperties, mEventHandler);
}

void PrintEngine::deleteConflictSettingsManager() {
  if (!mConflictSettingsManager) JETRACE("mConflictSettingsManager is NULL");
  delete mConflictSettingsManager;
  mConflictSettingsManager = nullptr;
}

void PrintEngine::loadLibrary() {
  mDIZ = new DIZDestination(mJob, mDeviceProperties);
  mDIZ->initialize();
}

void PrintEngine::unloadLibrary() {
  if (!mDIZ) JETRACE("mDIZ is NULL");
  delete mDIZ;
  mDIZ = nullptr;
}

void PrintEngine::initializeSpool() {
  Spool* s = new Spool(mHDC, mTimes.spool);
  // Publishing the spool and testing mTerminated happen under one lock, the same one terminate
  // sets the flag under. So either terminate sees this spool or the test below sees the flag.
  std::lock_guard<std::mutex> lock(mEngineLock);
  gSpool = s;
  mSpoolCancelled = false;
  // A terminate that came before the spool existed still ends it.
  if (mTerminated.load()) {
    mSpoolCancelled = true;
    gSpool->cancel();
  }
}

void PrintEngine::spoolStart() {
  if (gSpool) gSpool->start();
}

void PrintEngine::spoolFlush() {
  if (gSpool) gSpool->flush();
}

void PrintEngine::spoolCancel() {
  std::lock_guard<std::mutex> lock(mEngineLock);
  // mSpoolCancelled is shared with terminate and reset for each new spool.
  if (gSpool && !mSpoolCancelled) {
    mSpoolCancelled = true;
    gSpool->cancel();
  }
}

void PrintEngine::deleteSpool() {
  Spool* s = gSpool;
  if (!s) return;
  // The join is done without the lock, so terminate can still cancel a spool that is being waited
  // for. The counts read afterwards are final.
  s->join();
  const bool failed = s->failed();
  mTakenAtEnd = s->takenBytes();
  {
    // terminate uses gSpool under this lock; clearing it before the delete keeps terminate from
    // reaching a spool that is gone.
    std::lock_guard<std::mutex> lock(mEngineLock);
    gSpool = nullptr;
  }
  delete s;
  // With gSpool cleared, this last report works from mTakenAtEnd. Offsets still queued afterwards
  // lie beyond what the device took and are dropped uncounted.
  reportTakenPages();
  if (!mPageEnds.empty()) {
    JEERROR("%zu ended pages never reached the printer", mPageEnds.size());
    mPageEnds.clear();
  }
  if (failed) {
    JEERROR("the printer did not take the job's data; the spool gave up");
    statuslines::write("ERROR: the printer did not accept the job's data\n");
    if (mEventHandler) mEventHandler->receivePEEvent(ALERT_SPOOLER_CANCEL);
    // Set directly as well, because the handler may already be retired and the fatal state would
    // then reach nobody.
    mFailed = true;
  }
}

void PrintEngine::pageEnded() {
  mPageEnds.push_back(gSpool ? gSpool->writtenBytes() : 0);
  reportTakenPages();
}

void PrintEngine::reportTakenPages() {
  if (mPageEnds.empty()) return;
  const unsigned long long taken = gSpool ? gSpool->takenBytes() : mTakenAtEnd;
  // Offsets are queued in page order, so the first one not yet reached ends the loop. With pages
  // ending at bytes 1000 and 2500 and 1800 taken, the first page is reported and the second waits;
  // at exactly 2500 it is complete.
  while (!mPageEnds.empty() && mPageEnds.front() <= taken) {
    mPageEnds.pop_front();
    statuslines::page(++mPagesPrinted);
  }
}

void PrintEngine::updatePageInfo() {
  const char* name = mJob->getPaperName();
  JETRACE("pageName=%s", name ? name : "NULL");
  if (mPrintingOptions) mJob->setPageInfo(mPrintingOptions->getPageInfo(name));
}

int PrintEngine::SendPrintData(unsigned char* bytes, int length) {
  // Being static, this works on the global spool. With no spool the bytes are dropped and 0 is
  // returned.
  if (!gSpool) return 0;
  return gSpool->sendPrintData(bytes, length);
}

// ---- entry points ----

extern "C" {

// The caller owns the engine and gives it back through pe_deleteInstance.
PrintEngineIF* pe_createInstance(JobSettings* job, PrintingOptions* options, HDCIF* device,
                                 DevicePropertiesIF* properties) {
  return new PrintEngine(job, options, device, properties);
}

void pe_deleteInstance(PrintEngineIF* engine) { delete engine; }

int pe_getJobResult(PrintEngineIF* engine) {
  // Null or another implementation of the interface yields PE_JOB_FAILED, which is also what an
  // engine reports until its chain has ended.
  PrintEngine* e = dynamic_cast<PrintEngine*>(engine);
  return e ? e->jobResult() : PE_JOB_FAILED;
}

}  // extern "C"
