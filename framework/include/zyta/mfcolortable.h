// Random-access reader of one colour-table file (the table name with ".lut"
// appended). Buffers handed out by GetData belong to the caller until
// DeleteData.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zyta/types.h"

namespace ZYTA {

class MFColorTable {
 public:
  MFColorTable();
  ~MFColorTable();  // closes the file
  MFColorTable(const MFColorTable&) = delete;
  MFColorTable& operator=(const MFColorTable&) = delete;

  // Opens name + ".lut" ("rb"); 1 when open. A name that would not fit in
  // 255 characters with the extension is refused (0).
  int SetFilename(const char* name);
  // First 4 bytes of the file, least significant first; 0 (value untouched)
  // when fewer than 4 bytes exist.
  int GetHeaderSize(Byte4Type* size);
  // Reads `count` bytes at `offset` into a new buffer. 0 with a null buffer
  // on a failed positioning, allocation or short read.
  int GetData(int32_t offset, int32_t count, unsigned char*& buffer);
  int GetData(int32_t offset, int32_t count, char*& buffer);
  // A zeroed buffer of `size` bytes whose last `count` bytes come from the
  // file at `offset`; 0 when size < count or on the failures above.
  int GetData(int32_t offset, int32_t count, int32_t size, unsigned char*& buffer);
  int GetData(int32_t offset, int32_t count, int32_t size, char*& buffer);
  void DeleteData(void* buffer);  // null is ignored
  int SetPosition(int32_t offset);
  // Reads `count` bytes at the current position; 1 when all were read.
  int GetBlock(void* buffer, int32_t count);

  const char* GetFilename() const { return m_achFileName; }
  bool IsOpen() const { return m_pFile != nullptr; }

 private:
  char m_achFileName[256];
  FILE* m_pFile;
};

}  // namespace ZYTA
