// The printersim program behind a device node, for the tests of tools that
// open a printer's node: started with "--pty", its node read from its
// first line, its transcript and payload kept in a scratch folder.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"

namespace printersim {

class PtyPrinter {
 public:
  // `program` is the printersim program, `scenario` a scenario file.
  PtyPrinter(const std::string& program, const std::string& scenario) {
    cvntest::SpawnSpec spec;
    spec.stdinPath = "/dev/null";
    spec.stdoutPath = mDir.File("transcript");
    mPid = cvntest::Spawn(program, {program, scenario, "--pty", "--payload", payloadPath()}, spec);
    const std::string prefix = "printersim: device ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (mPid > 0 && std::chrono::steady_clock::now() < deadline) {
      const std::string out = transcript();
      const size_t end = out.find('\n');
      if (end != std::string::npos) {
        if (out.compare(0, prefix.size(), prefix) == 0) mNode = out.substr(prefix.size(), end - prefix.size());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PtyPrinter() { finish(0); }

  // The node to open; empty when the printer did not start.
  const std::string& node() const { return mNode; }
  // Waits (at most `waitMs`) for the printer to end after its host closed
  // the node; its exit status, -1 when it had to be stopped.
  int finish(unsigned waitMs = 30000) {
    if (mPid <= 0) return mStatus;
    int st = 0;
    pid_t done;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while ((done = waitpid(mPid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, &st, 0);
      mStatus = -1;
    } else {
      mStatus = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    mPid = -1;
    return mStatus;
  }
  std::string transcript() const { return cvntest::ReadFile(mDir.File("transcript")); }
  std::string payload() const { return cvntest::ReadFile(payloadPath()); }

 private:
  std::string payloadPath() const { return mDir.File("payload"); }

  cvntest::TempDir mDir{"cvnptyprinter"};
  pid_t mPid = -1;
  int mStatus = -1;
  std::string mNode;
};

}  // namespace printersim
