// The answers of DevicePropertiesIF that take no argument and read one
// property: name, operation and the identifier a query-all reply gives
// them under. Tests check the library against it, hdcrun prints by it.
#pragma once

#include <vector>

#include "devcomm/deviceproperties.h"

namespace printersim {

// Pairs a getter with the identifier its value has in a query-all reply, so that a loop over the
// table can call the getter on an object, as in (device.*entry.get)(), and compare the result with
// what was sent under `id`. Nothing here ties the three fields together; they have to be kept in
// step by hand.
struct PropertyGetter {
  const char* name;
  // A pointer to a member that isn't const, so the call needs an object that may be changed. A
  // getter with an argument or another return type doesn't fit and fails to compile.
  unsigned int (DevicePropertiesIF::*get)();
  // Small enough for the two identifier bytes of a scenario triplet: 0x52B goes out as 05 2B.
  int id;
};

// In slot order.
inline const std::vector<PropertyGetter>& propertyGetters() {
  using P = DevicePropertiesIF;
  // Built on the first call and then shared by all callers, because the function is inline and the
  // table is a local static. The rows are not sorted by identifier (0x322 stands between 0x305 and
  // 0x306), so look one up by scanning. The compiler checks that a member exists, but not that the
  // string or the number belongs to it.
  static const std::vector<PropertyGetter> table = {
      {"getPrinterIdentifier", &P::getPrinterIdentifier, 0x10},
      {"getPrinterStatus", &P::getPrinterStatus, 0x11},
      {"getPrinterProductIdentifier", &P::getPrinterProductIdentifier, 0x13},
      {"getPrintheadTech", &P::getPrintheadTech, 0x19},
      {"getCMYKHorizontalAlignment", &P::getCMYKHorizontalAlignment, 0x300},
      {"getCMYKVerticalAlignment", &P::getCMYKVerticalAlignment, 0x301},
      {"getDraftBlackBidiAlignment", &P::getDraftBlackBidiAlignment, 0x302},
      {"getDraftColorNearBidiAlignment", &P::getDraftColorNearBidiAlignment, 0x303},
      {"getBlackBidiAlignment", &P::getBlackBidiAlignment, 0x304},
      {"getColorNearBidiAlignment", &P::getColorNearBidiAlignment, 0x305},
      {"getPhotoNearBidiAlignment", &P::getPhotoNearBidiAlignment, 0x322},
      {"getColorVerticalBidiAlignment", &P::getColorVerticalBidiAlignment, 0x306},
      {"getColorFarBidiAlignment", &P::getColorFarBidiAlignment, 0x307},
      {"getPhotoFarBidiAlignment", &P::getPhotoFarBidiAlignment, 0x328},
      {"getPhotoVerticalBidiAlignment", &P::getPhotoVerticalBidiAlignment, 0x329},
      {"getCyanColorSkewAlignment", &P::getCyanColorSkewAlignment, 0x384},
      {"getMagentaNormalBidiAlignment", &P::getMagentaNormalBidiAlignment, 0x385},
      {"getYellowNormalBidiAlignment", &P::getYellowNormalBidiAlignment, 0x386},
      {"getColorPrintheadHeightAlignment", &P::getColorPrintheadHeightAlignment, 0x387},
      {"getPhotoBlackSkewAlignment", &P::getPhotoBlackSkewAlignment, 0x388},
      {"getCyanBestAlignment", &P::getCyanBestAlignment, 0x389},
      {"getMagentaBestAlignment", &P::getMagentaBestAlignment, 0x38A},
      {"getYellowBestAlignment", &P::getYellowBestAlignment, 0x38B},
      {"getBlackBestAlignment", &P::getBlackBestAlignment, 0x38C},
      {"getPhotoCyanBestAlignment", &P::getPhotoCyanBestAlignment, 0x38D},
      {"getPrinterAlignmentBlackSkewAdjustment", &P::getPrinterAlignmentBlackSkewAdjustment, 0x382},
      {"getPrinterAlignmentBlackSkewActivatorPattern", &P::getPrinterAlignmentBlackSkewActivatorPattern, 0x381},
      {"getFrontTrayPaperType", &P::getFrontTrayPaperType, 0x502},
      {"getRearTrayPaperType", &P::getRearTrayPaperType, 0x503},
      {"getActivePaperTray", &P::getActivePaperTray, 0x504},
      {"getDuplexerSupport", &P::getDuplexerSupport, 0x521},
      {"getSecondTraySupport", &P::getSecondTraySupport, 0x522},
      {"getDuplexButtonState", &P::getDuplexButtonState, 0x526},
      {"getPaperPath", &P::getPaperPath, 0x52B},
      {"getPrintheadStatus", &P::getPrintheadStatus, 0x180},
      {"getTotalPagesPrinted", &P::getTotalPagesPrinted, 0x440},
  };
  // The reference stays good until the program's statics are destroyed, so callers may keep it or
  // pointers into it.
  return table;
}

}  // namespace printersim
