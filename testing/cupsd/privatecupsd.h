// A real cupsd of our own for tests: started as the current user with a
// private ServerRoot, ServerBin, spool, cache, state and logs in a scratch
// directory, listening on a private domain socket only (no network port,
// no browsing), and stopped again when the object goes. Its ServerBin holds
// the system's helper daemons (cups-deviced, cups-driverd, cups-exec) and
// only the backends a test puts there, so `lpinfo -v` runs nothing else.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"

namespace privatecupsd {

struct Options {
  // (file to copy, name under ServerBin/backend); copied as regular files.
  std::vector<std::pair<std::string, std::string>> backends;
  // (program to link, name under ServerBin/filter): the filters a queue's
  // PPD names. With `systemFilters`, ServerBin/filter also links every
  // filter of the system's CUPS (cups-filters, ghostscript), so documents
  // are converted as on a real print server.
  std::vector<std::pair<std::string, std::string>> filters;
  bool systemFilters = false;
  // Variables cupsd hands to its helpers and backends (SetEnv lines of
  // cups-files.conf).
  std::vector<std::pair<std::string, std::string>> environment;
  unsigned startTimeoutMs = 20000;
};

class PrivateCupsd {
 public:
  PrivateCupsd();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Writes the configuration, starts cupsd and waits until it accepts
  // connections. False with the reason (and the end of its error log) in
  // `error` when it does not come up.
  bool start(const Options& options, std::string& error);
  // Ends cupsd (SIGTERM, then SIGKILL after five seconds) and waits for it.
  void stop();
  bool running() const { return mPid > 0; }

  // Copies `file` into ServerBin/backend as `name` (a regular file, mode
  // 0755); cups-deviced finds it with the next device request.
  bool installBackend(const std::string& file, const std::string& name);

  // The domain socket clients use (CUPS_SERVER, or -h).
  std::string socketPath() const { return mDir.File("cups.sock"); }
  std::string serverBin() const { return mDir.File("bin"); }
  std::string errorLog() const;

  // Runs a CUPS client program (for example "lpinfo") found in the system's
  // sbin and bin directories, against this server only.
  cvntest::RunResult runClient(const std::string& program, const std::vector<std::string>& args,
                               unsigned timeoutMs = 60000) const;

  // Where the system keeps cupsd and its helper daemons.
  static std::string cupsdPath();
  static std::string systemServerBin();

 private:
  bool writeConfiguration(const Options& options, std::string& error);
  bool waitUntilAnswering(unsigned timeoutMs);

  cvntest::TempDir mDir{"cvncupsd"};
  pid_t mPid = -1;
};

}  // namespace privatecupsd
