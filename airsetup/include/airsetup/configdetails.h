// The settings of one run: from the command line ("-c"), from a settings
// file ("-file"), or only the USB path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class configDetails {
 public:
  // What parseFile made of the file.
  enum FileResult {
    FILE_READ = 0,
    FILE_NOT_OPENED = 1,  // no settings taken, as with an empty file
    FILE_REFUSED = 2,     // too large, a line too long, or an exposed password
  };

  static const size_t kMaxLine = 4096;   // bytes of one line, without its line end
  static const size_t kMaxFile = 65536;  // bytes of a whole settings file

  // The option keys, in the order every argument or line is offered to them.
  static const char kSSID[];
  static const char kChannel[];
  static const char kMode[];
  static const char kSecurity[];
  static const char kPasswd[];

  configDetails();
  ~configDetails();
  configDetails(const configDetails&) = delete;
  configDetails& operator=(const configDetails&) = delete;

  // The arguments after the program name: those without any '-' name the
  // USB path (the last wins).
  void parseUSB(const std::vector<std::string>& args);
  // Same, and every other argument is offered to the five keys.
  void parseParm(const std::vector<std::string>& args);
  // The USB path becomes `usbPath`; every line of the file is offered to the
  // five keys. Writes the reason of a refusal to standard error.
  FileResult parseFile(const std::string& fileName, const std::string& usbPath);
  // When `arg` begins with `key`, `out` becomes the rest of `arg`; true
  // then.
  static bool getParmValue(const std::string& arg, const char* key, std::string& out);

  std::string getUSB() const { return m_usb; }
  std::string getSSID() const { return m_ssid; }
  std::string getChannel() const { return m_channel; }
  std::string getMode() const { return m_mode; }
  std::string getSecurity() const { return m_security; }
  std::string getPasswd() const { return m_passwd; }

 private:
  void takeUSBPath(const std::string& arg);
  // Offers one argument or line to the five keys; true when it set a
  // non-empty password.
  bool offerToKeys(const std::string& text);
  FileResult parseText(const std::string& fileName, const char* text, size_t n, int fd);

  std::string m_usb;
  std::string m_ssid;
  std::string m_channel;
  std::string m_mode;
  std::string m_security;
  std::string m_passwd;
};

namespace airsetup {
// Overwrites the characters of a text that held a secret before it goes.
void wipe(std::string& s);
void wipe(std::vector<unsigned char>& bytes);
}  // namespace airsetup
