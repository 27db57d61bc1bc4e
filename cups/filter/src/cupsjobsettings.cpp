/*
 * Turns the CUPS raster stream and the job's option text into the settings of a print job, then
 * serves the raster page by page. The constructor opens the raster, reads the first page header,
 * parses the options and derives the settings from both; for several settings a usable header
 * value wins and an option only fills the gap. Afterwards hasPage() loads and checks a page's
 * header, and getPage() must follow it to bind the single, reused page object to that page. These
 * steps share the header, the page count and a failure flag; once the flag is set, no further page
 * is offered.
 */
#include "filter/cupsjobsettings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/cupsapiwrapper.h"
#include "filterlog.h"
#include "jobengine/utility.h"

namespace {
const char* const kSrc = "cupsjobsettings.cpp";

// Leading decimal digits of an option's value, as atoi reads them; text
// without digits gives 0 and values beyond int are clamped.
long decimalValue(const char* text) {
  if (!text) return 0;
  long v = std::strtol(text, nullptr, 10);
  // strtol saturates at the limits of long, which may be wider than int, so this clamp keeps the
  // callers' casts to int from changing the value.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return v;
}

// Far above the printers' 600 dpi, far below sizes that exhaust memory.
constexpr unsigned kMaxResolution = 2400;

void cupsError(const char* message) { std::fprintf(stderr, "ERROR: %s\n", message); }
}  // namespace

CUPSJobSettings::CUPSJobSettings(int fd, const char* options, const char* user, const char* title,
                                 const char* jobId, CUPSApiWrapper* api)
    : mRaster(nullptr),
      mHeader(),
      mFd(fd),
      mCupsWrapper(api ? api : new CUPSApiWrapper),
      mPageData(nullptr),
      mUtility(new Utility),
      mOptions(nullptr),
      mNumOptions(0),
      mPageCount(0),
      mHeaderRead(false),
      mFailed(false),
      mMaxWidthPoints(0),
      mMaxHeightPoints(0) {
  // The order matters: the header needs an open raster, and initializeJobOptions() needs both the
  // header and the parsed options.
  CupsRasterOpen();
  mHeaderRead = mRaster && CupsReadHeader() > 0;
  // A failed read may leave the header partly filled. With zeroes the setters fall back to options
  // or defaults, and hasPage() reports the unread raster later.
  if (!mHeaderRead) std::memset(&mHeader, 0, sizeof mHeader);
  CupsParseOptions(options);
  initializeJobOptions();
  setJobInformation(user, title, jobId);
}

CUPSJobSettings::~CUPSJobSettings() {
  // The page data may hold the raster's turned copy: it goes first.
  delete mPageData;
  CupsRasterClose();
  FLOG(SLOG_LEVEL_WRN, "calling CupsFreeOptions()");
  CupsFreeOptions();
  // The wrapper goes after the raster and the options because both are released through it. One
  // passed to the constructor is deleted here too, so the caller gives up its ownership.
  delete mCupsWrapper;
  delete mUtility;
}

// Limits are in points (1/72 inch). acceptPage() applies them only when both are above zero, so a
// job without this call has no paper bound; call it before the first hasPage() to cover the first
// page.
void CUPSJobSettings::setPageLimit(float widthPoints, float heightPoints) {
  mMaxWidthPoints = widthPoints;
  mMaxHeightPoints = heightPoints;
}

const char* CUPSJobSettings::CupsGetOption(const char* name) {
  const char* value = mCupsWrapper->CupsGetOption(name, mNumOptions, mOptions);
  if (!value) FLOG(SLOG_LEVEL_ERR, "CupsGetOption failed");
  return value;
}

void CUPSJobSettings::CupsParseOptions(const char* text) {
  if (text) mNumOptions = mCupsWrapper->CupsParseOptions(text, mNumOptions, &mOptions);
}

void CUPSJobSettings::CupsFreeOptions() {
  if (mOptions) mCupsWrapper->CupsFreeOptions(mNumOptions, mOptions);
  // Clearing the pointer and the count together makes a second call harmless and keeps later
  // lookups away from the freed array.
  mOptions = nullptr;
  mNumOptions = 0;
}

bool CUPSJobSettings::CupsRasterOpen() {
  mRaster = mFd >= 0 ? mCupsWrapper->CupsRasterOpen(mFd, CUPS_RASTER_READ) : nullptr;
  FLOG(SLOG_LEVEL_WRN, "CUPSJOBSETTINGS: end. mRaster=%s", mRaster ? "valid" : "invalid");
  return mRaster != nullptr;
}

int CUPSJobSettings::CupsReadHeader() {
  if (!mRaster) return 0;
  return static_cast<int>(mCupsWrapper->CupsRasterReadHeader(mRaster, &mHeader));
}

void CUPSJobSettings::CupsRasterClose() {
  if (mRaster) mCupsWrapper->CupsRasterClose(mRaster);
  mRaster = nullptr;
}

// Compares the option's text with the table's keywords, exactly and with case. The table must end
// with KW_COUNT, and 0 must not stand for a real choice, because it also reports a missing or
// unmatched option.
int CUPSJobSettings::choiceValue(Keyword option, const Choice* table) {
  const char* value = CupsGetOption(getKeyword(option));
  for (; value && table->keyword != KW_COUNT; ++table)
    if (std::strcmp(value, getKeyword(table->keyword)) == 0) return table->value;
  return 0;
}

// Runs once, from the constructor. Later pages refresh only what initializePageData() and
// hasPage() set again, so the other values stay those of the first header.
void CUPSJobSettings::initializeJobOptions() {
  setJobResolution();
  setBytesPerLine();
  setPaperType();
  setMediaTray();
  setMediaType();
  setPrintQuality();
  setDocumentColor();
  setMirrorPrint();
  setPrintableArea();
  setDuplex();
  setDuplexDryTimeDelay();
  setPageDimensions();
  setLeftPageMargin();
  setImageSharpeningLevel();
  setPaperName();
  setQueueName();
}

void CUPSJobSettings::setJobInformation(const char* user, const char* title, const char* jobId) {
  setUserName(user);
  setDocumentName(title);
  setJobId(jobId);
}

void CUPSJobSettings::setJobResolution() {
  setHorizontalResolution(static_cast<int>(mHeader.HWResolution[0]));
  setVerticalResolution(static_cast<int>(mHeader.HWResolution[1]));
}

void CUPSJobSettings::setBytesPerLine() { setBytesPerLine(static_cast<int>(mHeader.cupsBytesPerLine)); }

void CUPSJobSettings::setPaperType() {
  // The header field packs two facts: the last two digits are the paper size and a value above 100
  // adds borderless. So 102 gives size 2, borderless and no banner, plain 2 gives size 2 as a
  // banner, and 0 counts as 1.
  const unsigned carrier = mHeader.cupsCompression;
  setPaperSize(static_cast<int>((carrier ? carrier : 1) % 100));
  setIsBorderless(carrier > 100);
  setIsBanner(carrier == 2);
}

void CUPSJobSettings::setMediaTray() {
  // A header position from 1 to 3 wins; otherwise the input slot option decides, and tray 2 stands
  // in for a missing, non-numeric or out-of-range slot.
  const unsigned position = mHeader.MediaPosition;
  if (position >= 1 && position <= 3) {
    setMediaTray(static_cast<int>(position));
    return;
  }
  const char* slot = CupsGetOption(getKeyword(KW_INPUT_SLOT));
  if (!slot) {
    FLOG(SLOG_LEVEL_ERR, "cMediaTray is inValid");
    setMediaTray(2);
    return;
  }
  long tray = decimalValue(slot);
  if (tray < 1 || tray > 3) {
    FLOG(SLOG_LEVEL_WRN, "nTray is not within range");
    tray = 2;
  }
  setMediaTray(static_cast<int>(tray));
}

void CUPSJobSettings::setMediaType() { setMediaType(static_cast<int>(mHeader.cupsMediaType)); }

void CUPSJobSettings::setPrintQuality() {
  // The header's text may lack its terminator when it came from outside.
  char outputType[sizeof mHeader.OutputType + 1];
  std::memcpy(outputType, mHeader.OutputType, sizeof mHeader.OutputType);
  outputType[sizeof mHeader.OutputType] = '\0';
  // The header's text wins when it starts with a number from 1 to 5. Text such as "Plain" reads as
  // 0 and falls through to the option table below, as empty text does.
  if (outputType[0] != '\0') {
    long pq = decimalValue(outputType);
    if (pq >= 1 && pq <= 5) {
      setPrintQuality(static_cast<int>(pq));
      return;
    }
    FLOG(SLOG_LEVEL_WRN, "pq is not within range");
  } else {
    FLOG(SLOG_LEVEL_ERR, " empty mRasterHeader.OutputType");
  }
  static const Choice kQualities[] = {
      {KW_QUALITY_DRAFT, 1}, {KW_QUALITY_NORMAL, 2}, {KW_QUALITY_BEST, 4}, {KW_QUALITY_AUTOMATIC, 5}, {KW_COUNT, 0}};
  // Quality 3 has no entry in this table, so it can come only from the header; 0 means that
  // neither source gave a quality.
  const int quality = choiceValue(KW_PRINT_QUALITY, kQualities);
  if (quality == 0) FLOG(SLOG_LEVEL_WRN, "isSet is false");
  setPrintQuality(quality);
}

void CUPSJobSettings::setDocumentColor() {
  setDocumentColor(static_cast<int>(mHeader.cupsRowCount));
  setGrayscale(mHeader.cupsRowCount == 1);
}

void CUPSJobSettings::setMirrorPrint() {
  // Any true/false value of CUPS's own "mirror" option prints unmirrored.
  const char* mirror = CupsGetOption(getKeyword(KW_CUPS_MIRROR));
  if (mirror && (!std::strcmp(mirror, "true") || !std::strcmp(mirror, "True") || !std::strcmp(mirror, "false") ||
                 !std::strcmp(mirror, "False"))) {
    setMirrorPrint(1);
    return;
  }
  // Results are 1 for unmirrored, 2 for mirrored and -1 for not set. The standard MirrorPrint flag
  // counts only when cupsRowStep is 0; any other value outside 1 and 2 goes straight to the
  // option.
  unsigned value = mHeader.cupsRowStep;
  if (value == 0) value = mHeader.MirrorPrint ? 2 : 0;
  if (value == 1 || value == 2) {
    setMirrorPrint(static_cast<int>(value));
    return;
  }
  const char* option = CupsGetOption(getKeyword(KW_PRINT_MIRROR));
  if (option && (!std::strcmp(option, "True") || !std::strcmp(option, "true"))) {
    setMirrorPrint(2);
  } else if (option && (!std::strcmp(option, "False") || !std::strcmp(option, "false"))) {
    setMirrorPrint(1);
  } else {
    FLOG(SLOG_LEVEL_WRN, "setting to OPTION_NOT_SET");
    setMirrorPrint(-1);
  }
}

void CUPSJobSettings::setPrintableArea() {
  setPrintableWidth(static_cast<int>(mHeader.cupsWidth));
  setPrintableHeight(static_cast<int>(mHeader.cupsHeight));
}

void CUPSJobSettings::setDuplex() {
  // Sources are tried in order: cupsRowFeed, the header's Duplex and Tumble, the duplex option,
  // then "sides". Types are 1 one-sided, 2 long edge, 3 short edge, 4 printer settings and 0
  // unset. A feed of 4 therefore stores type 4 with the duplex flag off.
  const unsigned feed = mHeader.cupsRowFeed;
  if (feed >= 1 && feed <= 4) {
    FLOG(SLOG_LEVEL_WRN, "iDuplex is within range");
    setDuplexType(static_cast<int>(feed));
    setIsDuplex(feed == 2 || feed == 3);
    return;
  }
  if (mHeader.Duplex) {
    setIsDuplex(static_cast<int>(mHeader.Duplex));
    setDuplexType(mHeader.Tumble ? 3 : 2);
    return;
  }
  const char* duplex = CupsGetOption(getKeyword(KW_DUPLEX));
  if (duplex) {
    if (!std::strcmp(duplex, getKeyword(KW_DUPLEX_NO_TUMBLE))) {
      setIsDuplex(1);
      setDuplexType(2);
      return;
    }
    if (!std::strcmp(duplex, getKeyword(KW_DUPLEX_TUMBLE))) {
      setIsDuplex(1);
      setDuplexType(3);
      return;
    }
    if (!std::strcmp(duplex, getKeyword(KW_DUPLEX_PRINTER_SETTINGS))) {
      FLOG(SLOG_LEVEL_WRN, "OPTION_DUPLEX_USEPRINTSETTINGS");
      setIsDuplex(0);
      setDuplexType(4);
      return;
    }
  }
  // Reached also when the duplex option is present but matches none of the three choices above, so
  // "sides" can still turn duplex on for such a job.
  const char* sides = CupsGetOption(getKeyword(KW_CUPS_SIDES));
  if (sides) {
    if (!std::strcmp(sides, getKeyword(KW_CUPS_LONG_EDGE))) {
      FLOG(SLOG_LEVEL_WRN, "CMDLINE_DUPLEX_LONGEDGE");
      setIsDuplex(1);
      setDuplexType(2);
    } else if (!std::strcmp(sides, getKeyword(KW_CUPS_SHORT_EDGE))) {
      FLOG(SLOG_LEVEL_WRN, "CMDLINE_DUPLEX_SHORTEDGE");
      setIsDuplex(1);
      setDuplexType(3);
    } else {
      FLOG(SLOG_LEVEL_WRN, "DUPLEX_NONE");
      setIsDuplex(0);
      setDuplexType(1);
    }
    return;
  }
  if (duplex) {
    // "None" or an unknown choice without "sides".
    setIsDuplex(0);
    setDuplexType(1);
    return;
  }
  FLOG(SLOG_LEVEL_WRN, "nothing was set");
  setIsDuplex(-1);
  setDuplexType(0);
}

void CUPSJobSettings::setDuplexDryTimeDelay() {
  static const Choice kDelays[] = {
      {KW_DRY_PRINTER_SETTINGS, 1}, {KW_DRY_NORMAL, 2}, {KW_DRY_MEDIUM, 3}, {KW_DRY_EXTENDED, 4}, {KW_COUNT, 0}};
  // The result 0 covers both a missing option and an unknown choice.
  const int delay = choiceValue(KW_DRY_TIME, kDelays);
  if (delay == 0) FLOG(SLOG_LEVEL_WRN, "isSet is false, setting to NOT SET");
  setDuplexDryTimeDelay(delay);
}

void CUPSJobSettings::setPageDimensions() {
  setPageWidth(static_cast<float>(mHeader.cupsPageSize[0]));
  setPageHeight(static_cast<float>(mHeader.cupsPageSize[1]));
}

void CUPSJobSettings::setLeftPageMargin() {
  // The fraction is cut off, so 18.7 becomes 18; infinite, NaN or huge values become 0.
  const float left = mHeader.cupsImagingBBox[0];
  // Out-of-range floats are undefined behaviour when converted.
  setLeftPageMargin(std::isfinite(left) && std::fabs(left) < 1e15f ? static_cast<long long>(left) : 0LL);
}

void CUPSJobSettings::setImageSharpeningLevel() {
  const char* value = CupsGetOption(getKeyword(KW_SHARPENING));
  if (!value) {
    setImageSharpeningLevel(0);
    return;
  }
  long level = decimalValue(value);
  // A missing option has already given 0, so this default is for values present but unusable: "7"
  // becomes 2, and so does text without digits, which reads as 0.
  if (level != 1 && level != 2 && level != 12) {
    FLOG(SLOG_LEVEL_WRN, "level not within range. setting to SHARPENLEVEL_2");
    level = 2;
  }
  setImageSharpeningLevel(static_cast<int>(level));
}

void CUPSJobSettings::setPaperName() {
  char name[kPaperNameSize] = {};
  // The buffer starts zeroed and copies stop one byte short of its end, so even a cut-off name
  // stays terminated.
  const size_t most = kPaperNameSize - 1;
  if (const char* pageSize = CupsGetOption(getKeyword(KW_PAGE_SIZE))) {
    std::strncpy(name, pageSize, most);
  } else if (const char* media = CupsGetOption(getKeyword(KW_CUPS_MEDIA))) {
    // A PWG media name (na_letter_8.5x11in) names its size in the second field.
    const char* underscore = std::strchr(media, '_');
    // Without a second underscore the rest of the text is taken; a name with no underscore, such
    // as "A4", is copied whole.
    if (underscore) {
      const char* start = underscore + 1;
      const char* end = std::strchr(start, '_');
      size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
      std::memcpy(name, start, length < most ? length : most);
    } else {
      std::strncpy(name, media, most);
    }
  }
  setPaperName(name);
}

void CUPSJobSettings::setQueueName() { setQueueName(mUtility->getEnvironment(getKeyword(KW_PRINTER))); }

// Called from getPage() for each page, because hasPage() may have replaced mHeader since the
// previous one.
void CUPSJobSettings::initializePageData() {
  setPrintableArea();
  setPageDimensions();
  resolveLeftMargin();
  resolvePhysicalWidth();
  resolveTopMargin();
}

bool CUPSJobSettings::acceptPage() {
  const cups_page_header2_t& h = mHeader;
  char message[160];
  const char* fault = nullptr;
  // Computed in 64 bits so that a huge width cannot wrap: 1431655766 pixels would give 2 bytes in
  // 32-bit arithmetic, but here exceed INT_MAX and are refused. The bounds also keep the later
  // casts to int from changing the line size or height.
  const unsigned long long lineBytes = 3ULL * h.cupsWidth;
  if (h.cupsBitsPerColor != 8 || h.cupsBitsPerPixel != 24 || h.cupsColorOrder != CUPS_ORDER_CHUNKED) {
    fault = "is not 8-bit chunky RGB";
  } else if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.cupsHeight > INT_MAX || lineBytes > INT_MAX ||
             h.cupsBytesPerLine != lineBytes) {
    fault = "has a line size that does not match its width";
  } else if (h.HWResolution[0] == 0 || h.HWResolution[1] == 0) {
    fault = "has no resolution";
  } else if (h.HWResolution[0] > kMaxResolution || h.HWResolution[1] > kMaxResolution) {
    // The paper bound scales with the resolution: without this cap a page
    // could claim gigabytes of lines and turned-page file.
    fault = "has a resolution no printer of this driver offers";
  } else if (mPageCount > 0 && static_cast<int>(h.cupsBytesPerLine) != getBytesPerLine()) {
    // The engine holds lines of the first page's size for the whole job.
    fault = "is not as wide as the first page";
  } else if (mMaxWidthPoints > 0 && mMaxHeightPoints > 0) {
    // One pixel of slack for the rounding of the raster's size.
    const double maxWidth = std::ceil(mMaxWidthPoints * h.HWResolution[0] / 72.0) + 1;
    // At 600 dpi a limit of 612 points gives 612 * 600 / 72 = 5100 pixels, so 5101 still pass and
    // 5102 do not.
    const double maxHeight = std::ceil(mMaxHeightPoints * h.HWResolution[1] / 72.0) + 1;
    if (h.cupsWidth > maxWidth || h.cupsHeight > maxHeight) fault = "is larger than the printer's largest paper";
  }
  if (!fault) return true;
  // mPageCount grows only in getPage(), so the page under test is one past the count.
  std::snprintf(message, sizeof message, "Page %d %s; the job is stopped.", mPageCount + 1, fault);
  cupsError(message);
  FLOG(SLOG_LEVEL_ERR, "page refused: %s", message);
  mFailed = true;
  return false;
}

// Once a page has been fetched, each call consumes a header from the stream, so call it once per
// getPage(); a second call would pass over a page. Before the first getPage() it only checks the
// header read by the constructor.
bool CUPSJobSettings::hasPage() {
  if (mFailed) return false;
  if (mPageCount == 0) {
    FLOG(SLOG_LEVEL_WRN, "first page");
    if (!mHeaderRead) {
      cupsError("The job's raster could not be read.");
      mFailed = true;
      return false;
    }
    return acceptPage();
  }
  // The next header follows the current page's pixels in the stream, so lines the caller left
  // unread must be consumed first.
  if (mPageData) mPageData->skipRestOfPage();
  // Running out of pages ends up here as well, so mFailed stays unset and the job is not reported
  // as failed.
  if (CupsReadHeader() <= 0) {
    FLOG(SLOG_LEVEL_WRN, "CupsReadHeader failed");
    return false;
  }
  if (!acceptPage()) return false;
  setPaperName();
  FLOG(SLOG_LEVEL_WRN, "setPaperName is successful");
  return true;
}

// The returned object belongs to this class and is reused, so fetching a page invalidates what the
// caller still had to read from the previous one. A null result comes with mFailed set.
PageData* CUPSJobSettings::getPage() {
  if (!mPageData) {
    FLOG(SLOG_LEVEL_WRN, "mPageData is null");
    mPageData = new CUPSPageData(getBytesPerLine(), getPrintableHeight(), getMirrorPrint(), getIsBanner(), mCupsWrapper);
  }
  // This must precede flipVerticalPage(), which reads with the raster and line size stored here.
  mPageData->newPage(mRaster, mHeader);
  ++mPageCount;
  setPageNumber(mPageCount);
  initializePageData();
  // Only back sides are turned: with long-edge duplex pages 2, 4 and 6 are, while pages 1, 3 and 5
  // are read straight from the raster.
  if (isDuplexLongEdge() && mPageCount % 2 == 0) {
    FLOG(SLOG_LEVEL_WRN, "isDuplexLongEdge and even page");
    // A back side that cannot be turned would print upside down: the job
    // stops here instead.
    if (!mPageData->flipVerticalPage()) {
      char message[120];
      std::snprintf(message, sizeof message, "Page %d could not be turned for two-sided printing; the job is stopped.",
                    mPageCount);
      cupsError(message);
      FLOG(SLOG_LEVEL_ERR, "%s", message);
      mFailed = true;
      return nullptr;
    }
  }
  return mPageData;
}
