// The report flows: a report record through the report handler, the monitor
// and the simulated scanner's panel to the programs the daemon starts. The
// programs are links to one stub that records its name, arguments,
// SCAN_SCRIPT_PATH and where its standard output went.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include "demon/icommand.h"
#include "demon/process.h"
#include "demon/reporthandler.h"
#include "demon/scanfiles.h"
#include "demon/usbmon.h"
#include "demontest.h"

namespace {

using demontest::Bytes;
using demontest::Hex;
using namespace demon;
using Line = std::vector<std::string>;  // name, arguments..., SCAN_SCRIPT_PATH=..., stdout=...

constexpr const char* kDevice = "CorvaneLegacy_1_0_0:libusb/001/004";
// The tests compare whole sequences, so a missing, extra or misplaced command fails. The panel is
// locked before the list goes out and unlocked last, which puts the list itself at index 3.
const std::vector<int> kListIds = {MON_WAKE, MON_LOCK, MON_CODE_PAGE, MON_APP_LIST, MON_UNLOCK};
const std::vector<int> kScanIds = {MON_WAKE, MON_SCAN_PARAMS};
const std::vector<int> kWorkflowIds = {MON_WAKE, MON_WORKFLOW_REQUEST};

// The daemon's settings pointing at the stubs, a scanner on 001/004 with the
// panel statements of the case, its monitor, and the record of a request.
class Flow {
 public:
  explicit Flow(const std::string& panel, const std::string& fail = "")
      : settings(Config(dir)), usb(demontest::Tree(demontest::Scanner(panel))), mon("corvane", "libusb:001:004", usb) {
    // The stub takes its orders from the environment, which the started programs inherit:
    // CVN_STUB_LOG names the log that Runs parses, CVN_STUB_FAIL the program that is to fail. The
    // second is cleared when no failure is wanted, so that a value left over cannot spoil a case.
    setenv("CVN_STUB_LOG", dir.File("stub.log").c_str(), 1);
    if (fail.empty()) {
      unsetenv("CVN_STUB_FAIL");
    } else {
      setenv("CVN_STUB_FAIL", fail.c_str(), 1);
    }
  }
  ~Flow() {
    unsetenv("CVN_STUB_LOG");
    unsetenv("CVN_STUB_FAIL");
  }

  static DemonConfig Config(const cvntest::TempDir& dir) {
    mkdir(dir.File("bin").c_str(), 0700);
    mkdir(dir.File("scripts").c_str(), 0700);
    // Each link has the name of the program it stands for, because the stub tells by that name
    // what it is playing. The function returns a value, so its checks are EXPECT and not ASSERT,
    // which would need a void function.
    for (const char* name : {"scanimage", "convert", "firefox", "viewer"}) {
      EXPECT_EQ(symlink(CVN_STUBPROG, dir.File(std::string("bin/") + name).c_str()), 0);
    }
    for (const char* name : {"scanSave.sh", "scanSaveToPDF.sh", "scanSaveToPHOTO.sh", "scanSaveToDOC.sh"}) {
      EXPECT_EQ(symlink(CVN_STUBPROG, dir.File(std::string("scripts/") + name).c_str()), 0);
    }
    DemonConfig c = DefaultDemonConfig();
    c.scanimage = dir.File("bin/scanimage");
    c.converter = dir.File("bin/convert");
    c.browser = dir.File("bin/firefox");
    c.scriptDir = dir.File("scripts");
    // This directory is not created here: the daemon has to make it at the first scan, and
    // ScanToApplication checks its mode.
    c.scanDir = dir.File("scans");
    c.appList = dir.File("apps.xml");
    c.answerTimeoutMs = 200;
    // "Viewer" can be started, "Relative" is listed but has no absolute path and must not start,
    // and "PDF" shares its name with a scan script, so a script request that opened the listed
    // program instead would show.
    demontest::WriteFile(c.appList, demontest::AppList({{"Viewer", dir.File("bin/viewer")},
                                                        {"Relative", "bin/viewer"},
                                                        {"PDF", dir.File("bin/viewer")}}));
    return c;
  }

  // Runs the request through a report handler.
  int Run(const std::string& request) {
    // The request is written over a zeroed array and must not be longer than it, as copy does not
    // check. The handler lives for this one call and borrows the monitor, which the Flow keeps for
    // the next request.
    DeviceRequest r{};
    const Bytes b = Hex(request);
    std::copy(b.begin(), b.end(), r.begin());
    const ReportRecord record = BuildReportRecord(r);
    ReportHandler handler(&mon, record.data(), REPORT_RECORD_SIZE);
    return handler.processReport();
  }

  std::vector<int> PanelIds() {
    std::vector<int> ids;
    for (const auto& c : usb.Scanner("001", "004")->PanelCommands()) ids.push_back(c.id);
    return ids;
  }
  int LastStatus() { return usb.Scanner("001", "004")->PanelCommands().back().status; }

  // The stub runs logged so far, after waiting (at most a few seconds) for
  // `atLeast` of them: programs started in the background log late.
  std::vector<Line> Runs(std::size_t atLeast = 0) {
    // The whole log is read again in each round, hence the clear. With 500 rounds of 10 ms the
    // wait ends after about five seconds and returns what is there, so callers check the number
    // themselves. With atLeast 0 the first reading is returned at once.
    std::vector<Line> lines;
    for (int i = 0; i < 500; ++i) {
      lines.clear();
      std::istringstream in(demontest::ReadFile(dir.File("stub.log")));
      std::string text;
      while (std::getline(in, text)) {
        Line fields;
        std::istringstream one(text);
        std::string f;
        while (std::getline(one, f, '\t')) fields.push_back(f);
        lines.push_back(fields);
      }
      if (lines.size() >= atLeast) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }
  std::vector<std::string> Names(std::size_t atLeast = 0) {
    std::vector<std::string> names;
    for (const Line& l : Runs(atLeast)) names.push_back(l.front());
    return names;
  }
  // The scan directory's files, by name.
  std::vector<std::string> ScanFiles() {
    std::vector<std::string> names;
    if (DIR* d = opendir(settings_scanDir().c_str())) {
      while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string settings_scanDir() const { return dir.File("scans"); }
  std::string Prefix() { return settings_scanDir() + "/" + mon.getLoginName() + "-"; }

  // The order of these members matters, as they are built from top to bottom: the settings need
  // the directory with its links, and the monitor needs the simulated bus. Destruction runs the
  // other way, so the directory goes last, after what uses it.
  cvntest::TempDir dir;
  demontest::ScopedSettings settings;
  scannersim::SimUsb usb;
  UsbMon mon;
};

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every program the daemon started has been reaped: the background ones
// through their short-lived intermediate process.
void ExpectNoChildren() {
  // With WNOHANG, waitpid returns 0 while a child still runs and a process id for one that has
  // ended but was not collected. Just -1 with ECHILD means that this process has no child left;
  // errno is cleared first so that an old value cannot pass.
  int status = 0;
  errno = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The scan directory is the daemon's own: made 0700, refused when it is a
// link or others may write to it; files are new, 0600.
TEST(ScanFiles, DirectoryAndFiles) {
  cvntest::TempDir dir;
  mkdir(dir.File("open").c_str(), 0700);
  chmod(dir.File("open").c_str(), 0777);
  mkdir(dir.File("real").c_str(), 0700);
  ASSERT_EQ(symlink(dir.File("real").c_str(), dir.File("link").c_str()), 0);
  // "real" and "link" lead to the same directory, so the refusal of the second is about the link
  // alone. "open" gets its mode by chmod, since mkdir would let the umask remove the write bits.
  const struct {
    std::string dir;
    bool taken;
  } cases[] = {
      {dir.File("new"), true}, {dir.File("real"), true}, {dir.File("link"), false},
      {dir.File("open"), false}, {"relative", false}, {"", false},
  };
  for (const auto& c : cases) {
    std::string path;
    const int fd = CreateScanFile(c.dir, "user", "pnm", path);
    EXPECT_EQ(fd >= 0, c.taken) << c.dir;
    if (fd < 0) {
      EXPECT_TRUE(path.empty());
      continue;
    }
    close(fd);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(StartsWith(path, c.dir + "/user-") && EndsWith(path, ".pnm")) << path;
    std::string second;
    // The slash in the name becomes an underscore, so "../user" gives a file named ".._user-..."
    // inside the directory and not one beside it. The second file must also differ from the first.
    const int again = CreateScanFile(c.dir, "../user", "pnm", second);
    ASSERT_GE(again, 0);
    close(again);
    EXPECT_NE(second, path);
    EXPECT_TRUE(StartsWith(second, c.dir + "/.._user-")) << second;
  }
  struct stat st {};
  ASSERT_EQ(stat(dir.File("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The runner starts absolute paths only, reports what it could not start
// and the exit status of what it waited for.
TEST(ProgramRunner, StartsAndStatuses) {
  cvntest::TempDir dir;
  const std::string stub = dir.File("tool");
  ASSERT_EQ(symlink(CVN_STUBPROG, stub.c_str()), 0);
  setenv("CVN_STUB_FAIL", "tool", 1);
  // The stub fails with 3 when its name is in CVN_STUB_FAIL. "true" is refused although the
  // absolute path of that program works, so PATH is not searched. A program that was not started
  // has status -1. The background start returns true even for the failing tool: it reports the
  // start, not how the program ended.
  const struct {
    std::string path;
    bool started;
    int status;
  } cases[] = {
      {stub, true, 3}, {"/bin/true", true, 0}, {"true", false, -1}, {"", false, -1}, {dir.File("none"), false, -1},
  };
  SystemRunner runner;
  for (const auto& c : cases) {
    const ProgramOutcome out = runner.RunAndWait({c.path, {}, {}, -1});
    EXPECT_EQ(out.started, c.started) << c.path;
    EXPECT_EQ(out.status, c.status) << c.path;
    EXPECT_EQ(runner.StartInBackground({c.path, {}, {}, -1}), c.started) << c.path;
  }
  unsetenv("CVN_STUB_FAIL");
  ExpectNoChildren();
}

// What a monitor starts for the user runs in a session of its own: ending
// the monitor's process group (the daemon's end) leaves it running.
TEST(ProgramRunner, BackgroundProgramLeavesTheMonitorsGroup) {
  const std::string mark = "31.4159";
  ASSERT_TRUE(SystemRunner().StartInBackground({"/bin/sleep", {mark}, {}, -1}));
  pid_t program = -1;
  for (int i = 0; i < 500 && program < 0; ++i) {
    DIR* proc = opendir("/proc");
    ASSERT_NE(proc, nullptr);
    while (const dirent* e = readdir(proc)) {
      const std::string cmdline = demontest::ReadFile("/proc/" + std::string(e->d_name) + "/cmdline");
      // The kernel separates the arguments in cmdline by zero bytes. The explicit length 11 keeps
      // the zero after the ten characters of "/bin/sleep", which a plain literal would lose. The
      // odd sleeping time makes the line unlikely to match another process, and comparing it whole
      // rules out one that merely mentions it.
      if (cmdline == std::string("/bin/sleep\0", 11) + mark + '\0') program = atoi(e->d_name);
    }
    closedir(proc);
    if (program < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(program, 0);
  // A new session brings a new process group with it; both are compared with the test's own, since
  // a signal to that group must not reach the program. The test then ends the sleeper itself
  // instead of leaving it to run out.
  EXPECT_NE(getsid(program), getsid(0));
  EXPECT_NE(getpgid(program), getpgid(0));
  kill(program, SIGKILL);
}

TEST(ReportHandlerRecord, AccessorsAndSetters) {
  // A record starts with five 32-bit numbers, high byte first: port, channel, host, event and data
  // length. The report follows at byte 20, with its type in the second byte. The port number is a
  // code: 2 gives 9102, 3 gives 9100, 8 gives 9104. A field that the record does not reach reads
  // -1, so four bytes yield a port and nothing else.
  const struct {
    Bytes record;
    int port, channel, host, hid, length, type;
  } cases[] = {
      {Hex("00 00 00 02 00 00 00 07 00 00 00 0B 00 00 00 05 00 00 00 08 01 03"), 9102, 7, 11, 5, 8, 3},
      {Hex("00 00 00 08"), 9104, -1, -1, -1, -1, -1},
      {Hex("00 00 00 03"), 9100, -1, -1, -1, -1, -1},
      {Hex("00 00 04"), -1, -1, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    ReportHandler h(nullptr, c.record.data(), static_cast<int>(c.record.size()));
    EXPECT_EQ(h.getPortInfo(), c.port);
    EXPECT_EQ(h.getChannelId(), c.channel);
    EXPECT_EQ(h.getHostId(), c.host);
    EXPECT_EQ(h.isHidEvent(), c.hid);
    EXPECT_EQ(h.getDataLength(), c.length);
    EXPECT_EQ(h.getReportType(), c.type);
    EXPECT_EQ(h.processReport(), REQUEST_FAILED);  // no monitor
  }
  ReportHandler h;
  EXPECT_EQ(h.getReportType(), -1);
  EXPECT_EQ(h.setReportData(nullptr, 28), 1);
  EXPECT_EQ(h.setComm(nullptr), 1);
  const Bytes whole = demontest::Join(Bytes(20, 0), Hex("01 04 00 00 00 00 00 00"));
  EXPECT_EQ(h.setReportData(whole.data(), static_cast<int>(whole.size())), 0);
  EXPECT_EQ(h.getReportType(), 4);
}

TEST(ReportTypes, RequestBytesTheyKeep) {
  // The bytes from index 2 on repeat their index, so the values show where each type looks: 0x77
  // is byte 7, the last one, and 0x22 is byte 2. Without data, type 4 gives -1 for both.
  const Bytes r = Hex("01 03 22 33 44 55 66 77");
  ReportType_3 three(nullptr, r.data(), 8);
  EXPECT_EQ(three.getRequest(), 0x77);
  ReportType_4 four(nullptr, r.data(), 8);
  EXPECT_EQ(four.getMediaRequest(), 0x22);
  EXPECT_EQ(four.getIndex(), 0x77);
  ReportType_4 none(nullptr, nullptr, 8);
  EXPECT_EQ(none.getMediaRequest(), -1);
  EXPECT_EQ(none.getIndex(), -1);
  ReportType_1 one(nullptr, 0x34, 0, 0, 1, 0);
  EXPECT_EQ(one.getScanSizeInt(), 0x30);
  EXPECT_EQ(one.getScanRes(), 600);
  EXPECT_STREQ(one.getScanSize(), "A4 (210 x 297 mm)");
  ReportType_2 two(nullptr, 3, 6, 7);
  EXPECT_EQ(two.getHidRequest(), 3);
  EXPECT_EQ(two.getButtonPress(), 6);
  EXPECT_EQ(two.getHostNumber(), 7);
  EXPECT_EQ(two.processResponse(), REQUEST_FAILED);  // no monitor
}

TEST(ReportFlows, WorkflowUrls) {
  const struct {
    std::string url;
    bool taken;
  } cases[] = {
      {"http://h/" + std::string(1024 - 9, 'a'), true},
      {"https://h/" + std::string(1024 - 10, 'a'), true},
      {"http://h/" + std::string(1024 - 8, 'a'), false},
      {"HTTP://h/", false},
      {"http:/h", false},
      {"http://h/\x7F", false},
      {"http://h/\xC3\xA9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWorkflowUrl(c.url), c.taken) << c.url.substr(0, 20);
}

// Requests that make no exchange: nothing reaches the panel and no program
// runs; the monitor outlives each handler.
TEST(ReportFlows, RequestsThatSendNothing) {
  // Byte 1 of a request is its type and byte 6 the function or button press; 99 there is
  // hexadecimal for 153. Requests with nothing to do count as done, and of these rows just type 5
  // fails. One Flow serves them all, so a handler that harmed the monitor would break the list
  // request at the end.
  const struct {
    const char* what;
    const char* request;
    int result;
  } cases[] = {
      {"type 3", "01 03 00 00 00 00 00 05", REQUEST_DONE},
      {"type 4", "01 04 02 00 00 00 00 01", REQUEST_DONE},
      {"type 5", "01 05 00 00 00 00 01 00", REQUEST_FAILED},
      {"type 1, function 4", "01 01 34 00 00 00 04 00", REQUEST_DONE},
      {"type 2, button press 153", "01 02 00 00 00 00 99 00", REQUEST_DONE},
      {"type 2, button press 7", "01 02 00 00 00 00 07 00", REQUEST_DONE},
  };
  Flow flow("");
  for (const auto& c : cases) EXPECT_EQ(flow.Run(c.request), c.result) << c.what;
  EXPECT_TRUE(flow.PanelIds().empty());
  EXPECT_TRUE(flow.Runs().empty());
  EXPECT_EQ(flow.usb.OpenHandles(), 0);
  EXPECT_EQ(flow.Run("01 01 00 00 00 00 08 00"), REQUEST_DONE);  // still usable
  EXPECT_EQ(flow.PanelIds(), kListIds);
}

TEST(ReportFlows, ApplicationListAndItsFailures) {
  // Function 8 of type 1 and button press 1 of type 2 run the same exchange. An unanswered lock
  // stops it there, so neither the list nor an unlock is sent. An unanswered unlock fails the
  // request although the five commands went out. A pick that is itself a type 2 request is left
  // alone and does not change the result.
  const struct {
    const char* what;
    const char* panel;
    const char* request;
    int result;
    std::vector<int> ids;
  } cases[] = {
      {"type 1", "", "01 01 00 00 00 00 08 00", REQUEST_DONE, kListIds},
      {"type 2 without a pick", "", "01 02 00 00 00 00 01 00", REQUEST_DONE, kListIds},
      {"lock unanswered", "panel-reply lock silent\n", "01 01 00 00 00 00 08 00", REQUEST_FAILED,
       {MON_WAKE, MON_LOCK}},
      {"type 2, unlock unanswered", "panel-reply unlock silent\n", "01 02 00 00 00 00 01 00", REQUEST_FAILED,
       kListIds},
      {"type 2, a pick of another type", "pick bytes=1,2,0,0,0,0,1,0\n", "01 02 00 00 00 00 01 00", REQUEST_DONE,
       kListIds},
  };
  for (const auto& c : cases) {
    Flow flow(c.panel);
    EXPECT_EQ(flow.Run(c.request), c.result) << c.what;
    EXPECT_EQ(flow.PanelIds(), c.ids) << c.what;
    EXPECT_EQ(flow.usb.OpenHandles(), 0) << c.what;
    EXPECT_TRUE(flow.Runs().empty()) << c.what;
  }
}

// Workflow answers: only id 2 opens a URL, and only an http(s) one without
// blanks; a refused or failing start is reported with status 1.
TEST(ReportFlows, Workflow) {
  const struct {
    std::string what;
    std::string panel;
    bool noBrowser;
    int result;
    int status;  // of the workflow status sent; -1 none
    std::string opened;
  } cases[] = {
      {"http", "workflow id=2 url=http://printer.test/scan?x=1\n", false, REQUEST_DONE, 0,
       "http://printer.test/scan?x=1"},
      {"https", "workflow id=2 url=https://h/p\n", false, REQUEST_DONE, 0, "https://h/p"},
      {"id 1", "workflow id=1 url=http://printer.test/\n", false, REQUEST_DONE, -1, ""},
      {"id 3", "workflow id=3 url=http://printer.test/\n", false, REQUEST_DONE, -1, ""},
      {"a failing browser", "workflow id=2 url=http://printer.test/\n", true, REQUEST_FAILED, 1, ""},
      {"file URL", "workflow id=2 url=file:///etc/passwd\n", false, REQUEST_FAILED, 1, ""},
      {"an option", "workflow id=2 url=-x\n", false, REQUEST_FAILED, 1, ""},
      {"a blank", "workflow id=2 url=\"http://a b\"\n", false, REQUEST_FAILED, 1, ""},
      {"empty", "workflow id=2 url=\n", false, REQUEST_FAILED, 1, ""},
      {"a control character", "workflow id=2 url=\"http://a\tb\"\n", false, REQUEST_FAILED, 1, ""},
      {"URL past the answer", "workflow id=2 url=http://printer.test/ m=400\n", false, REQUEST_FAILED, -1, ""},
      {"workflow unanswered", "panel-reply workflow silent\n", false, REQUEST_FAILED, -1, ""},
  };
  for (const auto& c : cases) {
    Flow flow(c.panel);
    // The browser's path lies in the Flow's own directory, so the setting can be changed just
    // after the Flow is built. No link was made under that name, which makes the start itself
    // fail.
    if (c.noBrowser) {
      DemonConfig config = Settings();
      config.browser = flow.dir.File("bin/missing");
      SetSettings(config);
    }
    EXPECT_EQ(flow.Run("01 01 00 00 00 00 09 00"), c.result) << c.what;
    std::vector<int> ids = kWorkflowIds;
    if (c.status >= 0) ids.push_back(MON_WORKFLOW_STATUS);
    EXPECT_EQ(flow.PanelIds(), ids) << c.what;
    if (c.status >= 0) {
      EXPECT_EQ(flow.LastStatus(), c.status) << c.what;
    }
    // The browser runs in the background and may log after the request has returned, so a row that
    // expects one waits for it. The comparison below takes the name and the URL and leaves out the
    // two fields the stub adds.
    const auto runs = flow.Runs(c.opened.empty() ? 0 : 1);
    if (c.opened.empty()) {
      EXPECT_TRUE(runs.empty()) << c.what;
    } else {
      ASSERT_EQ(runs.size(), 1u) << c.what;
      EXPECT_EQ(Line(runs[0].begin(), runs[0].begin() + 2), (Line{"firefox", c.opened})) << c.what;
    }
    EXPECT_EQ(flow.usb.OpenHandles(), 0) << c.what;
  }
  ExpectNoChildren();
}

// A scan request: the exact scanimage call into a new file of the scan
// directory, then the picked application with the file.
TEST(ReportFlows, ScanToApplication) {
  Flow flow("panel scanres=0x34 button2=1 app=Viewer\n");
  ASSERT_EQ(flow.Run("01 01 34 00 00 00 01 00"), REQUEST_DONE);
  EXPECT_EQ(flow.PanelIds(), kScanIds);
  // The scan is finished when the request returns, but the viewer is started in the background,
  // hence the wait for two runs. A scan line has eleven fields: the name, eight arguments, the
  // script path and the output; the last one gives the path of the new file.
  const auto runs = flow.Runs(2);
  ASSERT_EQ(runs.size(), 2u);
  const Line& scan = runs[0];
  ASSERT_EQ(scan.size(), 11u);
  EXPECT_EQ(Line(scan.begin(), scan.begin() + 10),
            (Line{"scanimage", "-d", kDevice, "--resolution", "600", "--mode", "24-bit Color", "--media",
                  "A4 (210 x 297 mm)", "SCAN_SCRIPT_PATH=(unset)"}));
  const std::string pnm = scan[10].substr(std::string("stdout=").size());
  EXPECT_STRNE(flow.mon.getLoginName(), "");  // also without a controlling terminal
  EXPECT_TRUE(StartsWith(pnm, flow.Prefix())) << pnm;
  EXPECT_TRUE(EndsWith(pnm, ".pnm")) << pnm;
  EXPECT_EQ(Line(runs[1].begin(), runs[1].begin() + 2), (Line{"viewer", pnm}));
  // The stub writes its picture to standard output, so finding it in the file proves that the
  // output was led there. The explicit length counts 11 header characters and four pixels.
  EXPECT_EQ(demontest::ReadFile(pnm), std::string("P5\n2 2\n255\n\x10\x20\x30\x40", 15));
  struct stat st {};
  ASSERT_EQ(stat(pnm.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(flow.settings_scanDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(flow.usb.OpenHandles(), 0);
  ExpectNoChildren();
}

// Scan to file: grey, media from the paper size, converted into a second
// file the daemon names with the file type's extension; a failed conversion
// opens the scan itself; a failed scan starts nothing and leaves no file.
TEST(ReportFlows, ScanToFile) {
  // Paper code 13 gives Legal as the medium although the request carries size code 3, A4. File
  // type 3 gives .pdf and 1 gives .jpg; type 9 has no extension, so the converter is skipped.
  // files counts what is left: scan and result make 2, a failed conversion leaves the scan alone,
  // without its target, and a failed scan leaves 0. fail names the program that ends with an
  // error.
  const struct {
    const char* what;
    const char* panel;
    const char* fail;
    int result;
    std::vector<std::string> programs;
    const char* opened;  // extension of the file the viewer gets
    std::size_t files;
  } cases[] = {
      {"converted", "panel button2=0x0C filetype=3 paper=13 app=Viewer\n", "", REQUEST_DONE,
       {"scanimage", "convert", "viewer"}, ".pdf", 2},
      {"colour, 0x1B", "panel button2=0x1B filetype=1 paper=13 app=Viewer\n", "", REQUEST_DONE,
       {"scanimage", "convert", "viewer"}, ".jpg", 2},
      {"failed conversion", "panel button2=0x0C filetype=3 paper=13 app=Viewer\n", "convert", REQUEST_DONE,
       {"scanimage", "convert", "viewer"}, ".pnm", 1},
      {"unknown file type", "panel button2=0x0C filetype=9 paper=13 app=Viewer\n", "", REQUEST_DONE,
       {"scanimage", "viewer"}, ".pnm", 1},
      {"failed scan", "panel button2=0x0C filetype=3 paper=13 app=Viewer\n", "scanimage", REQUEST_FAILED,
       {"scanimage"}, nullptr, 0},
  };
  for (const auto& c : cases) {
    Flow flow(c.panel, c.fail);
    EXPECT_EQ(flow.Run("01 01 34 00 00 00 02 00"), c.result) << c.what;
    const auto runs = flow.Runs(c.programs.size());
    EXPECT_EQ(flow.Names(), c.programs) << c.what;
    ASSERT_FALSE(runs.empty());
    const bool grey = std::string(c.panel).find("0x0C") != std::string::npos;
    EXPECT_EQ(Line(runs[0].begin() + 5, runs[0].begin() + 9),
              (Line{"--mode", grey ? "8-bit Grayscale" : "24-bit Color", "--media", "Legal (8 1/2 x 14 in)"}))
        << c.what;
    // Two rows never reach the converter, so the second run is looked at just when it is one. The
    // converter gets the source first and the target second; the source must be the scan's output,
    // cut after the seven characters of "stdout=".
    if (c.programs.size() > 2 && c.programs[1] == "convert") {
      EXPECT_TRUE(StartsWith(runs[1][2], flow.Prefix())) << runs[1][2];
      EXPECT_EQ(runs[1][1], runs[0][10].substr(7)) << c.what;  // from the scan's file
    }
    if (c.opened) {
      const std::string file = runs.back()[1];
      EXPECT_TRUE(StartsWith(file, flow.Prefix()) && EndsWith(file, c.opened)) << c.what << ": " << file;
    }
    EXPECT_EQ(flow.ScanFiles().size(), c.files) << c.what;
  }
  ExpectNoChildren();
}

// What the device sends only selects: application texts that are no entry
// of the list (or whose entry is not absolute) start nothing, and no device
// text reaches a path or the converter.
TEST(ReportFlows, DeviceTextsStartNothing) {
  // Names must match an entry exactly: "viewer" and "Viewer " differ from "Viewer" in case and by
  // a blank. "Relative" does match, but its path is not absolute. The scan and its conversion
  // still run and the request counts as done; just the last program is missing. The loop below
  // starts at 1 to skip the program's own name.
  for (const char* app : {"/bin/sh", "|reboot", "../x", "-x", "viewer", "Relative", "Viewer "}) {
    Flow flow(std::string("panel button2=0x0C filetype=3 app=\"") + app + "\"\n");
    EXPECT_EQ(flow.Run("01 01 34 00 00 00 01 00"), REQUEST_DONE) << app;
    const auto runs = flow.Runs();
    EXPECT_EQ(flow.Names(), (std::vector<std::string>{"scanimage", "convert"})) << app;
    for (const Line& run : runs) {
      for (std::size_t i = 1; i < run.size(); ++i) EXPECT_EQ(run[i].find(app), std::string::npos) << app;
    }
    for (const std::string& f : flow.ScanFiles()) EXPECT_EQ(f.find(app), std::string::npos) << app;
  }
  ExpectNoChildren();
}

TEST(ReportFlows, ScanScripts) {
  // The picked name selects a script by exact match: "photo" and a path both fall back to
  // scanSave.sh, so the text never becomes part of a file name. The script is waited for, and its
  // exit status decides the result, which is why the log can be read without a wait.
  const struct {
    const char* what;
    const char* app;
    const char* fail;
    const char* script;
    int result;
  } cases[] = {
      {"PHOTO", "PHOTO", "", "scanSaveToPHOTO.sh", REQUEST_DONE},
      {"photo", "photo", "", "scanSave.sh", REQUEST_DONE},
      {"PDF", "PDF", "", "scanSaveToPDF.sh", REQUEST_DONE},
      {"DOC", "DOC", "", "scanSaveToDOC.sh", REQUEST_DONE},
      {"a path", "../../bin/sh", "", "scanSave.sh", REQUEST_DONE},
      {"failing script", "PDF", "scanSaveToPDF.sh", "scanSaveToPDF.sh", REQUEST_FAILED},
  };
  for (const auto& c : cases) {
    Flow flow(std::string("panel scanres=0x23 button2=1 app=\"") + c.app + "\"\n", c.fail);
    EXPECT_EQ(flow.Run("01 02 00 00 00 00 02 00"), c.result) << c.what;
    EXPECT_EQ(flow.PanelIds(), kScanIds) << c.what;
    const auto runs = flow.Runs();
    ASSERT_EQ(runs.size(), 1u) << c.what;
    // Scan code 0x23 stands for B5 at 300 dpi. The script path ends with a slash, which the
    // setting lacks. The last field, the output, is copied from the run itself because it is not
    // under test here.
    EXPECT_EQ(runs[0], (Line{c.script, "-d", kDevice, "--resolution", "300", "--mode", "24-bit Color", "--media",
                             "B5 (182 x 257 mm)", "SCAN_SCRIPT_PATH=" + flow.dir.File("scripts/"),
                             runs[0].back()}))
        << c.what;
    EXPECT_EQ(flow.usb.OpenHandles(), 0) << c.what;
  }
  Flow flow("panel scanres=0x23 button2=1 app=PDF\npanel-reply scanparams silent\n");
  EXPECT_EQ(flow.Run("01 02 00 00 00 00 02 00"), REQUEST_FAILED);
  EXPECT_TRUE(flow.Runs().empty());
}

// After the list, the panel's pick (a type-1 scan request) runs inside the
// type-2 request.
TEST(ReportFlows, ListWithTheNestedScanRequest) {
  // The pick has the form of a request: type 1, scan code 0x34, function 1. It runs before the
  // outer request returns, so the panel sees the five list commands and then the two of the scan,
  // and one result covers both. The list sent to the panel also names "Relative", which could not
  // be started: entries are judged when picked, not when listed.
  Flow flow("panel scanres=0x34 button2=1 app=Viewer\npick bytes=1,1,0x34,0,0,0,1,0\n");
  EXPECT_EQ(flow.Run("01 02 00 00 00 00 01 00"), REQUEST_DONE);
  std::vector<int> ids = kListIds;
  ids.insert(ids.end(), kScanIds.begin(), kScanIds.end());
  EXPECT_EQ(flow.PanelIds(), ids);
  EXPECT_EQ(flow.Names(2), (std::vector<std::string>{"scanimage", "viewer"}));
  EXPECT_EQ(flow.usb.Scanner("001", "004")->PanelCommands()[3].apps,
            (std::vector<std::string>{"Viewer", "Relative", "PDF"}));
  EXPECT_EQ(flow.usb.OpenHandles(), 0);
  ExpectNoChildren();
}

}  // namespace
