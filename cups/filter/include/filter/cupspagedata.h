// The raster lines of one page as the job engine reads them: straight from
// the job's raster, mirrored when the job asks for it, or turned by 180
// degrees through a temporary file (even pages of long-edge duplex jobs).
// One object serves every page of a job; newPage binds it to the next one.
#pragma once

#include <cups/raster.h>
#include <sys/types.h>

#include <cstddef>

#include "jobengine/pagedata.h"

class CUPSApiWrapper;

class CUPSPageData : public PageData {
 public:
  // Mirror 2 mirrors every line. The line geometry is replaced by each
  // page's own header at newPage. `banner` is accepted and not used. `api`
  // is borrowed (null: the CUPS calls).
  CUPSPageData(int bytesPerLine, int lineCount, int mirror, int banner, CUPSApiWrapper* api = nullptr);
  ~CUPSPageData() override;
  CUPSPageData(const CUPSPageData&) = delete;
  CUPSPageData& operator=(const CUPSPageData&) = delete;

  // Binds the object to the page whose header was just read from `raster`
  // (borrowed); drops the previous page's turned copy.
  void newPage(cups_raster_t* raster, const cups_page_header2_t& header);
  bool hasLine() override;
  int getLine(unsigned char* buffer) override;

  // Mirrors a line of 3-byte pixels left to right, each pixel's bytes kept
  // in order; a length that is no multiple of 3 leaves the line unchanged.
  static void flipLine(unsigned char* line, int length);
  // Turns the page by 180 degrees into a temporary file and reads it from
  // there; rows the raster lacks come out white. False when the turn failed
  // (the page is then read on from the job's raster).
  bool flipVerticalPage();
  // Reads and drops what the job's raster still holds of this page, so the
  // next page header is read from where it stands.
  void skipRestOfPage();

  bool readingTurnedPage() const { return mTempFd >= 0; }
  const char* tempFileName() const { return mTempName; }
  int lineCount() const { return mLineCount; }
  int bytesPerLine() const { return mBytesPerLine; }

 private:
  void dropTempFile();
  unsigned readRasterLine(unsigned char* buffer);

  int mMirror;
  int mBytesPerLine;
  int mCurrentLine;
  int mLineCount;
  cups_raster_t* mRaster;
  cups_page_header2_t mHeader;
  int mTempFd;
  char mTempName[64];
  CUPSApiWrapper* mApi;
  CUPSApiWrapper* mOwnApi;
  // Lines taken from the job's raster for this page (turned or not).
  int mRasterLines;
};
