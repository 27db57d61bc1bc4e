/*
 * Gathers the USB path and the five network settings of one run, from arguments or from a settings
 * file, over the constructor's defaults. Both sources pass their texts to offerToKeys, so a later
 * match replaces an earlier one. A settings file is read whole into memory first; parseText then
 * checks its size and line lengths before it takes any setting, and its owner and mode only after
 * a password has turned up.
 */
#include "airsetup/configdetails.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cvn/bytereader.h>

const char configDetails::kSSID[] = "--ssid=";
const char configDetails::kChannel[] = "--channel=";
const char configDetails::kMode[] = "--mode=";
const char configDetails::kSecurity[] = "--security=";
const char configDetails::kPasswd[] = "--passwd=";

namespace airsetup {

// The overwrite must come before clear(): afterwards size() is 0 and nothing would be covered.
// explicit_bzero is used because a compiler may drop a plain memset of memory that is not read
// again.
void wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(&s[0], s.size());
  s.clear();
}

void wipe(std::vector<unsigned char>& bytes) {
  if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace airsetup

namespace {

// Does every line (the last may lack its line end) fit the limit?
bool linesFit(const char* text, size_t n) {
  cvn::ByteReader in(text, n);
  size_t run = 0;
  uint8_t c = 0;
  // The line end resets the count and is not part of it: a line of 4096 bytes passes, and the
  // 4097th byte without a line end fails.
  while (in.u8(c)) {
    run = c == '\n' ? 0 : run + 1;
    if (run > configDetails::kMaxLine) return false;
  }
  return true;
}

// A password may only come from a file that its user alone can read.
bool privateToUser(int fd) {
  struct stat st;
  // Asks the open descriptor, not the path, so the file judged is the one that was read even if
  // the name now leads elsewhere. Mode 0600 passes; 0640 fails on the group's read bit.
  return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IRGRP | S_IROTH)) == 0;
}

}  // namespace

configDetails::configDetails() : m_usb("/dev/usb/lp0"), m_channel("6"), m_mode("Managed"), m_security("None") {}

configDetails::~configDetails() { airsetup::wipe(m_passwd); }

bool configDetails::getParmValue(const std::string& arg, const char* key, std::string& out) {
  // Only at the start: a key inside a value (a password that holds
  // "--ssid=") must not set another setting from it.
  if (arg.compare(0, strlen(key), key) != 0) return false;
  out = arg.substr(strlen(key));
  return true;
}

void configDetails::takeUSBPath(const std::string& arg) {
  if (arg.find('-') == std::string::npos) m_usb = arg;
}

// The keys differ from their first letters on, so one text sets at most one member. A bare
// "--passwd=" empties the password and answers false.
bool configDetails::offerToKeys(const std::string& text) {
  getParmValue(text, kSSID, m_ssid);
  getParmValue(text, kChannel, m_channel);
  getParmValue(text, kMode, m_mode);
  getParmValue(text, kSecurity, m_security);
  return getParmValue(text, kPasswd, m_passwd) && !m_passwd.empty();
}

void configDetails::parseUSB(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) takeUSBPath(args[i]);
}

void configDetails::parseParm(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].find('-') == std::string::npos)
      m_usb = args[i];
    else
      offerToKeys(args[i]);
  }
}

configDetails::FileResult configDetails::parseFile(const std::string& fileName, const std::string& usbPath) {
  // Set before the open, so the caller's path holds even when the file cannot be opened.
  m_usb = usbPath;
  int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "airsetup: cannot open the settings file %s: %s\n", fileName.c_str(), strerror(errno));
    return FILE_NOT_OPENED;
  }
  // One byte more than allowed tells a file that is too large.
  std::string text(kMaxFile + 1, '\0');
  size_t n = 0;
  while (n < text.size()) {
    ssize_t r = read(fd, &text[n], text.size() - n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    n += static_cast<size_t>(r);
  }
  // The descriptor stays open until parseText returns, since the owner check there needs it.
  FileResult result = parseText(fileName, text.data(), n, fd);
  airsetup::wipe(text);
  close(fd);
  return result;
}

configDetails::FileResult configDetails::parseText(const std::string& fileName, const char* text, size_t n, int fd) {
  if (n > kMaxFile) {
    std::fprintf(stderr, "airsetup: the settings file %s is larger than %zu bytes; refused\n", fileName.c_str(),
                 kMaxFile);
    return FILE_REFUSED;
  }
  if (!linesFit(text, n)) {
    std::fprintf(stderr, "airsetup: the settings file %s has a line longer than %zu bytes; refused\n",
                 fileName.c_str(), kMaxLine);
    return FILE_REFUSED;
  }
  cvn::ByteReader in(text, n);
  bool holdsPassword = false;
  std::string line;
  uint8_t c = 0;
  while (in.remaining() > 0) {
    while (in.u8(c) && c != '\n') line.push_back(static_cast<char>(c));
    // offerToKeys stands first so that it runs for every line; the other way round, || would skip
    // all lines after the first password.
    holdsPassword = offerToKeys(line) || holdsPassword;
    airsetup::wipe(line);
  }
  // Files without a password may be readable by anyone, so this waits until all lines are known. A
  // refusal drops the password, but the other settings keep what the file gave them.
  if (holdsPassword && !privateToUser(fd)) {
    airsetup::wipe(m_passwd);
    std::fprintf(stderr,
                 "airsetup: the settings file %s holds a password but is not yours or can be read by others "
                 "(chmod 600 it); refused\n",
                 fileName.c_str());
    return FILE_REFUSED;
  }
  return FILE_READ;
}
