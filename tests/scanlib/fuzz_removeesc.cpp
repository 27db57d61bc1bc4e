// The scan-data stream through removeESC as a transport feeds it: byte 0
// picks the command set, each piece is one byte of length then the bytes.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "scanlib/databuffer.h"
#include "scanlib/icommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  static const int kVersions[3] = {326, 401, 402};
  std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(kVersions[data[0] % 3]));
  DataBuffer raw;
  std::vector<unsigned char> out(size);
  size_t at = 1, delivered = 0;
  while (at < size) {
    const size_t want = static_cast<size_t>(data[at++]) * 16 + 1;
    const size_t n = std::min(want, size - at);
    if (n == 0) break;
    raw.SetRawData(data + at, static_cast<int>(n));
    at += n;
    int again = 0;
    do {
      again = cmd->removeESC(&raw);
      if (again < 0) return 0;
      const int got = raw.GetProcessedData(out.data() + delivered, static_cast<int>(out.size() - delivered));
      delivered += static_cast<size_t>(got);
      if (delivered > size) __builtin_trap();
    } while (again == 1);
  }
  return 0;
}
