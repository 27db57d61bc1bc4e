// Stand-in for the daemon's outside programs, installed in tests as links
// named scanimage, convert, firefox, viewer and the scan scripts. Each run
// appends one line to $CVN_STUB_LOG: its name, its arguments, the value of
// SCAN_SCRIPT_PATH and where its standard output goes, tab-separated.
// scanimage writes a small PGM to standard output; convert copies its first
// argument to its second. A name listed in $CVN_STUB_FAIL (comma-separated)
// exits with status 3 after logging.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Base(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool Listed(const char* list, const std::string& name) {
  if (!list) return false;
  const std::string all = std::string(",") + list + ",";
  return all.find("," + name + ",") != std::string::npos;
}

std::string Target(const char* link) {
  char buf[4096];
  const ssize_t n = readlink(link, buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("?");
}

bool Copy(const char* from, const char* to) {
  const int in = open(from, O_RDONLY);
  const int out = open(to, O_WRONLY | O_TRUNC);
  bool ok = in >= 0 && out >= 0;
  char buf[4096];
  ssize_t n;
  while (ok && (n = read(in, buf, sizeof buf)) > 0) ok = write(out, buf, static_cast<size_t>(n)) == n;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = Base(argv[0]);
  std::string line = name;
  for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
  const char* scripts = std::getenv("SCAN_SCRIPT_PATH");
  line += std::string("\tSCAN_SCRIPT_PATH=") + (scripts ? scripts : "(unset)");
  line += "\tstdout=" + Target("/proc/self/fd/1") + "\n";
  if (const char* log = std::getenv("CVN_STUB_LOG")) {
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd >= 0) {
      ssize_t ignored = write(fd, line.data(), line.size());
      (void)ignored;
      close(fd);
    }
  }
  if (Listed(std::getenv("CVN_STUB_FAIL"), name)) return 3;
  if (name == "scanimage") {
    static const char pgm[] = "P5\n2 2\n255\n\x10\x20\x30\x40";
    return write(STDOUT_FILENO, pgm, sizeof pgm - 1) == static_cast<ssize_t>(sizeof pgm - 1) ? 0 : 4;
  }
  if (name == "convert") return argc == 3 && Copy(argv[1], argv[2]) ? 0 : 5;
  return 0;
}
