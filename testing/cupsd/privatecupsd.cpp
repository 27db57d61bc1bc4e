/*
 * Runs a cupsd child process out of a scratch directory. start() checks what it needs, lets
 * writeConfiguration() build the directory tree, links and both configuration files, then spawns
 * the daemon and polls its socket in waitUntilAnswering(). The state behind all this is mPid:
 * positive while there is a child to signal and reap, -1 otherwise. Both the failure path of
 * start() and the destructor end in stop(), which reaps the child. Backends can be added later,
 * but only once start() has made the directories.
 */
#include "privatecupsd.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace privatecupsd {

namespace {

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The order of the candidates is the order of preference. An empty result means none is
// executable.
std::string firstExisting(const std::vector<std::string>& candidates) {
  for (const std::string& c : candidates) {
    if (isExecutable(c)) return c;
  }
  return "";
}

// The explicit chmod is needed because a stream creates files without execute permission. A source
// that is missing or empty gives false, since inserting no characters sets the stream's failbit.
bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in && out && chmod(to.c_str(), 0755) == 0;
}

// A file that cannot be opened reads as an empty string, so logs can be fetched before they exist.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Links every entry of `from` into `to` under its own name.
bool linkAll(const std::string& from, const std::string& to) {
  DIR* dir = opendir(from.c_str());
  if (!dir) return false;
  bool ok = true;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // symlink() stands left of && so that it runs even after an earlier failure: the remaining
    // entries are still linked, and `ok` remembers the failure.
    ok = symlink((from + "/" + name).c_str(), (to + "/" + name).c_str()) == 0 && ok;
  }
  closedir(dir);
  return ok;
}

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

PrivateCupsd::PrivateCupsd() = default;

PrivateCupsd::~PrivateCupsd() { stop(); }

std::string PrivateCupsd::cupsdPath() { return firstExisting({"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"}); }

std::string PrivateCupsd::systemServerBin() {
  for (const char* dir : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"}) {
    // A directory counts only if it holds an executable cups-deviced, so a leftover /usr/lib/cups
    // without it is passed over for the next one.
    if (isExecutable(std::string(dir) + "/daemon/cups-deviced")) return dir;
  }
  return "";
}

// As root, cupsd runs its helpers as "lp", which must reach every private
// directory; as another user it runs them as that user.
bool PrivateCupsd::writeConfiguration(const Options& options, std::string& error) {
  const bool root = geteuid() == 0;
  const mode_t mode = root ? 0755 : 0700;
  // The scratch directory already exists, so its mode has to be changed rather than chosen at
  // creation. Without search permission here nothing beneath it could be reached.
  chmod(mDir.path().c_str(), mode);
  // mkdir() makes one level at a time, so each parent stands before its children: "bin" before
  // "bin/backend".
  for (const char* d : {"root", "bin", "bin/backend", "bin/daemon", "bin/filter", "bin/notifier", "spool",
                        "spool/tmp", "cache", "state", "log"}) {
    // The comma expression stores the message and then returns its right-hand side, false. The
    // other error returns work the same way.
    if (mkdir(mDir.File(d).c_str(), mode) != 0) return error = std::string("cannot make ") + d, false;
  }
  const std::string system = systemServerBin();
  if (system.empty()) return error = "cups-deviced not found (Debian package \"cups\")", false;
  // systemServerBin() has already proved cups-deviced executable; the other helpers are linked
  // only where the system has them.
  for (const char* helper : {"cups-deviced", "cups-driverd", "cups-exec"}) {
    const std::string target = system + "/daemon/" + helper;
    if (isExecutable(target) && symlink(target.c_str(), mDir.File(std::string("bin/daemon/") + helper).c_str()) != 0) {
      return error = std::string("cannot link ") + helper, false;
    }
  }
  if (options.systemFilters && !linkAll(system + "/filter", mDir.File("bin/filter"))) {
    return error = "cannot link the system's filters", false;
  }
  // symlink() does not replace an existing entry, so a name given twice, or one already linked
  // through systemFilters, ends in this error. A slash in the name is refused because the link
  // would not land directly in bin/filter.
  for (const auto& f : options.filters) {
    if (f.second.empty() || f.second.find('/') != std::string::npos ||
        symlink(f.first.c_str(), mDir.File("bin/filter/" + f.second).c_str()) != 0) {
      return error = "cannot link filter " + f.second + " to " + f.first, false;
    }
  }
  for (const auto& b : options.backends) {
    if (!installBackend(b.first, b.second)) return error = "cannot install backend " + b.second + " from " + b.first, false;
  }
  std::ofstream files(mDir.File("root/cups-files.conf"));
  files << "ServerRoot " << mDir.File("root") << "\nServerBin " << mDir.File("bin") << "\nDataDir /usr/share/cups\n"
        << "RequestRoot " << mDir.File("spool") << "\nTempDir " << mDir.File("spool/tmp") << "\nCacheDir "
        << mDir.File("cache") << "\nStateDir " << mDir.File("state") << "\nAccessLog " << mDir.File("log/access_log")
        << "\nErrorLog " << mDir.File("log/error_log") << "\nPageLog " << mDir.File("log/page_log") << "\nPrintcap "
        << mDir.File("state/printcap") << "\nFileDevice No\n";
  // start() gives cupsd an environment holding only PATH, so variables meant for its helpers have
  // to come through these lines.
  for (const auto& e : options.environment) files << "SetEnv " << e.first << " " << e.second << "\n";
  if (root) {
    files << "SystemGroup root\n";
  } else {
    // cups-files.conf takes names, so the numeric ids are looked up; an id without an account
    // entry ends the start here.
    const passwd* pw = getpwuid(geteuid());
    const group* gr = getgrgid(getegid());
    if (!pw || !gr) return error = "current user or group unknown", false;
    files << "User " << pw->pw_name << "\nGroup " << gr->gr_name << "\nSystemGroup " << gr->gr_name << "\n";
  }
  std::ofstream conf(mDir.File("root/cupsd.conf"));
  // MaxLogSize 0 turns log rotation off, so errorLog() finds the whole run in one file.
  conf << "LogLevel debug\nMaxLogSize 0\nListen " << socketPath()
       << "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nDefaultAuthType None\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
  return files.good() && conf.good() ? true : (error = "cannot write the configuration", false);
}

bool PrivateCupsd::waitUntilAnswering(unsigned timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // start() has already refused paths that do not fit; the zeroed structure and the "- 1" keep the
  // path terminated.
  std::strncpy(address.sun_path, socketPath().c_str(), sizeof(address.sun_path) - 1);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // A cupsd that exits early ends the wait at once instead of using up the timeout. The call has
    // reaped it, so mPid is cleared and stop() cannot signal a process that later gets the same
    // number.
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
      mPid = -1;
      return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A successful connect shows that cupsd is listening; nothing is sent. Each attempt uses a new
    // socket, as one whose connect failed should not be used again.
    const bool up = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) close(fd);
    if (up) return true;
    sleepMs(20);
  }
  return false;
}

bool PrivateCupsd::start(const Options& options, std::string& error) {
  if (mPid > 0) return error = "already running", false;
  if (!mDir.ok()) return error = "no scratch directory", false;
  const std::string cupsd = cupsdPath();
  if (cupsd.empty()) return error = "cupsd not found (Debian package \"cups-daemon\")", false;
  // The comparison is >= because the terminating zero needs a place too: with the 108-byte field
  // of Linux, 107 characters is the longest path.
  if (socketPath().size() >= sizeof(sockaddr_un{}.sun_path)) return error = "socket path too long", false;
  if (!writeConfiguration(options, error)) return false;
  // -f keeps cupsd in the foreground, so the spawned process is the daemon itself and mPid is the
  // right one to signal and reap.
  std::vector<std::string> args{"cupsd", "-f", "-c", mDir.File("root/cupsd.conf"), "-s",
                                mDir.File("root/cups-files.conf")};
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until posix_spawn()
  // has returned.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* envp[] = {&path[0], nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The actions run in the order added: descriptor 1 must be open on the file before 2 is made a
  // duplicate of it.
  posix_spawn_file_actions_addopen(&actions, 1, mDir.File("log/cupsd.out").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn() returns the error number instead of setting errno, hence strerror(rc) below.
  const int rc = posix_spawn(&mPid, cupsd.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    mPid = -1;
    return error = std::string("cannot start cupsd: ") + std::strerror(rc), false;
  }
  if (waitUntilAnswering(options.startTimeoutMs)) return true;
  // Ending cupsd before reading the logs makes sure its last lines are in them. If it has already
  // been reaped this does nothing.
  stop();
  const std::string log = readAll(mDir.File("log/cupsd.out")) + errorLog();
  // Keeps the last 2000 characters: a log of 5000 is cut from position 3000, one of 800 is kept
  // whole.
  error = "cupsd did not come up: " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  return false;
}

void PrivateCupsd::stop() {
  // The guard matters beyond a needless call: kill() with -1 addresses every process the user may
  // signal, and with 0 the caller's own process group.
  if (mPid <= 0) return;
  kill(mPid, SIGTERM);
  int status = 0;
  bool ended = false;
  // 500 rounds of 10 ms give cupsd about five seconds to finish by itself.
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = waitpid(mPid, &status, WNOHANG) == mPid;
    if (!ended) sleepMs(10);
  }
  if (!ended) {
    kill(mPid, SIGKILL);
    // SIGKILL cannot be ignored, so this wait may block; it also keeps the child from staying a
    // zombie.
    waitpid(mPid, &status, 0);
  }
  mPid = -1;
}

bool PrivateCupsd::installBackend(const std::string& file, const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && copyFile(file, mDir.File("bin/backend/" + name));
}

std::string PrivateCupsd::errorLog() const { return readAll(mDir.File("log/error_log")); }

cvntest::RunResult PrivateCupsd::runClient(const std::string& program, const std::vector<std::string>& args,
                                           unsigned timeoutMs) const {
  const std::string path = firstExisting({"/usr/sbin/" + program, "/usr/bin/" + program, "/sbin/" + program,
                                          "/bin/" + program});
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The list is built from nothing rather than from the caller's variables. HOME points into the
  // scratch directory, so the user's own CUPS client settings are not picked up there.
  std::vector<std::string> env{"CUPS_SERVER=" + socketPath(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                               "HOME=" + mDir.path()};
  return cvntest::runProgram(path.empty() ? program : path, argv, env, timeoutMs);
}

}  // namespace privatecupsd
