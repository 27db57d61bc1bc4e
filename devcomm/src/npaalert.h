// What the printer reports unasked: a view on a received frame that tells
// the alert kinds apart and reads the device-status alert's body. Every
// field lying beyond the end of the frame reads as 0.
//
//   alert            offsets 4, 5, 6     (all need length field > 4)
//   power-on reset   FF 01 00
//   busy             FF 80 00
//   device status    F0 73 01
//
// Device-status body: alert type at 13..14 (big-endian; 0 when the length
// field is 14 or less); type 1: category and code at 22 and 23; type 2: at
// 24 and 25; other types: 0 and 0. A page-eject alert is a device-status
// alert with 40 15 at offsets 24 and 25 (whatever its type) whose frame
// goes on past offset 25: its page-eject triplets (count at 15..16) start
// at offset 26.
#pragma once

#include "devcomm/npa.h"

class NPAAlert : public NPACommandwithTriplets {
 public:
  // A view on `frame`'s bytes (not owned, bounded by the frame); null gives
  // an empty view that is no alert.
  explicit NPAAlert(const NPA* frame);
  ~NPAAlert() override;

  bool isPORalert() const;
  bool isBusyAlert() const;
  bool isDSAlert() const;
  bool isPageEjectAlert() const;

  int getAlertType() const;
  unsigned char getAlertCategory() const;
  // The alert code byte.
  unsigned char getAlertIdentifier() const;
  // Category and code as one big-endian 16-bit value.
  unsigned short getAlertCode() const;

 private:
  bool isAlert(unsigned char command, unsigned char sub) const;
  unsigned char byteOr0(unsigned int offset) const;
  // Offset of the category byte for the alert type; 0 for none.
  unsigned int categoryOffset() const;
};
