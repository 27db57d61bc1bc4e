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

// "ERROR: <text>\n" from the dialog service's text for `code`; without
// text a fixed line naming the code.
std::string errorLine(const char* text, unsigned code);

// "PAGE: <n> 1\n".
void page(int n);
// "ATTR: marker-names=..." and "ATTR: marker-levels=..." for the four inks
// in the order black, cyan, magenta, yellow; a level of 255 (unknown) as -1.
void markers(unsigned black, unsigned cyan, unsigned magenta, unsigned yellow);
// "STATE: +media-empty-error" or "STATE: -media-empty-error".
void mediaEmpty(bool on);

}  // namespace statuslines
