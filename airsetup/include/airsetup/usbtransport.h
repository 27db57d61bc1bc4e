// The USB printer node as the adapter's byte channel. One instance per
// process: GetInstance creates it on first use, DestroyInstance stops the
// poll loop, closes the node and deletes it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "airsetup/commtransport.h"

class USBTransport final : public CommTransport {
 public:
  static USBTransport* GetInstance();
  static void DestroyInstance();

  int CT_Open(const char* path) override;
  int CT_Close() override;
  int CT_Read(unsigned char* buffer, int size) override;
  int CT_Write(const unsigned char* bytes, int size, int unused) override;
  int CT_RegisterReadCallback(ReadCallback callback) override;

  // Poll loop: it sleeps this long between turns, waits this long for input
  // in each, and reads at most this many bytes per turn.
  static const int kPollPauseUs = 2500;
  static const int kPollWaitMs = 10;
  static const int kPollChunk = 64;
  // Largest single write.
  static const int kWriteChunk = 8192;

 private:
  USBTransport();
  ~USBTransport();
  USBTransport(const USBTransport&) = delete;
  USBTransport& operator=(const USBTransport&) = delete;

  static void* pollLoop(void* self);
  void pollOnce();
  void closeLocked();
  void stopPolling();

  int m_fd;
  ReadCallback m_callback;
  pthread_t m_thread;
  bool m_polling;
  std::atomic<bool> m_stop;
  // Guards the descriptor against the poll loop.
  std::mutex m_mutex;
};

extern "C" {
// The process's transport (GetInstance).
CommTransport* create_USBTransport(void);
// Releases nothing (the instance goes with DestroyInstance); answers 0.
int destroy_USBTransport(CommTransport* transport);
}
