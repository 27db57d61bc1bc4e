// 16-bit and 32-bit values to and from memory and streams in a given byte
// order. The forms without an order use little-endian. The stream forms
// answer 1 when every byte was moved, else 0.
#pragma once

#include <cstdio>

#include "zyta/types.h"

namespace ZYTA {

void CopyByte2TypeToMemoryInLittleEndian(Byte2Type value, ByteType* memory);
void CopyByte2TypeToMemoryInBigEndian(Byte2Type value, ByteType* memory);
void CopyByte4TypeToMemoryInLittleEndian(Byte4Type value, ByteType* memory);
void CopyByte4TypeToMemoryInBigEndian(Byte4Type value, ByteType* memory);
Byte2Type CopyLittleEndianInMemoryToByte2Type(const ByteType* memory);
Byte4Type CopyLittleEndianInMemoryToByte4Type(const ByteType* memory);
Byte2Type CopyBigEndianInMemoryToByte2Type(const ByteType* memory);
Byte4Type CopyBigEndianInMemoryToByte4Type(const ByteType* memory);

int WriteByteType(FILE* stream, ByteType value);
int ReadByteType(FILE* stream, ByteType* value);
int WriteByteArray(FILE* stream, const ByteType* data, Byte4Type count);
int ReadByteArray(FILE* stream, ByteType* data, Byte4Type count);
int WriteByte2Type(FILE* stream, Byte2Type value);
int WriteByte2TypeBigEndian(FILE* stream, Byte2Type value);
int WriteByte2TypeLittleEndian(FILE* stream, Byte2Type value);
int WriteByte4Type(FILE* stream, Byte4Type value);
int WriteByte4TypeBigEndian(FILE* stream, Byte4Type value);
int WriteByte4TypeLittleEndian(FILE* stream, Byte4Type value);
int ReadByte2Type(FILE* stream, Byte2Type* value);
int ReadByte2TypeBigEndian(FILE* stream, Byte2Type* value);
int ReadByte2TypeLittleEndian(FILE* stream, Byte2Type* value);
int ReadByte4Type(FILE* stream, Byte4Type* value);
int ReadByte4TypeBigEndian(FILE* stream, Byte4Type* value);
int ReadByte4TypeLittleEndian(FILE* stream, Byte4Type* value);

}  // namespace ZYTA
