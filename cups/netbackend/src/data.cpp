/*
 * Turns the int sizes that callers use into the unsigned sizes of the datagram buffer, with
 * negative values becoming 0.
 */
#include "data.h"

namespace {
std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
}  // namespace

Data::Data(int capacity) : mBuffer(count(capacity)) {}

void Data::SetSize(int n) { mBuffer.setSize(count(n)); }

void Data::Copy(const void* bytes, int n) { mBuffer.copy(bytes, bytes ? count(n) : 0); }

int Data::Purge(int n) { return static_cast<int>(mBuffer.purge(count(n))); }

void Data::Resize(int n) { mBuffer.resize(count(n)); }
