// A stand-in for the CUPS layer of the channel adapter: writes are kept,
// back-channel reads hand out scripted chunks (each read at most what is
// asked; an empty chunk is a read that timed out).
#pragma once

#include <deque>
#include <vector>

#include "filter/cupsioadapter.h"

struct ScriptedBackChannel : CupsIOWrapper {
  std::vector<unsigned char>* written;
  std::deque<std::vector<unsigned char>>* chunks;
  int writeStatus = IO_WRITE_OK;
  unsigned writeLimit = 0;  // bytes per write() call; 0: all

  ScriptedBackChannel(std::vector<unsigned char>* w, std::deque<std::vector<unsigned char>>* c)
      : written(w), chunks(c) {}
  int write(const unsigned char* buffer, unsigned length, unsigned& count) override {
    count = 0;
    if (writeStatus != IO_WRITE_OK) return writeStatus;
    count = writeLimit && length > writeLimit ? writeLimit : length;
    written->insert(written->end(), buffer, buffer + count);
    return IO_WRITE_OK;
  }
  long cupsBackChannelRead(unsigned char* buffer, unsigned length, unsigned&) override {
    if (chunks->empty()) return -1;
    std::vector<unsigned char>& front = chunks->front();
    if (front.empty()) {
      chunks->pop_front();
      return -1;
    }
    const size_t n = front.size() < length ? front.size() : length;
    std::copy(front.begin(), front.begin() + static_cast<long>(n), buffer);
    front.erase(front.begin(), front.begin() + static_cast<long>(n));
    if (front.empty()) chunks->pop_front();
    return static_cast<long>(n);
  }
};
