/*
 * Converts 16-bit and 32-bit values to and from bytes in a stated order and moves them through C
 * streams. The memory converters shift the value itself, so they give the same bytes on hosts of
 * either byte order and need no aligned memory. The stream functions pass a value through a small
 * local array with those converters and hand it to WriteByteArray() or ReadByteArray(), which test
 * the stream and the transferred count. Variants with no order in their name are little endian.
 */
#include "zyta/byteorder.h"

namespace ZYTA {

// The casts keep the low eight bits of each shifted value: 0x1234 is stored as 0x34, 0x12.
void CopyByte2TypeToMemoryInLittleEndian(Byte2Type value, ByteType* memory) {
  memory[0] = static_cast<ByteType>(value);
  memory[1] = static_cast<ByteType>(value >> 8);
}

void CopyByte2TypeToMemoryInBigEndian(Byte2Type value, ByteType* memory) {
  memory[0] = static_cast<ByteType>(value >> 8);
  memory[1] = static_cast<ByteType>(value);
}

void CopyByte4TypeToMemoryInLittleEndian(Byte4Type value, ByteType* memory) {
  for (int i = 0; i < 4; ++i) memory[i] = static_cast<ByteType>(value >> (8 * i));
}

// The shifts run 24, 16, 8, 0, so 0x12345678 is stored as 0x12, 0x34, 0x56, 0x78.
void CopyByte4TypeToMemoryInBigEndian(Byte4Type value, ByteType* memory) {
  for (int i = 0; i < 4; ++i) memory[i] = static_cast<ByteType>(value >> (8 * (3 - i)));
}

Byte2Type CopyLittleEndianInMemoryToByte2Type(const ByteType* memory) {
  return static_cast<Byte2Type>(memory[0] | (memory[1] << 8));
}

// Each byte is widened to 32 unsigned bits before its shift; left as an int, a top byte of 0x80 or
// more would be shifted into the sign bit.
Byte4Type CopyLittleEndianInMemoryToByte4Type(const ByteType* memory) {
  return static_cast<Byte4Type>(memory[0]) | (static_cast<Byte4Type>(memory[1]) << 8) |
         (static_cast<Byte4Type>(memory[2]) << 16) | (static_cast<Byte4Type>(memory[3]) << 24);
}

Byte2Type CopyBigEndianInMemoryToByte2Type(const ByteType* memory) {
  return static_cast<Byte2Type>((memory[0] << 8) | memory[1]);
}

Byte4Type CopyBigEndianInMemoryToByte4Type(const ByteType* memory) {
  return (static_cast<Byte4Type>(memory[0]) << 24) | (static_cast<Byte4Type>(memory[1]) << 16) |
         (static_cast<Byte4Type>(memory[2]) << 8) | static_cast<Byte4Type>(memory[3]);
}

// A count of zero succeeds even with null data. A short write answers 0, though some of the bytes
// may already have gone to the stream.
int WriteByteArray(FILE* stream, const ByteType* data, Byte4Type count) {
  if (!stream || (!data && count)) return 0;
  return std::fwrite(data, 1, count, stream) == count ? 1 : 0;
}

// When the stream ends early the answer is 0, but the bytes that did arrive have been stored and
// consumed.
int ReadByteArray(FILE* stream, ByteType* data, Byte4Type count) {
  if (!stream || (!data && count)) return 0;
  return std::fread(data, 1, count, stream) == count ? 1 : 0;
}

int WriteByteType(FILE* stream, ByteType value) { return WriteByteArray(stream, &value, 1); }
int ReadByteType(FILE* stream, ByteType* value) { return value ? ReadByteArray(stream, value, 1) : 0; }

int WriteByte2TypeLittleEndian(FILE* stream, Byte2Type value) {
  ByteType b[2];
  CopyByte2TypeToMemoryInLittleEndian(value, b);
  return WriteByteArray(stream, b, 2);
}

int WriteByte2TypeBigEndian(FILE* stream, Byte2Type value) {
  ByteType b[2];
  CopyByte2TypeToMemoryInBigEndian(value, b);
  return WriteByteArray(stream, b, 2);
}

int WriteByte2Type(FILE* stream, Byte2Type value) { return WriteByte2TypeLittleEndian(stream, value); }

int WriteByte4TypeLittleEndian(FILE* stream, Byte4Type value) {
  ByteType b[4];
  CopyByte4TypeToMemoryInLittleEndian(value, b);
  return WriteByteArray(stream, b, 4);
}

int WriteByte4TypeBigEndian(FILE* stream, Byte4Type value) {
  ByteType b[4];
  CopyByte4TypeToMemoryInBigEndian(value, b);
  return WriteByteArray(stream, b, 4);
}

int WriteByte4Type(FILE* stream, Byte4Type value) { return WriteByte4TypeLittleEndian(stream, value); }

// A null pointer is refused before the read, so it consumes nothing, and *value changes only once
// both bytes have arrived.
int ReadByte2TypeLittleEndian(FILE* stream, Byte2Type* value) {
  ByteType b[2];
  if (!value || !ReadByteArray(stream, b, 2)) return 0;
  *value = CopyLittleEndianInMemoryToByte2Type(b);
  return 1;
}

int ReadByte2TypeBigEndian(FILE* stream, Byte2Type* value) {
  ByteType b[2];
  if (!value || !ReadByteArray(stream, b, 2)) return 0;
  *value = CopyBigEndianInMemoryToByte2Type(b);
  return 1;
}

int ReadByte2Type(FILE* stream, Byte2Type* value) { return ReadByte2TypeLittleEndian(stream, value); }

int ReadByte4TypeLittleEndian(FILE* stream, Byte4Type* value) {
  ByteType b[4];
  if (!value || !ReadByteArray(stream, b, 4)) return 0;
  *value = CopyLittleEndianInMemoryToByte4Type(b);
  return 1;
}

int ReadByte4TypeBigEndian(FILE* stream, Byte4Type* value) {
  ByteType b[4];
  if (!value || !ReadByteArray(stream, b, 4)) return 0;
  *value = CopyBigEndianInMemoryToByte4Type(b);
  return 1;
}

int ReadByte4Type(FILE* stream, Byte4Type* value) { return ReadByte4TypeLittleEndian(stream, value); }

}  // namespace ZYTA
