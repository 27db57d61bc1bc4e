// The discovery answer reader and its checks over arbitrary datagrams, with
// the print side's and the scanner side's options.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "devcomm/discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace d = cvn::discovery;
  d::ParseOptions options;
  options.vendors.corvane = 0x2A5C;
  options.vendors.varn = 0x3B11;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000002);
  for (bool scanner : {false, true}) {
    options.adapterNameIsModel = scanner;
    d::Answer a;
    d::readDevice(data, size, &from, options, a);
    d::cleanText(a.model, 127);
  }
  return 0;
}
