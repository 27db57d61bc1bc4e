// Small files the daemon reads whole (its configuration, the application
// list): opened without following a FIFO's wait, only regular files, never
// more than a bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demon {

enum ReadFileResult : int {
  READ_FILE_OK = 0,
  READ_FILE_CANNOT_OPEN = 1,
  READ_FILE_NOT_REGULAR = 2,
  READ_FILE_TOO_LARGE = 3,
  READ_FILE_FAILED = 4,
  READ_FILE_MISSING = 5,  // no such file
};

// Reads the whole file into out (replaced); nothing is kept on failure.
ReadFileResult ReadSmallFile(const char* path, std::size_t maxBytes, std::string& out);

// Calls line(text) for each line of at most maxLine bytes (the '\n' and a
// '\r' before it taken off); a longer line is passed to tooLong, if given,
// by its number (from 1) and skipped.
template <typename Line, typename TooLong>
void ForEachLine(std::string_view text, std::size_t maxLine, Line&& line, TooLong&& tooLong) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view one = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    if (one.size() > maxLine) {
      tooLong(number);
    } else {
      line(one);
    }
  }
}

// The text without blanks and tabs at either end.
std::string_view Trim(std::string_view text);

}  // namespace demon
