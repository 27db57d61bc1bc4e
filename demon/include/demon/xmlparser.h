// The application list the daemon offers on the device panel, and the
// network-client configuration, both read by tag scanners: a fixed set of
// element names, each value the raw bytes up to the next "</", everything
// else ignored.
//
// Application list ("<Application>" begins an entry):
//   "<appName>" name (at most 255 bytes kept)  "<path>" program to start
//   "<fileType>"  "<alias>"  "<folderOrApp>"  "<deviceName>"
// Client configuration ("<NetConfig>" begins an entry):
//   "<hostName>"  "<pin>" (a secret: never shown or logged)  "<hostAddress>"
//   "<string>" appended to the alias list, comma-separated
//
// A tag counts when its text from '<' to the first '>' contains the opening
// tag (so one with attributes does not, and a comment holding one does).
// At most 20 entries are read; values before the first entry, in entries
// past the twentieth, and values that the end of the file cuts are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace demon {

class ValueObjects {
 public:
  int getMacCount() const { return iMacCount; }
  void setMacCount(int count) { iMacCount = count; }
  std::string getAppName() const { return szAppName; }
  void setAppName(const std::string& v) { szAppName = v; }
  std::string getPath() const { return szPath; }
  void setPath(const std::string& v) { szPath = v; }
  std::string getFileType() const { return szFileType; }
  void setFileType(const std::string& v) { szFileType = v; }
  std::string getAlias() const { return szAlias; }
  void setAlias(const std::string& v) { szAlias = v; }
  std::string getType() const { return szType; }
  void setType(const std::string& v) { szType = v; }
  std::string getDeviceName() const { return szDevicename; }
  void setDeviceName(const std::string& v) { szDevicename = v; }

  // The name without a copy, for the frame builder.
  const std::string& appName() const { return szAppName; }

 private:
  friend class XMLParser;
  friend class ClientParser;
  int iMacCount = -1;
  std::string szAppName;
  std::string szPath;
  std::string szFileType;
  std::string szAlias;
  std::string szType;
  std::string szDevicename;
};

enum : int {
  kMaxAppEntries = 20,
  kMaxAppNameBytes = 255,
};
// Larger list files are not read.
inline constexpr std::size_t kMaxXmlFileBytes = 1 << 20;

class XMLParser {
 public:
  XMLParser();

  // 0 when the file was read, 1 when it could not be (logged "Error
  // opening file"; the table stays empty).
  int ParseXML(const char* path);
  // The scan of the file's bytes.
  void ParseText(std::string_view text);

  int getAppCtr() const { return ctrapp; }
  // Bytes of all names kept (each name counted once, as cut).
  int getTotalNameLength() const { return iTotalNameLength; }
  // Entry `index` (0 .. getAppCtr() - 1); an empty entry outside.
  ValueObjects getValueObject(int index) const;
  // The same without a copy; null outside.
  const ValueObjects* entry(int index) const;

 private:
  int ctrapp = 0;
  int iTotalNameLength = 0;
  std::vector<ValueObjects> appList;
};

class ClientParser {
 public:
  ClientParser();

  // Reads the file; "Error opening file" is logged when it cannot be read.
  void ParseXML(const char* path);
  void ParseText(std::string_view text);

  int getAppCtr() const { return ctrapp; }
  ValueObjects getValueObject(int index) const;

 private:
  int ctrapp = 0;
  int iStrings = 0;
  std::vector<ValueObjects> appList;
};

}  // namespace demon
