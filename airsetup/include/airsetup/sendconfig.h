// The request and reply exchanges with the adapter over the USB printer
// node: per exchange a reply buffer, a wait before reading, a number of
// attempts with a pause between them, and a rule that judges each reply.
// Each attempt opens the node, writes the whole packet, waits, reads one
// reply and closes the node.
//
// Results: 0 success, 1 no success after every attempt, -1 the adapter
// answered with an error flag (or, for the configuration, did not answer).
#pragma once

#include <string>
#include <vector>

#include "airsetup/commtransport.h"

namespace airsetup {
struct Exchange;
}

class sendConfig {
 public:
  explicit sendConfig(const std::string& usbPath);
  // Releases the process's transport.
  ~sendConfig();
  sendConfig(const sendConfig&) = delete;
  sendConfig& operator=(const sendConfig&) = delete;

  int setConfig(const unsigned char* packet, int size);
  int resetINA(const unsigned char* packet, int size);
  int getAdapterDescriptor(const unsigned char* packet, int size);
  // 0 when the adapter reports no trouble, -1 on an error reply, else the
  // last byte of the last reply (1, with a line on standard error, when no
  // attempt got any reply).
  int getTroubleCode(const unsigned char* packet, int size);
  // Writes the network name and a line end to standard output on success.
  int getSSID(const unsigned char* packet, int size);
  // Writes the address and a line end to standard output on success.
  int getIP(const unsigned char* packet, int size);

 private:
  int run(const airsetup::Exchange& x, const unsigned char* packet, int size, std::vector<unsigned char>& lastReply);
  void attempt(const airsetup::Exchange& x, const unsigned char* packet, int size, int number,
               std::vector<unsigned char>& reply);

  std::string m_usbPath;
  CommTransport* m_transport;  // the process's one USBTransport
};
