/*
 * Turns a print job's open or contradictory settings into final ones by weighing the value already
 * in the job record, the queue's chosen option and, for trays, paper, cartridges and duplexing,
 * the printer's properties. The resolve steps share no state but the job record: they read it and
 * write their decisions back, so a later step sees what an earlier one settled, and resolve()
 * fixes the order. A contradiction that stays goes to the event handler as a code.
 * resolveAttributes() stands apart: it checks the queue's attributes, derives the job's file paths
 * from them and can refuse.
 */
#include "engine/conflictsettingsmanager.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "devcomm/deviceproperties.h"
#include "events/eventhandler.h"
#include "events/statuslines.h"
#include "jelog.h"
#include "jobengine/installpaths.h"
#include "jobengine/jobsettings.h"
#include "jobengine/printingoptions.h"

namespace {

const char kSrc[] = "src/ConflictSettingsManager.cpp";

constexpr float kMinWidth = 216, kMinLength = 360, kMaxWidth = 612, kMaxLength = 1224;
constexpr int kCartMissing = 32;
constexpr int kIronOn = 5;

// Media numbers that the grayscale check treats as glossy, in the numbering that
// resolveMediaType() stores.
bool isGlossy(int media) { return media == 3 || media == 7 || media == 8 || media == 9 || media == 13; }

// Printing a null pointer through %s is undefined, so names that may be null pass through here on
// their way to a trace.
const char* orNull(const char* s) { return s ? s : "NULL"; }

// A name that stays inside the folder it is joined to.
bool isPlainName(const std::string& s) {
  // Two dots are refused anywhere in the name, so "a..b" fails too, while a single dot as in "a.b"
  // is allowed.
  return s.find('/') == std::string::npos && s.find("..") == std::string::npos;
}

}  // namespace

// Only the event handler may be null, since raise() tests it; the steps use the other three
// pointers unchecked.
ConflictSettingsManager::ConflictSettingsManager(JobSettings* job, PrintingOptions* options,
                                                 DevicePropertiesIF* device, EventHandler* events)
    : mJob(job), mOptions(options), mDevice(device), mEvents(events) {}

// Maps the paper type a tray reports to the job's media type. The listed types map to one more
// than themselves, so 7 gives 8; anything else, such as 5 or 240, gives 1.
int ConflictSettingsManager::getAutoMediaType(unsigned paperType) {
  switch (paperType) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 7: return 8;
    default: return 1;
  }
}

void ConflictSettingsManager::raise(unsigned code) {
  if (mEvents) mEvents->setConflictEventCode(code);
}

// The comparison is exact, including case. An option without a choice matches nothing, so the
// caller keeps the value it had.
bool ConflictSettingsManager::choiceIs(int option, const char* keyword) {
  const char* c = mOptions->getPrintingOption(option);
  return c && std::strcmp(c, keyword) == 0;
}

bool ConflictSettingsManager::resolveAttributes() {
  const std::string path = mOptions->getAttributeValue(PrintingOptions::ATTRIBUTE_PATH);
  const std::string table = mOptions->getAttributeValue(PrintingOptions::ATTRIBUTE_COLOR_TABLE_NAME);
  const std::string prefix = mOptions->getAttributeValue(PrintingOptions::ATTRIBUTE_DIZ_PREFIX);
  const std::string family = mOptions->getAttributeValue(PrintingOptions::ATTRIBUTE_FAMILY_ID);
  JETRACE("path=%s colorTable=%s destinationPrefix=%s familyid=%s", path.c_str(), table.c_str(), prefix.c_str(),
          family.c_str());
  // The PPD decides which library the job loads: only below an absolute
  // root, by names that cannot climb out of it.
  if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos || !isPlainName(prefix) ||
      !isPlainName(table)) {
    JEERROR("refusing the attributes Path=%s DIZPrefix=%s ColorTableName=%s", path.c_str(), prefix.c_str(),
            table.c_str());
    statuslines::write("ERROR: the printer's PPD names no usable driver path\n");
    return false;
  }
  // Nothing has been stored up to here, so a refusal above leaves the job's paths as they were.
  const InstallPaths p = installPaths(path, prefix, table);
  JETRACE("setting destinationPath=%s cocoBinPath=%s colorTablePath=%s prefixPath=%s", p.destinationPath.c_str(),
          p.cocoBinPath.c_str(), p.colorTablePath.c_str(), p.prefixPath.c_str());
  mJob->setDestinationPath(p.destinationPath);
  mJob->setCocoBinPath(p.cocoBinPath);
  mJob->setColorTablePath(p.colorTablePath);
  mJob->setPrefixPath(p.prefixPath);
  mJob->setPrinterFamilyID(family);
  return true;
}

// The order matters. The tray must be settled before the media type, which may be read from that
// tray; the page name before the page info and the custom size check; the media type before
// grayscale, duplex and iron-on; and mirroring before iron-on.
void ConflictSettingsManager::resolve() {
  resolveMirrorPrint();
  resolveMediaTray();
  resolvePrintQuality();
  resolveDuplexDryTimeDelay();
  resolveImageSharpeningLevel();
  resolvePageName();
  resolvePageInfo();
  resolveCustomPaperSize();
  resolveMediaType();
  resolveGrayscale();
  resolveDuplex();
  resolveIronOn();
}

// A job value of -1 means undecided and lets the queue's choice decide: "True" gives 2, "False"
// gives 1, and any other choice leaves -1. An option that is not offered forces 0, whatever the
// job asked for.
void ConflictSettingsManager::resolveMirrorPrint() {
  int v = 0;
  if (mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_PRINT_MIRROR)) {
    v = mJob->getMirrorPrint();
    if (v == -1) {
      if (choiceIs(PrintingOptions::OPTION_PRINT_MIRROR, "True")) v = 2;
      else if (choiceIs(PrintingOptions::OPTION_PRINT_MIRROR, "False")) v = 1;
    }
  }
  mJob->setMirrorPrint(v);
}

void ConflictSettingsManager::resolveMediaTray() {
  int tray = 2;
  if (mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_INPUT_SLOT)) {
    tray = mJob->getMediaTray();
    // Tray 3 needs the second tray and falls back to 2 without it. Tray 1 leaves the choice to the
    // printer, whose active tray is numbered one lower: active 2 becomes tray 3. Any other active
    // tray leaves 1 in place.
    if (tray == 3 && mDevice->getSecondTraySupport() == 0) {
      JETRACE("no tray 2 present");
      tray = 2;
    } else if (tray == 1) {
      const unsigned active = mDevice->getActivePaperTray();
      if (active == 1) tray = 2;
      else if (active == 2) tray = 3;
    }
  }
  mJob->setMediaTray(tray);
}

void ConflictSettingsManager::resolvePrintQuality() {
  int v = 0;
  if (mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_PRINT_QUALITY)) {
    v = mJob->getPrintQuality();
    // Zero means the job named no quality. A choice that matches none of the keywords leaves it at
    // zero.
    if (v == 0) {
      const int o = PrintingOptions::OPTION_PRINT_QUALITY;
      if (choiceIs(o, "Automatic")) v = 5;
      else if (choiceIs(o, "Draft")) v = 1;
      else if (choiceIs(o, "Normal")) v = 2;
      else if (choiceIs(o, "Best")) v = 4;
    }
  }
  mJob->setPrintQuality(v);
}

void ConflictSettingsManager::resolveDuplexDryTimeDelay() {
  int v = 0;
  if (mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_DRY_TIME)) {
    v = mJob->getDuplexDryTimeDelay();
    if (v == 0) {
      const int o = PrintingOptions::OPTION_DRY_TIME;
      if (choiceIs(o, "UsePrinterSettings")) v = 1;
      else if (choiceIs(o, "Normal")) v = 2;
      else if (choiceIs(o, "Medium")) v = 3;
      else if (choiceIs(o, "Extended")) v = 4;
    }
  }
  mJob->setDuplexDryTimeDelay(v);
}

void ConflictSettingsManager::resolveImageSharpeningLevel() {
  int v = 0;
  if (mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_SHARPENING)) {
    v = mJob->getImageSharpeningLevel();
    if (v == 0) {
      const char* c = mOptions->getPrintingOption(PrintingOptions::OPTION_SHARPENING);
      // The choice is itself a number: "12" is kept, while "7", text without digits or no choice
      // at all ends as 2. Only a level taken from the queue is checked this way; a nonzero level
      // from the job is kept as it is.
      v = c ? static_cast<int>(std::strtol(c, nullptr, 10)) : 0;
      if (v != 1 && v != 2 && v != 12) {
        JETRACE("Not within acceptable image sharpen levels. Setting to SHARPENLEVEL_2");
        v = 2;
      }
    }
  }
  mJob->setImageSharpeningLevel(v);
}

void ConflictSettingsManager::resolvePageName() {
  if (!mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_PAGE_SIZE)) return;
  if (!mOptions->isPageNameValid(mJob->getPaperName())) {
    const char* c = mOptions->getPrintingOption(PrintingOptions::OPTION_PAGE_SIZE);
    JETRACE("page name %s replaced by %s", orNull(mJob->getPaperName()), orNull(c));
    if (c) mJob->setPaperName(c);
  }
  // Read again because the name may just have been replaced. Only the first six characters count,
  // so "Custom.300x500" marks the job as custom; the mark is set here but not cleared for other
  // names.
  const char* name = mJob->getPaperName();
  if (name && std::strncmp(name, "Custom", 6) == 0) {
    JETRACE("custom paper size");
    mJob->setIsCustomPaperSize(1);
  }
}

void ConflictSettingsManager::resolvePageInfo() { mJob->setPageInfo(mOptions->getPageInfo(mJob->getPaperName())); }

void ConflictSettingsManager::resolveCustomPaperSize() {
  if (mJob->getIsCustomPaperSize() != 1) return;
  const PageInfo info = mOptions->getPageInfo(mJob->getPaperName());
  JETRACE("minW: %.2f minL: %.2f maxW: %.2f maxL: %.2f", kMinWidth, kMinLength, kMaxWidth, kMaxLength);
  // The limits themselves are allowed: a width of 216 passes, 215 raises the conflict. The size is
  // only reported, not changed.
  if (info.width < kMinWidth || info.height < kMinLength || info.width > kMaxWidth || info.height > kMaxLength)
    raise(CONFLICT_CUSTOM_SIZE);
}

void ConflictSettingsManager::resolveMediaType() {
  int v = 1;
  if (mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_MEDIA_TYPE)) {
    v = mJob->getMediaType();
    if (v == 0) {
      // Zero asks for the media type of the paper in the chosen tray. When the tray is neither 2
      // nor 3 no paper type is read, and 240 falls through getAutoMediaType() to 1.
      unsigned paper = 240;
      if (mJob->getMediaTray() == 2) paper = mDevice->getFrontTrayPaperType();
      else if (mJob->getMediaTray() == 3) paper = mDevice->getRearTrayPaperType();
      v = getAutoMediaType(paper);
    } else if (v < 1 || v > 18) {
      v = 1;
    }
  }
  mJob->setMediaType(v);
}

void ConflictSettingsManager::resolveGrayscale() {
  // An empty slot reads as a missing cartridge of type 0.
  int type1 = 0, type2 = 0, status2 = kCartMissing;
  // getCart() hands over an object that this method must delete, so the values needed later are
  // copied out first.
  if (CartPropertiesIF* c = mDevice->getCart(0)) {
    type1 = c->getType();
    delete c;
  }
  if (CartPropertiesIF* c = mDevice->getCart(1)) {
    type2 = c->getType();
    status2 = c->getCartridgeStatus();
    delete c;
  }
  if (mJob->getGrayscale() != 1) return;
  const int media = mJob->getMediaType();
  // The tests form one chain, so a job gets at most one grayscale conflict, and glossy media hides
  // a cartridge problem.
  if (isGlossy(media)) {
    JETRACE("Error.  Grayscale on glossy media type.");
    raise(CONFLICT_GRAYSCALE_GLOSSY);
  } else if (status2 == kCartMissing) {
    JETRACE("Error.  Black cartridge is missing.");
    // Only the high four bits of a type are compared: 0x7A in the second slot with 0x51 in the
    // first matches, whatever the low bits say.
    raise(CONFLICT_GRAYSCALE_NO_BLACK);
  } else if ((type2 & 0xF0) == 0x70 && (type1 & 0xF0) == 0x50) {
    JETRACE("Error.  Cartridge2 is photo cartridge instead of black cartridge.");
    raise(CONFLICT_GRAYSCALE_NO_BLACK);
  }
}

void ConflictSettingsManager::resolveDuplex() {
  if (!mOptions->isSupportedPrintingOption(PrintingOptions::OPTION_DUPLEX)) {
    mJob->setIsDuplex(0);
    mJob->setDuplexType(0);
    mJob->setDuplexMode(1);
    return;
  }
  const unsigned button = mDevice->getDuplexButtonState();
  int isDuplex = mJob->getIsDuplex();
  int type = mJob->getDuplexType();
  bool buttonDecides = false;
  // The job's own duplex values count only when both are set; type 4 then hands the decision to
  // the printer's button. Otherwise the queue's choice decides, and only "UsePrinterSettings"
  // consults the button.
  if (isDuplex != -1 && type != 0) {
    buttonDecides = type == 4;
  } else {
    const int o = PrintingOptions::OPTION_DUPLEX;
    if (choiceIs(o, "DuplexTumble")) {
      JETRACE("OPTION_DUPLEX_SHORT_EDGE");
      isDuplex = 1;
      type = 3;
    } else if (choiceIs(o, "DuplexNoTumble")) {
      JETRACE("OPTION_DUPLEX_LONG_EDGE");
      isDuplex = 1;
      type = 2;
    } else {
      isDuplex = 0;
      type = 1;
      buttonDecides = choiceIs(o, "UsePrinterSettings");
    }
  }
  if (buttonDecides) {
    if (button == 1) {
      isDuplex = 1;
      type = 3;
    } else {
      type = 1;
    }
  }
  int mode = 1;
  if (isDuplex == 1) {
    const int media = mJob->getMediaType();
    if (media != 1 && media != 0) {
      JETRACE("not valid to do duplex");
      raise(CONFLICT_DUPLEX_MEDIA);
      isDuplex = 0;
    } else {
      // Mode is 1 without duplexing, 3 with a duplexer and 2 for duplexing without one. For
      // example, "DuplexTumble" on media 1 without a duplexer ends as isDuplex 1, type 3, mode 2.
      mode = mDevice->getDuplexerSupport() == 1 ? 3 : 2;
      if (type == 2 || type == 3) {
        const int size = mJob->getPaperSize();
        // Paper conflicts are reported but do not switch duplexing off, unlike the media conflict
        // above. A borderless job on a custom size raises the same code more than once.
        if (mJob->getIsBanner() || (size != 1 && size != 8)) raise(CONFLICT_DUPLEX_PAPER);
        if (mJob->getIsBorderless()) raise(CONFLICT_DUPLEX_PAPER);
        if (mJob->getIsCustomPaperSize() == 1) raise(CONFLICT_DUPLEX_PAPER);
      }
    }
  }
  JETRACE("setting isDuplex=%d DuplexType=%d DuplexMode=%d", isDuplex, type, mode);
  mJob->setIsDuplex(isDuplex);
  mJob->setDuplexType(type);
  mJob->setDuplexMode(mode);
}

// Compares the settled values, so it must run after both other steps. Only a mirror value of 1
// raises the conflict; 0, stored when the queue offers no mirroring, does not.
void ConflictSettingsManager::resolveIronOn() {
  if (mJob->getMediaType() == kIronOn && mJob->getMirrorPrint() == 1) {
    JETRACE("Warning.  It is recommended that Mirror should be ON when media type is Iron-On-Transfer");
    raise(CONFLICT_IRON_ON_MIRROR);
  }
}
