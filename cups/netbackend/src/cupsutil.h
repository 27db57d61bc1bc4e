// Small utilities of the backend: its names (program, scheme, MAC from the
// device URI) and the CUPS device line of a discovered printer.
#pragma once

#include <string>
#include <vector>

#include "devcomm/discoverysettings.h"
#include "device.h"

class CUPSUtil {
 public:
  // Only digits and '.', exactly three '.'.
  static bool isUsingIP(const std::string& text);
  // Writes one device line to standard output and flushes it.
  static void display(int number, const std::string& scheme, Device& device);
  // The line display() writes, with its line feed, in the fields of a
  // CUPS device line: class, URI, make and model, info, IEEE-1284 device ID
  // (the printer's own) and location (its address). Every field is built
  // from checked text: the MAC and address as discovery checked them, the
  // rest without quotes, backslashes or control characters.
  static std::string deviceLine(int number, const std::string& scheme, Device& device);
  // Last path component of the running program; empty when unknown.
  static void getMethodFromBin(std::string& out);
  // DEVICE_URI before its first "://" (all of it without one); empty when unset.
  static void getMethodFromURI(std::string& out);
  // DEVICE_URI after its first "//" (after its first character without
  // one); empty when unset.
  static void getMacFromURI(std::string& out);

  static std::string programName();

  // The settings file: the one CVN_NETBACKEND_CONF names (cupsd passes it
  // with SetEnv), else the one under the install prefix.
  static std::string settingsPath(bool& named);
  // Reads the settings over `settings`, each problem a line in `problems`.
  // False when a file that CVN_NETBACKEND_CONF names cannot be read: the
  // backend then must not discover with defaults it was not meant to use.
  static bool readSettings(cvn::discovery::Settings& settings, std::vector<std::string>& problems);
};
