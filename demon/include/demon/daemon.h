// The daemon's main process: the maker word from the argument, the rescan
// loop that starts one monitoring process per new scanner, and the end.
//
// A monitoring process that ends is reaped and its record forgotten, so a
// scanner that stays attached gets a new monitor at the next rescan; a
// failed fork is not recorded either. The termination signals only set a
// flag: the loop, woken from its sleep, logs the end, stops its monitors
// and the programs they wait for (each monitor leads a process group),
// waits for them and returns 0, so no monitor keeps a hiddev node and no
// scan runs on. Applications started for the user have sessions of their
// own and stay.
//
// Started as root, the daemon runs as the configured user and its groups
// before the first rescan.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "demon/discovery.h"
#include "demon/netmon.h"

namespace demon {

enum : int { PRODUCT_NAME_SIZE = 64 };

// What the main process uses of the system; tests hand in their own.
struct DemonHooks {
  // The scanners of one rescan (Discovery::getScanners); null: a Discovery
  // over the system's buses, nodes and network.
  std::function<int(std::vector<ScannerVO>& out, int mode, const char* maker)> findScanners;
  // fork(); null: the system's.
  std::function<pid_t()> fork;
  // The work of a monitoring process; null: a UsbMon or NetMon.
  std::function<int(const ScannerVO& scanner, const std::string& deviceName)> monitor;
  // Read the configuration file (false: keep the settings in force).
  bool loadConfig = true;
  // Switch to the configured user when started as root.
  bool dropPrivileges = true;
};

// The maker word of the program argument: the argument with its first
// character upper-cased (at most 63 characters) when it contains "varn" or
// "corvane", else empty (every maker).
std::string ProductName(const char* argument);

// The program: 1 after the usage line without an argument, 0 after a
// termination signal.
int DemonMain(int argc, char** argv, const DemonHooks& hooks = DemonHooks());

void print_usage();

// Runs the process as `user` and its groups. 0; 1 when the user is unknown
// or is root, 2 when a switch failed (the process must not go on).
int SwitchUser(const std::string& user);

// The PIN of the client file: 0 with the PIN; 1 when the file is missing or
// unreadable, 2 when it belongs to another user or others may read it, 3
// when it holds no four-character PIN. The PIN is never logged.
int ReadClientPin(const std::string& path, std::string& pin);

// Starts the monitoring process of one scanner; the fork's result.
pid_t monitorUsb(const char* product, const char* hiddev, const char* deviceName, int length);
pid_t monitorNetwork(const char* product, const unsigned char* packet, const char* deviceName, int length);

// Looks below `root` for the USB devices whose manufacturer file holds
// `product` and the hiddev entries beside them; the two scratch files are
// made new (O_EXCL, O_NOFOLLOW, 0600) in `scratchDir`. 0 when both
// searches ran, 1 when nothing matched, 2 when a file could not be made.
// Nothing calls it.
int searchHid(const char* product, const std::string& root = "/sys/devices/pci0000:00/0000:00:1d.7",
              const std::string& scratchDir = "");

}  // namespace demon
