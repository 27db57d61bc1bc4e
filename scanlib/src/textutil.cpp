/*
 * Cleans and parses NUL-terminated configuration text. The two cursor parsers advance a local
 * pointer and store it back only on success, so after a failure the caller's position and outputs
 * are unchanged. Integers are clamped after each digit, before the accumulator can overflow.
 * TrimInPlace edits the caller's buffer, while the field helpers build new strings.
 */
#include "textutil.h"

#include <locale.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace scanlib {

char* TrimInPlace(char* s) {
  while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
  // The tail is cut by writing NULs, but the head is only skipped, so the result may point past
  // the start of the buffer.
  size_t n = std::strlen(s);
  while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) s[--n] = '\0';
  return s;
}

int ToIntSaturating(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\v' || *s == '\f' || *s == '\r') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    // One above INT_MAX, so that the lowest int stays reachable: "-2147483648" is negated to
    // INT_MIN, while the same digits without a sign end as INT_MAX.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-v);
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

double ToDoubleC(const char* s) {
  // Created on the first call and kept; if that fails, strtod follows the current locale.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (!c_locale) return std::strtod(s, nullptr);
  return strtod_l(s, nullptr, c_locale);
}

bool ParseHex(const char*& s, int& value) {
  const char* p = s;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // The prefix is skipped only before a hex digit: "0x1F" gives 31, while "0xg" gives 0 and leaves
  // s at the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
  if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  unsigned long long v = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
    int d = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10);
    v = v * 16 + static_cast<unsigned>(d);
    if (v > INT_MAX) v = INT_MAX;
  }
  value = negative ? -static_cast<int>(v) : static_cast<int>(v);
  s = p;
  return true;
}

bool ParseWord(const char*& s, const char*& word, size_t& length) {
  const char* p = s;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (p == start) return false;
  word = start;
  length = static_cast<size_t>(p - start);
  s = p;
  return true;
}

bool ReadConfigLine(FILE* f, char (&line)[kMaxConfigLine + 1]) {
  if (!std::fgets(line, sizeof line, f)) return false;
  size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
  return true;
}

std::string SafeNameField(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
  }
  return out;
}

std::string ColonField(const std::string& text, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    // For "a:b:c", index 1 moves start to 2 and yields "b"; index 3 runs out of colons.
    start = text.find(':', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const size_t end = text.find(':', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace scanlib
