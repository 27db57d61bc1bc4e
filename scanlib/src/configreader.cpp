/*
 * Keeps a model's settings in three maps by type and derives the scan geometry from them on
 * request. FlatFileReader fills the maps from a sectioned text file through the same setters other
 * callers use, so a later value for a key replaces the earlier one. Computed keys are worked out
 * anew at each query from the current resolution, colour depth and window corners, so changing one
 * of these needs no refresh call.
 */
#include "scanlib/configreader.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "textutil.h"

namespace {

const char* const kComputedKeys[] = {"SCANOFFSETX", "SCANOFFSETY", "SCANWIDTH", "SCANHEIGHT",
                                     "PIXELS_PER_LINE", "LINES", "BYTES_PER_LINE"};

// Answers 0 for a null key, 1 for a new entry and 2 for a replaced one. The value is passed on as
// an lvalue and so copied, which keeps it intact for the assignment when the key already exists.
template <typename Map, typename V>
int Store(Map& map, const char* key, V&& value) {
  if (!key) return 0;
  auto [it, inserted] = map.try_emplace(key, value);
  if (inserted) return 1;
  it->second = value;
  return 2;
}

// Truncated toward zero; 0 when the value is no number or lies outside int.
int TruncToInt(double v) {
  double t = std::trunc(v);
  // The test is negated because NaN fails both comparisons and must end up here too, before the
  // cast, which is undefined for values outside int.
  if (!(t >= static_cast<double>(INT_MIN) && t <= static_cast<double>(INT_MAX))) return 0;
  return static_cast<int>(t);
}

enum Section { kNone, kIntegers, kDoubles, kStrings };

}  // namespace

bool ConfigReader::IsComputedKey(const char* key) {
  if (!key) return false;
  for (const char* k : kComputedKeys) {
    if (std::strcmp(k, key) == 0) return true;
  }
  return false;
}

int ConfigReader::GetIntOption(const char* key) {
  if (!key) return 0;
  // A computed result other than 0 hides a stored value of the same key. The stored one shows
  // through only when the computation gives 0, for example while CURRENTDPI is not set.
  if (IsComputedKey(key)) {
    int v = GetComputedOption(key);
    if (v != 0) return v;
  }
  auto it = IntOptions.find(key);
  return it == IntOptions.end() ? 0 : it->second;
}

double ConfigReader::GetDoubleOption(const char* key) const {
  if (!key) return 0.0;
  auto it = DoubleOptions.find(key);
  return it == DoubleOptions.end() ? 0.0 : it->second;
}

const char* ConfigReader::GetStringOption(const char* key) const {
  if (!key) return nullptr;
  auto it = StringOptions.find(key);
  // The pointer leads into the stored string, so setting the same key again can invalidate it.
  return it == StringOptions.end() ? nullptr : it->second.c_str();
}

int ConfigReader::SetIntOption(const char* key, int value) { return Store(IntOptions, key, value); }

int ConfigReader::SetDoubleOption(const char* key, double value) { return Store(DoubleOptions, key, value); }

int ConfigReader::SetStringOption(const char* key, const char* value) {
  // Checked before the std::string is built, which must not be made from a null pointer.
  if (!value) return 0;
  return Store(StringOptions, key, std::string(value));
}

// Missing keys count as 0, so an incomplete configuration computes zeros instead of failing.
void ConfigReader::SetUpOperands() {
  auto i = [this](const char* k) {
    auto it = IntOptions.find(k);
    return it == IntOptions.end() ? 0.0 : static_cast<double>(it->second);
  };
  auto d = [this](const char* k) { return GetDoubleOption(k); };
  iCurrentDPI = i("CURRENTDPI");
  iColorDepth = i("COLORDEPTH");
  iCurrentTlx = d("CURRENTTLX");
  iCurrentTly = d("CURRENTTLY");
  iCurrentBrx = d("CURRENTBRX");
  iCurrentBry = d("CURRENTBRY");
}

int ConfigReader::GetComputedOption(const char* key) {
  if (!IsComputedKey(key)) return 0;
  SetUpOperands();
  const double dpi = iCurrentDPI;
  const std::string k(key);
  int value = 0;
  if (k == "SCANOFFSETX") {
    value = TruncToInt(dpi * (iCurrentTlx / 25.4));
  } else if (k == "SCANOFFSETY") {
    value = TruncToInt(dpi * (iCurrentTly / 25.4));
  } else if (k == "SCANWIDTH") {
    // Measured from the origin to the right edge, not from the left one: at 300 dpi with a window
    // from 25.4 to 50.8 mm this gives 600, while PIXELS_PER_LINE gives 300.
    value = TruncToInt(dpi * (iCurrentBrx / 25.4));
  } else if (k == "SCANHEIGHT") {
    value = TruncToInt(dpi * (iCurrentBry / 25.4));
  } else if (k == "PIXELS_PER_LINE") {
    value = TruncToInt(dpi * ((iCurrentBrx - iCurrentTlx) / 25.4));
  } else if (k == "LINES") {
    value = TruncToInt(dpi * ((iCurrentBry - iCurrentTly) / 25.4));
  } else {  // BYTES_PER_LINE
    // Pixels are cut to a whole number before multiplying, so a line holds whole pixels. At 200
    // dpi, 10 mm is 78.74 pixels, cut to 78; with a COLORDEPTH of 3 that makes 234, where cutting
    // last would give 236.
    double pixels = std::trunc(dpi * ((iCurrentBrx - iCurrentTlx) / 25.4));
    value = TruncToInt(pixels * std::trunc(iColorDepth));
  }
  log_debug("Computed option: %s = %d", key, value);
  return value;
}

void ConfigReader::DisplayConfig() {
  log_debug("Display Config Options");
  log_debug("Integer Options");
  for (const auto& [k, v] : IntOptions) log_debug("%s = %d", k.c_str(), v);
  log_debug("Double Options");
  for (const auto& [k, v] : DoubleOptions) log_debug("%s = %f", k.c_str(), v);
  log_debug("String Options");
  for (const auto& [k, v] : StringOptions) log_debug("%s = %s", k.c_str(), v.c_str());
  log_debug("End of Config Options");
}

void ConfigReader::DisplayComputedValues() {
  log_debug("Display Computed Values:");
  // The result is dropped because GetComputedOption logs each value itself.
  for (const char* k : kComputedKeys) GetComputedOption(k);
}

int FlatFileReader::LoadConfig(const char* path) {
  log_debug(SL_POS SL_METHOD_START, SL_WHERE);
  int result = 0;
  struct stat st;
  log_debug(SL_POS "checking config file: %s", SL_WHERE, path ? path : "");
  if (!path || stat(path, &st) != 0) {
    int err = path ? errno : ENOENT;
    log_debug(SL_POS "[ERROR] The file %s does not exist. %d; %s", SL_WHERE, path ? path : "", err,
              std::strerror(err));
  } else {
    log_debug(SL_POS "opening config file: %s", SL_WHERE, path);
    FILE* f = std::fopen(path, "r");
    if (!f) {
      // Saved at once, since the logging call may change errno.
      int err = errno;
      log_debug(SL_POS "[ERROR] Error opening %s file. %d; %s", SL_WHERE, path, err, std::strerror(err));
    } else {
      LoadConfigStream(f);
      std::fclose(f);
      // Success means that the file could be opened; its content does not affect the answer.
      result = 1;
    }
  }
  log_debug(SL_POS SL_METHOD_END "%d", SL_WHERE, result);
  return result;
}

void FlatFileReader::LoadConfigStream(FILE* f) {
  char buffer[scanlib::kMaxConfigLine + 1];
  // Entries before the first section header are dropped. A header must match exactly; an unknown
  // one such as "[OTHER]" leaves the section as it was and stores nothing, as it has no '='.
  int section = kNone;
  while (scanlib::ReadConfigLine(f, buffer)) {
    char* line = scanlib::TrimInPlace(buffer);
    log_debug("config entry = %s", line);
    if (std::strcmp(line, "[INTEGERS]") == 0) {
      section = kIntegers;
    } else if (std::strcmp(line, "[DOUBLES]") == 0) {
      section = kDoubles;
    } else if (std::strcmp(line, "[STRINGS]") == 0) {
      section = kStrings;
    } else if (line[0] != '\0' && line[0] != '#' && section != kNone) {
      StorePairs(section, line);
    }
  }
}

// Cuts the line at its '=' runs and stores the tokens pairwise.
void FlatFileReader::StorePairs(int section, char* line) {
  char* save = nullptr;
  // A run of '=' counts as one cut, so "A==5" stores A as 5, and "A=1=B=2" stores two pairs. A
  // string value cannot contain '=': "K=a=b" stores K as "a", and the left-over "b" has no value
  // and ends the loop. Blanks next to '=' stay part of the key or value.
  for (char* key = strtok_r(line, "=", &save); key; key = strtok_r(nullptr, "=", &save)) {
    char* value = strtok_r(nullptr, "=", &save);
    if (!value) break;
    log_debug("szCurrentKey = %s", key);
    switch (section) {
      case kIntegers: {
        int v = scanlib::ToIntSaturating(value);
        SetIntOption(key, v);
        log_debug("iKeyValue = %d", v);
        break;
      }
      case kDoubles: {
        double v = scanlib::ToDoubleC(value);
        SetDoubleOption(key, v);
        log_debug("iKeyValue = %.3f", v);
        break;
      }
      default:
        SetStringOption(key, value);
        log_debug("szKeyValue = %s", value);
        break;
    }
  }
}
