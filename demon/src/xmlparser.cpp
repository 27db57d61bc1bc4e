/*
 * Fills fixed-size tables of ValueObjects from two kinds of tagged list text, one read by
 * XMLParser and one by ClientParser. In both, ParseXML loads the file and ParseText resets the
 * table, then hands ScanTags two callbacks that share a `current` index. The entry callback claims
 * the next slot and the value callback writes into that slot, so a value belongs to the last entry
 * tag seen before it. A file that cannot be read is parsed as empty text, so no entries of an
 * earlier parse remain.
 */
#include "demon/xmlparser.h"

#include <algorithm>

#include "demon/clogger.h"
#include "demon/textfile.h"

namespace demon {

namespace {

// Walks the tags of `text`: entry() for each tag whose text holds the entry
// tag, then value(k, bytes) for the first value tag k it holds, with the
// bytes up to the next "</". A value the end of the text cuts is dropped.
template <typename Entry, typename Value>
void ScanTags(std::string_view text, std::string_view entryTag, const std::string_view* valueTags, std::size_t count,
              Entry&& entry, Value&& value) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) return;
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) return;
    // The tag runs from the first '<' to the next '>' and is searched, not compared, so a stray
    // '<' does no harm: "< <path>" still matches "<path>".
    const std::string_view tag = text.substr(open, close - open + 1);
    at = close + 1;
    if (tag.find(entryTag) != std::string_view::npos) entry();
    for (std::size_t k = 0; k < count; ++k) {
      if (tag.find(valueTags[k]) == std::string_view::npos) continue;
      const std::size_t end = text.find("</", at);
      if (end == std::string_view::npos) return;
      value(k, text.substr(at, end - at));
      // For "<path>/a</path>" the value is "/a" and the scan resumes at "path>". That rest holds
      // no '<', so the next search passes over it.
      at = end + 2;
      break;
    }
  }
}

// Index of the entry an entry tag begins: -1 once the table is full.
int BeginEntry(int& count) {
  // The count stops at the table size, so an index below it is a valid slot of appList.
  if (count >= kMaxAppEntries) return -1;
  return count++;
}

bool ReadListFile(const char* path, std::string& text) {
  const ReadFileResult read = ReadSmallFile(path, kMaxXmlFileBytes, text);
  if (read == READ_FILE_OK) return true;
  CLogger log;
  log.log_error("Error opening file");
  log.log_debug("%s cannot be read (%d)", path ? path : "(null)", read);
  return false;
}

constexpr std::string_view kAppTags[] = {"<appName>", "<path>", "<fileType>", "<alias>", "<folderOrApp>",
                                         "<deviceName>"};
// The order must match kAppTags, because ScanTags reports a value by its tag's index in that
// array.
enum AppTag { APP_NAME, APP_PATH, APP_FILE_TYPE, APP_ALIAS, APP_TYPE, APP_DEVICE };

constexpr std::string_view kClientTags[] = {"<hostName>", "<pin>", "<hostAddress>", "<string>"};
// Same order as kClientTags, for the same reason.
enum ClientTag { CLIENT_HOST_NAME, CLIENT_PIN, CLIENT_HOST_ADDRESS, CLIENT_STRING };

}  // namespace

XMLParser::XMLParser() : appList(kMaxAppEntries) {}

int XMLParser::ParseXML(const char* path) {
  std::string text;
  const bool read = ReadListFile(path, text);
  ParseText(read ? std::string_view(text) : std::string_view());
  return read ? 0 : 1;
}

void XMLParser::ParseText(std::string_view text) {
  // Every slot is recreated up front, so the callbacks can index appList without growing it.
  appList.assign(kMaxAppEntries, ValueObjects());
  ctrapp = 0;
  iTotalNameLength = 0;
  int current = -1;
  ScanTags(
      text, "<Application>", kAppTags, std::size(kAppTags), [&] { current = BeginEntry(ctrapp); },
      [&](std::size_t tag, std::string_view v) {
        // Drops values that come before the first entry tag or after the table has filled up.
        if (current < 0) return;
        ValueObjects& e = appList[static_cast<std::size_t>(current)];
        switch (tag) {
          case APP_NAME:
            // Names travel to the device with a 16-bit length; a later name
            // of the same entry replaces the earlier one in the total too.
            v = v.substr(0, kMaxAppNameBytes);
            // Adds only the difference: "abc" followed by "hello" in one entry gives 3, then 3 + 5
            // - 3 = 5.
            iTotalNameLength += static_cast<int>(v.size()) - static_cast<int>(e.szAppName.size());
            e.szAppName.assign(v);
            break;
          case APP_PATH: e.szPath.assign(v); break;
          case APP_FILE_TYPE: e.szFileType.assign(v); break;
          case APP_ALIAS: e.szAlias.assign(v); break;
          case APP_TYPE: e.szType.assign(v); break;
          case APP_DEVICE: e.szDevicename.assign(v); break;
        }
      });
}

ValueObjects XMLParser::getValueObject(int index) const {
  const ValueObjects* e = entry(index);
  return e ? *e : ValueObjects();
}

// Null for an index outside the parsed entries. The pointer refers to the table itself, so the
// next ParseText changes what it shows.
const ValueObjects* XMLParser::entry(int index) const {
  return index >= 0 && index < ctrapp ? &appList[static_cast<std::size_t>(index)] : nullptr;
}

ClientParser::ClientParser() : appList(kMaxAppEntries) {}

void ClientParser::ParseXML(const char* path) {
  std::string text;
  const bool read = ReadListFile(path, text);
  ParseText(read ? std::string_view(text) : std::string_view());
}

void ClientParser::ParseText(std::string_view text) {
  appList.assign(kMaxAppEntries, ValueObjects());
  ctrapp = 0;
  iStrings = 0;
  int current = -1;
  ScanTags(
      text, "<NetConfig>", kClientTags, std::size(kClientTags), [&] { current = BeginEntry(ctrapp); },
      [&](std::size_t tag, std::string_view v) {
        if (current < 0) return;
        ValueObjects& e = appList[static_cast<std::size_t>(current)];
        switch (tag) {
          case CLIENT_HOST_NAME: e.szAppName.assign(v); break;
          case CLIENT_PIN: e.szPath.assign(v); break;
          case CLIENT_HOST_ADDRESS: e.szFileType.assign(v); break;
          case CLIENT_STRING:
            // Repeated strings of one entry are joined, so "a" and "b" become "a,b".
            if (!e.szAlias.empty()) e.szAlias += ',';
            e.szAlias.append(v);
            // iStrings runs on across entries: two strings in the first entry and one in the
            // second leave counts of 2 and 3.
            e.iMacCount = ++iStrings;
            break;
        }
      });
}

ValueObjects ClientParser::getValueObject(int index) const {
  return index >= 0 && index < ctrapp ? appList[static_cast<std::size_t>(index)] : ValueObjects();
}

}  // namespace demon
