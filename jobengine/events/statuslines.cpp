/*
 * Formats status lines and sends them to one switchable descriptor through write. Printer-state
 * reasons are counted per name across the process, so only the first raise and the last drop
 * produce a line.
 */
#include "events/statuslines.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "events/eventtexts.h"

namespace statuslines {

namespace {
std::atomic<int> gFd{2};

std::mutex gReasonLock;
// An entry exists only while its count is above zero; the last drop erases it.
std::map<std::string, unsigned> gReasonHolders;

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
    // Any failure but an interrupted call gives up the rest of the line, and the caller is not
    // told.
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string sanitise(const char* text, size_t limit) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p && out.size() < limit; ++p) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20 and turn into
    // blanks.
    const unsigned char c = static_cast<unsigned char>(*p);
    out.push_back((c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c));
  }
  return out;
}

std::string eventLine(const char* serviceText, unsigned code) {
  const std::string clean = sanitise(serviceText);
  if (!clean.empty()) return std::string(eventtexts::lineKind(code)) + ": " + clean + "\n";
  return eventtexts::line(code);
}

void page(int n) { write("PAGE: " + std::to_string(n) + " 1\n"); }

void markers(unsigned black, unsigned cyan, unsigned magenta, unsigned yellow) {
  write("ATTR: marker-names=Black,Cyan,Magenta,Yellow\n");
  char buf[96];
  std::snprintf(buf, sizeof buf, "ATTR: marker-levels=%d,%d,%d,%d\n", level(black), level(cyan), level(magenta),
                level(yellow));
  write(buf);
}

void raiseReason(const std::string& reason) {
  std::lock_guard<std::mutex> lock(gReasonLock);
  // Written under the lock, so the order of + and - lines matches the order of the counts.
  if (gReasonHolders[reason]++ == 0) write("STATE: +" + reason + "\n");
}

void dropReason(const std::string& reason) {
  std::lock_guard<std::mutex> lock(gReasonLock);
  auto it = gReasonHolders.find(reason);
  if (it == gReasonHolders.end()) return;
  if (--it->second == 0) {
    gReasonHolders.erase(it);
    write("STATE: -" + reason + "\n");
  }
}

void mediaEmpty(bool on) {
  if (on) raiseReason("media-empty-error");
  else dropReason("media-empty-error");
}

}  // namespace statuslines
