/*
 * Keeps a list of text values, each found by its key and section together, in three parallel
 * arrays. Numbers and pointers are stored as text and parsed again by the getters. Setting a value
 * either replaces the text of an existing entry or appends a new one, and longer lists also get a
 * hash index that Find uses. The list can be read from and saved to a configuration file with
 * sections, or written to and read from a stream without them.
 */
#include "zyta/properties.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zyta/fwstdcstring.h"
#include "zyta/sobject.h"

namespace ZYTA {

namespace {

const unsigned short kGrowStep = 16;
// Shorter lists are searched linearly; an index would cost more than it saves.
const unsigned short kIndexFrom = 32;

// FNV-1a over the key, a separator no text holds, and the section.
uint32_t HashOf(const char* key, const char* section) {
  uint32_t h = 2166136261u;
  for (const char* p = key; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  // Without the separator, key "ab" with section "c" would hash like key "a" with section "bc".
  // Equal hashes only cost extra steps, because Find compares both texts.
  h = (h ^ 0xFFu) * 16777619u;
  for (const char* p = section; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}

char* DuplicateText(const char* text) {
  // Null is stored as empty text, so a null result means only that memory ran out.
  if (!text) text = "";
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Decimal text as the getters read it: leading blanks and a sign, digits up
// to the first non-digit, no digits give 0; kept to 32 bits.
int32_t ParseNumber(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

void CopyCut(char* buffer, size_t size, const char* text) {
  if (!buffer || size == 0) return;
  // The size is capped before it is narrowed; otherwise a size of 4294967296 would become 0.
  fwstrcpy(buffer, static_cast<Byte4Type>(size < 0xFFFFFFFFu ? size : 0xFFFFFFFFu), text ? text : "");
}

std::string NumberText(int32_t value) { return std::to_string(value); }

}  // namespace

PROPERTIES::PROPERTIES()
    : m_b2Capacity(0),
      m_b2Count(0),
      m_ppchSections(nullptr),
      m_ppchKeys(nullptr),
      m_ppchValues(nullptr),
      m_pb2Index(nullptr),
      m_b4IndexSlots(0) {}

PROPERTIES::~PROPERTIES() { Reset(); }

// Frees every entry and returns to the state after construction, so the list can be filled again.
// Pointers obtained from the getters become invalid.
void PROPERTIES::Reset() {
  for (unsigned i = 0; i < m_b2Count; ++i) {
    std::free(m_ppchSections[i]);
    std::free(m_ppchKeys[i]);
    std::free(m_ppchValues[i]);
  }
  std::free(m_ppchSections);
  std::free(m_ppchKeys);
  std::free(m_ppchValues);
  std::free(m_pb2Index);
  m_ppchSections = m_ppchKeys = m_ppchValues = nullptr;
  m_pb2Index = nullptr;
  m_b4IndexSlots = 0;
  m_b2Capacity = m_b2Count = 0;
}

int PROPERTIES::Find(const char* key, const char* section) const {
  if (!key || !section) return -1;
  if (m_pb2Index) {
    const uint32_t mask = m_b4IndexSlots - 1;
    // A slot holds the entry number plus 1, and 0 marks it as empty. Entries with the same start
    // slot follow in the next ones, wrapping at the end of the table. The table is at most half
    // full, so the search always reaches an empty slot.
    for (uint32_t at = HashOf(key, section) & mask; m_pb2Index[at] != 0; at = (at + 1) & mask) {
      unsigned i = m_pb2Index[at] - 1u;
      if (fwstrcmp(m_ppchKeys[i], key) == 0 && fwstrcmp(m_ppchSections[i], section) == 0) return static_cast<int>(i);
    }
    // The index covers every entry, so a miss is final and needs no linear search.
    return -1;
  }
  for (unsigned i = 0; i < m_b2Count; ++i) {
    if (fwstrcmp(m_ppchKeys[i], key) == 0 && fwstrcmp(m_ppchSections[i], section) == 0) return static_cast<int>(i);
  }
  return -1;
}

void PROPERTIES::IndexPut(unsigned short entry) {
  // The mask replaces a division and works only because the number of slots is a power of two.
  const uint32_t mask = m_b4IndexSlots - 1;
  uint32_t at = HashOf(m_ppchKeys[entry], m_ppchSections[entry]) & mask;
  while (m_pb2Index[at] != 0) at = (at + 1) & mask;
  m_pb2Index[at] = static_cast<unsigned short>(entry + 1u);
}

void PROPERTIES::IndexRebuild(uint32_t slots) {
  std::free(m_pb2Index);
  m_pb2Index = static_cast<unsigned short*>(std::calloc(slots, sizeof(unsigned short)));
  // If the allocation fails there is no index and Find searches linearly, so results stay correct.
  // The next append tries to build it again.
  m_b4IndexSlots = m_pb2Index ? slots : 0;
  if (!m_pb2Index) return;
  for (unsigned short i = 0; i < m_b2Count; ++i) IndexPut(i);
}

// Called after entry m_b2Count - 1 was appended.
void PROPERTIES::IndexAppended() {
  // At 32 entries the loop below picks 128 slots. They serve up to 64 entries, since 2 * 64 still
  // fits; entry 65 asks for at least 260 slots and gets 512.
  if (m_pb2Index && 2u * m_b2Count <= m_b4IndexSlots) {
    IndexPut(static_cast<unsigned short>(m_b2Count - 1u));
    return;
  }
  if (m_b2Count < kIndexFrom) return;
  // Doubling keeps the rebuilds linear in the number of entries overall.
  uint32_t slots = 64;
  while (slots < 4u * m_b2Count) slots *= 2;
  IndexRebuild(slots);
}

int PROPERTIES::Grow() {
  // At the cap a new entry is refused, but existing ones can still be changed, because SetProperty
  // calls this only when appending.
  if (m_b2Capacity >= kMaxEntries) return 0;
  size_t oldCount = m_b2Capacity;
  // Doubling (in multiples of 16, up to the cap): growing by a fixed step
  // would copy the arrays once per 16 entries, quadratic in a long list.
  size_t newCount = oldCount < kGrowStep ? kGrowStep : 2 * oldCount;
  // The capacity runs 16, 32, 64 and so on, and the last step is shortened to end exactly at the
  // cap.
  if (newCount > kMaxEntries) newCount = kMaxEntries;
  // All three arrays are replaced together or not at all.
  char** sections = static_cast<char**>(std::malloc(newCount * sizeof(char*)));
  char** keys = static_cast<char**>(std::malloc(newCount * sizeof(char*)));
  char** values = static_cast<char**>(std::malloc(newCount * sizeof(char*)));
  if (!sections || !keys || !values) {
    std::free(sections);
    std::free(keys);
    std::free(values);
    return 0;
  }
  // On the first growth there are no old arrays, and memcpy must not be given their null pointers.
  if (oldCount) {
    std::memcpy(sections, m_ppchSections, oldCount * sizeof(char*));
    std::memcpy(keys, m_ppchKeys, oldCount * sizeof(char*));
    std::memcpy(values, m_ppchValues, oldCount * sizeof(char*));
  }
  std::free(m_ppchSections);
  std::free(m_ppchKeys);
  std::free(m_ppchValues);
  m_ppchSections = sections;
  m_ppchKeys = keys;
  m_ppchValues = values;
  m_b2Capacity = static_cast<unsigned short>(newCount);
  return 1;
}

int PROPERTIES::SetProperty(const char* key, const char* value, const char* section) {
  if (!key || !section) return 0;
  int at = Find(key, section);
  if (at >= 0) {
    // The copy is made before the old text is freed, because value may point into that very text,
    // for example when it came from GetValue. If the copy fails, the old value stays.
    char* copy = DuplicateText(value);
    if (!copy) return 0;
    std::free(m_ppchValues[at]);
    // Key and section stay the same, so the index needs no update.
    m_ppchValues[at] = copy;
    return 1;
  }
  if (m_b2Count == m_b2Capacity && !Grow()) return 0;
  char* k = DuplicateText(key);
  char* v = DuplicateText(value);
  char* s = DuplicateText(section);
  // An entry is added with all three texts or not at all; free accepts the null pointers of the
  // failed copies.
  if (!k || !v || !s) {
    std::free(k);
    std::free(v);
    std::free(s);
    return 0;
  }
  m_ppchKeys[m_b2Count] = k;
  m_ppchValues[m_b2Count] = v;
  m_ppchSections[m_b2Count] = s;
  ++m_b2Count;
  // The count is raised first, because IndexAppended takes the entry at m_b2Count - 1.
  IndexAppended();
  return 1;
}

int PROPERTIES::SetProperty(const char* key, int32_t value, const char* section) {
  return SetProperty(key, NumberText(value).c_str(), section);
}

int PROPERTIES::SetProperty(const char* key, uint32_t value, const char* section) {
  // Stored as a signed number: 4294967295 becomes "-1", and the unsigned getter turns it back into
  // 4294967295.
  return SetProperty(key, NumberText(static_cast<int32_t>(value)).c_str(), section);
}

int PROPERTIES::SetProperty(const char* key, uint16_t value, const char* section) {
  return SetProperty(key, NumberText(value).c_str(), section);
}

int PROPERTIES::SetProperty(const char* key, int64_t value, const char* section) {
  // Only the low 32 bits are kept, so 4294967301 is stored as "5".
  return SetProperty(key, NumberText(static_cast<int32_t>(static_cast<uint32_t>(value))).c_str(), section);
}

int PROPERTIES::SetProperty(const char* key, const void* value, const char* section) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", value);
  return SetProperty(key, text, section);
}

// Fills the buffer with the value or, if the key is missing, with the default, so callers may
// ignore the result. It returns 1 only for an existing entry, also when its text had to be cut to
// size - 1 characters.
int PROPERTIES::GetProperty(const char* key, char* buffer, unsigned short size, const char* defaultValue,
                            const char* section) {
  int at = Find(key, section);
  if (buffer && size > 0) CopyCut(buffer, size, at >= 0 ? m_ppchValues[at] : defaultValue);
  return at >= 0 ? 1 : 0;
}

int PROPERTIES::GetProperty(const char* key, int32_t* value, int32_t defaultValue, const char* section) {
  int at = Find(key, section);
  // The value pointer may be null when only the presence of the key matters.
  if (value) *value = at >= 0 ? ParseNumber(m_ppchValues[at]) : defaultValue;
  return at >= 0 ? 1 : 0;
}

int PROPERTIES::GetProperty(const char* key, uint32_t* value, uint32_t defaultValue, const char* section) {
  int at = Find(key, section);
  if (value) *value = at >= 0 ? static_cast<uint32_t>(ParseNumber(m_ppchValues[at])) : defaultValue;
  return at >= 0 ? 1 : 0;
}

int PROPERTIES::GetProperty(const char* key, uint16_t* value, uint16_t defaultValue, const char* section) {
  int at = Find(key, section);
  // Only the low 16 bits remain: "65537" gives 1 and "-1" gives 65535.
  if (value) *value = at >= 0 ? static_cast<uint16_t>(ParseNumber(m_ppchValues[at])) : defaultValue;
  return at >= 0 ? 1 : 0;
}

int PROPERTIES::GetProperty(const char* key, int64_t* value, int64_t defaultValue, const char* section) {
  int at = Find(key, section);
  if (value) *value = at >= 0 ? static_cast<int64_t>(ParseNumber(m_ppchValues[at])) : defaultValue;
  return at >= 0 ? 1 : 0;
}

int PROPERTIES::GetProperty(const char* key, uint64_t* value, uint64_t defaultValue, const char* section) {
  int at = Find(key, section);
  if (value)
    *value = at >= 0 ? static_cast<uint64_t>(static_cast<int64_t>(ParseNumber(m_ppchValues[at]))) : defaultValue;
  return at >= 0 ? 1 : 0;
}

int PROPERTIES::GetProperty(const char* key, void** value, void* defaultValue, const char* section) {
  int at = Find(key, section);
  if (value) {
    if (at < 0) {
      *value = defaultValue;
    } else {
      void* p = nullptr;
      // The GNU C library prints a null pointer as "(nil)", so that text is handled apart. Text
      // that does not parse as a pointer gives null too, not the default.
      if (std::strcmp(m_ppchValues[at], "(nil)") != 0 && std::sscanf(m_ppchValues[at], "%p", &p) != 1) p = nullptr;
      *value = p;
    }
  }
  return at >= 0 ? 1 : 0;
}

// Gives the length without the terminator, so a buffer for the text needs one byte more. Lengths
// above 65535 fit only the Byte4Type overload. For a missing key the output is left untouched.
int PROPERTIES::GetPropertyLength(const char* key, unsigned short* length, const char* section) {
  int at = Find(key, section);
  if (at < 0) return 0;
  if (length) *length = static_cast<unsigned short>(std::strlen(m_ppchValues[at]));
  return 1;
}

int PROPERTIES::GetPropertyLength(const char* key, Byte4Type* length, const char* section) {
  int at = Find(key, section);
  if (at < 0) return 0;
  if (length) *length = static_cast<Byte4Type>(std::strlen(m_ppchValues[at]));
  return 1;
}

// No method here moves an entry, so the index stays valid until Reset.
int PROPERTIES::FindProperty(const char* key, unsigned short* index, const char* section) {
  if (!key || !index) return 0;
  int at = Find(key, section);
  if (at < 0) return 0;
  *index = static_cast<unsigned short>(at);
  return 1;
}

unsigned short PROPERTIES::GetNumberOfProperties() const { return m_b2Count; }

int PROPERTIES::GetKeyName(unsigned short index, char* buffer, size_t size) {
  if (index >= m_b2Count) return 0;
  CopyCut(buffer, size, m_ppchKeys[index]);
  return 1;
}

int PROPERTIES::GetKeyValuePair(unsigned short index, const char* section, char* key, size_t keySize, char* value,
                                size_t valueSize) {
  // The index counts through the whole list, not within the section. To list a section, call this
  // for every index and take the ones that return 1.
  if (index >= m_b2Count || !section || fwstrcmp(m_ppchSections[index], section) != 0) return 0;
  CopyCut(key, keySize, m_ppchKeys[index]);
  CopyCut(value, valueSize, m_ppchValues[index]);
  return 1;
}

const char* PROPERTIES::GetKey(unsigned short index) const { return index < m_b2Count ? m_ppchKeys[index] : nullptr; }

const char* PROPERTIES::GetValue(unsigned short index) const {
  return index < m_b2Count ? m_ppchValues[index] : nullptr;
}

const char* PROPERTIES::GetSection(unsigned short index) const {
  return index < m_b2Count ? m_ppchSections[index] : nullptr;
}

const char* PROPERTIES::GetValue(const char* key, const char* section) const {
  int at = Find(key, section);
  // The pointer leads into the list and holds only until this value is set again or the list is
  // reset.
  return at >= 0 ? m_ppchValues[at] : nullptr;
}

// Merges rather than replaces: entries with the same key and section are overwritten, the others
// here stay.
int PROPERTIES::Copy(const PROPERTIES* other) {
  if (!other || other == this) return 1;
  for (unsigned i = 0; i < other->m_b2Count; ++i)
    SetProperty(other->m_ppchKeys[i], other->m_ppchValues[i], other->m_ppchSections[i]);
  return 1;
}

int PROPERTIES::ReadLine(FILE* stream, char* buffer, int size) {
  if (!stream || !buffer || size <= 0) return 0;
  // A line longer than size - 1 characters arrives in pieces over several calls, and only the last
  // piece has the line feed to strip.
  if (!std::fgets(buffer, size, stream)) return 0;
  size_t n = std::strlen(buffer);
  if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
  return 1;
}

int PROPERTIES::FindSection(FILE* stream, const char* section) {
  if (!stream || !section) return 0;
  std::string header = std::string("[") + section + "]";
  char line[kConfigLineLength + 1];
  while (ReadLine(stream, line, sizeof line)) {
    // The whole line must match, so a blank behind the bracket hides the section. On success the
    // stream stands at the first line after the header, where ReadConfig goes on.
    if (header == line) return 1;
  }
  return 0;
}

int PROPERTIES::AddKeyValuePair(const char* section, const char* line) {
  if (!section || !line) return 0;
  const char* eq = std::strchr(line, '=');
  if (!eq) return 0;
  // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c". Blanks are kept, so "a =
  // b" gives the key "a " with its trailing blank.
  std::string key(line, static_cast<size_t>(eq - line));
  return SetProperty(key.c_str(), eq + 1, section);
}

int PROPERTIES::ReadConfig(const char* path, const char* section) {
  if (!path || !section) return 0;
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  if (!FindSection(f, section)) {
    std::fclose(f);
    return 0;
  }
  char line[kConfigLineLength + 1];
  // The last line counts even without a closing line feed.
  while (ReadLine(f, line, sizeof line)) {
    // The next header ends the reading, so only the first section with the wanted name is used.
    if (line[0] == '[') break;
    if (line[0] == '\0') continue;
    // A line without '=' is refused there, and ignoring the result skips it like a comment line.
    AddKeyValuePair(section, line);
  }
  std::fclose(f);
  return 1;
}

// Writes the entries grouped by section, in the order in which the sections first appear. Entries
// in the sections A, B, A give one [A] block with two lines, then [B].
int PROPERTIES::SaveConfig(const char* path) {
  if (m_b2Count == 0 || !path) return 0;
  FILE* f = std::fopen(path, "w");
  if (!f) return 0;
  // Done-marks live beside the list so that saving leaves it untouched.
  std::vector<bool> done(m_b2Count, false);
  bool ok = true;
  for (unsigned first = 0; first < m_b2Count; ++first) {
    // Entries with an empty section name are left out of the file.
    if (done[first] || m_ppchSections[first][0] == '\0') continue;
    const char* section = m_ppchSections[first];
    // Once a write has failed, the short-circuit skips all further output, but the loops still run
    // to the end and the file is still closed.
    ok = ok && std::fputs("\n[", f) >= 0 && std::fputs(section, f) >= 0 && std::fputs("]\n", f) >= 0;
    for (unsigned i = first; i < m_b2Count; ++i) {
      if (done[i] || fwstrcmp(m_ppchSections[i], section) != 0) continue;
      ok = ok && std::fputs(m_ppchKeys[i], f) >= 0 && std::fputc('=', f) != EOF &&
           std::fputs(m_ppchValues[i], f) >= 0 && std::fputc('\n', f) != EOF;
      done[i] = true;
    }
  }
  // Output is buffered, so a full disk may show up only when flushing or closing. Both results
  // count.
  if (std::fflush(f) != 0) ok = false;
  if (std::fclose(f) != 0) ok = false;
  return ok ? 1 : 0;
}

// Writes a first line with the number of entries, then one key=value line for each. Section names
// are not written, and Deserialize puts everything into "Standard".
int PROPERTIES::Serialize(SWrite* writer) {
  if (!writer) return 0;
  std::string line = "m_b2PropertyCount=" + std::to_string(m_b2Count) + "\n";
  writer->WriteText(line.c_str());
  for (unsigned i = 0; i < m_b2Count; ++i) {
    line.assign(m_ppchKeys[i]);
    line += '=';
    line += m_ppchValues[i];
    line += '\n';
    writer->WriteData(line.data(), static_cast<Byte4Type>(line.size()));
  }
  return 1;
}

int PROPERTIES::Deserialize(SRead* reader) {
  if (!reader) return 0;
  char* line = reader->ReadLine();
  if (!line) return 0;
  char* eq = std::strchr(line, '=');
  if (!eq) return 0;
  // Only the number behind '=' is used; the name in front of it is not checked.
  unsigned short count = static_cast<unsigned short>(ParseNumber(eq + 1));
  for (unsigned i = 0; i < count; ++i) {
    line = reader->ReadLine();
    // If the stream ends early the call fails, but the entries read so far stay in the list.
    if (!line) return 0;
    eq = std::strchr(line, '=');
    if (!eq) return 0;
    *eq = '\0';
    // The '=' was overwritten with a terminator, so both texts lie in the reader's line.
    // SetProperty copies them before the next ReadLine.
    SetProperty(line, eq + 1, "Standard");
  }
  return 1;
}

}  // namespace ZYTA
