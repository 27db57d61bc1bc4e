// The option store of a scanner handle: the model's feature file plus
// everything the backend learns while it runs (SANE option values, device
// properties), in three maps keyed by case-sensitive text. It also computes
// the scan geometry from the resolution, the colour depth and the scan area.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "scanlib/clogger.h"

class ConfigReader : public CLogger {
 public:
  ConfigReader() = default;
  virtual ~ConfigReader() = default;
  ConfigReader(const ConfigReader&) = delete;
  ConfigReader& operator=(const ConfigReader&) = delete;

  // Reads a configuration source into the maps; 1 read, 0 not.
  virtual int LoadConfig(const char* path) = 0;

  // A computed key ("PIXELS_PER_LINE", ...) answers its computed value when
  // that is not 0, else the stored integer; absent keys answer 0.
  int GetIntOption(const char* key);
  double GetDoubleOption(const char* key) const;
  // Valid until the key is set again; null when absent.
  const char* GetStringOption(const char* key) const;

  // 1 when the key was new, 2 when a value was replaced, 0 for a null key.
  int SetIntOption(const char* key, int value);
  int SetDoubleOption(const char* key, double value);
  int SetStringOption(const char* key, const char* value);

  // Value of one of the seven computed keys, 0 for any other key and for a
  // value outside int.
  int GetComputedOption(const char* key);
  void SetUpOperands();

  // Diagnostics: every stored value, and the seven computed values.
  void DisplayConfig();
  void DisplayComputedValues();

  static bool IsComputedKey(const char* key);

 protected:
  std::map<std::string, int> IntOptions;
  std::map<std::string, double> DoubleOptions;
  std::map<std::string, std::string> StringOptions;
  double iCurrentDPI = 0, iColorDepth = 0;
  double iCurrentTlx = 0, iCurrentTly = 0, iCurrentBrx = 0, iCurrentBry = 0;
};

// A model's feature file: "[INTEGERS]", "[DOUBLES]" and "[STRINGS]" sections
// of key=value lines.
class FlatFileReader : public ConfigReader {
 public:
  // 1 when the file was read, 0 when it is missing or cannot be opened.
  // Values already stored stay unless the file replaces them.
  int LoadConfig(const char* path) override;
  // The lines of an open stream (the file's contents).
  void LoadConfigStream(FILE* f);

 private:
  void StorePairs(int section, char* line);
};
