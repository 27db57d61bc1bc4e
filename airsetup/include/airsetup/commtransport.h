// The byte channel to the printer's network adapter.
#pragma once

class CommTransport {
 public:
  // Receives bytes that the poll loop read, and their count.
  typedef void (*ReadCallback)(unsigned char* bytes, int count);

  // 0, or -1 when the node cannot be opened.
  virtual int CT_Open(const char* path) = 0;
  virtual int CT_Close() = 0;
  // Bytes read into `buffer` (at most `size`).
  virtual int CT_Read(unsigned char* buffer, int size) = 0;
  // Bytes written; the third value is not used.
  virtual int CT_Write(const unsigned char* bytes, int size, int unused) = 0;
  // Keeps `callback` (when given) and starts the poll loop; the thread
  // creation's result.
  virtual int CT_RegisterReadCallback(ReadCallback callback) = 0;

 protected:
  // Implementations decide their own lifetime; nobody deletes through this.
  ~CommTransport() = default;
};
