// Key/value property lists filed under section names, the one parameter
// carrier of the engine, and the configuration text format:
//
//   [Section]
//   key=value
//
// Numbers are kept as decimal text and converted on every typed access.
// Every getter answers 1 when (key, section) exists, else stores its default
// and answers 0. The section "Standard" is the default section of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zyta/types.h"

namespace ZYTA {

class PROPERTIES {
 public:
  // Entries a list can hold: count and capacity are 16-bit; the capacity
  // doubles in multiples of 16 up to this.
  static constexpr unsigned short kMaxEntries = 65520;
  // Lines of configuration files are read in pieces of this many characters.
  static constexpr unsigned short kConfigLineLength = 255;

  PROPERTIES();
  ~PROPERTIES();
  PROPERTIES(const PROPERTIES&) = delete;
  PROPERTIES& operator=(const PROPERTIES&) = delete;

  // Replaces the value of (key, section) or appends a new entry. A null key
  // answers 0; a null value is stored as empty text. On allocation failure
  // the list is left exactly as it was and 0 is answered.
  int SetProperty(const char* key, const char* value, const char* section = "Standard");
  int SetProperty(const char* key, int32_t value, const char* section = "Standard");
  // Written by "%d": 2^31 and above read back as negative signed values but
  // as the same 32 bits through the unsigned getter.
  int SetProperty(const char* key, uint32_t value, const char* section = "Standard");
  int SetProperty(const char* key, uint16_t value, const char* section = "Standard");
  // Only the low 32 bits are stored.
  int SetProperty(const char* key, int64_t value, const char* section = "Standard");
  int SetProperty(const char* key, const void* value, const char* section = "Standard");

  // Text getter: copies at most size - 1 characters and a terminator (size
  // must be at least 1). Absent keys copy the default the same way, or the
  // empty text for a null default. Longer values are cut; GetPropertyLength
  // tells the full length.
  int GetProperty(const char* key, char* buffer, unsigned short size, const char* defaultValue,
                  const char* section = "Standard");
  // Numeric getters: decimal text, leading blanks and a sign allowed, reading
  // stops at the first non-digit (no digits read as 0), kept to the width.
  int GetProperty(const char* key, int32_t* value, int32_t defaultValue, const char* section = "Standard");
  int GetProperty(const char* key, uint32_t* value, uint32_t defaultValue, const char* section = "Standard");
  int GetProperty(const char* key, uint16_t* value, uint16_t defaultValue, const char* section = "Standard");
  int GetProperty(const char* key, int64_t* value, int64_t defaultValue, const char* section = "Standard");
  int GetProperty(const char* key, uint64_t* value, uint64_t defaultValue, const char* section = "Standard");
  int GetProperty(const char* key, void** value, void* defaultValue, const char* section = "Standard");

  int GetPropertyLength(const char* key, unsigned short* length, const char* section = "Standard");
  int GetPropertyLength(const char* key, Byte4Type* length, const char* section = "Standard");
  // Index of the first entry with that key and section.
  int FindProperty(const char* key, unsigned short* index, const char* section = "Standard");
  unsigned short GetNumberOfProperties() const;

  // Copy the key (and value) of entry `index` into caller buffers of the
  // given sizes, cut to fit and always terminated. GetKeyValuePair only
  // answers 1 when the entry's section equals `section`; either buffer may
  // be null.
  int GetKeyName(unsigned short index, char* buffer, size_t size);
  int GetKeyValuePair(unsigned short index, const char* section, char* key, size_t keySize, char* value,
                      size_t valueSize);
  // Borrowed views of entry `index` (null when out of range); valid until the
  // entry changes.
  const char* GetKey(unsigned short index) const;
  const char* GetValue(unsigned short index) const;
  const char* GetSection(unsigned short index) const;
  // Borrowed view of the value of (key, section), null when absent.
  const char* GetValue(const char* key, const char* section = "Standard") const;

  // Sets every entry of `other` into this list, in its order. Answers 1.
  int Copy(const PROPERTIES* other);
  int Copy(const PROPERTIES& other) { return Copy(&other); }
  // Frees everything; the list may be filled again.
  void Reset();

  // Reads the section `section` of a configuration file into this list
  // (entries filed under that section). 0 when the file cannot be opened or
  // has no such section.
  int ReadConfig(const char* path, const char* section);
  // Writes the list as a configuration file, sections in order of first
  // appearance. The list is not changed. 0 for an empty list (no file) or a
  // file that cannot be written.
  int SaveConfig(const char* path);

  // The serialised form: "m_b2PropertyCount=<n>" and n lines "key=value".
  // Sections are not written; Deserialize files everything under "Standard".
  int Serialize(SWrite* writer);
  int Deserialize(SRead* reader);

  // Helpers of ReadConfig. ReadLine reads at most size - 1 characters and
  // removes one trailing line feed; it answers 0 at the end of the stream.
  static int ReadLine(FILE* stream, char* buffer, int size);
  int FindSection(FILE* stream, const char* section);
  int AddKeyValuePair(const char* section, const char* line);

 private:
  int Grow();
  int Find(const char* key, const char* section) const;
  // The index on (section, key): recordings and configuration files decide
  // how many entries a list gets, and a linear search per entry read would
  // make reading a long list quadratic. It is only a cache: when it cannot
  // be allocated, lookups fall back to the linear walk.
  void IndexAppended();
  void IndexRebuild(uint32_t slots);
  void IndexPut(unsigned short entry);

  unsigned short m_b2Capacity;
  unsigned short m_b2Count;
  char** m_ppchSections;
  char** m_ppchKeys;
  char** m_ppchValues;
  // Open-addressed slots holding entry + 1 (0 = free), a power of two, at
  // most half full; null while the list is short.
  unsigned short* m_pb2Index;
  uint32_t m_b4IndexSlots;
};

}  // namespace ZYTA
