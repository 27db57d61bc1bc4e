// Serialisation streams: queue objects are recorded as text lines
// ("key=value\n") and read back by position, so fields must be read in the
// order they were written. Byte blocks are carried in a 6-bit armour: each
// group of three bytes becomes four characters between ' ' (32) and '_' (95).
#pragma once

#include <cstdint>
#include <cstdio>

#include "zyta/types.h"

namespace ZYTA {

class SWrite {
 public:
  virtual ~SWrite() {}
  // Answers the number of bytes written.
  virtual Byte4Type WriteData(const char* data, Byte4Type length) = 0;

  // Field writers: one line "key=value\n"; they answer 1 whatever WriteData
  // reports.
  int Serialize(const char* key, int32_t value);
  int Serialize(const char* key, int16_t value);
  int Serialize(const char* key, int8_t value);
  int Serialize(const char* key, uint32_t value);
  int Serialize(const char* key, uint16_t value);
  int Serialize(const char* key, uint8_t value);
  // "key=<armour>\n"; a null block writes "key=\n"; a null key writes
  // nothing. Answers 1, 0 (nothing written) when the line would not fit
  // 32-bit lengths.
  int SerializeBlock(const char* key, const unsigned char* data, Byte4Type count);
  // The armour text alone; answers what WriteData reports, 0 when the text
  // cannot be allocated or its length would not fit 32 bits.
  Byte4Type WriteAsciized(const unsigned char* data, Byte4Type count);

  // Writes a whole text line as given (helper of the writers above).
  Byte4Type WriteText(const char* text);
};

// Armour helpers: text length for n bytes (4 * ceil(n / 3), valid while it
// fits 32 bits, i.e. n up to 3,221,225,469); encoding into
// `text` (room for that many characters, no terminator written); decoding of
// `textLength` characters into at most `count` bytes, answering the number
// of bytes stored.
Byte4Type AsciizedLength(Byte4Type count);
void Asciize(const unsigned char* data, Byte4Type count, char* text);
Byte4Type Deasciize(const char* text, Byte4Type textLength, unsigned char* buffer, Byte4Type count);

class SFileWrite : public SWrite {
 public:
  SFileWrite();  // no stream: every WriteData answers 0 until SetFile
  // Creates or truncates `name` (mode 0600, a link at that path is not
  // followed); a null name writes to standard output. A file that cannot be
  // opened leaves no stream.
  SFileWrite(const char* name, int rawMode);
  ~SFileWrite() override;  // closes the stream unless it is a standard stream

  // Writes and flushes at once.
  Byte4Type WriteData(const char* data, Byte4Type length) override;
  // Uses an already open stream; this object closes it when done (unless it
  // is one of the standard streams).
  int SetFile(FILE* stream);
  bool IsOpen() const { return m_pFile != nullptr; }

 protected:
  char m_achFileName[256];
  FILE* m_pFile;
};

class SRead {
 public:
  virtual ~SRead() {}
  // The next line without its line feed; null at the end.
  virtual char* ReadLine() = 0;

  // Field readers: read the next line and convert the text after its first
  // '=' (base 10). 0 when there is no line, no '=' or a null out-pointer.
  // The key is ignored.
  int Deserialize(int32_t* value);
  int Deserialize(uint32_t* value);
  int Deserialize(int16_t* value);
  int Deserialize(uint16_t* value);
  int Deserialize(int8_t* value);
  int Deserialize(uint8_t* value);
  // Same, naming the expected key for the reader of the code (not checked).
  template <typename T>
  int Deserialize(const char* /*key*/, T* value) {
    return Deserialize(value);
  }
  // Reads the next line and decodes the armour after its first '=' into at
  // most `count` bytes of `buffer` (nothing for a null buffer). 0 when there
  // is no line or no '='.
  int DeserializeBlock(unsigned char* buffer, Byte4Type count);
};

class SFileRead : public SRead {
 public:
  // Longest line delivered in one piece is kLineBufferSize - 1 characters.
  static constexpr Byte4Type kLineBufferSize = 262144;

  SFileRead();
  // Opens `name` ("r"); a null name reads standard input.
  explicit SFileRead(const char* name);
  ~SFileRead() override;  // closes the stream unless it is a standard stream

  char* ReadLine() override;
  virtual Byte4Type ReadBlock(char* buffer, Byte4Type length);
  virtual int OpenFile(const char* name);
  // Uses an already open stream; this object closes it when done (unless it
  // is one of the standard streams).
  virtual int SetFile(FILE* stream);
  virtual Byte4Type GetFileSize();  // always 0
  bool IsOpen() const { return m_pFile != nullptr; }

 protected:
  void CloseOwned();

  char m_achFileName[256];
  FILE* m_pFile;
  char* m_pchLineBuffer;
  Byte4Type m_b4LineBufferSize;
};

}  // namespace ZYTA
