// Names of the Marrowen printer commands, one readable line per command as
// it left the command sink: the name, and for the short commands the values
// they carry. The bytes are taken as they are; a command the table does not
// know is "unknown command" with its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pcgstub {

// The three bytes that follow the escape byte identify a command; name points to a string literal
// and is never freed.
struct CommandName {
  unsigned char commandClass, group, command;
  const char* name;
};

// Built once, on first use, and shared by later calls. Each byte triple must be unique, because
// the lookup stops at the first match.
inline const std::vector<CommandName>& CommandTable() {
  static const std::vector<CommandName> table = {
      {'*', 0x05, 0x06, "page information"},     {'*', 0x05, 0x07, "pre-position while picking"},
      {'*', 0x07, 0x01, "paper information"},    {'*', 0x07, 0x03, "advance paper"},
      {'*', 0x07, 'c', "load paper"},            {'*', 0x07, 'e', "eject paper"},
      {'*', 0x07, 'f', "load paper and move"},   {'*', 0x07, 'g', "eject and pick"},
      {'*', 0x07, 'h', "automatic duplex turn"}, {'*', 'T', 0x00, "swath header"},
      {'*', 'T', 0x01, "segment header"},        {'*', 'T', 0x02, "end of print"},
      {'*', 0x81, 0x00, "job information"},      {'*', 0x82, 0x00, "end of job"},
      {'#', 0x01, 0x00, "raster start of page"}, {'#', 0x01, 0x01, "raster data block"},
      {'#', 0x01, 0x02, "raster end of page"},   {'#', 0x01, 0x05, "raster plane block"},
      {'#', 0x01, 0x03, "raster dot counts"},
  };
  return table;
}

inline const char* NameOf(const unsigned char* bytes, size_t length) {
  // Four bytes are needed before the triple can be compared. Null means unknown, whether the data
  // is too short, lacks the 0x1B or is not in the table.
  if (length < 4 || bytes[0] != 0x1B) return nullptr;
  for (const CommandName& c : CommandTable())
    if (bytes[1] == c.commandClass && bytes[2] == c.group && bytes[3] == c.command) return c.name;
  return nullptr;
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted left by 24 would not
// fit a signed int. The bytes 00 00 01 2C give 300.
inline uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The low byte comes first here, so 2C 01 gives 300; BigEndian16 needs 01 2C for the same value.
inline uint32_t LittleEndian16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t BigEndian16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }

// The name and, for commands whose values fit a line, the values.
inline std::string DescribeCommand(const unsigned char* bytes, size_t length) {
  const char* name = NameOf(bytes, length);
  char line[256];
  if (!name) {
    std::string hex = "unknown command (" + std::to_string(length) + " bytes):";
    // At most 16 bytes are shown, while the count in front gives the full length. The line buffer
    // is reused for each byte.
    for (size_t i = 0; i < length && i < 16; ++i) {
      std::snprintf(line, sizeof line, " %02X", bytes[i]);
      hex += line;
    }
    return hex;
  }
  // From here on the name is known, so at least four bytes exist. Each branch checks its own
  // minimum length before reading further, and a known command too short for its branch is shown
  // by name alone.
  std::string out = name;
  const unsigned char c = bytes[3];
  if (bytes[1] == '*' && bytes[2] == 0x07 && (c == 0x03 || c == 'f' || c == 'g' || c == 'h') && length >= 8) {
    // The movement commands carry one big-endian value from byte 4: 1B 2A 07 03 00 00 01 2C
    // becomes "advance paper 300".
    out += " " + std::to_string(BigEndian32(bytes + 4));
  } else if (bytes[1] == '#' && c == 0x02 && length >= 5) {
    // Any value other than 1 or 2 reads as the last page, so 1B 23 01 02 02 becomes "raster end of
    // page: another page follows".
    out += bytes[4] == 1 ? ": aborted" : bytes[4] == 2 ? ": another page follows" : ": last page";
  } else if (bytes[1] == '*' && bytes[2] == 0x05 && c == 0x06 && length >= 7) {
    out += ": page mode " + std::to_string(bytes[6]);
  } else if (bytes[1] == '*' && bytes[2] == 0x81 && length >= 86) {
    // These fields are little-endian, unlike those of the paper information below. The bidi and
    // draft bidi pairs print the later field first, bytes 32 then 30 and 38 then 36, so arguments
    // must stay in step with the format.
    std::snprintf(line, sizeof line,
                  " %c%c%c: file type %u, %u dpi, %u planes, %u x %u dots, left %u, top %u, alignment %u/%u, "
                  "bidi %u/%u, skew %u, draft bidi %u/%u, offsets %u/%u",
                  bytes[4], bytes[5], bytes[6], LittleEndian16(bytes + 8), LittleEndian16(bytes + 10),
                  LittleEndian16(bytes + 12), LittleEndian16(bytes + 14), LittleEndian16(bytes + 16),
                  LittleEndian16(bytes + 20), LittleEndian16(bytes + 22), LittleEndian16(bytes + 26),
                  LittleEndian16(bytes + 28), LittleEndian16(bytes + 32), LittleEndian16(bytes + 30),
                  LittleEndian16(bytes + 34), LittleEndian16(bytes + 38), LittleEndian16(bytes + 36),
                  LittleEndian16(bytes + 44), LittleEndian16(bytes + 68));
    out += line;
  } else if (bytes[1] == '*' && bytes[2] == 0x07 && c == 0x01 && length >= 28) {
    // Byte 27 is the last one read, hence the minimum of 28. A tray byte outside printable ASCII
    // is shown as '?' to keep the line readable.
    std::snprintf(line, sizeof line,
                  ": paper %u, flags %u, media %u, tray '%c', resolution %u, front %u/%u, rear %u/%u, top form %u, "
                  "width %u, quality %u",
                  bytes[5], bytes[6], bytes[7], bytes[8] >= 0x20 && bytes[8] < 0x7F ? bytes[8] : '?', bytes[9],
                  BigEndian16(bytes + 10), BigEndian16(bytes + 12), BigEndian16(bytes + 14),
                  BigEndian16(bytes + 16), BigEndian16(bytes + 18), BigEndian16(bytes + 20), bytes[27]);
    out += line;
  } else if (bytes[1] == '*' && bytes[2] == 0x82 && length >= 8) {
    // The end of job carries nothing to show.
  } else if (length >= 8 && ((bytes[1] == '*' && bytes[2] == 'T' && c <= 1) || (bytes[1] == '#' && c != 0x02))) {
    // Covers swath and segment headers and the raster commands other than end of page, whose
    // big-endian count sits at byte 4. End of print is left out and shows only its name.
    out += " (" + std::to_string(BigEndian32(bytes + 4)) + " bytes with its data)";
  }
  return out;
}

inline std::string DescribeCommand(const std::vector<unsigned char>& bytes) {
  return DescribeCommand(bytes.data(), bytes.size());
}

}  // namespace pcgstub
