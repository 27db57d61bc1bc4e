// The settings of one print job and the geometry of its paper. The print
// filter derives its own job record from JobSettings, fills it and hands it
// to the job engine: both deliverables compile this one definition, so the
// order of members and virtual operations below is part of the contract
// between them and must not change.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class PageData;

// Page geometry in points (1/72 inch); top and right are measured from the
// lower left corner of the page as the PPD gives them; height is the page
// length.
struct PageInfo {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float width = 0;
  float height = 0;
};

class JobSettings {
 public:
  // Positions in the keyword table: the option names and choices the filter
  // compares CUPS options and PPD choices with.
  enum Keyword {
    KW_PRINT_QUALITY,            // "PrintQuality"
    KW_QUALITY_AUTOMATIC,        // "Automatic"
    KW_QUALITY_DRAFT,            // "Draft"
    KW_QUALITY_NORMAL,           // "Normal"
    KW_QUALITY_BEST,             // "Best"
    KW_PRINT_MIRROR,             // "PrintMirror"
    KW_DUPLEX,                   // "Duplex"
    KW_DUPLEX_NONE,              // "None"
    KW_DUPLEX_NO_TUMBLE,         // "DuplexNoTumble"
    KW_DUPLEX_TUMBLE,            // "DuplexTumble"
    KW_DUPLEX_PRINTER_SETTINGS,  // "UsePrinterSettings"
    KW_DRY_TIME,                 // "DupDryTime"
    KW_DRY_PRINTER_SETTINGS,     // "UsePrinterSettings"
    KW_DRY_NORMAL,               // "Normal"
    KW_DRY_MEDIUM,               // "Medium"
    KW_DRY_EXTENDED,             // "Extended"
    KW_SHARPENING,               // "Sharpening"
    KW_SHARPENING_AUTOMATIC,     // "Automatic"
    KW_INPUT_SLOT,               // "InputSlot"
    KW_PAGE_SIZE,                // "PageSize"
    KW_PAGE_SIZE_CUSTOM,         // "Custom"
    KW_SLOT_AUTOMATIC,           // "Automatic"
    KW_SLOT_TRAY1,               // "Tray1"
    KW_SLOT_TRAY2,               // "Tray2"
    KW_BANNER,                   // "Banner"
    KW_BANNER_TRUE,              // "True"
    KW_BANNER_FALSE,             // "False"
    KW_CUPS_MEDIA,               // "media"
    KW_CUPS_SIDES,               // "sides"
    KW_CUPS_MIRROR,              // "mirror"
    KW_CUPS_ONE_SIDED,           // "one-sided"
    KW_CUPS_LONG_EDGE,           // "two-sided-long-edge"
    KW_CUPS_SHORT_EDGE,          // "two-sided-short-edge"
    KW_CUPS_TRUE,                // "true"
    KW_CUPS_FALSE,               // "false"
    KW_PRINTER,                  // "PRINTER"
    KW_COUNT
  };

  // Size of the record's copy of the paper name, terminator included.
  static constexpr int kPaperNameSize = 64;

  JobSettings();
  virtual ~JobSettings();
  JobSettings(const JobSettings&) = delete;
  JobSettings& operator=(const JobSettings&) = delete;

  // The record's copy of the paper name; null until set.
  virtual const char* getPaperName();
  // The page iterator; the base has no pages. A page object belongs to the
  // record that made it.
  virtual bool hasPage();
  virtual PageData* getPage();

  const char* getKeyword(Keyword k) const { return (k >= 0 && k < KW_COUNT) ? mKeywords[k] : nullptr; }

#define JOBSETTINGS_INT_FIELD(Stem) \
  int get##Stem() const { return m##Stem; } \
  void set##Stem(int value) { m##Stem = value; }
  JOBSETTINGS_INT_FIELD(PaperSize)
  JOBSETTINGS_INT_FIELD(MediaTray)
  JOBSETTINGS_INT_FIELD(MediaType)
  JOBSETTINGS_INT_FIELD(PrintQuality)
  JOBSETTINGS_INT_FIELD(MirrorPrint)
  JOBSETTINGS_INT_FIELD(IsBorderless)
  JOBSETTINGS_INT_FIELD(IsBanner)
  JOBSETTINGS_INT_FIELD(IsDuplex)
  JOBSETTINGS_INT_FIELD(DuplexType)
  JOBSETTINGS_INT_FIELD(DuplexMode)
  JOBSETTINGS_INT_FIELD(DuplexDryTimeDelay)
  JOBSETTINGS_INT_FIELD(ImageSharpeningLevel)
  JOBSETTINGS_INT_FIELD(DocumentColor)
  JOBSETTINGS_INT_FIELD(Grayscale)
  JOBSETTINGS_INT_FIELD(BytesPerLine)
  JOBSETTINGS_INT_FIELD(PrintableWidth)
  JOBSETTINGS_INT_FIELD(PrintableHeight)
  JOBSETTINGS_INT_FIELD(HorizontalResolution)
  JOBSETTINGS_INT_FIELD(VerticalResolution)
  JOBSETTINGS_INT_FIELD(IsPrintMaxResolution)
  JOBSETTINGS_INT_FIELD(IsUseBothTrays)
  JOBSETTINGS_INT_FIELD(PhysicalWidth)
  JOBSETTINGS_INT_FIELD(PhysicalHeight)
  JOBSETTINGS_INT_FIELD(PageNumber)
  JOBSETTINGS_INT_FIELD(IsCustomPaperSize)
#undef JOBSETTINGS_INT_FIELD

  int getJobType() const { return mJobType; }

  long long getLeftPageMargin() const { return mLeftPageMargin; }
  void setLeftPageMargin(long long pixels) { mLeftPageMargin = pixels; }
  long long getTopPageMargin() const { return mTopPageMargin; }
  void setTopPageMargin(long long pixels) { mTopPageMargin = pixels; }
  float getPageWidth() const { return mPageWidth; }
  void setPageWidth(float points) { mPageWidth = points; }
  float getPageHeight() const { return mPageHeight; }
  void setPageHeight(float points) { mPageHeight = points; }

  // Keeps a copy of at most kPaperNameSize - 1 characters; null forgets it.
  void setPaperName(const char* name);

  std::string getDestinationPath() const { return mDestinationPath; }
  void setDestinationPath(const std::string& path) { mDestinationPath = path; }
  std::string getPrefixPath() const { return mPrefixPath; }
  void setPrefixPath(const std::string& path) { mPrefixPath = path; }
  std::string getColorTablePath() const { return mColorTablePath; }
  void setColorTablePath(const std::string& path) { mColorTablePath = path; }
  std::string getCocoBinPath() const { return mCocoBinPath; }
  void setCocoBinPath(const std::string& path) { mCocoBinPath = path; }
  std::string getQueueName() const { return mQueueName; }
  void setQueueName(const std::string& name) { mQueueName = name; }

  // Decimal, hexadecimal after "0x", octal after a leading 0; text that is
  // no number gives 0.
  void setPrinterFamilyID(const std::string& text);
  unsigned long long getPrinterFamilyID() const { return mPrinterFamilyID; }

  // The device's page counter: the job thread sets it, the device's reader
  // thread counts ejected pages.
  int getTotalPagesPrinted() const { return mTotalPagesPrinted.load(); }
  void setTotalPagesPrinted(int pages) { mTotalPagesPrinted.store(pages); }
  void incrementTotalPagesPrinted() { mTotalPagesPrinted.fetch_add(1); }

  // Borrowed: the caller keeps the text alive as long as the record.
  const char* getUserName() const { return mUserName; }
  void setUserName(const char* name) { mUserName = name; }
  const char* getDocumentName() const { return mDocumentName; }
  void setDocumentName(const char* name) { mDocumentName = name; }
  const char* getJobId() const { return mJobId; }
  void setJobId(const char* id) { mJobId = id; }

  short getPrinterJobID() const { return mPrinterJobID; }
  void setPrinterJobID(short id) { mPrinterJobID = id; }

  PageInfo getPageInfo() const { return mPageInfo; }
  // Stores the page geometry and repairs values the PPD left unusable.
  void setPageInfo(PageInfo info);

  bool isDuplexLongEdge() const { return mDuplexMode == 3 && mIsDuplex == 1 && mDuplexType == 2; }

  // Whole part towards zero, plus one when the rest is 0.5 or more.
  static long roundPoints(float x);
  // Device pixels from the page geometry; the filter calls them for every
  // page in the order left margin, physical width, top margin.
  void resolvePhysicalWidth();
  void resolveLeftMargin();
  void resolveTopMargin();

  void setDefaultJobSettings(int mode);

 protected:
  const char* mKeywords[KW_COUNT];

  int32_t mPaperSize;
  int32_t mMediaTray;
  int32_t mMediaType;
  int32_t mPrintQuality;
  int32_t mMirrorPrint;
  int32_t mIsBorderless;
  int32_t mIsBanner;
  int32_t mIsDuplex;
  int32_t mDuplexType;  // 1 none, 2 long edge, 3 short edge, 4 printer settings
  int32_t mDuplexMode;
  int32_t mDuplexDryTimeDelay;
  int32_t mImageSharpeningLevel;
  int32_t mDocumentColor;
  int32_t mGrayscale;
  int32_t mBytesPerLine;
  int32_t mPrintableWidth;
  int32_t mPrintableHeight;
  int32_t mHorizontalResolution;
  int32_t mVerticalResolution;

  int64_t mLeftPageMargin;
  int64_t mTopPageMargin;
  float mPageWidth;
  float mPageHeight;

  char* mPaperName;  // owned, kPaperNameSize bytes

  std::string mDestinationPath;  // the host print engine library
  std::string mPrefixPath;       // given to the engine's initialisation
  std::string mColorTablePath;
  std::string mCocoBinPath;

  int32_t mIsPrintMaxResolution;
  int32_t mIsUseBothTrays;
  int32_t mPhysicalWidth;
  int32_t mPhysicalHeight;
  int32_t mPageNumber;
  int32_t mJobType;
  int32_t mIsCustomPaperSize;

  uint64_t mPrinterFamilyID;
  std::atomic<int32_t> mTotalPagesPrinted;
  PageInfo mPageInfo;

  const char* mUserName;
  const char* mDocumentName;
  const char* mJobId;
  std::string mQueueName;
  int16_t mPrinterJobID;

 private:
  // Points to device pixels at `dpi`, rounded with roundPoints.
  static long toPixels(int dpi, float points);
};
