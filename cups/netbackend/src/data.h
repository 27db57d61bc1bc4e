// One datagram's bytes for the backend's discovery: a store of fixed
// capacity and the number of bytes in use.
#pragma once

#include "devcomm/discoverysocket.h"

class Data {
 public:
  // Storage of `capacity` bytes (negative counts as 0), none in use.
  explicit Data(int capacity) : mBuffer(cvn::discovery::countOf(capacity)) {}

  unsigned char* Buffer() { return mBuffer.data(); }
  int BufferSize() const { return static_cast<int>(mBuffer.capacity()); }
  int Size() const { return static_cast<int>(mBuffer.size()); }
  // Clamped to 0..capacity.
  void SetSize(int n) { mBuffer.setSize(cvn::discovery::countOf(n)); }
  // Copies n bytes (at most the capacity) to the start; the size becomes n.
  void Copy(const void* bytes, int n) { mBuffer.copy(bytes, bytes ? cvn::discovery::countOf(n) : 0); }
  // Drops the first n bytes, moving the rest forward; the new size.
  int Purge(int n) { return static_cast<int>(mBuffer.purge(cvn::discovery::countOf(n))); }
  // A fresh store of n bytes; the contents are not kept.
  void Resize(int n) { mBuffer.resize(cvn::discovery::countOf(n)); }

 private:
  cvn::discovery::DatagramBuffer mBuffer;
};
