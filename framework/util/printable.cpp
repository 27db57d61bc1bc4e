/*
 * Blanks control bytes in a copy of equal length, comparing them as unsigned so that bytes from
 * 0x80 stay.
 */
#include "cvn/printable.h"

namespace cvn {

std::string blank_controls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace cvn
