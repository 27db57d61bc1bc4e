// One discovery datagram as the scanner backend reads it; a kept record
// must give a device name whose colon fields stay in place.
#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "devcomm/discoverysettings.h"
#include "scanlib/netcomm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 9000) return 0;
  cvn::discovery::Settings settings(10000);
  settings.vendors.corvane = 0x1234;
  settings.vendors.varn = 0x4321;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  NValueObjects vo;
  if (!NetComm::parseAnswer(data, static_cast<int>(size), &from, settings, vo)) return 0;
  const std::string name = NetComm::MakeDeviceName(vo);
  // manufacturer/model/libnet : MAC : IP : VID : PID
  size_t colons = 0, slashes = 0;
  for (char c : name) {
    colons += c == ':';
    slashes += c == '/';
  }
  if (name.size() < 200 && (colons != 4 || slashes != 2)) __builtin_trap();
  return 0;
}
