/*
 * Runs one command line from start to finish inside the wsuSetup constructor, which leaves only a
 * return code to collect. The arguments are copied and password values in argv overwritten; the
 * settings are then read from the copies, which are masked in turn before the packet generator is
 * made and the command run. The first argument picks both the source of the settings and the
 * request to send. airsetupMain turns the result into an exit code.
 */
#include "airsetup/wsusetup.h"

#include <cstring>

#include "airsetup/configdetails.h"
#include "airsetup/wnpagenerator.h"
#include "slog/slog.h"

namespace {

const char kSrc[] = "src/wsuSetup";
const char kDefaultUSB[] = "/dev/usb/lp0";

const char* const kHelp[] = {
    "",
    "  airsetup\n\tConfigures printer to connect to other wireless devices.",
    "",
    "  USAGE:",
    "        airsetup -c --ssid=\"<SSID>\" --mode=\"[Ad-hoc|Managed]\" --security=\"[None|WEP|WPA|WPA2]\" /",
    "        --channel=\"[1-11]\" --passwd=\"<password>\" [USB_PATH]",
    "",
    "  OPTIONS:",
    "      --ssid          Name of the network you want to connect.",
    "      --mode          Type of connection.",
    "      --security      Security of the network you are connecting.",
    "      --channel       Channel of the ad-hoc network you are connecting.",
    "      --passwd        Password of the network if security is not None",
    "",
    "      -h              displays this help.",
    "      USB_PATH        path of the usb where the printer you want to configure is connected.",
    "",
};

const char kPasswordWarning[] =
    "airsetup: warning: other users can see a password given with --passwd=; leave it out to be asked for it, "
    "or keep it in a settings file that only you can read (-file)\n";

// Commands that send one request; those that may retry send it once more
// unwrapped when the adapter answers the wrapped one with an error.
struct Command {
  const char* name;
  int (wnpaGenerator::*send)();
  bool retryUnwrapped;
};
// A first argument not listed here, other than -h, makes runCommand run the full generate
// sequence.
const Command kCommands[] = {
    {"-r", &wnpaGenerator::reset, false},          {"-c", &wnpaGenerator::config, true},
    {"-ip", &wnpaGenerator::getIP, true},          {"-t", &wnpaGenerator::getTroubleCode, true},
    {"-a", &wnpaGenerator::getAdapterDescriptor, false}, {"-s", &wnpaGenerator::getSSID, true},
};

// Overwrites what follows the key's length in an argument that holds
// "--passwd=" with a value; true when there was one.
bool scrubPassword(char* arg, size_t length) {
  const size_t keyLength = std::strlen(configDetails::kPasswd);
  if (!arg || length <= keyLength || !std::strstr(arg, configDetails::kPasswd)) return false;
  std::memset(arg + keyLength, 'x', length - keyLength);
  return true;
}

}  // namespace

wsuSetup::wsuSetup(int argc, char** argv)
    : m_argc(argc), m_settings(nullptr), m_generator(nullptr), m_returnCode(1) {
  bool exposed = false;
  for (int i = 0; i < argc; ++i) {
    m_args.push_back(argv[i] ? argv[i] : "");
    // The copy above is taken first, so parsing still sees the real value. The call stands left of
    // || so that it also runs for arguments after the first one found.
    if (i > 0 && argv[i]) exposed = scrubPassword(argv[i], std::strlen(argv[i])) || exposed;
  }
  if (exposed) std::fputs(kPasswordWarning, stderr);
  m_command = m_args.size() > 1 ? m_args[1] : "";
  m_settings = new configDetails();
  m_returnCode = setDevice();
}

wsuSetup::~wsuSetup() {
  delete m_generator;
  delete m_settings;
}

int wsuSetup::showHelp(FILE* out) {
  for (const char* line : kHelp) std::fprintf(out, "%s\n", line);
  std::fflush(out);
  return 0;
}

int wsuSetup::setDevice() {
  SLog scope(SLOG_LEVEL_DEF, __LINE__, kSrc, "setDevice");
  if (m_argc < 2 || (m_command == "-file" && m_argc < 3)) {
    showHelp(stderr);
    return 1;
  }
  int r = readSettings();
  // Comes after readSettings, which needs the values, and before the check of r, so that a refused
  // file does not skip it.
  for (std::string& arg : m_args) scrubPassword(&arg[0], arg.size());
  scrubPassword(&m_command[0], m_command.size());
  if (r != 0) return r;
  // The generator reads the USB path from the settings in its constructor, so it cannot be made
  // before they are read.
  m_generator = new wnpaGenerator(m_settings);
  r = runCommand();
  slog_log_(SLOG_MODE_PLAIN, SLOG_LEVEL_NFO, __LINE__, kSrc, "setDevice", "return code %d", r);
  return r;
}

int wsuSetup::readSettings() {
  if (m_command == "-c") {
    m_settings->parseParm(m_args);
  } else if (m_command == "-file") {
    std::string usb = m_args.size() > 3 ? m_args[3] : kDefaultUSB;
    // setDevice has checked that there is an argument at index 2. Results other than FILE_REFUSED
    // let the run go on.
    if (m_settings->parseFile(m_args[2], usb) == configDetails::FILE_REFUSED) return 1;
  } else {
    m_settings->parseUSB(m_args);
  }
  return 0;
}

int wsuSetup::runCommand() {
  if (m_command == "-h") return showHelp();
  for (const Command& c : kCommands) {
    if (m_command != c.name) continue;
    int r = (m_generator->*c.send)();
    // Only -1 leads to a second try, which builds the packet anew without the wrapping.
    if (r == -1 && c.retryUnwrapped) {
      m_generator->setWrapMode(false);
      r = (m_generator->*c.send)();
    }
    return r;
  }
  m_generator->generate();
  return m_generator->getSequenceResult();
}

int airsetupMain(int argc, char** argv) {
  slog_start();
  int code = 0;
  {
    // The inner block destroys setup, and with it the generator and settings, before slog_end is
    // called.
    wsuSetup setup(argc, argv);
    code = setup.getReturnCode();
  }
  slog_end();
  // -1 shows as 255.
  return code & 0xFF;
}
