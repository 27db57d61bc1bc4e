// The device object's property queries (query-all, power save, serial
// number, firmware version, colour-correction data) and the error checks it
// runs over every fresh query-all reply.
#include "deviceprops.h"
#include "hdc.h"
#include "hdlog.h"
#include "propertycommands.h"

namespace {

const char kSrc[] = "src/hdc";

const char kCallFailed[] = "call failed returning HDC_FAILED";
const char kIgnoring[] = "ignoring response";
const char kWaitExceeded[] = "wait exceeded exiting";

// Cartridge kinds, in the order of the table below.
enum Kind { MONO, TRICOLOR, CYAN, MAGENTA, YELLOW, PHOTO, KIND_COUNT };

// Error codes of one kind: cartridge errors (category 0x60) and empty ink
// by authenticity 6 and 7 (category 0x50). A photo cartridge has no
// cartridge codes.
struct KindCodes {
  unsigned char missing, invalid, authenticationFailed;
  unsigned char empty6, empty7;
  const char* inkLine;  // null: the level is not logged
};

// Indexed by Kind, so a row moved or added must match the enum. A row reads missing, invalid,
// authentication failed, then empty ink for authenticity 6 and 7: an invalid magenta cartridge is
// row 3 and gives {0x60, 0x2A}.
const KindCodes kKinds[KIND_COUNT] = {
    {0x20, 0x21, 0x22, 0x34, 0x35, "Mono InkLevel: %d"},
    {0x23, 0x24, 0x25, 0x3A, 0x3B, "Tricolor InkLevel: "},
    {0x26, 0x27, 0x28, 0x40, 0x41, "Cyan InkLevel: %d"},
    {0x29, 0x2A, 0x2B, 0x46, 0x47, "Magenta InkLevel: %d"},
    {0x2C, 0x2D, 0x2E, 0x4C, 0x4D, "Yellow InkLevel: %d"},
    {0x00, 0x00, 0x00, 0x52, 0x53, nullptr},
};

// First byte of the two-byte codes handed to processErrorCode. Zero is not a category here,
// because checkForErrors reads a zero first byte as "no error" and passes over the record.
enum : unsigned char {
  CAT_ERROR_CHECK = 0x11,
  CAT_INK = 0x50,
  CAT_CARTRIDGE = 0x60,
  CAT_PRINTHEAD = 0x70,
  CAT_OPERATOR_INTERVENTION = 0x90,
  CAT_PRINTER_STATUS = 0x91,
  CAT_WARNING = 0x93,
  CAT_SERVICE_REQUIRED = 0x94,
  CAT_COMMUNICATION = 0x95,
  CAT_POR = 0x96,
};

// Printer alert classes and the category each reports under.
struct AlertClass {
  unsigned char alertClass, category;
};
// Compared for equality, not as bit flags: an alert byte of 0x40 reports under CAT_WARNING, while
// 0xC0 fits no row and leaves no error.
const AlertClass kAlertClasses[] = {
    {0x80, CAT_OPERATOR_INTERVENTION},
    {0x40, CAT_WARNING},
    {0x20, CAT_SERVICE_REQUIRED},
    {0x01, CAT_POR},
};
const unsigned char kServiceCodeThatSkipsCartridges = 0x5C;

// Printhead status and its error code.
struct PrintheadError {
  unsigned int status;
  unsigned char code;
};
const PrintheadError kPrintheadErrors[] = {{0x10, 0x10}, {0x20, 0x11}};

enum { AUTHENTICITY_EMPTY_6 = 6, AUTHENTICITY_EMPTY_7 = 7 };

// The callers here use the result only as a yes or no and go on with the interface pointer. A null
// argument is refused too, since dynamic_cast of null gives null.
DeviceProperties* ours(DevicePropertiesIF* properties) {
  auto* dp = dynamic_cast<DeviceProperties*>(properties);
  if (!dp) HDTRACE("not this library's properties object; refused");
  return dp;
}

}  // namespace

// ---- queries --------------------------------------------------------------------------

HDCResult HDC::getDeviceProperties(DevicePropertiesIF* properties) {
  HDTRACE("ENTER: HDC::getDeviceProperties");
  // Refused before a command is created, so a foreign object costs no exchange with the printer.
  if (!ours(properties)) return exitWith("getDeviceProperties", HDC_FAILED);
  Cycle c{"getDeviceProperties", 4, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
          kCallFailed, kWaitExceeded, kIgnoring, false};
  c.busyLine = "We got a busy response.Returning HDC_BUSY";
  const HDCResult result = exchange(new NPAQueryAll(), c, [&](const NPA& reply) {
    return storeAndCheck(reply, properties);
  });
  // The colour-correction data is fetched whatever the query-all did.
  getCocoData(1, properties);
  getCocoData(2, properties);
  // The query-all alone decides the result; both colour-correction results are dropped, so a
  // failure there still leaves HDC_SUCCESS for the caller.
  return exitWith(c.name, result);
}

// The properties are filled first because the checks read them, not the reply. The pairs {0x11,
// 0x00} and {0x11, 0x01} bracket the errors reported in between. A fatal error does not change the
// return value; it is passed on through processErrorCode.
HDCResult HDC::storeAndCheck(const NPA& reply, DevicePropertiesIF* properties) {
  NPAQueryAll answer(&reply);
  answer.getDeviceProperties(properties);
  unsigned char start[2] = {CAT_ERROR_CHECK, 0x00};
  unsigned char end[2] = {CAT_ERROR_CHECK, 0x01};
  processErrorCode(start);
  checkForErrors(properties);
  processErrorCode(end);
  return HDC_SUCCESS;
}

// No reply: the printer went to sleep or away; both raise the
// communication error.
HDCResult HDC::powerSaveOn() {
  HDTRACE("ENTER: HDC::powerSaveOn");
  // Sends the same query-all as getDeviceProperties but with no handler, so storeAndCheck does not
  // see the reply. Both result slots hold HDC_FAILED, where the other queries here have
  // HDC_WAITEXCEEDED in the second.
  Cycle c{"powerSaveOn", 150, Match::DeepEquals, true, HDC_FAILED, HDC_FAILED,
          kCallFailed, kWaitExceeded, "not a powersaveon response", true};
  c.writtenLine = "successfully written the command. waiting for response";
  c.frameLine = "got a response";
  return exitWith(c.name, exchange(new NPAQueryAll(), c, nullptr));
}

// A reply whose triplet runs past its frame fails and leaves the text.
HDCResult HDC::getSerialNumber(std::string& serial) {
  HDTRACE("ENTER: HDC::getSerialNumber");
  const Cycle c{"getSerialNumber", 15, Match::Equals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                nullptr, nullptr, kIgnoring, false};
  return exitWith(c.name, exchange(new NPASerialNumber(), c, [&serial](const NPA& reply) {
                    NPASerialNumber answer(&reply);
                    if (!answer.hasSerialNumber()) return HDC_FAILED;
                    answer.getSerialNumber(serial);
                    return HDC_SUCCESS;
                  }));
}

// A reply too short for the four version bytes fails and leaves the text.
HDCResult HDC::getFWVersion(std::string& version) {
  HDTRACE("ENTER: HDC::getFWVersion");
  const Cycle c{"getFWVersion", 15, Match::Equals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, nullptr, kIgnoring, false};
  return exitWith(c.name, exchange(new NPAFWversion(), c, [&version](const NPA& reply) {
                    NPAFWversion answer(&reply);
                    if (!answer.hasVersion()) return HDC_FAILED;
                    answer.getFWversion(version);
                    return HDC_SUCCESS;
                  }));
}

HDCResult HDC::getCocoData(int cart, DevicePropertiesIF* properties) {
  HDTRACE("ENTER: HDC::getCocoData cart = %d", cart);
  if (!ours(properties)) return exitWith("getCocoData", HDC_FAILED);
  const Cycle c{"getCocoData", 15, Match::DeepEquals, true, HDC_FAILED, HDC_WAITEXCEEDED,
                kCallFailed, kWaitExceeded, kIgnoring, false};
  // The handler has no failing case: once a reply gets here the result is HDC_SUCCESS, whatever
  // getCocoData took from it.
  return exitWith(c.name, exchange(new NPACocoData(cart), c, [properties](const NPA& reply) {
                    NPACocoData(&reply).getCocoData(properties);
                    return HDC_SUCCESS;
                  }));
}

// ---- the error check --------------------------------------------------------------------

bool HDC::checkForErrors(DevicePropertiesIF* properties) {
  HDTRACE("ENTER: HDC::checkForErrors");
  // Starts at 0 for each reply, since the alert and printhead checks can only raise it. Both must
  // run before it is tested below; a flag left from the last reply would hide cartridge errors.
  mSkipCartridgeChecks = 0;
  checkForPrinterCommunicationErrors(properties);
  checkForPrinterAlertStatusErrors(properties);
  checkForPrinterStatusErrors(properties);
  checkForPrintheadErrors(properties);
  // Runs even when the cartridge checks are skipped, so the kept cartridges and positions describe
  // this reply and not an earlier one.
  setupCartridgeInfo(properties);
  if (mSkipCartridgeChecks != 1) {
    checkForCartridgeErrors(properties);
    checkForInkErrors();
  }
  bool fatal = false;
  // Records are reported in the order the checks added them, communication first and ink last. The
  // first one for which processErrorCode answers true ends the loop, and the records after it are
  // not reported.
  for (ErrorRecord& record : mErrorList) {
    if (record[0] == 0) continue;
    if (processErrorCode(record.data())) {
      fatal = true;
      break;
    }
  }
  // Emptied after a fatal stop as well; records left here would be reported again with the next
  // reply.
  mErrorList.clear();
  HDTRACE("EXIT: HDC::checkForErrors - ret=%d", fatal ? 1 : 0);
  return fatal;
}

// Adds one record either way, {0, 0} standing for no error. A product identifier of 0 gives {0x95,
// 0x01}, the same pair sendPacket raises after too many failed writes.
void HDC::checkForPrinterCommunicationErrors(DevicePropertiesIF* properties) {
  ErrorRecord r{0, 0};
  if (properties->getPrinterProductIdentifier() == 0) r = {CAT_COMMUNICATION, 0x01};
  mErrorList.push_back(r);
}

// The alert's second byte passes through as the code: {0x40, 0x07} becomes {0x93, 0x07}.
void HDC::checkForPrinterAlertStatusErrors(DevicePropertiesIF* properties) {
  ErrorRecord r{0, 0};
  // Two bytes, class and code; the properties answer null for fewer.
  if (const unsigned char* alert = properties->getPrinterAlertStatus()) {
    for (const AlertClass& a : kAlertClasses) {
      if (alert[0] != a.alertClass) continue;
      r = {a.category, alert[1]};
      // The code counts only within its own class: {0x20, 0x5C} becomes {0x94, 0x5C} and turns the
      // cartridge and ink checks off, while {0x40, 0x5C} is a plain warning and leaves them on.
      if (a.category == CAT_SERVICE_REQUIRED && alert[1] == kServiceCodeThatSkipsCartridges) mSkipCartridgeChecks = 1;
      break;
    }
  }
  mErrorList.push_back(r);
}

// Statuses 1 to 5 become the code as they are, so 3 gives {0x91, 0x03}. Zero and values above 5
// count as no error, which also keeps the cast to one byte lossless.
void HDC::checkForPrinterStatusErrors(DevicePropertiesIF* properties) {
  ErrorRecord r{0, 0};
  const unsigned int s = properties->getPrinterStatus();
  if (s >= 1 && s <= 5) r = {CAT_PRINTER_STATUS, static_cast<unsigned char>(s)};
  mErrorList.push_back(r);
}

// Status 0x10 gives {0x70, 0x10} and 0x20 gives {0x70, 0x11}. Either one also switches the
// cartridge and ink checks off, so no cartridge errors follow a printhead error.
void HDC::checkForPrintheadErrors(DevicePropertiesIF* properties) {
  ErrorRecord r{0, 0};
  const unsigned int h = properties->getPrintheadStatus();
  for (const PrintheadError& e : kPrintheadErrors) {
    if (h != e.status) continue;
    r = {CAT_PRINTHEAD, e.code};
    mSkipCartridgeChecks = 1;
  }
  mErrorList.push_back(r);
}

// ---- which slot holds which kind ----------------------------------------------------------

CartPropertiesIF** HDC::cartOf(int kind) {
  // Gives the address of the member, so callers can delete and replace the kept cartridge through
  // it. The order must be Kind's, here and in positionOf; kind is not range-checked and must lie
  // between MONO and PHOTO.
  CartPropertiesIF** carts[KIND_COUNT] = {&mMonoCart, &mTricolorCart, &mCyanCart,
                                          &mMagentaCart, &mYellowCart, &mPhotoCart};
  return carts[kind];
}

int* HDC::positionOf(int kind) {
  int* positions[KIND_COUNT] = {&mMonoPosition,    &mTricolorPosition, &mCyanPosition,
                                &mMagentaPosition, &mYellowPosition,   &mPhotoPosition};
  return positions[kind];
}

// The device object owns the kept cartridges. Each pointer is set to null after its delete, so
// keepCart's own delete or a second call here finds nothing to free twice.
void HDC::releaseKeptCarts() {
  for (int k = 0; k < KIND_COUNT; ++k) {
    delete *cartOf(k);
    *cartOf(k) = nullptr;
  }
}

// The kept object is a copy of the slot as it is now; it stays valid
// when later replies replace the properties.
void HDC::keepCart(int kind, DevicePropertiesIF* properties, int slot) {
  // Frees the copy of an earlier slot first: with black cartridges in slots 0 and 2, the copy of
  // slot 2 stays and mMonoPosition ends as 2.
  delete *cartOf(kind);
  *cartOf(kind) = properties->getCart(static_cast<unsigned int>(slot));
  *positionOf(kind) = slot;
}

// Orvid printers report a cartridge's state in its status byte; the
// others in its type byte.
void HDC::setupCartridgeInfo(DevicePropertiesIF* properties) {
  releaseKeptCarts();
  // -1 means no usable cartridge of this kind was found; the cartridge and ink checks read the
  // positions to tell which kinds are absent.
  for (int k = 0; k < KIND_COUNT; ++k) *positionOf(k) = -1;
  mColorCartType = TRICOLOR_COLORTYPE;
  const bool orvid = properties->getPrinterIdentifier() == ORVID_PRINTER_IDENTIFIER;
  const int n = properties->getNumOfCarts();
  for (int i = 0; i < n; ++i) {
    CartPropertiesIF* cart = properties->getCart(static_cast<unsigned int>(i));
    if (!cart) continue;
    unsigned int status = CART_STATUS_NO_ERROR;
    if (orvid) {
      HDTRACE("Get Orvid Cartridge Status");
      status = static_cast<unsigned int>(cart->getCartridgeStatus());
    } else {
      HDTRACE("Get Cartridge type for non-Orvid printer");
      const unsigned int t = static_cast<unsigned int>(cart->getType());
      if (properties->isCartMissing(t) || properties->isCartInvalid(t) || properties->isCartAuthenticationFailure(t)) {
        status = t;
      } else {
        HDTRACE("No cartridge error detected.  cartStatus=%d", 0);
      }
    }
    // Only a slot without a fault is kept. A faulty one gives its kind no position, which is how
    // checkForCartridgeErrors finds it later.
    if (status == CART_STATUS_NO_ERROR) {
      const unsigned int t = static_cast<unsigned int>(cart->getType());
      if (properties->isBlack(t)) {
        keepCart(MONO, properties, i);
      } else if (properties->isColor(t, mColorCartType)) {
        // Separate colour cartridges: the last one in slot order decides.
        const int kinds[] = {TRICOLOR, CYAN, MAGENTA, YELLOW};
        // The value becomes an index into kinds, so the range test keeps an unexpected one from
        // reading outside the array. The colour type constants must run in the array's order.
        if (mColorCartType >= TRICOLOR_COLORTYPE && mColorCartType <= YELLOW_COLORTYPE) {
          keepCart(kinds[mColorCartType], properties, i);
          // From here on the value only tells the sets apart, 0 for tricolour and 1 for separate
          // colours: a magenta cartridge, index 2, is kept as MAGENTA and then leaves 1.
          if (mColorCartType != TRICOLOR_COLORTYPE) mColorCartType = 1;
        }
      } else if (properties->isPhoto(t)) {
        keepCart(PHOTO, properties, i);
      }
    }
    // keepCart fetched an object of its own, so this delete does not touch the kept copy.
    delete cart;
  }
}

// ---- cartridge and ink checks ---------------------------------------------------------------

HDC::ErrorRecord HDC::cartridgeError(int kind, unsigned int status, DevicePropertiesIF* properties) {
  // Tested in the order missing, invalid, authentication failed, and the first match wins; a
  // status that fits none gives {0, 0}. PHOTO, whose codes here are zero, has no wrapper below.
  const KindCodes& k = kKinds[kind];
  if (properties->isCartMissing(status)) {
    HDTRACE("Cartridge is missing");
    return {CAT_CARTRIDGE, k.missing};
  }
  if (properties->isCartInvalid(status)) {
    HDTRACE("Cartridge is invalid");
    return {CAT_CARTRIDGE, k.invalid};
  }
  if (properties->isCartAuthenticationFailure(status)) {
    HDTRACE("Cartridge authentication failed");
    return {CAT_CARTRIDGE, k.authenticationFailed};
  }
  return {0, 0};
}

HDC::ErrorRecord HDC::checkMonoCartridgeError(unsigned int s, DevicePropertiesIF* p) { return cartridgeError(MONO, s, p); }
HDC::ErrorRecord HDC::checkTricolorCartridgeError(unsigned int s, DevicePropertiesIF* p) {
  return cartridgeError(TRICOLOR, s, p);
}
HDC::ErrorRecord HDC::checkCyanCartridgeError(unsigned int s, DevicePropertiesIF* p) { return cartridgeError(CYAN, s, p); }
HDC::ErrorRecord HDC::checkMagentaCartridgeError(unsigned int s, DevicePropertiesIF* p) {
  return cartridgeError(MAGENTA, s, p);
}
HDC::ErrorRecord HDC::checkYellowCartridgeError(unsigned int s, DevicePropertiesIF* p) {
  return cartridgeError(YELLOW, s, p);
}

// Charges the status of the first installed cartridge that the set-up did
// not recognise to every expected kind without a position.
void HDC::checkForCartridgeErrors(DevicePropertiesIF* properties) {
  // Example for a printer that is not Orvid: slot 0 holds a good black cartridge, slot 1 a type
  // byte meaning missing. Slot 0 is passed over, slot 1 stops the loop, and as mTricolorPosition
  // is -1 the record added is {0x60, 0x23}.
  const bool orvid = properties->getPrinterIdentifier() == ORVID_PRINTER_IDENTIFIER;
  const int n = properties->getNumOfCarts();
  for (int i = 0; i < n; ++i) {
    bool recognised = false;
    if (mColorCartType == 1) {
      recognised = i == mMonoPosition || i == mCyanPosition || i == mMagentaPosition || i == mYellowPosition;
    } else if (mColorCartType == 0) {
      // Beside a photo cartridge in another slot the tricolour slot does not count as recognised,
      // and neither does the photo slot.
      recognised = i == mMonoPosition || (i == mTricolorPosition && (mPhotoPosition == -1 || mPhotoPosition == i));
    }
    if (recognised) continue;
    unsigned int status = 0;
    if (CartPropertiesIF* cart = properties->getCart(static_cast<unsigned int>(i))) {
      if (orvid) status = static_cast<unsigned int>(cart->getCartridgeStatus());
      // For printers other than Orvid the status is still 0 here, so the type byte is used, as in
      // the set-up. A slot without a cartridge object keeps 0.
      if (status == 0) status = static_cast<unsigned int>(cart->getType());
      delete cart;
    }
    HDTRACE("isError is true");
    // One slot can add several records: with separate colours and only cyan recognised, mono,
    // magenta and yellow are each charged with this status.
    if (mMonoPosition == -1) mErrorList.push_back(checkMonoCartridgeError(status, properties));
    if (mColorCartType == 1) {
      if (mCyanPosition == -1) mErrorList.push_back(checkCyanCartridgeError(status, properties));
      if (mMagentaPosition == -1) mErrorList.push_back(checkMagentaCartridgeError(status, properties));
      if (mYellowPosition == -1) mErrorList.push_back(checkYellowCartridgeError(status, properties));
    } else if (mColorCartType == 0 && mTricolorPosition == -1) {
      mErrorList.push_back(checkTricolorCartridgeError(status, properties));
    }
    return;
  }
  // A printer that reports no slots ends here too.
  HDTRACE("isError is false");
  mErrorList.push_back({0, 0});
}

// With a photo cartridge the tricolour cartridge gets no ink test.
void HDC::checkForInkErrors() {
  // The positions decide, so a kind without a recognised cartridge gets no ink record; its absence
  // is left to checkForCartridgeErrors.
  if (mMonoPosition != -1) checkMonoInkError();
  if (mColorCartType == 1) {
    if (mCyanPosition != -1) checkCyanInkError();
    if (mMagentaPosition != -1) checkMagentaInkError();
    if (mYellowPosition != -1) checkYellowInkError();
  } else if (mColorCartType == 0) {
    if (mPhotoPosition != -1) {
      checkPhotoInkError();
    } else if (mTricolorPosition != -1) {
      checkTricolorInkError();
    }
  }
}

// An empty first tank counts only for authenticity 6 or 7.
void HDC::inkError(int kind) {
  const KindCodes& k = kKinds[kind];
  ErrorRecord r{0, 0};
  // Reads the copy kept by setupCartridgeInfo, not the properties, so the set-up must have run for
  // this reply. Without a cartridge or a first tank the record stays {0, 0}.
  CartPropertiesIF* cart = *cartOf(kind);
  TankLevelIF* tank = cart ? cart->getTankLevel(0) : nullptr;
  if (tank) {
    const int level = tank->getLevel();
    if (k.inkLine) HDTRACE(k.inkLine, level);
    // A cyan cartridge at level 0 with authenticity 7 gives {0x50, 0x41}; with authenticity 5 the
    // record stays {0, 0}.
    if (level <= 0) {
      const int authenticity = cart->getAuthenticity();
      if (authenticity == AUTHENTICITY_EMPTY_6) r = {CAT_INK, k.empty6};
      if (authenticity == AUTHENTICITY_EMPTY_7) r = {CAT_INK, k.empty7};
    }
  }
  mErrorList.push_back(r);
}

void HDC::checkMonoInkError() { inkError(MONO); }
void HDC::checkTricolorInkError() { inkError(TRICOLOR); }
void HDC::checkCyanInkError() { inkError(CYAN); }
void HDC::checkMagentaInkError() { inkError(MAGENTA); }
void HDC::checkYellowInkError() { inkError(YELLOW); }
void HDC::checkPhotoInkError() { inkError(PHOTO); }
