/*
 * Passes the job's raster, temporary-file and option calls straight to the CUPS library. No state
 * is kept here, so streams, descriptors and option arrays stay the caller's to release. Only a
 * header read and an option lookup that finds nothing leave a log line.
 */
#include "filter/cupsapiwrapper.h"

#include "filterlog.h"

namespace {
const char* const kSrc = "cupsapiwrapper.cpp";
}

CUPSApiWrapper::~CUPSApiWrapper() = default;

cups_raster_t* CUPSApiWrapper::CupsRasterOpen(int fd, cups_mode_t mode) { return cupsRasterOpen(fd, mode); }

// Ends the stream only; the descriptor given to CupsRasterOpen stays open for its owner.
void CUPSApiWrapper::CupsRasterClose(cups_raster_t* raster) { cupsRasterClose(raster); }

unsigned CUPSApiWrapper::CupsRasterReadHeader(cups_raster_t* raster, cups_page_header2_t* header) {
  unsigned result = cupsRasterReadHeader2(raster, header);
  // 0 is also how the raster normally ends, so this line appears after a good job too.
  FLOG(SLOG_LEVEL_WRN, "end. returnValue = %d", static_cast<int>(result));
  return result;
}

unsigned CUPSApiWrapper::CupsRasterWriteHeader(cups_raster_t* raster, cups_page_header2_t* header) {
  return cupsRasterWriteHeader2(raster, header);
}

unsigned CUPSApiWrapper::CupsRasterReadPixels(cups_raster_t* raster, unsigned char* buffer, unsigned length) {
  return cupsRasterReadPixels(raster, buffer, length);
}

unsigned CUPSApiWrapper::CupsRasterWritePixels(cups_raster_t* raster, unsigned char* buffer, unsigned length) {
  return cupsRasterWritePixels(raster, buffer, length);
}

int CUPSApiWrapper::CupsTempFd(char* name, int length) { return cupsTempFd(name, length); }

// Adds to the array at `options`, which may move, and returns the new count; CupsFreeOptions needs
// both.
int CUPSApiWrapper::CupsParseOptions(const char* text, int count, cups_option_t** options) {
  return cupsParseOptions(text, count, options);
}

void CUPSApiWrapper::CupsFreeOptions(int count, cups_option_t* options) { cupsFreeOptions(count, options); }

const char* CUPSApiWrapper::CupsGetOption(const char* name, int count, cups_option_t* options) {
  const char* value = cupsGetOption(name, count, options);
  if (!value) FLOG(SLOG_LEVEL_ERR, "cupsGetOption FAILED");
  return value;
}
