// The channel to the printer that a loading program (the print filter) hands
// to the device library. The library never owns the adapter.
#pragma once

#include <string>

// Result of every IOAdapterIF operation. The device library tests
// IO_READ_OK, IO_READABLE, IO_WRITE_OK, IO_WRITE_AGAIN,
// IO_SENDFILE_UNSUPPORTED, IO_OPEN_LOCAL and IO_OPEN_NETWORK; the others
// belong to the adapters.
enum IOStatus : int {
  IO_READ_NONE = 10,             // read got nothing or failed
  IO_READ_OK = 11,               // read delivered bytes; count by reference
  IO_READABLE = 12,              // waitUntilReadable: data can be read
  IO_WRITE_FAILED = 30,          // write or sendFile failed
  IO_WRITE_OK = 31,              // write or sendFile done; count by reference
  IO_WRITE_AGAIN = 32,           // write would block; the caller retries
  IO_SENDFILE_UNSUPPORTED = 33,  // sendFile is not possible on this channel
  IO_OPEN_LOCAL = 60,            // opened a local (USB, back-channel) channel
  IO_OPEN_FAILED = 61,
  IO_OPEN_NETWORK = 62,          // opened a network channel
  IO_CLOSE_OK = 90,
  IO_CLOSE_FAILED = 91,
  IO_SELECT_ERROR = 100,         // waitUntilReadable: waiting failed
  IO_TIMEOUT = 101,              // waitUntilReadable: nothing within the time
  IO_TICKLED = 140,              // network wake-up sent (adapter-internal)
  IO_TICKLE_FAILED = 141,        // network wake-up failed (adapter-internal)
};

// Every operation answers an IOStatus (as int, the interface's type).
// `read` delivers up to `size` bytes: a back channel may hand over fewer
// than asked even when more are on the way.
class IOAdapterIF {
 public:
  virtual ~IOAdapterIF() {}
  virtual int open() = 0;
  virtual int close() = 0;
  virtual int read(unsigned char* buffer, unsigned int size, unsigned int& count) = 0;
  virtual int write(unsigned char* data, unsigned int size, unsigned int& count) = 0;
  virtual int sendFile(int fd, unsigned int size, unsigned int& count) = 0;
  virtual int waitUntilReadable(unsigned int milliseconds) = 0;
  virtual int getZeroConfigInfo(std::string& a, std::string& b, std::string& c, std::string& d) = 0;
};
