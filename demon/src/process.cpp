/*
 * Starts other programs by fork and exec without a shell, either waiting for their end or leaving
 * them in the background. Both ways first build the argument and environment arrays, then open a
 * close-on-exec pipe on which the child reports a failed start. A pipe that closes without data
 * therefore means that the program is running. Runner gives callers the system implementation
 * unless SetRunner has put another in its place.
 */
#include "demon/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace demon {

namespace {

// argv and envp built before the fork: the child only calls functions that
// are safe between fork and exec.
struct Prepared {
  // The pointers in argv and envp point into these strings, so the structure may be moved but not
  // copied.
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

bool SameName(const char* entry, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  // The comparison includes the equals sign, so "AB=1" replaces "AB=0" but leaves "ABC=0" alone.
  return eq != std::string::npos && std::strncmp(entry, assignment.c_str(), eq + 1) == 0;
}

Prepared Prepare(const ProgramCall& call) {
  Prepared p;
  p.strings.reserve(1 + call.args.size() + call.env.size());
  p.strings.push_back(call.path);
  p.strings.insert(p.strings.end(), call.args.begin(), call.args.end());
  const std::size_t envAt = p.strings.size();
  p.strings.insert(p.strings.end(), call.env.begin(), call.env.end());
  // Pointers are taken only after the last insertion, since a growing vector would move the
  // strings.
  for (std::size_t i = 0; i < envAt; ++i) p.argv.push_back(&p.strings[i][0]);
  p.argv.push_back(nullptr);
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const std::string& a : call.env) replaced = replaced || SameName(*e, a);
    if (!replaced) p.envp.push_back(*e);
  }
  for (std::size_t i = envAt; i < p.strings.size(); ++i) p.envp.push_back(&p.strings[i][0]);
  p.envp.push_back(nullptr);
  return p;
}

// In the child: a clean signal state, the standard output, then the
// program; a failed exec sends its errno through errPipe.
[[noreturn]] void ExecChild(const Prepared& p, int stdoutFd, int errPipe) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &dfl, nullptr);
  sigaction(SIGPIPE, &dfl, nullptr);
  bool ready = true;
  if (stdoutFd >= 0 && stdoutFd != STDOUT_FILENO) {
    ready = dup2(stdoutFd, STDOUT_FILENO) == STDOUT_FILENO;
  } else if (stdoutFd == STDOUT_FILENO) {
    // dup2 onto the same number changes nothing and would leave close-on-exec set, so the flag is
    // cleared directly.
    ready = fcntl(STDOUT_FILENO, F_SETFD, 0) == 0;
  }
  if (ready) execve(p.argv[0], p.argv.data(), p.envp.data());
  const int e = errno;
  ssize_t ignored = write(errPipe, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

// 0 bytes: the program was executed (the pipe closed on exec); else the
// errno of the failed start.
bool ReadStartResult(int fd) {
  int e = 0;
  ssize_t n;
  do {
    n = read(fd, &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  close(fd);
  // Set after close, which could otherwise overwrite it.
  if (n > 0) errno = e;
  return n == 0;
}

int WaitFor(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by signal 9 gives 137, as a shell would report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool Startable(const ProgramCall& call) { return !call.path.empty() && call.path.front() == '/'; }

SystemRunner g_system;
ProgramRunner* g_runner = nullptr;

}  // namespace

std::string ProgramCall::text() const {
  std::string line = path;
  for (const std::string& a : args) line += " " + a;
  return line;
}

ProgramOutcome SystemRunner::RunAndWait(const ProgramCall& call) {
  ProgramOutcome out;
  if (!Startable(call)) {
    errno = ENOENT;
    return out;
  }
  const Prepared p = Prepare(call);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return out;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ExecChild(p, call.stdoutFd, fds[1]);
  }
  // The parent must give up its write end, or the read below would never see the pipe close.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return out;
  }
  out.started = ReadStartResult(fds[0]);
  const int saved = errno;
  const int status = WaitFor(pid);
  // Waiting may change errno, and the caller needs the reason for the failed start.
  errno = saved;
  out.status = out.started ? status : -1;
  return out;
}

bool SystemRunner::StartInBackground(const ProgramCall& call) {
  if (!Startable(call)) {
    errno = ENOENT;
    return false;
  }
  const Prepared p = Prepare(call);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Out of the monitor's process group, which the daemon ends with it.
    setsid();
    // The second fork lets the middle process exit at once, so the daemon reaps that one and never
    // has to wait for the program itself.
    const pid_t program = fork();
    if (program == 0) ExecChild(p, call.stdoutFd, fds[1]);
    if (program < 0) {
      const int e = errno;
      ssize_t ignored = write(fds[1], &e, sizeof e);
      (void)ignored;
    }
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  WaitFor(pid);
  return ReadStartResult(fds[0]);
}

ProgramRunner& Runner() { return g_runner ? *g_runner : g_system; }

// The pointer is not owned and must stay valid while set; null brings back the system runner.
void SetRunner(ProgramRunner* runner) { g_runner = runner; }

}  // namespace demon
