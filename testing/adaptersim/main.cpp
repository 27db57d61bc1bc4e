// adaptersim [--ssid=NAME] [--ip=A.B.C.D] [--trouble=N] [--refuse-wrapped]
// Prints the node to give airsetup and answers as a printer's network
// adapter until interrupted.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adaptersim/adaptersim.h"

using adaptersim::Answer;
using adaptersim::Request;

namespace {

// The keys passed in end in "=", so "--ssid=" alone matches and gives an empty string. On a
// mismatch `out` stays as it was, which lets main() try one key after another on the same
// variable.
bool value(const char* arg, const char* key, std::string& out) {
  size_t n = std::strlen(key);
  if (std::strncmp(arg, key, n) != 0) return false;
  out = arg + n;
  return true;
}

bool parseAddress(const std::string& text, adaptersim::Bytes& out) {
  unsigned a[4];
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a[0], &a[1], &a[2], &a[3], &tail) != 4) return false;
  out.clear();
  for (unsigned v : a) {
    if (v > 255) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

int usage() {
  std::fputs("usage: adaptersim [--ssid=NAME] [--ip=A.B.C.D] [--trouble=N] [--refuse-wrapped]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // Blocked before the simulator exists, so that threads created later inherit the mask and a
  // signal stays pending until sigwait() takes it.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  adaptersim::AdapterSim sim;
  for (int i = 1; i < argc; ++i) {
    std::string v;
    adaptersim::Bytes address;
    if (value(argv[i], "--ssid=", v)) {
      sim.setNetworkName(v);
    } else if (value(argv[i], "--ip=", v)) {
      if (!parseAddress(v, address)) return usage();
      sim.setAddress(address);
    } else if (value(argv[i], "--trouble=", v)) {
      sim.script(Request::TroubleCode, {Answer::payload({static_cast<uint8_t>(std::atoi(v.c_str()))})});
    } else if (std::strcmp(argv[i], "--refuse-wrapped") == 0) {
      // These answers are registered for Wrapping::Wrapped alone: one zero byte with the error
      // flag.
      for (Request r : {Request::Configuration, Request::NetworkName, Request::TroubleCode, Request::Address})
        sim.script(r, {Answer::payload({0x00}, Answer::kErrorFlag)}, adaptersim::Wrapping::Wrapped);
    } else {
      return usage();
    }
  }
  if (!sim.ok()) {
    std::fputs("adaptersim: cannot open a pty\n", stderr);
    return 1;
  }
  sim.onRequest([](const adaptersim::Received& r) {
    std::printf("adaptersim: %s request, %s, %zu bytes\n", adaptersim::requestName(r.kind),
                r.wrapped ? "wrapped" : "unwrapped", r.bytes.size());
    std::fflush(stdout);
  });
  std::printf("adaptersim: %s\n", sim.path().c_str());
  // Piped stdout is fully buffered; without the flush a reader would not get the path while
  // sigwait() blocks.
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
