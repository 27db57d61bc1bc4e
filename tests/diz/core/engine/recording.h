// Reads back a recording that the framework's recording element wrote: the
// class name of every item, its properties, and its member lines.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

// Turns the text of a recording into a list of items that tests can query by key. ParseRecording
// finds the start of an item, takes the announced number of property lines, and gives later
// key=value lines to that item's members until the next one starts. Both maps keep the last value
// of a repeated key and lose the recorded order.
struct RecordedItem {
  std::string type;
  std::map<std::string, std::string> properties;
  std::map<std::string, std::string> members;  // lines after "Member Variables"
};

inline std::vector<RecordedItem> ParseRecording(const std::string& text) {
  static const char* const kTypes[] = {"QStartDoc", "QStartPage", "QEndPage", "QEndDoc", "QRGBContoneRaster",
                                       "QCMYKContoneRaster", "QCMYKBinaryRaster"};
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<RecordedItem> items;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool start = false;
    for (const char* t : kTypes) start = start || lines[i] == t;
    // A class name alone does not start an item; the count line must follow. Key=value lines ahead
    // of the first item are dropped.
    if (!start || i + 1 >= lines.size() || lines[i + 1].rfind("m_b2PropertyCount=", 0) != 0) {
      if (!items.empty() && lines[i] != "Member Variables") {
        const size_t eq = lines[i].find('=');
        if (eq != std::string::npos) items.back().members[lines[i].substr(0, eq)] = lines[i].substr(eq + 1);
      }
      continue;
    }
    RecordedItem item;
    item.type = lines[i];
    // The prefix "m_b2PropertyCount=" is 18 characters long, so the number starts there.
    const int count = std::stoi(lines[i + 1].substr(18));
    size_t k = i + 2;
    for (int n = 0; n < count && k < lines.size(); ++n, ++k) {
      const size_t eq = lines[k].find('=');
      if (eq != std::string::npos) item.properties[lines[k].substr(0, eq)] = lines[k].substr(eq + 1);
    }
    items.push_back(item);
    i = k - 1;
  }
  return items;
}
