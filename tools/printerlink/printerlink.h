// The printer a development tool talks to, reached as the print filter
// reaches one: a device node (a USB printer node, or a pty whose other side
// is a simulated printer) opened as the filter's USB adapter opens it, or a
// program started as CUPS starts a backend, with the printer data on its
// standard input and the printer's replies read from its back channel
// (descriptor 3) through the filter's CUPS channel adapter.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "devcomm/ioadapter.h"

namespace printerlink {

class Link {
 public:
  virtual ~Link();
  // The channel for the device library; it stays the link's.
  virtual IOAdapterIF& adapter() = 0;
  // Ends the link: the data channel is closed and a program is waited for
  // (at most `waitMs`, then terminated). 0 when the link ended cleanly.
  virtual int finish(unsigned waitMs = 10000) = 0;
};

// A device node; null with `error` when it cannot be opened.
std::unique_ptr<Link> openDeviceNode(const std::string& path, std::string& error);

// `argv[0]` started with `argv` (no shell), its standard input the printer
// data and its descriptor 3 the back channel; `deviceUri` decides the
// channel's kind as DEVICE_URI does for the filter (a network scheme makes
// replies HBN3 messages). Null with `error` when it cannot be started.
std::unique_ptr<Link> startBackend(const std::vector<std::string>& argv, const std::string& deviceUri,
                                   std::string& error);

}  // namespace printerlink
