/*
 * Loads the queue's driver options, attributes and paper sizes from the PPD file named by the PPD
 * environment variable and answers lookups by id or name. The constructor does the loading: it
 * opens the file, then fills one record per option and attribute, using fixed keyword tables
 * indexed by id. Option and attribute values are copied, while the paper sizes stay inside the
 * open PPD, which therefore lives as long as the object.
 */
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "filter/cupsprintingoptions.h"

#include <cups/ppd.h>

#include <cstdlib>
#include <cstring>

#include "filterlog.h"

namespace {
const char* const kSrc = "cupsprintingoptions.cpp";

// An entry's position is the option's id, so reordering this list changes what existing ids refer
// to.
const char* const kOptionKeywords[CUPSPrintingOptions::kOptionCount] = {
    "MediaType", "PrintQuality", "ColorModel", "Sharpening", "PrintMirror",
    "Duplex",    "DupDryTime",   "Tray2",      "PageSize",   "InputSlot"};
const char* const kAttributeKeywords[CUPSPrintingOptions::kAttributeCount] = {"ModelPrefix", "DIZPrefix", "Path",
                                                                               "ColorTableName", "FAMILYID"};

void copyText(char (&to)[CUPSPrintingOptions::kTextSize], const char* from) {
  // Zeroing first and copying at most one byte less than the size keeps long text terminated; null
  // gives empty text.
  std::memset(to, 0, sizeof to);
  if (from) std::strncpy(to, from, sizeof to - 1);
}
}  // namespace

CUPSPrintingOptions::CUPSPrintingOptions(CupsPPDUtils* utils)
    : mPrintOption(),
      mAttribStrings(),
      cupsUtils(utils ? utils : new CupsPPDUtils),
      mPPDFile(nullptr),
      mPageSizes(nullptr),
      mNumSizes(0) {
  for (int id = 0; id < kOptionCount; ++id) mOptionKeywords[id] = kOptionKeywords[id];
  for (int id = 0; id < kAttributeCount; ++id) mAttributeKeywords[id] = kAttributeKeywords[id];
  if (!openPPDFile()) {
    FLOG(SLOG_LEVEL_ERR, "openPPDFile is NULL");
    return;
  }
  // Borrowed from the PPD, so these are valid only until PPDClose(). If opening failed, the count
  // stays 0 and the size loops do nothing.
  mPageSizes = mPPDFile->sizes;
  mNumSizes = mPPDFile->num_sizes;
  for (int id = 0; id < kOptionCount; ++id) {
    PrintOption& option = mPrintOption[id];
    option.isSupported = 0;
    // The keyword must be in place before setPPDOption(), which searches the PPD by it.
    copyText(option.keyword, mOptionKeywords[id].c_str());
    option.numChoices = 0;
    setPPDOption(id);
  }
  for (int id = 0; id < kAttributeCount; ++id) {
    copyText(mAttribStrings[id].keyword, mAttributeKeywords[id].c_str());
    setAttributeValue(id);
  }
}

CUPSPrintingOptions::~CUPSPrintingOptions() {
  CupsPPDUtils::PPDClose(mPPDFile);
  delete cupsUtils;
}

bool CUPSPrintingOptions::openPPDFile() {
  if (mPPDFile) return true;
  const char* path = std::getenv("PPD");
  FLOG(SLOG_LEVEL_WRN, "pPath = %s", path);
  return cupsUtils->PPDOpenFile(path, &mPPDFile);
}

bool CUPSPrintingOptions::setPPDOption(int id) {
  PrintOption& record = mPrintOption[id];
  ppd_option_t* option = nullptr;
  if (!cupsUtils->PPDFindOption(mPPDFile, record.keyword, &option) || !option) {
    FLOG(SLOG_LEVEL_ERR, "cupsUtils->PPDFindOption is NULL");
    // An option absent from the PPD is not an error: the record just stays marked as unsupported.
    return true;
  }
  record.isSupported = 1;
  // The stored value is the PPD's default choice, not the one selected for the current job.
  setPrintingOptionValue(id, option->defchoice);
  record.choices.clear();
  for (int i = 0; i < option->num_choices; ++i) record.choices.emplace_back(option->choices[i].choice);
  record.numChoices = option->num_choices;
  return true;
}

void CUPSPrintingOptions::setAttributeValue(int id) {
  mAttribStrings[id].value = cupsUtils->PPDFindAttribute(mPPDFile, mAttribStrings[id].keyword, nullptr);
}

const char* CUPSPrintingOptions::getPrintingOption(int id) {
  if (!optionId(id)) return "";
  FLOG(SLOG_LEVEL_WRN, "return mPrintOption[option].optionValue = %s", mPrintOption[id].optionValue);
  return mPrintOption[id].optionValue;
}

bool CUPSPrintingOptions::isSupportedPrintingOption(int id) { return optionId(id) && mPrintOption[id].isSupported; }

bool CUPSPrintingOptions::isValidPrintingOptionChoice(int id, const char* value) {
  if (!optionId(id) || !value) return false;
  for (const std::string& choice : mPrintOption[id].choices)
    if (choice == value) return true;
  return false;
}

std::string CUPSPrintingOptions::getAttributeValue(int id) {
  return (id >= 0 && id < kAttributeCount) ? mAttribStrings[id].value : std::string();
}

PageInfo CUPSPrintingOptions::getPageInfo(const char* name) {
  PageInfo info;
  ppd_size_t* size = name ? cupsUtils->PPDPageSize(mPPDFile, name) : nullptr;
  if (!size) {
    FLOG(SLOG_LEVEL_ERR, "pageSize == NULL");
    // An unknown name, or one asked for without a PPD, yields the PageInfo as default-constructed.
    return info;
  }
  info.left = size->left;
  info.top = size->top;
  info.right = size->right;
  info.bottom = size->bottom;
  info.width = size->width;
  info.height = size->length;
  FLOG(SLOG_LEVEL_WRN, "PageInfo: length = %d width = %d", static_cast<int>(info.height), static_cast<int>(info.width));
  return info;
}

bool CUPSPrintingOptions::isPageNameValid(const char* name) {
  if (!name) return false;
  for (int i = 0; i < mNumSizes; ++i) {
    const char* sizeName = mPageSizes[i].name;
    // Only the length of the PPD's size name is compared, so a size "A4" also accepts
    // "A4.Borderless", whereas "A" does not match "A4".
    if (std::strncmp(name, sizeName, std::strlen(sizeName)) == 0) return true;
  }
  return false;
}

void CUPSPrintingOptions::setPrintingOptionValue(int id, const char* value) {
  if (!optionId(id)) return;
  copyText(mPrintOption[id].optionValue, value);
  FLOG(SLOG_LEVEL_WRN, "end. successfully copied");
}

// Width and length are maximised separately: sizes of 612 x 1008 and 792 x 612 give 792 x 1008,
// which need not be a real paper. Without sizes both results are 0.
void CUPSPrintingOptions::largestPage(float& width, float& length) const {
  width = length = 0;
  for (int i = 0; i < mNumSizes; ++i) {
    if (mPageSizes[i].width > width) width = mPageSizes[i].width;
    if (mPageSizes[i].length > length) length = mPageSizes[i].length;
  }
}
