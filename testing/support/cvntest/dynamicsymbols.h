// The plain C names a shared library exports, as `nm -D --defined-only`
// lists them (the tool runs with an argument vector, no shell).
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace cvntest {

// Functions (type T) and data the library defines under plain C names. C++
// names ("_Z...") and the toolchain's names (two leading underscores, such
// as AddressSanitizer's "__odr_asan." companions of exported data) are left
// out.
inline bool DynamicSymbols(const std::string& library, std::set<std::string>& functions,
                           std::set<std::string>& data) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string lib = library;
  char nm[] = "nm", d[] = "-D", defined[] = "--defined-only";
  char* argv[] = {nm, d, defined, &lib[0], nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "nm", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 3 || w[2].compare(0, 2, "_Z") == 0 || w[2].compare(0, 2, "__") == 0) continue;
    (w[1] == "T" ? functions : data).insert(w[2]);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace cvntest
