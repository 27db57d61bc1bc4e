// Adapter replies through the exchanges' decoding: the error flag, the last
// byte, the network name after a wrapped or plain query, the address.
#include <cstdint>
#include <string>

#include "airsetup/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t last = 0;
  std::string text;
  airsetup::isErrorReply(data, size);
  airsetup::lastByte(data, size, last);
  for (size_t request : {size_t{9}, size_t{18}, size})
    airsetup::networkNameFromReply(data, size, request, text);
  airsetup::addressFromReply(data, size, text);
  return 0;
}
