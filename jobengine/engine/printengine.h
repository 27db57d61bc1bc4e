// The job driver of libjobrunner: start runs one print or maintenance job
// as a chain of phases on the caller's thread; each phase works through the
// do-operations below, which forward to the device, the event handler, the
// settings manager or the job record.
//
// Owns its event handler (until the engine is deleted: the device may
// deliver events to it until the filter closed the device), settings
// manager, destination and, through gSpool, the spool of the running job;
// borrows the job record, the options, the device and its properties.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "events/vuzclient.h"
#include "jobengine/printengineif.h"
#include "spool/spool.h"

class ConflictSettingsManager;
class Destination;
class EventHandler;
class PrintEnginePhase;

extern HDCIF* gHDC;
extern Spool* gSpool;

// The engine's pauses and the bounds of its waits. Programs keep the
// defaults; only test code shortens them.
struct EngineTimes {
  std::chrono::milliseconds pollPause{1000};         // between device and paper checks
  std::chrono::milliseconds completionPoll{100};     // between completion queries
  std::chrono::milliseconds maintenancePause{20000}; // while the printer runs a maintenance job
  std::chrono::milliseconds stateWaitBound{30 * 60 * 1000};   // recoverable state or no paper
  std::chrono::milliseconds completionBound{10 * 60 * 1000};  // printer job not completed
  std::chrono::milliseconds dismissPause{500};
  SpoolTimes spool;
  DialogSettings dialog;
};

class PrintEngine : public PrintEngineIF {
 public:
  // A dialog client of the caller's for the event handler (tests, tools).
  using DialogFactory = std::function<VUZClient*(JobSettings*)>;

  PrintEngine(JobSettings* job, PrintingOptions* options, HDCIF* device, DevicePropertiesIF* properties);
  ~PrintEngine() override;
  PrintEngine(const PrintEngine&) = delete;
  PrintEngine& operator=(const PrintEngine&) = delete;

  void start(int printMode) override;
  int cancel() override;
  int terminate() override;

  virtual int doGetCurrentEventState();
  virtual void doSetCurrentEventState(int state);
  virtual void doUpdateProgress(unsigned percent);
  virtual void doShowProgress();
  virtual void doGetInkLevels();
  virtual int doQueryDialogStatus();
  virtual void doDismissProgress();
  virtual void doUpdateTotalPagesPrinted();
  virtual void doResolveConflictSettings();
  virtual void doResolveAttributes();
  virtual int doPowerSaveOn();
  virtual int doPowerOn();
  virtual int doDataLoopBack();
  virtual int doLockPrinter();
  virtual int doUnlockPrinter();
  virtual int doGetDeviceProperties();
  virtual int doRegisterForAlerts();
  virtual int doSetupJobParameters();
  virtual int doQueryPaperStatus();
  virtual int doUnregisterForAlerts();
  virtual int doStartJob();
  virtual int doEOJ();
  virtual int doQueryJobsCompleted();
  virtual int doSetPageCount();
  virtual int doAlignmentJob();
  virtual int doCleanNozzleJob();
  virtual int doDeepClean();
  virtual int doFWTestPage();
  virtual int doClearPaperOut();

  static int getHDCPrintQualityMap(int quality);
  static int getHDCMediaTypeMap(int media);
  static int getHDCPaperTrayMapSJ(int tray);
  static int getHDCPaperSizeMap(int size);

  // For the phases.
  int getPrintMode() const;
  void initializeEventHandler();
  void deleteEventHandler();
  void initializeConflictSettingsManager();
  void deleteConflictSettingsManager();
  void loadLibrary();
  void unloadLibrary();
  void initializeSpool();
  void spoolStart();
  void spoolFlush();
  // Cancels the spool once, whoever asks first.
  void spoolCancel();
  void deleteSpool();
  void updatePageInfo();
  static int SendPrintData(unsigned char* bytes, int length);

  // Waits `d`; false at once when the job was terminated.
  bool pause(std::chrono::milliseconds d);
  bool terminated() const { return mTerminated.load(); }
  const EngineTimes& times() const { return mTimes; }
  bool attributesResolved() const { return mAttributesOk; }
  // The phase chain marks what the job has done, for its end and result.
  void markPrinterJobStarted() { mPrinterJobStarted = true; }
  bool printerJobStarted() const { return mPrinterJobStarted; }
  // The printer granted the lock: clean-up releases it (and the alerts
  // registered after it); a printer never locked is left alone.
  void markPrinterLocked() { mPrinterLocked = true; }
  bool printerLocked() const { return mPrinterLocked; }
  void markCancelled() { mCancelled = true; }
  void markFailed() { mFailed = true; }
  // Pages whose data the printer took ("PAGE:" lines written).
  int pagesPrinted() const { return mPagesPrinted; }
  // A page was ended: it counts once the printer has taken its data.
  void pageEnded();
  // Writes "PAGE:" for every ended page whose data the printer has taken.
  void reportTakenPages();
  int jobResult() const { return mJobResult.load(); }

  // Settings of tests and tools; before start.
  void setTimes(const EngineTimes& times) { mTimes = times; }
  void setDialogFactory(DialogFactory factory) { mDialogFactory = std::move(factory); }
  // Told of every phase step (phase, step, value), for traces.
  using PhaseObserver = std::function<void(const char* phase, const char* step, int value)>;
  void setPhaseObserver(PhaseObserver o) { mObserver = std::move(o); }

  HDCIF* mHDC;
  JobSettings* mJob;
  PrintingOptions* mPrintingOptions;
  Destination* mDIZ;
  DevicePropertiesIF* mDeviceProperties;
  PrintEnginePhase* mCurrentPhase;
  int mPrintMode;
  ConflictSettingsManager* mConflictSettingsManager;
  EventHandler* mEventHandler;
  unsigned mTicketID;

 private:
  void setCurrentPhase(PrintEnginePhase* p);
  void observe(const char* step, int value);

  std::mutex mEngineLock;  // current phase and gSpool against terminate
  std::mutex mWaitLock;
  std::condition_variable mWake;
  std::atomic<bool> mTerminated{false};
  std::atomic<bool> mStarted{false};
  std::atomic<int> mJobResult{PE_JOB_FAILED};
  bool mSpoolCancelled = false;
  bool mAttributesOk = true;
  bool mPrinterJobStarted = false;
  bool mPrinterLocked = false;
  bool mCancelled = false;
  bool mFailed = false;
  int mPagesPrinted = 0;
  // Spool byte counts at the end of each ended page not yet reported.
  std::deque<unsigned long long> mPageEnds;
  // What the device took of the last spool, once it is gone.
  unsigned long long mTakenAtEnd = 0;
  EventHandler* mRetiredHandler = nullptr;  // kept until the engine is deleted
  EngineTimes mTimes;
  DialogFactory mDialogFactory;
  PhaseObserver mObserver;
};
