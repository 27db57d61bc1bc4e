// Device, cartridge and tank properties filled from query-all replies, the
// single-triplet answers (serial number, firmware version, colour
// correction), and the error check over properties, without a printer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "cartproperties.h"
#include "deviceprops.h"
#include "devcomm/hostdev.h"
#include "hostdevtest.h"
#include "propertycommands.h"
#include "propertygetters.h"

namespace {

using printersim::Bytes;

// One property as a triplet carries it. The size byte is derived from the value, so a value may
// have at most 255 bytes.
struct Item {
  int id;
  Bytes value;
};
using Items = std::vector<Item>;

Bytes repeated(uint8_t b, size_t n) { return Bytes(n, b); }

// A query-all reply: command 03 01, data 00 00, the count, the triplets.
Bytes queryAllReply(const Items& items) {
  // The count and each identifier are big-endian. Identifier 0x10 with the value 01 BD goes out as
  // 00 10 02 01 BD. No check is made for duplicates or order; the items are sent as listed.
  Bytes body = {0x40, 0x03, 0x01, 0x00, 0x00, static_cast<uint8_t>(items.size() >> 8),
                static_cast<uint8_t>(items.size())};
  for (const Item& i : items) {
    body.push_back(static_cast<uint8_t>(i.id >> 8));
    body.push_back(static_cast<uint8_t>(i.id));
    body.push_back(static_cast<uint8_t>(i.value.size()));
    body.insert(body.end(), i.value.begin(), i.value.end());
  }
  return printersim::frameOf(body);
}

// A single-triplet reply of command and sub-command: the triplet at offset
// 8 (its size byte as given, the value bytes the frame holds).
Bytes singleReply(uint8_t cmd, uint8_t sub, int id, uint8_t size, const Bytes& value) {
  // The size is a parameter of its own, not value.size(), so a case can claim more bytes than the
  // frame holds, such as size 9 with four bytes behind it.
  Bytes body = {0x40, cmd, sub, 0x00, 0x00, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), size};
  body.insert(body.end(), value.begin(), value.end());
  return printersim::frameOf(body);
}

// The reply goes in through the query-all answer, as from the printer.
void fill(DeviceProperties& p, const Items& items) {
  Bytes f = queryAllReply(items);
  NPA view(f.data(), static_cast<unsigned>(f.size()));
  NPAQueryAll answer(&view);
  // ASSERT_TRUE leaves only this helper when it fails: the test is marked as failed, but the
  // calling test carries on with unfilled properties.
  ASSERT_TRUE(answer.getDeviceProperties(&p));
}

Bytes dataOf(DevicePropertiesIF& p, int id) {
  // An absent property and one of length zero both come back as empty Bytes. Where the difference
  // matters, a test has to look at getPropertyData itself.
  const unsigned char* d = p.getPropertyData(id);
  return d ? Bytes(d, d + p.getPropertyLength(id)) : Bytes();
}

// ---- values -----------------------------------------------------------------------------

TEST(DeviceProperties, ValuesAreBigEndianOfTheBytesTheyHave) {
  struct Case {
    Bytes bytes;
    unsigned value;
  };
  // Earlier bytes weigh more: 01 BD is 1 * 256 + 189 = 445. With five bytes the first is shifted
  // out of the 32 bits, which leaves 02 03 04 05.
  const Case cases[] = {
      {{0x01, 0xBD}, 445},
      {{0x05}, 5},
      {{0x01, 0x02, 0x03, 0x04, 0x05}, 0x02030405},  // the last four remain
      {{}, 0},                                       // nothing to read
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    DeviceProperties p;
    fill(p, {{0x10, c.bytes}});
    // The same bytes are converted twice, once through a stored property and once by CharToInt
    // directly, and the two must agree. The stored length stays the full one, five for the
    // five-byte case, though four bytes count.
    EXPECT_EQ(p.getPrinterIdentifier(), c.value);
    EXPECT_EQ(p.getPropertyLength(0x10), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(DeviceProperties::CharToInt(c.bytes.data(), static_cast<unsigned>(c.bytes.size())), c.value);
  }
  // Without any reply a value reads as 0, just like a stored zero; the null data pointer is what
  // tells that the property is absent.
  DeviceProperties empty;
  EXPECT_EQ(empty.getPrinterIdentifier(), 0u);
  EXPECT_EQ(empty.getPropertyData(0x10), nullptr);
  EXPECT_EQ(empty.getPrinterAlertStatus(), nullptr);
}

TEST(DeviceProperties, ALaterReplyReplacesValueAndLengthAndKeepsTheRest) {
  DeviceProperties p;
  fill(p, {{0x10, {0x01, 0xBD}}, {0x11, {0x03}}});
  // The new value is shorter than the old one. If the length or the old second byte survived, 07
  // BD would read as 1981 instead of 7. Property 0x11 is not in this reply and must keep its 3.
  fill(p, {{0x10, {0x07}}});
  EXPECT_EQ(p.getPrinterIdentifier(), 7u);
  EXPECT_EQ(p.getPropertyLength(0x10), 1);
  EXPECT_EQ(p.getPrinterStatus(), 3u);
}

TEST(DeviceProperties, AlertStatusNeedsBothBytes) {
  // The getter returns a bare pointer with no length, and its callers read two bytes behind it.
  // With zero or one byte stored it therefore answers null.
  for (const Bytes& b : {Bytes{}, Bytes{0x20}}) {
    DeviceProperties p;
    fill(p, {{0x12, b}});
    EXPECT_EQ(p.getPrinterAlertStatus(), nullptr);
  }
  DeviceProperties p;
  fill(p, {{0x12, {0x20, 0x5C}}});
  ASSERT_NE(p.getPrinterAlertStatus(), nullptr);
  EXPECT_EQ(Bytes(p.getPrinterAlertStatus(), p.getPrinterAlertStatus() + 2), (Bytes{0x20, 0x5C}));
}

// Every fixed getter against its identifier; a subclass that overrides
// getPropertyValue answers for all of them.
TEST(DeviceProperties, FixedGettersReadTheirIdentifiersThroughGetPropertyValue) {
  const auto& getters = printersim::propertyGetters();
  // Each identifier holds its own number (two bytes), so a getter that
  // reads a neighbour's identifier shows.
  Items items;
  // Identifier 0x11B, for example, holds the bytes 01 1B and so must read as 0x11B.
  for (const auto& g : getters) items.push_back({g.id, {static_cast<uint8_t>(g.id >> 8), static_cast<uint8_t>(g.id)}});
  DeviceProperties p;
  fill(p, items);
  // No reply is filled into this object. Its answers lie above 0xFFFF, which the two-byte values
  // in p cannot reach, so they can come only from the override.
  struct Shifted : DeviceProperties {
    unsigned int getPropertyValue(int id) override { return static_cast<unsigned>(id) + 0x10000; }
  } shifted;
  for (const auto& g : getters) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ((p.*g.get)(), static_cast<unsigned>(g.id));
    EXPECT_EQ((shifted.*g.get)(), static_cast<unsigned>(g.id) + 0x10000);
  }
}

TEST(DeviceProperties, CartridgesCountedByTheirPhysicalSlot) {
  DeviceProperties p;
  // The three identifiers are the physical slots of cartridges 0, 1 and 2. Nonzero values are
  // counted, not added: 1, 0 and 2 make two cartridges.
  fill(p, {{0x11B, {0x01}}, {0x12B, {0x00}}, {0x13B, {0x02}}});
  EXPECT_EQ(p.getNumOfCarts(), 2);
}

TEST(DeviceProperties, TypeAndStatusTests) {
  DeviceProperties p;
  struct Case {
    unsigned value;
    bool black, photo, color;
    int colorType;  // -1: left as it was
    bool missing, invalid, authentication;
  };
  // The type tests look at bits 4 to 7: 3 and 9 are black, 7 is photo, A and 5 are colour type 0,
  // and B, C and D are types 1, 2 and 3. The status tests compare the whole value, so 0x20 means
  // missing but 0x120 does not.
  const Case cases[] = {
      {0x130, true, false, false, -1, false, false, false},  // only bits 4..7 count
      {0x35, true, false, false, -1, false, false, false},
      {0x9F, true, false, false, -1, false, false, false},
      {0xA3, false, false, true, 0, false, false, false},
      {0x5F, false, false, true, 0, false, false, false},
      {0xB1, false, false, true, 1, false, false, false},
      {0xC1, false, false, true, 2, false, false, false},
      {0xD1, false, false, true, 3, false, false, false},
      {0x75, false, true, false, -1, false, false, false},
      {0x20, false, false, false, -1, true, false, false},
      {0x120, false, false, false, -1, false, false, false},  // whole value compared
      {0x10, false, false, false, -1, false, true, false},
      {0x21, false, false, false, -1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value);
    // isColor writes the colour type through its reference argument only when it answers true; the
    // -1 shows that it was left alone otherwise.
    int t = -1;
    EXPECT_EQ(p.isBlack(c.value), c.black);
    EXPECT_EQ(p.isPhoto(c.value), c.photo);
    EXPECT_EQ(p.isColor(c.value, t), c.color);
    EXPECT_EQ(t, c.colorType);
    EXPECT_EQ(p.isCartMissing(c.value), c.missing);
    EXPECT_EQ(p.isCartInvalid(c.value), c.invalid);
    EXPECT_EQ(p.isCartAuthenticationFailure(c.value), c.authentication);
  }
}

// The level goes little-endian over the bytes the target's property has
// (at most four), into the target, not the object called.
TEST(DeviceProperties, InkLevelUpdatesWriteTheTargetWithinEachLength) {
  DeviceProperties caller, target;
  // The properties have one, two, four and five bytes, so the four-byte level 04 03 02 01 is cut
  // to 04 03 in 0x428, fits 0x429 exactly, and leaves the fifth byte of 0x42A at 9. Black's 0x427
  // is not part of a tricolour update.
  fill(target, {{0x427, {0xEE}}, {0x428, {0, 0}}, {0x429, {0, 0, 0, 0}}, {0x42A, {9, 9, 9, 9, 9}}});
  caller.updateTricolorInkLevels(&target, 0x01020304);
  EXPECT_EQ(dataOf(target, 0x428), (Bytes{0x04, 0x03}));
  EXPECT_EQ(dataOf(target, 0x429), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(dataOf(target, 0x42A), (Bytes{0x04, 0x03, 0x02, 0x01, 0x09}));
  EXPECT_EQ(dataOf(target, 0x427), (Bytes{0xEE}));
  caller.updateBlackInkLevels(&target, 40);
  caller.updateCyanInkLevels(&target, 41);
  caller.updateMagentaInkLevels(&target, 42);
  caller.updateYellowInkLevels(&target, 43);
  // One byte reads the same in either order. The longer ones are compared as bytes because
  // getPropertyValue is big-endian: 41 stored as 29 00 would read as 10496.
  EXPECT_EQ(target.getPropertyValue(0x427), 40u);
  EXPECT_EQ(dataOf(target, 0x428), (Bytes{41, 0}));
  EXPECT_EQ(dataOf(target, 0x429), (Bytes{42, 0, 0, 0}));
  EXPECT_EQ(dataOf(target, 0x42A)[0], 43);
  EXPECT_EQ(caller.getPropertyLength(0x427), 0);  // nothing created anywhere
  // An object of another kind is refused, not cast.
  hostdevtest::ForeignProperties foreign;
  caller.updateTricolorInkLevels(&foreign, 40);
  caller.updateBlackInkLevels(nullptr, 40);
}

// The job engine's listener writes levels on the reader thread while the
// job thread replaces and reads the same properties.
TEST(DeviceProperties, UpdatesRacingWithRepliesAndReads) {
  DeviceProperties p;
  // Slot 0 gets a black cartridge with its level, the least that makes getCart(0) return an object
  // with one tank.
  fill(p, {{0x110, {0x35}}, {0x11B, {1}}, {0x427, {50}}});
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    int level = 0;
    while (!stop) p.updateBlackInkLevels(&p, ++level);
  });
  for (int i = 0; i < 3000; ++i) {
    // The length switches between one and five bytes while the listener writes. An update that
    // took the length from one reply and the buffer from another would write past the shorter
    // value.
    fill(p, {{0x427, i % 2 ? Bytes{7} : Bytes{7, 0, 0, 0, 0}}});
    // The number read depends on which thread wrote last, so it is not checked; the read just has
    // to take part in the race.
    const unsigned v = p.getPropertyValue(0x427);
    (void)v;
    // Each call builds a new cartridge object that the caller owns, hence the delete. Whatever the
    // timing, the level property exists, so the black tank must be there.
    CartPropertiesIF* c = p.getCart(0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->getNumOfTanks(), 1);
    delete c;
  }
  // The listener loops until it sees this flag, so it comes before the join. Both come before p is
  // destroyed, as the listener writes to it.
  stop = true;
  listener.join();
}

TEST(DeviceProperties, EntryPointsCreateAndDelete) {
  DevicePropertiesIF* p = hdc_createInstanceDeviceProperties();
  // The factory hands out the interface, while the update and reply paths refuse objects of
  // another kind, so the concrete type matters.
  ASSERT_NE(dynamic_cast<DeviceProperties*>(p), nullptr);
  EXPECT_EQ(p->getNumOfCarts(), 0);
  hdc_deleteInstanceDeviceProperties(p);
  // Deleting a null instance is allowed.
  hdc_deleteInstanceDeviceProperties(nullptr);
}

// ---- cartridges -----------------------------------------------------------------------------

using Tank = std::pair<int, int>;  // colour, level

std::vector<Tank> tanksOf(CartPropertiesIF& c) {
  std::vector<Tank> out;
  for (int i = 0; i < c.getNumOfTanks(); ++i) {
    // The tank objects belong to the cartridge and are not deleted here, unlike the cartridge that
    // getCart returns.
    TankLevelIF* t = c.getTankLevel(static_cast<unsigned>(i));
    out.push_back({t->getColor(), t->getLevel()});
  }
  // The first index past the end must give null.
  EXPECT_EQ(c.getTankLevel(static_cast<unsigned>(c.getNumOfTanks())), nullptr);
  return out;
}

TEST(CartProperties, TanksByTypeAndLevels) {
  using C = CartPropertiesIF;
  const Items allLevels = {{0x427, {20}}, {0x428, {50}}, {0x429, {60}}, {0x42A, {70}}, {0x42B, {80}}};
  struct Case {
    const char* name;
    uint8_t type;
    Items levels;
    std::vector<Tank> tanks;
  };
  // The upper four bits of the type choose the tanks, and a tank appears only if its level
  // property has bytes. Type A can have three tanks; type 5 has one, read from 0x428. Photo and
  // cyan without their own level fall back to black when 0x427 is there; magenta and type A do
  // not. Missing, invalid and failed cartridges have no tanks even with all levels present.
  const Case cases[] = {
      {"tricolour 0xA", 0xA5, {{0x428, {50}}, {0x429, {60}}, {0x42A, {70}}},
       {{C::TANK_CYAN, 50}, {C::TANK_MAGENTA, 60}, {C::TANK_YELLOW, 70}}},
      {"tricolour 0xA, no levels: no black rule", 0xA5, {{0x427, {20}}}, {}},
      {"tricolour 0x5", 0x5F, {{0x428, {30}}}, {{C::TANK_TRICOLOR, 30}}},
      {"photo", 0x70, {{0x42B, {80}}, {0x428, {10}}}, {{C::TANK_PHOTO, 80}}},
      {"photo without its level is black", 0x70, {{0x427, {20}}, {0x428, {10}}}, {{C::TANK_BLACK, 20}}},
      {"cyan without its level is black", 0xB1, {{0x427, {20}}}, {{C::TANK_BLACK, 20}}},
      {"magenta without its level", 0xC1, {{0x427, {20}}}, {}},
      {"magenta", 0xC1, allLevels, {{C::TANK_MAGENTA, 60}}},
      {"yellow", 0xD1, allLevels, {{C::TANK_YELLOW, 70}}},
      {"black", 0x35, allLevels, {{C::TANK_BLACK, 20}}},
      {"black without its level", 0x35, {{0x428, {50}}}, {}},
      {"missing", 0x20, allLevels, {}},
      {"authentication failure", 0x21, allLevels, {}},
      {"invalid", 0x10, allLevels, {}},
      {"0xFF", 0xFF, allLevels, {{C::TANK_BLACK, 20}}},
      {"an empty level is no level", 0x5F, {{0x428, {}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceProperties p;
    Items items = c.levels;
    // 0x110 is the type of slot 0, the slot that getCart(0) reads below.
    items.push_back({0x110, {c.type}});
    fill(p, items);
    std::unique_ptr<CartPropertiesIF> cart(p.getCart(0));
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->getType(), c.type);
    EXPECT_EQ(tanksOf(*cart), c.tanks);
  }
}

TEST(CartProperties, SlotPropertiesReadAsTheirBytesAllow) {
  DeviceProperties p;
  // Slot 1 uses identifiers 0x120 to 0x12D and slot 2 those from 0x130; slot 0 gets nothing. The
  // type has two bytes, of which the first counts, so it reads as 0x5F and not 0x99.
  fill(p, {{0x120, {0x5F, 0x99}}, {0x121, {0x03}}, {0x123, {0x12, 0x34, 0x56, 0x78}}, {0x126, repeated(0xC0, 200)},
           {0x127, {0x06}}, {0x128, {0x01, 0x02, 0x03, 0x04, 0x05}}, {0x12A, {0x01}}, {0x12B, {0x02}},
           {0x12D, {0x21}}, {0x130, {0x35}}, {0x133, {0x12, 0x34}}, {0x138, {}}});
  std::unique_ptr<CartPropertiesIF> c(p.getCart(1));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getType(), 0x5F);
  EXPECT_EQ(c->getAlignIndicator(), 3);
  EXPECT_EQ(c->getPrintheadID(), 305419896u);
  EXPECT_EQ(c->getAuthenticity(), 6);
  // The part number keeps the first four bytes, where getPropertyValue would keep the last four
  // and give 0x02030405.
  EXPECT_EQ(c->getPartNumber(), 0x01020304u);  // the first four of five
  EXPECT_EQ(c->getEndOfLife(), 1);
  EXPECT_EQ(c->getPhysicalSlot(), 2);
  EXPECT_EQ(c->getCartridgeStatus(), 0x21);
  unsigned size = 0;
  const unsigned char* coco = c->getCoCo(size);
  ASSERT_EQ(size, 200u);
  EXPECT_EQ(Bytes(coco, coco + size), repeated(0xC0, 200));
  // Shorter than they are read: the bytes they have.
  std::unique_ptr<CartPropertiesIF> shortOnes(p.getCart(2));
  ASSERT_NE(shortOnes, nullptr);
  // Two stored bytes give a two-byte number, 0x1234, with no padding to four bytes.
  EXPECT_EQ(shortOnes->getPrintheadID(), 0x1234u);
  EXPECT_EQ(shortOnes->getPartNumber(), 0u);
  EXPECT_EQ(shortOnes->getAuthenticity(), 0);
  // size still holds 200 from slot 1, so the zero checked next shows that getCoCo resets it even
  // when it returns null.
  EXPECT_EQ(shortOnes->getCoCo(size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(p.getCart(0), nullptr);  // no type property
  EXPECT_EQ(p.getCart(4), nullptr);
}

// A cartridge object answers what the slot said when it was built, after
// later replies, updates and the properties' end.
TEST(CartProperties, CopiesOutliveTheProperties) {
  // The properties live on the heap so that the test can end them before the cartridge is read.
  auto p = std::make_unique<DeviceProperties>();
  fill(*p, {{0x110, {0x35}}, {0x116, repeated(0x11, 50)}, {0x427, {40}}});
  std::unique_ptr<CartPropertiesIF> c(p->getCart(0));
  fill(*p, {{0x110, {0xA5}}, {0x116, repeated(0x22, 10)}});
  p->updateBlackInkLevels(p.get(), 5);
  // After this the cartridge has only its own copies to answer from. It must still say 0x35 and
  // not 0xA5, give 50 bytes and not 10, and show level 40 and not the updated 5.
  p.reset();
  EXPECT_EQ(c->getType(), 0x35);
  unsigned size = 0;
  const unsigned char* coco = c->getCoCo(size);
  EXPECT_EQ(Bytes(coco, coco + size), repeated(0x11, 50));
  EXPECT_EQ(c->getTankLevel(0)->getLevel(), 40);
}

TEST(DeviceProperties, ColourPlanesFromTheInstalledCartridges) {
  struct Case {
    const char* name;
    std::vector<uint8_t> types;  // slots from 0
    int planes;
  };
  // Black counts one plane and a tricolour cartridge three, so the pair gives 4; single colours
  // count one each. A photo cartridge beside a tricolour one brings the answer to 3 even with
  // black installed, and with no cartridge at all the answer is 4.
  const Case cases[] = {
      {"black and tricolour", {0x35, 0x5F}, 4},
      {"black", {0x35}, 1},
      {"tricolour", {0xA5}, 3},
      {"cyan, magenta, yellow", {0xB1, 0xC1, 0xD1}, 3},
      {"black, cyan, magenta, yellow", {0x35, 0xB1, 0xC1, 0xD1}, 4},
      {"black, tricolour, photo", {0x35, 0x5F, 0x75}, 3},
      {"none", {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Items items;
    for (size_t s = 0; s < c.types.size(); ++s) {
      // The identifiers of a slot start at 0x110 plus 0x10 per slot: slot 2 has its type at 0x130
      // and its physical slot at 0x13B.
      const int b = 0x110 + 0x10 * static_cast<int>(s);
      items.push_back({b, {c.types[s]}});
      // The physical slot is numbered from 1, because a zero there means the cartridge is not
      // counted.
      items.push_back({b + 0xB, {static_cast<uint8_t>(s + 1)}});
    }
    DeviceProperties p;
    fill(p, items);
    EXPECT_EQ(p.getColorPlanes(), c.planes);
  }
}

// ---- single-triplet answers ---------------------------------------------------------------------

// Firmware version and serial number: the text of the reply's triplet, or
// the old text when the reply does not hold it.
TEST(SingleTripletAnswers, TextsFromTheirTriplets) {
  enum Kind { FIRMWARE, SERIAL };
  struct Case {
    const char* name;
    Kind kind;
    Bytes reply;
    bool has;
    std::string text;
  };
  // Each version byte becomes decimal text of at least two digits: 01, 0A, 10 and FF give 01, 10,
  // 16 and 255, joined to 011016255. A size that runs past the frame, or fewer than four version
  // bytes, counts as no version at all.
  const Case cases[] = {
      {"firmware 01 0A 10 FF", FIRMWARE, singleReply(0x02, 0x01, 1, 4, {0x01, 0x0A, 0x10, 0xFF}), true, "011016255"},
      {"firmware zeros", FIRMWARE, singleReply(0x02, 0x01, 1, 4, {0, 0, 0, 0}), true, "00000000"},
      {"three version bytes", FIRMWARE, singleReply(0x02, 0x01, 1, 3, {1, 2, 3}), false, "old"},
      {"firmware size past the frame", FIRMWARE, singleReply(0x02, 0x01, 1, 9, {1, 2, 3, 4}), false, "old"},
      {"firmware without triplet", FIRMWARE, printersim::frameOf({0x40, 0x02, 0x01, 0x00, 0x00}), false, "old"},
      {"serial text", SERIAL, singleReply(0x02, 0x02, 2, 4, {'C', 'N', '4', '2'}), true, "CN42"},
      {"a zero byte is kept", SERIAL, singleReply(0x02, 0x02, 2, 3, {'A', 0, 'B'}), true, std::string("A\0B", 3)},
      {"serial size 0", SERIAL, singleReply(0x02, 0x02, 2, 0, {}), true, ""},
      {"serial size past the frame", SERIAL, singleReply(0x02, 0x02, 2, 8, {'C', 'N'}), false, "old"},
      {"no size byte", SERIAL, printersim::frameOf({0x40, 0x02, 0x02, 0x00, 0x00, 0x00, 0x02}), false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = c.reply;
    NPA view(f.data(), static_cast<unsigned>(f.size()));
    // A preset text shows whether the getter wrote to it; a reply without a usable triplet must
    // leave it as it is.
    std::string text = "old";
    if (c.kind == FIRMWARE) {
      NPAFWversion answer(&view);
      EXPECT_EQ(answer.hasVersion(), c.has);
      // The getter returns true when the text ends up empty, not when it succeeds. A failed read
      // that leaves "old" in place gives false, just as a good version does; hasVersion is the
      // call that tells them apart.
      EXPECT_EQ(answer.getFWversion(text), c.text.empty());
    } else {
      NPASerialNumber answer(&view);
      EXPECT_EQ(answer.hasSerialNumber(), c.has);
      // Same rule as for the firmware text: a serial number of size 0 is present, yet the return
      // value is true because the text is empty.
      EXPECT_EQ(answer.getSerialNumber(text), c.text.empty());
    }
    EXPECT_EQ(text, c.text);
  }
}

TEST(NPAFWversion, HexGroupsToDecimalNeverThrow) {
  // Text that is not hexadecimal, or is empty, gives 0 instead of an exception.
  const std::pair<const char*, unsigned long> hex[] = {{"ff", 255}, {"0A", 10}, {"0x1f", 31}, {"zz", 0}, {"", 0}};
  for (const auto& h : hex) EXPECT_EQ(NPAFWversion::hexToDec(h.first), h.second) << h.first;
  // The text is taken in pairs of digits: 12, 34 and 56 give 18, 52 and 86, and the missing fourth
  // pair gives 00. Five digits are too few, so the result is empty.
  const std::pair<const char*, const char*> texts[] = {
      {"010a10ff", "011016255"}, {"00000000", "00000000"}, {"123456", "18528600"}, {"12345", ""}, {"", ""}};
  for (const auto& t : texts) EXPECT_EQ(NPAFWversion::convertFWversionHexToDecimal(t.first), t.second) << t.first;
}

TEST(NPACocoData, RequestNamesTheCartridgeAndTheReplyReachesIt) {
  // The request holds the wanted identifier at offsets 8 and 9. Cartridge 1 asks for 0x116 and
  // cartridge 2 for 0x126, so the numbering starts at 1 here while getCart starts at 0. Number 3
  // leaves both bytes zero.
  const std::pair<int, Bytes> requests[] = {{1, {0x01, 0x16}}, {2, {0x01, 0x26}}, {3, {0x00, 0x00}}};
  for (const auto& r : requests) {
    NPACocoData request(r.first);
    ASSERT_TRUE(request.isNPASupported());
    const unsigned char* f = request.getNPAFrame();
    EXPECT_EQ(Bytes(f + 8, f + 10), r.second) << r.first;
  }
  DeviceProperties p;
  // The type is needed too, because getCart(1) below answers null for a slot without one. The five
  // old bytes are there to be replaced by 120.
  fill(p, {{0x120, {0x5F}}, {0x126, repeated(0x01, 5)}});
  Bytes f = singleReply(0x03, 0x02, 0x126, 120, repeated(0x7E, 120));
  // singleReply leaves offsets 6 and 7 zero; this reply carries 1 in them.
  f[6] = 0x00;
  f[7] = 0x01;
  NPA view(f.data(), static_cast<unsigned>(f.size()));
  NPACocoData answer(&view);
  EXPECT_TRUE(answer.getCocoData(&p));
  EXPECT_EQ(p.getPropertyLength(0x126), 120);
  std::unique_ptr<CartPropertiesIF> c(p.getCart(1));
  ASSERT_NE(c, nullptr);
  unsigned size = 0;
  const unsigned char* coco = c->getCoCo(size);
  EXPECT_EQ(Bytes(coco, coco + size), repeated(0x7E, 120));
  hostdevtest::ForeignProperties foreign;
  // Both answer kinds return false for a properties object they do not know, even though the frame
  // itself is good.
  EXPECT_FALSE(answer.getCocoData(&foreign));
  EXPECT_FALSE(NPAQueryAll(&view).getDeviceProperties(&foreign));
}

// ---- the error check over properties ------------------------------------------------------------

// Five records; the second is fatal: the three after it raise nothing.
TEST(ErrorCheck, AFatalRecordEndsTheEvents) {
  DeviceProperties p;
  // The alert bytes 80 05 make the fatal code. The status in 0x11 and the missing cartridge of
  // slot 0 would raise codes as well, which is how the test sees that the check stops early.
  fill(p, {{0x12, {0x80, 0x05}}, {0x11, {0x03}}, {0x110, {0x20}}, {0x11B, {0x01}}});
  hostdevtest::TestHDC device(nullptr);
  hostdevtest::Events events;
  device.attachEventListener(&events);
  EXPECT_TRUE(device.checkForErrors(&p));
  EXPECT_EQ(events.codes(), (std::vector<unsigned>{ERROR_PRINTER_COMMUNICATION, 0x2F9005}));
  // Without the fatal alert all five come through, and the answer is false.
  fill(p, {{0x12, {0x00, 0x00}}});
  hostdevtest::Events all;
  // A new device and a new listener start without the fatal code and the events of the first
  // check.
  hostdevtest::TestHDC second(nullptr);
  second.attachEventListener(&all);
  EXPECT_FALSE(second.checkForErrors(&p));
  EXPECT_EQ(all.codes(), (std::vector<unsigned>{ERROR_PRINTER_COMMUNICATION, 0x2E9103, 0x2E6020, 0x2E6023}));
}

// The kept cartridge objects are copies: a later reply (the colour
// correction comes right after the check) leaves them intact.
TEST(ErrorCheck, KeptCartridgesOutliveLaterReplies) {
  auto p = std::make_unique<DeviceProperties>();
  fill(*p, {{0x13, {1}}, {0x110, {0x35}}, {0x11B, {1}}, {0x116, repeated(0x33, 30)}, {0x427, {25}}});
  hostdevtest::TestHDC device(nullptr);
  device.setupCartridgeInfo(p.get());
  // The black cartridge sits in slot 0, and positions count from 0.
  ASSERT_EQ(device.mMonoPosition, 0);
  // Slot 0 now reads as missing and its data has another length, so a kept object that still
  // looked into the properties would show 0x20 and 100 bytes.
  fill(*p, {{0x116, repeated(0x44, 100)}, {0x110, {0x20}}});
  p.reset();
  ASSERT_NE(device.mMonoCart, nullptr);
  EXPECT_EQ(device.mMonoCart->getType(), 0x35);
  unsigned size = 0;
  // Called for the size it writes; the returned pointer is not needed.
  device.mMonoCart->getCoCo(size);
  EXPECT_EQ(size, 30u);
  EXPECT_EQ(device.mMonoCart->getTankLevel(0)->getLevel(), 25);
}

}  // namespace
