/*
 * Turns a set of property pointers into a self-contained cartridge. The constructor copies the
 * bytes first, then buildTanks derives the tanks from the copied type byte and level bytes, so
 * that order must hold. After construction nothing here changes the copies or the tank list, and
 * the getters simply answer from them. Tanks are raw pointers that the destructor deletes, so a
 * tank or colour-correction pointer handed out dies with the cartridge.
 */
#include "cartproperties.h"

#include <new>

#include "deviceprops.h"
#include "hdlog.h"

namespace {

const char kSrc[] = "src/cartproperties";

using Member = CartProperties::Member;

struct TankOf {
  Member level;
  CartPropertiesIF::Color color;
};

// The tanks of a cartridge by the high nibble of its type byte. A kind
// whose level is missing falls back to the black rule; the 0xA tricolour
// (three tanks) does not.
struct TankRow {
  unsigned char nibble;
  std::vector<TankOf> tanks;
  bool blackWhenMissing;
};

// The table is built on the first call and shared afterwards; C++ makes that first initialisation
// thread-safe.
const std::vector<TankRow>& tankRows() {
  static const std::vector<TankRow> rows = {
      {0xA,
       {{CartProperties::CYAN_LEVEL, CartPropertiesIF::TANK_CYAN},
        {CartProperties::MAGENTA_LEVEL, CartPropertiesIF::TANK_MAGENTA},
        {CartProperties::YELLOW_LEVEL, CartPropertiesIF::TANK_YELLOW}},
       false},
      {0x5, {{CartProperties::CYAN_LEVEL, CartPropertiesIF::TANK_TRICOLOR}}, true},
      {0x7, {{CartProperties::CYAN_LEVEL, CartPropertiesIF::TANK_PHOTO}}, true},
      {0xB, {{CartProperties::CYAN_LEVEL, CartPropertiesIF::TANK_CYAN}}, true},
      {0xC, {{CartProperties::MAGENTA_LEVEL, CartPropertiesIF::TANK_MAGENTA}}, true},
      {0xD, {{CartProperties::YELLOW_LEVEL, CartPropertiesIF::TANK_YELLOW}}, true},
  };
  return rows;
}

// Wider than DeviceProperties::isBlack: 0xB., 0xD., 0xF. and a photo type
// without its photo level also carry black ink.
bool blackRule(int type) { return (type & 0x90) == 0x90 || (type & 0x30) == 0x30; }

}  // namespace

TankLevel::~TankLevel() = default;

CartProperties::CartProperties(const Property* const (&properties)[MEMBER_COUNT]) {
  for (int m = 0; m < MEMBER_COUNT; ++m) {
    const Property* p = properties[m];
    // Null and zero-length properties both leave an empty vector, which is what hasValue tests, so
    // the later code needs no separate absent flag.
    if (p && p->getSize() > 0) mValues[m].assign(p->getData(), p->getData() + p->getSize());
  }
  buildTanks();
}

CartProperties::~CartProperties() {
  for (TankLevel* t : mTankLevels) delete t;
  mTankLevels.clear();
}

int CartProperties::firstByte(Member m) const { return hasValue(m) ? mValues[m][0] : 0; }

// A shorter value gives the big-endian number of the bytes it has.
unsigned int CartProperties::firstFour(Member m) const {
  const std::vector<unsigned char>& v = mValues[m];
  unsigned int out = 0;
  // The bytes 12 34 give 0x1234, and a fifth byte or later is ignored.
  for (std::size_t i = 0; i < v.size() && i < 4; ++i) out = (out << 8) | v[i];
  return out;
}

// Only the first level byte is used. A tank with no level, or one that cannot be allocated, is
// skipped without leaving a gap: a 0xA cartridge lacking cyan has magenta at index 0.
void CartProperties::addTank(Member level, Color color) {
  if (!hasValue(level)) return;
  if (auto* t = new (std::nothrow) TankLevel(mValues[level][0], color)) mTankLevels.push_back(t);
}

void CartProperties::buildTanks() {
  if (!hasValue(TYPE)) return;
  const int type = mValues[TYPE][0];
  const unsigned char nibble = static_cast<unsigned char>(type >> 4);
  for (const TankRow& row : tankRows()) {
    if (row.nibble != nibble) continue;
    for (const TankOf& t : row.tanks) addTank(t.level, t.color);
    // Falling through to the black rule needs both an empty list and a row that permits it. Type
    // 0xB0 without a cyan level then tries black, because 0xB0 & 0x90 is 0x90; 0x50 and 0xC0 fail
    // both masks and end with no tank.
    if (!mTankLevels.empty() || !row.blackWhenMissing) return;
    break;
  }
  if (blackRule(type)) addTank(BLACK_LEVEL, TANK_BLACK);
}

int CartProperties::getType() {
  HDTRACE("ENTER: getType");
  int type = 0;
  if (hasValue(TYPE)) {
    HDTRACE("lets get carttype data");
    type = mValues[TYPE][0];
    HDTRACE("Cart Type is %d", type);
  }
  HDTRACE("Cart Type is %d", type);
  HDTRACE("EXIT: getType");
  return type;
}

int CartProperties::getAuthenticity() { return firstByte(AUTHENTICITY); }
int CartProperties::getAlignIndicator() { return firstByte(ALIGN_INDICATOR); }
int CartProperties::getEndOfLife() { return firstByte(END_OF_LIFE); }
int CartProperties::getPhysicalSlot() { return firstByte(PHYSICAL_SLOT); }
int CartProperties::getCartridgeStatus() { return firstByte(CARTRIDGE_STATUS); }
unsigned int CartProperties::getPrintheadID() { return firstFour(PRINTHEAD_ID); }
unsigned int CartProperties::getPartNumber() { return firstFour(PART_NUMBER); }

unsigned char* CartProperties::getCoCo(unsigned int& size) {
  HDTRACE("ENTER: getCoco");
  std::vector<unsigned char>& v = mValues[COCO];
  size = static_cast<unsigned int>(v.size());
  HDTRACE("EXIT: getCoco with size %d", size);
  return v.empty() ? nullptr : v.data();
}

int CartProperties::getNumOfTanks() { return static_cast<int>(mTankLevels.size()); }

TankLevelIF* CartProperties::getTankLevel(unsigned int index) {
  // The index is unsigned, so a negative argument converts to a huge value and also yields null.
  return index < mTankLevels.size() ? mTankLevels[index] : nullptr;
}
