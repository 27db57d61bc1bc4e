// The dialog client: where it finds the bus (only the printing user's own
// address file, only unix addresses), and its calls and payloads against
// our service on a private dbus-daemon the test starts (its own
// configuration, its socket in the scratch directory).
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"
#include "events/eventhandler.h"
#include "events/vuzclient.h"
#include "jobrig.h"

// Checks the dialog client at three depths. The address tests write small files into a scratch
// directory and compare the bus address the client settles on. The bus tests start a private
// dbus-daemon and usually the service program, then compare return values with the lines the
// service appends to its record file. That file is also how the fixture learns that the service is
// up. The last test goes through the event handler and checks what reaches stderr. The environment
// variable holding the bus address is shared by the whole process, so the tests that set it also
// clear it.
extern char** environ;

namespace {

// Used as the bus name in the service file's Name= line and passed twice to each client, as its
// second and fourth argument.
const char kService[] = "quorvalts.apps.umframework.DBusProxyLegacy";
const char kPath[] = "/quorvalts/apps/umframework/DBusProxyLegacy";

// Without CVN_STAGE_DIR the path is relative to the current directory.
std::string Stage(const std::string& rel) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/" + rel;
}

// Goes by the effective user id, the same id the address test passes as expected owner. A user
// without a passwd entry gives an empty name.
std::string OwnUser() {
  struct passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}

// A user other than ourselves.
std::string OtherUser() { return geteuid() == 0 ? "nobody" : "root"; }

// posix_spawn does not search PATH, so the first argument must be a path to the program. The
// pointers in argv refer to this call's own copy of the strings, and the list must end in a null
// pointer. Returns -1 when the program cannot be started.
pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The guard matters because kill with 0 or -1 signals a whole process group or every process it
// may reach. Waiting reaps the child, and setting the caller's pid to -1 makes a second Stop do
// nothing.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Polls every 5 ms, so the default of 5000 allows 1000 polls. Time spent inside ready() is not
// counted, so a slow check lengthens the wait.
bool WaitFor(const std::function<bool()>& ready, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A failed ASSERT leaves just this helper; the calling test goes on with the failure recorded.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // open() reduces the mode by the umask: 0622 under a umask of 022 would become 0600, and the
  // "writable by others" case would test nothing. fchmod sets the exact bits.
  fchmod(fd, mode);
  close(fd);
}

// Each case makes one kind of file at the same path and names the address expected from it, empty
// meaning refused. The first two cases pin that the last byte is dropped whatever it is: without a
// newline, "/run/bus" comes back as "/run/bu".
TEST(BusAddress, OnlyThePrintingUsersOwnFile) {
  cvntest::TempDir dir("vuzaddr");
  const std::string own = OwnUser();
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> make;
    std::string want;
  } cases[] = {
      {"with newline", [](const std::string& f) { WriteFile(f, "unix:path=/run/bus\n"); }, "unix:path=/run/bus"},
      {"without newline", [](const std::string& f) { WriteFile(f, "unix:path=/run/bus"); }, "unix:path=/run/bu"},
      {"abstract", [](const std::string& f) { WriteFile(f, "unix:abstract=/tmp/x,guid=1\n"); },
       "unix:abstract=/tmp/x,guid=1"},
      {"unixexec", [](const std::string& f) { WriteFile(f, "unixexec:path=/bin/sh\n"); }, ""},
      {"tcp", [](const std::string& f) { WriteFile(f, "tcp:host=10.0.0.1,port=1\n"); }, ""},
      {"two addresses", [](const std::string& f) { WriteFile(f, "unix:path=/a;tcp:host=x\n"); }, ""},
      {"writable by others", [](const std::string& f) { WriteFile(f, "unix:path=/run/bus\n", 0622); }, ""},
      {"symlink",
       [&](const std::string& f) {
         // The target is a file that would be accepted on its own, so the refusal can come only
         // from the link.
         WriteFile(dir.File("real"), "unix:path=/run/bus\n");
         symlink(dir.File("real").c_str(), f.c_str());
       },
       ""},
      {"other owner",
       [](const std::string& f) {
         WriteFile(f, "unix:path=/run/bus\n");
         // Giving a file away normally needs root. Where chown fails the file is removed, so the
         // case still expects an empty address, then for a missing file.
         if (chown(f.c_str(), 65534, 65534) != 0) unlink(f.c_str());
       },
       ""},
      {"directory", [](const std::string& f) { mkdir(f.c_str(), 0700); }, ""},
      {"empty", [](const std::string& f) { WriteFile(f, ""); }, ""},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File(".vuz_" + own);
    c.make(file);
    EXPECT_EQ(vuz::readAddressFile(dir.path(), own, geteuid()), c.want) << c.name;
    // The path may hold a file, a link or a directory. unlink handles the first two and rmdir the
    // last; the call that does not fit fails harmlessly, and the next case starts with the path
    // free.
    unlink(file.c_str());
    rmdir(file.c_str());
    unlink(dir.File("real").c_str());
  }
}

TEST(BusAddress, FromTheEnvironmentOrOwnFileNeverAnotherUsers) {
  cvntest::TempDir dir("vuzaddr");
  DialogSettings settings;
  settings.addressDir = dir.path();
  // An address inherited from the session running the tests would win over the files and hide what
  // is tested here.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  WriteFile(dir.File(".vuz_" + OwnUser()), "unix:path=/own/bus\n");
  WriteFile(dir.File(".vuz_" + OtherUser()), "unix:path=/other/bus\n");
  EXPECT_EQ(VUZClient(OwnUser(), kService, kPath, kService, "q", "1", "j", settings).address(), "unix:path=/own/bus");
  EXPECT_EQ(VUZClient(OtherUser(), kService, kPath, kService, "q", "1", "j", settings).address(), "");
  // No listing of other files when the user has none.
  EXPECT_EQ(VUZClient("nosuchuser", kService, kPath, kService, "q", "1", "j", settings).address(), "");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/env/bus", 1);
  // An address from the environment is taken even for a user whose file was refused above.
  EXPECT_EQ(VUZClient(OtherUser(), kService, kPath, kService, "q", "1", "j", settings).address(), "unix:path=/env/bus");
  // An environment address of a refused kind is passed over, and the user's own file is used
  // instead.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unixexec:path=/bin/sh", 1);
  EXPECT_EQ(VUZClient(OwnUser(), kService, kPath, kService, "q", "1", "j", settings).address(), "unix:path=/own/bus");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A private bus with our service, and a client of job q1/17 on it.
class PrivateBus : public ::testing::Test {
 protected:
  // The service file and configuration must exist before the daemon starts, and the variable is
  // set last, once the socket is there. Clients built by the tests find the bus through that
  // variable.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    mkdir(dir.File("services").c_str(), 0700);
    // The bus knows how to start the service (and answers "already
    // running" only for a service it could start).
    WriteFile(dir.File("services/vuz.service"), "[D-BUS Service]\nName=" + std::string(kService) +
                                                    "\nExec=" + Stage("bin/vuzservice") + " --record " +
                                                    record() + " --first-ticket 5\n");
    address = "unix:path=" + dir.File("bus");
    WriteFile(dir.File("bus.conf"),
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>" + address + "</listen>"
              "<servicedir>" + dir.File("services") + "</servicedir>"
              "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
              "<allow own=\"*\"/><allow user=\"*\"/></policy>"
              "</busconfig>\n");
    // With --nofork the spawned pid stays that of the daemon, so TearDown can stop it.
    daemon = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + dir.File("bus.conf"), "--nofork", "--nopidfile"});
    ASSERT_GT(daemon, 0);
    ASSERT_TRUE(WaitFor([&] { return access(dir.File("bus").c_str(), F_OK) == 0; }));
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override {
    Stop(service);
    Stop(daemon);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  // The service writes a line to its record once it is ready, so the first line ends the wait.
  // Later comparisons of the record must count that line.
  void startService(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {Stage("bin/vuzservice"), "--address", address, "--record", record()};
    args.insert(args.end(), extra.begin(), extra.end());
    service = Spawn(args);
    ASSERT_GT(service, 0);
    ASSERT_TRUE(WaitFor([&] { return calls().size() >= 1; })) << "service did not start";
  }
  std::unique_ptr<VUZClient> client(const std::string& jobName = "doc",
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    DialogSettings s;
    s.replyTimeout = timeout;
    return std::unique_ptr<VUZClient>(new VUZClient(OwnUser(), kService, kPath, kService, "q1", "17", jobName, s));
  }
  std::string record() const { return dir.File("calls"); }
  // Reads the whole record afresh each time. A file not yet there gives an empty list, which
  // startService relies on while it polls.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(record());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  cvntest::TempDir dir{"vuzbus"};
  std::string address;
  pid_t daemon = -1;
  pid_t service = -1;
};

TEST_F(PrivateBus, CallsAndPayloadsReachTheService) {
  startService();
  auto c = client();
  ASSERT_TRUE(c->connect());
  EXPECT_TRUE(c->isActivated());  // already running
  EXPECT_EQ(c->showError(0x2E3001, 0), 1u);
  // These calls leave no line in the record: the levels are kept and go out with the next
  // showProgress. The second value for 0x40 replaces the first, so cartridge 64 is reported with
  // 55, not 10.
  c->syncInkLevels(9, 0x40, 7, 10);
  c->syncInkLevels(9, 0x40, 7, 55);
  c->syncInkLevels(9, 0xA0, 2, 80);
  EXPECT_EQ(c->showProgress(3, 40, 0), 2u);
  // Ticket 0 is answered with 1 without asking the service; the record below holds "query 2"
  // alone.
  EXPECT_EQ(c->query(0), 1u);
  EXPECT_EQ(c->query(2), 1u);
  EXPECT_EQ(c->dismiss(2), 1u);
  EXPECT_EQ(c->deleteTicket(2), 1u);
  EXPECT_STREQ(c->getSimpleMessage(0x2E3001), "Out of paper");
  // The payload is compared byte for byte, including these runs of 26 spaces.
  const std::string gap(26, ' ');
  const std::vector<std::string> want = {
      "ready",
      "show 1 <message><dialogId>3026945</dialogId><queueName>q1</queueName><jobId>17</jobId>"
      "<override>0</override></message>",
      "show 2 <message><dialogId>0x200</dialogId><queueName>q1</queueName><jobId>17</jobId>" + gap +
          "<jobName>doc</jobName><pagePercent>40</pagePercent><pageCount>3</pageCount>" + gap +
          "<waitForComplete>0</waitForComplete><printheadTech>9</printheadTech><inkLevels>"
          "<cartridge Id=\"160\"><cartUID>2</cartUID><inkPercent>80</inkPercent></cartridge>"
          "<cartridge Id=\"64\"><cartUID>7</cartUID><inkPercent>55</inkPercent></cartridge>"
          "</inkLevels></message>",
      "query 2",
      "dismiss 2",
      "deleteTicket 2",
      "getSimpleMessage 3026945",
  };
  EXPECT_EQ(calls(), want);
  c->disconnect();
  EXPECT_FALSE(c->isConnected());
  EXPECT_EQ(c->showError(1, 0), 0u);
}

TEST_F(PrivateBus, JobNamesAreWrittenAsEntities) {
  startService();
  // The second name grows from 1000 to 5000 characters when written, so a cut at a shorter length
  // would show.
  const struct {
    std::string name, written;
  } cases[] = {{"<&>", "&lt;&amp;&gt;"}, {std::string(1000, '&'), [] {
                                           std::string s;
                                           for (int i = 0; i < 1000; ++i) s += "&amp;";
                                           return s;
                                         }()}};
  for (const auto& k : cases) {
    auto c = client(k.name);
    ASSERT_TRUE(c->connect());
    EXPECT_NE(c->showProgress(1, 0, 0), 0u);
    const auto got = calls();
    ASSERT_FALSE(got.empty());
    EXPECT_NE(got.back().find("<jobName>" + k.written + "</jobName>"), std::string::npos) << k.name.size();
  }
}

TEST_F(PrivateBus, TheBusStartsTheService) {
  auto c = client();
  ASSERT_TRUE(c->connect());
  EXPECT_TRUE(c->isActivated());
  // Ticket 5 shows which process answered: the bus's service file passes --first-ticket 5, while a
  // service started by startService begins at 1.
  EXPECT_EQ(c->showError(0x2E3001, 0), 5u);
  // The activated service is the bus's child; the daemon's end ends it.
}

TEST_F(PrivateBus, ASilentServiceCostsOnlyTheReplyTimeOut) {
  startService({"--silent"});
  auto c = client("doc", std::chrono::milliseconds(300));
  ASSERT_TRUE(c->connect());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(c->query(4), 0u);
  EXPECT_EQ(c->getSimpleMessage(1), nullptr);
  // Two calls at 300 ms each should take about 0.6 s; the wide limit leaves room for a loaded
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST_F(PrivateBus, TheServicesTextStaysInsideOneErrorLine) {
  // The line break would otherwise put "STATE:" at the start of a stderr line, where the print
  // system reads it as a change of printer state. The break and the carriage return each come out
  // as a space.
  startService({"--message", "Load paper\nSTATE: +fake-report\rnow"});
  jobrig::Job job;
  const std::string user = OwnUser();
  job.setUserName(user.c_str());
  scripted::DeviceProperties properties;
  EventHandler events(&job, &properties, DialogSettings(), std::chrono::milliseconds(0));
  ::testing::internal::CaptureStderr();
  events.receive(HDCEvent(0x2E3001, 0));
  // The service's text in one line; the printer-state reason of paper out
  // on a line of its own.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: Load paper STATE: +fake-report now\nSTATE: +media-empty-error\n");
  EXPECT_EQ(events.getCurrentEventState(), STATE_RECOVERABLE);
  // at() throws if the event was not kept as open, so this also checks that it is still listed,
  // with the service's first ticket.
  EXPECT_EQ(events.openEvents().at(0x2E3001).getTicketID(), 1u);
}

}  // namespace
