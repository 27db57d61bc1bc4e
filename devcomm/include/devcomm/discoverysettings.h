// The discovery settings every program that finds network devices reads
// from its own configuration: where the query goes, how long answers are
// collected, the devices' ports and the vendor ids behind the manufacturer
// words. Defaults are the devices' own values; tests point the addresses and
// ports at loopback.
//
// File format: one "Key=Value" a line, blanks around either ignored, '#'
// starts a comment line. Keys (case-sensitive):
//   BroadcastAddress    dotted IPv4 address the query goes to (255.255.255.255)
//   BroadcastPort       UDP port the query goes to (5353)
//   BindPort            local UDP port of the query, 0 any free one
//                       (default: the broadcast port)
//   DiscoveryBudgetMs   how long answers are collected, 1..600000 ms
//                       (the program's own default)
//   DevicePort          TCP and UDP port of a device's data channel (9100)
//   UdpLocalPort        local port of datagrams to a device (9120)
//   CorvaneUsbVendorId  USB vendor id of the Corvane devices, hex ("0x" optional)
//   VarnUsbVendorId     the same for Varn; an empty value unsets it
// A line that does not read is reported and changes nothing.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devcomm/discovery.h"

namespace cvn::discovery {

enum : std::size_t {
  kMaxSettingsFile = 64 * 1024,
  kMaxSettingsLine = 1024,
};
enum : unsigned { kMaxBudgetMs = 600000 };

struct Settings {
  explicit Settings(unsigned defaultBudgetMs = 15000) : budgetMs(defaultBudgetMs) {}

  in_addr broadcastAddress{htonl(INADDR_BROADCAST)};
  std::uint16_t broadcastPort = 5353;
  int bindPort = -1;  // -1: the broadcast port
  unsigned budgetMs;
  std::uint16_t devicePort = 9100;
  std::uint16_t udpLocalPort = 9120;
  VendorIds vendors;

  std::uint16_t localPort() const {
    return bindPort < 0 ? broadcastPort : static_cast<std::uint16_t>(bindPort);
  }
  std::string broadcastText() const;
  ParseOptions parseOptions() const {
    ParseOptions o;
    o.vendors = vendors;
    return o;
  }
};

// Applies the lines of `text` over `settings`; each line that does not read
// adds "line N: ..." to `problems`.
void parseSettings(std::string_view text, Settings& settings, std::vector<std::string>& problems);

// Reads the file at `path` (a regular file of at most kMaxSettingsFile
// bytes) with parseSettings. False, with the reason in `problems`, when it
// cannot be read; the settings are then unchanged.
bool loadSettings(const std::string& path, Settings& settings, std::vector<std::string>& problems);

}  // namespace cvn::discovery
