// simbackend: a CUPS backend whose printer is the simulated one. Printer
// data arrives on standard input (or the file argument), the printer's
// replies go back on the back channel (fd 3), and at the end the print
// payload the printer accepted is kept in the folder the device URI names:
//
//   cvnsim:/some/folder   ->  /some/folder/payload-<job id>.bin
//
// The printer follows <folder>/printer.sim when it exists, else a healthy
// printer that takes every job. The scheme is deliberately not five
// letters long: the filter treats five-letter schemes as network queues.
#include <cups/backend.h>
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "healthyprinter.h"
#include "printersim.h"
#include "scenario.h"

namespace {

const char kScheme[] = "cvnsim";

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Host bytes to the printer, the printer's bytes to the back channel,
// until the host's data ends and the printer has had its say.
void pump(int input, int printer) {
  char buffer[65536];
  bool inputOpen = true;
  for (;;) {
    pollfd fds[2] = {{printer, POLLIN, 0}, {inputOpen ? input : -1, POLLIN, 0}};
    const int ready = poll(fds, 2, inputOpen ? -1 : 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;  // quiet for a second after the data ended
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(printer, buffer, sizeof buffer);
      if (n <= 0) return;
      cupsBackChannelWrite(buffer, static_cast<size_t>(n), 1.0);
    }
    if (inputOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(input, buffer, sizeof buffer);
      if (n <= 0 || !writeAll(printer, buffer, static_cast<size_t>(n))) inputOpen = false;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::printf("direct %s \"Unknown\" \"Simulated printer\"\n", kScheme);
    return CUPS_BACKEND_OK;
  }
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return CUPS_BACKEND_FAILED;
  }
  const char* uri = std::getenv("DEVICE_URI");
  const size_t prefix = sizeof kScheme;  // "cvnsim:"
  if (!uri || std::strncmp(uri, kScheme, prefix - 1) != 0 || uri[prefix - 1] != ':' || uri[prefix] != '/') {
    std::fprintf(stderr, "ERROR: The device URI must be %s:/folder\n", kScheme);
    return CUPS_BACKEND_FAILED;
  }
  const std::string folder = uri + prefix;
  int input = 0;
  if (argc == 7 && (input = open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
    std::fprintf(stderr, "ERROR: Cannot open %s\n", argv[6]);
    return CUPS_BACKEND_FAILED;
  }
  printersim::Scenario scenario;
  std::string error;
  struct stat st;
  const std::string script = folder + "/printer.sim";
  const bool scripted = stat(script.c_str(), &st) == 0;
  if (!(scripted ? printersim::loadScenario(script, scenario, error)
                 : printersim::parseScenario(printersim::kHealthyPrinter, scenario, error))) {
    std::fprintf(stderr, "ERROR: printer scenario: %s\n", error.c_str());
    return CUPS_BACKEND_FAILED;
  }
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return CUPS_BACKEND_FAILED;
  printersim::PrinterSim printer(scenario);
  printer.start(sv[1]);
  pump(input, sv[0]);
  shutdown(sv[0], SHUT_RDWR);
  printer.stop();
  close(sv[0]);
  close(sv[1]);

  const auto payload = printer.payload();
  const std::string out = folder + "/payload-" + argv[1] + ".bin";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || !writeAll(fd, reinterpret_cast<const char*>(payload.data()), payload.size())) {
    std::fprintf(stderr, "ERROR: Cannot keep the payload in %s\n", out.c_str());
    if (fd >= 0) close(fd);
    return CUPS_BACKEND_FAILED;
  }
  close(fd);
  std::fprintf(stderr, "INFO: %zu payload bytes kept\n", payload.size());
  return CUPS_BACKEND_OK;
}
