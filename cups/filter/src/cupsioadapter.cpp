/*
 * Moves printer data to the output descriptor and brings replies back from the CUPS back channel.
 * The device URI, judged once in the constructor, picks the path: a local queue goes straight
 * through the wrapper, while a network queue gets a tickle before its first write and has its
 * replies unwrapped from their envelopes. Writes are serialised by a lock; the read state (pending
 * bytes and payload left) has none, so reads must come from one thread at a time.
 */
#include "filter/cupsioadapter.h"

#include <cups/sidechannel.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "devcomm/hbn3.h"
#include "filterlog.h"

namespace {
const char* const kSrc = "cupsioadapter.cpp";
// Where CUPS gives a filter the backend's back channel.
constexpr int kBackChannelFd = 3;
}

CupsIOWrapper::~CupsIOWrapper() = default;

int CupsIOWrapper::write(const unsigned char* buffer, unsigned length, unsigned& count) {
  count = 0;
  ssize_t n;
  do {
    n = ::write(mOutFd, buffer, length);
  } while (n < 0 && errno == EINTR);
  FLOG(SLOG_LEVEL_DEF, "write result: %d:", static_cast<int>(n));
  if (n >= 0) {
    count = static_cast<unsigned>(n);
    return IO_WRITE_OK;
  }
  if (errno == EAGAIN) return IO_WRITE_AGAIN;
  FLOG(SLOG_LEVEL_ERR, "logging errno: %s", std::strerror(errno));
  return IO_WRITE_FAILED;
}

long CupsIOWrapper::cupsBackChannelRead(unsigned char* buffer, unsigned length, unsigned&) {
  // CUPS reads the back channel after its wait whether or not the wait
  // timed out: on a blocking back channel the device's reader would then
  // never come back to see that the device is closing. Wait here instead.
  pollfd back = {kBackChannelFd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&back, 1, 1000);
  } while (ready < 0 && errno == EINTR);
  // A timeout and a poll error both answer -1, which the adapter's reads turn into IO_READ_NONE.
  if (ready <= 0) return -1;
  return static_cast<long>(::cupsBackChannelRead(reinterpret_cast<char*>(buffer), length, 0.0));
}

CupsIOAdapter::CupsIOAdapter(CupsIOWrapper* wrapper, const char* deviceUri)
    : mWrapper(wrapper ? wrapper : new CupsIOWrapper),
      mNetwork(false),
      mTickled(false),
      mPending(),
      mPendingStart(0),
      mPendingEnd(0),
      mPayloadLeft(0) {
  const char* uri = deviceUri ? deviceUri : std::getenv("DEVICE_URI");
  if (uri) FLOG(SLOG_LEVEL_NFO, "URI %s", uri);
  mNetwork = isNetworkUri(uri);
}

CupsIOAdapter::~CupsIOAdapter() { delete mWrapper; }

bool CupsIOAdapter::isNetworkUri(const char* uri) {
  if (!uri) return false;
  const char* sep = std::strstr(uri, "://");
  if (sep && sep - uri == 5) return true;
  const size_t schemeLength = sep ? static_cast<size_t>(sep - uri) : std::strlen(uri);
  return schemeLength == 6 && std::strncmp(uri, "socket", 6) == 0;
}

int CupsIOAdapter::open() { return mNetwork ? IO_OPEN_NETWORK : IO_OPEN_LOCAL; }

int CupsIOAdapter::close() { return IO_CLOSE_OK; }

// Answers at once because the waiting is done inside the read, which polls the back channel for up
// to a second.
int CupsIOAdapter::waitUntilReadable(unsigned int) { return IO_READABLE; }

int CupsIOAdapter::sendFile(int, unsigned int, unsigned int& count) {
  count = 0;
  return IO_SENDFILE_UNSUPPORTED;
}

int CupsIOAdapter::checkHeader(const unsigned char* bytes) {
  return bytes && std::memcmp(bytes, HBN3_MAGIC, 3) == 0 ? IO_READ_OK : IO_READ_NONE;
}

// Takes no lock: write() calls this with mWriteLock held, and locking it again here would
// deadlock.
int CupsIOAdapter::tickle() {
  unsigned count = 0;
  writeAll(HBN3_TICKLE_PRINT, HBN3_HEADER_SIZE, count);
  mTickled = true;
  return IO_TICKLED;
}

int CupsIOAdapter::writeAll(const unsigned char* data, unsigned size, unsigned& count) {
  count = 0;
  // A pipe may take only part of the buffer, so the rest is offered again; on an early return
  // `count` still tells how much went.
  while (count < size) {
    unsigned n = 0;
    int status = mWrapper->write(data + count, size - count, n);
    if (status != IO_WRITE_OK) return status;
    if (n == 0) break;
    count += n;
  }
  return IO_WRITE_OK;
}

int CupsIOAdapter::write(unsigned char* data, unsigned int size, unsigned int& count) {
  count = 0;
  if (!data) return IO_WRITE_FAILED;
  std::lock_guard<std::mutex> lock(mWriteLock);
  if (mNetwork && !mTickled) tickle();
  slog_logb_(SLOG_LEVEL_WRN, __LINE__, kSrc, __func__, data, static_cast<int>(std::min(size, 50u)));
  return writeAll(data, size, count);
}

int CupsIOAdapter::read(unsigned char* buffer, unsigned int size, unsigned int& count) {
  if (!buffer || size == 0) {
    count = 0;
    return IO_READ_NONE;
  }
  if (mNetwork) return readNetwork(buffer, size, count);
  unsigned ignored = 0;
  long n = mWrapper->cupsBackChannelRead(buffer, size, ignored);
  if (n <= 0) return IO_READ_NONE;
  count = static_cast<unsigned>(std::min<long>(n, size));
  return IO_READ_OK;
}

long CupsIOAdapter::fillPending() {
  // Makes room at the end and keeps a split header contiguous. readNetwork comes here only with
  // nothing pending or with part of a header.
  if (mPendingStart > 0) {
    std::memmove(mPending, mPending + mPendingStart, mPendingEnd - mPendingStart);
    mPendingEnd -= mPendingStart;
    mPendingStart = 0;
  }
  unsigned ignored = 0;
  long n = mWrapper->cupsBackChannelRead(mPending + mPendingEnd, static_cast<unsigned>(kPendingSize - mPendingEnd),
                                         ignored);
  if (n > 0) mPendingEnd += static_cast<size_t>(std::min<long>(n, static_cast<long>(kPendingSize - mPendingEnd)));
  return n;
}

// Envelopes are cut by their length: a payload that begins with "HBN" is
// data, and a header that arrives in pieces is gathered whole. Bytes read
// beyond what the caller asked for wait in mPending for the next call.
int CupsIOAdapter::readNetwork(unsigned char* buffer, unsigned size, unsigned& count) {
  count = 0;
  for (;;) {
    const size_t pending = mPendingEnd - mPendingStart;
    if (mPayloadLeft == 0 && pending > 0) {
      const unsigned char* p = mPending + mPendingStart;
      // Compares only the magic bytes that have arrived: "HB" matches so far and waits for more,
      // "HX" is already no envelope.
      const size_t known = std::min(pending, static_cast<size_t>(HBN3_MAGIC_SIZE));
      if (std::memcmp(p, HBN3_MAGIC, known) != 0) {
        // Not an envelope: a peer that sends bare frames; hand them on.
        mPayloadLeft = pending;
        continue;
      }
      if (pending >= HBN3_HEADER_SIZE) {
        std::uint32_t length = 0;
        hbn3PayloadLength(p, pending, length);
        mPendingStart += HBN3_HEADER_SIZE;
        // An empty payload leaves this 0, and the loop goes on to the next envelope.
        mPayloadLeft = length;
        continue;
      }
    }
    if (mPayloadLeft > 0 && pending > 0) {
      // With 100 bytes pending, a buffer of 64 and 80 of payload left, 64 go out now and 16 on the
      // next call; the last 20 are then examined as a new envelope.
      const size_t n = std::min({pending, static_cast<size_t>(size), static_cast<size_t>(mPayloadLeft)});
      std::memcpy(buffer, mPending + mPendingStart, n);
      mPendingStart += n;
      mPayloadLeft -= n;
      if (mPendingStart == mPendingEnd) mPendingStart = mPendingEnd = 0;
      count = static_cast<unsigned>(n);
      return IO_READ_OK;
    }
    const long n = fillPending();
    // A partial header stays in mPending over either return, so the next call resumes it.
    if (n < 0) return IO_READ_NONE;
    if (n == 0) return IO_READ_OK;
  }
}
