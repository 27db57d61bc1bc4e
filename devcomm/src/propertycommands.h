// The property queries: query-all (the printer describes itself in a list
// of triplets), serial number, firmware version and the printhead
// colour-correction data of one cartridge (one triplet each, at frame
// offset 8: identifier 8..9, size 10, value from 11).
//
// The answers go into a DeviceProperties; a properties object of any other
// kind is refused.
#pragma once

#include <string>

#include "commands.h"

class DevicePropertiesIF;

class NPAQueryAll : public NPACommand {
 public:
  NPAQueryAll();
  // Parses the reply's triplet list at once.
  explicit NPAQueryAll(const NPA* reply);
  // Stores every parsed triplet, in ascending identifier order; false when
  // `properties` is no DeviceProperties.
  bool getDeviceProperties(DevicePropertiesIF* properties);
};

class NPASerialNumber : public NPACommand {
 public:
  NPASerialNumber();
  explicit NPASerialNumber(const NPA* reply);
  // Does the reply hold its triplet whole?
  bool hasSerialNumber() const;
  // Sets `out` to the triplet's value bytes as they are (a zero byte
  // included); leaves it when the reply does not hold them. True when `out`
  // is empty afterwards.
  bool getSerialNumber(std::string& out);
};

class NPAFWversion : public NPACommand {
 public:
  NPAFWversion();
  explicit NPAFWversion(const NPA* reply);
  // Does the reply hold the four version bytes (offsets 11..14) and its
  // whole triplet?
  bool hasVersion() const;
  // Sets `out` to the decimal version text; leaves it when the reply does
  // not hold the version. True when `out` is empty afterwards.
  bool getFWversion(std::string& out);
  // `text` as an unsigned hexadecimal number, by strtoul's rules.
  static unsigned long hexToDec(const std::string& text);
  // "010a10ff" → "011016255": each two-digit group in decimal, at least two
  // digits. A text too short for the group at position 6 gives "".
  static std::string convertFWversionHexToDecimal(const std::string& hex);
};

class NPACocoData : public NPACommand {
 public:
  // Asks for the colour-correction data of cartridge 1 (property 0x116) or
  // 2 (0x126); another number leaves the builder's request as it is.
  explicit NPACocoData(int cart);
  // Parses the reply's one triplet at once.
  explicit NPACocoData(const NPA* reply);
  void setCocoTripletId(int cart);
  // Stores the parsed triplet; false when `properties` is no DeviceProperties.
  bool getCocoData(DevicePropertiesIF* properties);
};
