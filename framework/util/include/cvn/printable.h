// Text that came from a device, shown to a person or written into a line
// another program parses: a control character in it could move a
// terminal's cursor, clear its screen or end the line early, so each one
// (0x00 to 0x1F and 0x7F) becomes a blank. Bytes from 0x80 on are kept, so
// UTF-8 names stay as they were.
#pragma once

#include <string>
#include <string_view>

namespace cvn {

std::string blank_controls(std::string_view text);

}  // namespace cvn
