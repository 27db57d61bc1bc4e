// Termination requests of the filter process: every signal is blocked in
// every thread (the mask is set before any library or thread exists) and
// one listener thread takes hang-up, interrupt, quit and terminate with
// sigwait and turns each into the handler's onTerminate, until stop().
#pragma once

#include <pthread.h>

class PrintEngineIF;

class ProcSigHandler {
 public:
  virtual ~ProcSigHandler();
  virtual void onTerminate() = 0;
};

class CUPSSigHandler : public ProcSigHandler {
 public:
  void setPE(PrintEngineIF* pe) { mPE = pe; }
  // Asks the engine to end the job (nothing before an engine is set).
  void onTerminate() override;

 private:
  PrintEngineIF* mPE = nullptr;  // not owned
};

class ProcSigListener {
 public:
  // Blocks every signal in the calling thread.
  explicit ProcSigListener(ProcSigHandler* handler);
  // Stops and joins a thread still running.
  ~ProcSigListener();
  ProcSigListener(const ProcSigListener&) = delete;
  ProcSigListener& operator=(const ProcSigListener&) = delete;

  void start();
  // Ends the listener (SIGUSR2) and joins it; the pthread_kill result.
  int stop();

 private:
  static void* listen(void* self);

  ProcSigHandler* mHandler;  // not owned
  pthread_t mThread;
  bool mRunning;
};
