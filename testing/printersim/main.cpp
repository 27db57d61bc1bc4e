// printersim: the simulated printer as a process. Serves one host as the
// scenario says and writes the transcript to standard output, one line per
// entry ("> " from the host, "< " from the printer).
//
//   printersim SCENARIO [--port N] [--payload FILE]
//   printersim SCENARIO --pty [--payload FILE]
//   printersim SCENARIO --stdio [--back-channel FD] [--payload FILE]
//
// By default it listens on a loopback TCP port and serves one connection;
// the first line names the port: "printersim: port N". With --pty it is the
// printer behind a device node, the other side of a new pseudo-terminal in
// raw mode; the first line names the node: "printersim: device PATH", and
// it serves until the host has opened the node, written and closed it.
// With --stdio it runs as a CUPS backend does: the host's bytes on standard
// input, its answers on descriptor FD (3, the back channel), until the
// input ends. With --payload the print payload reassembled from the
// accepted packets is written to FILE at the end, to compare with what was
// printed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printersim.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: printersim SCENARIO [--port N | --pty | --stdio [--back-channel FD]] [--payload FILE]\n");
  return 2;
}

bool parseNumber(const char* text, unsigned long limit, unsigned& out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (!end || end == text || *end || v > limit) return false;
  out = static_cast<unsigned>(v);
  return true;
}

// A new pseudo-terminal in raw mode: its master, and its node held open
// (`node`) so the master sees no hang-up before the host has opened it.
int openPty(std::string& path, int& node) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof(name)) != 0) {
    if (master >= 0) close(master);
    return -1;
  }
  node = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t;
  if (node < 0 || tcgetattr(node, &t) != 0) {
    close(master);
    if (node >= 0) close(node);
    return -1;
  }
  cfmakeraw(&t);
  tcsetattr(node, TCSANOW, &t);
  path = name;
  return master;
}

int listenLoopback(unsigned port, unsigned& bound) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof(a);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(s, 1) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    return -1;
  }
  bound = ntohs(a.sin_port);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  enum class Mode { Tcp, Pty, Stdio } mode = Mode::Tcp;
  unsigned port = 0, backChannel = 3;
  const char* payloadPath = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pty") {
      mode = Mode::Pty;
      continue;
    }
    if (arg == "--stdio") {
      mode = Mode::Stdio;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--port") {
      if (!parseNumber(value, 65535, port)) return usage();
    } else if (arg == "--back-channel") {
      if (!parseNumber(value, 1023, backChannel)) return usage();
    } else if (arg == "--payload") {
      payloadPath = value;
    } else {
      return usage();
    }
  }
  printersim::Scenario scenario;
  std::string error;
  if (!printersim::loadScenario(argv[1], scenario, error)) {
    std::fprintf(stderr, "printersim: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  int in = -1, out = -1;
  if (mode == Mode::Tcp) {
    unsigned bound = 0;
    const int server = listenLoopback(port, bound);
    if (server < 0) {
      std::fprintf(stderr, "printersim: cannot listen on 127.0.0.1 port %u: %s\n", port, std::strerror(errno));
      return 1;
    }
    std::printf("printersim: port %u\n", bound);
    std::fflush(stdout);
    in = out = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    close(server);
    if (in < 0) return 1;
  } else if (mode == Mode::Pty) {
    std::string path;
    int node = -1;
    in = out = openPty(path, node);
    if (in < 0) {
      std::fprintf(stderr, "printersim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
      return 1;
    }
    std::printf("printersim: device %s\n", path.c_str());
    std::fflush(stdout);
    // Once the host has written, it holds the node open itself; from then
    // on its closing the node ends the run.
    pollfd first{in, POLLIN, 0};
    while (poll(&first, 1, -1) < 0 && errno == EINTR) {
    }
    close(node);
  } else {
    // A host that has gone costs the answer, not the simulator.
    signal(SIGPIPE, SIG_IGN);
    in = 0;
    out = static_cast<int>(backChannel);
  }

  printersim::PrinterSim sim(scenario);
  sim.setObserver([](const printersim::Entry& e) {
    std::printf("%s %s\n", e.fromHost ? ">" : "<", e.text.c_str());
    std::fflush(stdout);
  });
  sim.serve(in, out);
  if (mode != Mode::Stdio) close(in);
  const printersim::Bytes payload = sim.payload();
  std::printf("printersim: payload %zu bytes, raw %zu bytes\n", payload.size(), sim.rawInput().size());
  if (payloadPath) {
    FILE* f = std::fopen(payloadPath, "wb");
    if (!f || std::fwrite(payload.data(), 1, payload.size(), f) != payload.size()) {
      std::fprintf(stderr, "printersim: cannot write %s\n", payloadPath);
      if (f) std::fclose(f);
      return 1;
    }
    if (std::fclose(f) != 0) return 1;
  }
  return 0;
}
