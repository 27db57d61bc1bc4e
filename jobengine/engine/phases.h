// The phases of a job and the chains they form. Each phase's precond
// decides from the event state whether it runs, execute does its work
// through the engine, postcond decides whether the chain goes on normally
// or jumps to its last phase. A phase owns the phase after it.
#pragma once

#include <atomic>
#include <map>

class PageData;
class PrintEngine;

enum PhaseStateFlag { FAIL = 0, PASS = 1, CANCELLED = 2 };

enum ErrorPhase {
  NO_ERROR_PHASE = 0,
  INITIALIZEPHASE = 1,
  DEVICEVALIDATIONPHASE = 2,
  PREPRINTPHASE = 3,
  MIDJOBPHASE = 4,
  ENDJOBPHASE = 5,
  MAINTENANCEPHASE = 7,
};

class PrintEnginePhase {
 public:
  PrintEnginePhase();
  virtual ~PrintEnginePhase();
  PrintEnginePhase(const PrintEnginePhase&) = delete;
  PrintEnginePhase& operator=(const PrintEnginePhase&) = delete;

  virtual int execute(PrintEngine* engine) = 0;
  virtual int precond(int eventState) = 0;
  virtual int postcond(int eventState) = 0;

  void setNext(PrintEnginePhase* next);
  PrintEnginePhase* nextPhase() const;
  bool hasNextPhase() const;
  int getStateFlag() const;
  void setStateFlag(int flag);
  int getErrorPhaseFlag() const;
  void setErrorPhaseFlag(int phase);
  const char* getPhaseString() const;
  void setPhaseString(const char* name);

 protected:
  // The shared pre-condition of the phases that may be skipped; a skipped
  // phase passes its error phase on.
  int runUnlessFatal(int eventState, bool log);
  // The shared post-condition: a fatal state records the error phase in
  // the next phase (this one's, else `code`).
  void recordFatal(int eventState, int code, const char* line);

  PrintEnginePhase* mNext;
  const char* mPhaseString;
  std::atomic<int> mStateFlag;
  int mErrorPhase;
};

class InitializePrintEnginePhase : public PrintEnginePhase {
 public:
  InitializePrintEnginePhase();
  int execute(PrintEngine* engine) override;
  int precond(int eventState) override;
  int postcond(int eventState) override;
};

class DeviceValidationPrintEnginePhase : public PrintEnginePhase {
 public:
  DeviceValidationPrintEnginePhase();
  int execute(PrintEngine* engine) override;
  int precond(int eventState) override;
  int postcond(int eventState) override;
};

class PrePrintEnginePhase : public PrintEnginePhase {
 public:
  PrePrintEnginePhase();
  int execute(PrintEngine* engine) override;
  int precond(int eventState) override;
  int postcond(int eventState) override;

 private:
  // No printer job was started (refused, or the job was terminated first):
  // nothing is printed or ended.
  bool mNotStarted = false;
};

class MidJobPrintEnginePhase : public PrintEnginePhase {
 public:
  MidJobPrintEnginePhase();
  int execute(PrintEngine* engine) override;
  int precond(int eventState) override;
  int postcond(int eventState) override;

 private:
  PageData* mPageData;  // the job record's
};

class EndJobPrintEnginePhase : public PrintEnginePhase {
 public:
  EndJobPrintEnginePhase();
  int execute(PrintEngine* engine) override;
  int precond(int eventState) override;
  int postcond(int eventState) override;
  // PrePrint started a printer job: this phase runs whatever the state.
  void setPrinterJobStarted() { mPrinterJobStarted = true; }

 private:
  bool mPrinterJobStarted = false;
};

class MaintenancePrintEnginePhase : public PrintEnginePhase {
 public:
  MaintenancePrintEnginePhase();
  int execute(PrintEngine* engine) override;
  int precond(int eventState) override;
  int postcond(int eventState) override;
  int executeMaintenanceJob(PrintEngine* engine);
};

class CleanUpPrintEnginePhase : public PrintEnginePhase {
 public:
  CleanUpPrintEnginePhase();
  int execute(PrintEngine* engine) override;
  int precond(int eventState) override;
  int postcond(int eventState) override;
};

class PrintEnginePhaseFactory {
 public:
  enum { NORMAL_PRINT = 0, MAINTENANCE_PRINT = 10 };
  PrintEnginePhaseFactory();
  ~PrintEnginePhaseFactory();
  PrintEnginePhaseFactory(const PrintEnginePhaseFactory&) = delete;
  PrintEnginePhaseFactory& operator=(const PrintEnginePhaseFactory&) = delete;
  // The first phase of the chain for a print mode (0 to 4).
  PrintEnginePhase* getPhase(int printMode);

 private:
  void setNormalPrintPhase();
  void setMaintenancePrintPhase();
  std::map<int, PrintEnginePhase*> mPhases;
};
