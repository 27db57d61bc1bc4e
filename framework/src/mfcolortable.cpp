/*
 * Reads a header value and blocks of bytes from a binary file that the object keeps open.
 * SetFilename must succeed first; until then the reading calls return 0. They share one file
 * position: GetHeaderSize and GetData seek for themselves, while GetBlock continues wherever the
 * last call stopped. The blocks from GetData belong to the caller and go back through DeleteData.
 */
#include "zyta/mfcolortable.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cvn/bytereader.h"

namespace ZYTA {

MFColorTable::MFColorTable() : m_pFile(nullptr) { m_achFileName[0] = '\0'; }

MFColorTable::~MFColorTable() {
  if (m_pFile) std::fclose(m_pFile);
}

int MFColorTable::SetFilename(const char* name) {
  if (!name) return 0;
  std::string full = std::string(name) + ".lut";
  // A cut name would open another file.
  if (full.size() >= sizeof m_achFileName) return 0;
  std::memcpy(m_achFileName, full.c_str(), full.size() + 1);
  // The old file is closed before the new one is opened, so after a failed open no file is left
  // and reads fail instead of using the previous table.
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = std::fopen(m_achFileName, "rb");
  return m_pFile ? 1 : 0;
}

int MFColorTable::GetHeaderSize(Byte4Type* size) {
  if (!m_pFile || !size || std::fseek(m_pFile, 0, SEEK_SET) != 0) return 0;
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, m_pFile) != 4) return 0;
  cvn::ByteReader r(bytes, sizeof bytes);
  uint32_t v = 0;
  // The value is stored low byte first: the bytes 10 01 00 00 (hex) give 0x110, which is 272.
  r.u32le(v);
  *size = v;
  return 1;
}

int MFColorTable::SetPosition(int32_t offset) {
  if (!m_pFile || offset < 0) return 0;
  return std::fseek(m_pFile, offset, SEEK_SET) == 0 ? 1 : 0;
}

int MFColorTable::GetBlock(void* buffer, int32_t count) {
  if (!m_pFile || !buffer || count < 0) return 0;
  return std::fread(buffer, 1, static_cast<size_t>(count), m_pFile) == static_cast<size_t>(count) ? 1 : 0;
}

// Returns a zero-filled block of size bytes with the file data at its end. Count 3 and size 4 give
// one zero byte followed by three file bytes. The buffer is null after every failure, including a
// file that ends too early.
int MFColorTable::GetData(int32_t offset, int32_t count, int32_t size, unsigned char*& buffer) {
  buffer = nullptr;
  if (count < 0 || size < count) return 0;
  if (!SetPosition(offset)) return 0;
  // At least one byte is allocated, so a size of 0 succeeds with a non-null pointer that still
  // needs DeleteData.
  unsigned char* block = static_cast<unsigned char*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
  if (!block) return 0;
  if (!GetBlock(block + (size - count), count)) {
    std::free(block);
    return 0;
  }
  buffer = block;
  return 1;
}

int MFColorTable::GetData(int32_t offset, int32_t count, unsigned char*& buffer) {
  return GetData(offset, count, count, buffer);
}

int MFColorTable::GetData(int32_t offset, int32_t count, char*& buffer) {
  // An unsigned char*& cannot bind to a char*, so the result passes through a local pointer. It
  // stays null on failure.
  unsigned char* b = nullptr;
  int rv = GetData(offset, count, count, b);
  buffer = reinterpret_cast<char*>(b);
  return rv;
}

int MFColorTable::GetData(int32_t offset, int32_t count, int32_t size, char*& buffer) {
  unsigned char* b = nullptr;
  int rv = GetData(offset, count, size, b);
  buffer = reinterpret_cast<char*>(b);
  return rv;
}

void MFColorTable::DeleteData(void* buffer) { std::free(buffer); }

}  // namespace ZYTA
