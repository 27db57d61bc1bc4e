/*
 * Writes typed key/value pairs as text lines to a debug trace and reads them back by byte offset.
 * The logging calls build a record of the form Key:name=Tag:value and hand it to WriteRecord,
 * which opens the file on demand, appends, flushes and closes it again unless keep-open is set.
 * Readers load the line at an offset, classify it by its tag, then extract a name, size or value.
 * One FILE pointer serves both directions and m_b4Reading tells which is active, so a change of
 * direction closes and reopens it. InitInstance has to come before logging and positioned reading.
 */
#include <diz/keylog.h>

#include <cvn/debugfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char kKeyPrefix[] = "Key:";

struct TagName {
  const char* tag;
  uint32_t type;
};

// Classification order matters: the first tag found wins.
const TagName kTags[] = {
    {"ByteType", KL_BYTE},       {"SbyteType", KL_SBYTE}, {"Byte2Type", KL_BYTE2},
    {"Sbyte2Type", KL_SBYTE2},   {"Byte4Type", KL_BYTE4}, {"Sbyte4Type", KL_SBYTE4},
    {"IntType", KL_INT},         {"SintType", KL_SINT},   {"BoolType", KL_BOOL},
    {"FWCharType", KL_CHAR},     {"ByteBufferData", KL_BYTE_BUFFER}, {"MethodName", KL_METHOD_NAME},
    {"CharTypeBuffer", KL_CHAR_BUFFER},
};

// A name of exactly kMaxKeyName characters passes, the same limit ParseKeyName applies on reading.
// strlen needs a real string, so callers test for null first.
bool KeyTooLong(const char* key) { return std::strlen(key) > KeyLog::kMaxKeyName; }

// Characters of `text` before its first line feed or carriage return: one
// record is one line, and a traced text must not forge further records.
int OneLineLength(const char* text) {
  size_t n = std::strcspn(text, "\r\n");
  // The result is used as the precision of "%.*s", which takes an int, hence the clamp.
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Removes the whole trailing run, so "abc\r\n" becomes "abc". Testing n first keeps an empty line
// from being indexed at -1.
void StripNewline(char* line) {
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
}

// Only upper-case digits count, matching what LogKeyValueByteBuffer writes: 'B' gives 11, 'b'
// gives -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text of the value: after the first ':' that follows the first '='.
const char* ValueText(const char* line) {
  const char* eq = std::strchr(line, '=');
  if (!eq) return nullptr;
  // Searching after the '=' skips the colon of the "Key:" prefix. "Key:a=ByteType:7" yields "7",
  // and later colons stay part of the value.
  const char* colon = std::strchr(eq + 1, ':');
  return colon ? colon + 1 : nullptr;
}

// Signed and short values convert like the C library's decimal conversion:
// text without digits reads as 0. Only the 32-bit unsigned forms insist on a
// digit (ParseUnsigned).
long ParseSigned(const char* text) { return std::strtol(text, nullptr, 10); }

bool ParseUnsigned(const char* text, unsigned long& out) {
  while (*text == ' ' || *text == '\t') ++text;
  // strtoul would accept a minus sign and wrap the number around, so the first character must be a
  // digit.
  if (*text < '0' || *text > '9') return false;
  // strtoul reports overflow through errno but does not clear it on success, so an old ERANGE
  // would look like a failure here.
  errno = 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  // Text after the digits is accepted, which the buffer header relies on: "300;ByteBufferData:"
  // gives 300. On failure out keeps its value.
  out = v;
  return true;
}

}  // namespace

KeyLog::KeyLog()
    : m_b4LogBuffers(1), m_pFile(nullptr), m_pchFileName(nullptr), m_b4KeepOpen(0), m_b4Initialized(0),
      m_b4Opened(0),
      m_b4Reading(0) {}

KeyLog::~KeyLog() {
  // ExitInstance leaves the file pointer and name null, so the close and free that follow have
  // nothing left to do.
  if (m_b4Initialized) ExitInstance();
  CloseLogFile();
  std::free(m_pchFileName);
}

// Refuses a second call until ExitInstance has run. No file is touched here; the first write or
// read opens it.
int KeyLog::InitInstance(const char* fileName, uint32_t keepOpen) {
  if (m_b4Initialized || !fileName) return 0;
  // The name is duplicated before any member changes, so a failed allocation leaves the object as
  // it was.
  char* copy = strdup(fileName);
  if (!copy) return 0;
  std::free(m_pchFileName);
  m_pchFileName = copy;
  m_b4KeepOpen = keepOpen;
  m_b4Initialized = 1;
  // Makes the first write of this run replace an existing trace instead of appending to it.
  m_b4Opened = 0;
  return 1;
}

int KeyLog::ExitInstance() {
  CloseLogFile();
  m_b4KeepOpen = 0;
  m_b4Initialized = 0;
  m_b4Opened = 0;
  std::free(m_pchFileName);
  m_pchFileName = nullptr;
  return 1;
}

int KeyLog::IsInitialized() { return m_b4Initialized ? 1 : 0; }

// ---------------------------------------------------------------- writing

int KeyLog::OpenLogFileForWriting() {
  if (!m_pchFileName) return 0;
  CloseLogFile();
  // The first open of an initialisation replaces an older trace; reopening
  // later (keep-open off) appends, so records of the same run are kept.
  m_pFile = cvn::open_debug_file(m_pchFileName, m_b4Opened ? "a" : "w");
  if (!m_pFile) return 0;
  // Set only after a successful open, so if the first attempt fails the next one still starts a
  // fresh trace.
  m_b4Opened = 1;
  m_b4Reading = 0;
  return 1;
}

int KeyLog::PrepareLogFileForWriting() {
  if (!m_b4Initialized) return 0;
  // The writer and the reader are separate streams (the writer is created
  // write-only in the debug directory); switching reopens.
  if (m_pFile && m_b4Reading) CloseLogFile();
  if (!m_pFile && !OpenLogFileForWriting()) return 0;
  // Moving to the end makes ftell report where the next record will begin, which
  // GetNextKeyLogPosition depends on.
  return std::fseek(m_pFile, 0, SEEK_END) == 0 ? 1 : 0;
}

// Can be called with nothing open. It serves both directions, so the reading flag is reset as
// well.
int KeyLog::CloseLogFile() {
  if (m_pFile) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
  }
  m_b4Reading = 0;
  return 1;
}

// Called after writing steps only. Reading leaves the stream open because the data lines of a byte
// buffer are fetched from where the header line ended.
int KeyLog::ConditionalCloseLogFile() {
  if (!m_b4KeepOpen) CloseLogFile();
  return 1;
}

int KeyLog::WriteRecord(const char* text, size_t length) {
  if (!PrepareLogFileForWriting()) return 0;
  size_t written = std::fwrite(text, 1, length, m_pFile);
  // Flushing makes the record visible to GetLogEndPosition, which measures the file through its
  // own descriptor. The result is taken before the close, since CloseLogFile does not report
  // errors.
  int flushed = std::fflush(m_pFile);
  ConditionalCloseLogFile();
  return (written == length && flushed == 0) ? 1 : 0;
}

// Formats twice: the first pass only measures, the second fills a string of that size, so long
// texts are not cut. For "Key:a=ByteType:7\n" n is 17 and the buffer holds 18 characters.
int KeyLog::WriteFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
  // second pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return 0;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  va_end(args);
  // Drops the terminator that vsnprintf needed room for, so no zero byte reaches the file.
  text.resize(static_cast<size_t>(n));
  return WriteRecord(text.data(), text.size());
}

int KeyLog::LogKeyValue(const char* key, uint8_t value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  // Widened to a short so the byte is printed as a number: 65 is logged as "65", not "A".
  return WriteFormatted("%s%s=%s:%hu\n", kKeyPrefix, key, "ByteType", static_cast<unsigned short>(value));
}

int KeyLog::LogKeyValue(const char* key, int8_t value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  return WriteFormatted("%s%s=%s:%hd\n", kKeyPrefix, key, "SbyteType", static_cast<short>(value));
}

int KeyLog::LogKeyValue(const char* key, uint16_t value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  return WriteFormatted("%s%s=%s:%hu\n", kKeyPrefix, key, "Byte2Type", value);
}

int KeyLog::LogKeyValue(const char* key, int16_t value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  return WriteFormatted("%s%s=%s:%hd\n", kKeyPrefix, key, "Sbyte2Type", value);
}

int KeyLog::LogKeyValue(const char* key, uint32_t value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  // uint32_t need not be unsigned long, so the cast makes the argument match "%lu".
  return WriteFormatted("%s%s=%s:%lu\n", kKeyPrefix, key, "Byte4Type", static_cast<unsigned long>(value));
}

int KeyLog::LogKeyValue(const char* key, int32_t value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  return WriteFormatted("%s%s=%s:%ld\n", kKeyPrefix, key, "Sbyte4Type", static_cast<long>(value));
}

int KeyLog::LogKeyValueBoolType(const char* key, uint32_t value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  // Only exactly 1 is logged as TRUE; 2 is logged as FALSE.
  return WriteFormatted("%s%s=%s:%s\n", kKeyPrefix, key, "BoolType", value == 1 ? "TRUE" : "FALSE");
}

// Values 0, 10 and 26 are logged as an empty value, so all three read back as 0.
int KeyLog::LogKeyValueCharType(const char* key, char value) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  // A zero, line feed or end-of-file character would break the line format.
  if (value == 0 || value == 10 || value == 26) return WriteFormatted("%s%s=%s:\n", kKeyPrefix, key, "FWCharType");
  return WriteFormatted("%s%s=%s:%c\n", kKeyPrefix, key, "FWCharType", value);
}

int KeyLog::LogKeyValueMethodName(const char* key, const char* methodName) {
  // The method name is held to the same length limit as the key, counted before it is cut at a
  // line break.
  if (!m_b4Initialized || !key || !methodName || KeyTooLong(key) || KeyTooLong(methodName)) return 0;
  return WriteFormatted("%s%s=%s:%.*s\n", kKeyPrefix, key, "MethodName", OneLineLength(methodName), methodName);
}

int KeyLog::LogKeyValueCharTypeBuffer(const char* key, const char* text) {
  if (!m_b4Initialized || !key || !text) return 0;
  return WriteFormatted("%s%s=%s:%.*s\n", kKeyPrefix, key, "CharTypeBuffer", OneLineLength(text), text);
}

// Writes a header line with the byte count, then tab-indented hex lines of up to kBytesPerLine
// bytes. Bytes 0A FF under key k give "Key:k=ByteBufferSize:2;ByteBufferData:" followed by
// "\t0AFF", if two bytes fit on a line.
int KeyLog::LogKeyValueByteBuffer(const char* key, const uint8_t* data, uint32_t size) {
  if (!m_b4Initialized || !key || KeyTooLong(key)) return 0;
  if (!data) return 0;
  // Switched-off buffer logging counts as success, but only after the arguments have been checked.
  if (!m_b4LogBuffers) return 1;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  char header[512];
  int n = std::snprintf(header, sizeof header, "%s%s=%s:%u;%s:\n", kKeyPrefix, key, "ByteBufferSize", size,
                        "ByteBufferData");
  if (n < 0) return 0;
  // Two digits per byte, plus a tab, a '~' and a line feed for each data line.
  text.reserve(static_cast<size_t>(n) + static_cast<size_t>(size) * 2 + (size / kBytesPerLine + 1) * 3);
  text.append(header, static_cast<size_t>(n));
  for (uint32_t done = 0; done < size;) {
    uint32_t count = size - done < kBytesPerLine ? size - done : kBytesPerLine;
    text.push_back('\t');
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t b = data[done + i];
      text.push_back(kDigits[b >> 4]);
      text.push_back(kDigits[b & 0x0F]);
    }
    done += count;
    // The '~' tells ParseKeyValueForByteBuffer that another line follows; the last line must not
    // have one.
    if (done < size) text.push_back('~');
    text.push_back('\n');
  }
  return WriteRecord(text.data(), text.size());
}

int KeyLog::LogClock(const char* key) {
  // Processor time is cut to 32 bits, so large readings wrap around, and it is stored as an
  // ordinary Byte4Type record.
  return LogKeyValue(key, static_cast<uint32_t>(static_cast<unsigned long>(std::clock())));
}

// ---------------------------------------------------------------- reading

int KeyLog::OpenLogFileForReading() {
  if (!m_pchFileName) return 0;
  CloseLogFile();
  std::string path = cvn::debug_file_path(m_pchFileName);
  if (path.empty()) return 0;
  // O_NOFOLLOW makes the open fail if the last path component is a symbolic link, and O_CLOEXEC
  // keeps the descriptor out of executed programs.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  m_pFile = fdopen(fd, "r");
  if (!m_pFile) {
    // fdopen takes over the descriptor only when it succeeds, so on failure it has to be closed
    // here.
    close(fd);
    return 0;
  }
  m_b4Reading = 1;
  return 1;
}

int KeyLog::PrepareLogFileForReading(long pos) {
  if (!m_b4Initialized) return 0;
  if (m_pFile && !m_b4Reading) CloseLogFile();
  if (!m_pFile && !OpenLogFileForReading()) return 0;
  // The seek also clears an earlier end-of-file mark, so reading can resume once more records have
  // been appended.
  return std::fseek(m_pFile, pos, SEEK_SET) == 0 ? 1 : 0;
}

// This is more than a query: with no stream open it opens the log for reading. A stream open for
// writing also counts as open.
int KeyLog::IsLogFileOpen() {
  if (!m_b4Initialized) return 0;
  if (m_pFile) return 1;
  return OpenLogFileForReading();
}

int KeyLog::GetLogStartPosition(long* pos) {
  if (!pos || !IsLogFileOpen()) return 0;
  *pos = 0;
  return 1;
}

int KeyLog::GetLogEndPosition(long* pos) {
  if (!pos || !m_b4Initialized || !m_pchFileName) return 0;
  std::string path = cvn::debug_file_path(m_pchFileName);
  if (path.empty()) return 0;
  // A separate descriptor leaves the direction and offset of the shared stream alone.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  off_t end = lseek(fd, 0, SEEK_END);
  close(fd);
  // off_t can be wider than long, so an end that would not fit is reported as failure.
  if (end < 0 || end > LONG_MAX) return 0;
  *pos = static_cast<long>(end);
  return 1;
}

// Gives the offset at which the next record will start. It prepares for writing, so it ends a read
// in progress and, as the first write-side call of a run, already empties an older trace.
int KeyLog::GetNextKeyLogPosition(long* pos) {
  if (!pos || !PrepareLogFileForWriting()) return 0;
  long at = std::ftell(m_pFile);
  ConditionalCloseLogFile();
  if (at < 0) return 0;
  *pos = at;
  return 1;
}

int KeyLog::GetCurrentPosition(long* pos) {
  // Does not open anything: after a write with keep-open off there is no stream and the call
  // returns 0.
  if (!pos || !m_pFile) return 0;
  long at = std::ftell(m_pFile);
  if (at < 0) return 0;
  *pos = at;
  return 1;
}

int KeyLog::SetNextPosition(long pos) {
  if (!m_pFile) return 0;
  return std::fseek(m_pFile, pos, SEEK_SET) == 0 ? 1 : 0;
}

int KeyLog::IsAtEndOfLogFile(long pos, uint32_t* atEnd) {
  if (!atEnd || !PrepareLogFileForReading(pos)) return 0;
  int c = std::fgetc(m_pFile);
  *atEnd = (c == EOF) ? 1 : 0;
  // Undoes the one-character probe, so a following ReadDataLine still starts at pos.
  std::fseek(m_pFile, pos, SEEK_SET);
  return 1;
}

// Leaves the stream just behind the line, where the data lines of a byte buffer begin. A line that
// does not fit is returned cut at size - 1 characters.
int KeyLog::ReadRecordLine(long pos, char* line, size_t size) {
  if (!PrepareLogFileForReading(pos)) return 0;
  if (!std::fgets(line, static_cast<int>(size), m_pFile)) return 0;
  StripNewline(line);
  return 1;
}

int KeyLog::ReadDataLine(char* line, size_t size) {
  if (!m_pFile || !std::fgets(line, static_cast<int>(size), m_pFile)) return 0;
  StripNewline(line);
  return 1;
}

// Returns a KL_ value, or -1 when no known tag is found. "Key:a=Byte2Type:9" has the tag
// "Byte2Type" and gives KL_BYTE2.
int KeyLog::ClassifyLine(const char* line) {
  if (!line) return -1;
  // The tag between '=' and ':' decides; a line without a clean tag falls
  // back to the first known tag it contains anywhere.
  const char* eq = std::strchr(line, '=');
  if (eq) {
    const char* colon = std::strchr(eq + 1, ':');
    if (colon) {
      std::string tag(eq + 1, colon);
      // A buffer header has its size tag first, and kTags lists only ByteBufferData, so this name
      // is tested separately.
      if (tag == "ByteBufferSize") return KL_BYTE_BUFFER;
      for (const TagName& t : kTags)
        if (tag == t.tag) return static_cast<int>(t.type);
    }
  }
  for (const TagName& t : kTags) {
    if (!std::strstr(line, t.tag)) continue;
    // A line that contains both tags is not taken for a single character; the search moves on to
    // the later entries.
    if (t.type == KL_CHAR && std::strstr(line, "CharTypeBuffer")) continue;
    return static_cast<int>(t.type);
  }
  return -1;
}

int KeyLog::GetNextKeyType(long pos, uint32_t* type) {
  char line[kMaxRecordLine + 2];
  if (!type || !ReadRecordLine(pos, line, sizeof line)) return 0;
  int t = ClassifyLine(line);
  if (t < 0) return 0;
  *type = static_cast<uint32_t>(t);
  return 1;
}

int KeyLog::GetNextKeyNameSize(long pos, uint32_t* size) {
  char line[kMaxRecordLine + 2];
  if (!size || !ReadRecordLine(pos, line, sizeof line)) return 0;
  const char* colon = std::strchr(line, ':');
  const char* eq = std::strchr(line, '=');
  if (!colon || !eq || eq <= colon) return 0;
  // The distance counts the name plus its terminator: in "Key:abc=" the marks are at 3 and 7,
  // giving 4 for a three-letter name.
  size_t n = static_cast<size_t>(eq - colon);
  if (n > kMaxKeyName + 1) return 0;
  *size = static_cast<uint32_t>(n);
  return 1;
}

// Reports how many bytes GetNextKeyAndValue needs for the value, including the terminator for text
// kinds. A byte buffer's size comes from its header, without reading the data lines.
int KeyLog::GetNextKeyValueSize(long pos, uint32_t* size) {
  char line[kMaxRecordLine + 2];
  if (!size || !ReadRecordLine(pos, line, sizeof line)) return 0;
  int t = ClassifyLine(line);
  switch (t) {
    case KL_BYTE:
    case KL_SBYTE:
    case KL_CHAR:
      *size = 1;
      return 1;
    case KL_BYTE2:
    case KL_SBYTE2:
      *size = 2;
      return 1;
    case KL_BYTE4:
    case KL_SBYTE4:
    case KL_INT:
    case KL_SINT:
    case KL_BOOL:
      *size = 4;
      return 1;
    case KL_BYTE_BUFFER: {
      const char* tag = std::strstr(line, "ByteBufferSize");
      const char* colon = tag ? std::strchr(tag, ':') : nullptr;
      unsigned long n = 0;
      if (!colon || !ParseUnsigned(colon + 1, n) || n > UINT32_MAX) return 0;
      *size = static_cast<uint32_t>(n);
      return 1;
    }
    case KL_METHOD_NAME:
    case KL_CHAR_BUFFER: {
      const char* text = ValueText(line);
      if (!text) return 0;
      *size = static_cast<uint32_t>(std::strlen(text) + 1);
      return 1;
    }
    default:
      return 0;
  }
}

int KeyLog::ParseKeyName(const char* line, char* name, uint32_t nameSize) {
  if (!line || !name || nameSize == 0) return 0;
  const char* colon = std::strchr(line, ':');
  const char* eq = std::strchr(line, '=');
  if (!colon || !eq || eq <= colon) return 0;
  size_t n = static_cast<size_t>(eq - colon - 1);
  // The name must fit together with its terminator; a longer one is refused, not shortened.
  if (n > kMaxKeyName || n + 1 > nameSize) return 0;
  std::memcpy(name, colon + 1, n);
  name[n] = '\0';
  return 1;
}

// The caller's buffer may be larger than the type but not smaller. Values go in through memcpy, so
// the buffer needs no particular alignment.
int KeyLog::ParseKeyValueForStandardType(const char* line, uint32_t type, void* value, uint32_t valueSize) {
  const char* text = line ? ValueText(line) : nullptr;
  if (!text || !value) return 0;
  long s = 0;
  unsigned long u = 0;
  switch (type) {
    case KL_BYTE:
    case KL_SBYTE: {
      if (valueSize < 1) return 0;
      s = ParseSigned(text);
      // Keeps the low eight bits, which serves both signs: "-1" becomes 0xFF, which is -1 when
      // read as a signed byte.
      uint8_t v = static_cast<uint8_t>(s);
      std::memcpy(value, &v, 1);
      return 1;
    }
    case KL_BYTE2:
    case KL_SBYTE2: {
      if (valueSize < 2) return 0;
      s = ParseSigned(text);
      uint16_t v = static_cast<uint16_t>(s);
      std::memcpy(value, &v, 2);
      return 1;
    }
    case KL_SBYTE4:
    case KL_SINT: {
      if (valueSize < 4) return 0;
      s = ParseSigned(text);
      int32_t v = static_cast<int32_t>(s);
      std::memcpy(value, &v, 4);
      return 1;
    }
    case KL_BYTE4:
    case KL_INT: {
      // Unlike the signed kinds, a value that does not start with a digit fails here instead of
      // reading as 0.
      if (valueSize < 4 || !ParseUnsigned(text, u)) return 0;
      uint32_t v = static_cast<uint32_t>(u);
      std::memcpy(value, &v, 4);
      return 1;
    }
    case KL_BOOL: {
      if (valueSize < 4) return 0;
      // Anything without "FALSE" in it counts as true, even an empty value.
      uint32_t v = std::strstr(text, "FALSE") ? 0 : 1;
      std::memcpy(value, &v, 4);
      return 1;
    }
    case KL_CHAR: {
      if (valueSize < 1) return 0;
      std::memcpy(value, text, 1);  // the terminator when the value is empty
      return 1;
    }
    case KL_METHOD_NAME:
    case KL_CHAR_BUFFER: {
      size_t n = std::strlen(text);
      if (n + 1 > valueSize) return 0;
      std::memcpy(value, text, n + 1);
      return 1;
    }
    default:
      return 0;
  }
}

// The high digit comes first: "A3" gives 10 * 16 + 3 = 163. The second character is not read if
// the first is invalid, so an empty string is handled.
int KeyLog::ConvertASCIIHexToByteType(const char* twoDigits, uint8_t* out) {
  if (!twoDigits || !out) return 0;
  int hi = HexValue(twoDigits[0]);
  if (hi < 0) return 0;
  int lo = HexValue(twoDigits[1]);
  if (lo < 0) return 0;
  *out = static_cast<uint8_t>((hi << 4) | lo);
  return 1;
}

// Reads on from the current stream position, so the header line must have been the last thing
// read. valueSize is the exact number of bytes expected, not just a limit.
int KeyLog::ParseKeyValueForByteBuffer(uint8_t* value, uint32_t valueSize) {
  char line[kMaxDataLine + 2];
  uint32_t count = 0;
  auto put = [&](const char* digits) {
    uint8_t b = 0;
    // Fails once the destination is full, so surplus data is an error and is never written past
    // the end.
    if (!ConvertASCIIHexToByteType(digits, &b) || count >= valueSize || !value) return false;
    value[count++] = b;
    return true;
  };
  for (;;) {
    if (!ReadDataLine(line, sizeof line)) return 0;
    size_t len = std::strlen(line);
    bool more = false;
    // The logging code writes only upper-case hex digits, tabs and '~', so an 'x' marks the other
    // notation. "0x0A,0xFF," stores 10 and 255 and expects another line.
    if (std::strchr(line, 'x')) {
      // A list of 0x-prefixed numbers, continued while a line ends in ','.
      for (const char* p = std::strchr(line, 'x'); p; p = std::strchr(p + 1, 'x')) {
        if (!p[1] || !p[2] || !put(p + 1)) return 0;
      }
      more = len > 0 && line[len - 1] == ',';
    } else {
      const char* p = line;
      if (*p == '\t') ++p;
      while (*p && *p != '~') {
        // Digits are taken in pairs, so an odd one left at the end of the line makes the record
        // fail.
        if (!p[1] || !put(p)) return 0;
        p += 2;
      }
      more = len > 0 && line[len - 1] == '~';
    }
    if (!more) break;
  }
  // A buffer shorter than its header says would leave stale bytes behind.
  return count == valueSize ? 1 : 0;
}

int KeyLog::GetNextKeyAndValue(long pos, char* name, uint32_t nameSize, void* value, uint32_t valueSize) {
  char line[kMaxRecordLine + 2];
  if (!name || !value || !ReadRecordLine(pos, line, sizeof line)) return 0;
  int t = ClassifyLine(line);
  if (t < 0 || !ParseKeyName(line, name, nameSize)) return 0;
  if (t != KL_BYTE_BUFFER) return ParseKeyValueForStandardType(line, static_cast<uint32_t>(t), value, valueSize);
  const char* tag = std::strstr(line, "ByteBufferSize");
  const char* colon = tag ? std::strchr(tag, ':') : nullptr;
  unsigned long declared = 0;
  if (!colon || !ParseUnsigned(colon + 1, declared)) return 0;
  // An empty buffer has no data lines; reading on would consume the next record.
  if (declared == 0) return 1;
  if (declared > valueSize) return 0;
  // Passes the declared size instead of the caller's capacity, because the parser insists on
  // filling exactly what it is given.
  return ParseKeyValueForByteBuffer(static_cast<uint8_t*>(value), static_cast<uint32_t>(declared));
}
