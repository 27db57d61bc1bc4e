// Outside programs of the daemon (scanimage, the converter, the picked
// application, the browser, the scan scripts): started by absolute path
// with an argument vector through fork and execve, never through a shell,
// so no text from a device or a file is read as command syntax.
//
// Programs the daemon waits for report their exit status. Programs it
// starts in the background are started through a short-lived intermediate
// process, so they are reaped by the system when they end and never stay
// behind as zombies of a monitoring process.
#pragma once

#include <string>
#include <vector>

namespace demon {

struct ProgramCall {
  std::string path;               // absolute; anything else is not started
  std::vector<std::string> args;  // after argv[0] (which is the path)
  std::vector<std::string> env;   // "NAME=value", added to the daemon's environment
  int stdoutFd = -1;              // the program's standard output, when >= 0

  // The path and the arguments as one line for the log.
  std::string text() const;
};

struct ProgramOutcome {
  bool started = false;  // the program was executed
  int status = -1;       // exit status, 128 + signal, or -1 when unknown
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  virtual ProgramOutcome RunAndWait(const ProgramCall& call) = 0;
  // True when the program was executed. It runs in a session of its own:
  // what the user opened outlives the monitor that started it.
  virtual bool StartInBackground(const ProgramCall& call) = 0;
};

class SystemRunner : public ProgramRunner {
 public:
  ProgramOutcome RunAndWait(const ProgramCall& call) override;
  bool StartInBackground(const ProgramCall& call) override;
};

// The runner of this process: the system's until SetRunner (null restores it).
ProgramRunner& Runner();
void SetRunner(ProgramRunner* runner);

}  // namespace demon
