// privatecupsd: a private cupsd for trying backends and queues by hand.
// Prints the socket to use (CUPS_SERVER=... lpinfo -v) and runs until SIGINT
// or SIGTERM.
//
//   privatecupsd [--backend FILE NAME]... [--filter FILE NAME]...
//                [--system-filters] [--setenv NAME VALUE]...
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "privatecupsd.h"

int main(int argc, char** argv) {
  privatecupsd::Options options;
  for (int i = 1; i < argc;) {
    const std::string arg = argv[i];
    if (arg == "--system-filters") {
      options.systemFilters = true;
      ++i;
      continue;
    }
    auto* list = arg == "--backend" ? &options.backends
                 : arg == "--filter" ? &options.filters
                 : arg == "--setenv" ? &options.environment
                                     : nullptr;
    if (!list || i + 2 >= argc) {
      std::fprintf(stderr,
                   "usage: privatecupsd [--backend FILE NAME]... [--filter FILE NAME]... [--system-filters]\n"
                   "                    [--setenv NAME VALUE]...\n");
      return 2;
    }
    list->emplace_back(argv[i + 1], argv[i + 2]);
    i += 3;
  }
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  privatecupsd::PrivateCupsd cupsd;
  std::string error;
  if (!cupsd.start(options, error)) {
    std::fprintf(stderr, "privatecupsd: %s\n", error.c_str());
    return 1;
  }
  std::printf("privatecupsd: CUPS_SERVER=%s\n", cupsd.socketPath().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}
