/*
 * Shared text form of item members: a heading line, and byte blocks kept as text after '='.
 * ReadBlock gives the caller a malloc'd buffer to free.
 */
#include <diz/qblockio.h>

#include <cvn/bytereader.h>

#include <cstdlib>
#include <cstring>

namespace dizq {

int WriteMemberHeader(ZYTA::SWrite* writer) {
  static const char kLine[] = "Member Variables\n";
  writer->WriteData(kLine, sizeof kLine - 1);
  return 1;
}

int ReadMemberHeader(ZYTA::SRead* reader) { return reader && reader->ReadLine() ? 1 : 0; }

int ReadBlock(ZYTA::SRead* reader, uint32_t count, unsigned char** out) {
  *out = nullptr;
  if (!reader) return 0;
  const char* line = reader->ReadLine();
  if (!line) return 0;
  const char* eq = std::strchr(line, '=');
  if (!eq) return 0;
  // Success with a null *out: callers must test the pointer.
  if (count == 0) return 1;
  cvn::ByteReader text(line, std::strlen(line));
  const uint8_t* armour = nullptr;
  // Four characters carry three bytes, rounded up: count 4 needs 8. The 64-bit sum keeps a huge
  // count from wrapping.
  const uint64_t needed = 4ull * ((static_cast<uint64_t>(count) + 2) / 3);
  if (!text.seek(static_cast<size_t>(eq - line) + 1) || !text.view(armour, static_cast<size_t>(needed))) return 0;
  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(count));
  if (!buffer) return 0;
  if (ZYTA::Deasciize(reinterpret_cast<const char*>(armour), static_cast<ZYTA::Byte4Type>(needed), buffer, count) !=
      count) {
    std::free(buffer);
    return 0;
  }
  *out = buffer;
  return 1;
}

}  // namespace dizq
