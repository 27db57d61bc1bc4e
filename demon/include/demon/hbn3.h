// Checks and builders of the network monitor's messages, which travel in
// the HBN3 envelope (devcomm/hbn3.h) with a fixed layout:
//
//   0-3    "HBN3"
//   4-7    port selector (the report record's bytes 0-3)
//   8-11   channel            12-15  host
//   16     direction: 0x00 from the device, 0x80 a reply
//   17-18  not examined (zero in what the daemon builds)
//   19     message type: 5 device request, 6 add or remove host
//   20-23  data length
//   24-31  device request (type 5); add/remove result in 24-27 (type 6)
#pragma once

#include <memory>

#include "demon/clogger.h"

namespace demon {

enum : int {
  HBN3_MSG_DIRECTION = 16,
  HBN3_MSG_TYPE = 19,
  HBN3_MSG_DATA_LENGTH = 20,
  HBN3_MSG_DATA = 24,
  HBN3_FROM_DEVICE = 0x00,
  HBN3_REPLY = 0x80,
  HBN3_TYPE_DEVICE_REQUEST = 5,
  HBN3_TYPE_ADD_REMOVE = 6,
  HBN3_REPORT_REPLY_SIZE = 24,
};

class HBN3 : public CLogger {
 public:
  // 0 when at least 9 bytes begin with "HBN3", else 1.
  int CheckHeader(const unsigned char* bytes, int length) const;
  // The scan side's 9-byte tickle; 0, or 1 without memory.
  int getTickleData(std::unique_ptr<unsigned char[]>& out, int& length);
  // 0 for a device request (at least 32 bytes, from the device, type 5).
  int isHidEventRequest(const unsigned char* bytes, int length) const;
  // 0 for an add/remove reply (at least 27 bytes, a reply, type 6).
  int isAddRemoveReply(const unsigned char* bytes, int length) const;
  // 1 unless a whole add/remove reply (28 bytes) is given; for one, 1 when
  // all four result bytes are non-zero, else 0. Nothing calls it.
  int isAddSuccess(const unsigned char* bytes, int length) const;
  // The 24-byte reply to a device request: its first 24 bytes as a reply
  // with a zero data length. 0, or 1 for a message below 24 bytes or
  // without memory.
  int getReportReply(std::unique_ptr<unsigned char[]>& reply, int& replyLength, const unsigned char* message,
                     int length);
  // The report record: the message without its first four bytes. 0; 1 for
  // a message below 5 bytes; 2 without memory.
  int getReportData(std::unique_ptr<unsigned char[]>& record, int& recordLength, const unsigned char* message,
                    int length);
};

}  // namespace demon
