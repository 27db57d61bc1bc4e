// The source of the queue's driver options, attributes and page sizes. The
// print filter implements it over the queue's PPD; the job engine asks it.
// Both deliverables compile this one definition (slot order is fixed).
#pragma once

#include <string>

#include "jobengine/jobsettings.h"

class PrintingOptions {
 public:
  enum OptionId {
    OPTION_MEDIA_TYPE = 0,     // "MediaType"
    OPTION_PRINT_QUALITY = 1,  // "PrintQuality"
    OPTION_COLOR_MODEL = 2,    // "ColorModel"
    OPTION_SHARPENING = 3,     // "Sharpening"
    OPTION_PRINT_MIRROR = 4,   // "PrintMirror"
    OPTION_DUPLEX = 5,         // "Duplex"
    OPTION_DRY_TIME = 6,       // "DupDryTime"
    OPTION_TRAY2 = 7,          // "Tray2"
    OPTION_PAGE_SIZE = 8,      // "PageSize"
    OPTION_INPUT_SLOT = 9,     // "InputSlot"
  };
  enum AttributeId {
    ATTRIBUTE_MODEL_PREFIX = 0,      // "ModelPrefix"
    ATTRIBUTE_DIZ_PREFIX = 1,        // "DIZPrefix"
    ATTRIBUTE_PATH = 2,              // "Path"
    ATTRIBUTE_COLOR_TABLE_NAME = 3,  // "ColorTableName"
    ATTRIBUTE_FAMILY_ID = 4,         // "FAMILYID"
  };

  virtual ~PrintingOptions();
  // The option's current choice.
  virtual const char* getPrintingOption(int optionId) = 0;
  virtual bool isSupportedPrintingOption(int optionId) = 0;
  virtual bool isValidPrintingOptionChoice(int optionId, const char* choice) = 0;
  virtual std::string getAttributeValue(int attributeId) = 0;
  virtual PageInfo getPageInfo(const char* pageName) = 0;
  virtual bool isPageNameValid(const char* pageName) = 0;
};
