// Arbitrary printer bytes on a network queue's back channel, cut into reads
// of arbitrary sizes, through the CUPS adapter's envelope stripping.
#include <cstddef>
#include <cstdint>

#include "backchannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first bytes choose the chunk sizes and the reader's ask.
  const unsigned chunk = data[0] % 16 + 1;
  const unsigned ask = data[1] % 32 + 1;
  std::vector<unsigned char> written;
  std::deque<std::vector<unsigned char>> chunks;
  for (size_t at = 2; at < size; at += chunk)
    chunks.emplace_back(data + at, data + (at + chunk < size ? at + chunk : size));
  CupsIOAdapter adapter(new ScriptedBackChannel(&written, &chunks), "socket://127.0.0.1:9100");
  unsigned char buffer[32];
  for (size_t i = 0; i < 4 * size + 8 && !chunks.empty(); ++i) {
    unsigned count = 0;
    if (adapter.read(buffer, ask, count) == IO_READ_OK && count > ask) __builtin_trap();
  }
  return 0;
}
