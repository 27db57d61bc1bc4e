// Arbitrary bytes from a scanner's TCP connection through the network
// transport: the first byte picks a command exchange or the image stream,
// the rest is what the scanner sends. Every result must be a known one and
// no read may pass its area.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "scanlib/configreader.h"
#include "scanlib/cresponse.h"
#include "scanlib/databuffer.h"
#include "scanlib/icommand.h"
#include "scanlib/netcomm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  const int buffer = 400000;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  size_t sent = 1;
  while (sent < size) {
    const ssize_t n = send(fds[0], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fds[0], SHUT_WR);

  FlatFileReader config;
  std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(326));
  cmd->setConfigReader(&config);
  NetComm net;
  NetCommTiming timing;
  timing.readTimeoutMs = 50;
  net.setTiming(timing);
  net.setCommand(cmd.get());
  net.adoptSocket(fds[1]);
  if (data[0] & 1) {
    CResponse reply;
    const int result = net.writeCommand(data[0] >> 1 & 7, &reply);
    if (result < 0 || result > 15) __builtin_trap();
  } else {
    DataBuffer out;
    ImageData image;
    for (int i = 0; i < 1000; ++i) {
      int bytes = 0;
      const int result = net.ReadImage(&bytes, &out, &image);
      if (bytes < 0) __builtin_trap();
      if (result != 0 && result != NET_READ_AGAIN && result != SCAN_RECORD_PAGE_MARKER) break;
    }
  }
  net.closeDevice();
  close(fds[0]);
  return 0;
}
