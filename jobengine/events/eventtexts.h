// What a person is told about an event: a short English text for the
// status line CUPS shows, the line's kind by the event's severity, and the
// CUPS printer-state reason the event stands for. One table of events
// (eventtexts.cpp); every code gets a text, a code no row names the text
// of its category or a general one.
#pragma once

#include <string>

namespace eventtexts {

struct Description {
  const char* text;    // never null
  const char* reason;  // printer-state reason with its severity suffix; null when none
};

Description describe(unsigned code);

// "ERROR", "WARNING" or "INFO", by the code's severity (bits 16-19).
const char* lineKind(unsigned code);

// "<KIND>: <text> (0x<code>)\n" from the table.
std::string line(unsigned code);

}  // namespace eventtexts
