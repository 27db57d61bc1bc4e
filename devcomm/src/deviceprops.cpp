/*
 * Keeps the printer's triplets in a map by identifier and answers questions from it. set() fills
 * the map, the fixed getters read numbers through getPropertyValue, and getCart copies one slot's
 * properties into a separate cartridge object. Counting cartridges and choosing the plane count
 * build on those reads, while the ink updates overwrite stored bytes in place. The mutex is not
 * recursive: public readers lock it themselves, so they must not be called while it is held,
 * whereas findLocked expects it to be held already.
 */
#include "deviceprops.h"

#include <cstring>
#include <new>

#include "cartproperties.h"
#include "devcomm/hostdev.h"
#include "devcomm/npa.h"
#include "hdlog.h"

namespace {

const char kSrc[] = "src/deviceproperties";

// Just bits 4 to 7 count, so 0x5A gives 5 and higher bytes of a longer value have no effect.
unsigned int highNibble(unsigned int type) { return (type >> 4) & 0xF; }

}  // namespace

// ---- Property ---------------------------------------------------------------------

Property::Property(int id, int size) : mId(id), mSize(size > 0 ? size : 0), mData(nullptr) {
  if (mSize > 0) mData = new (std::nothrow) unsigned char[mSize]();
  // A failed allocation becomes an empty property, so a size above 0 guarantees a non-null buffer.
  // setData and the readers depend on that.
  if (!mData) mSize = 0;
}

Property::~Property() { delete[] mData; }

void Property::setData(const unsigned char* p) {
  if (p && mSize > 0) std::memcpy(mData, p, static_cast<std::size_t>(mSize));
}

// ---- storing and reading ------------------------------------------------------------

DeviceProperties::DeviceProperties() = default;

DeviceProperties::~DeviceProperties() {
  // The map holds raw pointers, so clearing it alone would leak the properties.
  for (auto& entry : mProperties) delete entry.second;
  mProperties.clear();
}

void DeviceProperties::set(Triplet& t) {
  // Allocation and copying happen before the lock is taken, which keeps the locked part down to
  // the map exchange. If the property object cannot be allocated, the old value stays.
  auto* p = new (std::nothrow) Property(t.getTripletId(), t.getTripletSize());
  if (!p) return;
  p->setData(t.getTripletData());
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mProperties.find(p->getId());
  if (it != mProperties.end()) {
    // Replacement frees the old bytes, so a pointer obtained earlier for this identifier is dead
    // from here on. storeLevel, by contrast, keeps the buffer.
    delete it->second;
    it->second = p;
  } else {
    mProperties[p->getId()] = p;
  }
}

// The caller must hold mMutex, and must keep holding it while it uses the result if another thread
// may call set().
Property* DeviceProperties::findLocked(int id) const {
  auto it = mProperties.find(id);
  return it == mProperties.end() ? nullptr : it->second;
}

Property* DeviceProperties::getProperty(int id) {
  std::lock_guard<std::mutex> lock(mMutex);
  return findLocked(id);
}

unsigned int DeviceProperties::CharToInt(const unsigned char* data, unsigned int count) {
  if (!data || count == 0) return 0;
  unsigned int acc = 0;
  // For 01 02 03 the accumulator goes 0x100, 0x10200, and the last byte makes it 0x10203. With
  // more than four bytes the earliest ones are shifted out of the top: AA 01 02 03 04 gives
  // 0x01020304.
  for (unsigned int i = 0; i + 1 < count; ++i) acc = (acc + data[i]) << 8;
  return acc + data[count - 1];
}

int DeviceProperties::getPropertyLength(int id) {
  std::lock_guard<std::mutex> lock(mMutex);
  const Property* p = findLocked(id);
  return p ? p->getSize() : 0;
}

unsigned char* DeviceProperties::getPropertyData(int id) {
  std::lock_guard<std::mutex> lock(mMutex);
  const Property* p = findLocked(id);
  return p ? p->getData() : nullptr;
}

unsigned int DeviceProperties::getPropertyValue(int id) {
  std::lock_guard<std::mutex> lock(mMutex);
  const Property* p = findLocked(id);
  // An absent property and a stored zero both give 0; getPropertyLength tells them apart, unless
  // the property is stored empty.
  return p ? CharToInt(p->getData(), static_cast<unsigned int>(p->getSize())) : 0;
}

// ---- fixed getters ------------------------------------------------------------------

unsigned int DeviceProperties::logged(int id, const char* name, bool namedLines) {
  // The name is used only when namedLines is true, which is why getters passing false can pass a
  // null name.
  if (namedLines) {
    HDTRACE("ENTER: %s", name);
  } else {
    HDTRACE("ENTER");
  }
  // getPropertyValue takes and releases the lock itself, so the trace lines are written without
  // it.
  const unsigned int ret = getPropertyValue(id);
  if (namedLines) {
    HDTRACE("EXIT: %s(), ret=%d", name, ret);
  } else {
    HDTRACE("EXIT ret=%X", ret);
  }
  return ret;
}

unsigned int DeviceProperties::getPrinterIdentifier() { return logged(PROP_PRINTER_IDENTIFIER, "getPrinterIdentifier", true); }
unsigned int DeviceProperties::getPrinterStatus() { return logged(PROP_PRINTER_STATUS, "getPrinterStatus", true); }
unsigned int DeviceProperties::getPrinterProductIdentifier() { return logged(PROP_PRODUCT_IDENTIFIER, "getPrinterProductIdentifier", true); }
unsigned int DeviceProperties::getPrintheadTech() { return logged(PROP_PRINTHEAD_TECH, "getPrintheadTech", true); }
unsigned int DeviceProperties::getCMYKHorizontalAlignment() { return logged(0x300, "getCMYKHorizontalAlignment", true); }
unsigned int DeviceProperties::getCMYKVerticalAlignment() { return logged(0x301, nullptr, false); }
unsigned int DeviceProperties::getDraftBlackBidiAlignment() { return logged(0x302, nullptr, false); }
unsigned int DeviceProperties::getDraftColorNearBidiAlignment() { return logged(0x303, nullptr, false); }
unsigned int DeviceProperties::getBlackBidiAlignment() { return logged(0x304, nullptr, false); }
unsigned int DeviceProperties::getColorNearBidiAlignment() { return logged(0x305, nullptr, false); }
unsigned int DeviceProperties::getPhotoNearBidiAlignment() { return logged(0x322, nullptr, false); }
unsigned int DeviceProperties::getColorVerticalBidiAlignment() { return logged(0x306, nullptr, false); }
unsigned int DeviceProperties::getColorFarBidiAlignment() { return logged(0x307, nullptr, false); }
unsigned int DeviceProperties::getPhotoFarBidiAlignment() { return logged(0x328, nullptr, false); }
unsigned int DeviceProperties::getPhotoVerticalBidiAlignment() { return logged(0x329, nullptr, false); }
unsigned int DeviceProperties::getCyanColorSkewAlignment() { return logged(0x384, nullptr, false); }
unsigned int DeviceProperties::getMagentaNormalBidiAlignment() { return logged(0x385, nullptr, false); }
unsigned int DeviceProperties::getYellowNormalBidiAlignment() { return logged(0x386, nullptr, false); }
unsigned int DeviceProperties::getColorPrintheadHeightAlignment() { return logged(0x387, nullptr, false); }
unsigned int DeviceProperties::getPhotoBlackSkewAlignment() { return logged(0x388, nullptr, false); }
unsigned int DeviceProperties::getCyanBestAlignment() { return logged(0x389, nullptr, false); }
unsigned int DeviceProperties::getMagentaBestAlignment() { return logged(0x38A, nullptr, false); }
unsigned int DeviceProperties::getYellowBestAlignment() { return logged(0x38B, nullptr, false); }
unsigned int DeviceProperties::getBlackBestAlignment() { return logged(0x38C, nullptr, false); }
unsigned int DeviceProperties::getPhotoCyanBestAlignment() { return logged(0x38D, nullptr, false); }
unsigned int DeviceProperties::getPrinterAlignmentBlackSkewAdjustment() { return logged(0x382, nullptr, false); }
unsigned int DeviceProperties::getPrinterAlignmentBlackSkewActivatorPattern() { return logged(0x381, nullptr, false); }
unsigned int DeviceProperties::getFrontTrayPaperType() { return logged(0x502, nullptr, false); }
unsigned int DeviceProperties::getRearTrayPaperType() { return logged(0x503, nullptr, false); }
unsigned int DeviceProperties::getActivePaperTray() { return logged(0x504, nullptr, false); }
unsigned int DeviceProperties::getDuplexerSupport() { return logged(0x521, nullptr, false); }
unsigned int DeviceProperties::getSecondTraySupport() { return logged(0x522, nullptr, false); }
unsigned int DeviceProperties::getDuplexButtonState() { return logged(0x526, nullptr, false); }
unsigned int DeviceProperties::getPaperPath() { return logged(0x52B, nullptr, false); }
// This getter and the next skip logged(), so they read the same way but write no trace lines.
unsigned int DeviceProperties::getPrintheadStatus() { return getPropertyValue(PROP_PRINTHEAD_STATUS); }
unsigned int DeviceProperties::getTotalPagesPrinted() { return getPropertyValue(PROP_TOTAL_PAGES); }

unsigned char* DeviceProperties::getPrinterAlertStatus() {
  HDTRACE("ENTER: getPrinterAlertStatus");
  unsigned char* ret = nullptr;
  {
    // The inner block releases the lock before the exit trace.
    std::lock_guard<std::mutex> lock(mMutex);
    const Property* p = findLocked(PROP_PRINTER_ALERT_STATUS);
    // Class and code are two bytes; fewer is no alert.
    if (p && p->getSize() >= 2) ret = p->getData();
  }
  HDTRACE("EXIT: getPrinterAlertStatus(), ret=%s", ret ? "set" : "none");
  return ret;
}

// ---- cartridges ---------------------------------------------------------------------

// Slots report in order from 0: a slot counts when its physical-slot value
// is not 0.
int DeviceProperties::getNumOfCarts() {
  HDTRACE("ENTER:getNumOfCarts");
  int ret = 0;
  for (int s = 0; s < CART_SLOTS; ++s) {
    // For slot 2 the identifier is 0x110 + 0x20 + 0xB = 0x13B. An absent property reads as 0 and
    // so does not count. getColorPlanes uses the total as its upper slot limit, which works
    // because occupied slots come first.
    if (getPropertyValue(PROP_CART_BASE + PROP_CART_STRIDE * s + CART_PHYSICAL_SLOT) != 0) ++ret;
  }
  HDTRACE("EXIT:getNumOfCarts - ret=%d", ret);
  return ret;
}

// The caller owns the result and must delete it, as getColorPlanes does. The result is null for a
// slot of 4 or more, for a slot without a type property, and when allocation fails.
CartPropertiesIF* DeviceProperties::getCart(unsigned int slot) {
  HDTRACE("ENTER: getCart");
  CartPropertiesIF* cart = nullptr;
  if (slot < CART_SLOTS) {
    HDTRACE("case %d", slot);
    const int b = PROP_CART_BASE + PROP_CART_STRIDE * static_cast<int>(slot);
    // This read locks the mutex on its own, so it has to come before the lock below; inside it,
    // the thread would block on itself.
    const bool photo = highNibble(getPropertyValue(b + CART_TYPE)) == 7;
    // The entries must follow the order of CartProperties::Member, where yellow comes before
    // magenta. A photo cartridge gets the photo levels in the colour positions, so the photo row
    // of the tank table, which reads CYAN_LEVEL, finds PROP_PHOTO_LEVEL there.
    const int ids[CartProperties::MEMBER_COUNT] = {
        b + CART_TYPE,          b + CART_AUTHENTICITY, b + CART_ALIGN_INDICATOR, b + CART_PRINTHEAD_ID,
        b + CART_COCO,          b + CART_PART_NUMBER,  b + CART_END_OF_LIFE,     b + CART_PHYSICAL_SLOT,
        b + CART_STATUS,        PROP_BLACK_LEVEL,      photo ? PROP_PHOTO_LEVEL : PROP_CYAN_LEVEL,
        photo ? PROP_PHOTO_LEVEL_3 : PROP_YELLOW_LEVEL, photo ? PROP_PHOTO_LEVEL_2 : PROP_MAGENTA_LEVEL,
    };
    std::lock_guard<std::mutex> lock(mMutex);
    // Presence of the type property decides, not its value: an empty one still gives a cartridge,
    // with type 0 and no tanks.
    if (findLocked(b + CART_TYPE)) {
      const Property* props[CartProperties::MEMBER_COUNT];
      for (int m = 0; m < CartProperties::MEMBER_COUNT; ++m) props[m] = findLocked(ids[m]);
      // The constructor copies the bytes while the lock is held, so set() and storeLevel cannot
      // change or free them midway. Afterwards the cartridge no longer needs the map.
      cart = new (std::nothrow) CartProperties(props);
    }
  }
  HDTRACE("EXIT: getCart");
  return cart;
}

// The plane count of the lock command: 1 for black alone, 3 for colour
// from one tricolour (or three separate) cartridges without black or with
// a photo cartridge, 4 for all else.
int DeviceProperties::getColorPlanes() {
  HDTRACE("ENTER");
  // Four is the answer when no cartridge is counted or no rule below matches.
  int ret = 4;
  const int n = getNumOfCarts();
  if (n != 0) {
    int black = 0, photo = 0;
    int colour[4] = {0, 0, 0, 0};  // by colour type
    for (int s = 0; s < n; ++s) {
      CartPropertiesIF* cart = getCart(static_cast<unsigned int>(s));
      if (!cart) continue;
      const unsigned int t = static_cast<unsigned int>(cart->getType());
      // The cartridge was a copy made for this call; once its type is read it must be freed, or
      // each pass would leak one.
      delete cart;
      // isColor leaves its output alone for a type that is not a colour, so -1 marks that nothing
      // was reported.
      int colourType = -1;
      if (isBlack(t)) ++black;
      if (isPhoto(t)) ++photo;
      if (isColor(t, colourType) && colourType >= 0 && colourType < 4) ++colour[colourType];
    }
    // Separate cyan, magenta and yellow cartridges count as one tricolour, so the rules below need
    // a single case for both layouts.
    if (colour[CYAN_COLORTYPE] + colour[MAGENTA_COLORTYPE] + colour[YELLOW_COLORTYPE] == 3) ++colour[TRICOLOR_COLORTYPE];
    const int tricolour = colour[TRICOLOR_COLORTYPE];
    // Type 0x90 alone gives 1 and 0x50 alone gives 3. Adding 0x70 to 0x50 still gives 3, since a
    // photo type does not count as black. With 0x90 and 0x50 together neither rule matches and the
    // answer stays 4.
    if (black == 1 && tricolour == 0) {
      ret = 1;
    } else if (tricolour == 1 && (black == 0 || photo == 1)) {
      ret = 3;
    }
  }
  HDTRACE("EXIT ret=%X", ret);
  return ret;
}

// ---- type and status tests ----------------------------------------------------------

bool DeviceProperties::isBlack(unsigned int type) {
  const unsigned int n = highNibble(type);
  return n == 0x3 || n == 0x9;
}

// Types 0x5. and 0xA. both report tricolour, although CartProperties builds one tank for the
// former and up to three for the latter. On false, colorType keeps the caller's value, so it must
// be initialised if it is read regardless.
bool DeviceProperties::isColor(unsigned int type, int& colorType) {
  switch (highNibble(type)) {
    case 0x5:
    case 0xA:
      colorType = TRICOLOR_COLORTYPE;
      return true;
    case 0xB:
      colorType = CYAN_COLORTYPE;
      return true;
    case 0xC:
      colorType = MAGENTA_COLORTYPE;
      return true;
    case 0xD:
      colorType = YELLOW_COLORTYPE;
      return true;
    default:
      return false;
  }
}

bool DeviceProperties::isPhoto(unsigned int type) { return highNibble(type) == 0x7; }
// The status is compared whole, so 0x21 is an authentication failure and not also a missing
// cartridge.
bool DeviceProperties::isCartMissing(unsigned int status) { return status == CART_STATUS_MISSING; }
bool DeviceProperties::isCartInvalid(unsigned int status) { return status == CART_STATUS_INVALID; }
bool DeviceProperties::isCartAuthenticationFailure(unsigned int status) {
  return status == CART_STATUS_AUTHENTICATION_FAILURE;
}

// ---- ink-level updates --------------------------------------------------------------

void DeviceProperties::storeLevel(int id, int level) {
  std::lock_guard<std::mutex> lock(mMutex);
  Property* p = findLocked(id);
  if (!p) return;
  const unsigned int v = static_cast<unsigned int>(level);
  // The low byte goes first because a tank takes its level from byte 0: level 75 over two bytes
  // becomes 4B 00, and a cartridge built afterwards shows 75. Bytes past the fourth keep their old
  // values. Cartridges built earlier hold copies and do not change.
  for (int i = 0; i < p->getSize() && i < 4; ++i) p->getData()[i] = static_cast<unsigned char>(v >> (8 * i));
}

void DeviceProperties::updateLevels(DevicePropertiesIF* target, const int* ids, int count, int level) {
  // A null target also fails the cast and takes the refusal path.
  auto* props = dynamic_cast<DeviceProperties*>(target);
  if (!props) {
    HDTRACE("ink level update refused: the target is not this library's properties");
    return;
  }
  // storeLevel runs on the target, so it is the target's mutex that is locked, once for each
  // identifier; this object's own map is untouched unless it is the target.
  for (int i = 0; i < count; ++i) props->storeLevel(ids[i], level);
}

void DeviceProperties::updateBlackInkLevels(DevicePropertiesIF* target, int level) {
  static const int ids[] = {PROP_BLACK_LEVEL};
  updateLevels(target, ids, 1, level);
}

void DeviceProperties::updateCyanInkLevels(DevicePropertiesIF* target, int level) {
  static const int ids[] = {PROP_CYAN_LEVEL};
  updateLevels(target, ids, 1, level);
}

void DeviceProperties::updateMagentaInkLevels(DevicePropertiesIF* target, int level) {
  static const int ids[] = {PROP_MAGENTA_LEVEL};
  updateLevels(target, ids, 1, level);
}

void DeviceProperties::updateYellowInkLevels(DevicePropertiesIF* target, int level) {
  static const int ids[] = {PROP_YELLOW_LEVEL};
  updateLevels(target, ids, 1, level);
}

// One level stands for the whole cartridge, so cyan, magenta and yellow receive the same number.
void DeviceProperties::updateTricolorInkLevels(DevicePropertiesIF* target, int level) {
  static const int ids[] = {PROP_CYAN_LEVEL, PROP_MAGENTA_LEVEL, PROP_YELLOW_LEVEL};
  updateLevels(target, ids, 3, level);
}

// ---- C entry points -----------------------------------------------------------------

extern "C" DevicePropertiesIF* hdc_createInstanceDeviceProperties() { return new (std::nothrow) DeviceProperties(); }

// Deleting through the interface runs the DeviceProperties destructor because the base destructor
// is virtual, and a null pointer does nothing. Pointers obtained from the object end with it, but
// cartridges from getCart live on until their owner deletes them.
extern "C" void hdc_deleteInstanceDeviceProperties(DevicePropertiesIF* properties) { delete properties; }
