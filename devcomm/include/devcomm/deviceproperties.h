// The property interfaces of the printer, its cartridges and their ink
// tanks. The loading program (the print filter) declares and exports them:
// their constructors, destructors and type information live in the static
// library cvn_devprops, which every loading program links and exports
// through devprops.dynlist, so the device library and the job engine bind
// to the program's one copy.
//
// A property value is an unsigned big-endian number of the property's bytes
// kept to 32 bits; an absent property reads as 0 (null for pointers).
#pragma once

class DevicePropertiesIF;

// One ink tank of a cartridge.
class TankLevelIF {
 public:
  TankLevelIF();
  virtual ~TankLevelIF();
  virtual int getLevel() = 0;
  virtual int getColor() = 0;
};

// One installed cartridge. Whoever gets one from DevicePropertiesIF::getCart
// deletes it through this base.
class CartPropertiesIF {
 public:
  // The colour of an ink tank; 32 bits, passed by value.
  enum Color : int {
    TANK_TRICOLOR = 0,
    TANK_BLACK = 1,
    TANK_CYAN = 2,
    TANK_YELLOW = 3,
    TANK_MAGENTA = 4,
    TANK_PHOTO = 5,
  };

  CartPropertiesIF();
  virtual ~CartPropertiesIF();
  virtual int getType() = 0;
  virtual int getAuthenticity() = 0;
  virtual int getAlignIndicator() = 0;
  virtual unsigned int getPrintheadID() = 0;
  virtual unsigned char* getCoCo(unsigned int& size) = 0;
  virtual unsigned int getPartNumber() = 0;
  virtual int getEndOfLife() = 0;
  virtual int getPhysicalSlot() = 0;
  virtual int getCartridgeStatus() = 0;
  virtual int getNumOfTanks() = 0;
  virtual TankLevelIF* getTankLevel(unsigned int index) = 0;
};

// What the printer reports about itself, in slot order.
class DevicePropertiesIF {
 public:
  DevicePropertiesIF();
  virtual ~DevicePropertiesIF();
  virtual unsigned int getPrinterIdentifier() = 0;
  virtual unsigned int getPrinterStatus() = 0;
  virtual unsigned char* getPrinterAlertStatus() = 0;
  virtual unsigned int getPrinterProductIdentifier() = 0;
  virtual unsigned int getPrintheadTech() = 0;
  virtual int getNumOfCarts() = 0;
  virtual CartPropertiesIF* getCart(unsigned int slot) = 0;
  virtual unsigned int getCMYKHorizontalAlignment() = 0;
  virtual unsigned int getCMYKVerticalAlignment() = 0;
  virtual unsigned int getDraftBlackBidiAlignment() = 0;
  virtual unsigned int getDraftColorNearBidiAlignment() = 0;
  virtual unsigned int getBlackBidiAlignment() = 0;
  virtual unsigned int getColorNearBidiAlignment() = 0;
  virtual unsigned int getPhotoNearBidiAlignment() = 0;
  virtual unsigned int getColorVerticalBidiAlignment() = 0;
  virtual unsigned int getColorFarBidiAlignment() = 0;
  virtual unsigned int getPhotoFarBidiAlignment() = 0;
  virtual unsigned int getPhotoVerticalBidiAlignment() = 0;
  virtual unsigned int getCyanColorSkewAlignment() = 0;
  virtual unsigned int getMagentaNormalBidiAlignment() = 0;
  virtual unsigned int getYellowNormalBidiAlignment() = 0;
  virtual unsigned int getColorPrintheadHeightAlignment() = 0;
  virtual unsigned int getPhotoBlackSkewAlignment() = 0;
  virtual unsigned int getCyanBestAlignment() = 0;
  virtual unsigned int getMagentaBestAlignment() = 0;
  virtual unsigned int getYellowBestAlignment() = 0;
  virtual unsigned int getBlackBestAlignment() = 0;
  virtual unsigned int getPhotoCyanBestAlignment() = 0;
  virtual unsigned int getPrinterAlignmentBlackSkewAdjustment() = 0;
  virtual unsigned int getPrinterAlignmentBlackSkewActivatorPattern() = 0;
  virtual unsigned int getFrontTrayPaperType() = 0;
  virtual unsigned int getRearTrayPaperType() = 0;
  virtual unsigned int getActivePaperTray() = 0;
  virtual unsigned int getDuplexerSupport() = 0;
  virtual unsigned int getSecondTraySupport() = 0;
  virtual unsigned int getDuplexButtonState() = 0;
  virtual unsigned int getPaperPath() = 0;
  virtual int getColorPlanes() = 0;
  virtual unsigned int getPrintheadStatus() = 0;
  virtual unsigned int getTotalPagesPrinted() = 0;
  virtual bool isBlack(unsigned int type) = 0;
  virtual bool isColor(unsigned int type, int& colorType) = 0;
  virtual bool isPhoto(unsigned int type) = 0;
  virtual bool isCartMissing(unsigned int status) = 0;
  virtual bool isCartInvalid(unsigned int status) = 0;
  virtual bool isCartAuthenticationFailure(unsigned int status) = 0;
  virtual void updateBlackInkLevels(DevicePropertiesIF* target, int level) = 0;
  virtual void updateCyanInkLevels(DevicePropertiesIF* target, int level) = 0;
  virtual void updateMagentaInkLevels(DevicePropertiesIF* target, int level) = 0;
  virtual void updateYellowInkLevels(DevicePropertiesIF* target, int level) = 0;
  virtual void updateTricolorInkLevels(DevicePropertiesIF* target, int level) = 0;
  virtual int getPropertyLength(int id) = 0;
  virtual unsigned char* getPropertyData(int id) = 0;
  virtual unsigned int getPropertyValue(int id) = 0;
};
