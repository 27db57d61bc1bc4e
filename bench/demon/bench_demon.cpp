// The application-list frame of a 20-entry list file (the file read, the
// entries scanned, the frame built) beside one open/read/close of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <cvntest/tempdir.h>

#include "demon/config.h"
#include "demon/icommand.h"

namespace {

// Both benchmarks start from the same fixture, which writes a small generated XML list into a
// scratch directory and installs settings naming it as the application list. One then has a
// command object build its reply frame again on every pass, while the other only opens, reads and
// closes the same file. The settings must be in place before a frame is requested, since they name
// the list.
std::string ListOf20() {
  std::string xml = "<?xml version=\"1.0\"?>\n<AppList>\n";
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    xml += "  <Application>\n    <appName>Application " + n + "</appName>\n    <path>/usr/bin/app" + n +
           "</path>\n    <fileType>jpg</fileType>\n    <alias>App " + n +
           "</alias>\n    <folderOrApp>app</folderOrApp>\n  </Application>\n";
  }
  return xml + "</AppList>\n";
}

struct ListFile {
  ListFile() : path(dir.File("apps.xml")) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string xml = ListOf20();
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    demon::DemonConfig c = demon::DefaultDemonConfig();
    c.appList = path;
    c.scanDir = dir.File("scans");
    demon::SetSettings(c);
  }
  // Must stay declared before path, because members are initialised in declaration order and path
  // is made from dir.
  cvntest::TempDir dir{"cvnbench"};
  std::string path;
};

void BM_AppListFrame(benchmark::State& state) {
  ListFile file;
  demon::Cmd420 cmd("corvane");
  cmd.setCommandId(demon::MON_APP_LIST);
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> frame;
    int length = 0;
    if (cmd.getCommandData(frame, length) != 0) state.SkipWithError("no frame");
    benchmark::DoNotOptimize(frame.get());
  }
}
BENCHMARK(BM_AppListFrame);

void BM_ReadListFile(benchmark::State& state) {
  ListFile file;
  // The list is just under 4 KB, so a single read takes it whole.
  char buffer[16384];
  for (auto _ : state) {
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadListFile);

}  // namespace
