// The CUPS status lines the job engine writes on standard error (the
// filter's status channel): each line goes out in one write, so lines of
// two threads never mix.
#pragma once

#include <string>

namespace statuslines {

// Descriptor the lines go to (standard error; tests may point it elsewhere).
void setFd(int fd);
int fd();

// Writes `line` (which ends in a newline) in one write.
void write(const std::string& line);

// Outside text made safe for one status line: control characters become
// blanks, at most `limit` bytes.
std::string sanitise(const char* text, size_t limit = 255);

// The line of an event: "<KIND>: <text>\n" with the dialog service's text
// for `code` when it gave one, else the event table's text and the code;
// KIND follows the code's severity (ERROR, WARNING, INFO).
std::string eventLine(const char* serviceText, unsigned code);

// "PAGE: <n> 1\n".
void page(int n);
// "ATTR: marker-names=..." and "ATTR: marker-levels=..." for the four inks
// in the order black, cyan, magenta, yellow; a level of 255 (unknown) as -1.
void markers(unsigned black, unsigned cyan, unsigned magenta, unsigned yellow);
// Printer-state reasons. Several holders (the event handler, the paper
// wait) may raise the same reason: "STATE: +<reason>" goes out when the
// first raises it, "STATE: -<reason>" when the last drops it. Each holder
// drops exactly what it raised.
void raiseReason(const std::string& reason);
void dropReason(const std::string& reason);
// The paper wait's hold on "media-empty-error".
void mediaEmpty(bool on);

}  // namespace statuslines
