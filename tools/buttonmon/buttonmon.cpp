// buttonmon: the USB monitor of the scan-button daemon on a FIFO, against a
// simulated scanner. Each line typed is a button press on the panel; the
// tool shows every monitor command sent, the answer decoded and the
// programs the daemon would start. Programs are never run: a stand-in
// prints each start (and writes a small PGM where a scan would go).
//
//   buttonmon SCRIPT [--applist FILE]
//
// SCRIPT describes the device tree and the scanner with its panel
// (testing/scannersim); the first device is monitored. Lines:
//   type T, button B      the request 01 T 00 00 00 00 B 00
//   request HH HH ...     the eight request bytes
//   quit                  (or the end of the input)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cvntest/tempdir.h>

#include "demon/config.h"
#include "demon/cresponse.h"
#include "demon/icommand.h"
#include "demon/process.h"
#include "demon/usbmon.h"
#include "scannersim/panel.h"
#include "scannersim/script.h"

namespace {

const char* const kCommandNames[] = {"lock",        "unlock", "application list", "code page",
                                     "4",           "5",      "scan parameters",  "7",
                                     "wake",        "workflow request", "workflow status", "11"};

std::string CommandName(int id) {
  if (id >= 0 && id < demon::MON_RECORD_COUNT) return kCommandNames[id];
  if (id >= demon::MON_STATUS_FILE_ERROR && id <= demon::MON_STATUS_153) {
    return "workflow status " + std::to_string(id - demon::MON_STATUS_FILE_ERROR + 1);
  }
  return std::to_string(id);
}

// Prints each start instead of running the program; a scan's standard
// output gets a 2 x 2 grey image.
class PrintingRunner : public demon::ProgramRunner {
 public:
  demon::ProgramOutcome RunAndWait(const demon::ProgramCall& call) override {
    std::printf("  run:   %s%s\n", call.text().c_str(), call.stdoutFd >= 0 ? " > (scan file)" : "");
    if (call.stdoutFd >= 0) {
      static const char pgm[] = "P5\n2 2\n255\n\x10\x20\x30\x40";
      if (write(call.stdoutFd, pgm, sizeof pgm - 1) < 0) return {true, 1};
    }
    return {true, 0};
  }
  bool StartInBackground(const demon::ProgramCall& call) override {
    std::printf("  start: %s\n", call.text().c_str());
    return true;
  }
};

// The monitor, showing each command and its decoded answer.
class ShowingMon : public demon::UsbMon {
 public:
  using UsbMon::UsbMon;
  int writeCommand(int id, demon::CResponse* reply) override {
    demon::CResponse own;
    demon::CResponse* r = reply ? reply : &own;
    const int result = UsbMon::writeCommand(id, r);
    std::printf("  sent:  %s (%d) -> %d\n", CommandName(id).c_str(), id, result);
    if (result == demon::MON_SCAN_PARAMS) ShowScan(*r);
    if (result == demon::MON_WORKFLOW_REQUEST) ShowWorkflow(*r);
    std::fflush(stdout);
    return result;
  }

 private:
  static void ShowScan(demon::CResponse& r) {
    std::string app;
    int n = 0;
    if (r.getSelectedApp(app, n) != demon::CResponse::RESPONSE_OK) {
      std::printf("  answer refused\n");
      return;
    }
    std::printf("  answer: %d dpi, %s, scan size %s, paper %s, destination %d, file type \"%s\", application \"%s\"\n",
                r.getScanRes(), r.getButton2(), r.getScanSize(), r.getPaperSize(), r.getButton2Int(), r.getFileType(),
                app.c_str());
  }
  static void ShowWorkflow(demon::CResponse& r) {
    std::string url;
    int m = 0;
    const bool ok = r.getWorkFlowFile(url, m) == demon::CResponse::RESPONSE_OK;
    std::printf("  answer: workflow %d, URL \"%s\"%s\n", r.getWorkFlowId(), url.c_str(), ok ? "" : " (refused)");
  }
};

// The system's FIFO reads, counting the monitor's returns to its wait: one
// wait follows each handled read.
class CountingHid : public demon::PosixHidDev {
 public:
  CountingHid() : PosixHidDev(O_RDONLY | O_NONBLOCK) {}
  int wait(int fd, int timeoutMs) override {
    idleAfter = reads.load();
    waits++;
    return PosixHidDev::wait(fd, timeoutMs);
  }
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    reads++;
    return PosixHidDev::read(fd, buffer, size);
  }
  std::atomic<int> reads{0}, idleAfter{-1}, waits{0};
};

bool ParseRequest(const std::string& line, demon::DeviceRequest& request) {
  request.fill(0);
  int type = 0, button = 0;
  char tail = 0;
  if (std::sscanf(line.c_str(), "type %d, button %d %c", &type, &button, &tail) == 2) {
    if (type < 0 || type > 255 || button < 0 || button > 255) return false;
    request[0] = 1;
    request[1] = static_cast<unsigned char>(type);
    request[6] = static_cast<unsigned char>(button);
    return true;
  }
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != "request") return false;
  for (auto& b : request) {
    unsigned v = 0;
    if (!(in >> std::hex >> v) || v > 255) return false;
    b = static_cast<unsigned char>(v);
  }
  return !(in >> word);
}

void WaitFor(const std::function<bool()>& done, const std::atomic<bool>& ended) {
  while (!done() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int argc, char** argv) {
  std::string script, appList;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--applist" && i + 1 < argc) {
      appList = argv[++i];
    } else if (script.empty() && arg.rfind("--", 0) != 0) {
      script = arg;
    } else {
      script.clear();
      break;
    }
  }
  if (script.empty()) {
    std::fprintf(stderr, "usage: buttonmon SCRIPT [--applist FILE]\n");
    return 2;
  }
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  if (!scannersim::LoadScript(script, busses, error)) {
    std::fprintf(stderr, "buttonmon: %s\n", error.c_str());
    return 2;
  }
  if (busses.empty() || busses.front().devices.empty()) {
    std::fprintf(stderr, "buttonmon: no device in the script\n");
    return 2;
  }
  const std::string bus = busses.front().dirname, file = busses.front().devices.front().file;

  cvntest::TempDir dir("buttonmon");
  demon::DemonConfig config = demon::DefaultDemonConfig();
  config.scanDir = dir.File("scans");
  config.answerTimeoutMs = 2000;
  if (appList.empty()) {
    appList = dir.File("apps.xml");
    FILE* f = std::fopen(appList.c_str(), "wb");
    if (!f) return 1;
    std::fputs("<AppList>\n <Application><appName>Viewer</appName><path>/usr/bin/viewer</path></Application>\n"
               " <Application><appName>PDF</appName><path>/usr/bin/pdfviewer</path></Application>\n</AppList>\n",
               f);
    std::fclose(f);
  }
  config.appList = appList;
  demon::SetSettings(config);
  PrintingRunner runner;
  demon::SetRunner(&runner);

  scannersim::SimUsb usb(busses);
  const std::string node = dir.File("hiddev0");
  if (mkfifo(node.c_str(), 0600) != 0) return 1;
  CountingHid hid;
  const std::string device = "libusb:" + bus + ":" + file;
  ShowingMon mon("corvane", device.c_str(), usb, hid);
  std::atomic<bool> ended{false};
  std::thread loop([&] {
    mon.monitorDevice(reinterpret_cast<const unsigned char*>(node.c_str()), 0);
    ended = true;
  });
  const int fifo = open(node.c_str(), O_WRONLY | O_CLOEXEC);
  std::printf("monitoring %s (hiddev: %s)\n", device.c_str(), node.c_str());
  std::fflush(stdout);
  WaitFor([&] { return hid.waits > 0; }, ended);

  std::string line;
  while (fifo >= 0 && !ended && std::getline(std::cin, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "quit") break;
    demon::DeviceRequest request;
    if (!ParseRequest(line, request)) {
      std::printf("? type T, button B | request HH HH HH HH HH HH HH HH | quit\n");
      std::fflush(stdout);
      continue;
    }
    std::printf("> request");
    for (const unsigned char b : request) std::printf(" %02X", b);
    std::printf("\n");
    std::fflush(stdout);
    const int handled = hid.reads + 1;
    const std::vector<uint8_t> events = scannersim::HidEvents(request.data());
    if (write(fifo, events.data(), events.size()) != static_cast<ssize_t>(events.size())) break;
    WaitFor([&] { return hid.idleAfter >= handled; }, ended);
  }
  if (fifo >= 0) close(fifo);
  loop.join();
  demon::SetRunner(nullptr);
  return 0;
}
