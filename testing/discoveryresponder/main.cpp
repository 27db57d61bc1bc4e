// discoveryresponder: a scripted network of devices as a process. Listens
// for the discovery query on a loopback address and answers each query as
// the script says, from the script's 127.0.0.x sources.
//
//   discoveryresponder SCRIPT [--listen ADDRESS] [--port N] [--queries N]
//
// The first line names the port: "discoveryresponder: port N". Each query
// adds "query from A:P, N bytes" (", the discovery query" when it is the
// 41-byte query). With --queries it ends after answering that many.
#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "responder.h"

namespace {

discoveryresponder::Responder* sResponder = nullptr;

void onSignal(int) {
  if (sResponder) sResponder->stop();
}

int usage() {
  std::fprintf(stderr, "usage: discoveryresponder SCRIPT [--listen ADDRESS] [--port N] [--queries N]\n");
  return 2;
}

bool readCount(const char* text, unsigned long most, unsigned long& out) {
  char* end = nullptr;
  out = std::strtoul(text, &end, 10);
  return end && end != text && !*end && out <= most;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string address = "127.0.0.1";
  unsigned long port = 0, queries = 0;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--listen") == 0) {
      address = argv[i + 1];
    } else if (std::strcmp(argv[i], "--port") == 0) {
      if (!readCount(argv[i + 1], 65535, port)) return usage();
    } else if (std::strcmp(argv[i], "--queries") == 0) {
      if (!readCount(argv[i + 1], 1000000, queries)) return usage();
    } else {
      return usage();
    }
  }
  discoveryresponder::Script script;
  std::string error;
  if (!discoveryresponder::loadScript(argv[1], script, error)) {
    std::fprintf(stderr, "discoveryresponder: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  discoveryresponder::Responder responder(script);
  if (!responder.listen(address, static_cast<std::uint16_t>(port), error)) {
    std::fprintf(stderr, "discoveryresponder: %s\n", error.c_str());
    return 1;
  }
  sResponder = &responder;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::printf("discoveryresponder: port %u\n", responder.port());
  std::fflush(stdout);
  responder.serve(queries, [](const discoveryresponder::Query& q) {
    char from[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &q.from.sin_addr, from, sizeof(from));
    const bool isQuery = q.bytes.size() == 41 && q.bytes[12] == 12;
    std::printf("query from %s:%u, %zu bytes%s\n", from, ntohs(q.from.sin_port), q.bytes.size(),
                isQuery ? ", the discovery query" : "");
    std::fflush(stdout);
  });
  return 0;
}
