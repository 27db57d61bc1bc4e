// jobharness: runs one print or maintenance job through the print engine
// over the scripted device and a host print engine library (the recorder),
// as a scenario file describes it, and prints what happened: the phase
// steps with their condition results and error phases, the device calls,
// the dialog calls, the CUPS status lines and the job's result.
//
//   jobharness --engine LIB --scenario FILE
//
// Scenario lines (# starts a comment):
//   mode N                      print mode of start (default 0)
//   pages N LINES [ZERO_AT]     N pages of LINES lines; getLine gives 0 at line ZERO_AT
//   height H                    the job's printable height
//   script OP R...              the device's next answers to OP
//   script-repeat OP R COUNT    COUNT answers R to OP
//   refuse-print-data           the device refuses every print-data block
//   dialog-cancel-from N        the progress dialog reads as cancelled from its N-th query
//   event PHASE CODE            the device raises CODE when PHASE is about to run
//   bound-state MS              bound of the recoverable and paper waits
//   bound-completion MS         bound of the completion polls
//   attribute Path|DIZPrefix|ColorTableName VALUE
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cvntest/signals.h"
#include "hpecrecorder.h"
#include "jobrig.h"

namespace {

int usage() {
  std::cerr << "usage: jobharness --engine LIB --scenario FILE\n";
  return 2;
}

bool apply(jobrig::Rig& rig, int& mode, const std::string& line, std::string& error) {
  std::istringstream in(line);
  std::string key;
  if (!(in >> key) || key[0] == '#') return true;
  if (key == "mode") {
    in >> mode;
  } else if (key == "pages") {
    int n = 0;
    jobrig::PageSpec p;
    in >> n >> p.lines;
    if (!(in >> p.zeroLineAt)) p.zeroLineAt = 0;
    if (n < 0 || n > 100 || p.lines < 0 || p.lines > 100000) {
      error = "pages out of range";
      return false;
    }
    rig.job.pages.assign(static_cast<size_t>(n), p);
  } else if (key == "height") {
    int h = 0;
    in >> h;
    rig.job.setPrintableHeight(h);
  } else if (key == "script") {
    std::string op;
    in >> op;
    for (int r; in >> r;) rig.device.script(op, {r});
  } else if (key == "script-repeat") {
    std::string op;
    int r = 0, count = 0;
    in >> op >> r >> count;
    for (int i = 0; i < count && i < 1000000; ++i) rig.device.script(op, {r});
  } else if (key == "refuse-print-data") {
    rig.device.setPrintDataHandler([](const unsigned char*, int) { return 2; });
  } else if (key == "dialog-cancel-from") {
    in >> rig.dialogs->cancelFromQuery;
  } else if (key == "event") {
    std::string phase, code;
    in >> phase >> code;
    rig.eventsAt.emplace(phase, static_cast<unsigned>(std::stoul(code, nullptr, 0)));
  } else if (key == "bound-state") {
    long ms = 0;
    in >> ms;
    rig.times.stateWaitBound = std::chrono::milliseconds(ms);
  } else if (key == "bound-completion") {
    long ms = 0;
    in >> ms;
    rig.times.completionBound = std::chrono::milliseconds(ms);
  } else if (key == "attribute") {
    std::string name, value;
    in >> name;
    std::getline(in >> std::ws, value);
    const int id = name == "Path" ? PrintingOptions::ATTRIBUTE_PATH
                   : name == "DIZPrefix" ? PrintingOptions::ATTRIBUTE_DIZ_PREFIX
                   : name == "ColorTableName" ? PrintingOptions::ATTRIBUTE_COLOR_TABLE_NAME
                                              : -1;
    if (id < 0) {
      error = "unknown attribute " + name;
      return false;
    }
    rig.options.attributes[id] = value;
  } else {
    error = "unknown keyword " + key;
    return false;
  }
  return true;
}

// Consecutive equal lines; a long run (a poll) is printed once with its
// repetition left open, so bounded polls print the same on any machine.
void printRuns(const char* tag, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    if (j - i > 3) {
      std::cout << tag << " " << lines[i] << " (repeated)\n";
    } else {
      for (size_t k = i; k < j; ++k) std::cout << tag << " " << lines[k] << "\n";
    }
    i = j;
  }
}

// The engine library's document, page and band calls; arguments only where
// they do not name the scratch install root.
std::vector<std::string> engineCalls(const char* trace) {
  std::vector<std::string> out;
  std::istringstream in(trace ? trace : "");
  for (std::string line; std::getline(in, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (name == "DIZEndPage" || name == "DIZEndDoc") out.push_back(line);
    else if (name == "CreateHostPrintEngine" || name == "DestroyHostPrintEngine" || name.rfind("DIZ", 0) == 0)
      out.push_back(name);
  }
  return out;
}

void printCounted(const char* tag, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    std::cout << tag << " " << lines[i];
    if (j - i > 1) std::cout << " x" << (j - i);
    std::cout << "\n";
    i = j;
  }
}

}  // namespace

int main(int argc, char** argv) {
  cvntest::blockPrintPathSignals();
  std::string engine, scenario;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--engine") engine = argv[i + 1];
    else if (a == "--scenario") scenario = argv[i + 1];
    else return usage();
  }
  if (engine.empty() || scenario.empty()) return usage();
  std::ifstream file(scenario);
  if (!file) {
    std::cerr << "jobharness: cannot read " << scenario << "\n";
    return 2;
  }
  jobrig::Rig rig(engine);
  if (rig.root.empty()) {
    std::cerr << "jobharness: cannot make a scratch install root\n";
    return 2;
  }
  int mode = 0;
  int lineNo = 0;
  for (std::string line; std::getline(file, line);) {
    ++lineNo;
    std::string error;
    if (!apply(rig, mode, line, error)) {
      std::cerr << "jobharness: " << scenario << ":" << lineNo << ": " << error << "\n";
      return 2;
    }
  }
  RecorderControl recorder(engine);
  if (!recorder.ok()) {
    std::cerr << "jobharness: " << engine << " is not the recording engine\n";
    return 2;
  }
  recorder.reset();
  const int result = rig.run(mode);
  printRuns("phase", rig.phaseTrace);
  printRuns("device", rig.device.calls());
  printCounted("engine", engineCalls(recorder.trace()));
  printRuns("dialog", rig.dialogs->calls);
  printRuns("status", rig.statusLines);
  std::cout << "result " << result << "\n";
  return 0;
}
