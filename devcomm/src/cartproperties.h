// One cartridge slot as the printer described it, and the cartridge's ink
// tanks. A cartridge object copies the bytes it answers when it is built:
// it stays valid however the properties it came from change later (a new
// reply, an ink-level update, the properties object's end).
#pragma once

#include <vector>

#include "devcomm/deviceproperties.h"

class Property;

class TankLevel : public TankLevelIF {
 public:
  TankLevel(int level, CartPropertiesIF::Color color) : mColor(color), mLevel(level) {}
  ~TankLevel() override;
  int getLevel() override { return mLevel; }
  int getColor() override { return mColor; }

 private:
  CartPropertiesIF::Color mColor;
  int mLevel;  // percent as the printer reports it
};

class CartProperties : public CartPropertiesIF {
 public:
  // The thirteen properties a cartridge reads, in constructor order.
  enum Member {
    TYPE,
    AUTHENTICITY,
    ALIGN_INDICATOR,
    PRINTHEAD_ID,
    COCO,
    PART_NUMBER,
    END_OF_LIFE,
    PHYSICAL_SLOT,
    CARTRIDGE_STATUS,
    BLACK_LEVEL,
    CYAN_LEVEL,
    YELLOW_LEVEL,
    MAGENTA_LEVEL,
    MEMBER_COUNT
  };

  // Copies each property (null: absent) and builds the tanks.
  explicit CartProperties(const Property* const (&properties)[MEMBER_COUNT]);
  ~CartProperties() override;
  CartProperties(const CartProperties&) = delete;
  CartProperties& operator=(const CartProperties&) = delete;

  // First byte of the member, 0 when absent or empty.
  int getType() override;
  int getAuthenticity() override;
  int getAlignIndicator() override;
  int getEndOfLife() override;
  int getPhysicalSlot() override;
  int getCartridgeStatus() override;
  // Up to the first four bytes, big-endian; 0 when absent or empty.
  unsigned int getPrintheadID() override;
  unsigned int getPartNumber() override;
  // The colour-correction bytes (owned by this object) and their count;
  // null and 0 when there are none.
  unsigned char* getCoCo(unsigned int& size) override;
  int getNumOfTanks() override;
  // Owned by this object; null past the last tank.
  TankLevelIF* getTankLevel(unsigned int index) override;

 private:
  bool hasValue(Member m) const { return !mValues[m].empty(); }
  int firstByte(Member m) const;
  unsigned int firstFour(Member m) const;
  void buildTanks();
  void addTank(Member level, Color color);

  std::vector<unsigned char> mValues[MEMBER_COUNT];  // copies; empty when absent
  std::vector<TankLevel*> mTankLevels;  // owned, in the order built
};
