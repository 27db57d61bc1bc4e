/*
 * Writes and reads values as key=value text lines, and carries binary blocks in such lines by
 * turning three bytes into four printable characters. Writers build a whole line and pass it to
 * WriteData; readers take a line from ReadLine and convert what follows the first equals sign.
 * Keys are not compared on reading, so fields must be read in the order they were written. The
 * file classes supply this access on a stdio stream, and close the stream they hold unless it is a
 * standard one.
 */
#include "zyta/sobject.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cvn/bytereader.h"
#include "zyta/fwstdcstring.h"

namespace ZYTA {

// ---- armour ---------------------------------------------------------------

Byte4Type AsciizedLength(Byte4Type count) { return ((count + 2) / 3) * 4; }

namespace {

// Armour text of `count` bytes plus `extra` characters, or 0 when that would
// not fit the 32-bit lengths of the writers (AsciizedLength would wrap and
// the encoder write past the text).
uint64_t ArmouredSize(Byte4Type count, uint64_t extra) {
  uint64_t total = (static_cast<uint64_t>(count) + 2) / 3 * 4 + extra;
  return total <= 0xFFFFFFFFu ? total : 0;
}

}  // namespace

// Spreads 24 bits over four characters from 32 to 95, so no control character or newline can
// appear. Bytes 0x4D 0x61 0x6E become the values 13, 17, 26, 27 and so the text "-1:;". A short
// last group is padded with zero bytes, and no terminator is written: text needs
// AsciizedLength(count) characters.
void Asciize(const unsigned char* data, Byte4Type count, char* text) {
  for (Byte4Type i = 0, o = 0; i < count; i += 3, o += 4) {
    unsigned d0 = data[i];
    unsigned d1 = i + 1 < count ? data[i + 1] : 0;
    unsigned d2 = i + 2 < count ? data[i + 2] : 0;
    text[o + 0] = static_cast<char>((d0 & 0x3F) + 32);
    text[o + 1] = static_cast<char>(((d1 & 0x0F) | ((d0 & 0xC0) >> 2)) + 32);
    text[o + 2] = static_cast<char>(((d2 & 0x03) | ((d1 & 0xF0) >> 2)) + 32);
    text[o + 3] = static_cast<char>(((d2 & 0xFC) >> 2) + 32);
  }
}

Byte4Type Deasciize(const char* text, Byte4Type textLength, unsigned char* buffer, Byte4Type count) {
  if (!text || !buffer) return 0;
  // Never more bytes than the text carries, never more than the caller asked.
  uint64_t avail = static_cast<uint64_t>(textLength) * 3 / 4;
  // Padding is not marked in the text, so only count tells it from data: four characters with a
  // count of 2 give two bytes, and the third is dropped.
  Byte4Type n = avail < count ? static_cast<Byte4Type>(avail) : count;
  cvn::ByteReader in(text, textLength);
  cvn::ByteWriter out(buffer, n);
  for (Byte4Type i = 0; i < n; i += 3) {
    size_t base = static_cast<size_t>(i / 3) * 4;
    unsigned c[4];
    for (int k = 0; k < 4; ++k) {
      uint8_t ch = 32;  // a missing character decodes as a blank
      in.peek_u8(base + static_cast<size_t>(k), ch);
      c[k] = static_cast<unsigned>(ch) - 32u;
    }
    unsigned d0 = (c[0] | ((c[1] & 0x30) << 2)) & 0xFF;
    unsigned d1 = ((c[1] & 0x0F) | ((c[2] & 0x3C) << 2)) & 0xFF;
    unsigned d2 = ((c[2] & 0x03) | (c[3] << 2)) & 0xFF;
    out.u8(static_cast<uint8_t>(d0));
    if (i + 1 < n) out.u8(static_cast<uint8_t>(d1));
    if (i + 2 < n) out.u8(static_cast<uint8_t>(d2));
  }
  return static_cast<Byte4Type>(out.pos());
}

// ---- SWrite ---------------------------------------------------------------

Byte4Type SWrite::WriteText(const char* text) {
  if (!text) return 0;
  return WriteData(text, static_cast<Byte4Type>(std::strlen(text)));
}

namespace {

// The line is assembled first so that it reaches WriteData in one call. A null key leaves the part
// before the equals sign empty.
int WriteField(SWrite* w, const char* key, const std::string& value) {
  std::string line(key ? key : "");
  line += '=';
  line += value;
  line += '\n';
  w->WriteData(line.data(), static_cast<Byte4Type>(line.size()));
  return 1;
}

}  // namespace

int SWrite::Serialize(const char* key, int32_t value) { return WriteField(this, key, std::to_string(value)); }
// Widening keeps the sign, so -5 is written as -5 whatever the width of its type.
int SWrite::Serialize(const char* key, int16_t value) { return Serialize(key, static_cast<int32_t>(value)); }
int SWrite::Serialize(const char* key, int8_t value) { return Serialize(key, static_cast<int32_t>(value)); }
int SWrite::Serialize(const char* key, uint32_t value) { return WriteField(this, key, std::to_string(value)); }
int SWrite::Serialize(const char* key, uint16_t value) { return Serialize(key, static_cast<uint32_t>(value)); }
int SWrite::Serialize(const char* key, uint8_t value) { return Serialize(key, static_cast<uint32_t>(value)); }

// A null key writes nothing yet returns 1, while null data or a zero count writes the key with an
// empty value. A block too large for a 32-bit line length returns 0 before anything is written.
int SWrite::SerializeBlock(const char* key, const unsigned char* data, Byte4Type count) {
  if (!key) return 1;
  // The extra 2 covers the equals sign and the newline.
  if (data && count && !ArmouredSize(count, std::strlen(key) + 2)) return 0;
  std::string line(key);
  line += '=';
  if (data && count) {
    size_t at = line.size();
    line.resize(at + AsciizedLength(count));
    Asciize(data, count, &line[at]);
  }
  line += '\n';
  WriteData(line.data(), static_cast<Byte4Type>(line.size()));
  return 1;
}

// Returns the number of characters written, not input bytes: 4 bytes give 8 characters. No key or
// newline is added, so the reader must know the length.
Byte4Type SWrite::WriteAsciized(const unsigned char* data, Byte4Type count) {
  if (!data || !count || !ArmouredSize(count, 0)) return 0;
  Byte4Type length = AsciizedLength(count);
  char* text = static_cast<char*>(std::malloc(length));
  if (!text) return 0;
  Asciize(data, count, text);
  Byte4Type written = WriteData(text, length);
  std::free(text);
  return written;
}

// ---- SFileWrite -----------------------------------------------------------

SFileWrite::SFileWrite() : m_pFile(nullptr) { m_achFileName[0] = '\0'; }

SFileWrite::SFileWrite(const char* name, int rawMode) : m_pFile(nullptr) {
  m_achFileName[0] = '\0';
  if (!name) {
    m_pFile = stdout;
    return;
  }
  // A name that does not fit is refused rather than cut to another file.
  if (fwstrcpy(m_achFileName, sizeof m_achFileName, name) < 0) return;
  // Recordings hold print data: never through a link planted at the named
  // path, and readable by the owner only.
  int fd = open(m_achFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  // On failure m_pFile stays null, and WriteData then returns 0.
  if (fd < 0) return;
  m_pFile = fdopen(fd, rawMode ? "wb" : "w");
  // Once fdopen succeeds, fclose also closes the descriptor; until then it must be closed here.
  if (!m_pFile) close(fd);
}

namespace {
// The standard streams belong to the process, not to a writer.
bool IsStandardStream(FILE* f) { return f == stdout || f == stderr || f == stdin; }
}  // namespace

SFileWrite::~SFileWrite() {
  if (m_pFile && !IsStandardStream(m_pFile)) std::fclose(m_pFile);
}

Byte4Type SFileWrite::WriteData(const char* data, Byte4Type length) {
  if (!m_pFile || !data) return 0;
  size_t n = std::fwrite(data, 1, length, m_pFile);
  // Flushing hands the bytes to the system at once, so they are not lost in the stdio buffer if
  // the process dies later.
  std::fflush(m_pFile);
  return static_cast<Byte4Type>(n);
}

int SFileWrite::SetFile(FILE* stream) {
  // The writer takes over the new stream and will close it later. Setting the stream it already
  // holds must not close it, hence the comparison.
  if (m_pFile && !IsStandardStream(m_pFile) && m_pFile != stream) std::fclose(m_pFile);
  m_pFile = stream;
  return 1;
}

// ---- SRead ----------------------------------------------------------------

namespace {

// Text after the first '=' of the next line, or null.
const char* NextFieldValue(SRead* r) {
  // The line is used up even when it has no equals sign. Stopping at the first one matters because
  // armoured text can contain that character itself.
  char* line = r->ReadLine();
  if (!line) return nullptr;
  char* eq = std::strchr(line, '=');
  return eq ? eq + 1 : nullptr;
}

}  // namespace

// On a 0 return the target is left unchanged. Text without digits converts to 0 and still counts
// as success.
int SRead::Deserialize(int32_t* value) {
  if (!value) return 0;
  const char* text = NextFieldValue(this);
  if (!text) return 0;
  *value = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  return 1;
}

int SRead::Deserialize(uint32_t* value) {
  if (!value) return 0;
  const char* text = NextFieldValue(this);
  if (!text) return 0;
  *value = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return 1;
}

int SRead::Deserialize(int16_t* value) {
  int32_t v = 0;
  // The null test comes first, so a null target does not use up a line.
  if (!value || !Deserialize(&v)) return 0;
  *value = static_cast<int16_t>(v);
  return 1;
}

int SRead::Deserialize(int8_t* value) {
  int32_t v = 0;
  if (!value || !Deserialize(&v)) return 0;
  *value = static_cast<int8_t>(v);
  return 1;
}

int SRead::Deserialize(uint16_t* value) {
  uint32_t v = 0;
  if (!value || !Deserialize(&v)) return 0;
  *value = static_cast<uint16_t>(v);
  return 1;
}

int SRead::Deserialize(uint8_t* value) {
  uint32_t v = 0;
  if (!value || !Deserialize(&v)) return 0;
  *value = static_cast<uint8_t>(v);
  return 1;
}

// A null buffer or zero count still reads the line, which skips the field. Text shorter than count
// leaves the rest of the buffer as it was.
int SRead::DeserializeBlock(unsigned char* buffer, Byte4Type count) {
  const char* text = NextFieldValue(this);
  if (!text) return 0;
  if (buffer && count) Deasciize(text, static_cast<Byte4Type>(std::strlen(text)), buffer, count);
  return 1;
}

// ---- SFileRead ------------------------------------------------------------

SFileRead::SFileRead() : m_pFile(nullptr), m_pchLineBuffer(nullptr), m_b4LineBufferSize(kLineBufferSize) {
  m_achFileName[0] = '\0';
  m_pchLineBuffer = static_cast<char*>(std::malloc(m_b4LineBufferSize));
  // A size of 0 together with the null buffer makes ReadLine return null.
  if (!m_pchLineBuffer) m_b4LineBufferSize = 0;
}

// The default constructor runs first because OpenFile starts by looking at m_pFile, which must be
// set by then.
SFileRead::SFileRead(const char* name) : SFileRead() {
  if (!name) {
    m_pFile = stdin;
    return;
  }
  OpenFile(name);
}

SFileRead::~SFileRead() {
  CloseOwned();
  std::free(m_pchLineBuffer);
}

void SFileRead::CloseOwned() {
  if (m_pFile && !IsStandardStream(m_pFile)) std::fclose(m_pFile);
  // Clearing the pointer keeps a later call or the destructor from closing the same stream twice.
  m_pFile = nullptr;
}

char* SFileRead::ReadLine() {
  // With a size of 1, fgets would have room for the terminator only and could never move forward.
  if (!m_pFile || !m_pchLineBuffer || m_b4LineBufferSize < 2) return nullptr;
  int size = m_b4LineBufferSize > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(m_b4LineBufferSize);
  if (!std::fgets(m_pchLineBuffer, size, m_pFile)) return nullptr;
  size_t n = std::strlen(m_pchLineBuffer);
  if (n > 0 && m_pchLineBuffer[n - 1] == '\n') m_pchLineBuffer[n - 1] = '\0';
  // The result points into the shared line buffer, so the next ReadLine overwrites it.
  return m_pchLineBuffer;
}

// Shares the stream position with ReadLine, so a block read after a line starts just past its
// newline.
Byte4Type SFileRead::ReadBlock(char* buffer, Byte4Type length) {
  if (!m_pFile || !buffer) return 0;
  return static_cast<Byte4Type>(std::fread(buffer, 1, length, m_pFile));
}

int SFileRead::OpenFile(const char* name) {
  // The old stream is closed before the new name is tried, so a failed open leaves the reader
  // without a file.
  CloseOwned();
  m_achFileName[0] = '\0';
  if (!name || fwstrcpy(m_achFileName, sizeof m_achFileName, name) < 0) return 0;
  m_pFile = std::fopen(m_achFileName, "r");
  return m_pFile ? 1 : 0;
}

int SFileRead::SetFile(FILE* stream) {
  if (stream != m_pFile) CloseOwned();
  m_pFile = stream;
  return 1;
}

Byte4Type SFileRead::GetFileSize() { return 0; }

}  // namespace ZYTA
