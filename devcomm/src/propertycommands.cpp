/*
 * Builds the printer's property requests and turns the replies into stored properties or text.
 * Query-all and colour-correction replies are split into triplets during construction, and their
 * getters later hand those triplets to a DeviceProperties. Serial-number and firmware replies are
 * kept unparsed: each call checks the frame again and reads it at fixed offsets.
 */
#include "propertycommands.h"

#include <cvn/bytereader.h>

#include <cstdio>
#include <cstdlib>

#include "deviceprops.h"
#include "devcomm/devproto.h"
#include "hdlog.h"

namespace {

const char kSrc[] = "src/propertycommands";

// Offset of the size byte of a single-triplet reply.
enum : unsigned { kSingleSizeOffset = 10 };

// The value of a single-triplet reply; false when the frame does not hold
// the size byte and all the bytes it announces.
bool singleValue(const NPA& reply, const uint8_t*& value, uint8_t& size) {
  cvn::ByteReader in(reply.getNPAFrame(), reply.getFrameSize());
  // The order matters: the size byte at offset 10 must be read before it can bound the view. A
  // size of 4 makes the value offsets 11 to 14.
  return in.seek(kSingleSizeOffset) && in.u8(size) && in.view(value, size);
}

DeviceProperties* refuseOthers(DevicePropertiesIF* properties) {
  // A null pointer also casts to null, so it is refused the same way.
  auto* dp = dynamic_cast<DeviceProperties*>(properties);
  if (!dp) HDTRACE("not this library's properties object; nothing stored");
  return dp;
}

}  // namespace

// ---- query-all ------------------------------------------------------------------------

NPAQueryAll::NPAQueryAll() : NPACommand(npalib_createQueryAll(), 0) {}

NPAQueryAll::NPAQueryAll(const NPA* reply) : NPACommand(reply) { processTriplets(getData()); }

bool NPAQueryAll::getDeviceProperties(DevicePropertiesIF* properties) {
  DeviceProperties* dp = refuseOthers(properties);
  if (!dp) return false;
  // With no parsed triplets nothing is set, yet the answer is still true: it reports the kind of
  // object, not that data arrived.
  for (auto& entry : mTriplets) dp->set(*entry.second);
  return true;
}

// ---- serial number ----------------------------------------------------------------------

NPASerialNumber::NPASerialNumber() : NPACommand(npalib_createSerialNumber(), 0) {}

NPASerialNumber::NPASerialNumber(const NPA* reply) : NPACommand(reply) {}

bool NPASerialNumber::hasSerialNumber() const {
  const uint8_t* value = nullptr;
  uint8_t size = 0;
  return singleValue(*this, value, size);
}

bool NPASerialNumber::getSerialNumber(std::string& out) {
  const uint8_t* value = nullptr;
  uint8_t size = 0;
  if (singleValue(*this, value, size)) out.assign(reinterpret_cast<const char*>(value), size);
  return out.empty();
}

// ---- firmware version ---------------------------------------------------------------------

NPAFWversion::NPAFWversion() : NPACommand(npalib_createFWversion(), 0) {}

NPAFWversion::NPAFWversion(const NPA* reply) : NPACommand(reply) {}

bool NPAFWversion::hasVersion() const {
  const uint8_t* value = nullptr;
  uint8_t size = 0;
  // The triplet may announce fewer than four bytes and still be whole, so offset 14 is tested
  // separately before getFWversion reads up to it.
  return singleValue(*this, value, size) && holds(14);
}

bool NPAFWversion::getFWversion(std::string& out) {
  if (hasVersion()) {
    char hex[9];
    // Four bytes give eight digits, which with the terminator fill the buffer exactly.
    std::snprintf(hex, sizeof(hex), "%.2x%.2x%.2x%.2x", at(11), at(12), at(13), at(14));
    out = convertFWversionHexToDecimal(hex);
  }
  return out.empty();
}

unsigned long NPAFWversion::hexToDec(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 16); }

std::string NPAFWversion::convertFWversionHexToDecimal(const std::string& hex) {
  // The last group starts at position 6; a text that does not reach it has
  // no version.
  if (hex.size() < 6) return std::string();
  std::string out;
  // Groups start at 0, 2, 4 and 6. substr throws for a start beyond the end, which the length
  // check above rules out.
  for (std::size_t at = 0; at <= 6; at += 2) {
    char group[24];
    // Groups vary in width: 0a gives "10" but ff gives "255", and no separator marks where one
    // ends.
    std::snprintf(group, sizeof(group), "%.2lu", hexToDec(hex.substr(at, 2)));
    out += group;
  }
  return out;
}

// ---- colour-correction data -----------------------------------------------------------------

NPACocoData::NPACocoData(int cart) : NPACommand(npalib_createCocoData(), (cart == 1 || cart == 2) ? 9 : 0) {
  // Cartridge 1 puts 01 16 at offsets 8 and 9, which is 0x116 with the high byte first.
  setCocoTripletId(cart);
}

NPACocoData::NPACocoData(const NPA* reply) : NPACommand(reply) { processIndividual(getData()); }

void NPACocoData::setCocoTripletId(int cart) {
  if (cart != 1 && cart != 2) return;
  put(8, 0x01);
  put(9, cart == 1 ? 0x16 : 0x26);
}

bool NPACocoData::getCocoData(DevicePropertiesIF* properties) {
  HDTRACE("ENTER: npacocodata-getCocoData");
  DeviceProperties* dp = refuseOthers(properties);
  if (dp) {
    for (auto& entry : mTriplets) {
      HDTRACE("calling deviceProp->set");
      dp->set(*entry.second);
    }
  }
  HDTRACE("EXIT: npacocodata-getCocoData");
  return dp != nullptr;
}
