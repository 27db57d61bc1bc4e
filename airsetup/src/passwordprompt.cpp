#include "airsetup/passwordprompt.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace airsetup {

namespace {

const int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
const int kSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

struct termios gSaved;
volatile sig_atomic_t gEchoOff = 0;

// Gives the terminal its echo back, then lets the signal end the program
// as it would have.
void restoreAndEnd(int sig) {
  if (gEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Echo off for as long as the object lives, signals included.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &gSaved) != 0) return;  // not a terminal
    struct sigaction sa = {};
    sa.sa_handler = restoreAndEnd;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
      sigaction(kEndingSignals[i], nullptr, &old_[i]);
      // A signal the caller ignores stays ignored.
      installed_[i] = old_[i].sa_handler != SIG_IGN && sigaction(kEndingSignals[i], &sa, nullptr) == 0;
    }
    struct termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    gEchoOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) gEchoOff = 0;
    active_ = true;
  }
  ~EchoOff() {
    if (!active_) return;
    if (gEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gEchoOff = 0;
    for (int i = 0; i < kSignalCount; ++i)
      if (installed_[i]) sigaction(kEndingSignals[i], &old_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  struct sigaction old_[kSignalCount] = {};
  bool installed_[kSignalCount] = {};
};

}  // namespace

std::string askPassword() {
  std::fputs("Please provide the password:", stdout);
  std::fflush(stdout);
  std::string password;
  password.reserve(256);  // growing would leave copies behind
  {
    EchoOff quiet;
    // One byte at a time, so a later prompt finds the next line of a pipe.
    while (password.size() < kMaxPassword) {
      char c = 0;
      ssize_t r = read(STDIN_FILENO, &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || c == '\n') break;
      password.push_back(c);
    }
  }
  std::fputs("\n\n", stdout);
  std::fflush(stdout);
  return password;
}

}  // namespace airsetup
