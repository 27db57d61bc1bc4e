// The queue's driver options, attributes and page sizes, read once from the
// PPD that CUPS names in "PPD". The option and attribute ids are those of
// PrintingOptions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "filter/cupsppdutils.h"
#include "jobengine/printingoptions.h"

class CUPSPrintingOptions : public PrintingOptions {
 public:
  static constexpr int kOptionCount = 10;
  static constexpr int kAttributeCount = 5;
  static constexpr int kTextSize = 41;

  struct PrintOption {
    char keyword[kTextSize];
    char optionValue[kTextSize];
    std::vector<std::string> choices;
    int numChoices;
    int isSupported;
  };
  struct attributeStrings {
    char keyword[kTextSize];
    std::string value;
  };

  // `utils` is owned (null: the CUPS calls).
  explicit CUPSPrintingOptions(CupsPPDUtils* utils = nullptr);
  ~CUPSPrintingOptions() override;
  CUPSPrintingOptions(const CUPSPrintingOptions&) = delete;
  CUPSPrintingOptions& operator=(const CUPSPrintingOptions&) = delete;

  // Ids outside the tables answer as an unsupported option or an empty
  // attribute.
  const char* getPrintingOption(int id) override;
  bool isSupportedPrintingOption(int id) override;
  bool isValidPrintingOptionChoice(int id, const char* value) override;
  std::string getAttributeValue(int id) override;
  PageInfo getPageInfo(const char* name) override;
  bool isPageNameValid(const char* name) override;

  void setPrintingOptionValue(int id, const char* value);
  int getNumSizes() const { return mNumSizes; }
  ppd_size_t* getPPDPageSizes() const { return mPageSizes; }
  // The largest width and length among the PPD's page sizes (points); 0
  // without page sizes.
  void largestPage(float& width, float& length) const;

  bool openPPDFile();
  bool setPPDOption(int id);
  void setAttributeValue(int id);

 private:
  static bool optionId(int id) { return id >= 0 && id < kOptionCount; }

  PrintOption mPrintOption[kOptionCount];
  attributeStrings mAttribStrings[kAttributeCount];
  CupsPPDUtils* cupsUtils;
  ppd_file_t* mPPDFile;
  ppd_size_t* mPageSizes;
  int mNumSizes;
  std::map<int, std::string> mOptionKeywords;
  std::map<int, std::string> mAttributeKeywords;
};
