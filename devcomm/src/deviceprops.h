// What the printer says about itself: the triplets of its query-all reply,
// kept by identifier, and the answers of DevicePropertiesIF read from them.
//
// One object lives for the whole filter run and is shared: the job thread
// fills and reads it, the reader thread writes ink levels into it through
// the job engine's listener. One mutex guards the map; every read and
// write takes it. Pointer results point into the map and stay valid until
// a later set() of the same identifier or the object's end.
#pragma once

#include <map>
#include <mutex>

#include "devcomm/deviceproperties.h"

class Triplet;

// One stored triplet: identifier and a copy of its value bytes.
class Property {
 public:
  // `size` value bytes, zeroed.
  Property(int id, int size);
  ~Property();
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  int getId() const { return mId; }
  int getSize() const { return mSize; }
  unsigned char* getData() const { return mData; }
  // Copies getSize() bytes from p.
  void setData(const unsigned char* p);

 private:
  int mId;
  int mSize;
  unsigned char* mData;  // owned
};

// Property identifiers the library reads by name.
enum : int {
  PROP_PRINTER_IDENTIFIER = 0x10,
  PROP_PRINTER_STATUS = 0x11,
  PROP_PRINTER_ALERT_STATUS = 0x12,
  PROP_PRODUCT_IDENTIFIER = 0x13,
  PROP_PRINTHEAD_TECH = 0x19,
  PROP_CART_BASE = 0x110,    // slot s: PROP_CART_BASE + PROP_CART_STRIDE * s + the offsets below
  PROP_CART_STRIDE = 0x10,
  PROP_PRINTHEAD_STATUS = 0x180,
  PROP_BLACK_LEVEL = 0x427,
  PROP_CYAN_LEVEL = 0x428,
  PROP_MAGENTA_LEVEL = 0x429,
  PROP_YELLOW_LEVEL = 0x42A,
  PROP_PHOTO_LEVEL = 0x42B,
  PROP_PHOTO_LEVEL_2 = 0x42C,
  PROP_PHOTO_LEVEL_3 = 0x42D,
  PROP_TOTAL_PAGES = 0x440,
};

// Offsets of one slot's properties from its base.
enum : int {
  CART_TYPE = 0x0,
  CART_ALIGN_INDICATOR = 0x1,
  CART_PRINTHEAD_ID = 0x3,
  CART_COCO = 0x6,
  CART_AUTHENTICITY = 0x7,
  CART_PART_NUMBER = 0x8,
  CART_END_OF_LIFE = 0xA,
  CART_PHYSICAL_SLOT = 0xB,
  CART_STATUS = 0xD,
};

enum { CART_SLOTS = 4, ORVID_PRINTER_IDENTIFIER = 445 };

// Colour types isColor reports.
enum : int { TRICOLOR_COLORTYPE = 0, CYAN_COLORTYPE = 1, MAGENTA_COLORTYPE = 2, YELLOW_COLORTYPE = 3 };

// Cartridge status values (whole values compared).
enum : unsigned int {
  CART_STATUS_NO_ERROR = 0,
  CART_STATUS_INVALID = 0x10,
  CART_STATUS_MISSING = 0x20,
  CART_STATUS_AUTHENTICATION_FAILURE = 0x21,
};

class DeviceProperties : public DevicePropertiesIF {
 public:
  DeviceProperties();
  ~DeviceProperties() override;
  DeviceProperties(const DeviceProperties&) = delete;
  DeviceProperties& operator=(const DeviceProperties&) = delete;

  // Stores a copy of the triplet's value, replacing one of the same
  // identifier. The triplet must hold getTripletSize() readable bytes.
  void set(Triplet& t);
  // The property of that identifier, or null.
  Property* getProperty(int id);
  // Unsigned big-endian value of `count` bytes kept to 32 bits (the last
  // four remain); 0 for no bytes.
  static unsigned int CharToInt(const unsigned char* data, unsigned int count);

  unsigned int getPrinterIdentifier() override;
  unsigned int getPrinterStatus() override;
  // The two bytes class and code; null when absent or shorter than two.
  unsigned char* getPrinterAlertStatus() override;
  unsigned int getPrinterProductIdentifier() override;
  unsigned int getPrintheadTech() override;
  int getNumOfCarts() override;
  CartPropertiesIF* getCart(unsigned int slot) override;
  unsigned int getCMYKHorizontalAlignment() override;
  unsigned int getCMYKVerticalAlignment() override;
  unsigned int getDraftBlackBidiAlignment() override;
  unsigned int getDraftColorNearBidiAlignment() override;
  unsigned int getBlackBidiAlignment() override;
  unsigned int getColorNearBidiAlignment() override;
  unsigned int getPhotoNearBidiAlignment() override;
  unsigned int getColorVerticalBidiAlignment() override;
  unsigned int getColorFarBidiAlignment() override;
  unsigned int getPhotoFarBidiAlignment() override;
  unsigned int getPhotoVerticalBidiAlignment() override;
  unsigned int getCyanColorSkewAlignment() override;
  unsigned int getMagentaNormalBidiAlignment() override;
  unsigned int getYellowNormalBidiAlignment() override;
  unsigned int getColorPrintheadHeightAlignment() override;
  unsigned int getPhotoBlackSkewAlignment() override;
  unsigned int getCyanBestAlignment() override;
  unsigned int getMagentaBestAlignment() override;
  unsigned int getYellowBestAlignment() override;
  unsigned int getBlackBestAlignment() override;
  unsigned int getPhotoCyanBestAlignment() override;
  unsigned int getPrinterAlignmentBlackSkewAdjustment() override;
  unsigned int getPrinterAlignmentBlackSkewActivatorPattern() override;
  unsigned int getFrontTrayPaperType() override;
  unsigned int getRearTrayPaperType() override;
  unsigned int getActivePaperTray() override;
  unsigned int getDuplexerSupport() override;
  unsigned int getSecondTraySupport() override;
  unsigned int getDuplexButtonState() override;
  unsigned int getPaperPath() override;
  int getColorPlanes() override;
  unsigned int getPrintheadStatus() override;
  unsigned int getTotalPagesPrinted() override;
  bool isBlack(unsigned int type) override;
  bool isColor(unsigned int type, int& colorType) override;
  bool isPhoto(unsigned int type) override;
  bool isCartMissing(unsigned int status) override;
  bool isCartInvalid(unsigned int status) override;
  bool isCartAuthenticationFailure(unsigned int status) override;
  // Write into target's map (which must be a DeviceProperties; any other
  // object is refused): the level little-endian over the property's bytes,
  // at most four; a property target lacks is not created.
  void updateBlackInkLevels(DevicePropertiesIF* target, int level) override;
  void updateCyanInkLevels(DevicePropertiesIF* target, int level) override;
  void updateMagentaInkLevels(DevicePropertiesIF* target, int level) override;
  void updateYellowInkLevels(DevicePropertiesIF* target, int level) override;
  void updateTricolorInkLevels(DevicePropertiesIF* target, int level) override;
  int getPropertyLength(int id) override;
  unsigned char* getPropertyData(int id) override;
  // Every fixed getter reads through this one.
  unsigned int getPropertyValue(int id) override;

 private:
  // A fixed getter: the value of `id` with its entry and exit lines.
  unsigned int logged(int id, const char* name, bool namedLines);
  Property* findLocked(int id) const;
  static void updateLevels(DevicePropertiesIF* target, const int* ids, int count, int level);
  void storeLevel(int id, int level);

  mutable std::mutex mMutex;
  std::map<int, Property*> mProperties;  // owns every property
};
