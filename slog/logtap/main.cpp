// logtap: collects the log records of the print path into text files, one
// per process and thread.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "listener.h"
#include "reaper.h"
#include "slog/slog.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int level = 4;
  int opt = getopt(argc, argv, "awe");
  if (opt == 'e')
    level = 3;
  else if (opt == 'w')
    level = 2;
  else if (opt != -1)
    level = 1;
  std::printf("logtap: capture start\n");

  // Stop signals are taken only by the listener thread; block them before
  // the pipe appears, so a stop request right after start is not lost.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);

  int status = 0;
  {
    Reaper reaper(level, slog::logDir());
    if (!reaper.isOpen()) status = 1;
    {
      Listener listener(&reaper);
      listener.start();
      reaper.run();
      std::printf("logtap: capture end\n");
    }  // the listener thread has ended before the reaper goes away
  }
  return status;
}
