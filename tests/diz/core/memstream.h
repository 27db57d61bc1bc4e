// In-memory serialisation streams for tests and the replay fuzz target.
#pragma once

#include <zyta/sobject.h>

#include <cvn/bytereader.h>

#include <string>
#include <vector>

class MemWrite : public ZYTA::SWrite {
 public:
  ZYTA::Byte4Type WriteData(const char* data, ZYTA::Byte4Type length) override {
    text.append(data, length);
    return length;
  }
  std::string text;
};

// Hands out the lines of a byte buffer (without their line feeds); the bytes
// are taken through a bounds-checked reader.
class MemRead : public ZYTA::SRead {
 public:
  MemRead(const void* data, size_t size) : reader_(data, size) {}
  explicit MemRead(const std::string& s) : copy_(s), reader_(copy_.data(), copy_.size()) {}
  char* ReadLine() override {
    if (reader_.remaining() == 0) return nullptr;
    line_.clear();
    uint8_t c = 0;
    while (reader_.u8(c) && c != '\n') line_.push_back(static_cast<char>(c));
    line_.push_back('\0');
    return line_.data();
  }

 private:
  std::string copy_;
  cvn::ByteReader reader_;
  std::vector<char> line_;
};
