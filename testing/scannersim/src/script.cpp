/*
 * Turns a line-based script into the busses, devices and scanner behaviour that the simulator
 * plays. ParseScript takes one line at a time: Tokenize splits it into words, and Reader picks the
 * statement by the first word and fills the matching spec through a Statement. Every statement
 * other than bus and device applies to the device added last, so the order of the lines matters.
 * Statement remembers which words were asked for, and its Finish reports a bad value or a word
 * left over. Parsing stops at the first bad line, and what was read before it stays in the
 * caller's list.
 */
#include "scannersim/script.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace scannersim {

namespace {

constexpr size_t kMaxScript = 1 << 20;
// Limits the unencoded size of a page, and also the cut and trailing byte counts.
constexpr long kMaxPageBytes = 64L << 20;

// hasValue separates "key=" with an empty value from a bare "key", which is read as a flag or
// argument.
struct Token {
  std::string key;
  std::string value;
  bool hasValue = false;
};

// Blank-separated words; a value may be quoted to hold blanks.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A '#' starts a comment only at the beginning of a word; inside one it is an ordinary
    // character.
    if (i >= line.size() || line[i] == '#') break;
    Token t;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '=') t.key += line[i++];
    if (i < line.size() && line[i] == '=') {
      t.hasValue = true;
      ++i;
      if (i < line.size() && line[i] == '"') {
        // There is no escape character: the value ends at the next quote, and text right behind it
        // starts a new word.
        const size_t end = line.find('"', i + 1);
        if (end == std::string::npos) {
          error = "unterminated quote";
          return false;
        }
        t.value = line.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') t.value += line[i++];
      }
    }
    out.push_back(t);
  }
  return true;
}

// Base 0 accepts decimal, hexadecimal and octal, so "0x10" is 16 and "010" is 8. On failure out
// keeps its value.
bool Number(const std::string& text, long lo, long hi, long& out) {
  if (text.empty()) return false;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Empty text fails, and so does an empty item as in "1,,2", while one comma at the end is accepted
// because getline finds nothing after it. On failure out may hold the items read so far.
bool NumberList(const std::string& text, long lo, long hi, std::vector<int>& out) {
  std::stringstream in(text);
  std::string item;
  out.clear();
  while (std::getline(in, item, ',')) {
    long v = 0;
    if (!Number(item, lo, hi, v)) return false;
    out.push_back(static_cast<int>(v));
  }
  return !out.empty();
}

// The statement being read: its keys and where to put them.
class Statement {
 public:
  // Keeps a reference, so the tokens must outlive the statement. Token 0 is the statement's name,
  // which is why the searches start at 1.
  explicit Statement(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // True also when the key is absent, in which case out keeps its default. False means that a
  // value was given and is bad.
  bool Int(const char* key, long lo, long hi, int& out) {
    return With(key, [&](const std::string& v) {
      long n = 0;
      if (!Number(v, lo, hi, n)) return false;
      out = static_cast<int>(n);
      return true;
    });
  }
  // As Int, for fields of other integer types. The range is tested on the long, so with limits
  // that fit T the cast loses nothing.
  template <typename T>
  bool Small(const char* key, long lo, long hi, T& out) {
    return With(key, [&](const std::string& v) {
      long n = 0;
      if (!Number(v, lo, hi, n)) return false;
      out = static_cast<T>(n);
      return true;
    });
  }
  bool Text(const char* key, std::string& out) {
    return With(key, [&](const std::string& v) {
      out = v;
      return true;
    });
  }
  // Can only switch a flag on. A word with a value, such as "silent=1", is not marked as used, and
  // Finish then reports it as unknown.
  bool Flag(const char* key, bool& out) {
    for (size_t i = 1; i < tokens_.size(); ++i) {
      if (tokens_[i].key == key && !tokens_[i].hasValue) {
        out = true;
        used_[i] = true;
      }
    }
    return true;
  }
  // Walks all the tokens, so a repeated key is applied each time and the last value wins. The word
  // is marked before its value is tested, and the error is kept for Finish.
  bool With(const char* key, const std::function<bool(const std::string&)>& take) {
    for (size_t i = 1; i < tokens_.size(); ++i) {
      if (tokens_[i].key != key || !tokens_[i].hasValue) continue;
      used_[i] = true;
      if (!take(tokens_[i].value)) {
        error_ = std::string("bad value for ") + key;
        return false;
      }
    }
    return true;
  }
  // The first word after the statement's name, when it has no '='.
  std::string Argument() {
    // A first word with '=' gives an empty result, which the callers treat as a missing name.
    if (tokens_.size() < 2 || tokens_[1].hasValue) return {};
    used_[1] = true;
    return tokens_[1].key;
  }
  bool Finish(std::string& error) {
    // A bad value has to be reported first: it stops the caller's chain of && before later keys
    // are looked up, and those would then be taken for unknown words.
    if (!error_.empty()) {
      error = error_;
      return false;
    }
    for (size_t i = 1; i < tokens_.size(); ++i) {
      if (!used_[i]) {
        error = "unknown word " + tokens_[i].key;
        return false;
      }
    }
    return true;
  }

 private:
  const std::vector<Token>& tokens_;
  std::map<size_t, bool> used_;
  std::string error_;
};

// Shared by the device line and the later usb line, so keys that are missing must leave the device
// as it was. The words held in local strings are therefore applied only when they are not empty.
bool ReadDeviceKeys(Statement& s, DeviceSpec& d) {
  std::string open, setconfig, strings, claims;
  bool ok = s.Int("class", 0, 255, d.devClass) && s.Int("vid", 0, 0xFFFF, d.vid) && s.Int("pid", 0, 0xFFFF, d.pid) &&
            s.Text("vendor", d.vendor) && s.Text("product", d.product) && s.Flag("novendor", d.noVendor) &&
            s.Flag("noproduct", d.noProduct) && s.Flag("noconfig", d.noConfig) &&
            s.Int("config", 0, 255, d.configValue) && s.Text("open", open) && s.Text("setconfig", setconfig) &&
            s.Text("strings", strings) && s.Text("claim", claims) && s.Int("detach", -255, 0, d.detachResult) &&
            s.Int("release", -255, 0, d.releaseResult) && s.Int("close", -255, 0, d.closeResult);
  if (!ok) return false;
  // Once the key is given, "fail" switches the failure on and any other word switches it off.
  if (!open.empty()) d.openFails = open == "fail";
  if (!strings.empty()) d.stringsFail = strings == "fail";
  if (setconfig == "eperm") {
    d.setConfigErrno = EPERM;
  } else if (!setconfig.empty()) {
    long e = 0;
    // This failure leaves no message in the statement, so the caller falls back on its general
    // "bad ... statement" text.
    if (!Number(setconfig, 0, 255, e)) return false;
    d.setConfigErrno = static_cast<int>(e);
  }
  if (!claims.empty() && !NumberList(claims, -255, 0, d.claimResults)) return false;
  return true;
}

bool ReadPage(Statement& s, PageSpec& p, std::string& error) {
  std::string format;
  bool marker = p.marker;
  int markerInt = marker ? 1 : 0;
  const bool ok = s.Int("width", 1, 1 << 16, p.width) && s.Int("height", 1, 1 << 16, p.height) &&
                  s.Int("channels", 1, 3, p.channels) && s.Text("format", format) &&
                  s.Int("quality", 1, 100, p.quality) && s.Int("marker", 0, 1, markerInt) &&
                  s.Int("end", 0, 255, p.endStatus) && s.Int("record", 1, 65000, p.recordPayload) &&
                  s.Int("flip", 0, 1, p.flip) && s.Int("seed", 0, 1 << 20, p.seed) &&
                  s.Flag("badlength", p.badLength) && s.Flag("fit", p.fit) &&
                  s.Int("cut", 0, kMaxPageBytes, p.cut) && s.Int("empty-after", 0, INT_MAX, p.emptyAfter) &&
                  s.Int("empties", 1, 1000, p.empties) && s.Int("lie", -0xFFFF, 0xFFFF, p.lie) &&
                  s.Int("lie-record", 0, INT_MAX, p.lieRecord) && s.Int("trailing", 0, kMaxPageBytes, p.trailing) &&
                  s.Flag("endless", p.endless);
  if (!ok) return false;
  p.marker = markerInt != 0;
  // The range 1 to 3 above lets 2 through, so it is refused here.
  if (p.channels == 2) {
    error = "channels must be 1 or 3";
    return false;
  }
  // With no format given, the page keeps its default.
  if (format == "tambel") {
    p.format = PageFormat::Tambel;
  } else if (format == "interleaved") {
    p.format = PageFormat::Interleaved;
  } else if (!format.empty() && format != "raw") {
    error = "unknown page format " + format;
    return false;
  }
  if (p.format == PageFormat::Interleaved && p.width % 2) {
    error = "interleaved pages need an even width";
    return false;
  }
  // Widening before the multiplication matters: 65536 x 65536 x 3 does not fit an int. A page of
  // 8192 x 8192 with one channel is exactly at the limit and passes; with three channels it is
  // refused.
  if (static_cast<long>(p.width) * p.height * p.channels > kMaxPageBytes) {
    error = "page too large";
    return false;
  }
  return true;
}

// Each item has the form 600x600x24: horizontal and vertical resolution, then depth.
bool ReadResolutions(const std::string& text, std::vector<ResolutionSpec>& out) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    unsigned long h = 0, v = 0, d = 0;
    char x1 = 0, x2 = 0, rest = 0;
    std::stringstream one(item);
    // Reading one more character succeeds only if something follows the depth, which rejects items
    // such as "600x600x24x".
    if (!(one >> h >> x1 >> v >> x2 >> d) || x1 != 'x' || x2 != 'x' || (one >> rest) || h > UINT32_MAX ||
        v > UINT32_MAX || d > 255) {
      return false;
    }
    out.push_back({static_cast<uint32_t>(h), static_cast<uint32_t>(v), static_cast<uint8_t>(d)});
  }
  // The properties record stores this count in one byte.
  return out.size() <= 255;
}

// A monitor command id by name or number (0-11); -1 when unknown.
int PanelIdByName(const std::string& name) {
  // The position is the id and must match the code table in panel.cpp. Ids without a word are
  // listed by their number.
  static const char* const kNames[] = {"lock", "unlock", "applist", "codepage", "4",   "5",
                                       "scanparams", "7", "wake", "workflow", "status", "11"};
  for (int i = 0; i < kPanelCommands; ++i) {
    if (name == kNames[i]) return i;
  }
  long v = 0;
  return Number(name, 0, kPanelCommands - 1, v) ? static_cast<int>(v) : -1;
}

bool ReadPanel(const std::string& what, Statement& s, PanelSpec& p, std::string& error) {
  if (what == "panel") {
    // length and namelen replace the length fields that ScanParametersAnswer would compute, while
    // the bytes sent stay the same.
    return s.Int("scanres", 0, 255, p.scanRes) && s.Int("button1", 0, 255, p.button1) &&
           s.Int("button2", 0, 255, p.button2) && s.Int("overwrite", 0, 255, p.overwrite) &&
           s.Int("filetype", 0, 255, p.fileType) && s.Int("light", 0, 255, p.light) &&
           s.Int("reprint", 0, 255, p.reprint) && s.Int("twoside", 0, 255, p.twoSide) &&
           s.Int("quality", 0, 255, p.quality) && s.Int("paper", 0, 255, p.paper) &&
           s.Int("content", 0, 255, p.content) && s.Int("resize", 0, 255, p.resize) &&
           s.Int("copies", 0, 255, p.copies) && s.Text("app", p.app) && s.Int("length", 0, 0xFFFF, p.payloadLength) &&
           s.Int("namelen", 0, 0xFFFF, p.nameLength);
  }
  if (what == "workflow") {
    return s.Int("id", 0, 255, p.workflowId) && s.Text("url", p.url) && s.Int("m", 0, 0xFFFF, p.urlField);
  }
  if (what == "pick") {
    std::string bytes;
    std::vector<int> values;
    if (!s.Text("bytes", bytes)) return false;
    // A pick without bytes= leaves the text empty, which NumberList refuses, so the key is
    // required.
    if (!NumberList(bytes, 0, 255, values) || values.size() > 64) {
      error = "pick needs 1 to 64 byte values";
      return false;
    }
    p.pick.assign(values.begin(), values.end());
    return true;
  }
  const int id = PanelIdByName(s.Argument());
  if (id < 0) {
    error = "panel-reply needs a monitor command";
    return false;
  }
  // The entry is changed in place: two lines for the same command add up, and the later value wins
  // where they overlap.
  PanelReplySpec& r = p.replies[id];
  std::string late;
  bool ok = s.Flag("silent", r.silent) && s.Int("short", 0, 1024, r.shortLen) && s.Flag("unknown", r.unknown) &&
            s.Text("late", late) && s.Int("delay", 0, 600000, r.delayMs);
  if (ok && !late.empty()) {
    // An unknown name yields -1, the value for no late answer, so it has to be turned into an
    // error here.
    r.lateId = PanelIdByName(late);
    ok = r.lateId >= 0;
  }
  return ok;
}

// The only state between lines is the caller's list: its last bus and that bus's last device are
// the current ones.
class Reader {
 public:
  explicit Reader(std::vector<BusSpec>& busses) : busses_(busses) {}

  // Needs at least one token; ParseScript skips empty lines before calling.
  bool Line(const std::vector<Token>& tokens, std::string& error) {
    Statement s(tokens);
    const std::string& what = tokens[0].key;
    if (what == "bus") return Bus(s, error);
    if (what == "device") return Device(s, error);
    static const char* const kStatements[] = {"usb",  "interface", "scanner",  "props",      "source", "reply",
                                              "page", "panel",     "workflow", "panel-reply", "pick"};
    // Tested before the device lookup, so a misspelt statement is called unknown even when no
    // device exists yet.
    if (std::none_of(std::begin(kStatements), std::end(kStatements), [&](const char* k) { return what == k; })) {
      error = "unknown statement " + what;
      return false;
    }
    // Fetched anew for each line, because adding a device or bus may move the elements and leave
    // an older pointer dangling.
    DeviceSpec* d = LastDevice();
    if (!d) {
      error = what + " before any device";
      return false;
    }
    bool ok = true;
    if (what == "usb") {
      ok = ReadDeviceKeys(s, *d);
    } else if (what == "interface") {
      InterfaceSpec itf;
      std::string eps;
      ok = s.Int("class", 0, 255, itf.cls) && s.Text("endpoints", eps) && s.Flag("noalt", itf.noAltSetting) &&
           (eps.empty() || NumberList(eps, 0, 255, itf.endpoints));
      // A device takes 32 interfaces; the line for a 33rd fails.
      if (ok && d->interfaces.size() >= 32) ok = false;
      d->interfaces.push_back(itf);
    } else if (what == "scanner") {
      int npa = 0;
      // The scanner statement and the panel group give the device a scanner. The props, source,
      // reply and page lines only fill in its spec.
      d->hasScanner = true;
      ScannerSpec& sc = d->scanner;
      ok = s.Int("version", 0, 1000, sc.version) && s.Int("npa", 0, 1, npa) &&
           s.Int("block", 1, 65536, sc.blockSize) && s.Int("stall-after", -1, INT_MAX, sc.stallAfterBlocks) &&
           s.Int("disconnect-after", -1, INT_MAX, sc.disconnectAfterBlocks);
      // npa starts at 0 for each scanner line, so a second line without the key turns NPA off,
      // while its other missing keys keep their values.
      sc.npa = npa != 0;
    } else if (what == "props") {
      PropertiesSpec& p = d->scanner.props;
      ok = s.Small("major", 0, 255, p.major) && s.Small("minor", 0, 255, p.minor) &&
           s.Small("codeset", 0, 255, p.codeset) && s.Small("compression", 0, 255, p.compression) &&
           s.Small("align-color", 0, 255, p.alignColor) && s.Small("align-gray", 0, 255, p.alignGray);
    } else if (what == "source") {
      SourceSpec src;
      std::string res;
      ok = s.Small("type", 0, 255, src.type) && s.Small("bar", 0, 255, src.bar) &&
           s.Small("offset", 0, UINT32_MAX, src.offset) && s.Small("width", 0, UINT32_MAX, src.width) &&
           s.Small("height", 0, UINT32_MAX, src.height) && s.Text("res", res) &&
           (res.empty() || ReadResolutions(res, src.res));
      // The properties record holds the number of sources in one byte.
      if (d->scanner.props.sources.size() >= 255) ok = false;
      d->scanner.props.sources.push_back(src);
    } else if (what == "reply") {
      const int id = CommandIdByName(s.Argument());
      if (id < 0) {
        error = "reply needs a command";
        return false;
      }
      // Like panel-reply, this edits the stored entry, so several lines may build up one reply.
      ReplySpec& r = d->scanner.replies[id];
      std::string late;
      ok = s.Int("status", 0, 255, r.status) && s.Int("adf", 0, 255, r.adf) && s.Text("late", late) &&
           s.Int("short", 0, 512, r.shortLen) && s.Flag("silent", r.silent) && s.Int("delay", 0, 600000, r.delayMs);
      if (ok && !late.empty()) {
        r.lateId = CommandIdByName(late);
        ok = r.lateId >= 0;
      }
    } else if (what == "panel" || what == "workflow" || what == "pick" || what == "panel-reply") {
      d->hasScanner = true;
      ok = ReadPanel(what, s, d->scanner.panel, error);
      if (!ok && !error.empty()) return false;
    } else {  // page
      PageSpec p;
      ok = ReadPage(s, p, error);
      d->scanner.pages.push_back(p);
      if (!ok) return false;
    }
    if (!ok) {
      // Finish is asked first because it can name the bad key; the general message serves for
      // failures it has no record of.
      if (!s.Finish(error)) return false;
      error = "bad " + what + " statement";
      return false;
    }
    // The values are already stored at this point, so a leftover word fails the script without
    // undoing the statement.
    return s.Finish(error);
  }

 private:
  DeviceSpec* LastDevice() {
    if (busses_.empty() || busses_.back().devices.empty()) return nullptr;
    return &busses_.back().devices.back();
  }

  bool Bus(Statement& s, std::string& error) {
    BusSpec b;
    b.dirname = s.Argument();
    if (b.dirname.empty() || b.dirname.size() > 255) {
      error = "bus needs a name";
      return false;
    }
    busses_.push_back(b);
    return s.Finish(error);
  }

  bool Device(Statement& s, std::string& error) {
    // A script may begin with a device: it then gets a bus with the default name.
    if (busses_.empty()) busses_.push_back(BusSpec());
    DeviceSpec d;
    d.bus = busses_.back().dirname;
    d.file = s.Argument();
    if (d.file.empty() || d.file.size() > 255) {
      error = "device needs a name";
      return false;
    }
    // The device joins the bus only after its keys have been read, so a bad value adds nothing.
    if (!ReadDeviceKeys(s, d)) {
      if (!s.Finish(error)) return false;
      error = "bad device statement";
      return false;
    }
    busses_.back().devices.push_back(d);
    return s.Finish(error);
  }

  std::vector<BusSpec>& busses_;
};

}  // namespace

// The order is that of the scan command table in scanner.cpp. A name that is not listed may be a
// number from 0 to 7; anything else gives -1.
int CommandIdByName(const std::string& name) {
  static const char* const kNames[8] = {"cancel", "adf", "properties", "lock", "start", "unlock", "wake", "data"};
  for (int i = 0; i < 8; ++i) {
    if (name == kNames[i]) return i;
  }
  long v = 0;
  return Number(name, 0, 7, v) ? static_cast<int>(v) : -1;
}

bool ParseScript(const std::string& text, std::vector<BusSpec>& busses, std::string& error) {
  if (text.size() > kMaxScript) {
    error = "script too long";
    return false;
  }
  Reader reader(busses);
  std::stringstream in(text);
  std::string line;
  // Lines are numbered from 1 for the error text. Blank lines and lines with only a comment give
  // no tokens and are passed over, but they are counted.
  for (int number = 1; std::getline(in, line); ++number) {
    std::vector<Token> tokens;
    std::string what;
    if (!Tokenize(line, tokens, what) || (!tokens.empty() && !reader.Line(tokens, what))) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    }
  }
  return true;
}

bool LoadScript(const std::string& path, std::vector<BusSpec>& busses, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  // One byte more than the limit is read, so an oversized file reaches ParseScript as too long and
  // is refused instead of being cut off unnoticed.
  std::string text(kMaxScript + 1, '\0');
  f.read(&text[0], static_cast<std::streamsize>(text.size()));
  // A shorter file ends the read early, and gcount tells how much of the buffer is real.
  text.resize(static_cast<size_t>(f.gcount()));
  return ParseScript(text, busses, error);
}

}  // namespace scannersim
