/*
 * Prints a document through a host print engine whose functions are looked up by index in a loaded
 * library. The constructor makes the engine handle that initialize() needs; startDoc() and
 * startPage() turn the job record, the cartridges and the alignment values into engine settings,
 * and sendBand(), endPage() and endDoc() pass on the raster and the endings. Engine calls between
 * creation and destruction go through call(), which notes the one refused last for refusal().
 * Cartridge data sits in members that each new read of the slots replaces, and printer commands
 * return through sendCommand() to the function given to setIOWrite().
 */
#include "destination/dizdestination.h"

#include <climits>
#include <new>
#include <string>

#include "devcomm/deviceproperties.h"
#include "jelog.h"
#include "jobengine/jobsettings.h"

namespace {

const char kSrc[] = "src/DIZDestination.cpp";

// Cartridge status of an empty slot.
constexpr int kCartMissing = 32;
// Slot-2 cartridge types whose high nibble is 7 hold black and light inks.
constexpr int kKcmTypeMask = 0xF0;
constexpr int kKcmTypeBits = 0x70;

// Splits the engine's functions for call(): when the library lacks one of these six, the operation
// fails, while another missing entry counts as accepted. Adding a function here makes its absence
// an error.
constexpr bool isDocumentOrPageFunction(tagDIZFunctionIndex i) {
  return i == DIZF_DIZInitialize || i == DIZF_DIZStartDoc || i == DIZF_DIZStartPage || i == DIZF_DIZSendBand ||
         i == DIZF_DIZEndPage || i == DIZF_DIZEndDoc;
}

// Two packs are deduced, P from the function pointer and A from the arguments. They expand side by
// side, so their lengths must match or the code does not compile, and each argument is cast to the
// parameter type at its own place.
template <typename... P, typename... A>
unsigned invoke(unsigned (*fn)(HostPrintEngine*, P...), HostPrintEngine* handle, A... args) {
  return fn(handle, static_cast<P>(args)...);
}

// The alignment values of the printer in the order they are sent: the
// engine's field code and the property that holds the value.
struct AlignmentPair {
  int field;
  // A pointer to a member function, called on the device object: for the row with field 3,
  // setAlignmentInfo() calls getCMYKVerticalAlignment on mDevice and sends the result under 3.
  unsigned int (DevicePropertiesIF::*value)();
};
const AlignmentPair kAlignmentPairs[] = {
    {1, &DevicePropertiesIF::getCMYKHorizontalAlignment},
    {3, &DevicePropertiesIF::getCMYKVerticalAlignment},
    {4, &DevicePropertiesIF::getDraftColorNearBidiAlignment},
    {5, &DevicePropertiesIF::getDraftBlackBidiAlignment},
    {6, &DevicePropertiesIF::getColorNearBidiAlignment},
    {7, &DevicePropertiesIF::getBlackBidiAlignment},
    {12, &DevicePropertiesIF::getPhotoNearBidiAlignment},
    {13, &DevicePropertiesIF::getColorVerticalBidiAlignment},
    {14, &DevicePropertiesIF::getColorFarBidiAlignment},
    {15, &DevicePropertiesIF::getPhotoFarBidiAlignment},
    {16, &DevicePropertiesIF::getPhotoVerticalBidiAlignment},
    {9, &DevicePropertiesIF::getPrinterAlignmentBlackSkewAdjustment},
    {11, &DevicePropertiesIF::getPrinterAlignmentBlackSkewActivatorPattern},
    {17, &DevicePropertiesIF::getCyanColorSkewAlignment},
    {19, &DevicePropertiesIF::getMagentaNormalBidiAlignment},
    {21, &DevicePropertiesIF::getYellowNormalBidiAlignment},
    {23, &DevicePropertiesIF::getColorPrintheadHeightAlignment},
    {26, &DevicePropertiesIF::getPhotoBlackSkewAlignment},
    {27, &DevicePropertiesIF::getCyanBestAlignment},
    {29, &DevicePropertiesIF::getMagentaBestAlignment},
    {31, &DevicePropertiesIF::getYellowBestAlignment},
    {34, &DevicePropertiesIF::getBlackBestAlignment},
    {36, &DevicePropertiesIF::getPhotoCyanBestAlignment},
};
constexpr int kAlignmentPairCount = sizeof(kAlignmentPairs) / sizeof(kAlignmentPairs[0]);
// Stops the build when a row is added or lost without this count being changed too.
static_assert(kAlignmentPairCount == 23, "23 alignment values");

// What an engine call sets, in words for the line that tells a person what
// the engine refused.
struct CallWords {
  tagDIZFunctionIndex call;
  const char* words;
};
// Each phrase has to read on into ", engine status" because refusal() joins the two. A call
// without a row is reported as "a setting".
const CallWords kCallWords[] = {
    {DIZF_DIZInitialize, "its start-up with the driver's files"},
    {DIZF_DIZStartDoc, "the start of the document"},
    {DIZF_SetDuplexType, "the two-sided setting"},
    {DIZF_SetCocoBinPathName, "the colour-correction data file"},
    {DIZF_SetAlignmentInformation, "the printer's alignment values"},
    {DIZF_SetDIZRasterFormat, "the raster format"},
    {DIZF_SetInstalledCartridge, "the installed cartridges"},
    {DIZF_SetPrintheadCoCoData, "the printhead colour-correction data"},
    {DIZF_SetDuplexDryTimeDelay, "the two-sided dry time"},
    {DIZF_SetOutputPrintQuality, "the print quality"},
    {DIZF_SetInputResolution, "the raster's resolution"},
    {DIZF_SetPrintMaximumResolution, "the maximum-resolution setting"},
    {DIZF_SetImageSharpeningLevel, "the sharpening level"},
    {DIZF_SetGrayscaleOutput, "the grayscale setting"},
    {DIZF_SetColorContent, "the colour setting"},
    {DIZF_SetPaperTray, "the paper tray"},
    {DIZF_SetMediaType, "the media type"},
    {DIZF_SetHalftoneAlgorithm, "the halftoning"},
    {DIZF_SetPageIntent, "the page intent"},
    {DIZF_SetColorPreference, "the colour preference"},
    {DIZF_SetPaperCharacteristics, "the paper size"},
    {DIZF_SetEdgeToEdge, "the borderless setting"},
    {DIZF_SetUseBothTrays, "the tray setting"},
    {DIZF_SetPageCharacteristics, "the page kind"},
    {DIZF_SetTopMargin, "the top margin"},
    {DIZF_SetLeftMargin, "the left margin"},
    {DIZF_SetPrintableWidth, "the page width"},
    {DIZF_SetPrintableHeight, "the page height"},
    {DIZF_SetPhysicalWidth, "the paper width"},
    {DIZF_SetPhysicalHeight, "the paper height"},
    {DIZF_ValidateProperties, "the combination of the page's settings"},
    {DIZF_DIZStartPage, "the start of the page"},
    {DIZF_DIZSendBand, "a raster line"},
    {DIZF_DIZEndPage, "the end of the page"},
    {DIZF_DIZEndDoc, "the end of the document"},
};

}  // namespace

// Runs one engine call of a sequence: on a non-zero status, logs the step's
// failure line and leaves the operation with false.
#define DIZ_STEP(engineCall, failureLine) \
  do {                                    \
    const unsigned status_ = (engineCall); \
    if (status_ != 0) {                   \
      JEERROR(failureLine, status_);      \
      return false;                       \
    }                                     \
  } while (0)

// State guard of the operations that read the job record.
#define DIZ_NEED_JOB()                        \
  do {                                        \
    if (!mJob) {                              \
      JEERROR("mJob is NULL. Return false");  \
      return false;                           \
    }                                         \
  } while (0)

// The lines of a refused band or alignment value.
#define DIZ_LOG_FAILED(status)                        \
  do {                                                \
    JEERROR("status=%d", (status));                   \
    JEERROR("status == DIZ_FAILED. Return false");    \
  } while (0)

// Construction reports no failure to the caller. A null job gives an empty library path, and if
// the loader, the create entry or the engine object cannot be had, mDIZHandle stays null, which
// makes initialize() return false. Both slots count as missing until the cartridges are first
// read.
DIZDestination::DIZDestination(JobSettings* job, DevicePropertiesIF* device)
    : mDIZLoader(nullptr),
      mJob(job),
      mCart(nullptr),
      mDevice(device),
      mIOWrite(nullptr),
      mDIZHandle(nullptr),
      mCocoData1(nullptr),
      mCocoSize1(0),
      mCartType1(0),
      mCartStatus1(kCartMissing),
      mCocoData2(nullptr),
      mCocoSize2(0),
      mCartType2(0),
      mCartStatus2(kCartMissing) {
  JEBEGIN();
  if (!mJob) JEERROR("WARNING!!! mJob is NULL");
  const std::string path = mJob ? mJob->getDestinationPath() : std::string();
  if (!path.empty()) JETRACE("destinationPath is NOT NULL");
  mDIZLoader = new (std::nothrow) DIZLoader(path.c_str());
  if (mDIZLoader) JETRACE("mDIZLoader is NOT null");
  JETRACE("mDevice=%s", mDevice ? "valid" : "invalid");
  const auto create = mDIZLoader ? mDIZLoader->get<DIZF_CreateHostPrintEngine>() : nullptr;
  if (create) mDIZHandle = create();
  if (mDIZHandle) {
    JETRACE("mDIZHandle is NOT null");
  } else {
    JEERROR("CREATEHOSTPRINTENGINE FAILED. mDIZHandle is NULL");
  }
  JEEND("end");
}

// The order matters: the destroy entry is code inside the library, and deleting the loader closes
// that library, so the handle has to go first. The job record and the device properties are
// borrowed and stay untouched.
DIZDestination::~DIZDestination() {
  JEBEGIN();
  // No engine object may outlive the code that made it.
  const auto destroy = mDIZLoader ? mDIZLoader->get<DIZF_DestroyHostPrintEngine>() : nullptr;
  if (mDIZHandle && destroy) destroy(mDIZHandle);
  mDIZHandle = nullptr;
  delete mDIZLoader;
  delete mCart;
  JEEND("end");
}

template <tagDIZFunctionIndex I, typename... Args>
unsigned DIZDestination::call(Args... args) {
  const auto fn = mDIZLoader ? mDIZLoader->get<I>() : nullptr;
  const unsigned status = fn                            ? invoke(fn, mDIZHandle, args...)
                          : isDocumentOrPageFunction(I) ? kMissingFunctionStatus
                                                        : 0;
  if (status != 0) {
    mRefusedCall = I;
    mRefusedStatus = status;
  }
  return status;
}

// Builds the text from the recorded call, so a refused DIZF_SetPaperTray with status 5 gives "the
// paper tray, engine status 5". DIZF_COUNT marks that nothing is recorded and gives an empty
// string.
std::string DIZDestination::refusal() const {
  if (mRefusedCall == DIZF_COUNT) return std::string();
  const char* what = "a setting";
  for (const CallWords& w : kCallWords) {
    if (w.call == mRefusedCall) what = w.words;
  }
  return std::string(what) + ", engine status " + std::to_string(mRefusedStatus);
}

// Needs the handle from the constructor but tolerates a null job, for which the prefix is empty.
// The same path goes to the engine for all three of its string parameters.
bool DIZDestination::initialize() {
  JEBEGIN();
  if (!mDIZHandle) {
    JEERROR("mDIZHandle is NULL. Return false.");
    return false;
  }
  // A local copy, because data() on a non-const string gives the writable pointer passed below;
  // the buffer lasts until this method returns.
  std::string prefix = mJob ? mJob->getPrefixPath() : std::string();
  JETRACE("HPEINITIALIZE: mJob->getPrefixPath() = %s", prefix.c_str());
  DIZ_STEP((call<DIZF_DIZInitialize>(prefix.data(), prefix.data(), prefix.data())),
           "HPEINITIALIZE FAILED. status=%d Return false.");
  JEEND("end. Return true");
  return true;
}

// Opens the document first and then sends the settings that hold for all its pages. Each DIZ_STEP
// leaves at the first refusal, so later settings are not sent; alignment values and
// colour-correction data are the exceptions, whose refusal does not end the method.
bool DIZDestination::startDoc() {
  JEBEGIN();
  DIZ_NEED_JOB();
  // Forgets refusals of earlier operations, so that a failure below is reported with its own call
  // and status. startPage() does the same.
  mRefusedCall = DIZF_COUNT;
  std::string table = mJob->getColorTablePath();
  const unsigned family = static_cast<unsigned>(mJob->getPrinterFamilyID());
  JETRACE("HPESTARTDOC: mJob->getColorTablePath = %s, mJob->getPrinterFamilyID = %d", table.c_str(), family);
  // The engine receives sendCommand() with this object as its user pointer, so command bytes can
  // arrive from this call on. setIOWrite() has to come before it, or those bytes are dropped.
  DIZ_STEP((call<DIZF_DIZStartDoc>(&DIZDestination::sendCommand, table.data(), static_cast<unsigned char*>(nullptr),
                                   0, family, static_cast<void*>(this))),
           "HPESTARTDOC FAILED. status=%d Return false");

  JETRACE("SETDUPLEXTYPE: mJob->getDuplexMode = %d", mJob->getDuplexMode());
  DIZ_STEP(call<DIZF_SetDuplexType>(mJob->getDuplexMode()), "SETDUPLEXTYPE FAILED. status=%d Return false");

  std::string coco = mJob->getCocoBinPath();
  JETRACE("SETCOCOBINPATHNAME: mJob->getCocoBinPath = %s", coco.c_str());
  DIZ_STEP(call<DIZF_SetCocoBinPathName>(coco.data()), "SETCOCOBINPATHNAME FAILED. status=%d Return false");

  // The result is not tested: a refused value ends the sending of the remaining ones, and the
  // document goes on.
  setAlignmentInfo();

  DIZ_STEP(call<DIZF_SetDIZRasterFormat>(RF_RGBCONTONE_RGBRGB), "SETHPERASTERFORMAT FAILED. status=%d Return false");

  // An empty slot is announced as well, as CT_NONE with a use flag of 0. Each of these helpers
  // reads both slots again, so the type and the flag come from separate reads.
  const tagDIZCartridgeType slot1Type = getCartridgeType(CL_SLOT1);
  const unsigned char useCart1 = IsUseCartridge(CL_SLOT1, slot1Type);
  JETRACE("SETINSTALLEDCARTRIDGE: useCart1 = %d, slot1CartType = %d", useCart1, slot1Type);
  DIZ_STEP(call<DIZF_SetInstalledCartridge>(CL_SLOT1, slot1Type, useCart1),
           "SETINSTALLEDCARTRIDGE 1 FAILED. status=%d Return false");

  const tagDIZCartridgeType slot2Type = getCartridgeType(CL_SLOT2);
  const unsigned char useCart2 = IsUseCartridge(CL_SLOT2, slot2Type);
  JETRACE("SETINSTALLEDCARTRIDGE: useCart2 = %d, slot2CartType = %d", useCart2, slot2Type);
  DIZ_STEP(call<DIZF_SetInstalledCartridge>(CL_SLOT2, slot2Type, useCart2),
           "SETINSTALLEDCARTRIDGE 2 FAILED. status=%d Return false");

  // Reads both slots once more, so that the data pointers and sizes used in the next three calls
  // belong to the same read. Another read in between would replace the buffers behind them.
  getCartProperties();
  noteShortCoCoData(slot2Type);
  // The type is fixed because getCartridgeType() knows no other cartridge for slot 1. With the
  // slot empty the data pointer is null and sendCoCoData() returns at once.
  sendCoCoData(1, CT_CMY, mCocoData1, mCocoSize1);
  sendCoCoData(2, slot2Type, mCocoData2, mCocoSize2);

  // The dry time is sent for two-sided jobs only, so a one-sided job cannot fail on it.
  if (mJob->getIsDuplex() != 0) {
    JETRACE("SETDUPLEXDRYTIMEDELAY: mJob->getDuplexDryTimeDelay = %d", mJob->getDuplexDryTimeDelay());
    DIZ_STEP(call<DIZF_SetDuplexDryTimeDelay>(mJob->getDuplexDryTimeDelay()),
             "SETDUPLEXDRYTIMEDELAY FAILED. status=%d Return false");
  }

  JETRACE("SETOUTPUTPRINTQUALITY: mJob->getPrintQuality = %d", mJob->getPrintQuality());
  DIZ_STEP(call<DIZF_SetOutputPrintQuality>(mJob->getPrintQuality()),
           "SETOUTPUTPRINTQUALITY FAILED. status=%d Return false");

  JETRACE("SETINPUTRESOLUTION: mJob->getHorizontalResolution = %d", mJob->getHorizontalResolution());
  DIZ_STEP(call<DIZF_SetInputResolution>(IR_HORIZONTAL, mJob->getHorizontalResolution()),
           "SETINPUTRESOLUTION HORIZONTAL FAILED. status=%d Return false");
  JETRACE("SETINPUTRESOLUTION: mJob->getVerticalResolution = %d", mJob->getVerticalResolution());
  DIZ_STEP(call<DIZF_SetInputResolution>(IR_VERTICAL, mJob->getVerticalResolution()),
           "SETINPUTRESOLUTION VERTICAL FAILED. status=%d Return false");

  JETRACE("SETPRINTMAXIMUMRESOLUTION: mJob->getIsPrintMaxResolution = %d", mJob->getIsPrintMaxResolution());
  DIZ_STEP(call<DIZF_SetPrintMaximumResolution>(mJob->getIsPrintMaxResolution()),
           "SETPRINTMAXIMUMRESOLUTION FAILED. status=%d Return false");

  JETRACE("SETIMAGESHARPENINGLEVEL: mJob->getImageSharpeningLevel = %d", mJob->getImageSharpeningLevel());
  DIZ_STEP(call<DIZF_SetImageSharpeningLevel>(mJob->getImageSharpeningLevel()),
           "SETIMAGESHARPENINGLEVEL FAILED. status=%d Return false");

  // The job's single grayscale flag feeds two engine settings that must agree: a non-zero flag
  // sends 2 here and 1 as colour content, a zero flag sends 1 here and 3 there.
  const int grayscale = mJob->getGrayscale() != 0 ? 2 : 1;
  JETRACE("SETGRAYSCALEOUTPUT: grayscale = %d", grayscale);
  DIZ_STEP(call<DIZF_SetGrayscaleOutput>(grayscale), "SETGRAYSCALEOUTPUT FAILED. status=%d Return false");

  const int colorContent = mJob->getGrayscale() != 0 ? 1 : 3;
  JETRACE("SETCOLORCONTENT: colorContent = %d", colorContent);
  DIZ_STEP(call<DIZF_SetColorContent>(colorContent), "SETCOLORCONTENT FAILED. status=%d Return false");

  JETRACE("SETPAPERTRAY: mJob->getMediaTray = %d", mJob->getMediaTray());
  DIZ_STEP(call<DIZF_SetPaperTray>(mJob->getMediaTray()), "SETPAPERTRAY FAILED. status=%d Return false");

  JEEND("end. Return true");
  return true;
}

// Sends the page's settings anew for each page and starts the page only after all of them were
// accepted and validated. The first refusal ends the method with false.
bool DIZDestination::startPage() {
  JEBEGIN();
  DIZ_NEED_JOB();
  mRefusedCall = DIZF_COUNT;
  JETRACE("SETMEDIATYPE: mJob->getMediaType = %d", mJob->getMediaType());
  DIZ_STEP(call<DIZF_SetMediaType>(mJob->getMediaType()), "SETMEDIATYPE FAILED. status=%d Return false");

  // The halftoning and the page intent below are chosen by the same test, print quality 1 without
  // a photo cartridge in slot 2, so they change together.
  const tagDIZHalftoneAlgorithmType halftone = getHalftoneAlgorithm();
  JETRACE("SETHALFTONEALGORITHM: getHalftoneAlgorithm = %d", halftone);
  DIZ_STEP(call<DIZF_SetHalftoneAlgorithm>(halftone), "SETHALFTONEALGORITHM FAILED. status=%d Return false");

  const tagDIZPageIntentType intent = getPageIntent();
  JETRACE("SETPAGEINTENT: getPageIntent = %d", intent);
  DIZ_STEP(call<DIZF_SetPageIntent>(intent), "SETPAGEINTENT FAILED. status=%d Return false");

  DIZ_STEP(call<DIZF_SetColorPreference>(CP_NATURAL), "SETCOLORPREFERENCE FAILED. status=%d Return false");

  JETRACE("SETPAPERCHARACTERISTICS: mJob->getPaperSize = %d", mJob->getPaperSize());
  DIZ_STEP(call<DIZF_SetPaperCharacteristics>(mJob->getPaperSize()),
           "SETPAPERCHARACTERISTICS FAILED. status=%d Return false");

  JETRACE("SETEDGETOEDGE: mJob->getIsBorderless = %d", mJob->getIsBorderless());
  DIZ_STEP(call<DIZF_SetEdgeToEdge>(mJob->getIsBorderless()), "SETEDGETOEDGE FAILED. status=%d Return false");

  JETRACE("SETUSEBOTHTRAY: mJob->getIsUseBothTrays = %d", mJob->getIsUseBothTrays());
  DIZ_STEP(call<DIZF_SetUseBothTrays>(mJob->getIsUseBothTrays()), "SETUSEBOTHTRAY FAILED. status=%d Return false");

  DIZ_STEP(call<DIZF_SetPageCharacteristics>(1), "SETPAGECHARACTERISTICS FAILED. status=%d Return false");

  const int top = static_cast<int>(mJob->getTopPageMargin());
  JETRACE("SETTOPMARGIN: mJob->getTopPageMargin = %d", top);
  DIZ_STEP(call<DIZF_SetTopMargin>(top), "SETTOPMARGIN FAILED. status=%d Return false");

  const int left = static_cast<int>(mJob->getLeftPageMargin());
  JETRACE("SETLEFTMARGIN: mJob->getLeftPageMargin = %d", left);
  DIZ_STEP(call<DIZF_SetLeftMargin>(left), "SETLEFTMARGIN FAILED. status=%d Return false");

  JETRACE("SETPRINTABLEWIDTH: mJob->getPrintableWidth = %d", mJob->getPrintableWidth());
  DIZ_STEP(call<DIZF_SetPrintableWidth>(mJob->getPrintableWidth()),
           "SETPRINTABLEWIDTH FAILED. status=%d Return false");

  // A banner goes out with height 0 in place of the job's value: a printable height of 3000 with
  // getIsBanner() equal to 1 sends 0. Any other flag value keeps 3000.
  int printableHeight = mJob->getPrintableHeight();
  if (mJob->getIsBanner() == 1) {
    JETRACE("mJob->getIsBanner = %d", mJob->getIsBanner());
    printableHeight = 0;
  }
  JETRACE("SETPRINTABLEHEIGHT: printableHeight = %d", printableHeight);
  DIZ_STEP(call<DIZF_SetPrintableHeight>(printableHeight), "SETPRINTABLEHEIGHT FAILED. status=%d Return false");

  JETRACE("SETPHYSICALWIDTH: mJob->getPhysicalWidth = %d", mJob->getPhysicalWidth());
  DIZ_STEP(call<DIZF_SetPhysicalWidth>(mJob->getPhysicalWidth()), "SETPHYSICALWIDTH FAILED. status=%d Return false");

  // The same constant goes out for each page, whatever paper size was set above.
  DIZ_STEP(call<DIZF_SetPhysicalHeight>(kPhysicalHeight), "SETPHYSICALHEIGHT FAILED. status=%d Return false");
  // Checks the settings as a whole before the page is started, so a refused combination ends the
  // method here. The second check, after the start, can still make the method return false
  // although DIZStartPage has succeeded.
  DIZ_STEP(call<DIZF_ValidateProperties>(), "VALIDATEPROPERTIES FAILED. status=%d Return false");
  DIZ_STEP(call<DIZF_DIZStartPage>(), "HPESTARTPAGE FAILED. status=%d Return false");
  DIZ_STEP(call<DIZF_ValidateProperties>(), "VALIDATEPROPERTIES FAILED. status=%d Return false");

  JEEND("end. Return true");
  return true;
}

// Passes one raster line straight from the caller's buffer, without a copy and without looking at
// the job record. A library that lacks the band function gives a refusal here, not a silent
// success.
bool DIZDestination::sendBand(unsigned char* data, unsigned line, unsigned linePixels, unsigned lineBytes) {
  JETRACE("HPESENDBAND: line = %d, linePixels = %d, lineBytes = %d", line, linePixels, lineBytes);
  const unsigned status = call<DIZF_DIZSendBand>(0, line, 1, linePixels, lineBytes, data);
  if (status != 0) {
    DIZ_LOG_FAILED(status);
    return false;
  }
  JEEND("end. Return true");
  return true;
}

bool DIZDestination::endPage(bool abort) {
  JEBEGIN();
  const unsigned status = call<DIZF_DIZEndPage>(abort ? 1 : 0);
  JETRACE("HPEENDPAGE: status = %d", status);
  // This status is non-zero and would otherwise be taken for a failure, so it has to be tested
  // before the general check. With 47 the method returns true, with 46 or 48 false.
  if (status == kPageCompletedStatus) {
    JETRACE("HPEENDPAGE: status = %d counts as a completed page", status);
  } else if (status != 0) {
    JEERROR("HPEENDPAGE FAILED. status = %d Return false", status);
    return false;
  }
  JEEND("end. return true");
  return true;
}

// The abort flag reaches the engine as 1 or 0. Unlike endPage(), no non-zero status counts as
// success here.
bool DIZDestination::endDoc(bool abort) {
  JEBEGIN();
  const unsigned status = call<DIZF_DIZEndDoc>(abort ? 1 : 0);
  if (status != 0) {
    JEERROR("HPEENDDOC FAILED. status = %d Return false", status);
    return false;
  }
  JEEND("end. Return true");
  return true;
}

// Until this is set, or after null is set, sendCommand() drops the engine's bytes and logs an
// error.
void DIZDestination::setIOWrite(DestinationIOWrite write) { mIOWrite = write; }

// Decides both what sendCoCoData() hands over and which slot 2 data noteShortCoCoData() takes into
// account, so the log line and the sending follow one rule.
bool DIZDestination::takesCoCoData(tagDIZCartridgeType type) {
  return type == CT_CMY || type == CT_CMY_PIGMENTED || type == CT_Kcm;
}

// Correction data only refines the colour tables: a printer may report it
// for any cartridge (a black one too, whose printhead the engine has no
// correction for and whose data it refuses with an invalid index), so what
// the engine cannot use or refuses is logged and the document prints
// without it.
void DIZDestination::sendCoCoData(int slot, tagDIZCartridgeType type, unsigned char* data, unsigned size) {
  // Has to come first, because the trace line below reads data[0]. A slot without data is normal
  // and passes without a log line.
  if (size == 0 || !data) return;
  JETRACE("SETPRINTHEADCOCODATA: mCocoData%d = %c, mCocoSize%d = %d", slot, data[0], slot, size);
  if (!takesCoCoData(type)) {
    JETRACE("slot %d: %u bytes of colour-correction data for cartridge type %d not used; the engine corrects "
            "colour and photo printheads only",
            slot, size, type);
    return;
  }
  // The status is logged but not returned, so startDoc() continues. call() has still recorded the
  // refusal, and a later failing step overwrites it.
  const unsigned status = call<DIZF_SetPrintheadCoCoData>(type, data, size);
  if (status != 0) JEERROR("SETPRINTHEADCOCODATA %d FAILED. status=%d; printing without this correction", slot, status);
}

// Static, since the engine calls a plain function; the object comes back through `user`, as
// startDoc() passed it.
void DIZDestination::sendCommand(void* user, unsigned char* bytes, uint64_t length) {
  DIZDestination* destination = static_cast<DIZDestination*>(user);
  if (!destination || !destination->mIOWrite) {
    JEERROR("dizDest && dizDest->mIOWrite is NULL");
    return;
  }
  // The write function takes an int, so a length of 2147483648, one above INT_MAX, would not
  // survive the cast. Such a block is dropped whole, not split; a length of 0 with valid bytes is
  // passed on.
  if (!bytes || length > static_cast<uint64_t>(INT_MAX)) {
    JEERROR("command bytes NULL or longer than INT_MAX, dropped");
    return;
  }
  destination->mIOWrite(bytes, static_cast<int>(length));
}

// The bytes belong to the cartridge object, which the next read deletes, so they are copied into
// the slot's own vector. An 80-byte record gives a pointer to the first copied byte and size 80;
// no cartridge gives null, 0, type 0 and kCartMissing. The pointer holds until the same slot is
// read again.
void DIZDestination::readSlot(unsigned index, unsigned char*& coco, unsigned& cocoSize, int& type, int& status,
                              std::vector<unsigned char>& copy) {
  // One member serves both slots: reading slot 2 deletes the object of slot 1, and the last object
  // read is left for the destructor.
  delete mCart;
  mCart = mDevice ? mDevice->getCart(index) : nullptr;
  copy.clear();
  type = 0;
  status = kCartMissing;
  if (mCart) {
    unsigned size = 0;
    const unsigned char* data = mCart->getCoCo(size);
    if (data && size) copy.assign(data, data + size);
    type = mCart->getType();
    status = mCart->getCartridgeStatus();
  }
  coco = copy.empty() ? nullptr : copy.data();
  cocoSize = static_cast<unsigned>(copy.size());
}

// The data is handed over as the printer gave it; the engine corrects only
// from a whole record and says nothing otherwise. A printer property holds
// at most 255 bytes, so this is the rule, not a rare fault: the job's log
// says it once.
void DIZDestination::noteShortCoCoData(tagDIZCartridgeType slot2Type) {
  // Slot 1 needs no type test, as its data always goes out as CT_CMY. Data of slot 2 that will not
  // be sent counts as 0, so a black cartridge does not cause the line.
  const unsigned used1 = mCocoData1 ? mCocoSize1 : 0;
  const unsigned used2 = mCocoData2 && takesCoCoData(slot2Type) ? mCocoSize2 : 0;
  // Size 0 is not short: a printer that reports no data has nothing to be warned about.
  const auto shortOfARecord = [](unsigned size) { return size != 0 && size < kDIZPrintheadCoCoBytes; };
  if (shortOfARecord(used1) || shortOfARecord(used2))
    JETRACE("printhead colour correction off for this job: the printer's correction data (%u and %u bytes) is "
            "shorter than a record (%u bytes)",
            used1, used2, kDIZPrintheadCoCoBytes);
}

// The device counts cartridges from 0, so index 0 fills the slot 1 members and index 1 those of
// slot 2. Pointers taken from either slot before this call are stale afterwards.
void DIZDestination::getCartProperties() {
  readSlot(0, mCocoData1, mCocoSize1, mCartType1, mCartStatus1, mCocoCopy1);
  readSlot(1, mCocoData2, mCocoSize2, mCartType2, mCartStatus2, mCocoCopy2);
}

// Slot 1 goes by its status alone, and the type it reported is not consulted. In slot 2 the high
// nibble decides: 0x71 & 0xF0 is 0x70 and gives CT_Kcm, 0x81 gives 0x80 and so CT_K. Any other
// location gives CT_K.
tagDIZCartridgeType DIZDestination::getCartridgeType(int location) {
  JEBEGIN();
  getCartProperties();
  JETRACE("cartNum = %d", location);
  tagDIZCartridgeType type = CT_K;
  if (location == CL_SLOT1) {
    type = mCartStatus1 == kCartMissing ? CT_NONE : CT_CMY;
  } else if (location == CL_SLOT2) {
    if (mCartStatus2 == kCartMissing) {
      type = CT_NONE;
    } else {
      type = (mCartType2 & kKcmTypeMask) == kKcmTypeBits ? CT_Kcm : CT_K;
    }
  }
  JEEND("end. cartType = %d", type);
  return type;
}

// Starts from whether the slot is filled and then takes cartridges out by job. Document colour 1
// drops slot 1; a black cartridge in slot 2 is dropped for photo media or document colour 2, but
// only while slot 1 is filled. With media 7, black is unused beside a colour cartridge and used
// when slot 1 is empty. A null job leaves presence to decide.
bool DIZDestination::IsUseCartridge(int location, tagDIZCartridgeType type) {
  JEBEGIN();
  const bool present = getCartridgeType(location) != CT_NONE;
  bool use = present;
  if (location == CL_SLOT1) {
    use = mJob && mJob->getDocumentColor() == 1 ? false : present;
  } else if (location == CL_SLOT2 && type == CT_K && getCartridgeType(CL_SLOT1) != CT_NONE && mJob) {
    const int media = mJob->getMediaType();
    // Photo media and colour-only documents leave the black cartridge out.
    const bool photoMedia = media == 3 || media == 7 || media == 8 || media == 9;
    use = (photoMedia || mJob->getDocumentColor() == 2) ? false : present;
  }
  JEEND("end. retValue = %d", use ? 1 : 0);
  return use;
}

// Only print quality 1 without a photo cartridge gives the graphic intent. The && reads the
// cartridges only for that quality; other qualities, and a null job, give the photo intent without
// a read.
tagDIZPageIntentType DIZDestination::getPageIntent() {
  JEBEGIN();
  const bool draft = mJob && mJob->getPrintQuality() == 1;
  const tagDIZPageIntentType intent = (draft && getCartridgeType(CL_SLOT2) != CT_Kcm) ? PI_GRAPHIC : PI_PHOTO;
  JEEND("end. pageIntent = %d", intent);
  return intent;
}

// Must keep the same test as getPageIntent(), so that the Bayer matrix goes with the graphic
// intent and quality diffusion with the photo intent.
tagDIZHalftoneAlgorithmType DIZDestination::getHalftoneAlgorithm() {
  JEBEGIN();
  const bool draft = mJob && mJob->getPrintQuality() == 1;
  const tagDIZHalftoneAlgorithmType algorithm =
      (draft && getCartridgeType(CL_SLOT2) != CT_Kcm) ? HA_BAYER_MATRIX : HA_QUALITY_DIFFUSION;
  JEEND("end. halfToneAlgo = %d", algorithm);
  return algorithm;
}

bool DIZDestination::setAlignmentInfo() {
  JEBEGIN();
  getCartProperties();
  JETRACE("dizMapCount = %d", kAlignmentPairCount);
  for (const AlignmentPair& pair : kAlignmentPairs) {
    // Without a device all values are 0, so nothing is sent and the method returns true.
    const unsigned value = mDevice ? (mDevice->*pair.value)() : 0;
    JETRACE("SETALIGNMENTINFORMATION: dizField = %d, value = %d", pair.field, value);
    // A zero is not sent, so the engine is never told to set a field to 0. If field 1 reads 0 and
    // field 3 reads 12, the first call made is (3, 12).
    if (value == 0) continue;
    const unsigned status = call<DIZF_SetAlignmentInformation>(pair.field, value);
    if (status != 0) {
      DIZ_LOG_FAILED(status);
      return false;
    }
  }
  JEEND("end. Return true");
  return true;
}
