// Running a program from a test: an argument vector (never a shell), the
// standard streams redirected into files, and the files read back whole.
// RunProgram keeps the test's environment and captures standard output;
// runProgram gives exactly the environment asked for, captures both output
// streams and kills the child after a time limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cvntest/tempdir.h"

extern char** environ;

namespace cvntest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where a child's standard streams go (empty: inherited; output files are
// created with mode 0600) and its environment (null: the test's own).
struct SpawnSpec {
  std::string stdinPath;
  std::string stdoutPath;
  std::string stderrPath;
  const std::vector<std::string>* env = nullptr;
};

// Starts `path` with `args` (args[0] is the child's argv[0]); the child's
// pid, or -1 when it did not start.
inline pid_t Spawn(const std::string& path, std::vector<std::string> args, const SpawnSpec& spec) {
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env = spec.env ? *spec.env : std::vector<std::string>();
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!spec.stdinPath.empty()) posix_spawn_file_actions_addopen(&actions, 0, spec.stdinPath.c_str(), O_RDONLY, 0);
  const int out = O_WRONLY | O_CREAT | O_TRUNC;
  if (!spec.stdoutPath.empty()) posix_spawn_file_actions_addopen(&actions, 1, spec.stdoutPath.c_str(), out, 0600);
  if (!spec.stderrPath.empty()) posix_spawn_file_actions_addopen(&actions, 2, spec.stderrPath.c_str(), out, 0600);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), spec.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Runs args[0] with `args` as `spec` says and waits for it: the exit
// status, or -1 when it did not start or did not exit.
inline int RunToExit(const std::vector<std::string>& args, const SpawnSpec& spec) {
  const pid_t pid = Spawn(args[0], args, spec);
  if (pid < 0) return -1;
  int status = 0;
  pid_t waited;
  do waited = waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  if (waited != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs args[0] with `args`; its standard output goes to `stdoutPath`, its
// standard input comes from `stdinPath` when one is given. The exit status,
// or -1 when it did not start or did not exit.
inline int RunProgram(std::vector<std::string> args, const std::string& stdoutPath,
                      const std::string& stdinPath = "") {
  SpawnSpec spec;
  spec.stdoutPath = stdoutPath;
  spec.stdinPath = stdinPath;
  return RunToExit(args, spec);
}

struct RunResult {
  int status = -2000;  // exit status; minus the signal that ended it; -1000 after the time limit
  std::string out;
  std::string err;
};

// The variables of the test's own environment worth passing on to a child
// (sanitizer options), as NAME=value entries.
inline std::vector<std::string> sanitizerEnvironment() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

// Runs `path` with `args` (args[0] is the child's argv[0]) and exactly
// `env`, standard input from /dev/null.
inline RunResult runProgram(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, unsigned timeoutMs = 60000) {
  RunResult result;
  TempDir capture("cvnrun");
  SpawnSpec spec;
  spec.stdinPath = "/dev/null";
  spec.stdoutPath = capture.File("out");
  spec.stderrPath = capture.File("err");
  spec.env = &env;
  const pid_t pid = Spawn(path, args, spec);
  if (pid < 0) return result;
  int st = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while ((done = waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    result.status = -1000;
  } else {
    result.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  }
  result.out = ReadFile(capture.File("out"));
  result.err = ReadFile(capture.File("err"));
  return result;
}

}  // namespace cvntest
