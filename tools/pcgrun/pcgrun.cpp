// pcgrun: a document described in an INI file through the command-generator
// element and its printer-command object; the printer's bytes go to a .prn
// file. With --list, one line per command on standard output. Error items
// and refused items are told on standard error.
//
// Exit status: 0 every item taken, 1 an item failed or an error item came
// out, 2 usage, input or output error.
#include "pcgdocument.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

#if defined(CVN_FAMILY_PB08)
const char kStandIn[] = "libcvntestpb08pcg.so";
#else
const char kStandIn[] = "libcvntestpc08pcg.so";
#endif

void Usage() {
  std::fprintf(stderr,
               "usage: pcgrun [--list] [--plugin PATH] DOCUMENT.ini OUTPUT.prn\n"
               "Runs the document through EPrintCommandGenerator; the plug-in serves it and the\n"
               "printer-command object (default: %s beside the program's lib/).\n",
               kStandIn);
}

// The staging and install trees keep the libraries in lib/ beside bin/.
std::string DefaultPlugin() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string("../lib/") + kStandIn;
  path[n] = '\0';
  std::string dir(path);
  dir.erase(dir.rfind('/'));
  return dir + "/../lib/" + kStandIn;
}

bool WriteAll(const std::string& path, const pcgstub::Capture& output) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const auto& c : output.Commands())
    if (!c.empty() && std::fwrite(c.data(), 1, c.size(), f) != c.size()) ok = false;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  std::string plugin = DefaultPlugin(), input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list") {
      list = true;
    } else if (arg == "--plugin" && i + 1 < argc) {
      plugin = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
      output = arg;
    } else {
      Usage();
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    Usage();
    return 2;
  }
  pcgrun::DocumentRun run(plugin);
  if (!run.Run(input)) {
    std::fprintf(stderr, "pcgrun: %s\n", run.Problem().c_str());
    return 2;
  }
  if (!WriteAll(output, run.Output())) {
    std::fprintf(stderr, "pcgrun: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 2;
  }
  if (list)
    for (const std::string& line : pcgrun::ListCommands(run.Output())) std::printf("%s\n", line.c_str());
  for (const auto& item : run.Output().items)
    if (item.type == QT_ERROR)
      std::fprintf(stderr, "error item %d from %s: %s\n", item.errorId, item.errorObject.c_str(),
                   item.errorText.c_str());
  for (const auto& answer : run.Answers())
    if (!answer.answer) std::fprintf(stderr, "refused: %s\n", answer.item.c_str());
  return run.Succeeded() ? 0 : 1;
}
