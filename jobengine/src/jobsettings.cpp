/*
 * Holds the settings of a print job and turns page geometry from points into device pixels.
 * setPageInfo repairs the incoming page values and stores them; the resolve methods then read that
 * record with the resolutions, the borderless flag and the page number, and leave their results in
 * the pixel fields. Those inputs must be in place before a resolve call, and a later change to one
 * shows only after resolving again.
 */
#include "jobengine/jobsettings.h"

#include <cstdlib>
#include <cstring>

#include "jelog.h"

namespace {

const char kSrc[] = "src/JobSettings.cpp";

// Entries are found by position, so repeated words such as Automatic must stay. A list shorter
// than KW_COUNT would compile and leave null pointers at the end.
const char* const kKeywordTable[JobSettings::KW_COUNT] = {
    "PrintQuality", "Automatic", "Draft", "Normal", "Best", "PrintMirror", "Duplex", "None", "DuplexNoTumble",
    "DuplexTumble", "UsePrinterSettings", "DupDryTime", "UsePrinterSettings", "Normal", "Medium", "Extended",
    "Sharpening", "Automatic", "InputSlot", "PageSize", "Custom", "Automatic", "Tray1", "Tray2", "Banner", "True",
    "False", "media", "sides", "mirror", "one-sided", "two-sided-long-edge", "two-sided-short-edge", "true", "false",
    "PRINTER"};

// A top margin above this many points is a coordinate from the bottom edge.
constexpr float kTopFromBottomAbove = 36.0f;
constexpr float kDefaultTop = 4.8f;
constexpr float kDefaultLeft = 18.0f;
constexpr float kMaxRepairedWidth = 612.0f;
constexpr float kMaxRepairedHeight = 1224.0f;
constexpr float kPointsPerInch = 72.0f;

}  // namespace

JobSettings::JobSettings()
    : mPaperSize(0),
      mMediaTray(0),
      mMediaType(0),
      mPrintQuality(0),
      mMirrorPrint(0),
      mIsBorderless(0),
      mIsBanner(0),
      mIsDuplex(0),
      mDuplexType(0),
      mDuplexMode(0),
      mDuplexDryTimeDelay(0),
      mImageSharpeningLevel(0),
      mDocumentColor(0),
      mGrayscale(0),
      mBytesPerLine(0),
      mPrintableWidth(0),
      mPrintableHeight(0),
      mHorizontalResolution(0),
      mVerticalResolution(0),
      mLeftPageMargin(0),
      mTopPageMargin(0),
      mPageWidth(0),
      mPageHeight(0),
      mPaperName(nullptr),
      mIsPrintMaxResolution(0),
      mIsUseBothTrays(0),
      mPhysicalWidth(0),
      mPhysicalHeight(0),
      mPageNumber(0),
      mJobType(0),
      mIsCustomPaperSize(0),
      mPrinterFamilyID(0),
      mTotalPagesPrinted(0),
      mUserName(nullptr),
      mDocumentName(nullptr),
      mJobId(nullptr),
      mPrinterJobID(0) {
  // Copies pointers, not text; the literals live as long as the program. The size comes from the
  // target, so mKeywords must not be larger than the table.
  std::memcpy(mKeywords, kKeywordTable, sizeof(mKeywords));
}

JobSettings::~JobSettings() { delete[] mPaperName; }

const char* JobSettings::getPaperName() { return mPaperName; }

bool JobSettings::hasPage() { return false; }

PageData* JobSettings::getPage() { return nullptr; }

void JobSettings::setPaperName(const char* name) {
  delete[] mPaperName;
  mPaperName = nullptr;
  if (!name) return;
  // The buffer starts zeroed and strncpy leaves its last byte alone, so a name that is too long is
  // cut but still terminated.
  mPaperName = new char[kPaperNameSize]();
  std::strncpy(mPaperName, name, kPaperNameSize - 1);
}

void JobSettings::setPrinterFamilyID(const std::string& text) {
  // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8, "10" gives 10. Text without a
  // leading number gives 0.
  mPrinterFamilyID = std::strtoull(text.c_str(), nullptr, 0);
}

void JobSettings::setPageInfo(PageInfo info) {
  JEBEGIN();
  if (info.top > kTopFromBottomAbove) {
    // With height 792, a top of 787.2 becomes 4.8, while 700 becomes 92 and falls back to the
    // default. This runs before the height is repaired, so a height of 0 makes the result negative
    // and also ends in the default.
    info.top = info.height - info.top;
    if (info.top > kTopFromBottomAbove || info.top < 1) info.top = kDefaultTop;
  }
  if (info.width < 1) {
    JETRACE("invalid mPageInfo.width");
    // Falls back to the page width already held, capped at 612: 595 stays 595, 842 becomes 612.
    info.width = mPageWidth < kMaxRepairedWidth ? mPageWidth : kMaxRepairedWidth;
  }
  if (info.height < 1) {
    JETRACE("invalid mPageInfo.height");
    info.height = mPageHeight < kMaxRepairedHeight ? mPageHeight : kMaxRepairedHeight;
  }
  if (info.left < 1) info.left = kDefaultLeft;
  mPageInfo = info;
  JEEND("end");
}

long JobSettings::roundPoints(float x) {
  const long whole = static_cast<long>(x);
  // The cast drops the fraction, and a half or more adds one: 2.5 gives 3, 2.4 gives 2.
  return (x - static_cast<float>(whole) >= 0.5f) ? whole + 1 : whole;
}

long JobSettings::toPixels(int dpi, float points) {
  // At 600 dpi, 4.8 points give 600 * 4.8 / 72 = 40 pixels.
  return roundPoints(static_cast<float>(dpi) * points / kPointsPerInch);
}

void JobSettings::resolvePhysicalWidth() {
  JEBEGIN();
  if (mIsBorderless == 1) {
    JETRACE("isBorderless. call getPrintableWidth");
    // Already in pixels, so it is taken without conversion and must be set beforehand.
    mPhysicalWidth = mPrintableWidth;
  } else {
    mPhysicalWidth = static_cast<int32_t>(toPixels(mHorizontalResolution, mPageInfo.width));
  }
  JEEND("end physicalWidth = %d", mPhysicalWidth);
}

void JobSettings::resolveLeftMargin() {
  JEBEGIN();
  if (mIsBorderless == 1) {
    mLeftPageMargin = 0;
  } else {
    JETRACE("not borderless");
    mLeftPageMargin = toPixels(mHorizontalResolution, mPageInfo.left);
  }
  JEEND("end setLeftMargin = %d", static_cast<int>(mLeftPageMargin));
}

void JobSettings::resolveTopMargin() {
  JEBEGIN();
  if (mIsBorderless == 1) {
    mTopPageMargin = 0;
  } else {
    JETRACE("not borderless");
    // Odd pages and page number 0 keep the top margin.
    float margin = mPageInfo.top;
    // The back side of a long-edge sheet is printed turned.
    if (isDuplexLongEdge() && mPageNumber > 0 && mPageNumber % 2 == 0) {
      JETRACE("duplexlongedge and is even page");
      margin = mPageInfo.bottom;
    }
    mTopPageMargin = toPixels(mVerticalResolution, margin);
  }
  JEEND("end. topMargin = %d", static_cast<int>(mTopPageMargin));
}

void JobSettings::setDefaultJobSettings(int mode) {
  JEBEGIN();
  mJobType = 0;
  mPrintQuality = 5;
  mMediaType = 240;
  mMediaTray = 1;
  mPaperSize = 1;
  mDuplexType = 1;
  mPrinterJobID = 1;
  // Any other mode leaves the job type at the 0 set above.
  if (mode == 1 || mode == 4) mJobType = mode;
  JEEND("end");
}
