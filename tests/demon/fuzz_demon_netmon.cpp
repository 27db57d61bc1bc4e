// Datagrams through the network monitor's loop checks (sender, envelope,
// type, repeat), its reply and its report record; requests that would open
// the link to the scanner are turned into the kinds that only keep the
// request, so no input reaches the network.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "demon/netmon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > demon::NETMON_DATAGRAM_MAX) return 0;
  std::vector<unsigned char> bytes(data, data + size);
  constexpr std::size_t kReportTypeAt = 25;
  if (bytes.size() > kReportTypeAt && (bytes[kReportTypeAt] == 1 || bytes[kReportTypeAt] == 2)) bytes[kReportTypeAt] = 3;
  static demon::NetMon mon("corvane", "127.0.0.1/80C4A2E691D5");
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The first byte picks the sender: the scanner or another host.
  if (size > 0 && (data[0] & 1)) from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
  mon.handleDatagram(bytes.data(), static_cast<int>(bytes.size()), from);
  return 0;
}
