// The filter's job record: every job field from the CUPS arguments, the
// job's options, the environment and the raster page headers (several of
// whose numeric fields carry the PPD's driver options), and the page
// iterator the job engine reads the raster through.
#pragma once

#include <cups/cups.h>
#include <cups/raster.h>

#include "filter/cupspagedata.h"
#include "jobengine/jobsettings.h"

class CUPSApiWrapper;
class Utility;

class CUPSJobSettings : public JobSettings {
 public:
  // `fd` is the raster (never closed here); the texts are the filter's
  // arguments and stay alive as long as the record. `api` is owned (null:
  // the CUPS calls).
  CUPSJobSettings(int fd, const char* options, const char* user, const char* title, const char* jobId,
                  CUPSApiWrapper* api = nullptr);
  ~CUPSJobSettings() override;

  bool hasPage() override;
  PageData* getPage() override;

  // The largest page the queue's PPD offers, in points; a raster page
  // larger than that at its resolution is refused. 0 checks no size.
  void setPageLimit(float widthPoints, float heightPoints);
  // A page was refused or the raster could not be read: the job failed.
  bool failed() const { return mFailed; }
  const cups_page_header2_t& header() const { return mHeader; }

  const char* CupsGetOption(const char* name);
  void CupsParseOptions(const char* text);
  void CupsFreeOptions();
  bool CupsRasterOpen();
  int CupsReadHeader();
  void CupsRasterClose();
  static bool isValueNotNull(const char* text) { return text != nullptr; }
  void initializeJobOptions();
  void initializePageData();
  void setJobInformation(const char* user, const char* title, const char* jobId);

  // One setter per job field, each from the current header and the options.
  using JobSettings::setBytesPerLine;
  using JobSettings::setDocumentColor;
  using JobSettings::setDuplexDryTimeDelay;
  using JobSettings::setImageSharpeningLevel;
  using JobSettings::setLeftPageMargin;
  using JobSettings::setMediaTray;
  using JobSettings::setMediaType;
  using JobSettings::setMirrorPrint;
  using JobSettings::setPaperName;
  using JobSettings::setPrintQuality;
  using JobSettings::setQueueName;
  void setJobResolution();
  void setBytesPerLine();
  void setPaperType();
  void setMediaTray();
  void setMediaType();
  void setPrintQuality();
  void setDocumentColor();
  void setMirrorPrint();
  void setPrintableArea();
  void setDuplex();
  void setDuplexDryTimeDelay();
  void setPageDimensions();
  void setLeftPageMargin();
  void setImageSharpeningLevel();
  void setPaperName();
  void setQueueName();

 private:
  // Refuses, with an ERROR: line, a page the engine cannot take as RGB
  // lines of the job's geometry.
  bool acceptPage();
  // A choice keyword of an option and the job value it stands for; tables
  // end with KW_COUNT.
  struct Choice {
    Keyword keyword;
    int value;
  };
  // The value of the option's choice; 0 when absent or not in the table.
  int choiceValue(Keyword option, const Choice* table);

  cups_raster_t* mRaster;
  cups_page_header2_t mHeader;
  int mFd;
  CUPSApiWrapper* mCupsWrapper;
  CUPSPageData* mPageData;
  Utility* mUtility;
  cups_option_t* mOptions;
  int mNumOptions;
  int mPageCount;
  bool mHeaderRead;
  bool mFailed;
  float mMaxWidthPoints;
  float mMaxHeightPoints;
};
