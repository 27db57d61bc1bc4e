// The plain C names a shared library exports, as `nm -D --defined-only`
// lists them, and the names it imports (`--undefined-only`); the tool runs
// with an argument vector, no shell.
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

// What `nm -D <option> <library>` prints, line by line; false when nm did
// not run to a clean exit.
inline bool NmLines(const std::string& library, const char* option, std::vector<std::string>& lines) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string lib = library, opt = option;
  char nm[] = "nm", d[] = "-D";
  char* argv[] = {nm, d, &opt[0], &lib[0], nullptr};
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
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Functions (type T) and data the library defines under plain C names. C++
// names ("_Z...") and the toolchain's names (two leading underscores, such
// as AddressSanitizer's "__odr_asan." companions of exported data) are left
// out.
inline bool DynamicSymbols(const std::string& library, std::set<std::string>& functions,
                           std::set<std::string>& data) {
  std::vector<std::string> lines;
  if (!NmLines(library, "--defined-only", lines)) return false;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 3 || w[2].compare(0, 2, "_Z") == 0 || w[2].compare(0, 2, "__") == 0) continue;
    (w[1] == "T" ? functions : data).insert(w[2]);
  }
  return true;
}

// Every name the library takes from others (versions stripped).
inline bool ImportedSymbols(const std::string& library, std::set<std::string>& names) {
  std::vector<std::string> lines;
  if (!NmLines(library, "--undefined-only", lines)) return false;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 2) continue;
    names.insert(w[1].substr(0, w[1].find('@')));
  }
  return true;
}

}  // namespace cvntest
