// printersim: the simulated printer as a process. Listens on a loopback
// TCP port, serves one connection as the scenario says and writes the
// transcript to standard output, one line per entry ("> " from the host,
// "< " from the printer).
//
//   printersim SCENARIO [--port N] [--payload FILE]
//
// The first line names the port: "printersim: port N". With --payload the
// print payload reassembled from the accepted packets is written to FILE
// at the end, to compare with what was printed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printersim.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: printersim SCENARIO [--port N] [--payload FILE]\n");
  return 2;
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
  unsigned port = 0;
  const char* payloadPath = nullptr;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--port") == 0) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(argv[i + 1], &end, 10);
      if (!end || *end || v > 65535) return usage();
      port = static_cast<unsigned>(v);
    } else if (std::strcmp(argv[i], "--payload") == 0) {
      payloadPath = argv[i + 1];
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
  unsigned bound = 0;
  const int server = listenLoopback(port, bound);
  if (server < 0) {
    std::fprintf(stderr, "printersim: cannot listen on 127.0.0.1 port %u: %s\n", port, std::strerror(errno));
    return 1;
  }
  std::printf("printersim: port %u\n", bound);
  std::fflush(stdout);
  const int conn = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
  close(server);
  if (conn < 0) return 1;

  printersim::PrinterSim sim(scenario);
  sim.setObserver([](const printersim::Entry& e) {
    std::printf("%s %s\n", e.fromHost ? ">" : "<", e.text.c_str());
    std::fflush(stdout);
  });
  sim.serve(conn);
  close(conn);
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
