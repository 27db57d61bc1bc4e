// Settings from the command line and from settings files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "airsetuptest.h"

namespace {

// The defaults here match those of a fresh configDetails, so a row states only what its input
// changes. A changed default in the program has to be changed here too.
struct Expected {
  std::string usb = "/dev/usb/lp0";
  std::string ssid;
  std::string channel = "6";
  std::string mode = "Managed";
  std::string security = "None";
  std::string passwd;
};

// These checks do not stop at the first difference, so one failing row reports all the fields that
// are wrong, labelled with its input.
void expectSettings(const configDetails& s, const Expected& e, const std::string& what) {
  EXPECT_EQ(s.getUSB(), e.usb) << what;
  EXPECT_EQ(s.getSSID(), e.ssid) << what;
  EXPECT_EQ(s.getChannel(), e.channel) << what;
  EXPECT_EQ(s.getMode(), e.mode) << what;
  EXPECT_EQ(s.getSecurity(), e.security) << what;
  EXPECT_EQ(s.getPasswd(), e.passwd) << what;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. Each call
// starts from fresh defaults.
Expected with(void (*change)(Expected&)) {
  Expected e;
  change(e);
  return e;
}

struct ArgsCase {
  bool options;  // parseParm ("-c"), else parseUSB
  std::vector<std::string> args;
  Expected want;
};

TEST(AirsetupSettings, FromArguments) {
  // For a repeated option the last value wins, and the same holds for the path: lp1 followed later
  // by lp2 gives lp2. An option's value runs to the end of its argument, whatever it contains.
  const ArgsCase cases[] = {
      {true, {"-c", "--ssid=a", "--ssid=b"}, with([](Expected& e) { e.ssid = "b"; })},
      // A key counts only at the start of an argument: text that holds a key
      // further on sets nothing by it, and a password that holds one stays
      // the password (it never reaches the network name).
      {true, {"-c", "x--mode=Ad-Hoc"}, Expected()},
      {true, {"-c", "--passwd=pw--ssid=x"}, with([](Expected& e) { e.passwd = "pw--ssid=x"; })},
      {true, {"-c", "--ssid=--mode=Ad-Hoc"}, with([](Expected& e) { e.ssid = "--mode=Ad-Hoc"; })},
      // A dash anywhere: never the USB path.
      {true, {"-c", "/dev/usb-lp0"}, Expected()},
      {true, {"-c", "/dev/usb/lp1", "--ssid=home", "/dev/usb/lp2"}, with([](Expected& e) {
         e.usb = "/dev/usb/lp2";
         e.ssid = "home";
       })},
      {true,
       {"-c", "--ssid=home", "--channel=11", "--security=WPA2", "--passwd=pw", "--mode=Ad-Hoc", "/dev/usb/lp1"},
       with([](Expected& e) {
         e.usb = "/dev/usb/lp1";
         e.ssid = "home";
         e.channel = "11";
         e.security = "WPA2";
         e.passwd = "pw";
         e.mode = "Ad-Hoc";
       })},
      {true, {"-c", "--channel=", "--mode=", "--security="}, with([](Expected& e) {
         // An empty value replaces the default instead of leaving it in place, so the channel
         // becomes empty here and not "6".
         e.channel = "";
         e.mode = "";
         e.security = "";
       })},
      {false, {"/dev/usb/lp1"}, with([](Expected& e) { e.usb = "/dev/usb/lp1"; })},
      // Options are read only with "-c".
      {false, {"--ssid=home"}, Expected()},
      {false, {"-s", "/dev/usb/lp3", "--ssid=x"}, with([](Expected& e) { e.usb = "/dev/usb/lp3"; })},
  };
  for (const ArgsCase& c : cases) {
    std::vector<std::string> args{"/usr/bin/airsetup"};  // the program name is never the path
    args.insert(args.end(), c.args.begin(), c.args.end());
    configDetails s;
    if (c.options)
      s.parseParm(args);
    else
      s.parseUSB(args);
    expectSettings(s, c.want, ::testing::PrintToString(c.args));
  }
}

struct FileCase {
  const char* name;
  std::string content;
  mode_t mode;
  bool otherOwner;
  configDetails::FileResult result;
  Expected want;
};

// Gives exactly the requested number of bytes in lines of 99 characters and a line end, so a file
// can reach the size limit without breaking the line limit. For 65525 bytes that is 655 full lines
// and a tail of 25.
std::string filler(size_t total) {
  std::string s;
  while (s.size() + 100 <= total) s += std::string(99, '#') + "\n";
  s += std::string(total - s.size(), '#');
  return s;
}

TEST(AirsetupSettings, FromFiles) {
  const Expected home3 = with([](Expected& e) {
    e.ssid = "home";
    e.channel = "3";
  });
  const Expected pw = with([](Expected& e) { e.passwd = "pw"; });
  // The key takes 7 characters, so the line is exactly 4096 long without its line end. One more
  // character gets the file refused.
  const std::string line4096 = "--ssid=" + std::string(4096 - 7, 'n');
  // The permission rows turn on a password being present: a file holding one is refused when group
  // or others may read it or when someone else owns it. Write permission for the group does not
  // matter, and an empty password does not count as one. The 11 subtracted from the file sizes is
  // the length of the first line with its line end.
  const FileCase cases[] = {
      {"last line without line end", "--ssid=home\n--channel=3", 0644, false, configDetails::FILE_READ, home3},
      {"line ends", "--ssid=home\n--channel=3\n", 0644, false, configDetails::FILE_READ, home3},
      {"password on the last line", "--ssid=x\n--passwd=pw", 0600, false, configDetails::FILE_READ,
       with([](Expected& e) {
         e.ssid = "x";
         e.passwd = "pw";
       })},
      {"empty", "", 0644, false, configDetails::FILE_READ, Expected()},
      {"key inside a line", "x--ssid=a\n--channel=3--ssid=b\n", 0644, false, configDetails::FILE_READ,
       with([](Expected& e) { e.channel = "3--ssid=b"; })},
      {"longest line", line4096 + "\n", 0644, false, configDetails::FILE_READ,
       with([](Expected& e) { e.ssid = std::string(4096 - 7, 'n'); })},
      {"line too long", line4096 + "n", 0644, false, configDetails::FILE_REFUSED, Expected()},
      {"largest file", "--ssid=big\n" + filler(65536 - 11), 0644, false, configDetails::FILE_READ,
       with([](Expected& e) { e.ssid = "big"; })},
      {"file too large", "--ssid=big\n" + filler(65537 - 11), 0644, false, configDetails::FILE_REFUSED, Expected()},
      {"private password", "--passwd=pw\n", 0600, false, configDetails::FILE_READ, pw},
      {"group may only write", "--passwd=pw\n", 0620, false, configDetails::FILE_READ, pw},
      {"others may read", "--passwd=pw\n", 0644, false, configDetails::FILE_REFUSED, Expected()},
      {"group may read", "--passwd=pw\n", 0640, false, configDetails::FILE_REFUSED, Expected()},
      {"others only may read", "--passwd=pw\n", 0604, false, configDetails::FILE_REFUSED, Expected()},
      {"someone else's", "--passwd=pw\n", 0600, true, configDetails::FILE_REFUSED, Expected()},
      {"empty password", "--passwd=\n", 0644, false, configDetails::FILE_READ, Expected()},
  };
  for (const FileCase& c : cases) {
    if (c.otherOwner && geteuid() != 0) continue;  // only root can give a file away
    cvntest::TempDir dir("cvn-airsetup");
    std::string path = dir.File("settings");
    {
      // The inner scope closes the stream, so the content is on file before it is parsed.
      std::ofstream out(path, std::ios::binary);
      out << c.content;
    }
    // Setting the mode explicitly gives the exact bits of the row, whatever the process's umask
    // took away at creation.
    chmod(path.c_str(), c.mode);
    if (c.otherOwner) {
      // The row runs as root, so this id only has to differ from root's. If the change failed, the
      // file would still be the user's own and the row would test nothing.
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    configDetails s;
    airsetuptest::Redirect err(2);
    // The second argument is the USB path to use, here the same as the default, so the rows need
    // not mention it.
    EXPECT_EQ(s.parseFile(path, "/dev/usb/lp0"), c.result) << c.name;
    std::string message = err.text();
    // A refusal must name the file and say so on standard error, while a successful read must
    // print nothing.
    if (c.result == configDetails::FILE_REFUSED) {
      EXPECT_NE(message.find(path), std::string::npos) << c.name;
      EXPECT_NE(message.find("refused"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(message, "") << c.name;
    }
    // After a refusal the other settings are not compared; only the check below applies, that no
    // password was kept.
    if (c.result == configDetails::FILE_READ) {
      expectSettings(s, c.want, c.name);
    }
    EXPECT_TRUE(c.result == configDetails::FILE_READ || s.getPasswd().empty()) << c.name;
  }
}

TEST(AirsetupSettings, MissingFileGivesNoSettings) {
  cvntest::TempDir dir("cvn-airsetup");
  configDetails s;
  airsetuptest::Redirect err(2);
  // A path unlike the default shows that the argument is taken over even though no file could be
  // opened.
  EXPECT_EQ(s.parseFile(dir.File("none"), "/dev/usb/lp7"), configDetails::FILE_NOT_OPENED);
  EXPECT_NE(err.text().find("cannot open the settings file"), std::string::npos);
  expectSettings(s, with([](Expected& e) { e.usb = "/dev/usb/lp7"; }), "missing");
}

}  // namespace
