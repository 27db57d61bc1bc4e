#include "filter/procsig.h"

#include <csignal>

#include "filterlog.h"
#include "jobengine/printengineif.h"

namespace {
const char* const kSrc = "procsig.cpp";
}

ProcSigHandler::~ProcSigHandler() = default;

void CUPSSigHandler::onTerminate() {
  if (!mPE) return;
  FLOG(SLOG_LEVEL_WRN, "Call pe->terminate");
  mPE->terminate();
}

ProcSigListener::ProcSigListener(ProcSigHandler* handler) : mHandler(handler), mThread(), mRunning(false) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

ProcSigListener::~ProcSigListener() { stop(); }

void ProcSigListener::start() {
  if (mRunning) return;
  if (pthread_create(&mThread, nullptr, &ProcSigListener::listen, this) != 0) {
    FLOG(SLOG_LEVEL_ERR, "thread not created");
    return;
  }
  mRunning = true;
  FLOG(SLOG_LEVEL_WRN, "thread created");
}

int ProcSigListener::stop() {
  if (!mRunning) return 0;
  // A thread that ended on a signal is still joinable: the kill is harmless.
  int result = pthread_kill(mThread, SIGUSR2);
  pthread_join(mThread, nullptr);
  mRunning = false;
  return result;
}

void* ProcSigListener::listen(void* self) {
  auto* listener = static_cast<ProcSigListener*>(self);
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGQUIT, SIGINT, SIGHUP, SIGUSR2}) sigaddset(&set, s);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) {
      if (listener->mHandler) {
        FLOG(SLOG_LEVEL_ERR, "Signal problems. Terminating process");
        listener->mHandler->onTerminate();
      }
      return nullptr;
    }
    if (sig == SIGUSR2) {
      FLOG(SLOG_LEVEL_WRN, "Process is exiting normally.");
      return nullptr;
    }
    // Every request reaches the handler, not only the first: the listener
    // runs until the filter stops it, so no later signal stays blocked.
    if (sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGTERM) {
      FLOG(SLOG_LEVEL_WRN, "Receiving signal %d", sig);
      if (listener->mHandler) {
        FLOG(SLOG_LEVEL_WRN, "Calling onTerminate()");
        listener->mHandler->onTerminate();
      }
    }
  }
}
