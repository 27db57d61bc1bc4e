/*
 * Moves bytes to and from the printer node through one non-blocking descriptor. Open, close, read
 * and write hold m_mutex for the whole call, so the optional poll thread never meets a descriptor
 * that changes under it. Reads and writes answer the count moved so far, even when an error or a
 * time-out cut them short. A separate mutex guards the instance pointer, and pointers from
 * GetInstance are dead after DestroyInstance.
 */
#include "airsetup/usbtransport.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "airsetup/timing.h"

namespace {

std::mutex gInstanceMutex;
USBTransport* gInstance = nullptr;

// Waits for `events` on `fd`; > 0 ready, 0 time-out, < 0 failure.
int waitFor(int fd, short events, int timeoutMs) {
  struct pollfd p = {fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

USBTransport* USBTransport::GetInstance() {
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  if (!gInstance) gInstance = new USBTransport();
  return gInstance;
}

void USBTransport::DestroyInstance() {
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  delete gInstance;
  gInstance = nullptr;
}

USBTransport::USBTransport() : m_fd(-1), m_callback(nullptr), m_thread(), m_polling(false), m_stop(false) {}

USBTransport::~USBTransport() {
  // Must come before the lock: pollOnce takes m_mutex, so joining the thread while holding it
  // could wait forever.
  stopPolling();
  std::lock_guard<std::mutex> lock(m_mutex);
  closeLocked();
}

int USBTransport::CT_Open(const char* path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  closeLocked();
  if (!path) return -1;
  // O_NONBLOCK makes reads and writes return EAGAIN instead of blocking, which the time limits
  // below depend on. After a failed open m_fd is negative, and both loops then move nothing.
  m_fd = open(path, O_RDWR | O_EXCL | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return m_fd < 0 ? -1 : 0;
}

int USBTransport::CT_Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  closeLocked();
  return 0;
}

// The caller holds m_mutex. Setting -1 makes a second call harmless and keeps a reused descriptor
// number from being closed.
void USBTransport::closeLocked() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// The node is non-blocking: each write is tried first and waited for only
// when the node has no room, which saves a wait call per block.
int USBTransport::CT_Write(const unsigned char* bytes, int size, int /*unused*/) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int written = 0;
  while (m_fd >= 0 && bytes && written < size) {
    // 20000 bytes are offered as 8192, 8192 and 3616; a partial write just moves the start of the
    // next chunk.
    int chunk = size - written < kWriteChunk ? size - written : kWriteChunk;
    ssize_t r = write(m_fd, bytes + written, static_cast<size_t>(chunk));
    if (r > 0) {
      written += static_cast<int>(r);
      continue;
    }
    if (r == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == ENOSPC) {
      // The limit applies to each wait, not to the whole packet, so a slow node that keeps taking
      // data is not cut off.
      if (waitFor(m_fd, POLLOUT, airsetup::timing().writeWaitMs) <= 0) break;
      continue;
    }
    // Any other error closes the node; that ends this loop, and a following CT_Read answers 0
    // until the next CT_Open.
    closeLocked();
  }
  return written;
}

// Likewise a read is tried first; a reply ends when nothing more comes
// within the read gap.
int USBTransport::CT_Read(unsigned char* buffer, int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int got = 0;
  while (m_fd >= 0 && buffer && got < size) {
    ssize_t r = read(m_fd, buffer + got, static_cast<size_t>(size - got));
    if (r > 0) {
      got += static_cast<int>(r);
      continue;
    }
    if (r == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // The gap also applies to the first byte, so a caller must give the adapter its time to
      // answer before it calls this.
      if (waitFor(m_fd, POLLIN, airsetup::timing().readGapMs) <= 0) break;
      continue;
    }
    if (errno == ENODEV) {
      std::fputs("Device disconnected?\n", stderr);
      closeLocked();
    } else {
      std::fprintf(stderr, "encountered error %s while reading data.\n", strerror(errno));
    }
    break;
  }
  return got;
}

int USBTransport::CT_RegisterReadCallback(ReadCallback callback) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A null callback keeps the earlier one. While the loop runs, a further call only swaps the
  // callback and starts no second thread.
  if (callback) m_callback = callback;
  if (m_polling) return 0;
  m_stop = false;
  int r = pthread_create(&m_thread, nullptr, &USBTransport::pollLoop, this);
  m_polling = r == 0;
  return r;
}

void USBTransport::stopPolling() {
  if (!m_polling) return;
  // The loop looks at the flag once per turn, so the join waits for the current turn, callback
  // included. The callback must therefore not destroy the instance.
  m_stop = true;
  pthread_join(m_thread, nullptr);
  m_polling = false;
}

void* USBTransport::pollLoop(void* self) {
  USBTransport* t = static_cast<USBTransport*>(self);
  const struct timespec pause = {0, kPollPauseUs * 1000L};
  while (!t->m_stop) {
    t->pollOnce();
    // The pause leaves the mutex free between turns, so other threads get their chance to open,
    // read or write.
    nanosleep(&pause, nullptr);
  }
  return nullptr;
}

// The callback runs without the lock, so it may write to the node.
void USBTransport::pollOnce() {
  unsigned char bytes[kPollChunk];
  ssize_t n = 0;
  ReadCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || waitFor(m_fd, POLLIN, kPollWaitMs) <= 0) return;
    n = read(m_fd, bytes, sizeof(bytes));
    // Copied under the lock, because CT_RegisterReadCallback may replace it once the lock is
    // released.
    callback = m_callback;
  }
  if (n > 0 && callback) callback(bytes, static_cast<int>(n));
}

extern "C" CommTransport* create_USBTransport(void) { return USBTransport::GetInstance(); }

extern "C" int destroy_USBTransport(CommTransport* /*transport*/) { return 0; }
