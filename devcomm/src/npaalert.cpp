/*
 * Classifies a received frame by its command bytes and reads the alert's type, category and code
 * at offsets that depend on the type. Reads go through byteOr0, so short frames need no separate
 * handling in the getters.
 */
#include "npaalert.h"

// The bytes are borrowed, so `frame` must stay alive as long as this view.
NPAAlert::NPAAlert(const NPA* frame) : NPACommandwithTriplets() {
  if (frame && frame->getNPAFrame()) setFrame(frame->getNPAFrame(), frame->getFrameSize(), false);
}

NPAAlert::~NPAAlert() = default;

unsigned char NPAAlert::byteOr0(unsigned int offset) const {
  unsigned char v = 0;
  byteAt(offset, v);
  return v;
}

bool NPAAlert::isAlert(unsigned char command, unsigned char sub) const {
  return mFrame && getLengthField() > 4 && getFrameSize() > 6 && byteOr0(4) == command && byteOr0(5) == sub &&
         byteOr0(6) == (command == 0xF0 ? 0x01 : 0x00);
}

bool NPAAlert::isPORalert() const { return isAlert(0xFF, 0x01); }

bool NPAAlert::isBusyAlert() const { return isAlert(0xFF, 0x80); }

bool NPAAlert::isDSAlert() const { return isAlert(0xF0, 0x73); }

bool NPAAlert::isPageEjectAlert() const {
  return isDSAlert() && getFrameSize() > 26 && byteOr0(24) == 0x40 && byteOr0(25) == 0x15;
}

int NPAAlert::getAlertType() const {
  if (!mFrame || getLengthField() <= 14) return 0;
  return (byteOr0(13) << 8) | byteOr0(14);
}

// 0 can stand for "none" because offset 0 is the start byte, never a category.
unsigned int NPAAlert::categoryOffset() const {
  switch (getAlertType()) {
    case 1:
      return 22;
    case 2:
      return 24;
    default:
      return 0;
  }
}

unsigned char NPAAlert::getAlertCategory() const {
  const unsigned int at = categoryOffset();
  return at ? byteOr0(at) : 0;
}

unsigned char NPAAlert::getAlertIdentifier() const {
  const unsigned int at = categoryOffset();
  return at ? byteOr0(at + 1) : 0;
}

// Category 02 and code 01 give 0x0201.
unsigned short NPAAlert::getAlertCode() const {
  return static_cast<unsigned short>((getAlertCategory() << 8) | getAlertIdentifier());
}
