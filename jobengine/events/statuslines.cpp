#include "events/statuslines.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace statuslines {

namespace {
std::atomic<int> gFd{2};

int level(unsigned v) { return v == 255 ? -1 : static_cast<int>(v); }
}  // namespace

void setFd(int f) { gFd.store(f); }
int fd() { return gFd.load(); }

void write(const std::string& line) {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(gFd.load(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string sanitise(const char* text, size_t limit) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p && out.size() < limit; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out.push_back((c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c));
  }
  return out;
}

std::string errorLine(const char* text, unsigned code) {
  const std::string clean = sanitise(text);
  if (!clean.empty()) return "ERROR: " + clean + "\n";
  char buf[64];
  std::snprintf(buf, sizeof buf, "ERROR: printer event 0x%X\n", code);
  return buf;
}

void page(int n) { write("PAGE: " + std::to_string(n) + " 1\n"); }

void markers(unsigned black, unsigned cyan, unsigned magenta, unsigned yellow) {
  write("ATTR: marker-names=Black,Cyan,Magenta,Yellow\n");
  char buf[96];
  std::snprintf(buf, sizeof buf, "ATTR: marker-levels=%d,%d,%d,%d\n", level(black), level(cyan), level(magenta),
                level(yellow));
  write(buf);
}

void mediaEmpty(bool on) { write(on ? "STATE: +media-empty-error\n" : "STATE: -media-empty-error\n"); }

}  // namespace statuslines
